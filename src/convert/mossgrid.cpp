// MOSSGRID: a MOSS export (description file and cell file of row, column and
// value triples) read into an integer grid; rectangular cells are resampled
// to square ones, and a projection named in the header becomes the grid's
// projection file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "convert/moss.h"
#include "convert/projection_hooks.h"
#include "host/run.h"
#include "projection/angles.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"

namespace {

// Words of the description line being read.
std::vector<std::string> line_words;
// Position of the next word to hand out. moss_read_header refills line_words and sets this back to
// 0 for each line, so words that a branch leaves unread are dropped when the next line is loaded.
size_t line_next = 0;

// Square cells of the smaller side: the longer side may be at most this many
// times the shorter (each cell becomes that many).
constexpr double kMaxCellRatio = 100;

// The next line of a text file, whatever its length (the line feed cut);
// false at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  // An int, so that EOF stays distinct from a character with the value 255.
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
  // A last line without a line feed still counts, and a blank line comes back true with empty
  // text; only the end of the file with nothing read gives false.
  return c != EOF || !line.empty();
}

// Names must arrive in upper case. LAMBERT alone or followed by a word starting with CO gives 4,
// while LAMBERT AZIMUTHAL gives 11. An unrecognised name gives 45, for which MossToGrid writes no
// projection.
int projection_code(const std::string& name, bool has_next, const std::string& next) {
  if (name == "LAMBERT") return (!has_next || next.rfind("CO", 0) == 0) ? 4 : 11;
  if (name == "UTM") return 1;
  if (name == "STATEPLANE") return 2;
  if (name == "ALBERS") return 3;
  if (name == "MERCATOR") return 5;
  if (name == "POLAR") return 6;
  return 45;
}

