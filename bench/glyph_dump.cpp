// glyph_dump: the font engine's test driver.
//   glyph_dump index FILE [--select NAME ...]
//   glyph_dump codes CODESET HEX ...     the codes of the bytes
//   glyph_dump bytes CODESET CODE ...    the bytes of the codes
//   glyph_dump cmap FONT PLATFORM ENCODING [CODE ... | --all]
//                                        glyph indices of character codes
//   glyph_dump cvt FONT PPEM             the cvt after the cvt program
//   glyph_dump tt FONT PPEM [--nohint] CODE ...
//                                        fitted outlines (26.6) and advances
//   glyph_dump start INDEX               the outline engine start's statuses
//   glyph_dump width INDEX FONT CODE ... code, width (8782 per em), status
//                                        of an Intellifont typeface number
//   glyph_dump ifchar INDEX FONT CODE PPEM ... [--quality Q]
//                                        an Intellifont character at each
//                                        size (pixels per 8782 design units):
//                                        decoded contours, skeletal points
//                                        before and after fitting, device
//                                        points, fitted box and the path
//   glyph_dump bitmap FONT PPEM [--kind 0|1|3] CODE ...
//   glyph_dump bitmap INDEX FONT PPEM [--kind 0|1|3] CODE ...
//                                        characters of a TrueType or Type 1
//                                        file, or of an Intellifont typeface
//                                        number of a font index, through the
//                                        rendering interface: placement,
//                                        advance and the rows (kind 0) or
//                                        segments; the CODEs of a Type 1 file
//                                        are code-set glyph identifiers, not
//                                        characters
//   glyph_dump t1 FONT --widths | --charstring NAME
//                                        every glyph's name and charstring
//                                        width, or one glyph's operators
//   glyph_dump text INDEX CODESET FONT HEIGHT TEXT [--spacing N] [--direction D]
//                                        a string laid out by the text
//                                        engine at HEIGHT dots (72 an inch):
//                                        positions, extent and mask box
// Results go to standard output, messages to standard error; a failure
// exits with 1 (2 for a usage error).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "fonts/font_interface.h"
#include "fonts/if_directory.h"
#include "fonts/outline/font_select.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "fonts/outline/char_build.h"
#include "fonts/render.h"
#include "fonts/text_engine.h"
#include "fonts/text_state.h"
#include "fonts/truetype/tt_instance.h"
#include "fonts/type1/type1.h"
#include "support/tool_usage.h"
#include "vkbase/base_queries.h"

namespace {

// A type outside the table gives "?" instead of reading past its end.
const char* type_word(int type) {
  static constexpr const char* kWords[] = {"INTELLIFONT", "POSTSCRIPT", "TRUETYPE", "IGL"};
  return type >= 0 && type < 4 ? kWords[type] : "?";
}

// Names as written: the line's name first, then its aliases in order.
std::string name_list(const std::vector<std::string>& newest_first) {
  std::string s;
  // The list holds the newest name first, so it is walked backwards: {C, B, A} becomes "A,B,C".
  // The comma is left out only while the result is still empty.
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) s += (s.empty() ? "" : ",") + *it;
  return s;
}

const char kUsage[] =
    "usage: glyph_dump index FILE [--select NAME ...]\n"
    "       glyph_dump codes CODESET HEX ...\n"
    "       glyph_dump bytes CODESET CODE ...\n"
    "       glyph_dump cmap FONT PLATFORM ENCODING [CODE ... | --all]\n"
    "       glyph_dump cvt FONT PPEM\n"
    "       glyph_dump tt FONT PPEM [--nohint] CODE ...\n"
    "       glyph_dump start INDEX\n"
    "       glyph_dump width INDEX FONT CODE ...\n"
    "       glyph_dump ifchar INDEX FONT CODE PPEM ... [--quality Q]\n"
    "       glyph_dump bitmap FONT PPEM [--kind 0|1|3] CODE ...  (Type 1: code-set glyph identifiers)\n"
    "       glyph_dump bitmap INDEX FONT PPEM [--kind 0|1|3] CODE ...\n"
    "       glyph_dump t1 FONT --widths | --charstring NAME\n"
    "       glyph_dump text INDEX CODESET FONT HEIGHT TEXT [--spacing N] [--direction D]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole string must be hexadecimal: "1G" fails because the conversion stops at the G. Values
// above 32 bits are refused since callers narrow the result to uint32_t.
bool hex_value(const std::string& s, unsigned long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoul(s.c_str(), &end, 16);
  return end && *end == '\0' && v <= 0xFFFFFFFFul;
}

// A font index is a text file: a NUL byte among its first 4096 bytes marks
// a binary file (a font given in its place, say).
bool binary_file(const std::string& path) {
  // A file that cannot be opened yields no bytes and so counts as not binary; the caller then gets
  // its error from fontindex_read.
  std::ifstream in(path, std::ios::binary);
  char head[4096];
  in.read(head, sizeof head);
  return std::memchr(head, '\0', static_cast<size_t>(in.gcount())) != nullptr;
}

