// GRASS data-set files on disk: raster names and element paths under the
// current location directory, the cell header (read, reclass followed, and
// written), reclass descriptions, range files and the GRASS allocators.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "image/grass/grass.h"
#include "image/grass/grass_internal.h"
#include "image/utilities.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {

// Process-wide state: grass_file_path and grass_element_make build their paths on it, so it has to
// be set before a data set is read or written by name and mapset.
std::string g_location;  // directory in front of the mapsets

// Copy a text into a GRASS_PATH_BUF buffer; false when it does not fit.
bool put_text(const std::string& s, char* out) {
  if (s.size() > static_cast<size_t>(GRASS_PATH_MAX)) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

bool starts(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

// ---- shared helpers ---------------------------------------------------------

int grass_line_read(std::FILE* f, std::string& line, size_t max) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF) return -1;
  // The rest of an overlong line is still read and dropped, so the next call starts at the next
  // line. The caller gets 0 with the first max characters in line; an empty line gives 1 and the
  // end of the file -1.
  bool too_long = false;
  while (c != EOF && c != '\n') {
    if (line.size() < max)
      line += static_cast<char>(c);
    else
      too_long = true;
    c = std::fgetc(f);
  }
  return too_long ? 0 : 1;
}

// Opening may fail without any signal from the constructor, so users must test f before reading or
// writing.
grass_file::grass_file(const char* path, const char* mode) : f(std::fopen(path, mode)) {}
grass_file::~grass_file() {
  if (f) std::fclose(f);
}
int grass_file::close() {
  if (!f) return -1;
  const int r = std::fclose(f);
  // Clearing the pointer keeps the destructor from closing the stream a second time. Writers call
  // close themselves because the destructor discards the result of fclose.
  f = nullptr;
  return r;
}

