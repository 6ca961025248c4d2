// Test and demonstration driver of map composition: runs the page and map
// initialisation, then one call a line of a script: a device to draw on, a
// field of a record to set, or a routine with its inputs, printing the
// routine's result and outputs.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "drawing/colour.h"
#include "featuredraw/item_value_channels.h"
#include "graphics/pictures.h"
#include "graphics/replay.h"
#include "graphics/stored_plot.h"
#include "graphics/typeset.h"
#include "mapslots/records.h"
#include "symbols/drape_hooks.h"
#include "symbols/generated_lines.h"
#include "symbols/layer_gaps.h"
#include "graphics/marker_fill.h"
#include "graphics/panel_clipping.h"
#include "drawing/polydice.h"
#include "symbols/shade_draw.h"
#include "symbols/symbol_windows.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/palette.h"
#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/stroke_store.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "layers/layer_entries.h"
#include "featuredraw/feature_drawing.h"
#include "featuredraw/library_drawing.h"
#include "mapcomp/canvases.h"
#include "mapcomp/graphs.h"
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapcomp/transform.h"
#include "mapslots/records.h"
#include "mapslots/slot_stores.h"
#include "mapslots/units.h"
#include "featuredraw/route_drawing.h"
#include "maplib/library/routes.h"
#include "featuredraw/route_graphs.h"
#include "mapcomp/neatlines.h"
#include "mapcomp/overposting.h"
#include "symbols/annotation.h"
#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"
#include "symbols/leaders.h"
#include "symbols/line_symbols.h"
#include "graphics/marker_recorder.h"
#include "symbols/marker_symbols.h"
#include "symbols/overflow_text.h"
#include "symbols/pen.h"
#include "symbols/shade.h"
#include "symbols/shade_polygons.h"
#include "symbols/shadeset.h"
#include "symbols/symbol_window_draw.h"
#include "symbols/text_symbols.h"
#include "symbols/tile_bitmaps.h"
#include "support/symbol_sets.h"
#include "support/plot_device.h"
#include "support/tool_usage.h"
#include "maplib/scans/group_by.h"
#include "maplib/library/selection.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "vkbase/messages.h"
#include "vkbase/bitsets.h"
#include "vkbase/stores.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "win32/win32_testing.h"

namespace {

// The words device, save, close, symbols and set are handled by main itself; a line that begins
// with another name is looked up in the table that routines() builds. Names match in exact case,
// so mapini does not find MAPINI. A # starts a comment only as the first non-blank character of a
// line; after a call it is read as an argument and fails as a number.
const char kUsage[] =
    "usage: mapdraw SCRIPT\n"
    "  after the page, map and shade table initialisation, one call a line, # comments:\n"
    "    device ps|eps|cgm|cgmclear|cgmchar|wmf|emf FILE\n"
    "                            PostScript, EPS, CGM (binary, clear-text or\n"
    "                            character encoding), WMF or EMF output on a letter\n"
    "                            page (the kernel's metafile device)\n"
    "    device screen W H       the default window of the window system, W by H pixels\n"
    "    save FILE [WINDOW]      a window's client area as PNG (the default window,\n"
    "                            or the window id CANSP2 gave)\n"
    "    close                   close the device\n"
    "    symbols FILE            load line, marker, shade and text symbol records\n"
    "    set RECORD FIELD V...   set a field of the current slot (page units_code,\n"
    "                            map units_code, overflow mode ...; alias N [NEW...]\n"
    "                            fills alias channel N; ovp FIELD and ntl FIELD\n"
    "                            the overposting and neatline settings; text\n"
    "                            x_offset|y_offset; overflow FIELD, position X Y,\n"
    "                            listed [N...]; ann FIELD V... the driver's\n"
    "                            annotation record: level, symbol, gap, height,\n"
    "                            across, along, align, text \"T\", points [..],\n"
    "                            pieces [..], codes [..], leader N [..];\n"
    "                            anncmn level|symbol|file|table N, anncmn\n"
    "                            layer FLAG NAME the recording settings)\n"
    "    ROUTINE ARG...          call a routine: numbers, \"texts\" (or bare names and\n"
    "                            paths: /x, ./x), [v1 v2 ...] arrays; the kernel's\n"
    "                            primitives and attributes in page units (LINE [x1 y1\n"
    "                            ...], PANEL, POLY, MARKER, TEXT \"T\", LINCLR [w1 w2 w3],\n"
    "                            SHDCLR, FILPAN, PENSIZ, DASHPT, TXSIZE ...);\n"
    "                            coverage drawing (FDWARC \"COVER\" MODE ...) and\n"
    "                            route drawing (SWRSET, SWSYS, SWINIT, CDWRLN ...),\n"
    "                            map-library layers (LIBOPN \"LIB\", LDWARC \"LAYER\"\n"
    "                            MODE, LANTXT, LEQSEL, LLISTI, GBYADD, GBYDRW ...)\n"
    "                            prints ROUTINE: result and outputs\n";

// Thrown by the parser, the argument checks and the device calls. main catches it twice: once
// around the line, to put the script name and line number before the reason, and once outside the
// loop, where the run ends with exit code 1. A check can therefore throw in the middle of a line
// and leave closing the device to main.
struct Fail {
  std::string why;
};

// One argument: a number, a text or an array of numbers.
struct Arg {
  // The kind tells which of the three value fields holds the argument; the other two keep their
  // empty defaults. Number is the default kind, so split sets only the value for a number.
  enum Kind { Number, Text, Array } kind = Number;
  double number = 0;
  std::string text;
  std::vector<double> items;
};

// Cuts a script line into its first word, given back through name, and its arguments. For example,
// FOO 2 "a b" [1 2] gives the name FOO, the number 2, the text a b and an array of the two numbers
// 1 and 2. The position i is shared by the three helpers below, each of which starts where the
// last one stopped.
std::vector<Arg> split(const std::string& line, std::string& name) {
  std::vector<Arg> args;
  size_t i = 0;
  // The cast matters because isspace is undefined for negative char values, which bytes above 127
  // can be. A carriage return counts as space, so scripts with CR LF line ends parse like the
  // others.
  auto skip = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  // A word ends at a blank or at a closing bracket, so the last item of [1 2] is read as 2 and the
  // bracket is left for the array loop. On a stray bracket the word is empty and i does not move;
  // number() rejects the empty word, which keeps the argument loop from running forever.
  auto word = [&] {
    const size_t b = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ']') ++i;
    return line.substr(b, i - b);
  };
  // The whole word has to be consumed, so 12x is an error and not 12. The test for an empty word
  // is needed on its own, because strtod of an empty string also stops at the terminator and would
  // pass as 0.
  auto number = [&](const std::string& w) {
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (w.empty() || *end != '\0') throw Fail{"not a number: " + w};
    return v;
  };
  skip();
  name = word();
  for (skip(); i < line.size(); skip()) {
    Arg a;
    // The text runs to the next double quote with no escape character, so a quoted text can hold
    // blanks, brackets and # but no quote. No blank is needed after the closing quote: "a""b"
    // gives two arguments.
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) throw Fail{"unterminated text"};
      a.kind = Arg::Text;
      a.text = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (line[i] == '[') {
      a.kind = Arg::Array;
      ++i;
      // The items are numbers only; a name inside brackets fails in number(). An empty pair of
      // brackets is a valid array of no items, which the alias and listed settings use to store
      // nothing. Running off the end of the line leaves i at its size, and the next test reports
      // that.
      for (skip(); i < line.size() && line[i] != ']'; skip()) a.items.push_back(number(word()));
      if (i >= line.size()) throw Fail{"unterminated array"};
      ++i;
    } else {
      const std::string w = word();
      // Names, and paths (/x, ./x, ../x), are texts.
      const bool path = w.rfind('/', 0) == 0 || w.rfind("./", 0) == 0 || w.rfind("../", 0) == 0;
      // A bare word is a text when it begins with a letter, an underscore or a path prefix;
      // otherwise it has to be a number. So -5 and .5 are numbers, out/a.ps is a text, and a file
      // name that begins with a digit, such as 3a.ps, needs quotes.
      if (!w.empty() && (std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_' || path)) {
        a.kind = Arg::Text;
        a.text = w;
      } else {
        a.number = number(w);
      }
    }
    args.push_back(std::move(a));
  }
  return args;
}

// A typed view of the arguments of one line. It refers to the caller's vector and copies nothing,
// so pointers taken from t() and a() stay good for the whole call. The accessors index without a
// range check, so a routine calls count() or tests the size before it reads an argument. Positions
// count from 0 here and from 1 in the messages.
struct Args {
  const std::vector<Arg>& v;
  // The count has to match exactly; extra arguments are an error as much as missing ones. Routines
  // with optional arguments, such as ANNTXT, look at the size of v themselves.
  void count(size_t n) const {
    if (v.size() != n) throw Fail{"wants " + std::to_string(n) + " arguments, has " + std::to_string(v.size())};
  }
  double d(size_t k) const {
    if (v[k].kind != Arg::Number) throw Fail{"argument " + std::to_string(k + 1) + " is not a number"};
    return v[k].number;
  }
  float f(size_t k) const { return static_cast<float>(d(k)); }
  // The conversion drops the fraction toward zero, so 2.9 arrives as 2 and -2.9 as -2, with no
  // message.
  int i(size_t k) const { return static_cast<int>(d(k)); }
  const std::string& t(size_t k) const {
    if (v[k].kind != Arg::Text) throw Fail{"argument " + std::to_string(k + 1) + " is not a text"};
    return v[k].text;
  }
  const std::vector<double>& a(size_t k) const {
    if (v[k].kind != Arg::Array) throw Fail{"argument " + std::to_string(k + 1) + " is not an array"};
    return v[k].items;
  }
};

using Out = std::vector<double>;
using Routine = std::function<void(const Args&, Out&)>;

// Routines of four values in: floats or doubles.
template <class T>
Routine four(void (*fn)(const T&, const T&, const T&, const T&)) {
  // The converted values are temporaries that last until the call returns, which covers the
  // reference parameters of fn. The template argument, as in four<float>, fixes the type the
  // script's doubles are narrowed to.
  return [fn](const Args& a, Out&) {
    a.count(4);
    fn(static_cast<T>(a.d(0)), static_cast<T>(a.d(1)), static_cast<T>(a.d(2)), static_cast<T>(a.d(3)));
  };
}
// The zero count turns a forgotten or misplaced argument into an error where it would otherwise be
// ignored.
Routine none(void (*fn)()) {
  return [fn](const Args& a, Out&) {
    a.count(0);
    fn();
  };
}
template <class T>
Routine one(void (*fn)(const T&)) {
  // T is the routine's own parameter type: with one<int> a script value of 2.7 reaches the routine
  // as 2, with one<float> it is rounded to the nearest float.
  return [fn](const Args& a, Out&) {
    a.count(1);
    fn(static_cast<T>(a.d(0)));
  };
}
template <class R>
Routine value(R (*fn)(const int&)) {
  // The function result is the whole output. It is stored as a double, which holds a 32-bit
  // integer exactly, so integer answers print unchanged.
  return [fn](const Args& a, Out& o) {
    a.count(1);
    o.push_back(fn(a.i(0)));
  };
}
// The status starts at 0, so a routine that leaves it alone prints 0. The wrappers written out
// further down follow the same rule for their status variables.
Routine status_only(void (*fn)(int&)) {
  return [fn](const Args& a, Out& o) {
    a.count(0);
    int s = 0;
    fn(s);
    o.push_back(s);
  };
}
// The four values are set to 0 before the call and printed in the order the routine stores them,
// so a value the routine does not write shows as 0.
Routine box_out(void (*fn)(double*)) {
  return [fn](const Args& a, Out& o) {
    a.count(0);
    double b[4] = {0, 0, 0, 0};
    fn(b);
    o.insert(o.end(), b, b + 4);
  };
}
// The script gives the two coordinates and then the integer, while the routine has its two outputs
// between them; the wrapper puts the arguments in that order. A script line with 1 2 0 calls fn(1,
// 2, x, y, 0) and prints x and y.
Routine point_out(void (*fn)(const double&, const double&, double&, double&, const int&)) {
  return [fn](const Args& a, Out& o) {
    a.count(3);
    double x = 0, y = 0;
    fn(a.d(0), a.d(1), x, y, a.i(2));
    o.push_back(x), o.push_back(y);
  };
}

template <class T>
Routine two(void (*fn)(const T&, const T&)) {
  return [fn](const Args& a, Out&) {
    a.count(2);
    fn(static_cast<T>(a.d(0)), static_cast<T>(a.d(1)));
  };
}