// Prints the fonts with their variables, then the font sets, and last the selection if more
// arguments follow the file. Anything after the file is a name to select, apart from the word
// --select itself.
int dump_index(int argc, char** argv) {
  const std::string file = argv[2];
  if (binary_file(file)) {
    std::fprintf(stderr, "glyph_dump: %s is not a VKFONTINDEX file: it holds binary data\n", file.c_str());
    return 1;
  }
  if (fontindex_read(file) != 0) {
    std::fprintf(stderr, "glyph_dump: Cannot open VKFONTINDEX file %s\n", file.c_str());
    return 1;
  }
  for (const auto& f : fontindex_fonts()) {
    std::printf("%s %s %s %d\n", type_word(f->type), name_list(f->names).c_str(), f->path.c_str(),
                fontindex_number(*f));
    for (const auto& v : f->variables) std::printf("  %s = %s\n", v.name.c_str(), v.value.c_str());
  }
  for (const auto& s : fontindex_sets()) {
    std::printf("FONTSET %s", name_list(s->names).c_str());
    for (const auto& m : s->member_names) std::printf(" %s", m.c_str());
    std::printf("\n");
  }
  std::vector<std::string> select;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--select") continue;
    select.push_back(argv[i]);
  }
  // The test is on the arguments, not the names, so a bare --select still runs a selection with no
  // names and prints its status.
  if (argc > 3) {
    const int status = fontindex_select(static_cast<int>(select.size()), select);
    // The status and whatever members the selection holds are printed before a failure is
    // reported, so the output shows how far it got.
    std::printf("select %d\n", status);
    const FontSelection& sel = fontindex_selection();
    for (size_t m = 0; m < sel.members.size(); ++m)
      std::printf("member %zu %s %s\n", m + 1, type_word(sel.members[m]->type), sel.member_names[m].c_str());
    if (status != 0) {
      std::fprintf(stderr, "glyph_dump: selection failed with status %d\n", status);
      return 1;
    }
  }
  return 0;
}

bool read_codeset(const std::string& path) {
  const int status = codeset_read(path);
  if (status == 0) return true;
  std::fprintf(stderr, "glyph_dump: Cannot open VKCODESET file %s (status %d)\n", path.c_str(), status);
  return false;
}

// The hexadecimal arguments from argv[3] on, each at most `max`.
bool hex_args(int argc, char** argv, unsigned long max, const char* what, std::vector<uint32_t>& out) {
  for (int i = 3; i < argc; ++i) {
    unsigned long v = 0;
    if (!hex_value(argv[i], v) || v > max) {
      std::fprintf(stderr, "glyph_dump: not a hexadecimal %s: %s\n", what, argv[i]);
      return false;
    }
    out.push_back(static_cast<uint32_t>(v));
  }
  return true;
}

int dump_codes(int argc, char** argv) {
  std::vector<uint32_t> args;
  // The arguments are checked before the code set is read, so a bad byte exits with 2 even when
  // the file could not be opened either.
  if (!hex_args(argc, argv, 0xFF, "byte", args)) return 2;
  const std::vector<uint8_t> bytes(args.begin(), args.end());
  if (!read_codeset(argv[2])) return 1;
  const auto codes = codeset_text_codes(static_cast<int>(bytes.size()), bytes.data());
  // The loop runs over the codes returned, whose number is taken from the result and not from the
  // number of bytes given.
  for (size_t i = 0; i < codes.size(); ++i) std::printf("%s0x%X", i ? " " : "", codes[i]);
  std::printf("\n");
  return 0;
}

int dump_bytes(int argc, char** argv) {
  std::vector<uint32_t> codes;
  if (!hex_args(argc, argv, 0xFFFFFFFFul, "code", codes)) return 2;
  if (!read_codeset(argv[2])) return 1;
  const auto bytes = codeset_codes_text(static_cast<int>(codes.size()), codes.data());
  for (size_t i = 0; i < bytes.size(); ++i) std::printf("%s%02X", i ? " " : "", bytes[i]);
  std::printf("\n");
  return 0;
}

// The status of the map selection is printed first and does not stop the listing: the codes are
// still looked up, and only then does a nonzero status make the exit code 1.
int dump_cmap(int argc, char** argv) {
  if (argc < 5) return usage();
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(argv[2], opened);
  if (!opened) {
    std::fprintf(stderr, "glyph_dump: cannot open font %s\n", argv[2]);
    return 1;
  }
  const int status = font.open_font(std::atoi(argv[3]), std::atoi(argv[4]));
  std::printf("select 0x%X\n", static_cast<unsigned>(status));
  std::vector<uint32_t> codes;
  if (argc > 5 && std::string(argv[5]) == "--all") {
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap to 0 after 0xFFFF and
    // the loop would not end.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) codes.push_back(c);
  } else {
    for (int i = 5; i < argc; ++i) {
      unsigned long v = 0;
      if (!hex_value(argv[i], v) || v > 0xFFFF) {
        std::fprintf(stderr, "glyph_dump: not a hexadecimal code: %s\n", argv[i]);
        return 2;
      }
      codes.push_back(static_cast<uint32_t>(v));
    }
  }
  for (uint32_t c : codes) std::printf("%u %u\n", c, tt_map_code(font.key(), static_cast<uint16_t>(c)));
  if (status != 0) {
    std::fprintf(stderr, "glyph_dump: character map not selected: status 0x%X\n", static_cast<unsigned>(status));
    return 1;
  }
  return 0;
}

// The font at a ppem (72 dpi, no transformation) with the character map
// asked for; false after a message.
bool sized_font(TtMemoryInstance& font, bool opened, const char* path, const char* ppem_text, int platform,
                int encoding) {
  const int ppem = std::atoi(ppem_text);
  // atoi gives 0 for text that is no number, so this range check also catches a size that cannot
  // be read.
  if (!opened || ppem <= 0 || ppem > 32767) {
    std::fprintf(stderr, "glyph_dump: cannot open font %s at ppem %s\n", path, ppem_text);
    return false;
  }
  // The size is set only after the font has opened with its character map; the first nonzero
  // status is the one reported.
  int status = font.open_font(platform, encoding);
  if (status == 0) status = font.set_ppem(ppem);
  if (status != 0) {
    std::fprintf(stderr, "glyph_dump: font %s failed with status 0x%X\n", path, static_cast<unsigned>(status));
    return false;
  }
  return true;
}

