// Loader and dumper of the polygon statements of the fixture text.
#include "vkfeat/polygon_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "vkfeat/feature_names.h"

namespace {

// The whole token has to be consumed, so "12x" fails, as do infinities and NaN.
bool number(const std::string& s, double& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool integer(const std::string& s, int32_t& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// to_chars without a precision writes the shortest text that reads back to the same double, so a
// dump reloads without loss; 32 characters hold any such value.
std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string region_path(const std::string& cover, const std::string& sub) {
  char name[512];
  fnameC(cover.c_str(), sub.c_str(), name, sizeof name, 90);
  return name;
}

void dump_file(std::ostringstream& out, const std::vector<palpoly>& pals) {
  for (const auto& p : pals) {
    out << "PAL " << shortest(p.box[0]) << ' ' << shortest(p.box[1]) << ' ' << shortest(p.box[2]) << ' '
        << shortest(p.box[3]) << "\n";
    // Writes whole triples only; a remainder of one or two values is left out.
    for (size_t i = 0; i + 2 < p.entries.size(); i += 3)
      out << p.entries[i] << ' ' << p.entries[i + 1] << ' ' << p.entries[i + 2] << "\n";
    out << "END\n";
  }
}

}  // namespace

// Needs at least one word. The comma in the returns sets `error` and still yields true: a
// malformed statement counts as handled, so callers must look at `error` as well.
bool PolygonText::statement(const std::vector<std::string>& w, std::string& error) {
  if (w[0] == "REGION") {
    if (w.size() != 2) return error = "REGION needs a subclass", true;
    region = w[1];
    // Indexing creates the list even if no PAL follows, so write() still produces a file for that
    // subclass.
    files[region];
    any = true;
    return true;
  }
  if (w[0] != "PAL") return false;
  palpoly p;
  if (w.size() != 5) return error = "PAL needs xmin ymin xmax ymax", true;
  for (int i = 0; i < 4; ++i)
    if (!number(w[static_cast<size_t>(i) + 1], p.box[i])) return error = "bad PAL number", true;
  auto& list = files[region];
  list.push_back(p);
  // Taken after the push, since growing the vector can move its elements; the pointer holds only
  // until the next PAL is added to the same list.
  open = &list.back();
  any = true;
  return true;
}

// Unlike statement(), false here means a malformed line. `open` must point to a polygon when an
// entry line arrives.
bool PolygonText::entry(const std::vector<std::string>& w, std::string& error) {
  if (w.size() == 1 && w[0] == "END") {
    open = nullptr;
    return true;
  }
  int32_t v[3];
  if (w.size() != 3) return error = "expected arc node polygon or END", false;
  for (int i = 0; i < 3; ++i)
    if (!integer(w[static_cast<size_t>(i)], v[i])) return error = "bad PAL entry", false;
  // Appended only once all three values have parsed, so a bad line adds nothing.
  open->entries.insert(open->entries.end(), v, v + 3);
  return true;
}

bool PolygonText::write(const std::string& cover, std::string& error) const {
  for (const auto& [sub, pals] : files) {
    std::string path = sub.empty() ? (std::filesystem::path(cover) / "pal").string() : region_path(cover, sub);
    // Stops at the first failure; files written before it stay in place.
    if (!vkfeat_detail::pals_write(path, pals)) {
      error = "cannot write the polygon file " + path;
      return false;
    }
  }
  return true;
}

void polygons_dump(std::ostringstream& out, const std::string& cover) {
  namespace fs = std::filesystem;
  std::vector<palpoly> pals;
  std::error_code ec;
  // These polygons come before any REGION line, because on loading a PAL belongs to the region
  // named last, and that starts out empty.
  if (fs::exists(fs::path(cover) / "pal", ec) && vkfeat_detail::pals_read((fs::path(cover) / "pal").string(), pals))
    dump_file(out, pals);
  std::vector<std::string> subs;
  for (const auto& e : fs::directory_iterator(cover, ec)) {
    std::string leaf = e.path().filename().string();
    if (leaf.rfind("pal.", 0) == 0 && leaf.size() > 4) subs.push_back(leaf.substr(4));
  }
  // Directory order is unspecified; sorting makes the dump repeatable.
  std::sort(subs.begin(), subs.end());
  for (const auto& s : subs) {
    out << "REGION " << s << "\n";
    if (vkfeat_detail::pals_read(region_path(cover, s), pals)) dump_file(out, pals);
  }
}