// A colour record given as an array of its three words.
std::array<int32_t, 3> colour_record(const Args& a, size_t k) {
  // The size is tested before the three items are read, since a routine receives only a pointer
  // and cannot tell a short record. The record is returned by value, so data() taken from it
  // inside a call expression stays good until that call returns, but must not be kept longer.
  const std::vector<double>& v = a.a(k);
  if (v.size() != 3) throw Fail{"a colour record is three words"};
  return {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
}
Routine colour_routine(void (*fn)(const int32_t*)) {
  return [fn](const Args& a, Out&) {
    a.count(1);
    fn(colour_record(a, 0).data());
  };
}

// Points given as [x1 y1 x2 y2 ...] into their x and y lists.
void split_xy(const std::vector<double>& v, std::vector<double>& x, std::vector<double>& y) {
  // An odd count is refused before anything is stored. The pairs are appended, so callers pass
  // empty lists: [1 2 3 4] gives x 1 3 and y 2 4.
  if (v.size() % 2 != 0) throw Fail{"points are pairs of values"};
  for (size_t k = 0; k < v.size(); k += 2) x.push_back(v[k]), y.push_back(v[k + 1]);
}

// A closed polygon given as [x1 y1 x2 y2 ...], in floats.
struct Polygon {
  // The points are kept exactly as the script lists them: no closing point is added, and the count
  // is half the number of values. That is why LINE and the other open lines can use it as well. n
  // is a member so that routines taking the count by reference have something to bind to.
  int n = 0;
  std::vector<float> x, y;
  explicit Polygon(const std::vector<double>& v) {
    if (v.size() % 2 != 0) throw Fail{"a polygon is pairs of values"};
    for (size_t k = 0; k < v.size(); k += 2)
      x.push_back(static_cast<float>(v[k])), y.push_back(static_cast<float>(v[k + 1]));
    n = static_cast<int>(x.size());
  }
};
// The script gives a template name and a point array. The name goes to the routine as its
// characters and length, the polygon as a count and two float lists, and the status is the one
// output.
Routine polygon_routine(void (*fn)(const char*, int, const int&, const float*, const float*, int&)) {
  return [fn](const Args& a, Out& o) {
    a.count(2);
    const Polygon p(a.a(1));
    int s = 0;
    fn(a.t(0).data(), static_cast<int>(a.t(0).size()), p.n, p.x.data(), p.y.data(), s);
    o.push_back(s);
  };
}

// The kernel's primitives, attributes and transformation: points are
// [x1 y1 x2 y2 ...] arrays in page units, colours three-word arrays.
void kernel_routines(std::map<std::string, Routine>& r) {
  // Builds a wrapper for a primitive that takes a count and separate x and y lists. The outer
  // lambda takes the primitive and the inner one, which is stored in the table, takes the script's
  // arguments.
  const auto polyline = [](void (*fn)(const int&, const float*, const float*)) {
    return [fn](const Args& a, Out&) {
      a.count(1);
      const Polygon p(a.a(0));
      fn(p.n, p.x.data(), p.y.data());
    };
  };
  r["LINE"] = [](const Args& a, Out&) {
    a.count(1);
    // The points are held in a polygon that is not const, so LINE gets writable lists; a change it
    // made would stay in this copy and never reach the script's argument.
    Polygon p(a.a(0));
    LINE(p.n, p.x.data(), p.y.data());
  };
  r["LINE2"] = [](const Args& a, Out&) {
    a.count(1);
    // This primitive takes its coordinates interleaved, so the array is narrowed to float without
    // being split. The count is in points, not values: six values give n = 3.
    std::vector<float> xy(a.a(0).begin(), a.a(0).end());
    if (xy.size() % 2 != 0) throw Fail{"points are pairs of values"};
    int n = static_cast<int>(xy.size() / 2);
    LINE2(n, xy.data());
  };
  r["POLY"] = polyline(POLY);
  r["PANEL"] = polyline(PANEL);
  r["SKIP"] = none(SKIP);
  r["MARKER"] = [](const Args& a, Out&) {
    a.count(3);
    MARKER(a.f(0), a.f(1), a.i(2));
  };
  r["DRWDOT"] = [](const Args& a, Out&) {
    a.count(4);
    DRWDOT(a.f(0), a.f(1), a.f(2), colour_record(a, 3).data());
  };
  r["TEXT"] = [](const Args& a, Out&) {
    a.count(1);
    // The length is passed twice: once by reference before the characters, as the number of
    // characters to draw, and once by value after them, as the length of the character argument.
    // CTEXT and its relatives follow the same pattern.
    TEXT(static_cast<int>(a.t(0).size()), a.t(0).data(), static_cast<int>(a.t(0).size()));
  };
  r["DASHPT"] = one<int>(DASHPT);
  r["PENSIZ"] = two<float>(PENSIZ);
  r["PENCAP"] = one<int>(PENCAP);
  r["PENLJN"] = one<int>(PENLJN);
  r["GRAIN"] = one<float>(GRAIN);
  r["SHDCLR"] = colour_routine(SHDCLR);
  r["FILPAN"] = two<int>(FILPAN);
  r["TILPAN"] = two<int>(TILPAN);
  r["TILSIZ"] = two<float>(TILSIZ);
  r["TILBCL"] = colour_routine(TILBCL);
  r["PATERN"] = [](const Args& a, Out&) {
    a.count(3);
    PATERN(a.i(0), a.f(1), a.f(2));
  };
  r["MRKCLR"] = colour_routine(MRKCLR);
  r["MRKFNT"] = one<int>(MRKFNT);
  r["MRKSIZ"] = two<float>(MRKSIZ);
  r["MRKANG"] = one<float>(MRKANG);
  r["TXFONT"] = one<int>(TXFONT);
  r["TXSIZE"] = [](const Args& a, Out&) {
    a.count(3);
    TXSIZE(a.i(0), a.f(1), a.f(2));
  };
  r["TXANGL"] = one<float>(TXANGL);
  r["TXSLNT"] = one<float>(TXSLNT);
  r["TXGAP"] = two<float>(TXGAP);
  r["TXCONS"] = none(TXCONS);
  r["TXPROP"] = none(TXPROP);
  r["TXKRN1"] = none(TXKRN1);
  r["TXKRN2"] = none(TXKRN2);
  r["TXTDIR"] = one<int>(TXTDIR);
  r["TXTMSK"] = [](const Args& a, Out&) {
    a.count(3);
    TXTMSK(a.i(0), a.f(1), colour_record(a, 2).data());
  };
  r["TXTCLR"] = colour_routine(TXTCLR);
  r["MARGIN"] = one<float>(MARGIN);
  r["TRIDNT"] = one<int>(TRIDNT);
  r["MODELT"] = none(MODELT);
  r["IGLPGU"] = one<float>(IGLPGU);
  r["INCHES"] = none(INCHES);
  r["TRANSL"] = two<float>(TRANSL);
  r["SCALE"] = two<float>(SCALE);
  r["EDGE"] = four<float>(EDGE);
  r["NEWTRN"] = none(NEWTRN);
  r["IERRNM"] = value(IERRNM);
  // Shade records and the pen of the symbols.
  r["CSHLAY"] = one<int>(CSHLAY);
  r["CSHDEL"] = one<int>(CSHDEL);
  r["CSHCRE"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CSHCRE(a.i(0), s);
    o.push_back(s);
  };
  r["CSHCPY"] = [](const Args& a, Out& o) {
    a.count(2);
    int s = 0;
    CSHCPY(a.i(0), a.i(1), s);
    o.push_back(s);
  };
  r["CSHGET"] = [](const Args& a, Out& o) {
    a.count(2);
    // The record is cleared first, so words CSHGET leaves alone print as 0. The status comes first
    // and the 27 words follow, 28 numbers in all.
    int32_t record[27] = {};
    int s = 0;
    CSHGET(a.i(0), a.i(1), record, s);
    o.push_back(s);
    o.insert(o.end(), record, record + 27);
  };
  r["PENGET"] = [](const Args& a, Out& o) {
    a.count(0);
    float v = 0;
    PENGET(v);
    o.push_back(v);
  };
}

// Routines of plain values, called through their own parameter types: a
// number parameter takes a number, a constant pointer an array, a text and
// the length after it a text; a non-constant reference or pointer is an
// output, printed after the result in parameter order (an array of the room
// `sizes` gives, in order, 1 when none; -1 the length of the input before
// it). A count in `counts` {parameter, array parameter, values an item} is
// the length of that array, and the parameters in `inout` take a script
// value that the routine may change. Input arrays are padded with zeros to
// the longest one, so that a routine never reads past a shorter one.
struct Plain {
  // An entry is used up for each output array or text in parameter order, in-out ones included,
  // even though the length of those comes from the script. TRNPRJ shows it: of its sizes 0 and 2,
  // the 0 belongs to the in-out array in parameter 0 and is ignored, and the 2 is for the next
  // output array. Leaving out the placeholder would shift the rest by one.
  std::vector<int> sizes;
  // Both positions count from 0 over the C++ parameters, not over the script arguments. The entry
  // {0, 1, 2} sets parameter 0 to the length of parameter 1 divided by 2, the number of points in
  // a list of x y pairs.
  std::vector<std::array<int, 3>> counts;
  // Positions here count from 0 over the C++ parameters too. A listed output takes a script
  // argument first and is still printed after the call.
  std::vector<int> inout;
};

// Texts a routine gives back, printed after its numbers.
std::vector<std::string>& text_outputs() {
  // One list serves the whole program: emit() adds to it while a call finishes, and format()
  // prints it and empties it. It exists because Out holds numbers only.
  static std::vector<std::string> t;
  return t;
}

template <class P>
struct Cell {
  using Bare = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<P>>>;
  // These flags are worked out from the parameter type alone. A pointer is an output when what it
  // points to is not const, a reference when it is not const, and a parameter passed by value
  // never is. For example, int& is an output, const int& an input, const char* an input text and
  // char* an output text.
  static constexpr bool pointer = std::is_pointer_v<P>;
  static constexpr bool text = pointer && std::is_same_v<Bare, char>;
  static constexpr bool output = pointer ? !std::is_const_v<std::remove_pointer_t<P>>
                                         : std::is_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  // One of scalar, items and str is in use, depending on the flags above. The scalar starts at
  // zero, so an output the routine does not set prints as 0.
  Bare scalar{};
  std::vector<Bare> items;
  std::string str;
  size_t given = 0;  // the length the script gave (or the output's room)
  // Hands the stored value over in exactly the parameter's type: a reference parameter gets the
  // scalar itself, so the routine's writes land in the cell, and a pointer gets the storage of
  // items or str. It has to be called after settle(), which may resize items and so move its
  // storage.
  P pass() {
    if constexpr (text) {
      if constexpr (output) return str.data();
      else return str.c_str();
    } else if constexpr (pointer) {
      return items.data();
    } else {
      return scalar;
    }
  }
};

// Whether parameter I is the length of the text before it.
template <size_t I, class Types>
constexpr bool is_length() {
  // The first parameter has nothing before it, and the tuple index I - 1 would not compile there,
  // so it is answered by itself. Past it, the type must be plain int by value: a const int& count
  // beside a text is not recognised here and needs an entry in counts.
  if constexpr (I == 0) return false;
  else
    return std::is_same_v<std::tuple_element_t<I, Types>, int> && Cell<std::tuple_element_t<I - 1, Types>>::text;
}

// The positions in Plain are int and the parameter index is size_t; the cast keeps the comparison
// between equal types.
bool listed(const std::vector<int>& v, size_t i) { return std::find(v.begin(), v.end(), static_cast<int>(i)) != v.end(); }
// A counted parameter is left out of the script line altogether, because settle() works it out
// from the array it names.
bool counted(const Plain& how, size_t i) {
  return std::any_of(how.counts.begin(), how.counts.end(), [i](const auto& c) { return c[0] == static_cast<int>(i); });
}

// Whether parameter I takes a script argument.
template <size_t I, class Types>
bool reads(const Plain& how) {
  using C = Cell<std::tuple_element_t<I, Types>>;
  // The order of the tests matters: a length or a count never takes a script argument, even if its
  // position is also in inout. After that, inputs take one and outputs take one only when they are
  // listed as in-out. call_plain() counts with this same function, so the number of arguments
  // demanded always equals the number fill() reads.
  if (is_length<I, Types>() || counted(how, I)) return false;
  return !C::output || listed(how.inout, I);
}

// The cursors shared by the fill() calls of one routine call. They move from parameter to
// parameter, so the calls have to run in parameter order; the comma fold in call_plain()
// guarantees that.
struct Filling {
  const Plain& how;
  const Args& a;
  size_t next = 0;         // the next script argument
  size_t output = 0;       // the next entry of the sizes
  size_t last_input = 0;   // the length of the last input array or text
};

template <size_t I, class Types, class C>
void fill(C& c, Filling& f) {
  // Hidden lengths and counts are skipped here, because a count often stands before its array,
  // whose length is not known yet. settle() gives them their values in a second pass.
  if (is_length<I, Types>() || counted(f.how, I)) return;
  const bool in = reads<I, Types>(f.how);
  if constexpr (C::pointer) {
    size_t room = 1;
    // An output takes its room from the next entry of sizes, or 1 when the list has run out. A
    // negative entry means as much room as the last input array or text had: with -1 after an
    // input of four values, the output gets four.
    if (C::output) {
      const int s = f.output < f.how.sizes.size() ? f.how.sizes[f.output] : 1;
      ++f.output;
      room = s < 0 ? f.last_input : static_cast<size_t>(s);
    }
    if constexpr (C::text) {
      // An output text is filled with blanks to its room, so the routine finds a blank-padded
      // buffer and emit() can trim what it did not use. An input text is taken as it stands, and
      // its length is remembered for a later size of -1.
      if (in) c.str = f.a.t(f.next++), f.last_input = c.str.size();
      else c.str.assign(room, ' ');
      c.given = c.str.size();
    } else {
      if (in) {
        // The doubles of the script are converted one by one to the element type of the parameter,
        // so fractions are dropped when it is an integer type.
        const std::vector<double>& v = f.a.a(f.next++);
        for (double x : v) c.items.push_back(static_cast<typename C::Bare>(x));
        f.last_input = v.size();
      } else {
        c.items.assign(room, typename C::Bare{});
      }
      // The length is noted before settle() pads the array. Counts and printing use this figure,
      // so the zeros added later never show up as points or results.
      c.given = c.items.size();
    }
  } else if (in) {
    // A scalar output that is not in-out takes no argument and keeps its zero, since in is false
    // for it.
    c.scalar = static_cast<typename C::Bare>(f.a.d(f.next++));
  }
}

template <size_t I, class Types, class C>
void settle(C& c, const Plain& how, const std::vector<size_t>& given, size_t longest) {
  // A length after a text gets the text's own size or, for an output text, the room it was given:
  // with a size of 128 the routine is told 128.
  if constexpr (is_length<I, Types>()) c.scalar = static_cast<int>(given[I - 1]);
  // The division is between whole numbers, so a leftover value is not counted: five values at two
  // an item give a count of 2. The array position is an index into given, which holds an entry for
  // each parameter, 0 for those that are not pointers.
  for (const auto& k : how.counts)
    if (k[0] == static_cast<int>(I)) c.scalar = static_cast<typename C::Bare>(given[static_cast<size_t>(k[1])] / static_cast<size_t>(k[2]));
  // Number arrays shorter than the longest are extended with zeros and the longer ones are left
  // alone. Texts are not padded, because their length travels with them or through a count.
  if constexpr (C::pointer && !C::text)
    if (c.items.size() < longest) c.items.resize(longest);
}

template <size_t I, class Types, class C>
void emit(C& c, Out& o) {
  // Inputs print nothing. Outputs are taken in parameter order, with numbers going to the result
  // line and texts to their own list.
  if constexpr (C::output) {
    if constexpr (C::text) {
      // Trailing blanks are cut off. When the text is all blanks, find_last_not_of gives npos, and
      // adding 1 wraps it to 0, so the result is an empty text and not an error.
      text_outputs().push_back(c.str.substr(0, c.str.find_last_not_of(' ') + 1));
    } else if constexpr (C::pointer) {
      // Only the length noted before padding is printed. An in-out array therefore prints as many
      // values as the script gave, not the 64 or more it was extended to.
      for (size_t k = 0; k < c.given; ++k) o.push_back(static_cast<double>(c.items[k]));
    } else {
      o.push_back(static_cast<double>(c.scalar));
    }
  }
}

template <class R, class... P, size_t... I>
void call_plain(R (*fn)(P...), const Plain& how, const Args& a, Out& o, std::index_sequence<I...>) {
  using Types = std::tuple<P...>;
  // The number of arguments a line must have is the number of parameters for which reads() is
  // true, and it is checked before a cell is filled. With (const int&, const char*, int) and a
  // count on parameter 0, it is one argument, the text; both integers follow from its size.
  size_t wanted = 0;
  ((wanted += reads<I, Types>(how) ? 1 : 0), ...);
  a.count(wanted);
  std::tuple<Cell<P>...> cells;
  [[maybe_unused]] Filling f{how, a};
  (fill<I, Types>(std::get<I>(cells), f), ...);
  // The lengths are collected after all cells are filled and before any is settled, since a count
  // may refer to an array that stands later in the parameter list.
  const std::vector<size_t> given{std::get<I>(cells).given...};
  // The longest number array of the call sets the padded length for all of them, with 64 as the
  // least. With inputs of 3 and 100 values both arrays end up 100 long; with 3 and 10 both become
  // 64.
  [[maybe_unused]] size_t longest = 64;  // room for the records (27 words at most)
  ((longest = Cell<P>::pointer && !Cell<P>::text ? std::max(longest, std::get<I>(cells).given) : longest), ...);
  (settle<I, Types>(std::get<I>(cells), how, given, longest), ...);
  // A void routine has no result to store. Otherwise the result goes into the output first, ahead
  // of the output parameters that emit() adds after the call.
  if constexpr (std::is_void_v<R>) fn(std::get<I>(cells).pass()...);
  else o.push_back(static_cast<double>(fn(std::get<I>(cells).pass()...)));
  (emit<I, Types>(std::get<I>(cells), o), ...);
}

template <class R, class... P>
Routine plain(R (*fn)(P...), Plain how = {}) {
  // The function pointer and the description are captured by value, since how is often a temporary
  // that is gone when the script runs. The index sequence numbers the parameters from 0, which is
  // the numbering the lists of Plain use. With the default description, outputs have room for one
  // value and no parameter is a count.
  return [fn, how](const Args& a, Out& o) { call_plain(fn, how, a, o, std::index_sequence_for<P...>{}); };
}

// The polygon store's entries as scripts call them: panels go to the
// kernel's panel path, shading to the symbols' shade drawing.
void store_end(const int& maxpts, int& status) { polydice_end(maxpts, status, vk_panels()); }
void store_shade(int32_t* layer, int& status) { polydice_shade(layer, status, CSHDRW); }
int store_trapezoid(const int& n, const int32_t* ixs, const int32_t* iys) {
  return polydice_trapezoid(n, ixs, iys, vk_panels());
}

// The routines of plain values not registered above, one line each.
void plain_routines(std::map<std::string, Routine>& r) {
  // Describes a routine that differs from the default only in the room of its output arrays, such
  // as {6, 4} for a first output of six values and a second of four.
  const auto room = [](std::vector<int> sizes) { return Plain{std::move(sizes), {}, {}}; };
  // Describes a routine with one counted array. With (0, 1, 2), parameter 0 is the number of pairs
  // in parameter 1, so a script array of six values passes 3. The last list names the parameters
  // that are also read from the script, as {1, 2} does for x and y lists that may be moved and are
  // printed back.
  const auto count_of = [](int count, int array, int width, std::vector<int> inout = {}) {
    return Plain{{}, {{count, array, width}}, std::move(inout)};
  };
  const Plain colour = room({3}), two_values = room({2});
  const std::vector<std::pair<const char*, Routine>> table = {
      // Pictures, stored plots, capture files and other graphic files.
      {"PICEXI", plain(PICEXI)}, {"PICENT", plain(PICENT, room({128}))}, {"PICNAM", plain(PICNAM, room({128}))},
      {"PICPLT", plain(PICPLT)}, {"FDWPLT", plain(FDWPLT)}, {"REPLAY", plain(REPLAY)},
      {"OPNCAP", plain(OPNCAP)}, {"clocap", plain(clocap)},
      {"cgm_file_draw", plain(cgm_file_draw)}, {"cgm_file_extent", plain(cgm_file_extent)},
      {"eps_file_bbox", plain(eps_file_bbox, room({4}))}, {"graphic_file_exists", plain(graphic_file_exists)},
      {"GRAEXI", plain(GRAEXI)},
      // The kernel: queries, transformation, text, masks, groups, recording.
      {"EMTEXT", plain(EMTEXT, count_of(0, 1, 1))}, {"VALOFS", plain(VALOFS)},
      {"GETTRN", plain(GETTRN, room({6, 4}))}, {"GETTRR", plain(GETTRR, room({6, 4}))},
      {"TRAN2", plain(TRAN2)}, {"TYPSET", plain(TYPSET, count_of(0, 1, 1))},
      {"TYPENT", plain(TYPENT, count_of(0, 1, 1))}, {"TXTENT2", plain(TXTENT2, count_of(0, 1, 1))},
      {"TXESC", plain(TXESC)}, {"ATXESC", plain(ATXESC)},
      {"MRKMSK", plain(MRKMSK)}, {"REMOVE", plain(REMOVE)}, {"APPEAR", plain(APPEAR)}, {"GRANUL", plain(GRANUL)},
      {"GRPBEG", plain(GRPBEG)}, {"GRPEND", plain(GRPEND)}, {"IGLERR", plain(IGLERR)},
      {"PSCAP", plain(PSCAP, Plain{{}, {{1, 2, 1}, {3, 4, 1}}, {}})},
      // Slots, canvases and transformations.
      {"CANINI", plain(CANINI)}, {"graini", plain(graini)}, {"trnini", plain(trnini)}, {"pgekur", plain(pgekur)},
      {"trnkur", plain(trnkur)}, {"GRACPY", plain(GRACPY)}, {"CANCUR", plain(CANCUR)}, {"CANGUI", plain(CANGUI)},
      {"CANGZM", plain(CANGZM)}, {"CANINT", plain(CANINT, room({128}))}, {"CANSBD", plain(CANSBD)},
      {"GTOBND", plain(GTOBND)}, {"IGLRESIZE", plain(IGLRESIZE)}, {"CMPPGE", plain(CMPPGE)},
      {"CMPMAP", plain(CMPMAP)}, {"CMPGRA", plain(CMPGRA)}, {"MMULT", plain(MMULT, room({6}))},
      {"TRNPGS", plain(TRNPGS, Plain{{-1}, {{0, 1, 2}}, {}})},
      {"TRNPRJ", plain(TRNPRJ, Plain{{0, 2}, {{1, 0, 2}}, {0}})},
      {"TRNDIS2", plain(TRNDIS2)}, {"TRNRAS", plain(TRNRAS, room({6, 4}))},
      {"TRNRST", plain(TRNRST, room({6, 6, 4}))},
      // Alias channels, drawing memory, quick-map flags, item channels.
      {"akamgr", plain(akamgr)}, {"RGLEND", plain(RGLEND)}, {"rglini", plain(rglini)}, {"VESKGT", plain(VESKGT)},
      {"VESKPF", plain(VESKPF)}, {"VESKSP", plain(VESKSP)}, {"VESKST", plain(VESKST)}, {"CLAOPN", plain(CLAOPN)},
      {"CLAIGT", plain(CLAIGT)}, {"CLAGET", plain(CLAGET)}, {"CLACLS", plain(CLACLS)}, {"ILISTI", plain(ILISTI)},
      // Overposting templates and neatlines.
      {"OVPTX2", plain(OVPTX2, count_of(0, 1, 1, {1, 2}))}, {"TMPINI", plain(TMPINI)}, {"TMPCLA", plain(TMPCLA)},
      {"TMPDLA", plain(TMPDLA)}, {"TMPCLR", plain(TMPCLR)}, {"TMPDEL", plain(TMPDEL)}, {"TMPDFT", plain(TMPDFT)},
      {"TMPFND", plain(TMPFND, count_of(4, 5, 1))}, {"NTLSET", plain(NTLSET)},
      {"NTLBLD", plain(NTLBLD, room({2 * kNeatlinePoints, kNeatlinePoints}))},
      // Routes, sections and route graphs.
      {"SDRSET", plain(SDRSET)}, {"SDINIT", plain(SDINIT)}, {"SDSCAN", plain(SDSCAN)}, {"SDEND", plain(SDEND)},
      {"SDTOL", plain(SDTOL)}, {"SEGDLN", plain(SEGDLN, count_of(0, 1, 2))},
      {"WEDPTS", plain(WEDPTS, Plain{{0}, {{1, 0, 2}}, {0}})}, {"SGRSET", plain(SGRSET)},
      {"SGINIT", plain(SGINIT)}, {"SGSCAN", plain(SGSCAN)}, {"SGEND", plain(SGEND)}, {"SECEXT", plain(SECEXT)},
      {"SEGCLP", plain(SEGCLP)}, {"SEGGLN", plain(SEGGLN)},
      // Colour records and colour models.
      {"CLRCMY", plain(CLRCMY)}, {"CLRCMYK", plain(CLRCMYK)}, {"CLRHDW", plain(CLRHDW)}, {"CLRRGB", plain(CLRRGB)},
      {"CMYCLR", plain(CMYCLR, colour)}, {"RGBCLR", plain(RGBCLR, colour)}, {"HDWCLR", plain(HDWCLR, colour)},
      {"HLSCMY", plain(HLSCMY)}, {"HLSRGB", plain(HLSRGB)}, {"HSVCMY", plain(HSVCMY)}, {"HSVRGB", plain(HSVRGB)},
      {"RGBHLS", plain(RGBHLS)}, {"RGBHSV", plain(RGBHSV)}, {"HUEVAL", plain(HUEVAL)},
      {"clrcmyC", plain(clrcmyC)}, {"clrcmykC", plain(clrcmykC)}, {"clrrgbC", plain(clrrgbC)},
      {"cmyclrC", plain(cmyclrC, colour)}, {"rgbclrC", plain(rgbclrC, colour)}, {"hdwclrC", plain(hdwclrC, colour)},
      {"hlsrgbC", plain(hlsrgbC)}, {"hsvcmyC", plain(hsvcmyC)}, {"hsvrgbC", plain(hsvrgbC)},
      {"rgbhlsC", plain(rgbhlsC)}, {"rgbhsvC", plain(rgbhsvC)},
      // The shade table and its entries of the terminated-string style.
      {"CSHEXI", plain(CSHEXI)}, {"CSHFIX", plain(CSHFIX)}, {"CSHGCL", plain(CSHGCL, colour)},
      {"CSHGSZ", plain(CSHGSZ, two_values)}, {"CSHPAT", plain(CSHPAT)}, {"CSHPUT", plain(CSHPUT)},
      {"CSHRMP", plain(CSHRMP)}, {"CSHTRU", plain(CSHTRU)}, {"CSHTYP", plain(CSHTYP)}, {"CSHVAL", plain(CSHVAL)},
      {"CSHVER", plain(CSHVER, room({128}))}, {"CSHTLD", plain(CSHTLD, Plain{{0}, {}, {0}})},
      {"cshiniC", plain(cshiniC)}, {"cshnewC", plain(cshnewC)}, {"cshsymC", plain(cshsymC)},
      {"cshlayC", plain(cshlayC)}, {"cshdelC", plain(cshdelC)}, {"cshcpyC", plain(cshcpyC)},
      {"cshexiC", plain(cshexiC)}, {"cshgclC", plain(cshgclC, colour)}, {"cshgetC", plain(cshgetC, room({27}))},
      {"cshputC", plain(cshputC)}, {"cshrmpC", plain(cshrmpC)}, {"cshtruC", plain(cshtruC)},
      {"cshtypC", plain(cshtypC)}, {"valcshC", plain(valcshC)}, {"cshsetC", plain(cshsetC)},
      {"cpatchC", plain(cpatchC)}, {"cpolyC", plain(cpolyC, count_of(0, 1, 1, {1, 2}))},
      // Shade drawing, tiles and dots, the fill store and marker fills.
      {"CSHDRW", plain(CSHDRW, Plain{{0, 0, 0}, {{0, 1, 1}}, {1, 2, 3}})},
      {"CPOLY2", plain(CPOLY2, count_of(0, 1, 1, {1, 2}))}, {"vk_panel", plain(vk_panel, count_of(0, 1, 1))},
      {"TILDLD", plain(TILDLD, count_of(3, 4, 1))}, {"GENDOT", plain(GENDOT, Plain{{}, {}, {2}})},
      {"polydice_begin", plain(polydice_begin)}, {"polydice_point", plain(polydice_point)},
      {"polydice_close", plain(polydice_close)}, {"polydice_end", plain(store_end)},
      {"polydice_hook", plain(polydice_hook)},
      {"polydice_shade", plain(store_shade, Plain{{0}, {}, {0}})},
      {"polydice_trapezoid", plain(store_trapezoid, count_of(0, 1, 1))},
      {"mfill_inside", plain(mfill_inside, count_of(0, 1, 1))}, {"mfill_cross", plain(mfill_cross, two_values)},
      // Line shading of coverage polygons and layer features.
      {"GAPDST", plain(GAPDST)}, {"GAPPOL", plain(GAPPOL)},
      {"GAPREV", plain(GAPREV, Plain{{0}, {{1, 0, 2}}, {0}})},
      {"GAPTGL", plain(GAPTGL, Plain{{}, {}, {0, 1}})}, {"GAPXCR", plain(GAPXCR)},
      {"GAPYCR", plain(GAPYCR)}, {"SRTGAP", plain(SRTGAP)}, {"GAPSTA", plain(GAPSTA)}, {"GAPBLD", plain(GAPBLD)},
      {"LGPBLD", plain(LGPBLD)}, {"cshspt", plain(cshspt)},
      // Line and marker symbols, generated lines and leaders.
      {"CLNEXI", plain(CLNEXI)}, {"CMKEXI", plain(CMKEXI)}, {"CLNGCL", plain(CLNGCL, colour)},
      {"CLNGSZ", plain(CLNGSZ, two_values)}, {"CMKGSZ", plain(CMKGSZ, two_values)}, {"CLNTRU", plain(CLNTRU)},
      {"VALCLNS", plain(VALCLNS)}, {"VALCMKS", plain(VALCMKS)}, {"CLNBAT", plain(CLNBAT)},
      {"CLNDRW", plain(CLNDRW, count_of(0, 1, 2))}, {"CMKDRW", plain(CMKDRW)}, {"CMARK2", plain(CMARK2)},
      {"CLINE2", plain(CLINE2, count_of(0, 1, 2))}, {"GENLIN", plain(GENLIN, count_of(0, 1, 2))},
      {"DBLLER", plain(DBLLER, count_of(0, 1, 2))}, {"WRKOUT", plain(WRKOUT, count_of(0, 1, 2))},
      {"intadj", plain(intadj, Plain{{}, {{3, 4, 2}}, {0}})},
      {"brkup", plain(brkup, room({-1}))}, {"LDRLIN", plain(LDRLIN, count_of(0, 1, 2, {1}))},
      {"LDRPOL", plain(LDRPOL, count_of(2, 3, 1))}, {"drwarw", plain(drwarw, count_of(0, 1, 2))},
      // Text symbols and symbol windows.
      {"CTXGCL", plain(CTXGCL, colour)}, {"CTXTRU", plain(CTXTRU)}, {"VALCTXS", plain(VALCTXS)},
      {"SYMINI", plain(SYMINI)}, {"SYMLAY", plain(SYMLAY)}, {"SYMCEL", plain(SYMCEL)}, {"SYMRDW", plain(SYMRDW)},
      {"SYMCHG", plain(SYMCHG)}, {"SYMUPD", plain(SYMUPD)},
      // Drape hooks.
      {"DRPSET", plain(DRPSET)}, {"DRPSRF", plain(DRPSRF)}, {"DRPVAL", plain(DRPVAL)},
      {"DRPLIN", plain(DRPLIN, count_of(1, 0, 2))}, {"DRPMRK", plain(DRPMRK)},
      {"DRPPLY", plain(DRPPLY, count_of(0, 1, 1))}, {"DRPTXT", plain(DRPTXT, count_of(0, 1, 1))},
  };
  // The entries are copied into the shared table by name. routines() calls this last, so a name
  // registered earlier as well would end up with the entry given here.
  for (const auto& [name, routine] : table) r[name] = routine;
}

void text_routines(std::map<std::string, Routine>& r);
void annotation_routines(std::map<std::string, Routine>& r);
void feature_routines(std::map<std::string, Routine>& r);
void library_routines(std::map<std::string, Routine>& r);

// Builds the table from script names to wrappers; main does this once, after the initialisation
// calls, and only reads it afterwards. The wrappers share one pattern: check the count, set the
// outputs to starting values, call, then add the outputs to o in a fixed order. That order is what
// scripts see, and it is not the same for all routines: some print the status first, others last.
std::map<std::string, Routine> routines() {
  std::map<std::string, Routine> r;
  r["PGEINI"] = none(PGEINI);
  r["MAPINI"] = none(MAPINI);
  r["CMAP"] = none(CMAP);
  r["PGECPY"] = none(PGECPY);
  r["MAPCPY"] = none(MAPCPY);
  r["PGESIZ"] = [](const Args& a, Out&) {
    a.count(2);
    PGESIZ(a.f(0), a.f(1));
  };
  r["PGEEXT"] = four<float>(PGEEXT);
  r["PGELMT"] = four<float>(PGELMT);
  r["MAPLMT"] = four<float>(MAPLMT);
  r["GRALMT"] = four<float>(GRALMT);
  r["MAPEXT"] = four<double>(MAPEXT);
  r["graxtn"] = four<double>(graxtn);
  r["PGECHK"] = status_only(PGECHK);
  r["MAPSET"] = status_only(MAPSET);
  r["GRASET"] = status_only(GRASET);
  r["MAPPOS"] = [](const Args& a, Out&) {
    a.count(6);
    MAPPOS(a.i(0), a.d(1), a.d(2), a.i(3), a.f(4), a.f(5));
  };
  r["MAPSCL"] = one<double>(MAPSCL);
  r["MAPANG"] = one<double>(MAPANG);
  r["MAPCLP"] = one<int>(MAPCLP);
  r["MAPIMG"] = one<int>(MAPIMG);
  r["MAPKUR"] = one<int>(MAPKUR);
  r["TRNCLR"] = one<int>(TRNCLR);
  r["TRNCPY"] = one<int>(TRNCPY);
  r["CANDRW"] = one<int>(CANDRW);
  r["graclp"] = one<int>(graclp);
  r["grakur"] = one<int>(grakur);
  r["MAPSHT"] = [](const Args& a, Out&) {
    a.count(3);
    MAPSHT(a.i(0), a.d(1), a.d(2));
  };
  r["VALPGE"] = value(VALPGE);
  r["VALMAP"] = value(VALMAP);
  r["VALCAN"] = value(VALCAN);
  r["VALGRA"] = value(VALGRA);
  r["CUNITS"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CUNITS(a.i(0), s);
    o.push_back(s);
  };
  r["TRNPGE"] = point_out(TRNPGE);
  r["TRNGPH"] = point_out(TRNGPH);
  r["TRNMAP"] = point_out(TRNMAP);
  r["TRNPG2"] = [](const Args& a, Out& o) {
    a.count(3);
    const std::vector<double>& in = a.a(1);
    const int n = a.i(0);
    // The count is a separate argument here, so it is compared with the array before the routine
    // reads through the pointer. The test for a negative count comes first, because the cast to
    // size_t would turn -1 into a huge number. A count of 2 needs at least four values; further
    // ones are ignored.
    if (n < 0 || 2 * static_cast<size_t>(n) > in.size()) throw Fail{"fewer points than the count"};
    std::vector<float> out(2 * static_cast<size_t>(n));
    TRNPG2(n, in.data(), out.data(), a.i(2));
    o.insert(o.end(), out.begin(), out.end());
  };
  r["TRNDIS"] = [](const Args& a, Out& o) {
    a.count(1);
    o.push_back(TRNDIS(a.d(0)));
  };
  r["SYMSCL"] = [](const Args& a, Out& o) {
    a.count(1);
    o.push_back(SYMSCL(a.f(0)));
  };
  r["CWHERE"] = [](const Args& a, Out& o) {
    a.count(0);
    double x = 0, y = 0;
    CWHERE(x, y);
    o.push_back(x), o.push_back(y);
  };
  r["CANKUR"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CANKUR(a.i(0), s);
    o.push_back(s);
  };
  r["CANWIN"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CANWIN(a.i(0), s);
    o.push_back(s);
  };
  r["CANCOT"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CANCOT(a.i(0), s);
    o.push_back(s);
  };
  r["CANCIN"] = [](const Args& a, Out& o) {
    a.count(2);
    // The slot is printed before the status here, whereas ANNOPN and TAVOAT print the status
    // first.
    int slot = 0, s = 0;
    CANCIN(a.i(0), a.i(1), nullptr, &slot, s);
    o.push_back(slot), o.push_back(s);
  };
  r["CANSP2"] = [](const Args& a, Out& o) {
    a.count(6);
    display::window_placement placement{-99999, 0, 0, 0, 0, 0, 0};
    display::window_size size{0, 0, 0};
    int window = 0;
    // The arguments are the title, four numbers and an integer; placement and size are fixed. The
    // window id is the one output, and it is the number that save takes as its second argument to
    // pick a canvas window.
    const std::string& title = a.t(0);
    CANSP2(title.data(), static_cast<int>(title.size()), 0, &placement, &size, a.d(1), a.d(2), a.d(3),
           a.d(4), a.i(5), nullptr, &window);
    o.push_back(window);
  };
  r["CANUNI"] = [](const Args& a, Out&) {
    a.count(2);
    CANUNI(a.i(0), a.i(1));
  };
  r["CANSBX"] = [](const Args& a, Out&) {
    a.count(1);
    // CANSBX gets a bare pointer to four values and cannot check the length itself, so it is
    // checked here; CVIS, CPATCH and ROTBX are guarded in the same way.
    if (a.a(0).size() != 4) throw Fail{"a box is four values"};
    CANSBX(a.a(0).data());
  };
  r["CANRBX"] = box_out(CANRBX);
  r["CANGBX"] = box_out(CANGBX);
  r["GETDEX"] = box_out(GETDEX);
  r["GETMAPE"] = [](const Args& a, Out& o) {
    a.count(0);
    double b[4];
    GETMAPE(b[0], b[1], b[2], b[3]);
    o.insert(o.end(), b, b + 4);
  };
  r["CANZM2"] = [](const Args& a, Out&) {
    a.count(6);
    CANZM2(a.i(0), a.i(1), a.d(2), a.d(3), a.d(4), a.d(5));
  };
  r["CANPN2"] = [](const Args& a, Out&) {
    a.count(3);
    CANPN2(a.i(0), a.d(1), a.d(2));
  };
  r["CANS12"] = [](const Args& a, Out&) {
    a.count(4);
    CANS12(a.i(0), a.i(1), a.d(2), a.d(3));
  };
  r["CANCLR"] = one<int>(CANCLR);
  r["CANINF"] = [](const Args& a, Out&) {
    a.count(2);
    CANINF(a.i(0), a.t(1).data(), static_cast<int>(a.t(1).size()));
  };
  r["CANLOP"] = [](const Args& a, Out& o) {
    a.count(1);
    int more = 0;
    CANLOP(a.i(0), more);
    o.push_back(more);
  };
  r["CVIS"] = [](const Args& a, Out& o) {
    a.count(1);
    if (a.a(0).size() != 4) throw Fail{"a box is four values"};
    int visible = 0;
    CVIS(a.a(0).data(), visible);
    o.push_back(visible);
  };
  r["AKAGET"] = [](const Args& a, Out& o) {
    a.count(2);
    int v = 0;
    AKAGET(a.i(0), a.i(1), v);
    o.push_back(v);
  };
  r["VESK"] = [](const Args& a, Out& o) {
    a.count(0);
    o.push_back(VESK());
  };
  // The graphics kernel.
  r["MOVE"] = [](const Args& a, Out&) {
    a.count(2);
    MOVE(a.f(0), a.f(1));
  };
  r["DRAW"] = [](const Args& a, Out&) {
    a.count(2);
    DRAW(a.f(0), a.f(1));
  };
  r["WHERE"] = [](const Args& a, Out& o) {
    a.count(0);
    float x = 0, y = 0;
    // The kernel works in floats, so the position is read as floats and widened for printing. A
    // coordinate such as 0.1 shows the float's rounding: 0.1000000015.
    WHERE(x, y);
    o.push_back(x), o.push_back(y);
  };
  r["VALOF"] = value(VALOF);
  r["LINCLR"] = colour_routine(LINCLR);
  r["NEWPAG"] = none(NEWPAG);
  kernel_routines(r);
  // Overposting and neatlines; polygons are [x1 y1 x2 y2 ...] arrays.
  r["ovpini"] = none(ovpini);
  // Line and marker symbols; lines are [x1 y1 x2 y2 ...] arrays.
  r["CLNSYM"] = one<int>(CLNSYM);
  r["CMKSYM"] = one<int>(CMKSYM);
  r["CLNSCL"] = one<float>(CLNSCL);
  r["CMKSCL"] = one<float>(CMKSCL);
  r["CLNWED"] = one<int>(CLNWED);
  r["CLNDEL"] = one<int>(CLNDEL);
  r["CLNFIX"] = none(CLNFIX);
  r["BATDRW"] = one<int>(BATDRW);
  r["VALCLN"] = value(VALCLN);
  r["VALCMK"] = value(VALCMK);
  r["CLNCPY"] = [](const Args& a, Out& o) {
    a.count(2);
    int s = 0;
    CLNCPY(a.i(0), a.i(1), s);
    o.push_back(s);
  };
  r["CMOVE"] = [](const Args& a, Out&) {
    a.count(2);
    CMOVE(a.d(0), a.d(1));
  };
  r["CDRAW"] = [](const Args& a, Out&) {
    a.count(2);
    CDRAW(a.d(0), a.d(1));
  };
  r["CLINE"] = [](const Args& a, Out& o) {
    a.count(1);
    // The coordinates stay interleaved and in double precision, and the count passed is in points,
    // half the number of values.
    const std::vector<double>& v = a.a(0);
    if (v.size() % 2 != 0) throw Fail{"points are pairs of values"};
    int s = 0;
    CLINE(static_cast<int>(v.size() / 2), v.data(), s);
    o.push_back(s);
  };
  r["CMARK"] = [](const Args& a, Out&) {
    a.count(3);
    CMARK(a.d(0), a.d(1), a.i(2));
  };
  // Shade symbols; polygons are [x1 y1 x2 y2 ...] arrays in drawing units.
  r["CSHINI"] = none(CSHINI);
  r["CSHNEW"] = none(CSHNEW);
  r["CSHTCL"] = none(CSHTCL);
  r["CSHSYM"] = one<int>(CSHSYM);
  r["CSHSCL"] = one<float>(CSHSCL);
  r["VALCSH"] = value(VALCSH);
  r["CSHSET"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    CSHSET(a.t(0).data(), static_cast<int>(a.t(0).size()), s);
    o.push_back(s);
  };
  r["CPOLY"] = [](const Args& a, Out&) {
    a.count(1);
    // CPOLY wants separate x and y lists, so the pairs are split first; the number of points is
    // the length of either list.
    std::vector<double> x, y;
    split_xy(a.a(0), x, y);
    CPOLY(static_cast<int>(x.size()), x.data(), y.data());
  };
  r["CPATCH"] = [](const Args& a, Out&) {
    a.count(1);
    if (a.a(0).size() != 4) throw Fail{"a box is four values"};
    CPATCH(a.a(0).data());
  };
  r["LDRPNT"] = four<double>(LDRPNT);
  r["QOVPST"] = [](const Args& a, Out& o) {
    a.count(0);
    o.push_back(QOVPST());
  };
  r["OVPRST"] = [](const Args& a, Out& o) {
    a.count(2);
    int s = 0;
    OVPRST(a.i(0), a.t(1).data(), static_cast<int>(a.t(1).size()), s);
    o.push_back(s);
  };
  r["OVPTMP"] = status_only(OVPTMP);
  r["TMPCRE"] = [](const Args& a, Out& o) {
    a.count(6);
    int s = 0;
    TMPCRE(a.t(0).data(), static_cast<int>(a.t(0).size()), a.f(1), a.f(2), a.f(3), a.f(4), a.f(5), s);
    o.push_back(s);
  };
  r["TMPPLY"] = polygon_routine(TMPPLY);
  r["TMPRMV"] = polygon_routine(TMPRMV);
  r["TMPTST"] = [](const Args& a, Out& o) {
    a.count(4);
    const Polygon p(a.a(1));
    int s = 0;
    TMPTST(a.t(0).data(), static_cast<int>(a.t(0).size()), p.n, p.x.data(), p.y.data(), a.f(2), a.f(3), s);
    o.push_back(s);
  };
  r["TMPTAD"] = [](const Args& a, Out& o) {
    a.count(4);
    const Polygon p(a.a(3));
    float dx = 0, dy = 0;
    int s = 0;
    // The offsets are printed after the status, although they stand before it in the call. They
    // start at 0, so an answer without a move prints zeros.
    TMPTAD(a.t(0).data(), static_cast<int>(a.t(0).size()), a.f(1), a.f(2), p.n, p.x.data(), p.y.data(), dx, dy,
           s);
    o.push_back(s), o.push_back(dx), o.push_back(dy);
  };
  r["OVPTXT"] = [](const Args& a, Out& o) {
    a.count(1);
    // The lists are passed as writable, because OVPTXT may move the text's points. The status is
    // printed first, then the points as x y pairs in the order given, so a script can compare them
    // with its input.
    std::vector<double> x, y;
    split_xy(a.a(0), x, y);
    const int n = static_cast<int>(x.size());
    int s = 0;
    OVPTXT(n, x.data(), y.data(), s);
    o.push_back(s);
    for (int i = 0; i < n; ++i) o.push_back(x[i]), o.push_back(y[i]);
  };
  r["OVPMRK"] = [](const Args& a, Out& o) {
    a.count(5);
    // The position is copied into variables that OVPMRK can change, and they are printed after the
    // status: unchanged coordinates mean that the marker stayed where it was.
    double x = a.d(0), y = a.d(1);
    int s = 0;
    OVPMRK(x, y, a.f(2), a.f(3), a.f(4), s);
    o.push_back(s), o.push_back(x), o.push_back(y);
  };
  r["OVPBLK"] = [](const Args& a, Out&) {
    a.count(1);
    std::vector<double> x, y;
    split_xy(a.a(0), x, y);
    OVPBLK(static_cast<int>(x.size()), x.data(), y.data());
  };
  r["PNTPLY"] = [](const Args& a, Out& o) {
    a.count(3);
    const Polygon p(a.a(0));
    int result = 0;
    PNTPLY(p.x.data(), p.y.data(), p.n, a.f(1), a.f(2), result);
    o.push_back(result);
  };
  r["NTLNUD"] = [](const Args& a, Out& o) {
    a.count(2);
    o.push_back(NTLNUD(a.d(0), a.i(1)));
  };
  r["ntlpol"] = [](const Args& a, Out& o) {
    a.count(0);
    int n = 0, s = 0;
    // The lists have the full room of kNeatlinePoints before the call, because the number of
    // points is known only afterwards. The status and the count are printed first, then n pairs.
    std::vector<float> x(kNeatlinePoints), y(kNeatlinePoints);
    ntlpol(n, x.data(), y.data(), s);
    o.push_back(s), o.push_back(n);
    for (int i = 0; i < n; ++i) o.push_back(x[i]), o.push_back(y[i]);
  };
  // Cells of a template, one 0/1 a cell, rows from the bottom.
  r["cells"] = [](const Args& a, Out& o) {
    a.count(1);
    // The template itself is looked up by name, and a missing one ends the run. The output begins
    // with the columns and then the rows, so a template of 3 columns and 2 rows prints eight
    // numbers: 3, 2 and six cells, row 0 first.
    const OvpTemplate* t = tmp_lookup(a.t(0).data(), static_cast<int>(a.t(0).size()));
    if (!t) throw Fail{"no template " + a.t(0)};
    o.push_back(t->columns), o.push_back(t->rows);
    for (int r = 0; r < t->rows; ++r)
      for (int c = 0; c < t->columns; ++c) o.push_back(t->occupied(r, c) ? 1 : 0);
  };
  // Multi-part polygons, filled through the polygon store.
  r["POLSTR"] = none(POLSTR);
  r["POLEDG"] = [](const Args& a, Out&) {
    a.count(2);
    POLEDG(a.f(0), a.f(1));
  };
  r["POLCHK"] = none(POLCHK);
  r["POLEND"] = none(POLEND);
  // The marker recorder: what the marker device records between MRKCPON
  // and MRKCPOF (which gives back the device MRKCPON saved), recorded
  // items, and their test and clipped replay at a position of a one-ring
  // polygon.
  static int saved_type = 0, saved_driver = 0;
  r["MRKCPON"] = [](const Args& a, Out&) {
    a.count(0);
    MRKCPON(saved_type, saved_driver);
  };
  r["MRKCPOF"] = [](const Args& a, Out&) {
    a.count(0);
    MRKCPOF(saved_type, saved_driver);
  };
  r["mrkrec_reset"] = [](const Args& a, Out&) {
    a.count(2);
    mrkrec_reset(a.d(0), a.d(1));
  };
  r["mrkrec_clear"] = none(mrkrec_clear);
  // Does the work of colour_record() for a list of values instead of an argument position. The
  // vector it returns lives until the recording call is over, which is as long as its data()
  // pointer is used.
  auto colour = [](const std::vector<double>& v) {
    if (v.size() != 3) throw Fail{"a colour record is three words"};
    return std::vector<int32_t>{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
  };
  r["mrkrec_dot"] = [colour](const Args& a, Out&) {
    a.count(2);
    mrkrec_dot(a.f(0), colour(a.a(1)).data());
  };
  r["mrkrec_fill_colour"] = [colour](const Args& a, Out&) {
    a.count(1);
    mrkrec_fill_colour(colour(a.a(0)).data());
  };
  r["mrkrec_line_colour"] = [colour](const Args& a, Out&) {
    a.count(1);
    mrkrec_line_colour(colour(a.a(0)).data());
  };
  // Wraps a recorder routine that takes interleaved float pairs and their count in points. The
  // return type is written out as Routine so that the result can go straight into the table.
  auto points = [](void (*fn)(const int&, const float*)) -> Routine {
    return [fn](const Args& a, Out&) {
      a.count(1);
      const std::vector<double>& v = a.a(0);
      if (v.size() % 2 != 0) throw Fail{"points are pairs of values"};
      const std::vector<float> xy(v.begin(), v.end());
      fn(static_cast<int>(xy.size() / 2), xy.data());
    };
  };
  r["mrkrec_line"] = points(mrkrec_line);
  r["mrkrec_polygon"] = points(mrkrec_polygon);
  r["mrkrec_fill_pattern"] = one(mrkrec_fill_pattern);
  r["mrkrec_put6"] = one(mrkrec_put6);
  r["mrkrec_put7"] = one(mrkrec_put7);
  r["mrkrec_put8"] = one(mrkrec_put8);
  r["mrkrec_put9"] = one(mrkrec_put9);
  // The item count and the box (xmin, ymin, width, height).
  r["mrkrec_items"] = [](const Args& a, Out& o) {
    a.count(0);
    // The box comes out of its own call and the count from another; the count is printed first, so
    // the line always has five numbers.
    float box[4] = {0, 0, 0, 0};
    mrkrec_box(box);
    o.push_back(mrkrec_count());
    o.insert(o.end(), box, box + 4);
  };
  r["mrkrec_test"] = [](const Args& a, Out& o) {
    a.count(3);
    const Polygon p(a.a(0));
    int result = 0;
    mrkrec_test(p.n, p.x.data(), p.y.data(), a.f(1), a.f(2), result);
    o.push_back(result);
  };
  r["mrkrec_replay"] = [](const Args& a, Out& o) {
    a.count(3);
    const Polygon p(a.a(0));
    // The replay reads its rings from a store, so a store is made for this one call and deleted
    // right after it. Its record 1 holds the first and last point index of the ring, counted from
    // 0: a polygon of four points gives 0 and 3. The printed status is that of the replay, which
    // overwrites those of the store calls.
    int store = 0, status = 0;
    MEMCRE(store, 2, status);
    const int32_t ring[2] = {0, p.n - 1};
    MEMPUT(store, 1, ring, status);
    mrkrec_replay(p.n, p.x.data(), p.y.data(), a.f(1), a.f(2), store, 1, status);
    MEMDEL(store);
    o.push_back(status);
  };
  // Line shading of layer polygons (the layer source answers through the
  // layer manager's routines once they are registered).
  r["GAPINI"] = none(GAPINI);
  r["GAPNUD"] = [](const Args& a, Out& o) {
    a.count(2);
    o.push_back(GAPNUD(a.d(0), a.i(1)));
  };
  r["ROTBX"] = [](const Args& a, Out& o) {
    a.count(3);
    if (a.a(0).size() != 4) throw Fail{"a box is four values"};
    // The input is copied into an array of its own, and the result goes to a second one, so only
    // the rotated box is printed.
    double box[4], rotated[4];
    std::copy(a.a(0).begin(), a.a(0).end(), box);
    ROTBX(box, rotated, a.d(1), a.d(2));
    o.insert(o.end(), rotated, rotated + 4);
  };
  r["GAPNXT"] = [](const Args& a, Out& o) {
    a.count(1);
    // The three values come first and the status last, so in a script's output the fourth number
    // tells whether the others count.
    double u1 = 0, u2 = 0, v = 0;
    int s = 0;
    GAPNXT(a.i(0), u1, u2, v, s);
    o.push_back(u1), o.push_back(u2), o.push_back(v), o.push_back(s);
  };
  r["LAYERGAP"] = [](const Args& a, Out& o) {
    a.count(1);
    double p[2] = {0, 0};
    int s = 0;
    LAYERGAP(a.i(0), p, s);
    o.push_back(p[0]), o.push_back(p[1]), o.push_back(s);
  };
  r["LGPRCT"] = [](const Args& a, Out& o) {
    a.count(4);
    double rect[4] = {0, 0, 0, 0};
    int s = 0;
    LGPRCT(a.i(0), a.d(1), a.d(2), a.d(3), rect, s);
    o.insert(o.end(), rect, rect + 4), o.push_back(s);
  };
  text_routines(r);
  annotation_routines(r);
  feature_routines(r);
  library_routines(r);
  plain_routines(r);
  return r;
}

// Text routines: texts are "..." arguments, lines [x1 y1 x2 y2 ...] arrays,
// boxes four values; outputs follow the routine's result.
void text_routines(std::map<std::string, Routine>& r) {
  // Gives a text argument as pointer and length. The pointer leads into the arguments of the line,
  // which outlive the call; the characters are not copied.
  const auto txt = [](const Args& a, size_t k) { return std::make_pair(a.t(k).data(), static_cast<int>(a.t(k).size())); };
  r["CTXSYM"] = one<int>(CTXSYM);
  r["CTXFNT"] = one<int>(CTXFNT);
  r["CTXCLR"] = one<int>(CTXCLR);
  r["CTXANG"] = one<float>(CTXANG);
  r["CTXSPA"] = one<int>(CTXSPA);
  r["CTXPOS"] = one<int>(CTXPOS);
  r["CTXALN"] = one<int>(CTXALN);
  r["CTXSCL"] = one<float>(CTXSCL);
  r["CTXDEL"] = one<int>(CTXDEL);
  r["CNUMBR"] = one<int>(CNUMBR);
  r["CTXFIX"] = none(CTXFIX);
  r["CTXIGL"] = none(CTXIGL);
  r["TXICUR"] = one<int>(TXICUR);
  r["TXFCUR"] = one<int>(TXFCUR);
  r["TXQUAL"] = one<int>(TXQUAL);
  // Symbol windows on a canvas window (CANSP2 with canvas class 2):
  // SYMOPN KIND "LIST" MODE NUMBERS WINDOW, SYMPIK WINDOW Y, ...
  for (const auto& entry : std::vector<std::pair<const char*, decltype(&SYMOPN)>>{{"SYMOPN", SYMOPN},
                                                                                   {"SYMCHS", SYMCHS}}) {
    // The two routines have the same signature, so one wrapper serves both. The function pointer
    // is copied out of the loop entry, because the list it belongs to is gone by the time the
    // script runs.
    const auto fn = entry.second;
    r[entry.first] = [fn](const Args& a, Out& o) {
      a.count(5);
      int s = 0;
      fn(a.i(0), a.t(1).data(), static_cast<int>(a.t(1).size()), a.i(2), a.i(3), a.i(4), s);
      o.push_back(s);
    };
  }
  r["SYMDRW"] = [](const Args& a, Out&) { a.count(1), SYMDRW(a.i(0)); };
  r["SYMCLS"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    SYMCLS(a.i(0), s);
    o.push_back(s);
  };
  r["SYMGET"] = [](const Args& a, Out& o) {
    a.count(1);
    int n = 0;
    SYMGET(a.i(0), n);
    o.push_back(n);
  };
  for (const auto& entry : std::vector<std::pair<const char*, decltype(&SYMSEL)>>{{"SYMSEL", SYMSEL},
                                                                                   {"SYMBOX", SYMBOX}}) {
    const auto fn = entry.second;
    r[entry.first] = [fn](const Args& a, Out& o) {
      a.count(2);
      int s = 0;
      fn(a.i(0), a.i(1), s);
      o.push_back(s);
    };
  }
  r["SYMPIK"] = [](const Args& a, Out& o) {
    a.count(2);
    int n = 0;
    // The horizontal position is fixed at 0, so a script picks by window and height alone.
    SYMPIK(a.i(0), 0.0, a.d(1), n);
    o.push_back(n);
  };
  r["SYMEXI"] = [](const Args& a, Out& o) {
    a.count(2);
    int e = 0;
    SYMEXI(a.i(0), a.i(1), e);
    o.push_back(e);
  };
  // The layer manager's entries, for shading layer polygons: LYRDEF NAME
  // TYPE SOURCE SERVER CLASS, LYROPN NAME (all features, no columns).
  r["LYRINI"] = [](const Args& a, Out&) { a.count(0), LYRINI(); };
  r["LYRTRM"] = [](const Args& a, Out&) { a.count(0), LYRTRM(); };
  r["LYRDEF"] = [](const Args& a, Out& o) {
    a.count(5);
    int s = 0;
    const std::string &name = a.t(0), &source = a.t(2), &server = a.t(3), &cls = a.t(4);
    LYRDEF(name.data(), static_cast<int>(name.size()), a.i(1), source.data(), static_cast<int>(source.size()),
           server.data(), static_cast<int>(server.size()), cls.data(), static_cast<int>(cls.size()), s);
    o.push_back(s);
  };
  r["LYROPN"] = [](const Args& a, Out& o) {
    a.count(1);
    // The cursor is printed before the status. It is the number that LYRFST, LYRNXT and LYRCLS
    // take as their argument in later lines, so a script has to know it in advance or read it from
    // an earlier run.
    int cursor = 0, s = 0;
    LYROPN(a.t(0).data(), static_cast<int>(a.t(0).size()), 0, " ", 1, cursor, s);
    o.push_back(cursor), o.push_back(s);
  };
  using Step = void (*)(const int&, int&, int&);
  for (const auto& entry : std::vector<std::pair<const char*, Step>>{{"LYRFST", LYRFST}, {"LYRNXT", LYRNXT}}) {
    const Step fn = entry.second;
    r[entry.first] = [fn](const Args& a, Out& o) {
      a.count(1);
      // The feature number starts at 0 and is printed before the status, so at the end of a layer
      // it is the second number that has to be looked at.
      int feature = 0, s = 0;
      fn(a.i(0), feature, s);
      o.push_back(feature), o.push_back(s);
    };
  }
  r["LYRCLS"] = [](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    LYRCLS(a.i(0), s);
    o.push_back(s);
  };
  r["LGPSTA"] = [](const Args& a, Out& o) {
    a.count(6);
    double first = 0;
    int s = 0;
    LGPSTA(a.i(0), a.d(1), a.d(2), a.d(3), a.d(4), a.f(5), first, s);
    o.push_back(first), o.push_back(s);
  };
  r["LGPNXT"] = [](const Args& a, Out& o) {
    a.count(1);
    double x1 = 0, x2 = 0, y = 0;
    int s = 0;
    LGPNXT(a.i(0), x1, x2, y, s);
    o.push_back(x1), o.push_back(x2), o.push_back(y), o.push_back(s);
  };
  r["VALCTX"] = value(VALCTX);
  r["VALOVF"] = value(VALOVF);
  r["CTXEXI"] = [](const Args& a, Out& o) {
    a.count(1);
    int e = 0;
    CTXEXI(a.i(0), e);
    o.push_back(e);
  };
  r["CTXSIZ"] = [](const Args& a, Out&) {
    a.count(2);
    const float size[2] = {a.f(0), a.f(1)};
    CTXSIZ(size);
  };
  r["CTXGAP"] = [](const Args& a, Out&) {
    a.count(2);
    CTXGAP(a.f(0), a.f(1));
  };
  r["CTXCPY"] = [](const Args& a, Out& o) {
    a.count(2);
    int s = 0;
    CTXCPY(a.i(0), a.i(1), s);
    o.push_back(s);
  };
  r["CTXSCR"] = [](const Args& a, Out& o) {
    a.count(0);
    int n = 0, s = 0;
    CTXSCR(n, s);
    o.push_back(s), o.push_back(n);
  };
  r["CTXGSZ"] = [](const Args& a, Out& o) {
    a.count(1);
    float range[2] = {0, 0};
    int s = 0;
    CTXGSZ(a.i(0), range, s);
    o.push_back(s), o.push_back(range[0]), o.push_back(range[1]);
  };
  // CTXBOX MODE "TEXT": nlines, the box, then the marked break positions.
  r["CTXBOX"] = [txt](const Args& a, Out& o) {
    a.count(2);
    const auto [p, n] = txt(a, 1);
    double box[4];
    // The break positions are bits, 32 to a word and numbered from 1: position b is bit (b - 1) %
    // 32 of word (b - 1) / 32, so position 33 is the lowest bit of the second word. The set
    // positions are printed in rising order after the box. The cast to unsigned keeps the right
    // shift free of the sign when the top bit of a word is set.
    int32_t breaks[CTX_BREAK_WORDS] = {};
    int lines = 0;
    CTXBOX(n, p, n, a.i(0), box, lines, breaks);
    o.push_back(lines);
    o.insert(o.end(), box, box + 4);
    for (int b = 1; b <= 32 * CTX_BREAK_WORDS; ++b)
      if ((static_cast<uint32_t>(breaks[(b - 1) / 32]) >> ((b - 1) % 32)) & 1u) o.push_back(b);
  };
  // For routines that measure a text and fill a box. The length is passed both as the character
  // count and as the length after the text, as for TEXT.
  const auto box_of = [txt](void (*fn)(const int&, const char*, int, double*)) {
    return Routine([fn, txt](const Args& a, Out& o) {
      a.count(1);
      const auto [p, n] = txt(a, 0);
      double box[4];
      fn(n, p, n, box);
      o.insert(o.end(), box, box + 4);
    });
  };
  r["CTXENT"] = box_of(CTXENT);
  r["CTXENTBLK"] = box_of(CTXENTBLK);
  r["TXTLOC"] = [](const Args& a, Out& o) {
    a.count(3);
    if (a.a(2).size() != 4) throw Fail{"a box is four values"};
    double box[4];
    // TXTLOC changes the box in place, so it works on a copy and the copy is printed.
    std::copy(a.a(2).begin(), a.a(2).end(), box);
    TXTLOC(a.d(0), a.d(1), box);
    o.insert(o.end(), box, box + 4);
  };
  const auto text_of = [txt](void (*fn)(const int&, const char*, int)) {
    return Routine([fn, txt](const Args& a, Out&) {
      a.count(1);
      const auto [p, n] = txt(a, 0);
      fn(n, p, n);
    });
  };
  r["CTEXT"] = text_of(CTEXT);
  r["CTEXT3"] = text_of(CTEXT3);
  r["CTXPLT"] = text_of(CTXPLT);
  r["OVTEXT"] = text_of(OVTEXT);
  const auto along = [txt](void (*fn)(const char*, int, const int&, const double*)) {
    return Routine([fn, txt](const Args& a, Out&) {
      a.count(2);
      const auto [p, n] = txt(a, 0);
      const std::vector<double>& v = a.a(1);
      if (v.size() % 2 != 0) throw Fail{"points are pairs of values"};
      fn(p, n, static_cast<int>(v.size() / 2), v.data());
    });
  };
  r["TXTPLT"] = along(TXTPLT);
  r["BTXPLT"] = along(BTXPLT);
  // CTXPLTV|BTXPLTV "TEXT" ANGLE X Y UPRIGHT: the end of the run.
  const auto run = [txt](void (*fn)(const int&, const int&, const int*, const double&, double&, double&, const int&)) {
    return Routine([fn, txt](const Args& a, Out& o) {
      a.count(5);
      const auto [p, n] = txt(a, 0);
      // These routines take character codes, not text, so the text is translated first. The list
      // has room for CTX_TEXT_CHARS codes, that limit is passed along, and nc is the number
      // actually stored. x and y go in as the start and come out as the end of the run, so a
      // script can start the next run from the printed values.
      std::vector<int> codes(CTX_TEXT_CHARS);
      int nc = 0;
      font_text_codes(n, p, n, codes.data(), CTX_TEXT_CHARS, nc);
      double x = a.d(2), y = a.d(3);
      fn(1, nc, codes.data(), a.d(1), x, y, a.i(4));
      o.push_back(x), o.push_back(y);
    });
  };
  r["CTXPLTV"] = run(CTXPLTV);
  r["BTXPLTV"] = run(BTXPLTV);
  r["OVFTXT"] = [txt](const Args& a, Out&) {
    a.count(4);
    const auto [p, n] = txt(a, 3);
    OVFTXT(a.i(0), a.d(1), a.d(2), n, p, n);
  };
}

// Annotation: the driver's record (set by "set ann ...") drawn by the
// plotters; ANNTXT "COVER" "SUB" "ITEM" [LEVELS] SPLINE REF SYMBOL [COLOUR]
// prints its status; ANNPUT "TEXT" [x y ...] records a string (one point:
// mode 1, else the point count); files and tables by their handles.
annrec& driver_record() {
  // The record lives as long as the program and keeps its values between script lines, so several
  // set ann lines build it up one field at a time and ANNPLT or SANPLT then draws it. Fields that
  // are not set again carry over to the next drawing.
  static annrec r;
  return r;
}

void annotation_routines(std::map<std::string, Routine>& r) {
  // ANNPLT MODE [LENGTH], SANPLT MODE REF [LENGTH]: the length in words
  // defaults to the record's own.
  const auto length = [](const Args& a, size_t k) {
    // A point takes four words, two for each coordinate, after a header of ANN_HEADER_WORDS words.
    // A record of three points therefore defaults to the header plus 12. An explicit length lets a
    // script pass a shorter or longer one than the record's points need.
    return a.v.size() > k ? a.i(k) : ANN_HEADER_WORDS + 4 * driver_record().npts;
  };
  r["ANNPLT"] = [length](const Args& a, Out&) {
    const int32_t none[3] = {};
    ANNPLT(a.i(0), driver_record(), length(a, 1), 0, none);
  };
  r["SANPLT"] = [length](const Args& a, Out&) {
    const int32_t none[3] = {};
    SANPLT(a.i(0), driver_record(), length(a, 2), a.f(1), 0, none);
  };
  r["ANNTXT"] = [](const Args& a, Out& o) {
    // The colour is optional, so two sizes are accepted, and the count is tested by hand in place
    // of count(). Giving the eighth argument is what turns recolouring on; without it the flag is
    // 0 and the colour stays three zeros.
    if (a.v.size() != 7 && a.v.size() != 8) throw Fail{"ANNTXT wants COVER SUB ITEM [LEVELS] SPLINE REF SYMBOL [COLOUR]"};
    std::vector<int> levels;
    for (double l : a.a(3)) levels.push_back(static_cast<int>(l));
    int32_t colour[3] = {};
    const int recolour = a.v.size() == 8 ? 1 : 0;
    if (recolour) {
      if (a.a(7).size() != 3) throw Fail{"a colour record is three words"};
      for (int k = 0; k < 3; ++k) colour[k] = static_cast<int32_t>(a.a(7)[static_cast<size_t>(k)]);
    }
    int status = 0;
    ANNTXT(a.t(0).data(), static_cast<int>(a.t(0).size()), a.t(1).data(), static_cast<int>(a.t(1).size()),
           a.t(2).data(), static_cast<int>(a.t(2).size()), static_cast<int>(levels.size()), levels.data(), a.i(4),
           a.f(5), a.i(6), recolour, colour, status);
    o.push_back(status);
  };
  r["ANNPUT"] = [](const Args& a, Out&) {
    a.count(2);
    const std::vector<double>& v = a.a(1);
    if (v.size() < 2 || v.size() % 2 != 0) throw Fail{"points are pairs of values"};
    // A single point is passed as mode 1 and a longer list as its point count, so the routine
    // learns the length of v from the mode. At least one whole pair is required, since a mode of 0
    // would have no point behind it.
    const int n = static_cast<int>(v.size() / 2), mode = n == 1 ? 1 : n;
    const int count = static_cast<int>(a.t(0).size());
    ANNPUT(count, a.t(0).data(), count, mode, v.data());
  };
  r["ANNZZZ"] = one<int>(ANNZZZ);
  r["VESKCF"] = one<int>(VESKCF);
  r["ANNOPN"] = [](const Args& a, Out& o) {
    a.count(3);
    // The handle is printed after the status, and it is what set anncmn file takes to direct the
    // recording. TAVOAT and set anncmn table go together in the same way.
    int file = 0, s = 0;
    ANNOPN(file, a.t(0).data(), static_cast<int>(a.t(0).size()), a.t(1).data(), static_cast<int>(a.t(1).size()),
           a.i(2), 1, s);
    o.push_back(s), o.push_back(file);
  };
  r["ANNCLS"] = one<int>(ANNCLS);
  r["TAVOAT"] = [](const Args& a, Out& o) {
    a.count(3);
    int table = 0, s = 0;
    TAVOAT(table, a.t(0).data(), static_cast<int>(a.t(0).size()), 6, a.t(1).data(),
           static_cast<int>(a.t(1).size()), a.i(2), s);
    o.push_back(s), o.push_back(table);
  };
  r["TAVCLS"] = one<int>(TAVCLS);
}

// Sets one field of the driver's record. The caller has made sure of at least three arguments, so
// positions 1 and 2 can be read; a fourth is tested here for the leader only. The count fields
// that belong to a list are updated with the list.
void set_annotation(const Args& a) {
  annrec& r = driver_record();
  const std::string& field = a.t(1);
  // Fills one of the record's lists of 20 short integers. The whole list is cleared first, so a
  // shorter list leaves nothing of a longer earlier one behind.
  const auto shorts = [&](int16_t* to) {
    const std::vector<double>& v = a.a(2);
    if (v.size() > 20) throw Fail{"at most 20 values"};
    std::fill(to, to + 20, int16_t{0});
    for (size_t k = 0; k < v.size(); ++k) to[k] = static_cast<int16_t>(v[k]);
  };
  if (field == "level") r.level = a.i(2);
  else if (field == "symbol") r.symbol = a.i(2);
  else if (field == "gap") r.gap = a.f(2);
  else if (field == "height") r.height = a.d(2);
  else if (field == "across") r.offset_across = a.d(2);
  else if (field == "along") r.offset_along = a.d(2);
  else if (field == "align") r.align = a.i(2);
  else if (field == "pieces") {
    // The number of pieces follows from the starts given. A script that wants another number sets
    // npieces in a later line, because this one overwrites it.
    shorts(r.piece_start);
    r.npieces = static_cast<int32_t>(a.a(2).size());
  } else if (field == "codes") shorts(r.piece_code);
  else if (field == "npieces") r.npieces = a.i(2);
  else if (field == "nchars") r.nchars = a.i(2);
  else if (field == "text") {
    const std::string& t = a.t(2);
    // The record holds its text in 80 words, and at four characters a word that is the limit of
    // 320. The text is packed into a buffer one word larger, and the 80 words that belong to the
    // record are copied. nchars is set along with it, so a different count has to be set after the
    // text.
    if (t.size() > 320) throw Fail{"at most 320 characters"};
    int32_t words[81];
    CHRSTR(t.data(), static_cast<int>(t.size()), words);
    std::copy(words, words + 80, r.text);
    r.nchars = static_cast<int32_t>(t.size());
  } else if (field == "points") {
    const std::vector<double>& v = a.a(2);
    // The limit is in values, two for a point, and is tested before the copy so that the record's
    // array cannot be overrun. Old coordinates beyond the new ones stay in place, and npts tells
    // how many count.
    if (v.size() % 2 != 0 || v.size() > 2 * ANN_MAX_POINTS) throw Fail{"at most 500 points as pairs"};
    std::copy(v.begin(), v.end(), r.xy);
    r.npts = static_cast<int32_t>(v.size() / 2);
  } else if (field == "leader" && a.v.size() == 4) {
    const std::vector<double>& v = a.a(3);
    if (v.size() % 2 != 0 || v.size() > 10) throw Fail{"at most 5 leader points as pairs"};
    // The room is for five points, ten values, and the rest is set to 0. The leader count is given
    // by the script and not derived from the list, so leader 1 [0 0 1 1] stores two points with a
    // count of 1.
    std::fill(r.leader, r.leader + 10, 0.0);
    std::copy(v.begin(), v.end(), r.leader);
    r.nleader = a.i(2);
  } else throw Fail{"no settable field ann " + field};
}

// These settings belong to the recording routines and are passed on through their setters, not
// written into the driver's record. A layer takes a flag and a name, so it needs four arguments;
// with three it ends in the message about an unknown field.
void set_recording(const Args& a) {
  const std::string& field = a.t(1);
  if (field == "level") ann_set_level(a.i(2));
  else if (field == "symbol") ann_set_symbol(a.i(2));
  else if (field == "file") ann_set_file(a.i(2));
  else if (field == "table") ann_set_table(a.i(2));
  else if (field == "layer" && a.v.size() == 4) ann_set_layer(a.i(2), a.t(3));
  else throw Fail{"no settable field anncmn " + field};
}

// The fields of the current slot that no routine writes.
void set_field(const Args& a) {
  // The three special records are dealt with before the general case. For alias this is necessary,
  // because its second argument is a channel number and reading it as a field name below would
  // fail. A set ann line with too few arguments falls through to the general message.
  if (a.v.size() >= 3 && a.v[0].kind == Arg::Text && a.v[0].text == "ann") return set_annotation(a);
  if (a.v.size() >= 3 && a.v[0].kind == Arg::Text && a.v[0].text == "anncmn") return set_recording(a);
  if (a.v.size() == 3 && a.v[0].kind == Arg::Text && a.v[0].text == "alias") {
    // set alias CHANNEL [NEW1 NEW2 ...]: the channel's entries, stored in the pool.
    const std::vector<double>& entries = a.a(2);
    // The entries go into a new store of one-word records numbered from 1, so entry k of the array
    // becomes record k + 1. The store is filled before the channel is touched.
    int store = 0, status = 0;
    MEMCRE(store, 1, status);
    for (size_t k = 0; k < entries.size(); ++k) {
      const int32_t v = static_cast<int32_t>(entries[k]);
      MEMPUT(store, static_cast<int>(k) + 1, &v, status);
    }
    // The new store and its count are written into the shared record between the two akamgr calls
    // for the channel. Keep that order: the fields have to be in place when the second call is
    // made. An empty array leaves a store without entries and a count of 0.
    akamgr(a.i(1), 1);
    akacmn().entries = store;
    akacmn().count = static_cast<int>(entries.size());
    akamgr(a.i(1), 3);
    return;
  }
  if (a.v.size() < 3) throw Fail{"set wants RECORD FIELD VALUE"};
  // From here on, record and field must both be texts. The chain below compares the pair, and some
  // branches also ask for an exact number of arguments; when that does not match, the line ends in
  // the message about no settable field, even though the field exists.
  const std::string record = a.t(0), field = a.t(1);
  if (record == "page" && field == "units_code") pgecmn().cur().units_code = a.i(2);
  else if (record == "map" && field == "units_code") mapcmn().cur().units_code = a.i(2);
  else if (record == "map" && field == "drawing_units_code") mapcmn().cur().units = a.i(2);
  else if (record == "canvas" && field == "class") cancmn().cls[cancmn().current] = a.i(2);
  else if (record == "text" && field == "x_offset") ctxcmn().xoff = a.f(2);
  else if (record == "text" && field == "y_offset") ctxcmn().yoff = a.f(2);
  else if (record == "overflow" && field == "mode") ovfcmn().mode = a.i(2);
  else if (record == "overflow" && field == "column_width") ovfcmn().column_width = a.f(2);
  else if (record == "overflow" && field == "list_height") ovfcmn().list_height = a.f(2);
  else if (record == "overflow" && field == "third") ovfcmn().third = a.f(2);
  else if (record == "overflow" && field == "list_top") ovfcmn().list_top = a.f(2);
  else if (record == "overflow" && field == "number_gap") ovfcmn().number_gap = a.f(2);
  else if (record == "overflow" && field == "entry_gap") ovfcmn().entry_gap = a.f(2);
  else if (record == "overflow" && field == "position" && a.v.size() == 4)
    ovfcmn().x = a.f(2), ovfcmn().y = a.f(3);
  else if (record == "overflow" && field == "listed") {
    // set overflow listed [N ...]: a listed set holding those feature numbers.
    int st = 0;
    BITCLS(ovfcmn().listed);
    BITCRE(ovfcmn().listed, st);
    for (double n : a.a(2)) BITSET(ovfcmn().listed, static_cast<int>(n), 1);
  }
  else if (record == "ovp" && field == "area_name") ovpcmn().area_name = a.t(2);
  else if (record == "ovp" && field == "area_box" && a.v.size() == 6)
    for (int k = 0; k < 4; ++k) ovpcmn().area_box[k] = a.f(2 + k);
  else if (record == "ovp" && field == "cell_size") ovpcmn().cell_size = a.f(2);
  else if (record == "ovp" && field == "search_distance") ovpcmn().search_distance = a.f(2);
  else if (record == "ovp" && field == "search_step") ovpcmn().search_step = a.f(2);
  else if (record == "ovp" && field == "areas_in_use") ovpcmn().areas_in_use = a.i(2);
  else if (record == "ovp" && field == "area_active") ovpcmn().area_active = a.i(2);
  else if (record == "ovp" && field == "text_move") ovpcmn().text_move = a.i(2);
  else if (record == "ovp" && field == "text_strict") ovpcmn().text_strict = a.i(2);
  else if (record == "ovp" && field == "marker_move") ovpcmn().marker_move = a.i(2);
  else if (record == "ovp" && field == "marker_strict") ovpcmn().marker_strict = a.i(2);
  else if (record == "ovp" && field == "default_test") TMPDFT(a.i(2));
  else if (record == "ntl" && field == "box" && a.v.size() == 6)
    for (int k = 0; k < 4; ++k) ntlcmn().box[k] = a.d(2 + k);
  else if (record == "ntl" && field == "mode") ntlcmn().mode = a.i(2);
  else if (record == "ntl" && field == "projection") ntlcmn().projection_name = a.t(2);
  else throw Fail{"no settable field " + record + " " + field};
}

// The output of a run that ends before the script's end (a fatal message
// exits the process) is removed; however the run ends, the selection sets
// end with it, so that their temporary file goes.
std::string unfinished_output;
// Registered with atexit, so it runs for a return from main as well as for an exit called deep
// inside a routine. The string above is constructed before main registers this function, so it is
// destroyed only after this has run. Removing a file that main has already removed does nothing.
void remove_unfinished() {
  if (!unfinished_output.empty()) std::filesystem::remove(unfinished_output);
  SELEND();
}

// The open device: its output file (removed when the script fails).
struct Device {
  std::string path;
  bool screen = false;
  bool open = false;
};

// The metafile layer's device code of a device name, or 0 for none.
int metafile_code(const std::string& kind) {
  // 0 is free to mean an unknown name because the codes begin at 2. main relies on this to tell a
  // file device from the other forms of the line.
  static const std::map<std::string, int> codes = {{"ps", 2},  {"eps", 3},     {"cgmchar", 4}, {"cgmclear", 5},
                                                   {"cgm", 6}, {"wmf", 7},     {"emf", 8}};
  const auto it = codes.find(kind);
  return it == codes.end() ? 0 : it->second;
}

void open_metafile(Device& d, int code, const std::string& path) {
  std::string error;
  // The page limits 8.5 by 11 make the letter page that the usage text promises. The output path
  // is not recorded when this call fails, so an earlier file of that name is not removed by the
  // clean-up.
  if (!plot_output_open(code, path, "", {"PAGX1 0", "PAGY1 0", "PAGX2 8.5", "PAGY2 11"},
                        error))
    throw Fail{error};
  // Both copies of the path are set before the device is started. If NEWDEV fails below, main
  // still finds the path and removes the file.
  d.path = path;
  unfinished_output = path;
  int type = 1041;
  NEWDEV(type, 1);
  // Two things have to hold: no kernel error, and the kernel's own record showing the device that
  // was asked for. The second test catches a start that ends on a different device without an
  // error number.
  if (IERRNM(1) != 0 || iglcmn().device_type != 1041) throw Fail{"cannot open the device for " + path};
  // The world in inches over the whole device.
  INCHES();
  TRIDNT(1);
  d.open = true;
}

void open_screen(Device& d, int width, int height) {
  // The size is checked before a window is created, so a bad line leaves nothing behind on the
  // screen.
  if (width < 1 || height < 1 || width > 4000 || height > 4000) throw Fail{"a screen is 1 to 4000 pixels a side"};
  // The palette is set up from a hidden popup window of one pixel, before the device is started.
  // The window is never shown, as it has no visible style.
  display::set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
  int type = 9999;
  NEWDEV(type, 1);
  if (IERRNM(1) != 0) throw Fail{"cannot open the screen device"};
  HWND w = nullptr;
  display::canvas_window_of(0, &w);
  // SWP_NOMOVE makes the two zeros for the position meaningless, and SWP_NOZORDER does the same
  // for the window to insert after; only width and height take effect.
  if (w) SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  RECT c{};
  if (w) GetClientRect(w, &c);
  // The kernel is told the client area read back from the window, not the width and height of the
  // script, because SetWindowPos sets the outer size and a border would make the drawing area
  // smaller. If no window was found, the rectangle is still zero and so are both sizes.
  IGLRESIZE(c.right - c.left, c.bottom - c.top, kDefaultWindow);
  d.screen = true;
  d.open = true;
}

// Does nothing when no device is open, so the script's close and the final close in main can both
// call it. The control call is made for file devices; the screen needs only the flag.
void close_device(Device& d) {
  if (!d.open) return;
  int none[3] = {};
  if (!d.screen) DDCNTL(15, 0, none);
  d.open = false;
}

// Feature drawing routines: covers, items and route systems are texts,
// points [x1 y1 ...] arrays; the status (or result) comes first.
void feature_routines(std::map<std::string, Routine>& r) {
  using Text = std::pair<const char*, int>;
  const auto txt = [](const Args& a, size_t k) { return Text(a.t(k).data(), static_cast<int>(a.t(k).size())); };
  // For routines that take a cover name and an integer. The name is passed as pointer and length,
  // and the status is the one output.
  const auto cover_mode = [txt](void (*fn)(const char*, int, const int&, int&)) {
    return [fn, txt](const Args& a, Out& o) {
      a.count(2);
      const Text c = txt(a, 0);
      int s = 0;
      fn(c.first, c.second, a.i(1), s);
      o.push_back(s);
    };
  };
  r["FDWARC"] = cover_mode(FDWARC);
  r["FDWPNT"] = cover_mode(FDWPNT);
  r["FDWPOL"] = [txt](const Args& a, Out& o) {
    a.count(1);
    const Text c = txt(a, 0);
    int s = 0;
    FDWPOL(c.first, c.second, s);
    o.push_back(s);
  };
  r["FDWNOD"] = [txt](const Args& a, Out& o) {
    a.count(3);
    // The script gives the cover, the integer and then the item, in the order of the routine's own
    // parameters. An item that is left blank still has to be written, as " ", because the count is
    // fixed.
    const Text c = txt(a, 0), item = txt(a, 2);
    int s = 0;
    FDWNOD(c.first, c.second, a.i(1), item.first, item.second, s);
    o.push_back(s);
  };
  r["FDWREG"] = [txt](const Args& a, Out& o) {
    a.count(2);
    const Text c = txt(a, 0), sub = txt(a, 1);
    int s = 0;
    FDWREG(c.first, c.second, sub.first, sub.second, s);
    o.push_back(s);
  };
  r["FDWARP"] = [txt](const Args& a, Out& o) {
    a.count(3);
    const Text c = txt(a, 1);
    int s = 0;
    FDWARP(a.i(0), c.first, c.second, a.i(2), s);
    o.push_back(s);
  };
  r["ADWNOD"] = [](const Args& a, Out& o) {
    a.count(4);
    int s = 0;
    ADWNOD(a.d(0), a.d(1), a.i(2), a.i(3), s);
    o.push_back(s);
  };
  r["ADWAID"] = [](const Args& a, Out& o) {
    a.count(3);
    const std::vector<double>& xy = a.a(0);
    int s = 0;
    ADWAID(static_cast<int>(xy.size() / 2), xy.data(), a.i(1), a.i(2), s);
    o.push_back(s);
  };
  r["ADWLAB"] = [](const Args& a, Out& o) {
    a.count(4);
    const std::vector<double>&pt = a.a(1), &box = a.a(2);
    // The point and the box reach ADWLAB as bare pointers, so their lengths are checked here. The
    // message shows the whole form of the line, since two arrays in a row are easily swapped.
    if (pt.size() != 2 || box.size() != 4) throw Fail{"ADWLAB wants ID [x y] [x1 y1 x2 y2] MODE"};
    int s = 0;
    ADWLAB(a.i(0), pt.data(), box.data(), a.i(3), s);
    o.push_back(s);
  };
  r["AMIDPT"] = [](const Args& a, Out& o) {
    a.count(1);
    const std::vector<double>& xy = a.a(0);
    // The segment number comes first and the point after it; there is no status in this line.
    int seg = 0;
    double x = 0, y = 0;
    AMIDPT(static_cast<int>(xy.size() / 2), xy.data(), seg, x, y);
    o.push_back(seg), o.push_back(x), o.push_back(y);
  };
  r["CMKROT"] = one<float>(CMKROT);
  r["ERRMSG"] = one<int>(ERRMSG);
  r["SWRSET"] = status_only(SWRSET);
  r["SWINIT"] = status_only(SWINIT);
  r["SWEND"] = none(SWEND);
  r["SWSYS"] = [txt](const Args& a, Out& o) {
    a.count(2);
    const Text c = txt(a, 0), sys = txt(a, 1);
    int s = 0;
    SWSYS(c.first, c.second, sys.first, sys.second, s);
    o.push_back(s);
  };
  // CDWRLN|CDWSLN cover system symbol-item symbol-table offset-item
  // offset-table recolour [colour words]; blank items as " ".
  const auto routes = [txt](decltype(&CDWRLN) fn) {
    return [fn, txt](const Args& a, Out& o) {
      // All eight arguments are required, so the colour record has to be written even when the
      // recolour flag is 0. Unused names are given as " ". In the call, the length follows its
      // text each time, six pairs in all, before the flag and the colour.
      a.count(8);
      const Text c = txt(a, 0), sys = txt(a, 1), si = txt(a, 2), st = txt(a, 3), oi = txt(a, 4), ot = txt(a, 5);
      const std::vector<double>& w = a.a(7);
      if (w.size() != 3) throw Fail{"a colour record is three words"};
      const int32_t colour[3] = {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2])};
      int s = 0;
      fn(c.first, c.second, sys.first, sys.second, si.first, si.second, st.first, st.second, oi.first, oi.second,
         ot.first, ot.second, a.i(6), colour, s);
      o.push_back(s);
    };
  };
  r["CDWRLN"] = routes(CDWRLN);
  r["CDWSLN"] = routes(CDWSLN);
  r["SEGIDX"] = [](const Args& a, Out& o) {
    a.count(1);
    // The row is printed after the status, although it comes before it in the call.
    int row = 0, s = 0;
    SEGIDX(a.i(0), row, s);
    o.push_back(s), o.push_back(row);
  };
  r["SEGTOL"] = [](const Args& a, Out& o) {
    a.count(0);
    float t = 0;
    SEGTOL(t);
    o.push_back(t);
  };
  // Test-only: the route-graph mode and page limits.
  r["sgcmn_set_mode"] = [](const Args& a, Out&) {
    a.count(1);
    sgcmn_set_mode(a.i(0));
  };
  r["sgcmn_set_limits"] = [](const Args& a, Out&) {
    a.count(4);
    sgcmn_set_limits(a.f(0), a.f(1), a.f(2), a.f(3));
  };
}