int dump_cvt(int argc, char** argv) {
  if (argc < 4) return usage();
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(argv[2], opened);
  if (!sized_font(font, opened, argv[2], argv[3], 0xFFFF, 0)) return 1;
  // The key is read after sized_font, because the values depend on the ppem set there.
  TtKey& k = font.key();
  const int32_t* cvt = tt_cvt(k);
  for (int32_t i = 0; i < k.cvt_entries; ++i) std::printf("%d %d\n", i, cvt[i]);
  return 0;
}

// Codes are parsed before the font is opened, and the text is collected and written only at the
// end. A glyph that fails therefore leaves nothing on standard output, only the message.
int dump_outlines(int argc, char** argv) {
  if (argc < 4) return usage();
  bool hint = true;
  std::vector<uint32_t> codes;
  for (int i = 4; i < argc; ++i) {
    unsigned long v = 0;
    if (std::string(argv[i]) == "--nohint") {
      hint = false;
    } else if (hex_value(argv[i], v) && v <= 0xFFFF) {
      codes.push_back(static_cast<uint32_t>(v));
    } else {
      std::fprintf(stderr, "glyph_dump: not a hexadecimal code: %s\n", argv[i]);
      return 2;
    }
  }
  bool opened = false;
  TtMemoryInstance font = TtMemoryInstance::from_file(argv[2], opened);
  // Platform 3 with encoding 1 is the Windows Unicode map, so the CODEs are Unicode values of up
  // to 16 bits.
  if (!sized_font(font, opened, argv[2], argv[3], 3, 1)) return 1;
  int status = 0;
  std::string out;
  char line[64];
  for (uint32_t code : codes) {
    TtKey& k = font.key();
    const uint16_t glyph = tt_map_code(k, static_cast<uint16_t>(code));
    // The fit has to come before the zone is read: the arrays below hold the outline of the glyph
    // fitted last.
    status = font.fit(glyph, hint);
    if (status != 0) {
      std::fprintf(stderr, "glyph_dump: glyph %u of code %X failed with status 0x%X\n", glyph, code,
                   static_cast<unsigned>(status));
      return 1;
    }
    // The layout of zone 1, the glyph's own points, gives byte offsets into blocks[3] at which the
    // coordinate, contour and flag arrays begin.
    const TtZoneLayout& z = k.layout[1];
    const auto* cx = reinterpret_cast<const int32_t*>(k.blocks[3] + z.cx);
    const auto* cy = reinterpret_cast<const int32_t*>(k.blocks[3] + z.cy);
    const auto* first = reinterpret_cast<const int16_t*>(k.blocks[3] + z.first);
    const auto* last = reinterpret_cast<const int16_t*>(k.blocks[3] + z.last);
    const uint8_t* on = k.blocks[3] + z.on;
    // TrueType adds four phantom points after the glyph's own. With 40 points in the zone, n is
    // 36, and the advance is the x distance from point 36 to point 37, the left and right side
    // points. In 26.6 units an advance of 640 is 10 pixels.
    const int32_t n = k.zones[1].points - 4;
    std::snprintf(line, sizeof line, "glyph %u adv %d\n", glyph, cx[n + 1] - cx[n]);
    out += line;
    // A glyph without data, such as a space, still has its phantom points and so its advance line,
    // but no contours to list.
    if (k.glyph_bytes == 0) continue;  // no outline
    for (int32_t c = 0; c < k.zones[1].contours; ++c) {
      // Both ends are inclusive: a contour from point 0 to point 3 has 4 points.
      std::snprintf(line, sizeof line, "c %d\n", last[c] - first[c] + 1);
      out += line;
      for (int32_t p = first[c]; p <= last[c]; ++p) {
        // Only the lowest bit of the flag byte tells whether the point is on the curve, so the
        // other bits are masked off.
        std::snprintf(line, sizeof line, "%d %d %d\n", cx[p], cy[p], on[p] & 1);
        out += line;
      }
    }
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

// Reads a font index and makes its typefaces the font directory the
// engine takes at its start; false with a message.
bool index_directory(const char* index) {
  if (fontindex_read(index) != 0) {
    std::fprintf(stderr, "glyph_dump: Cannot open VKFONTINDEX file %s\n", index);
    return false;
  }
  int size = 0;
  // Without a directory from the build the preset is not touched, and the function still returns
  // true.
  if (const uint8_t* directory = if_directory_build(size)) dir_set_preset(directory, size);
  return true;
}

// Starts the outline engine on the font directory of a font index; prints
// the start's statuses and leaves it entered on success.
bool engine_start(const char* index, bool print) {
  if (!index_directory(index)) return false;
  // The order matters: the directory is preset and the budgets are set before the engine is
  // entered, and the cache is opened only once it has been entered.
  mem_set_budgets();
  const int enter = engine_enter();
  if (print) std::printf("enter %d\n", enter);
  if (enter != 0) {
    std::fprintf(stderr, "glyph_dump: the outline engine did not start (status %d)\n", enter);
    return false;
  }
  const int cache = cache_open();
  // Printed before the status is tested, so that a cache that fails to open still shows its status
  // on standard output.
  if (print) std::printf("cache %d\nplugins 0x%04X\ntypefaces %d\n", cache, plugin_set(), dir_count());
  if (cache != 0) {
    // The engine is already entered here, so it is left again; after a false return the caller has
    // nothing to stop.
    engine_exit();
    std::fprintf(stderr, "glyph_dump: the character cache did not open (status %d)\n", cache);
    return false;
  }
  return true;
}

// Undoes engine_start in reverse order, the cache before the engine. To be called once for each
// start that returned true.
void engine_stop() {
  cache_close();
  engine_exit();
}

int dump_start(char** argv) {
  if (!engine_start(argv[2], true)) return 1;
  engine_stop();
  return 0;
}

int dump_width(int argc, char** argv) {
  if (argc < 5) return usage();
  char* end = nullptr;
  const long font = std::strtol(argv[3], &end, 10);
  // The number must be all digits, positive and no more than 31 bits, as it is stored in an
  // int32_t.
  if (!end || *end != '\0' || font <= 0 || font > 0x7FFFFFFF) {
    std::fprintf(stderr, "glyph_dump: not a typeface number: %s\n", argv[3]);
    return 2;
  }
  std::vector<int> codes;
  for (int i = 4; i < argc; ++i) {
    const long code = std::strtol(argv[i], &end, 10);
    if (!end || *end != '\0' || code < 0 || code > 0xFFFF) {
      std::fprintf(stderr, "glyph_dump: not a character code: %s\n", argv[i]);
      return 2;
    }
    codes.push_back(static_cast<int>(code));
  }
  if (!engine_start(argv[2], false)) return 1;
  FontRequest request{};
  request.font_number = static_cast<int32_t>(font);
  request.symset = 0;
  // The typeface is selected once, and the loop below looks up each code in it.
  const int status = font_spec_set(request);
  if (status != 0) {
    engine_stop();
    std::fprintf(stderr, "glyph_dump: typeface %ld not selected (status %d)\n", font, status);
    return 1;
  }
  std::string out;
  for (int code : codes) {
    FontRecord* record = nullptr;
    // The lookup runs before the width is asked for. Its status goes into the third column, so a
    // code that is not found gets a line of its own and does not end the run.
    const int found = find_char(code, char_parts(), record);
    char line[64];
    std::snprintf(line, sizeof line, "%d %d %d\n", code, char_width_of(code), found);
    out += line;
  }
  engine_stop();
  std::fputs(out.c_str(), stdout);
  return 0;
}

// Path output as text lines.
uint16_t path_begin(void* out, int direction) {
  *static_cast<std::string*>(out) += "begin " + std::to_string(direction) + "\n";
  return 0;
}
// Common to the move, line and curve callbacks: writes the operator and its coordinates as one
// line. `out` is the string whose address dump_ifchar puts last in IfPathOps, so the path lands
// between the other lines in the order it is drawn.
uint16_t path_point(void* out, const char* op, std::initializer_list<int32_t> v) {
  std::string& s = *static_cast<std::string*>(out);
  s += op;
  for (int32_t c : v) s += " " + std::to_string(c);
  s += "\n";
  return 0;
}
uint16_t path_move(void* out, int32_t x, int32_t y) { return path_point(out, "M", {x, y}); }
uint16_t path_line(void* out, int32_t x, int32_t y) { return path_point(out, "L", {x, y}); }
uint16_t path_curve(void* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  return path_point(out, "C", {x1, y1, x2, y2, x3, y3});
}
uint16_t path_end(void* out) {
  *static_cast<std::string*>(out) += "end\n";
  return 0;
}

// A request for an em of 8782 design units at ppem pixels: the size in the
// typeface's size unit at the fewest dots per inch that keep it in 16 bits.
bool size_request(FontRequest& r, long ppem, int quality) {
  const DesignSpace& ds = scale_design();
  // A design space with no positive unit or resolution cannot give a size; the caller turns the
  // false into status 608.
  if (ds.size_unit <= 0 || ds.res_x <= 0 || ds.res_y <= 0) return false;
  // The larger resolution decides, so that both sizes fit into 16 bits. With a size unit of 8 and
  // both resolutions 8782, 5000 pixels want 40000 units; that exceeds 32767, so dpi becomes 2 and
  // both sizes 20000.
  const double want = static_cast<double>(ppem) * ds.size_unit * std::max(ds.res_x, ds.res_y) / 8782.0;
  const double dpi = std::max(1.0, std::ceil(want / 32767.0));
  r.dpm_x = r.dpm_y = static_cast<int32_t>(dpi);
  r.width_8pt = static_cast<int16_t>(std::lround(ppem * ds.size_unit * ds.res_x / (8782.0 * dpi)));
  r.height_8pt = static_cast<int16_t>(std::lround(ppem * ds.size_unit * ds.res_y / (8782.0 * dpi)));
  r.rot_cos = 0x10000;
  r.slant_sin = 0x10000;
  r.scale_x = r.scale_y = 0x10000;
  // The shift binds tighter than the bars, so a quality of 0 to 3 fills the top two bits of the
  // 16-bit flags: 3 becomes 0xC000.
  r.flags = static_cast<uint16_t>(0x80 | 0x400 | 3 | quality << 14);
  return true;
}

// Describes the character part loaded last, so it has to follow a successful ifont_load_char.
void dump_part(std::string& out) {
  char line[160];
  const IfChar& ch = if_char();
  std::snprintf(line, sizeof line, "char %s contours %d box %d %d %d %d origin %d %d escapement %d %d\n",
                ch.compressed ? "compressed" : "plain", ch.contours, ch.box[0], ch.box[1], ch.box[2], ch.box[3],
                ch.origin_x, ch.origin_y, ch.esc_x, ch.esc_y);
  out += line;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    std::snprintf(line, sizeof line, "contour %d points %d midpoints %d direction %d\n", c.index, c.n, c.m,
                  c.direction ? 1 : 0);
    out += line;
    // i counts the flagged points, k the stored ones, which include midpoints. When midpoints are
    // present, one follows each point whose flag has bit 0 clear: flags 0, 1, 0 read the stored
    // points as p, m, p, p, m, so k ends at 5 while i ends at 3.
    for (int i = 0, k = 0; i < c.n; i++) {
      std::snprintf(line, sizeof line, "p %d %d %d\n", c.points[2 * k], c.points[2 * k + 1], c.flags[i]);
      out += line;
      k++;
      if (!(c.flags[i] & 1) && ch.with_midpoints) {
        std::snprintf(line, sizeof line, "m %d %d\n", c.points[2 * k], c.points[2 * k + 1]);
        out += line;
        k++;
      }
    }
  }
}

// Checks all arguments, then finds the character once and scales, loads, fits and draws it for
// each size. Each failure after the start must stop the engine before returning.
int dump_ifchar(int argc, char** argv) {
  if (argc < 6) return usage();
  char* end = nullptr;
  const long font = std::strtol(argv[3], &end, 10);
  if (!end || *end != '\0' || font <= 0 || font > 0x7FFFFFFF) {
    std::fprintf(stderr, "glyph_dump: not a typeface number: %s\n", argv[3]);
    return 2;
  }
  const long code = std::strtol(argv[4], &end, 10);
  if (!end || *end != '\0' || code < 0 || code > 0xFFFF) {
    std::fprintf(stderr, "glyph_dump: not a character code: %s\n", argv[4]);
    return 2;
  }
  std::vector<long> sizes;
  int quality = 0;
  for (int i = 5; i < argc; ++i) {
    const bool q = std::string(argv[i]) == "--quality";
    // The value follows the option. If --quality comes last, the option word itself is parsed as
    // the number and refused.
    if (q && i + 1 < argc) ++i;
    const long v = std::strtol(argv[i], &end, 10);
    if (q ? (!end || *end != '\0' || v < 1 || v > 3) : (!end || *end != '\0' || v <= 0 || v > 32767)) {
      std::fprintf(stderr, "glyph_dump: not a %s: %s\n", q ? "quality level (1-3)" : "size in pixels", argv[i]);
      return 2;
    }
    // The quality is a single value, the last one given, and holds for all the sizes, even those
    // written before it.
    if (q)
      quality = static_cast<int>(v);
    else
      sizes.push_back(v);
  }
  if (sizes.empty()) return usage();
  if (!engine_start(argv[2], false)) return 1;
  FontRequest request{};
  request.font_number = static_cast<int32_t>(font);
  request.symset = 0;
  int status = font_spec_set(request);
  FontRecord* record = nullptr;
  // Each step runs only when the one before it gave 0, so the message carries the first status
  // that was not zero.
  if (status == 0) status = find_char(static_cast<int>(code), char_parts(), record);
  if (status == 0 && !ifont_face_globals(*record)) status = 605;
  if (status != 0) {
    engine_stop();
    std::fprintf(stderr, "glyph_dump: character %ld of typeface %ld not found (status %d)\n", code, font, status);
    return 1;
  }
  std::string out;
  // The callbacks write into `out` through this pointer, so the string has to live until the last
  // if_path_emit.
  IfPathOps ops{path_begin, path_move, path_line, path_curve, path_end, &out};
  if_path_set_ops(ops);
  // A copy, taken after find_char has filled in the parts, so the list stays the same while the
  // parts are loaded for each size.
  const PartsState parts = char_parts();
  for (long ppem : sizes) {
    if (!size_request(request, ppem, quality)) {
      status = 608;
    } else {
      status = scale_request(request, *record);
    }
    if (status != 0) {
      engine_stop();
      // What was collected for earlier sizes is still written out, so a failure at one size does
      // not lose the ones before it.
      std::fputs(out.c_str(), stdout);
      std::fprintf(stderr, "glyph_dump: typeface %ld not scaled to %ld pixels (status %d)\n", font, ppem, status);
      return 1;
    }
    const ScaleState& st = scale_state();
    char line[160];
    // The matrix entries are held multiplied by 2 to the power of shift, which ldexp takes out
    // again: an entry of 96 with a shift of 5 prints as 3.
    std::snprintf(line, sizeof line, "size %ld scale %.9g %.9g shift %d quality %d\n", ppem,
                  std::ldexp(st.m[0], -st.shift), std::ldexp(st.m[3], -st.shift), st.shift, st.quality);
    out += line;
    for (int p = 0; p < parts.count; ++p) {
      // The heading appears only for a character made of several parts; a single part needs none.
      if (parts.count > 1) out += "part " + std::to_string(p) + " code " + std::to_string(parts.parts[p].code) + "\n";
      status = ifont_load_char(parts.parts[p]);
      // The decoded contours are printed before the fit, because the loop further down reads the
      // contours again afterwards for their device points.
      if (status == 0) dump_part(out);
      // Cleared before each fit, so that no offset is carried over from another part or size.
      if_device_offset() = IfDeviceOffset{};
      if (status == 0) status = if_skel_fit_character();
      if (status == 0) {
        const IfFitState& f = if_fit();
        // The same listing serves both directions, with axis 0 for x and 1 for y. Each line gives
        // the skeletal point, the contour point it refers to, and its position before and after
        // fitting.
        for (int axis = 0; axis < 2; ++axis) {
          const IfSkelPoint* pts = axis ? f.y : f.x;
          const IfSkeleton& sk = axis ? if_char().y : if_char().x;
          for (int i = 0; i < (axis ? f.ny : f.nx); ++i) {
            std::snprintf(line, sizeof line, "skel %c %d point %d %d -> %d\n", axis ? 'y' : 'x', i, sk.points[i],
                          pts[i].original, pts[i].fitted);
            out += line;
          }
        }
        IfContour c;
        // The loop below includes index np, so a contour with np = 4 prints 5 points.
        for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c))
          for (int i = 0; i <= c.np; ++i) {
            std::snprintf(line, sizeof line, "d %d %d %d\n", c.index, c.points[2 * i], c.points[2 * i + 1]);
            out += line;
          }
        std::snprintf(line, sizeof line, "box %d %d %d %d\n", f.box[0], f.box[1], f.box[2], f.box[3]);
        out += line;
        // Runs the path callbacks, which append to `out` right after the box line. Its status
        // falls into the common check below.
        status = if_path_emit(0, 0);
      }
      if (status != 0) {
        engine_stop();
        std::fputs(out.c_str(), stdout);
        std::fprintf(stderr, "glyph_dump: character %ld failed at %ld pixels with status %d\n", code, ppem, status);
        return 1;
      }
    }
  }
  engine_stop();
  std::fputs(out.c_str(), stdout);
  return 0;
}