int grass_element_make(const char* element, const char* mapset) {
  char dir[GRASS_PATH_BUF];
  char mapset_dir[GRASS_PATH_BUF];
  ejoinC(g_location.c_str(), mapset, mapset_dir, sizeof mapset_dir);
  ejoinC(mapset_dir, element, dir, sizeof dir);
  struct stat st {};
  // An existing directory counts as success, while another kind of file under that name is a
  // failure.
  if (::stat(dir, &st) == 0) return S_ISDIR(st.st_mode) ? 1 : -1;
  // Only the element directory is created; the mapset directory must exist already.
  if (::stat(mapset_dir, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  return ::mkdir(dir, 0777) == 0 ? 1 : -1;
}

void grass_out_of_memory(const char* which) { img_fatal(which); }

// ---- names and paths --------------------------------------------------------

int grass_colon_split(const char* text, char* first, char* second, char* third) {
  const std::string t(text ? text : "");
  // Splitting at the last two colons lets the first part contain colons itself: a:b:c:d gives a:b,
  // c and d.
  const size_t last = t.rfind(':');
  // A colon at position 0 has to stop here, since last - 1 would wrap round and make the next
  // search cover the whole text.
  if (last == std::string::npos || last == 0) return -1;
  const size_t before = t.rfind(':', last - 1);
  if (before == std::string::npos) return -1;
  if (!put_text(t.substr(0, before), first) || !put_text(t.substr(before + 1, last - before - 1), second) ||
      !put_text(t.substr(last + 1), third))
    return -1;
  return 1;
}

void grass_gisdbase_set(const char* directory) { g_location = directory ? directory : ""; }

// The pointer refers to the stored string itself, so it may become invalid with the next
// grass_gisdbase_set.
const char* grass_gisdbase() { return g_location.c_str(); }

// Takes the path apart from its end: /db/loc/user/cell/elev gives location /db/loc, mapset user
// and name elev. The directory above the name must be called cell.
int grass_path_split(const char* path, char* location, char* name, char* mapset) {
  std::string p(path ? path : "");
  // Once the whole path fits, each of its parts does too, which is why the results of put_text are
  // not checked below.
  if (p.size() > static_cast<size_t>(GRASS_PATH_MAX)) return -1;
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string n = p.substr(slash + 1);
  p.resize(slash);
  slash = p.rfind('/');
  if (slash == std::string::npos || p.substr(slash) != "/cell") return -1;
  p.resize(slash);
  slash = p.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string m = p.substr(slash + 1);
  p.resize(slash);
  put_text(p, location);
  put_text(n, name);
  put_text(m, mapset);
  return 0;
}

int grass_file_path(const char* element, const char* name, const char* mapset, char* path) {
  // Cleared first, so a path that would be too long leaves an empty string along with -1.
  path[0] = '\0';
  const std::string loc = g_location.empty() ? std::string("/") : g_location;
  // The 3 leaves room for the separators between the four parts. Checking the sum here keeps the
  // joins below within their buffers.
  if (loc.size() + std::strlen(mapset) + std::strlen(element) + std::strlen(name) + 3 >
      static_cast<size_t>(GRASS_PATH_MAX))
    return -1;
  char a[GRASS_PATH_BUF], b[GRASS_PATH_BUF];
  ejoinC(loc.c_str(), mapset, a, sizeof a);
  ejoinC(a, element, b, sizeof b);
  ejoinC(b, name, path, GRASS_PATH_BUF);
  return 1;
}

int grass_cell_exists(const char* name, char* path) {
  char location[GRASS_PATH_BUF], mapset[GRASS_PATH_BUF], map[GRASS_PATH_BUF];
  path[0] = '\0';
  if (grass_colon_split(name, location, mapset, map) < 0) return 0;
  std::string base;
  // With GISDBASE set, the location is taken relative to that directory; without it the location
  // is expanded by anameC. The location set by grass_gisdbase_set plays no part here.
  if (const char* db = KEVO_getenv("GISDBASE")) {
    char joined[GRASS_PATH_BUF];
    ejoinC(db, location, joined, sizeof joined);
    base = joined;
  } else {
    char full[GRASS_PATH_BUF] = {};
    anameC(location, full, 0);
    base = full;
  }
  const std::string p = base + "/" + mapset + "/cell/" + map;
  if (!put_text(p, path)) {
    path[0] = '\0';
    return 0;
  }
  // The path stays filled in when the raster does not exist; it is empty only if the name could
  // not be split or the path was too long.
  return ::access(path, F_OK) == 0 ? 1 : 0;
}

// ---- cell header --------------------------------------------------------------

namespace {

enum class Parse { ok, invalid };

// One label:value line: false when the line has no label or no value.
bool split_label(const std::string& line, std::string& label, std::string& value) {
  const size_t colon = line.find(':');
  // At least one character must follow the colon. A value of blanks passes here but is empty after
  // stripping, and the number scanners then refuse it.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= line.size()) return false;
  label = line.substr(0, colon);
  value = line.substr(colon + 1);
  grass_text_strip(label);
  grass_text_strip(value);
  return true;
}

// Blank lines and lines whose first character after spaces is # are skipped in both passes.
bool ignorable(const std::string& line) {
  const size_t a = line.find_first_not_of(' ');
  return a == std::string::npos || line[a] == '#';
}

// Only the first four characters count, and in lower case, so north and northing are the same
// label. This is why the resolutions are looked up with a blank as the fourth character.
bool key(const std::string& label, const char* k) { return label.compare(0, 4, k) == 0 && label.size() >= 4; }

// The parser of a cell header file, from its start.
Parse parse_cellhd(std::FILE* f, grass_cellhd& h) {
  std::string line, label, value;
  // Pass 1: the projection and zone decide how the limits are scanned.
  bool have_proj = false, have_zone = false;
  std::rewind(f);
  while (!(have_proj && have_zone)) {
    const int r = grass_line_read(f, line, GRASS_PATH_MAX);
    if (r < 0) break;
    if (r == 0) return Parse::invalid;
    if (ignorable(line)) continue;
    if (!split_label(line, label, value)) return Parse::invalid;
    if (key(label, "proj")) {
      // A repeated projection ahead of the zone is refused. Reading stops once both are found,
      // wherever they stand in the file.
      if (have_proj || !grass_scan_int(value.c_str(), h.proj)) return Parse::invalid;
      have_proj = true;
    } else if (key(label, "zone")) {
      if (have_zone || !grass_scan_int(value.c_str(), h.zone)) return Parse::invalid;
      have_zone = true;
    }
  }
  // Without the projection it is unknown whether limits are degrees or plain numbers, so the
  // second pass cannot start.
  if (!have_proj || !have_zone) return Parse::invalid;

  // Pass 2: every other field, once each.
  std::rewind(f);
  bool n = false, s = false, e = false, w = false, ew = false, ns = false, rows = false, cols = false,
       form = false, comp = false;
  // Returns true on the first sighting of a field only. It stands first in each condition below,
  // so a duplicate is refused before its value can overwrite the earlier one.
  auto once = [](bool& seen) {
    if (seen) return false;
    seen = true;
    return true;
  };
  for (;;) {
    const int r = grass_line_read(f, line, GRASS_PATH_MAX);
    if (r < 0) break;
    if (r == 0) return Parse::invalid;
    if (ignorable(line)) continue;
    if (!split_label(line, label, value)) return Parse::invalid;
    const char* v = value.c_str();
    bool ok = true;
    // Both were read in the first pass and are needed there, so they are passed over here.
    if (key(label, "proj") || key(label, "zone")) {
      continue;
    } else if (key(label, "nort")) {
      ok = once(n) && grass_scan_northing(v, h.north, h.proj);
    } else if (key(label, "sout")) {
      ok = once(s) && grass_scan_northing(v, h.south, h.proj);
    } else if (key(label, "east")) {
      ok = once(e) && grass_scan_easting(v, h.east, h.proj);
    } else if (key(label, "west")) {
      ok = once(w) && grass_scan_easting(v, h.west, h.proj);
    } else if (key(label, "e-w ")) {
      ok = once(ew) && grass_scan_resolution(v, h.ew_res, h.proj);
    } else if (key(label, "n-s ")) {
      ok = once(ns) && grass_scan_resolution(v, h.ns_res, h.proj);
    } else if (key(label, "rows")) {
      ok = once(rows) && grass_scan_int(v, h.rows) && h.rows > 0;
    } else if (key(label, "cols")) {
      ok = once(cols) && grass_scan_int(v, h.cols) && h.cols > 0;
    } else if (key(label, "form")) {
      ok = once(form) && grass_scan_int(v, h.format);
    } else if (key(label, "comp")) {
      ok = once(comp) && grass_scan_int(v, h.compressed);
    } else {
      // A label that is not known makes the whole header invalid.
      ok = false;
    }
    if (!ok) return Parse::invalid;
  }
  if (!n || !s || !w || !e) return Parse::invalid;
  // Each axis needs a resolution or a count. If both are there the count wins, as img_check_box
  // then works the resolution out again. The format and compressed fields may be missing.
  if (!ew && !cols) return Parse::invalid;
  if (!ns && !rows) return Parse::invalid;
  return img_check_box(h, rows ? 1 : 0, cols ? 1 : 0) ? Parse::ok : Parse::invalid;
}

void cellhd_clear(grass_cellhd& h) { h = grass_cellhd{}; }

}  // namespace

int grass_cellhd_get(const char* name, const char* mapset, grass_cellhd& out) {
  std::string work_name(name ? name : ""), work_mapset(mapset ? mapset : "");
  const char* outcome = nullptr;
  // Two attempts at most: the map asked for and, if it is a reclass, the map it is based on.
  for (int attempt = 0; attempt < 2 && !outcome; ++attempt) {
    cellhd_clear(out);
    char path[GRASS_PATH_BUF];
    if (work_name.size() > static_cast<size_t>(GRASS_PATH_MAX) ||
        work_mapset.size() > static_cast<size_t>(GRASS_PATH_MAX) ||
        grass_file_path("cellhd", work_name.c_str(), work_mapset.c_str(), path) < 0) {
      outcome = "missing";
      break;
    }
    grass_file file(path, "rb");
    if (!file.f) {
      outcome = "missing";
      break;
    }
    std::string line;
    // A look at the first line decides between a plain header and a reclass. Too long a line is no
    // error here, since its beginning is enough.
    if (grass_line_read(file.f, line, 127) < 0) {
      outcome = "invalid";
      break;
    }
    if (!starts(line, "reclas")) {
      // parse_cellhd rewinds the file, so the line consumed above is not lost to it.
      if (parse_cellhd(file.f, out) == Parse::ok) return 1;
      outcome = "invalid";
      break;
    }
    // The source of a reclass must have a header of its own; a chain of reclasses is refused,
    // which also rules out endless loops.
    if (attempt == 1) {
      outcome = "illegal reclass";
      break;
    }
    // A reclass: its two label lines name the source map.
    int named = 0;
    while (named < 2) {
      const int r = grass_line_read(file.f, line, GRASS_PATH_MAX);
      if (r <= 0) break;
      const size_t colon = line.find(':');
      if (colon == std::string::npos) break;
      const std::string label = line.substr(0, colon);
      char word[GRASS_PATH_BUF] = {};
      if (std::sscanf(line.c_str() + colon + 1, "%1023s", word) != 1) break;
      // The two lines may come in either order. They replace the names used for the next attempt,
      // while name and mapset keep the caller's values for the message.
      if (starts(label, "maps"))
        work_mapset = word;
      else if (starts(label, "name"))
        work_name = word;
      else
        break;
      ++named;
    }
    // Setting an outcome also ends the loop, so no second attempt is made with names that were
    // only half read.
    if (named < 2) outcome = "invalid reclass";
  }
  // After a failure the caller gets a default header, not the fields read before the error.
  cellhd_clear(out);
  img_printf("cell header for [%s] in mapset [%s] %s", name ? name : "", mapset ? mapset : "",
             outcome ? outcome : "invalid");
  return -1;
}

int grass_cellhd_read_path(const char* path, grass_cellhd& out) {
  char location[GRASS_PATH_BUF], name[GRASS_PATH_BUF], mapset[GRASS_PATH_BUF];
  if (grass_path_split(path, location, name, mapset) < 0) {
    img_printf("Invalid format for GRASS name\n");
    return -1;
  }
  // This location stays in force for later calls that build paths, even when reading the header
  // fails afterwards.
  grass_gisdbase_set(location);
  return grass_cellhd_get(name, mapset, out);
}

namespace {

// Rows and columns of a header from its limits (west, south, east, north)
// and resolutions; false when no integer holds them.
bool header_counts(const double* limits, double ew_res, double ns_res, int& rows, int& cols) {
  // Adding 0.5 before the cast rounds to the nearest count: an extent of 100 at resolution 30
  // gives 3.83, cut to 3.
  const double cols_d = (limits[2] - limits[0]) / ew_res + 0.5, rows_d = (limits[3] - limits[1]) / ns_res + 0.5;
  // The range is checked while the values are still doubles, because casting one that does not fit
  // an int is undefined. The negated form also catches NaN from an extent of 0 divided by 0.
  if (!(cols_d >= 0 && cols_d < 2147483647.0 && rows_d >= 0 && rows_d < 2147483647.0)) return false;
  cols = static_cast<int>(cols_d);
  rows = static_cast<int>(rows_d);
  return true;
}

}  // namespace

int grass_cellhd_print(std::FILE* f, int proj, int zone, const double* limits, double ew_res, double ns_res,
                       int format, int compressed) {
  const double west = limits[0], south = limits[1], east = limits[2], north = limits[3];
  int rows = 0, cols = 0;
  if (!header_counts(limits, ew_res, ns_res, rows, cols)) return -1;
  char tn[64], ts[64], te[64], tw[64], tew[64], tns[64];
  // Projection 3 is written as degrees, minutes and seconds, the form that parse_cellhd tries
  // first for the same projection.
  if (proj == 3) {
    grass_format_latitude(north, tn);
    grass_format_latitude(south, ts);
    grass_format_longitude(east, te);
    grass_format_longitude(west, tw);
    grass_format_resolution(ew_res, tew);
    grass_format_resolution(ns_res, tns);
  } else {
    // Plain coordinates keep up to eight decimals, without trailing zeros.
    auto plain = [](double v, char* out) {
      std::snprintf(out, 64, "%.8lf", v);
      grass_decimal_trim(out);
    };
    plain(north, tn);
    plain(south, ts);
    plain(east, te);
    plain(west, tw);
    plain(ew_res, tew);
    plain(ns_res, tns);
  }
  // The first four characters of each label are what parse_cellhd matches, so they must stay in
  // step with its keys.
  const int n = std::fprintf(f,
                             "proj:       %d\nzone:       %d\nnorth:      %s\nsouth:      %s\n"
                             "east:       %s\nwest:       %s\ncols:       %d\nrows:       %d\n"
                             "e-w resol:  %s\nn-s resol:  %s\nformat:     %d\ncompressed: %d\n",
                             proj, zone, tn, ts, te, tw, cols, rows, tew, tns, format, compressed);
  return n < 0 || std::ferror(f) ? -1 : 1;
}

int grass_cellhd_put(const char* name, const char* mapset, int proj, int zone, const double* limits,
                     double ew_res, double ns_res, int format, int compressed) {
  // A header whose counts do not fit creates no file.
  int rows = 0, cols = 0;
  // This has to come before the file is opened, because mode wb would already empty an existing
  // header.
  if (!header_counts(limits, ew_res, ns_res, rows, cols)) return -1;
  char path[GRASS_PATH_BUF];
  if (grass_file_path("cellhd", name, mapset, path) < 0) return -1;
  grass_element_make("cellhd", mapset);
  grass_file file(path, "wb");
  if (!file.f) return -1;
  const int written = grass_cellhd_print(file.f, proj, zone, limits, ew_res, ns_res, format, compressed);
  // A failed close counts as a failed write, since buffered data may only reach the disk at that
  // point.
  if (file.close() != 0 || written != 1) return -1;
  return 1;
}

// ---- reclass and range -----------------------------------------------------------

int grass_reclass_get(const char* name, const char* mapset, grass_reclass& out) {
  out = grass_reclass{};
  char path[GRASS_PATH_BUF];
  if (grass_file_path("cellhd", name, mapset, path) < 0) return -1;
  grass_file file(path, "rb");
  if (!file.f) return -1;
  std::string line;
  // A file without the reclass mark, or an empty one, is no error: 0 tells the caller that the map
  // is not a reclass, while -1 stands for a missing file or a bad description.
  if (grass_line_read(file.f, line, 127) < 0 || !starts(line, "reclas")) return 0;

  out.type = 1;
  // Common exit for a malformed description. The table is emptied so that no partly read values
  // remain in it.
  auto fail = [&]() {
    img_printf("Illegal reclass format in cell header for [%s in %s]", name, mapset);
    out.table.clear();
    return -1;
  };
  for (int i = 0; i < 2; ++i) {
    if (grass_line_read(file.f, line, GRASS_PATH_MAX) <= 0) return fail();
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return fail();
    const std::string label = line.substr(0, colon);
    char word[GRASS_PATH_BUF] = {};
    if (std::sscanf(line.c_str() + colon + 1, "%1023s", word) != 1) return fail();
    // The record holds names of at most 29 characters.
    if (std::strlen(word) > static_cast<size_t>(GRASS_NAME_MAX)) return fail();
    if (starts(label, "maps"))
      std::strcpy(out.mapset, word);
    else if (starts(label, "name"))
      std::strcpy(out.name, word);
    else
      return fail();
  }
  // Two lines with the same label pass the loop but leave the other name empty, and are refused
  // here.
  if (!out.name[0] || !out.mapset[0]) return fail();

  bool first = true;
  for (;;) {
    const int r = grass_line_read(file.f, line, GRASS_PATH_MAX);
    if (r < 0) break;
    if (r == 0) return fail();
    long v = 0;
    if (first) {
      first = false;
      // The line after the names may give the category of the first table entry as # and a number.
      // If it does not, the same line is read as the first entry instead.
      if (std::sscanf(line.c_str(), "#%ld", &v) == 1) {
        out.min = static_cast<int32_t>(v);
        continue;
      }
    }
    if (std::sscanf(line.c_str(), "%ld", &v) != 1) return fail();
    grass_push(out.table, static_cast<int32_t>(v));
  }
  out.count = static_cast<int32_t>(out.table.size());
  // The entries stand for consecutive categories: min 1 with four entries gives max 4. An empty
  // table gives a max one below min.
  out.max = out.min + out.count - 1;
  return 1;
}

int grass_range_get(const char* name, const char* mapset, grass_range& out) {
  out = grass_range{};
  char path[GRASS_PATH_BUF];
  char dir[GRASS_PATH_BUF];
  if (grass_file_path("cell_misc", name, mapset, dir) < 0) return -1;
  // The 6 covers the separator and the five letters of range.
  if (std::strlen(dir) + 6 > static_cast<size_t>(GRASS_PATH_MAX)) return -1;
  ejoinC(dir, "range", path, sizeof path);
  // A missing range file gives 0 with an empty range, which callers can tell from the -1 of an
  // unreadable one.
  if (::access(path, F_OK) != 0) return 0;
  grass_file file(path, "rb");
  if (!file.f) return -1;
  std::string line;
  if (grass_line_read(file.f, line, 199) != 1) return -1;
  long v[4] = {0, 0, 0, 0};
  const int n = std::sscanf(line.c_str(), "%ld%ld%ld%ld", &v[0], &v[1], &v[2], &v[3]);
  if (n < 1) return -1;
  // Values are sorted by sign, not by position, so their order in the line does not matter. In out
  // a 0 means not set yet, and zeros in the file are ignored. The line -5 -1 1 9 gives negatives
  // from -5 to -1 and positives from 1 to 9.
  for (int i = n - 1; i >= 0; --i) {
    const int32_t x = static_cast<int32_t>(v[i]);
    if (x < 0) {
      if (out.neg_min == 0 || out.neg_min > x) out.neg_min = x;
      if (out.neg_max == 0 || out.neg_max < x) out.neg_max = x;
    } else if (x > 0) {
      if (out.pos_min == 0 || out.pos_min > x) out.pos_min = x;
      if (out.pos_max == 0 || out.pos_max < x) out.pos_max = x;
    }
  }
  return 1;
}

// ---- allocation ------------------------------------------------------------------

void* G_malloc(size_t size) {
  // A request for 0 bytes is raised to 1, because malloc(0) may return null and would then look
  // like a lack of memory.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) grass_out_of_memory("G_malloc : out of memory");
  return p;
}

void* G_realloc(void* address, size_t size) {
  // A null address works as a plain allocation. Size 0 is raised to 1 here too, since realloc with
  // 0 may free the block and return null.
  void* p = address ? std::realloc(address, size == 0 ? 1 : size) : std::malloc(size == 0 ? 1 : size);
  if (!p) grass_out_of_memory("G_realloc: out of memory");
  return p;
}
