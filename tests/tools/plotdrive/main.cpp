// Test driver of the plot-file drivers: replays a drawing script through
// the metafile layer's entries as the kernel's metafile device sends them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "mapcomp/layout.h"
#include "plot/shared/hardcopy_colours.h"
#include "plot/metafile/metafile.h"
#include "support/plot_device.h"
#include "support/pnm.h"
#include "support/script.h"
#include "support/tool_usage.h"
#include "drawing/colour.h"
#include "vkbase/messages.h"

namespace {

// An operation listed here has a branch in both check() and run(), and a new one needs all three
// places: check() refuses a name it doesn't know, while run() passes over one without a word.
const char kUsage[] =
    "usage: plotdrive CODE OUT SCRIPT [OPTIONS]\n"
    "  CODE     device code of the metafile layer (2, 3 PostScript; 4 character,\n"
    "           5 clear-text, 6 binary CGM; 7 WMF, 8 EMF)\n"
    "  OUT      output file, or - for none (standard output where the driver allows;\n"
    "           a CGM then converts the options' INPUT, sized from its extent)\n"
    "  SCRIPT   one operation a line, # comments; inches on the page, y up;\n"
    "           colours R G B 0-255:\n"
    "    page W H                  the page's size\n"
    "    lcolor R G B | lpen N     line colour (RGB, or a hardware pen)\n"
    "    fcolor R G B | fpen N     fill colour for the following fills and dots\n"
    "    width W                   line width\n"
    "    cap N | join N            line cap, line join (0, 1, 2)\n"
    "    line X Y X Y ...          polyline\n"
    "    fill X Y X Y ...          filled polygon in the fill colour\n"
    "    dot X Y SIZE R G B        filled dot\n"
    "    clip X1 Y1 X2 Y2          clip rectangle\n"
    "    group begin|end           group\n"
    "    tile N W H HEXROW...      tile N of W x H bits, one hexadecimal row each\n"
    "    tfill N R G B R G B X Y X Y ...\n"
    "                              polygon filled with tile N (bits in the first\n"
    "                              colour on the second), a bit a device step\n"
    "    eps X Y SCALE FILE        an EPS file, its box's corner at X Y\n"
    "    image X Y W H FILE        a PPM image (P6 colour, P5 grey, P4 one-bit)\n"
    "    font N                    text font (0 the pen's font)\n"
    "    text X Y H ANGLE STRING...  text of height H at ANGLE degrees in the line\n"
    "                              colour, proportionally spaced (at most 320 characters)\n"
    "                              W x H inches, lower-left corner at X Y\n"
    "    marker X Y N SIZE         marker number N of SIZE inches\n"
    "    escape N TEXT...          device escape N with its text\n"
    "    ctb N R G B               colour-table entry N\n"
    "  OPTIONS  options file (keyword lines) read before the output opens\n";

// Thrown for a fault in the script or in a file it names. The text already carries the script's
// line number; main() puts the script's path in front and exits with 1.
struct Fail {
  std::string why;
};

// State that outlives a single call. The script sets colours and font on lines of their own, and
// later calls read them from here: the fill colour waits for the next fill, the line colour and
// the font for text.
struct Replay {
  int code = 0;
  bool kernel = false;  // the kernel is open on the metafile device
  int font = 0;
  PlotDevice device;
  // Colour records of three words, as RGBCLR or HDWCLR fills them. They go to the layer's entries
  // as they are, so nothing here reads the words themselves.
  std::int32_t fill[3] = {};
  std::int32_t line[3] = {};

  // The cast cuts toward zero and doesn't round: at 300 units per inch, 1.505 inches gives 451 and
  // -1.505 gives -451. It needs units_per_inch set, so it has meaning only after the device is
  // open, or in check() with its stand-by value of 1.
  int units(double inches) const { return static_cast<int>(inches * device.units_per_inch); }
};

// The one way to read a numeric argument: it tests presence and kind before the value is used. The
// index counts from 0, the message from 1.
double num(const script::Call& c, size_t i) {
  if (i >= c.args.size() || c.args[i].kind != script::Value::Number)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants a number as argument " +
               std::to_string(i + 1)};
  return c.args[i].number;
}

