// Identification of image names: name forms, grids, the table-driven
// formats, extensions with content tests, content alone and companion
// names, in a fixed order; and the extension of each output type.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "image/georef.h"
#include "image/image.h"
#include "image/rowaccess.h"
#include "image/utilities.h"
#include "vkbase/names.h"
#include "vkbase/path_services.h"
#include "vkgridio/gridio.h"

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Names handed back hold at most this many characters.
constexpr size_t kNameMax = 255;

// The absolute form of a name. One that would not fit a name field (a deep
// working folder) is kept as given, relative to the working folder, which
// opens the same file.
std::string full_path(const std::string& name) {
  std::error_code ec;
  // The error-code overload reports failure through ec. A normalised form of 255 characters or
  // more makes the function return the name as given, and anameC is then not called.
  const std::string a = std::filesystem::absolute(name, ec).lexically_normal().string();
  if (ec || a.size() >= kNameMax) return name;
  char out[1024] = {};
  anameC(name.c_str(), out, -17);
  return out;
}

// Returns up to n leading bytes: fewer for a shorter file, none when it cannot be opened. The
// content tests below therefore check the size before they index.
std::string head(const std::string& path, size_t n) {
  std::string b(n, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  b.resize(std::fread(b.data(), 1, n, f));
  std::fclose(f);
  return b;
}

bool is_sun(const std::string& b) { return b.size() >= 4 && b.compare(0, 4, "\x59\xA6\x6A\x95") == 0; }
bool is_bmp(const std::string& b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }
bool is_tiff(const std::string& b) {
  if (b.size() < 4) return false;
  const bool order = (b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M');
  // The 16-bit number 42 is stored as 42, 0 in little-endian order and as 0, 42 in big-endian
  // order.
  const bool v42 = (b[2] == 42 && b[3] == 0) || (b[2] == 0 && b[3] == 42);
  return order && v42;
}
// A file shorter than 16 bytes fails even with the right marker. Without the casts, a signed char
// holding 0xFF would compare as -1 and never match.
bool is_jfif(const std::string& b) {
  return b.size() >= 16 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
         static_cast<uint8_t>(b[2]) == 0xFF;
}
bool is_erdas(const std::string& b) {
  return b.size() >= 7 && (b.compare(0, 6, "HEADER") == 0 || b.compare(0, 6, "HEAD74") == 0);
}
// The kind of a file of an ADRG distribution, -1 for none.
int adrg_kind_of(const std::string& path) {
  const img_driver* d = img_driver_for(IMG_ADRG);
  return d && d->file_kind ? d->file_kind(path.c_str()) : -1;
}

bool imagine_file(const std::string& path) {
  const img_driver* d = img_driver_for(IMG_IMAGINE);
  return d && d->file_test && d->file_test(path.c_str());
}

// The legend name of an ADRG distribution: the extension ".L" or ".l" and
// the two characters 11th and 10th from the end of the name without it.
bool adrg_legend(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string n = path.substr(0, path.size() - 4);
  // The stem needs at least 12 characters. For "ABCDEFGHIJKL.LBC" the stem has 12, the two
  // characters at position 1 are "BC", and the extension ".LBC" matches.
  if (n.size() <= 11) return false;
  const std::string ext = path.substr(path.size() - 4);
  const std::string xx = n.substr(n.size() - 11, 2);
  return ext == ".L" + xx || ext == ".l" + xx;
}

bool exists(const std::string& p) { return img_exists(p.c_str()) != 0; }

// Accepts the extension in all lower or all upper case; a mixed form such as ".Tif" matches
// neither.
bool ext_is(const std::string& ext, const char* lower_ext) { return ext == lower_ext || ext == upper(lower_ext); }

bool adrg_name_test(const std::string& name, std::string& found) {
  if (name.size() < 2) return false;
  // The last two characters are replaced by "01" to find the general file of the same set:
  // "ABCDEF02" looks for "ABCDEF01.GEN". The image itself is accepted when that file exists, while
  // the .cph and .ovr names below need no such partner.
  const std::string stem = name.substr(0, name.size() - 2);
  const bool gen = exists(stem + "01.GEN") || exists(stem + "01.gen");
  if (exists(name + ".img") && gen) {
    found = name + ".img";
    return true;
  }
  if (exists(name) && gen) {
    found = name;
    return true;
  }
  for (const char* e : {".cph", ".CPH", ".ovr", ".OVR"})
    if (exists(name + e)) {
      found = name + e;
      return true;
    }
  const std::string n = full_path(name);
  if (n.size() > 11) {
    // Builds the legend extension from the same two characters that adrg_legend compares.
    const std::string xx = n.substr(n.size() - 11, 2);
    for (const char* l : {".L", ".l"})
      if (exists(n + l + xx)) {
        found = n + l + xx;
        return true;
      }
  }
  return false;
}

// Identify one form of the name.
int identify_one(const std::string& name, std::string& found) {
  // Grids, table-driven formats and existing files are tested on the expanded path; the companion
  // names further down are built from the name as given.
  const std::string path = sub_env(full_path(name));
  if (GenStackExists(path.c_str()) || CellLyrExists(path.c_str())) {
    found = path;
    return IMG_GRID;
  }
  for (int i = 0; i < 3; ++i) {
    const img_udf_driver* d = img_udf_driver_at(i);
    char out[1024] = {};
    if (d && d->identify && d->identify(path.c_str(), out)) {
      found = out;
      return d->type;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) {
    std::fclose(f);
    // Set before the type is known. If no test accepts the file, a later match overwrites it or
    // the end of the function clears it.
    found = path;
    // The dot is searched in the whole path. For "/a.d/file" the extension becomes ".d/file",
    // which equals none of those listed, so the content tests decide.
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    const std::string b = head(path, 16);
    if (ext_is(ext, ".tif")) return IMG_TIFF;
    // When the content does not bear out one of the extensions checked with content, the search
    // goes on: a ".bmp" file with a TIFF head can still be recognised as TIFF below.
    if (ext_is(ext, ".bmp") && is_bmp(b)) return IMG_BMP;
    if (ext_is(ext, ".jpg") && is_jfif(b)) return IMG_JFIF;
    if (ext_is(ext, ".rlc")) return IMG_RLC;
    if ((ext_is(ext, ".gis") || ext_is(ext, ".lan")) && is_erdas(b)) return IMG_ERDAS;
    if (ext_is(ext, ".svf")) return IMG_SVF;
    if (ext_is(ext, ".lat")) return IMG_LATTICE;
    if (ext_is(ext, ".bil")) return IMG_BIL;
    if (ext_is(ext, ".bip")) return IMG_BIP;
    if (ext_is(ext, ".bsq")) return IMG_BSQ;
    const int adrg_kind = adrg_kind_of(path);
    // IMAGINE and ADRG share the .img extension, so the content is tested first. ADRG then needs
    // the general file: "ABCDEF01.IMG" loses 6 characters and "ABCDEF01.gen" is looked for.
    if (adrg_kind == 2) {
      if (imagine_file(path)) return IMG_IMAGINE;
      if (path.size() > 6) {
        const std::string stem = path.substr(0, path.size() - 6);
        if (exists(stem + "01.gen") || exists(stem + "01.GEN")) return IMG_ADRG;
      }
    }
    if (adrg_kind == 1 || adrg_kind == 3) return IMG_ADRG;
    if (is_sun(b)) return IMG_SUNRASTER;
    if (is_bmp(b)) return IMG_BMP;
    if (is_tiff(b)) return IMG_TIFF;
    if (is_jfif(b)) return IMG_JFIF;
    if (is_erdas(b)) return IMG_ERDAS;
    if (imagine_file(path)) return IMG_IMAGINE;
    // The legend name is a weak sign, so it counts after all the content tests have failed.
    if (adrg_kind == 4 && adrg_legend(path)) return IMG_ADRG;
  }
  // Companion names, each extension in lower and then upper case.
  struct Companion {
    const char* ext;
    int type;
  };
  // Tries the name with c.ext in lower, then upper case, and sets found on the first hit. With
  // content_erdas, an existing file without an ERDAS head is passed over and the other case is
  // still tried.
  auto companion = [&](const Companion& c, bool content_erdas) {
    for (const std::string& e : {std::string(c.ext), upper(c.ext)}) {
      const std::string p = name + e;
      if (!exists(p)) continue;
      if (content_erdas && !is_erdas(head(p, 16))) continue;
      found = p;
      return true;
    }
    return false;
  };
  for (const Companion& c : {Companion{".bmp", IMG_BMP}, {".tif", IMG_TIFF}, {".jpg", IMG_JFIF}, {".rlc", IMG_RLC}})
    if (companion(c, false)) return c.type;
  for (const char* e : {".gis", ".lan"})
    if (companion({e, IMG_ERDAS}, true)) return IMG_ERDAS;
  char out[1024] = {};
  if (const img_driver* g = img_driver_for(IMG_GRASS); g && g->name_test && g->name_test(name.c_str(), out)) {
    found = out;
    return IMG_GRASS;
  }
  // These extensions come after the GRASS test, so a GRASS map wins over a ".bil" companion of the
  // same name but loses to a ".tif" one.
  for (const Companion& c : {Companion{".svf", IMG_SVF}, {".lat", IMG_LATTICE}, {".bil", IMG_BIL}, {".bip", IMG_BIP},
                             {".bsq", IMG_BSQ}})
    if (companion(c, false)) return c.type;
  if (const img_driver* m = img_driver_for(IMG_IMAGINE); m && m->name_test && m->name_test(name.c_str(), out)) {
    found = out;
    return IMG_IMAGINE;
  }
  if (adrg_name_test(name, found)) return IMG_ADRG;
  // Drops the path of a file that exists but was not recognised.
  found.clear();
  return -1;
}

}  // namespace

// Tries the name as given, then in lower case, upper case and full form, and stops at the first
// hit; a form equal to the given name is skipped. On success it returns 1 and sets type; otherwise
// it returns -1 with type -1 and found empty. found may be null, else it needs 256 characters.
int img_identify(const char* name, char* found, int& type) {
  type = -1;
  if (found) found[0] = '\0';
  if (!name || !*name) return -1;
  const std::string n(name);
  std::string hit;
  int t = identify_one(n, hit);
  if (t < 0 && lower(n) != n) t = identify_one(lower(n), hit);
  if (t < 0 && upper(n) != n) t = identify_one(upper(n), hit);
  if (t < 0) {
    const std::string expanded = full_path(n);
    if (expanded != n) t = identify_one(expanded, hit);
  }
  if (t < 0) return -1;
  if (t != IMG_GRID) hit = full_path(hit);
  if (hit.size() > kNameMax) return -1;  // would be cut: another file's name
  type = t;
  if (found) {
    std::strncpy(found, hit.c_str(), 255);
    // strncpy writes no terminator when the name has exactly 255 characters.
    found[255] = '\0';
  }
  return 1;
}

// Appends in place, so name must be a terminated string with room for the extension. The table is
// indexed by type code: 7 gives ".tif", while 2, 4 and 10 have no entry and leave the name
// unchanged.
int img_ext_add(int type, char* name) {
  static const char* const ext[16] = {nullptr, ".rlc", nullptr, ".gis", nullptr, ".svf", ".lat", ".tif",
                                      ".bil", ".bip", nullptr, ".bsq", ".img", ".img", ".bmp", ".jpg"};
  std::string e;
  if (type >= 1 && type <= 15 && ext[type]) {
    e = ext[type];
  } else if (type >= IMG_UDF_FIRST) {
    const img_udf_driver* d = img_udf_driver_for(type);
    if (d && d->extension) e = lower(d->extension);
  }
  std::strcat(name, e.c_str());
  return 0;
}

// Returns the position of the dot of a known extension, so a caller can cut the name there:
// "a/map.tif" gives 5. Case is ignored, and a null name or an unknown extension gives -1.
int img_ext_check(const char* name) {
  const std::string n(name ? name : "");
  const size_t dot = n.rfind('.');
  if (dot == std::string::npos) return -1;
  const std::string ext = upper(n.substr(dot));
  for (const char* e : {".RLC", ".GIS", ".LAN", ".SVF", ".LAT", ".TIF", ".BIL", ".BIP", ".BSQ", ".IMG", ".CPH", ".OVR",
                        ".BMP", ".JPG"})
    if (ext == e) return static_cast<int>(dot);
  for (int i = 0; i < 3; ++i) {
    const img_udf_driver* d = img_udf_driver_at(i);
    if (d && d->extension && ext == upper(d->extension)) return static_cast<int>(dot);
  }
  return -1;
}