std::string format(const std::string& name, const Out& o) {
  std::string s = name + ":";
  char text[40];
  for (double v : o) {
    std::snprintf(text, sizeof text, " %.10g", v);
    s += text;
  }
  for (const std::string& t : text_outputs()) s += " \"" + t + "\"";
  // The list of texts is shared by all calls, so it is emptied here; otherwise the next line would
  // print these texts again.
  text_outputs().clear();
  return s;
}

// Map-library layers: LIBOPN "NAME" sets a library (the first call starts
// the library and layer-scan systems); the layer routines take the layer
// name first and print their status.
void library_routines(std::map<std::string, Routine>& r) {
  // Gives the length that follows each text in the calls below. It reads the same argument as the
  // pointer beside it, so both have to name the same position.
  const auto n = [](const Args& a, size_t k) { return static_cast<int>(a.t(k).size()); };
  r["LIBOPN"] = [n](const Args& a, Out& o) {
    a.count(1);
    // The two systems are started once for the whole run; later LIBOPN lines only set another
    // library. Scripts therefore need a LIBOPN line before the layer routines.
    static bool started = false;
    if (!started) {
      LIBINI();
      lslinitC();
      started = true;
    }
    int s = 0;
    LIBOPN(a.t(0).data(), n(a, 0), 1, s);
    o.push_back(s);
  };
  // For the layer routines that take a name and an integer, the counterpart of cover_mode for
  // coverages.
  const auto layer_mode = [n](void (*fn)(const char*, int, const int&, int&)) {
    return [fn, n](const Args& a, Out& o) {
      a.count(2);
      int s = 0;
      fn(a.t(0).data(), n(a, 0), a.i(1), s);
      o.push_back(s);
    };
  };
  r["LDWARC"] = layer_mode(LDWARC);
  r["LDWPNT"] = layer_mode(LDWPNT);
  r["LDWPOL"] = [n](const Args& a, Out& o) {
    a.count(1);
    int s = 0;
    LDWPOL(a.t(0).data(), n(a, 0), s);
    o.push_back(s);
  };
  r["LDWNOD"] = [n](const Args& a, Out& o) {
    a.count(3);
    int s = 0;
    LDWNOD(a.t(0).data(), n(a, 0), a.i(1), a.t(2).data(), n(a, 2), s);
    o.push_back(s);
  };
  r["LDWREG"] = [n](const Args& a, Out& o) {
    a.count(2);
    int s = 0;
    LDWREG(a.t(0).data(), n(a, 0), a.t(1).data(), n(a, 1), s);
    o.push_back(s);
  };
  // LDWRLN|LDWSLN "LAYER" "SYSTEM" "SYMITEM" "SYMTABLE" "OFFITEM" "OFFTABLE"
  const auto routes = [n](decltype(&LDWRLN) fn) {
    // Six names are required; there is no recolour flag or colour here, unlike CDWRLN and CDWSLN.
    // Names that do not apply are written as " ".
    return [fn, n](const Args& a, Out& o) {
      a.count(6);
      int s = 0;
      fn(a.t(0).data(), n(a, 0), a.t(1).data(), n(a, 1), a.t(2).data(), n(a, 2), a.t(3).data(), n(a, 3),
         a.t(4).data(), n(a, 4), a.t(5).data(), n(a, 5), s);
      o.push_back(s);
    };
  };
  r["LDWRLN"] = routes(LDWRLN);
  r["LDWSLN"] = routes(LDWSLN);
  // LANTXT "LAYER" "SUB" "ITEM" [LEVELS] SPLINE REF
  r["LANTXT"] = [n](const Args& a, Out& o) {
    a.count(6);
    // The levels are converted to int one by one, and their number is passed ahead of them, so an
    // empty array passes a count of 0.
    std::vector<int> levels;
    for (double v : a.a(3)) levels.push_back(static_cast<int>(v));
    int s = 0;
    LANTXT(a.t(0).data(), n(a, 0), a.t(1).data(), n(a, 1), a.t(2).data(), n(a, 2), static_cast<int>(levels.size()),
           levels.data(), a.i(4), a.f(5), s);
    o.push_back(s);
  };
  // LEQSEL "LAYER" CLASS "SUB" MODE "EXPRESSION"
  r["LEQSEL"] = [n](const Args& a, Out& o) {
    a.count(5);
    int s = 0;
    LEQSEL(a.t(0).data(), n(a, 0), a.i(1), a.t(2).data(), n(a, 2), a.i(3), a.t(4).data(), n(a, 4), s);
    o.push_back(s);
  };
  // LLISTI "LAYER" CLASS "SUB" "ITEMS" WIDTH NUMBERED FIRST LAST
  r["LLISTI"] = [n](const Args& a, Out& o) {
    a.count(8);
    int s = 0;
    LLISTI(a.t(0).data(), n(a, 0), a.i(1), a.t(2).data(), n(a, 2), a.t(3).data(), n(a, 3), a.i(4), a.i(5), a.i(6),
           a.i(7), s);
    o.push_back(s);
  };
  // SELINI starts the selection system and its group-by rules.
  r["SELINI"] = [](const Args& a, Out&) { a.count(0), SELINI(); };
  // GBYADD "LAYER" CLASS "SUB" "ITEM" SELECT
  r["GBYADD"] = [n](const Args& a, Out& o) {
    a.count(5);
    int s = 0;
    GBYADD(a.t(0).data(), n(a, 0), a.i(1), a.t(2).data(), n(a, 2), a.t(3).data(), n(a, 3), a.i(4), s);
    o.push_back(s);
  };
  // GBYDRW "LAYER" CLASS "SUB" "COVER" "ITEMS" WIDTH NUMBERED WORD
  r["GBYDRW"] = [n](const Args& a, Out& o) {
    a.count(8);
    int s = 0;
    GBYDRW(a.t(0).data(), n(a, 0), a.i(1), a.t(2).data(), n(a, 2), a.t(3).data(), n(a, 3), a.t(4).data(), n(a, 4),
           a.i(5), a.i(6), a.i(7), s);
    o.push_back(s);
  };
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  if (argc != 2) tool_usage::bad_line("mapdraw", "", kUsage);
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "mapdraw: cannot read " << argv[1] << "\n";
    return 1;
  }
  // Registered before the initialisation calls, so an exit from inside one of them already goes
  // through the clean-up.
  std::atexit(remove_unfinished);
  // These calls run in a fixed order before the script is read, so a script starts with the page,
  // the map and the shade table ready and need not call PGEINI, MAPINI or CSHINI unless it wants
  // to reset them.
  UIOINI();
  INIFNT();  // the built-in stroke font, which markers and kernel text draw with
  PGEINI();
  MAPINI();
  CSHINI();
  const std::map<std::string, Routine> table = routines();
  Device device;
  std::string line;
  int number = 0;
  try {
    while (std::getline(in, line)) {
      // Counted before blank lines and comments are skipped, so the number in a message is the
      // line's number in the file.
      ++number;
      const size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      std::string name;
      try {
        // The arguments belong to this one line. The view a refers to them, and so do the pointers
        // the wrappers pass on, so both have to stay in the same scope as the call.
        const std::vector<Arg> args = split(line, name);
        const Args a{args};
        if (name == "device") {
          if (device.open) throw Fail{"a device is open already"};
          // A line of two arguments with a known file device opens a file, and one of three
          // arguments beginning with screen opens a window. Other shapes get the message. The kind
          // is looked up twice: once to choose the branch and once for the code.
          if (args.size() == 2 && metafile_code(a.t(0)) != 0) open_metafile(device, metafile_code(a.t(0)), a.t(1));
          else if (args.size() == 3 && a.t(0) == "screen") open_screen(device, a.i(1), a.i(2));
          else throw Fail{"device wants ps|eps|cgm|cgmclear|cgmchar|wmf|emf FILE or screen W H"};
        } else if (name == "save") {
          if (args.size() != 1 && args.size() != 2) throw Fail{"save wants FILE [WINDOW]"};
          if (!device.screen) throw Fail{"save wants the screen device"};
          // Lines still waiting in the buffer are drawn first; without this the saved picture
          // could lack the last ones.
          display::flush_line_buffer();
          HWND w = nullptr;
          // The default window is asked for as 0, both when no window is given and when its own
          // number is, since its handle is found under 0. Other numbers are passed through
          // unchanged.
          display::canvas_window_of(args.size() == 2 && a.i(1) != kDefaultWindow ? a.i(1) : 0, &w);
          if (!w || !win32_save_client(w, a.t(0))) throw Fail{"cannot save the window to " + a.t(0)};
        } else if (name == "symbols") {
          a.count(1);
          std::ifstream set(a.t(0));
          if (!set) throw Fail{"cannot read " + a.t(0)};
          std::stringstream text;
          // The whole file is read into one string, because the loader takes the text of the set
          // at once. A non-empty answer describes a problem and ends the run.
          text << set.rdbuf();
          const std::string problem = load_symbol_set(text.str());
          if (!problem.empty()) throw Fail{a.t(0) + ": " + problem};
        } else if (name == "close") {
          a.count(0);
          close_device(device);
        } else if (name == "set") {
          set_field(a);
        } else {
          // Looked up with find, since indexing a const map is not possible and an unknown name
          // has to be reported. The driver's own words are tested before this, so they win over a
          // routine of the same name.
          const auto r = table.find(name);
          if (r == table.end()) throw Fail{"unknown routine " + name};
          Out o;
          r->second(a, o);
          // Printed only after the routine has returned. When a line fails, the output therefore
          // ends with the result of the last call that worked.
          std::cout << format(name, o) << "\n";
        }
      } catch (const Fail& f) {
        // Thrown from inside the inner handler, so it goes to the outer one and not back into this
        // one. The loop ends there: the first failing line stops the script.
        throw Fail{std::string(argv[1]) + ":" + std::to_string(number) + ": " + f.why};
      }
    }
  } catch (const Fail& f) {
    std::cerr << "mapdraw: " << f.why << "\n";
    // The device is closed before its file is removed, so that nothing is still writing to the
    // file when it goes. The path is empty for a screen run, and then there is nothing to remove.
    close_device(device);
    if (!device.path.empty()) std::filesystem::remove(device.path);
    return 1;
  }
  close_device(device);
  // Cleared once the device is closed, so the exit function leaves the finished file in place.
  // Done any earlier, an exit while closing would leave half an output behind.
  unfinished_output.clear();
  std::cout.flush();
  // Checked after closing, when the output has to be complete. A script that opened a file device
  // and left no file behind counts as failed, even though all its lines ran.
  if (!device.path.empty() && !std::filesystem::exists(device.path)) {
    std::cerr << "mapdraw: nothing was written to " << device.path << "\n";
    return 1;
  }
  return 0;
}