// For operations that take numbers and nothing else. The loop throws away what num() returns and
// is there for its exception, so a word in any position is refused as well as a wrong count.
void want(const script::Call& c, size_t n, bool at_least = false) {
  if (at_least ? c.args.size() < n : c.args.size() != n)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants " + (at_least ? "at least " : "") +
               std::to_string(n) + " arguments"};
  for (size_t i = 0; i < c.args.size(); ++i) num(c, i);
}

// Reads three components from argument `at` on, so the same helper serves lcolor (at 0), ctb and
// the first tfill colour (at 1), dot (at 3) and the second tfill colour (at 4). The record must
// have room for three words.
void rgb(const script::Call& c, size_t at, std::int32_t* record) {
  int status = 0;
  RGBCLR(static_cast<float>(num(c, at)), static_cast<float>(num(c, at + 1)),
         static_cast<float>(num(c, at + 2)), 0.0f, record, status);
  if (status != 0) throw Fail{"line " + std::to_string(c.line) + ": colour components run from 0 to 255"};
}

// HDWCLR judges the range of the pen number; nothing in this driver knows how many pens there are.
void pen(const script::Call& c, std::int32_t* record) {
  int status = 0;
  HDWCLR(static_cast<int>(num(c, 0)), record, status);
  if (status != 0) throw Fail{"line " + std::to_string(c.line) + ": bad pen number"};
}

std::vector<std::int32_t> points(const Replay& r, const script::Call& c) {
  if (c.args.size() % 2 != 0 || c.args.size() < 4)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants two or more X Y pairs"};
  std::vector<std::int32_t> p;
  for (size_t i = 0; i < c.args.size(); ++i) p.push_back(r.units(num(c, i)));
  return p;
}

std::string where(const script::Call& c) { return "line " + std::to_string(c.line) + ": "; }