// Leaves value alone on failure, although the word is used up. Text after the digits is ignored,
// so "12M" reads as 12, and -2147483648 is refused.
bool token_int(int& value) {
  std::string w;
  if (!moss_token(w)) return false;
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (end == w.c_str() || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

// Running past the end of the line does no harm: moss_token then fails without moving, and the
// caller's next read fails too.
void skip(int n) {
  std::string w;
  for (int i = 0; i < n; ++i) moss_token(w);
}

// Split one line of the cell file into triples: blank-separated fields, or
// the fixed five-column fields of files whose wide numbers touch.
bool cell_triples(const std::string& line, std::vector<long long>& out) {
  out.clear();
  std::istringstream in(line);
  std::string w;
  std::vector<std::string> words;
  while (in >> w) words.push_back(w);
  // A blank line is valid and yields no triples; next_triple then goes on to the following line.
  if (words.empty()) return true;
  // The whole word has to be a number, unlike in token_int, so touching or damaged fields are not
  // cut short silently.
  auto number = [](const std::string& s, long long& v) {
    char* end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return end != s.c_str() && *end == '\0';
  };
  // One line may carry several triples: "1 1 5 1 2 7" gives 1 1 5 and 1 2 7.
  if (words.size() % 3 == 0) {
    for (const auto& s : words) {
      long long v;
      if (!number(s, v)) return false;
      out.push_back(v);
    }
    return true;
  }
  // Reached when fields touch: "   1210000  250" has two words, and its columns give 12, 10000 and
  // 250. The third field runs to the end of the line, so a value may be wider than five columns;
  // at least one character of it must exist, hence the minimum of 11.
  std::string t = line;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  if (t.size() < 11) return false;
  std::string f[3] = {t.substr(0, 5), t.substr(5, 5), t.substr(10)};
  for (auto& s : f) {
    size_t a = s.find_first_not_of(' ');
    // A field of blanks is an error, not a zero.
    if (a == std::string::npos) return false;
    long long v;
    if (!number(s.substr(a), v)) return false;
    out.push_back(v);
  }
  return true;
}

}  // namespace

// Leaves word as it was when the line has no more words.
int moss_token(std::string& word) {
  if (line_next >= line_words.size()) return 0;
  word = line_words[line_next++];
  return 1;
}

// The word is used up even when it is not a number, but value changes only on success, so callers
// keep their default. Trailing text is ignored.
int moss_token_double(double& value) {
  std::string w;
  if (!moss_token(w)) return 0;
  char* end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  if (end == w.c_str()) return 0;
  value = v;
  return 1;
}

// The user may give the base name or either file: "soils", "soils.dat" and "soils.ex" all lead to
// the same header. The extensions match in lower case only.
std::string moss_header_name(const char* name) {
  std::string s = convert::full_path(name);
  if (s.ends_with(".dat")) s.resize(s.size() - 4);
  else if (s.ends_with(".ex")) s.resize(s.size() - 3);
  return s + ".dat";
}

// The header name always ends in ".dat", so cutting four characters leaves the base name.
std::string moss_cell_name(const char* name) {
  std::string s = moss_header_name(name);
  return s.substr(0, s.size() - 4) + ".ex";
}

// The first word of each line picks the branch, so lines may come in any order and unknown ones
// are passed over. Setting valid to false ends the loop through its condition. The result is -1
// for a file that does not open, a malformed line or a box whose edges are out of order.
int moss_read_header(const char* path, int& cols, int& rows, double box[4], double cellsize[2], MossProjection& prj) {
  cols = rows = -1;
  cellsize[0] = cellsize[1] = -1.0;  // width, height
  // The box is west, south, east, north and starts inverted, so a header that gives no edge at all
  // fails the order test at the end.
  box[0] = box[1] = 9999;
  box[2] = box[3] = -9999;
  prj = MossProjection{};
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  double radius = 0, parallel1 = 0, parallel2 = 0, origin = 0, meridian = 0, easting = 0, northing = 0;
  bool valid = true;
  char buf[256];
  while (valid && std::fgets(buf, sizeof buf, f)) {
    // Words are folded to upper case here, which is why the keywords below match in any case.
    line_words.clear();
    line_next = 0;
    std::istringstream in(buf);
    std::string w;
    while (in >> w) line_words.push_back(convert::upper(w));
    std::string first;
    if (!moss_token(first)) continue;
    if (first == "STUDY") {
      while (moss_token(w) && w != "PROJECTION") {
      }
      std::string name, next;
      if (w == "PROJECTION" && moss_token(name)) {
        bool has = moss_token(next) != 0;
        prj.code = projection_code(name, has, next);
      }
    } else if (first == "#") {
      std::string name, next;
      skip(1);
      if (moss_token(name)) {
        bool has = moss_token(next) != 0;
        prj.code = projection_code(name, has, next);
      }
    } else if (first == "COORDINATE") {
      std::string units, are, which;
      // The third word is read only to step over it. Units other than METERS and FEET leave the
      // default of 2.
      if (moss_token(units) && units == "UNITS" && moss_token(are) && moss_token(which)) {
        if (which == "METERS") prj.units = 2;
        else if (which == "FEET") prj.units = 1;
      }
    } else if (first == "CELL") {
      // HEIGHT v or WIDTH v, optionally followed by CELL HEIGHT v or CELL WIDTH v.
      std::string k;
      if (!moss_token(k) || (k != "HEIGHT" && k != "WIDTH")) continue;
      double v;
      if (!moss_token_double(v)) continue;
      (k == "HEIGHT" ? cellsize[1] : cellsize[0]) = v;
      std::string c;
      if (!moss_token(c)) continue;
      if (c != "CELL") {
        valid = false;
        continue;
      }
      if (!moss_token(k) || (k != "HEIGHT" && k != "WIDTH")) continue;
      if (!moss_token_double(v)) continue;
      (k == "HEIGHT" ? cellsize[1] : cellsize[0]) = v;
      // Sizes start at -1, so this also refuses a line that names the same side twice while the
      // other is still unset.
      if (cellsize[0] < 0 || cellsize[1] < 0) valid = false;
    } else if (first == "NUMBER") {
      std::string k;
      int n;
      // Steps over the word before the keyword: "NUMBER OF ROWS 100 NUMBER OF COLUMNS 200" sets
      // both counts, the later skip(2) passing "NUMBER OF".
      skip(1);
      if (!moss_token(k)) continue;
      if (k != "ROWS" && k != "COLUMNS") {
        valid = false;
        continue;
      }
      if (!token_int(n)) continue;
      (k == "ROWS" ? rows : cols) = n;
      // A line with one count is complete; the other may stand on its own line.
      if (line_next >= line_words.size()) continue;
      skip(2);
      if (!moss_token(k) || (k != "ROWS" && k != "COLUMNS")) {
        valid = false;
        continue;
      }
      if (!token_int(n)) continue;
      (k == "ROWS" ? rows : cols) = n;
      if (rows < 0 || cols < 0) valid = false;
    } else if (first == "MBR:") {
      std::string k;
      while (moss_token(k)) {
        if (k == "NORTH") {
          if (!moss_token_double(box[3])) break;
        } else if (k == "EAST") {
          if (!moss_token_double(box[2])) break;
        }
      }
    } else if (first == "SOUTH") {
      std::string k;
      if (!moss_token_double(box[1])) continue;
      if (moss_token(k) && k == "WEST") moss_token_double(box[0]);
    } else if (first == "RADIUS") {
      skip(4);
      moss_token_double(radius);
    } else if (first == "LATITUDE" || first == "LATTITUDE") {
      std::string a, b;
      if (!moss_token(a)) continue;
      // After 1ST, 2ND or ORIGIN two words are skipped before the number; after a word starting
      // with TRUE the number must follow directly.
      if (a == "OF" && moss_token(b)) {
        if (b == "1ST") skip(2), moss_token_double(parallel1);
        else if (b == "2ND") skip(2), moss_token_double(parallel2);
        else if (b.rfind("TRUE", 0) == 0) moss_token_double(origin);
      } else if (a == "ORIGIN") {
        skip(2);
        moss_token_double(origin);
      } else if (a.rfind("TRUE", 0) == 0) {
        moss_token_double(origin);
      }
    } else if (first == "LONGITUDE") {
      std::string a, b;
      if (moss_token(a) && a == "OF" && moss_token(b) && b == "CENTRAL") {
        skip(1);
        moss_token_double(meridian);
      }
    } else if (first == "FALSE") {
      std::string a;
      if (moss_token(a)) {
        if (a == "EASTING") moss_token_double(easting);
        else if (a == "NORTHING") moss_token_double(northing);
      }
    } else if (first == "ZONE") {
      if (!token_int(prj.zone)) prj.zone = 0;
    }
  }
  std::fclose(f);
  // Header angles are decimal degrees; they go to radians and RADDMS packs them in place, so 45.5
  // becomes 453000. This waits until the whole file is read because the projection line may come
  // after the angles.
  auto packed = [](double degrees) {
    double a = degrees / 57.29577951308;
    RADDMS(a);
    return a;
  };
  parallel1 = packed(parallel1);
  parallel2 = packed(parallel2);
  meridian = packed(meridian);
  origin = packed(origin);
  double* p = prj.params;
  // Each code has its own parameter slots; those not set here stay 0 from the reset of prj.
  switch (prj.code) {
    case 3: case 4:
      p[2] = parallel1, p[3] = parallel2, p[4] = meridian, p[5] = origin, p[6] = easting, p[7] = northing;
      break;
    case 11:
      p[0] = radius, p[4] = meridian, p[5] = origin, p[6] = easting, p[7] = northing;
      break;
    case 5: case 6:
      p[4] = meridian, p[5] = origin, p[6] = easting, p[7] = northing;
      break;
    case 1:
      p[0] = prj.zone;
      break;
    default:
      break;
  }
  return valid && box[0] <= box[2] && box[1] <= box[3] ? 1 : -1;
}

// Header first, then the cell file streamed one row at a time into a grid, then resampling if
// needed and the projection last. The grid's size follows from the box and cell size. The negative
// results are the keys of the message table in MOSSGRID.
int MossToGrid(const char* input, const char* output) {
  GridIOInit();
  const std::string dat = moss_header_name(input), ex = moss_cell_name(input);
  int cols = 0, rows = 0;
  double box[4], cs[2];
  MossProjection prj;
  if (moss_read_header(dat.c_str(), cols, rows, box, cs, prj) != 1) return -1;
  std::FILE* cells = std::fopen(ex.c_str(), "r");
  if (!cells) return -2;
  const bool square = cs[0] == cs[1];
  // The window that the box and cell size give must be one whose triples the
  // cell file can hold (at least "r c v" and a separator each), and square
  // cells of the smaller side may multiply the cells only so far: both are
  // checked before a grid is made.
  {
    int c = 0, r = 0;
    // (A box or cell size that gives no window is refused as the grid is made.)
    if (BoxAdjust(box, cs, &c, &r, nullptr) == 0 && !convert::cells_fit(c, r, 6, 1, convert::bytes_left(cells))) {
      std::fclose(cells);
      return -6;
    }
    if (!square && std::max(cs[0], cs[1]) > kMaxCellRatio * std::min(cs[0], cs[1])) {
      std::fclose(cells);
      return -8;
    }
  }
  std::string target = output;
  // Rectangular cells go to a scratch grid first, because the resampling reads one grid and writes
  // another; square cells go straight to output.
  if (!square) {
    char name[256];
    if (CellLyrScratchName(name) != 0) {
      std::fclose(cells);
      return -3;
    }
    target = name;
  }
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  int layer = CellLyrCreate(target.c_str(), 2, 1, &desc, cs, box);
  if (layer < 0) {
    std::fclose(cells);
    return -3;
  }
  std::vector<int32_t> row;
  int wcols = 0, wrows = 0;
  int status = convert::window_row_buffer(box, cs, row, wcols, wrows);
  std::vector<long long> triples;
  size_t used = 0;
  std::string line;
  auto next_triple = [&](long long t[3]) {
    // A loop, since blank lines add nothing. Each line yields whole triples, so none is split
    // across a refill, and a grid row may spread over several lines.
    while (used + 3 > triples.size()) {
      if (!read_line(cells, line) || !cell_triples(line, triples)) return false;
      used = 0;
    }
    for (int i = 0; i < 3; ++i) t[i] = triples[used + static_cast<size_t>(i)];
    used += 3;
    return true;
  };
  for (int r = 0; status == 0 && r < wrows; ++r) {
    for (int c = 0; c < wcols; ++c) {
      long long t[3];
      if (!next_triple(t) || t[2] < -2147483647LL || t[2] > 2147483647LL) {
        status = -6;
        break;
      }
      // The file must start at 1 1 with the column running fastest: 1 1, 1 2, then 2 1 for two
      // columns. A skipped, repeated or misplaced cell stops the conversion.
      if (t[0] != r + 1 || t[1] != c + 1) {
        informC("MOSS Cell values not sorted by row and column", 0);
        status = -6;
        break;
      }
      // GRIDMOSS writes a missing cell as -9999: it comes back missing.
      row[static_cast<size_t>(c)] = t[2] == -9999 ? GRID_NODATA_INT : static_cast<int32_t>(t[2]);
    }
    if (status == 0 && PutWindowRow(layer, r, row.data()) != 0) status = -7;
  }
  // Reached after a failed read as well, so the created layer is handed over on every path from
  // here.
  status = convert::finish_output_grid(layer, target.c_str(), status, -7);
  std::fclose(cells);
  WindowClear();
  if (status != 0) return status;
  if (!square) {
    // With cells 30 wide and 60 high the new side is 30, and each old cell becomes two.
    const double smaller = std::min(cs[0], cs[1]);
    const double pair[2] = {smaller, smaller};
    int rc = ResampleAndClipGrid(pair, box, target.c_str(), output);
    // The scratch grid goes before rc is tested, so a failed resampling does not leave it behind.
    CellLyrDelete(target.c_str());
    if (rc < 0) return -8;
  }
  // Written for output, not target, which may have been the scratch grid.
  if (prj.code != 45) grid_projection_write(output, prj.code, prj.zone, prj.units, prj.params);
  return 0;
}

void mossgridC(const char* input, int inlen, const char* output, int outlen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen);
  status = MossToGrid(in.c_str(), out.c_str());
}

void MOSSGRID() {
  char input[128], output[128];
  // The input name comes before the output name on the command, and ARGEND follows once both are
  // taken.
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGEND();
  MESIAM("MOSSGRID", 8);
  int status = 0;
  mossgridC(input, 128, output, 128, status);
  // Keep these numbers in step with MossToGrid; -6 covers a cell file that is too short,
  // unreadable or out of order.
  convert::report_status(status, {{-1, "Unable to open header file for %1%", input},
                                  {-2, "Unable to open cell value file for %1%", input},
                                  {-3, "Unable to create output grid %1%", output, true},
                                  {-4, "Unable to set grid window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "Unable to read cell values for %1%", input},
                                  {-7, "Error in writing output grid", output, true},
                                  {-8, "Unable to resample grid to square cells", nullptr}});
}
