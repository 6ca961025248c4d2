// ADRG descriptive files: file kinds, the record leaders and the fields of
// the general file, transmittal header and source graphics file from which
// the image geometry and tile index maps come. Each record is read whole and
// its fields are taken through a bounded cursor, so a damaged file fails the
// call instead of being read past its records.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/adrg/adrg.h"
#include "image/utilities.h"
#include "projection/angles.h"

namespace {

// Rewritten by every call of adrg_file_kind, even one that ends in -1. adrg_geo_get reads it back
// after its own call to decide whether the file has corners.
int g_kind = -1;
// Set from the records by geo_img and geo_ovr and read later by adrg_zone_lat, so the geometry
// must be fetched before the zone is asked for.
int g_zone = 0;

constexpr double kDegree = 0.017453292519943;
constexpr double kPolarK = 111217.77777777778;

// Accepts digits only: a blank or a sign fails, unlike Fields::integer. On failure out may hold
// the digits read so far.
bool digits_at(const char* p, int n, int& out) {
  out = 0;
  for (int i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    out = out * 10 + (p[i] - '0');
  }
  return true;
}

struct File {
  std::FILE* f = nullptr;
  // Callers hand in an empty path when they could not form a name, so their one null test covers
  // that case as well as a file that does not open.
  explicit File(const std::string& path) : f(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  // A copy would close the same stream a second time in its destructor.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

// The field area of one record and a cursor over it.
struct Fields {
  std::string area;
  size_t pos = 0;
  // Once false it stays false until the next read_record: later reads return empty text or 0 and
  // leave the cursor alone. Callers can therefore take a run of fields and test ok once, before
  // they use the values.
  bool ok = true;

  bool skip(size_t n) {
    if (!ok || pos + n > area.size()) return ok = false;
    pos += n;
    return true;
  }
  std::string text(size_t n) {
    if (!ok || pos + n > area.size()) {
      ok = false;
      return {};
    }
    std::string s = area.substr(pos, n);
    pos += n;
    return s;
  }
  // A whole number of n characters (blanks around it allowed).
  int integer(size_t n) {
    // Converting a copy of exactly n characters keeps strtol from running on into the digits of
    // the next field, since the fields touch one another.
    const std::string s = text(n);
    if (!ok) return 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    // The loop above also steps over a field of nothing but blanks, which leaves end away from the
    // start. The search for a non-blank character is what rejects that field; " 12 " passes and
    // "1A" fails.
    if (end == s.c_str() || !end || *end != '\0' || s.find_first_not_of(" ") == std::string::npos) {
      ok = false;
      return 0;
    }
    return static_cast<int>(v);
  }
  double real(size_t n) {
    const std::string s = text(n);
    if (!ok) return 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    while (end && *end == ' ') ++end;
    // strtod also accepts "inf" and "nan", which would spread through the corner arithmetic, so
    // only finite values pass.
    if (end == s.c_str() || !end || *end != '\0' || !std::isfinite(v)) {
      ok = false;
      return 0;
    }
    return v;
  }
  bool at_end() const { return pos >= area.size(); }
};

// Read the next record whole and keep its field area.
bool read_record(std::FILE* f, Fields& out) {
  int length = 0, dir = 0, sizes[3];
  if (adrg_read_leader(f, length, dir, sizes) < 0) return false;
  // The leader check guarantees 24 <= base <= length, so neither this size nor the substr below
  // can go out of range. With length 500 and base 100, 476 bytes are read, dir is 76 and the field
  // area is the last 400. Reading all of them leaves the file at the next leader.
  std::string rest(static_cast<size_t>(length - 24), '\0');
  if (!rest.empty() && std::fread(rest.data(), 1, rest.size(), f) != rest.size()) return false;
  out.area = rest.substr(static_cast<size_t>(dir));
  out.pos = 0;
  out.ok = true;
  return true;
}

bool skip_records(std::FILE* f, int n) {
  for (int i = 0; i < n; ++i)
    if (adrg_skip_record(f) < 0) return false;
  return true;
}

std::string upper(std::string s) {
  // toupper is undefined for a negative char, hence the cast for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The last 12 characters of the path (the 8.3 file name).
std::string base_name(const std::string& path) { return path.size() > 12 ? path.substr(path.size() - 12) : path; }

bool same_name(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// The first of the two names that exists, else the second.
std::string either(const std::string& lower, const std::string& upper_name) {
  return img_exists(lower.c_str()) ? lower : upper_name;
}

bool general_file(const std::string& path, std::string& out) {
  if (path.size() < 6) return false;
  // Drops two characters and the extension, so all numbered files of one set lead to the same
  // general file: "ABCDEF03.IMG" gives "ABCDEF01.gen".
  const std::string stem = path.substr(0, path.size() - 6);
  out = either(stem + "01.gen", stem + "01.GEN");
  return true;
}

std::string transmittal_file(const std::string& path) {
  // Removes the 12-character file name but keeps the directory and its separator. A shorter path
  // is looked up in the current directory.
  const std::string stem = path.size() >= 12 ? path.substr(0, path.size() - 12) : std::string();
  return either(stem + "transh01.thf", stem + "TRANSH01.THF");
}

bool source_graphics_file(const std::string& path, std::string& out) {
  // The name is taken from the directory that holds the file: 8 characters, a separator and the
  // 12-character file name make 21. "/d/ABCDEF01/ABCDEF01.L01" gives "/d/ABCDEF01/ABCDEF01.sou".
  if (path.size() < 21) return false;
  const std::string stem = path.substr(0, path.size() - 12) + path.substr(path.size() - 21, 8);
  out = either(stem + ".sou", stem + ".SOU");
  return true;
}

// Packed DDDMMSS.SS text as degrees.
double packed_degrees(Fields& r, size_t n) {
  double v = r.real(n);
  // Converts v in place to radians, which the division turns into degrees. A failed read arrives
  // here as 0, so the caller has to test r.ok.
  DMSRAD(v);
  return v / kDegree;
}

// lon and lat are degrees. arv and brv are pixel counts over a full circle, as corners divides the
// circle by them to get the pixel size.
struct Geometry {
  double arv = 0, brv = 0, lon = 0, lat = 0;
  int tile_rows = 0, tile_cols = 0, tim = 0;
};

bool corners(const Geometry& g, double& x0, double& y0, double& x1, double& y1) {
  if (g.tile_rows <= 0 || g.tile_cols <= 0 || g.brv <= 0 || g.arv <= 0) return false;
  const double lon = g.lon * kDegree;
  // Outside the polar zones coordinates are arc seconds, and u is the full circle, 360 * 3600. An
  // arv of 1296000 thus gives one arc second a pixel.
  double u = 1296000.0, xstep = g.arv;
  // Polar coordinates lie on a plane with the pole at 0, 0, kPolarK units to a degree, and u is
  // 360 * kPolarK. Both axes use brv here. Latitude 85 at longitude 90 gives x0 = 5 * kPolarK,
  // about 556089, and y0 near 0. Exactly 80 or -80 still counts as non-polar.
  if (g.lat > 80) {
    x0 = std::sin(lon) * (90 - g.lat) * kPolarK;
    y0 = -std::cos(lon) * (90 - g.lat) * kPolarK;
    u = 40038400.0;
    xstep = g.brv;
  } else if (g.lat >= -80) {
    x0 = g.lon * 3600;
    y0 = g.lat * 3600;
  } else {
    x0 = std::sin(lon) * (g.lat + 90) * kPolarK;
    y0 = std::cos(lon) * (g.lat + 90) * kPolarK;
    u = 40038400.0;
    xstep = g.brv;
  }
  // One pixel is taken off because x1, y1 belong to the last pixel, not to the edge beyond it: 10
  // tiles span 1279 steps. y decreases down the image.
  x1 = x0 + (g.tile_cols * 128.0 - 1) * u / xstep;
  y1 = y0 - (g.tile_rows * 128.0 - 1) * u / g.brv;
  return true;
}

void tile_size(Fields& r, Geometry& g) {
  // Rows come before columns in the record. A zero or negative size fails the whole record through
  // r.ok.
  g.tile_rows = r.integer(3);
  g.tile_cols = r.integer(3);
  if (g.tile_rows <= 0 || g.tile_cols <= 0) r.ok = false;
}

// The number of image records of a general file: the count in its first
// data record, positioned at the first image record.
bool image_count(std::FILE* f, int& n) {
  Fields r;
  if (!skip_records(f, 1) || !read_record(f, r)) return false;
  r.skip(10);
  n = r.integer(2);
  return r.ok && skip_records(f, 1);
}

int geo_img(const std::string& path, Geometry& g) {
  std::string gen;
  File file(general_file(path, gen) ? gen : std::string());
  if (!file.f) {
    img_inform("Can not open .GEN file");
    return -1;
  }
  int n = 0;
  if (!image_count(file.f, n)) return -1;
  const std::string base = base_name(path);
  bool found = false;
  int zone = 0;
  for (int i = 0; i < n; ++i) {
    Fields r;
    if (!read_record(file.f, r)) return -1;
    r.skip(10);
    // The record holds only the 8-character stem, so the extension is added before the comparison,
    // which ignores case.
    const std::string name = r.text(8) + ".IMG";
    r.skip(110);
    zone = r.integer(2);
    r.skip(6);
    g.arv = r.integer(8);
    g.brv = r.integer(8);
    g.lon = packed_degrees(r, 11);
    g.lat = packed_degrees(r, 10);
    r.skip(89);
    tile_size(r, g);
    r.skip(29);
    g.tim = r.text(1) == "Y" ? 1 : 0;
    // Tested before the name is compared, so a damaged record ahead of the wanted one fails the
    // call.
    if (!r.ok || zone < 1 || zone > 18) return -1;
    if (same_name(name, base)) {
      found = true;
      break;
    }
  }
  // Only the record of this image describes it (and has its tile map).
  if (!found) {
    img_inform("No match in image .IMG data file");
    return -1;
  }
  // Stored only after a match, so a failed lookup keeps the earlier zone.
  g_zone = zone;
  return 1;
}

int geo_ovr(const std::string& path, Geometry& g) {
  std::string gen;
  File file(general_file(path, gen) ? gen : std::string());
  if (!file.f) {
    img_inform("Can not open .GEN file");
    return -1;
  }
  Fields r;
  if (!skip_records(file.f, 2) || !read_record(file.f, r)) return -1;
  r.skip(10);
  const std::string name = r.text(8) + ".OVR";
  if (!r.ok) return -1;
  if (!same_name(name, base_name(path))) {
    img_inform("No match in image .OVR data file");
    return -1;
  }
  r.skip(2);
  g.arv = r.integer(8);
  g.brv = r.integer(8);
  g.lon = packed_degrees(r, 11);
  g.lat = packed_degrees(r, 10);
  r.skip(25);
  tile_size(r, g);
  r.skip(29);
  g.tim = r.text(1) == "Y" ? 1 : 0;
  if (!r.ok) return -1;
  // No zone is read from this record; the polar ones follow from the latitude. They are the two
  // zones for which adrg_zone_lat clears its flag.
  if (g.lat > 80) g_zone = 9;
  if (g.lat < -80) g_zone = 18;
  return 1;
}

int geo_cph(const std::string& path, Geometry& g) {
  File file(transmittal_file(path));
  if (!file.f) {
    img_inform("Can not open .THF file");
    return -1;
  }
  Fields r;
  if (!skip_records(file.f, 3) || !read_record(file.f, r)) return -1;
  // Only the size is taken here. The corners are later filled with -999999 by adrg_geo_get, and
  // adrg_tim_get refuses this kind.
  r.skip(726);
  tile_size(r, g);
  g.tim = 0;
  return r.ok ? 1 : -1;
}

int geo_legend(const std::string& path, Geometry& g) {
  std::string sou;
  File file(source_graphics_file(path, sou) ? sou : std::string());
  if (!file.f) {
    img_inform("Can not open .GEN file");
    return -1;
  }
  Fields r;
  if (!skip_records(file.f, 1) || !read_record(file.f, r)) return -1;
  r.skip(10);
  const int n = r.integer(2);
  // The value is dropped, but a field that is not a number still clears r.ok.
  r.integer(2);
  r.skip(388);
  const std::string first = r.text(21);
  while (r.ok && !r.at_end()) {
    // The length is tested first so that a tail shorter than 21 characters ends the scan without
    // clearing r.ok.
    if (r.pos + 21 > r.area.size() || r.text(21) == first) break;
  }
  if (!r.ok) return -1;
  const std::string base = base_name(path);
  for (int i = 0; i < n; ++i) {
    Fields e;
    if (!read_record(file.f, e)) return -1;
    e.skip(40);
    Geometry t;
    tile_size(e, t);
    e.skip(17);
    const std::string name = e.text(12);
    if (!e.ok) return -1;
    // Copied before the name is compared: without a match the size of the last record is returned,
    // with tim still 0.
    g.tile_rows = t.tile_rows;
    g.tile_cols = t.tile_cols;
    if (same_name(name, base)) {
      g.tim = e.text(1) == "Y" ? 1 : 0;
      if (!e.ok) return -1;
      break;
    }
  }
  // tile_rows is still 0 when the count was 0 and no record was read.
  return g.tile_rows > 0 ? 1 : -1;
}

// tile_rows x tile_cols five-digit numbers from the cursor.
bool read_map(Fields& r, std::vector<uint16_t>& map, int tile_cols, int tile_rows) {
  const size_t n = static_cast<size_t>(tile_cols) * static_cast<size_t>(tile_rows);
  // The caller sizes the map beforehand; it is never grown here. After a failure it may be partly
  // filled.
  if (map.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const int v = r.integer(5);
    // Five digits reach 99999, which the cast would wrap to 34463, another tile's number. Zero is
    // valid: adrg_read_rect fills such a tile with zeros.
    if (!r.ok || v < 0 || v > 65535) return false;
    map[i] = static_cast<uint16_t>(v);
  }
  return true;
}

}  // namespace

int adrg_file_kind(const char* path) {
  const std::string p(path ? path : "");
  g_kind = -1;
  if (p.size() >= 4) {
    const std::string ext = p.substr(p.size() - 4);
    // Extensions match all in upper or all in lower case, so ".Img" gives -1. For a legend only
    // the L is tested, not the two characters after it.
    if (ext == ".CPH" || ext == ".cph") g_kind = 1;
    else if (ext == ".IMG" || ext == ".img") g_kind = 2;
    else if (ext == ".OVR" || ext == ".ovr") g_kind = 3;
    else if (ext[0] == '.' && (ext[1] == 'L' || ext[1] == 'l')) g_kind = 4;
  }
  return g_kind;
}

int adrg_current_kind() { return g_kind; }

int adrg_read_leader(std::FILE* f, int& record_length, int& directory_length, int sizes[3]) {
  char l[24];
  if (!f || std::fread(l, 1, 24, f) != 24) return -1;
  int base = 0;
  if (!digits_at(l, 5, record_length) || !digits_at(l + 12, 5, base)) return -1;
  if (!digits_at(l + 20, 1, sizes[0]) || !digits_at(l + 21, 1, sizes[1]) || !digits_at(l + 23, 1, sizes[2]))
    return -1;
  // adrg_tim_open divides the directory length by the sum of these sizes, so zeros must not get
  // through.
  if (sizes[0] == 0 || sizes[1] == 0 || sizes[2] == 0) return -1;
  // Keeps the directory length and the field area length from going negative in every caller. A
  // base equal to the record length means an empty field area.
  if (base < 24 || base > record_length) return -1;
  directory_length = base - 24;
  return 1;
}

int adrg_skip_record(std::FILE* f) {
  int length = 0, dir = 0, sizes[3];
  if (adrg_read_leader(f, length, dir, sizes) < 0) return -1;
  // The 24 bytes of the leader are already consumed, so a record of 300 bytes moves on by 276.
  return img_seek(f, length - 24, SEEK_CUR) == 0 ? 1 : -1;
}

int adrg_enter_fields(std::FILE* f) {
  int length = 0, dir = 0, sizes[3];
  if (adrg_read_leader(f, length, dir, sizes) < 0) return -1;
  if (img_seek(f, dir, SEEK_CUR) != 0) return -1;
  return length - 24 - dir;
}

int adrg_geo_get(const char* path, double& x0, double& y0, double& x1, double& y1, int& tile_cols,
                 int& tile_rows, int& has_tim) {
  const std::string p(path ? path : "");
  Geometry g;
  int r = -1;
  // This call also sets g_kind, which the corner choice below relies on.
  switch (adrg_file_kind(path)) {
    case 1: r = geo_cph(p, g); break;
    case 2: r = geo_img(p, g); break;
    case 3: r = geo_ovr(p, g); break;
    case 4: r = geo_legend(p, g); break;
    default: return -1;
  }
  if (r < 0 || g.tile_rows <= 0 || g.tile_cols <= 0) return -1;
  if (g_kind == 2 || g_kind == 3) {
    if (!corners(g, x0, y0, x1, y1)) return -1;
  } else {
    x0 = y0 = x1 = y1 = -999999.0;
  }
  // Outputs are written only once nothing can fail any more, since corners checks its input before
  // it stores anything. After -1 the caller's values are unchanged.
  tile_cols = g.tile_cols;
  tile_rows = g.tile_rows;
  has_tim = g.tim;
  return 1;
}

int adrg_tim_get(const char* path, std::vector<uint16_t>& map, int tile_cols, int tile_rows) {
  const std::string p(path ? path : "");
  const int kind = adrg_file_kind(path);
  if (kind == 1) {
    img_inform("No TIM for .CPH file");
    return -1;
  }
  if (kind < 2 || kind > 4) return -1;
  std::string name;
  const bool named = kind == 4 ? source_graphics_file(p, name) : general_file(p, name);
  File file(named ? name : std::string());
  if (!file.f) {
    img_inform("Can not open .GEN file");
    return -1;
  }
  const std::string base = base_name(p);
  if (kind == 3) {
    Fields r;
    if (!skip_records(file.f, 2) || !read_record(file.f, r)) return -1;
    // The map begins 47 characters after the flag that geo_ovr reads, which ends at 118.
    r.skip(165);
    return read_map(r, map, tile_cols, tile_rows) ? 1 : -1;
  }
  int n = 0;
  if (kind == 2) {
    if (!image_count(file.f, n)) return -1;
  } else {
    Fields r;
    // Reading this record whole already leaves the file at the first image record; image_count has
    // one more record to skip.
    if (!skip_records(file.f, 1) || !read_record(file.f, r)) return -1;
    r.skip(10);
    n = r.integer(2);
    if (!r.ok) return -1;
  }
  for (int i = 0; i < n; ++i) {
    Fields r;
    if (!read_record(file.f, r)) return -1;
    std::string rec;
    if (kind == 2) {
      r.skip(10);
      rec = r.text(8) + ".IMG";
    } else {
      r.skip(63);
      rec = r.text(12);
    }
    if (!r.ok) return -1;
    if (same_name(rec, base)) {
      // The map starts at 10 + 8 + 327 = 345 in a general file record and at 63 + 12 + 48 = 123 in
      // a source graphics one. Both lie 47 characters past the map flag read by geo_img and
      // geo_legend, so the offsets must change together.
      r.skip(kind == 2 ? 327 : 48);
      return read_map(r, map, tile_cols, tile_rows) ? 1 : -1;
    }
  }
  return -1;  // no record of this image: no map to take
}

int adrg_zone() { return g_zone; }

int adrg_zone_lat(double& latitude, int& flag) {
  static const double lat[10] = {0.0,
                                 0.40051672069074346,
                                 0.7177984420407237,
                                 0.9126082178192564,
                                 1.0528487426587028,
                                 1.1535617150458284,
                                 1.2236322323530107,
                                 1.2938527423834447,
                                 1.3643734000014698,
                                 1.5707963267948701};
  if (g_zone < 0 || g_zone > 18) return -1;
  // Zones 10 to 18 mirror 1 to 9 south of the equator: zone 12 gives -lat[3], about -0.9126. Zone
  // 0, the value before any file is read, gives latitude 0.
  latitude = g_zone <= 9 ? lat[g_zone] : -lat[g_zone - 9];
  flag = (g_zone == 9 || g_zone == 18) ? 0 : 1;
  return 0;
}