// A tile's rows as words: each hexadecimal row is (W + 7) / 8 bytes,
// padded to a multiple of 4 bytes.
std::vector<std::int32_t> tile_words(const script::Call& c) {
  if (c.args.size() < 3) throw Fail{where(c) + "tile wants N W H and the rows"};
  const int w = static_cast<int>(num(c, 1)), h = static_cast<int>(num(c, 2));
  // The count test must come before the loop below, which indexes one argument per row. The upper
  // bound also keeps the buffer size modest.
  if (w < 1 || h < 1 || w > 4096 || h > 4096 || c.args.size() != 3 + static_cast<size_t>(h))
    throw Fail{where(c) + "tile wants a size from 1 to 4096 and one row for each of its H rows"};
  // For W = 10, bytes is 17 / 8 = 2 and stride is 5 / 4 * 4 = 4: two bytes come from the script
  // and two stay zero from the vector's initial fill.
  const size_t bytes = static_cast<size_t>(w + 7) / 8, stride = (bytes + 3) / 4 * 4;
  std::vector<unsigned char> rows(stride * static_cast<size_t>(h));
  for (int r = 0; r < h; ++r) {
    const script::Value& v = c.args[3 + static_cast<size_t>(r)];
    // A row of digits only reads as a number: its leading zeros come back.
    std::string hex = v.kind == script::Value::Number && v.integral && v.number >= 0
                          ? std::to_string(static_cast<long long>(v.number))
                          : v.text;
    // With two bytes a row, the script's 0010 arrives as the number 10, prints as "10" and is
    // filled up to "0010". Only numbers are filled up; a row with letters must be written at full
    // length.
    if (v.kind == script::Value::Number && hex.size() < 2 * bytes) hex.insert(0, 2 * bytes - hex.size(), '0');
    if (hex.size() != 2 * bytes || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw Fail{where(c) + "tile row " + std::to_string(r + 1) + " wants " + std::to_string(2 * bytes) +
                 " hexadecimal digits"};
    // The digit test above means stoi meets only two valid digits here, so it can't throw.
    for (size_t i = 0; i < bytes; ++i)
      rows[static_cast<size_t>(r) * stride + i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  // The stride is a multiple of 4, so the division leaves no rest. Copying bytes keeps their order
  // in memory the same as in the script, whatever the machine's byte order.
  std::vector<std::int32_t> words(rows.size() / 4);
  std::memcpy(words.data(), rows.data(), rows.size());
  return words;
}

// The text of an EPS file and its box.
struct Eps {
  // Lines are held without their line ends. The box is in points, 72 to the inch, with its
  // lower-left corner first.
  std::vector<std::string> lines;
  std::int32_t box[4] = {};
};

// Called from check() for its exceptions and again from run() for the content, so the file is read
// twice and must still be there the second time.
Eps read_eps(const script::Call& c) {
  if (c.args.size() != 4 || (c.args[3].kind != script::Value::Text && c.args[3].kind != script::Value::Word))
    throw Fail{where(c) + "eps wants X Y SCALE FILE"};
  for (size_t i = 0; i < 3; ++i) num(c, i);
  const std::string& name = c.args[3].text;
  Eps e;
  int status = 0;
  eps_file_bbox(name.data(), static_cast<int>(name.size()), e.box, status);
  if (status != 4) throw Fail{where(c) + "no %%BoundingBox in " + name};
  std::ifstream in(name);
  for (std::string l; std::getline(in, l);) e.lines.push_back(l);
  return e;
}

// A PPM image as pixel words (R in the top byte), top row first, and its
// kind for the image begin: 0 colour, 1 grey, -1 one-bit.
struct Picture {
  int kind = 0, columns = 0, rows = 0;
  std::vector<std::int32_t> pixels;
};

Picture read_ppm(const script::Call& c) {
  if (c.args.size() != 5 || (c.args[4].kind != script::Value::Text && c.args[4].kind != script::Value::Word))
    throw Fail{where(c) + "image wants X Y W H FILE"};
  for (size_t i = 0; i < 4; ++i) num(c, i);
  const std::string& name = c.args[4].text;
  std::ifstream in(name, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This catches a file that didn't open. Reading through the buffer iterators doesn't set the
  // stream's flags, so an empty file that did open passes here and is left to the header tests.
  if (!in.good() && data.empty()) throw Fail{where(c) + "cannot read " + name};
  size_t at = 0;
  auto field = [&]() { return pnm_token(data, at); };
  const std::string magic = field();
  Picture p;
  p.kind = magic == "P6" ? 0 : magic == "P5" ? 1 : magic == "P4" ? -1 : 9;
  if (p.kind == 9) throw Fail{where(c) + name + " is not a P4, P5 or P6 image"};
  auto number = [&]() {
    std::string f = field();
    // At most six digits, so stoi can't overflow before the size limits below are applied.
    if (f.empty() || f.size() > 6 || f.find_first_not_of("0123456789") != std::string::npos)
      throw Fail{where(c) + name + ": bad image header"};
    return std::stoi(f);
  };
  // The order of these reads is the order of the header, since each one moves `at` on. P4 has no
  // maximum value in its header; reading one would eat into the pixel data.
  p.columns = number();
  p.rows = number();
  const int maxval = p.kind == -1 ? 1 : number();
  if (p.columns < 1 || p.rows < 1 || p.columns > 10000 || p.rows > 10000 || maxval != (p.kind == -1 ? 1 : 255))
    throw Fail{where(c) + name + ": images of 1 to 10000 pixels a side with 8-bit samples only"};
  // Exactly one white-space byte separates the header from the pixels. Skipping more would lose
  // data, because a pixel byte can have the value of a blank.
  ++at;
  // P4 packs eight pixels to a byte and starts each row on a new byte: 10 columns take 17 / 8 = 2
  // bytes.
  const size_t row_bytes = p.kind == 0 ? 3 * static_cast<size_t>(p.columns)
                           : p.kind == 1 ? static_cast<size_t>(p.columns)
                                         : static_cast<size_t>(p.columns + 7) / 8;
  // Only too little data is refused; bytes after the last row are ignored.
  if (data.size() < at + row_bytes * static_cast<size_t>(p.rows)) throw Fail{where(c) + name + ": image data cut short"};
  const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data()) + at;
  for (int r = 0; r < p.rows; ++r, b += row_bytes) {
    for (int x = 0; x < p.columns; ++x) {
      unsigned rgb[3];
      if (p.kind == 0) {
        rgb[0] = b[3 * x], rgb[1] = b[3 * x + 1], rgb[2] = b[3 * x + 2];
      } else if (p.kind == 1) {
        rgb[0] = rgb[1] = rgb[2] = b[x];
      } else {
        // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 7 - 2 =
        // 5.
        rgb[0] = rgb[1] = rgb[2] = (b[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;  // a set bit is black
      }
      p.pixels.push_back(static_cast<std::int32_t>(rgb[0] << 24 | rgb[1] << 16 | rgb[2] << 8));
    }
  }
  return p;
}

// The words of a call from argument `first` on (after `first` numbers),
// joined by single blanks: at most the layer's 320 characters.
std::string words_of(const script::Call& c, size_t first, const char* usage) {
  // The script reader has already split the line into numbers and words, so the text is put
  // together again here, and a run of blanks between words comes out as one.
  if (c.args.size() <= first) throw Fail{where(c) + usage};
  for (size_t i = 0; i < first; ++i) num(c, i);
  std::string t;
  for (size_t i = first; i < c.args.size(); ++i) {
    const script::Value& v = c.args[i];
    if (!t.empty()) t += ' ';
    t += v.kind == script::Value::Number ? script::show(v) : v.text;
  }
  // run() copies the text into a field of 320 characters without a further test and relies on this
  // limit.
  if (t.size() > 320) throw Fail{where(c) + c.name + " holds at most 320 characters"};
  return t;
}

std::string text_of(const script::Call& c) { return words_of(c, 4, "text wants X Y H ANGLE and the text"); }
std::string escape_of(const script::Call& c) { return words_of(c, 1, "escape wants N and the text"); }

// Check every call before anything is opened, so that a bad script leaves
// no output behind.
void check(const std::vector<script::Call>& calls) {
  // points() wants a Replay for its scale, and no device is open yet. Any scale will do, since the
  // points are thrown away and only the exceptions count.
  Replay dry;
  dry.device.units_per_inch = 1;
  for (const script::Call& c : calls) {
    const std::string& n = c.name;
    if (n.empty()) continue;
    if (n == "page" || n == "lcolor" || n == "fcolor" || n == "clip" || n == "dot") {
      want(c, n == "page" ? 2 : n == "clip" ? 4 : n == "dot" ? 6 : 3);
      std::int32_t rec[3];
      if (n == "lcolor" || n == "fcolor") rgb(c, 0, rec);
      if (n == "dot") rgb(c, 3, rec);
    } else if (n == "lpen" || n == "fpen" || n == "width" || n == "cap" || n == "join") {
      want(c, 1);
    } else if (n == "line" || n == "fill") {
      points(dry, c);
    } else if (n == "tile") {
      tile_words(c);
    } else if (n == "tfill") {
      // Seven is the tile number and two colours of three components. Fewer would make the erase
      // below run past the end of the arguments.
      if (c.args.size() < 7) throw Fail{where(c) + "tfill wants N, two colours and the points"};
      std::int32_t rec[3];
      rgb(c, 1, rec);
      rgb(c, 4, rec);
      script::Call rest = c;
      rest.args.erase(rest.args.begin(), rest.args.begin() + 7);
      points(dry, rest);
    } else if (n == "eps") {
      read_eps(c);
    } else if (n == "image") {
      read_ppm(c);
    } else if (n == "font") {
      want(c, 1);
    } else if (n == "text") {
      text_of(c);
    } else if (n == "marker") {
      want(c, 4);
    } else if (n == "ctb") {
      want(c, 4);
      std::int32_t rec[3];
      rgb(c, 1, rec);
    } else if (n == "escape") {
      escape_of(c);
    } else if (n == "group") {
      if (c.args.size() != 1 || (c.args[0].text != "begin" && c.args[0].text != "end"))
        throw Fail{"line " + std::to_string(c.line) + ": group wants begin or end"};
    } else {
      throw Fail{"line " + std::to_string(c.line) + ": unknown operation " + n};
    }
  }
}

// Carries out one call and expects check() to have passed it: it indexes group's argument untested
// and has no branch for unknown names. Lengths go through r.units(), apart from those handed over
// in inches.
void run(Replay& r, const script::Call& c) {
  const std::string& n = c.name;
  std::int32_t rec[3];
  if (n == "page") {
    // The page goes over in inches and needs nothing from the device, which lets main() run it
    // before the device is open.
    PGEEXT(0.0f, 0.0f, static_cast<float>(num(c, 0)), static_cast<float>(num(c, 1)));
  } else if (n == "lcolor") {
    rgb(c, 0, r.line);
    UPDSLC(r.line);
  } else if (n == "lpen") {
    pen(c, r.line);
    UPDSLC(r.line);
  } else if (n == "font") {
    int answer = -1;
    r.font = static_cast<int>(num(c, 0));
    UPDFNT(r.font, answer);
  } else if (n == "text") {
    std::string t = text_of(c);
    if (r.kernel) {
      // The kernel draws this text: its world is inches over the device
      // (the page call sets its own), its text state the script's.
      INCHES();
      TRIDNT(1);
      MOVE(static_cast<float>(num(c, 0)), static_cast<float>(num(c, 1)));
      TXSIZE(0, 0.0f, static_cast<float>(num(c, 2)));
      TXANGL(static_cast<float>(num(c, 3)));
      TXFONT(r.font);
      LINCLR(r.line);
      TXTCLR(r.line);
    }
    // The text lies in a fixed field filled out with blanks; the field's size and the text's own
    // length are both passed.
    char field[320];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, t.data(), t.size());
    const float h = static_cast<float>(r.units(num(c, 2)));
    // This entry gets radians, where TXANGL above gets the script's degrees: 90 becomes about
    // 1.5708.
    const float angle = static_cast<float>(num(c, 3) * 3.14159265358979 / 180.0);
    const float zero = 0.0f;
    UPDTXT(field, sizeof field, static_cast<int>(t.size()), 2, h, h, angle, zero, zero, r.line,
           r.units(num(c, 0)), r.units(num(c, 1)));
  } else if (n == "marker") {
    const float size = static_cast<float>(r.units(num(c, 3))), previous = 0.0f;
    UPDMRK(r.units(num(c, 0)), r.units(num(c, 1)), static_cast<int>(num(c, 2)), size, previous);
  } else if (n == "escape") {
    std::string t = escape_of(c);
    t.resize(320, ' ');
    UPDESC(static_cast<int>(num(c, 0)), t.data(), static_cast<int>(t.size()));
  } else if (n == "ctb") {
    rgb(c, 1, rec);
    UPDCTB(static_cast<int>(num(c, 0)), rec);
  } else if (n == "fcolor") {
    // Only remembered here. The fill branch sends it ahead of each polygon, so a tfill in between
    // doesn't change the colour of later fills.
    rgb(c, 0, r.fill);
  } else if (n == "fpen") {
    pen(c, r.fill);
  } else if (n == "width") {
    UPDSLW(r.units(num(c, 0)));
  } else if (n == "cap") {
    UPDCAP(static_cast<int>(num(c, 0)));
  } else if (n == "join") {
    UPDJON(static_cast<int>(num(c, 0)));
  } else if (n == "line") {
    std::vector<std::int32_t> p = points(r, c);
    UPDPLN(static_cast<int>(p.size() / 2), p.data());
  } else if (n == "fill") {
    std::vector<std::int32_t> p = points(r, c);
    UPDSFC(r.fill);
    UPDPED(0);
    UPDPGN(static_cast<int>(p.size() / 2), p.data());
  } else if (n == "dot") {
    rgb(c, 3, rec);
    UPDDOT(r.units(num(c, 0)), r.units(num(c, 1)), r.units(num(c, 2)), rec);
  } else if (n == "clip") {
    UPDCLP(r.units(num(c, 0)), r.units(num(c, 1)), r.units(num(c, 2)), r.units(num(c, 3)));
  } else if (n == "tile") {
    std::vector<std::int32_t> words = tile_words(c);
    UPDLTL(static_cast<int>(num(c, 0)), static_cast<int>(num(c, 1)), static_cast<int>(num(c, 2)), words.data());
  } else if (n == "tfill") {
    std::int32_t fg[3], bg[3];
    rgb(c, 1, fg);
    rgb(c, 4, bg);
    script::Call rest = c;
    rest.args.erase(rest.args.begin(), rest.args.begin() + 7);
    std::vector<std::int32_t> p = points(r, rest);
    UPDSTL(static_cast<int>(num(c, 0)), 0, 0, fg, bg);
    UPDPGN(static_cast<int>(p.size() / 2), p.data());
  } else if (n == "image") {
    // As image display sends it: the begin, then blocks of rows, top first,
    // each with its own destination rectangle.
    Picture p = read_ppm(c);
    const int x = r.units(num(c, 0)), y = r.units(num(c, 1)), w = r.units(num(c, 2)), h = r.units(num(c, 3));
    // Pixels are the hardcopy colours' device colours of the image.
    for (std::int32_t& v : p.pixels) {
      // The components are taken out first, because the call below is given the pixel itself to
      // write its answer to.
      const auto u = static_cast<std::uint32_t>(v);
      const unsigned char red = u >> 24 & 255, green = u >> 16 & 255, blue = u >> 8 & 255;
      hc_alloc_colors(1, &v, &red, &green, &blue);
    }
    UPDIMB(p.kind, p.columns, p.rows, w, h, x, y);
    constexpr int kBlock = 16;
    // The upper edge of a row, with row 0 at y + h and the row past the last at y. Each block's
    // height is the difference of two edges, so blocks meet without gap or overlap despite the
    // rounding. For h = 100, y = 0 and 40 rows the edges are 100, 60, 20 and 0, giving heights 40,
    // 40 and 20. The wide product keeps h times rows from overflowing.
    const auto edge = [&](int row) { return y + static_cast<int>(static_cast<long long>(h) * (p.rows - row) / p.rows); };
    for (int row = 0; row < p.rows; row += kBlock) {
      const int n_rows = std::min(kBlock, p.rows - row);
      const int bottom = edge(row + n_rows);
      UPDIMR(x, bottom, w, edge(row) - bottom, p.columns, n_rows,
             p.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(p.columns));
    }
  } else if (n == "eps") {
    Eps e = read_eps(c);
    const double scale = num(c, 2);
    const float s = static_cast<float>(scale);
    std::int32_t box[4];
    // Points to inches to device units: at scale 2 and 300 units per inch, 36 points are 1 inch,
    // or 300 units.
    for (int i = 0; i < 4; ++i) box[i] = r.units(e.box[i] / 72.0 * scale);
    // The origin is moved back by the box's scaled corner, so that the corner and not the file's
    // own origin lands at X Y. With X = 1, a left edge of 72 points and scale 2, the origin goes
    // to 1 - 2 = -1 inch.
    UPDEPB(r.units(num(c, 0) - e.box[0] / 72.0 * scale), r.units(num(c, 1) - e.box[1] / 72.0 * scale), s, box);
    for (std::string l : e.lines) {
      // Each line is sent as whole words, filled out with blanks: 5 characters become 8, or 2
      // words. An empty line has no words but is still sent, with a count of 0.
      l.resize((l.size() + 3) / 4 * 4, ' ');
      std::vector<std::int32_t> words(l.size() / 4);
      if (!l.empty()) std::memcpy(words.data(), l.data(), l.size());
      UPDEPI(static_cast<int>(words.size()), words.data());
    }
    UPDEPE();
  } else if (n == "group") {
    if (c.args[0].text == "begin")
      UPDGBG();
    else
      UPDGND();
  }
}

}  // namespace

// Checks the whole script, opens the device, replays the calls in order and closes, then looks at
// what came of it. A device code outside the layer's range exits with 2, later failures with 1.
int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  if (argc < 4 || argc > 5) tool_usage::bad_line("plotdrive", "", kUsage);
  char* end = nullptr;
  const long code = std::strtol(argv[1], &end, 10);
  // An empty argument passes the first test, but strtol gives 0 for it and the range refuses it.
  if (*end != '\0' || code < 2 || code > 8) {
    std::cerr << "plotdrive: the device code must be one of the metafile layer's, 2 to 8: " << argv[1] << "\n";
    return 2;
  }
  const std::string out = argv[2];
  try {
    std::vector<script::Call> calls = script::read_script(argv[3]);
    check(calls);
    Replay r;
    r.code = static_cast<int>(code);
    std::string error;
    // The CGM and metafile drivers size their picture from the page when
    // they open: its first size goes in before, and only once (set again
    // with the kernel open, the page would recompute a map the card does
    // not have, and say so).
    const script::Call* page_set = nullptr;
    if (code >= 4)
      for (const script::Call& c : calls)
        if (c.name == "page") {
          run(r, c);
          // The call is remembered by its address, so a later page line with the same size still
          // runs. This holds as long as `calls` isn't changed after this point.
          page_set = &c;
          break;
        }
    if (!plot_device_open(static_cast<int>(code), out, argc == 5 ? argv[4] : "", r.device, error)) {
      std::cerr << "plotdrive: " << error << "\n";
      return 1;
    }
    // The WMF and EMF drivers hand text to the kernel's emulated text, which
    // draws it back through the layer as lines and polygons: the kernel is
    // opened on the metafile device, as for a map, with its stroke font.
    if (code == 7 || code == 8) {
      UIOINI();
      INIFNT();
      int type = 1041;
      NEWDEV(type, 1);
      // Both signs of a refused device are tested: an error on record, or a type that no longer
      // has the value it was given.
      if (IERRNM(1) != 0 || type != 1041) {
        std::cerr << "plotdrive: cannot open the graphics kernel on " << out << "\n";
        UPDCLS();
        if (out != "-") std::filesystem::remove(out);
        return 1;
      }
      r.kernel = true;
    }
    // White fills and black lines until colours are set.
    int status = 0;
    // These fill the records and send nothing. They come after the early page call, which uses no
    // colour.
    RGBCLR(255.0f, 255.0f, 255.0f, 0.0f, r.fill, status);
    RGBCLR(0.0f, 0.0f, 0.0f, 0.0f, r.line, status);
    for (const script::Call& c : calls) {
      if (c.name.empty() || &c == page_set) continue;
      run(r, c);
      // The page sizes the picture only; without a map its composition
      // leaves the kernel a transformation it cannot invert, which no
      // drawing here uses.
      if (c.name == "page") IERRNM(1);
      // Asked after every call, so the message can name the script line at fault. The bare call
      // above takes up the page's own error first, so it isn't counted here.
      if (const int e = IERRNM(1); e != 0) {
        // The output is closed before it is removed, and "-" names no file to remove.
        UPDCLS();
        if (out != "-") std::filesystem::remove(out);
        throw Fail{where(c) + "the graphics kernel reported error " + std::to_string(e)};
      }
    }
    UPDCLS();
  } catch (const script::Error& e) {
    std::cerr << "plotdrive: " << e.what() << "\n";
    return 1;
  } catch (const Fail& f) {
    std::cerr << "plotdrive: " << argv[3] << ": " << f.why << "\n";
    return 1;
  }
  // A driver can close without complaint and still leave no file, which would otherwise pass as
  // success.
  if (out != "-" && !std::filesystem::exists(out)) {
    std::cerr << "plotdrive: nothing was written to " << out << "\n";
    return 1;
  }
  // Failures that the layer only reported as messages show up in these counts and decide the exit
  // status; the output stays in place for inspection.
  if (message_settings().nonfatal_count > 0 || message_settings().error_count > 0) {
    std::cerr << "plotdrive: the output reported failures\n";
    return 1;
  }
  return 0;
}
