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
#include "vkfeat/polygons.h"
#include "vkfeat/table_internal.h"

using namespace vkfeat_detail;

// A negative count becomes 0 and copies nothing; otherwise result needs room for 2 * count
// doubles.
void ANNFLP(const double&, const double&, const double* line, const int& count, double* result, int& rcount) {
  rcount = std::max(count, 0);
  std::copy(line, line + 2 * rcount, result);
}

// The copy comes before the count is judged, so a one-point line still reaches result with rcount
// 1 while status is -1.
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
  // For the line (0,0), (3,4), (3,10) the total is 11, so distance -2 gives d = 9: the first
  // segment uses up 5, and 4 of the next 6 lead to (3,8) with index 2.
  double d = distance < 0.0 ? total + distance : distance;
  d = std::clamp(d, 0.0, total);
  for (int i = 1; i < count; ++i) {
    const double dx = p[2 * i] - p[2 * i - 2], dy = p[2 * i + 1] - p[2 * i - 1];
    const double seg = std::hypot(dx, dy);
    // The last segment is taken whatever is left of d, since rounding in the repeated subtraction
    // can leave d slightly above its length.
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
  // atan2 gives -180 to 180, so straight down comes out as -90 and is returned as 270.
  double a = std::atan2(y2 - y1, x2 - x1) * 180.0 / M_PI;
  return a < 0.0 ? a + 360.0 : a;
}

void COPEN(int& listing, const char* cover, int length, const int& cls, int& status) {
  const std::string c = field(cover, length);
  listing = copenC(c.c_str(), cls);
  status = listing > 0 ? 0 : -1;
  if (listing < 0) listing = 0;
}

// The name is blanked first and gets no terminating zero; an entry longer than length is cut.
void CENTRY(const int& listing, int& cls, char* name, int length, int& status) {
  if (length > 0) std::memset(name, ' ', static_cast<size_t>(length));
  char entry[256] = {};
  cls = 0;
  status = centryC(listing, &cls, entry, sizeof entry) == 0 ? 0 : -1;
  if (status == 0) std::memcpy(name, entry, std::min(std::strlen(entry), static_cast<size_t>(std::max(length, 0))));
}

void CCLOSE(const int& listing) { ccloseC(listing); }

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
  // The whole buffer is blanked, beyond the row's own length too. Item starts count from 1, hence
  // the - 1 below.
  std::memset(row, ' ', static_cast<size_t>(4 * words));
  for (const Item& it : t->def.items)
    if ((it.def.type == TAV_BIN || it.def.type == TAV_FLOAT) && item_within(it.def.start, it.def.width, t->def.reclen))
      std::memset(row + it.def.start - 1, 0, static_cast<size_t>(it.def.width));
  status = 0;
}