// Starts the rendering interface with rows padded to whole bytes; false
// with a message.
bool rendering_start() {
  fx_init_pools();
  // The current configuration is copied and changed in one field, and it is handed back before
  // fx_open so that the engine opens with it.
  EngineConfig config = engine_config();
  config.row_align = 1;
  fx_configure(config);
  if (const uint16_t s = fx_open()) {
    std::fprintf(stderr, "glyph_dump: the outline engine did not start (status %d)\n", s);
    return false;
  }
  return true;
}

// The format of a font file from its first bytes: 0x2000 TrueType, 0x1000
// Type 1, 0 neither.
int file_format(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives -1, apart from the 0 of an unknown format, so callers can
  // tell the two cases.
  if (!f) return -1;
  unsigned char b[4] = {};
  const size_t n = std::fread(b, 1, 4, f);
  std::fclose(f);
  // The TrueType tag needs all four bytes, either 00 01 00 00 or "true". A shorter file can still
  // pass as Type 1 below, which looks at two bytes at most.
  if (n == 4 && ((b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::string(b, b + 4) == "true")) return 0x2000;
  if (n >= 2 && ((b[0] == '%' && b[1] == '!') || b[0] == 0x80)) return 0x1000;
  return 0;
}

// Starts the engine for one font file and makes a request for it at
// ppem pixels an em (72 dots per inch); false with a message.
bool file_font_start(const std::string& path, FontRequest& r, int kind, long ppem) {
  // The format and the length of the name are checked before the engine starts, so these failures
  // have nothing to close.
  const int format = file_format(path);
  if (format < 0) {
    std::fprintf(stderr, "glyph_dump: cannot open font %s\n", path.c_str());
    return false;
  }
  if (format == 0) {
    std::fprintf(stderr, "glyph_dump: not a TrueType or Type 1 font: %s\n", path.c_str());
    return false;
  }
  if (path.size() > 62) {
    std::fprintf(stderr, "glyph_dump: font file name longer than 62 characters: %s\n", path.c_str());
    return false;
  }
  // Room in the font pool for every glyph of a large Type 1 font.
  set_ceucchk(1);
  if (!rendering_start()) return false;
  r = file_font_request(path.c_str(), static_cast<int>(ppem), format, kind);
  if (const uint16_t s = fx_set_font(r)) {
    // Closed here because the caller calls fx_close only after a true return.
    fx_close();
    std::fprintf(stderr, "glyph_dump: font %s not selected (status %d)\n", path.c_str(), s);
    return false;
  }
  return true;
}

// Starts the engine on the font directory of a font index and makes a
// request for typeface `font` at ppem pixels an em, as for a file;
// false with a message.
bool index_font_start(const char* index, long font, FontRequest& r, int kind, long ppem) {
  // The directory has to be in place before the interface opens; if reading the index fails, the
  // engine is not started at all.
  if (!index_directory(index) || !rendering_start()) return false;
  // No file name and no format: the typeface number set on the next line names the font instead.
  r = file_font_request(nullptr, static_cast<int>(ppem), 0, kind);
  r.font_number = static_cast<int32_t>(font);
  if (const uint16_t s = fx_set_font(r)) {
    fx_close();
    std::fprintf(stderr, "glyph_dump: typeface %ld not selected (status %d)\n", font, s);
    return false;
  }
  return true;
}

void print_record(std::string& out, int code, const RenderedChar& c) {
  const CharMetrics& m = c.metrics;
  // last_col is the index of the last column, so 11 gives a width of 12. A character without rows
  // gets width 0, and outline kinds print 0 for both measures.
  const int width = c.kind == 0 && m.rows > 0 ? m.last_col + 1 : 0;
  char line[160];
  // The origin is held in sixteenths of a pixel. The integer division cuts towards zero: 40 gives
  // 2 and -40 gives -2.
  std::snprintf(line, sizeof line, "glyph %d left %d top %d width %d rows %d adv %d\n", code, m.origin_x / 16,
                m.origin_y / 16, width, c.kind == 0 ? m.rows : 0, m.advance);
  out += line;
  if (c.kind == 0) {
    // The rows are written in place: one '#' or '.' a pixel, a newline a row.
    const size_t at = out.size();
    // Each row takes its width plus one byte for the newline. The write pointer is taken only
    // after the resize, which may move the string's storage.
    out.resize(at + static_cast<size_t>(m.rows) * static_cast<size_t>(width + 1));
    char* o = out.data() + at;
    // The eight characters of each byte value, most significant bit first.
    static constexpr auto kPixels = [] {
      // Built at compile time: the entry for 0xA0 is "#.#.....". Copying eight characters at once
      // replaces a test for each pixel.
      std::array<std::array<char, 8>, 256> t{};
      for (int v = 0; v < 256; ++v)
        for (int x = 0; x < 8; ++x) t[v][x] = (v & (0x80 >> x)) ? '#' : '.';
      return t;
    }();
    for (int r = 0; r < m.rows; ++r) {
      // Rows are row_bytes apart, which may be more than the width needs, so the start is computed
      // for each row.
      const uint8_t* row = c.data() + r * m.row_bytes;
      // The last copy is cut to the pixels left: a width of 12 takes 8 characters from the first
      // byte and 4 from the second, so the padding bits are not shown.
      for (int x = 0; x < width; x += 8) std::memcpy(o + x, kPixels[row[x >> 3]].data(), std::min(8, width - x));
      o += width;
      *o++ = '\n';
    }
    return;
  }
  // Both tables are indexed by the low two bits of the segment type and must stay in step: move
  // and line take one point, the quadratic curve two, the cubic three.
  static constexpr const char* kOps[] = {"M", "L", "Q", "C"};
  static constexpr int kPoints[] = {1, 1, 2, 3};
  for (int k = 0; k < outline_contour_count(c); ++k) {
    OutlineContour oc;
    if (!outline_contour(c, k, oc)) break;
    out += "contour " + std::to_string(k) + " flag " + std::to_string(oc.flag) + "\n";
    // One pointer runs through all segments of the contour, each moving it on by two values a
    // point; a wrong count in kPoints would shift all that follow.
    const int32_t* p = oc.xy;
    for (int s = 0; s < oc.segments; ++s) {
      const int t = oc.types[s] & 3;
      out += kOps[t];
      for (int i = 0; i < 2 * kPoints[t]; ++i) out += " " + std::to_string(*p++);
      out += '\n';
    }
  }
}

// The kind of file decides how the arguments are read. An index puts a typeface number before the
// size; a font file has the size directly after it. A file that cannot be opened counts as a font
// file here and is reported by file_font_start.
int dump_bitmap(int argc, char** argv) {
  if (argc < 5) return usage();
  char* end = nullptr;
  const std::string path = argv[2];
  // Neither a TrueType nor a Type 1 file: a font index and a typeface number.
  const bool index_font = file_format(path) == 0;
  long font = 0;
  if (index_font) {
    if (argc < 6) return usage();
    font = std::strtol(argv[3], &end, 10);
    if (!end || *end != '\0' || font <= 0 || font > 0x7FFFFFFF) {
      std::fprintf(stderr, "glyph_dump: not a typeface number: %s\n", argv[3]);
      return 2;
    }
  }
  const int first = index_font ? 4 : 3;
  const long ppem = std::strtol(argv[first], &end, 10);
  if (!end || *end != '\0' || ppem < 1 || ppem > 4000) {
    std::fprintf(stderr, "glyph_dump: not a size in pixels (1-4000): %s\n", argv[first]);
    return 2;
  }
  int kind = 0;
  std::vector<int> codes;
  for (int i = first + 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kind" && i + 1 < argc) {
      const std::string k = argv[++i];
      if (k != "0" && k != "1" && k != "3") {
        std::fprintf(stderr, "glyph_dump: not an output kind (0, 1 or 3): %s\n", k.c_str());
        return 2;
      }
      kind = k[0] - '0';
      continue;
    }
    // Base 0 accepts the usual C notations: 65, 0x41 and 0101 all mean code 65.
    const long code = std::strtol(argv[i], &end, 0);
    if (!end || *end != '\0' || code < 0 || code > 0xFFFF) {
      std::fprintf(stderr, "glyph_dump: not a character code: %s\n", argv[i]);
      return 2;
    }
    codes.push_back(static_cast<int>(code));
  }
  if (codes.empty()) return usage();
  FontRequest r;
  // The engine starts only after all arguments have passed, so none of the usage errors above
  // needs to close it.
  if (index_font ? !index_font_start(argv[2], font, r, kind, ppem) : !file_font_start(path, r, kind, ppem)) return 1;
  // Each record goes out as it is made, through one reused buffer: memory
  // stays the size of a record, whatever the number of glyphs.
  static char buffer[1 << 16];
  // Must come before the first output to stdout. The buffer is static because the stream goes on
  // using it until the program ends, after this function has returned.
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::string out;
  for (int code : codes) {
    RenderedChar* c = nullptr;
    const uint16_t s = fx_get_glyph(code, c, 0);
    // Status 607 is accepted as long as a character came with it; a missing character is a failure
    // whatever the status.
    if ((s != 0 && s != 607) || !c) {
      fx_close();
      // Flushed before the message, so that the records already made come out ahead of it.
      std::fflush(stdout);
      std::fprintf(stderr, "glyph_dump: character %d not built (status %d)\n", code, s);
      return 1;
    }
    // Clearing keeps the string's storage, so later records reuse it.
    out.clear();
    print_record(out, code, *c);
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  fx_close();
  std::fflush(stdout);
  return 0;
}

int dump_t1(int argc, char** argv) {
  // The argument counts are exact, so anything extra after the option leads to the usage message.
  const bool widths = argc == 4 && std::string(argv[3]) == "--widths";
  const bool charstring = argc == 5 && std::string(argv[3]) == "--charstring";
  if (!widths && !charstring) return usage();
  const std::string path = argv[2];
  // Only TrueType is refused here; files of unknown format or that cannot be opened get their
  // message from file_font_start.
  if (file_format(path) == 0x2000) {
    std::fprintf(stderr, "glyph_dump: not a Type 1 font: %s\n", path.c_str());
    return 1;
  }
  FontRequest r;
  if (!file_font_start(path, r, 0, 10)) return 1;
  FontRecord* rec = nullptr;
  // rec is still null if either call fails before setting it, and then area stays null too, so the
  // one test below covers each step.
  uint16_t s = font_spec_set(r);
  if (!s) s = fontrec_get(0, false, rec);
  T1Area* area = rec ? t1_area(*rec) : nullptr;
  if (s || !area) {
    fx_close();
    std::fprintf(stderr, "glyph_dump: Type 1 font %s not opened (status %d)\n", path.c_str(), s);
    return 1;
  }
  std::string out;
  if (charstring) {
    s = t1_find_glyph(*rec, argv[4]);
    if (s || !area->current_glyph) {
      fx_close();
      std::fprintf(stderr, "glyph_dump: no glyph %s in %s (status %d)\n", argv[4], path.c_str(), s);
      return 1;
    }
    out = t1_disassemble(*area->current_glyph, area->len_iv);
  } else {
    // A name no glyph has: every CharStrings entry is read.
    s = t1_find_glyph(*rec, " ");
    // Status 64, the name not found, is the wanted outcome here. Any other status, 0 included,
    // means that the search ended in another way and the list may be incomplete.
    if (s != 64) {
      fx_close();
      std::fprintf(stderr, "glyph_dump: the glyphs of %s were not read (status %d)\n", path.c_str(), s);
      return 1;
    }
    for (int32_t i = 0; i < area->charstrings_read; ++i) {
      T1Item& item = area->charstrings[i];
      // t1_width is given only the font record, so the glyph is chosen by making it the current
      // one first.
      area->current_glyph = &item;
      const std::string name = item.name ? item.name : "";
      // A width of 0 is also what a failing run gives: its status tells.
      s = t1_width(*rec) != 0 ? 0 : t1_run_charstring(item, true);
      if (s) {
        fx_close();
        std::fprintf(stderr, "glyph_dump: glyph %s of %s not read (status %d)\n", name.c_str(), path.c_str(), s);
        return 1;
      }
      // The width is the one left by the run just made, so it must be read before the next glyph
      // is run.
      out += name + " " + std::to_string(t1_last_width()) + "\n";
    }
  }
  fx_close();
  std::fputs(out.c_str(), stdout);
  return 0;
}

int dump_text(int argc, char** argv) {
  // Seven fixed arguments and then pairs make argc odd; an even count means an option without its
  // value.
  if (argc < 7 || argc % 2 == 0) return usage();
  int spacing = 2, direction = 0;
  for (int i = 7; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--spacing") spacing = std::atoi(argv[i + 1]);
    else if (opt == "--direction") direction = std::atoi(argv[i + 1]);
    else return usage();
  }
  if (spacing < 1 || spacing > 4 || direction < 0 || direction > 4) return usage();
  // Both variables are set before font_open_system, so the files named on the command line are in
  // force when it opens. The 1 replaces any value the user's environment already has.
  setenv("VKFONTINDEX", argv[2], 1);
  setenv("VKCODESET", argv[3], 1);
  int st = 0;
  font_open_system(st);
  if (st != 0) return 1;
  const int font = std::atoi(argv[4]);
  font_select(font, st);
  if (st != 0) {
    std::fprintf(stderr, "glyph_dump: font %s is not an outline font of the index (status %d)\n", argv[4], st);
    return 1;
  }
  // At 72 dots an inch a dot is one point, so HEIGHT is the same in both.
  font_set_resolution(72, 72, st);
  font_set_direction(direction);
  FontTextState s{};
  // The state is read, changed and put back whole, so the fields not named here keep their values.
  text_state_get(s);
  s.height = s.width = static_cast<float>(std::atof(argv[5]));
  // The command line counts spacing from 1 to 4, the state from 0 to 3; the default of 2 is stored
  // as 1.
  s.spacing = spacing - 1;
  text_state_put(s);
  const std::string text = argv[6];
  // The extra element keeps the buffer from being empty even for an empty TEXT. The calls below
  // use n, the number of codes filled in, and not the buffer's size.
  std::vector<int> codes(codeset_text_room(static_cast<int>(text.size())) + 1);
  int n = 0;
  font_text_codes(static_cast<int>(text.size()), text.data(), static_cast<int>(text.size()), codes.data(),
                  static_cast<int>(codes.size()), n);
  std::vector<float> xs, ys, bx, by;
  float box[4];
  // The extent is asked for only if the positions succeeded, and nothing is printed until both
  // have.
  if (text_positions(n, codes.data(), 0, 0, xs, ys) != 0 || text_extent(n, codes.data(), box) != 0) {
    std::fprintf(stderr, "glyph_dump: the text cannot be laid out\n");
    return 1;
  }
  for (int i = 0; i < n; ++i) std::printf("position %d %.3f %.3f\n", codes[i], xs[i], ys[i]);
  std::printf("extent %.3f %.3f %.3f %.3f\n", box[0], box[1], box[2], box[3]);
  const int mask = text_mask_box(n, codes.data(), 0, 0, 1, 0.0f, bx, by);
  // The number is the count of corner points when the call gave 0, and otherwise its status.
  std::printf("mask %d", mask == 0 ? static_cast<int>(bx.size()) : mask);
  for (size_t i = 0; i < bx.size(); ++i) std::printf(" %.3f %.3f", bx[i], by[i]);
  std::printf("\n");
  font_close_system(st);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  // Ensures that argv[2] exists, which dump_start and the functions for index, codes and bytes
  // rely on without a check; the others test for more arguments themselves.
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "index") return dump_index(argc, argv);
  if (cmd == "codes") return dump_codes(argc, argv);
  if (cmd == "bytes") return dump_bytes(argc, argv);
  if (cmd == "cmap") return dump_cmap(argc, argv);
  if (cmd == "cvt") return dump_cvt(argc, argv);
  if (cmd == "tt") return dump_outlines(argc, argv);
  if (cmd == "start") return dump_start(argv);
  if (cmd == "width") return dump_width(argc, argv);
  if (cmd == "ifchar") return dump_ifchar(argc, argv);
  if (cmd == "bitmap") return dump_bitmap(argc, argv);
  if (cmd == "t1") return dump_t1(argc, argv);
  if (cmd == "text") return dump_text(argc, argv);
  return usage();
}
