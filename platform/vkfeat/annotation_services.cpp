// Annotation geometry, subclass listings and empty table rows.
#include "vkfeat/annotation_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vkfeat/coverage.h"
#include "vkfeat/internal.h"
#include "vkfeat/table_internal.h"

using namespace vkfeat_detail;

void ANNFLP(const double&, const double&, const double* line, const int& count, double* result, int& rcount) {
  rcount = std::max(count, 0);
  std::copy(line, line + 2 * rcount, result);
}

void ANNPLA(const double* line, const int& count, const double& ax, const double& ay, const char*, const int&,
            double* result, int& rcount, int& status) {
  ANNFLP(ax, ay, line, count, result, rcount);
  status = count >= 2 ? 0 : -1;
}

void ALONG(const int& count, const double* p, const double& distance, int& index, double& x, double& y) {
  index = 1;
  x = count > 0 ? p[0] : 0.0;
  y = count > 0 ? p[1] : 0.0;
  if (count < 2) return;
  double total = 0.0;
  for (int i = 1; i < count; ++i) total += std::hypot(p[2 * i] - p[2 * i - 2], p[2 * i + 1] - p[2 * i - 1]);
  double d = distance < 0.0 ? total + distance : distance;
  d = std::clamp(d, 0.0, total);
  for (int i = 1; i < count; ++i) {
    const double dx = p[2 * i] - p[2 * i - 2], dy = p[2 * i + 1] - p[2 * i - 1];
    const double seg = std::hypot(dx, dy);
    if (d <= seg || i == count - 1) {
      const double f = seg > 0.0 ? std::min(d / seg, 1.0) : 0.0;
      index = i;
      x = p[2 * i - 2] + f * dx;
      y = p[2 * i - 1] + f * dy;
      return;
    }
    d -= seg;
  }
}

double AZMUTH(const double& x1, const double& y1, const double& x2, const double& y2) {
  if (x1 == x2 && y1 == y2) return 0.0;
  double a = std::atan2(y2 - y1, x2 - x1) * 180.0 / M_PI;
  return a < 0.0 ? a + 360.0 : a;
}

namespace {

std::array<std::unique_ptr<std::vector<std::string>>, 16>& listings() {
  static std::array<std::unique_ptr<std::vector<std::string>>, 16> l;
  return l;
}

}  // namespace

void COPEN(int& listing, const char* cover, int length, const int& cls, int& status) {
  listing = 0;
  const std::string c = field(cover, length);
  if (cls != 6) {
    status = -3;
    return;
  }
  if (!coverage_exists(c)) {
    status = -1;
    return;
  }
  auto names = std::make_unique<std::vector<std::string>>();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(c, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 4 && n.compare(0, 4, "ann.") == 0 && e.is_regular_file(ec)) names->push_back(n.substr(4));
  }
  std::sort(names->begin(), names->end());
  listing = take_slot(listings(), std::move(names));
  status = listing ? 0 : -2;
}

void CENTRY(const int& listing, const int& number, char* name, int length, int& status) {
  status = -1;
  if (length > 0) std::memset(name, ' ', static_cast<size_t>(length));
  if (listing < 1 || listing > static_cast<int>(listings().size())) return;
  const auto& names = listings()[static_cast<size_t>(listing - 1)];
  if (!names || number < 1 || number > static_cast<int>(names->size())) return;
  const std::string& n = (*names)[static_cast<size_t>(number - 1)];
  std::memcpy(name, n.data(), std::min(n.size(), static_cast<size_t>(std::max(length, 0))));
  status = 0;
}

void CCLOSE(const int& listing) {
  if (listing >= 1 && listing <= static_cast<int>(listings().size()))
    listings()[static_cast<size_t>(listing - 1)].reset();
}

void TAVIBF(const int& table, int* buffer, const int& words, int& status) {
  const Table* t = table_of(table);
  if (!t) {
    status = -1;
    return;
  }
  if (words < 0 || t->def.reclen > 4 * words) {
    status = -2;
    return;
  }
  char* row = reinterpret_cast<char*>(buffer);
  std::memset(row, ' ', static_cast<size_t>(4 * words));
  for (const Item& it : t->def.items)
    if ((it.def.type == TAV_BIN || it.def.type == TAV_FLOAT) && item_within(it.def.start, it.def.width, t->def.reclen))
      std::memset(row + it.def.start - 1, 0, static_cast<size_t>(it.def.width));
  status = 0;
}
