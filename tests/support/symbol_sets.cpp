/*
 * Turns text lines into symbol records and stores them in the shared line, marker, text and shade
 * tables. load_symbol_set splits a line into kind, symbol number, layer and name=value fields,
 * gets a record with its default colours set, and passes the fields one by one to the field
 * function of that kind. The helpers report trouble by throwing Bad, which load_symbol_set catches
 * and turns into its result. Line, marker and text records are filled in place inside their table,
 * while a shade record is built aside and stored when complete. Loading stops at the first bad
 * line and takes nothing back.
 */
#include "support/symbol_sets.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "drawing/colour.h"
#include "symbols/line_symbols.h"
#include "symbols/shade.h"
#include "symbols/text_symbols.h"

namespace {

// Thrown by the helpers with the reason alone; they don't know the line number, so load_symbol_set
// puts it in front.
struct Bad {
  std::string why;
};

// The whole text has to be a number: "1.5" passes, "1.5x" leaves `end` at the x and throws. The
// empty text needs its own test, because strtod then stops at the terminating zero and would pass
// as 0.
double number(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0') throw Bad{"not a number: " + s};
  return v;
}

// Splits at commas and takes from `lo` to `hi` values, both included, so callers can index the
// result up to lo - 1 without a test. A value that is not a number throws before the count is
// looked at.
std::vector<double> numbers(const std::string& s, size_t lo, size_t hi) {
  std::vector<double> v;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) v.push_back(number(item));
  if (v.size() < lo || v.size() > hi) throw Bad{"wrong number of values: " + s};
  return v;
}

// A colour: pen:N, rgb:R,G,B[,P] or cmyk:C,M,Y,K[,P] (percentages).
void colour(const std::string& s, int32_t* clr) {
  // The colour routines report through `st`, and 0 means accepted. All forms share the test at the
  // end, so a refused colour throws whichever form it was written in.
  int st = 0;
  if (s.rfind("pen:", 0) == 0) {
    HDWCLR(static_cast<int>(number(s.substr(4))), clr, st);
  } else if (s.rfind("rgb:", 0) == 0) {
    const std::vector<double> v = numbers(s.substr(4), 3, 4);
    RGBCLR(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
           static_cast<float>(v.size() == 4 ? v[3] : 0), clr, st);
  } else if (s.rfind("cmyk:", 0) == 0) {
    // CMYCLR is given C, M, Y and the optional fifth value P, but not K, which is v[3] and is put
    // in afterwards.
    const std::vector<double> v = numbers(s.substr(5), 4, 5);
    CMYCLR(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
           static_cast<float>(v.size() == 5 ? v[4] : 0), clr, st);
    // K is checked here because CMYCLR never sees it; any status other than 0 leads to the throw
    // below.
    if (st == 0 && (v[3] < 0 || v[3] > 100)) st = -4;
    if (st == 0) {
      // Only an accepted colour is unpacked, given its K and packed again. K is kept in steps of
      // 1/320 percent: 50 becomes 16000 and the largest, 100, becomes 32000, which still fits 16
      // bits.
      clrvalues c = clr_unpack(clr);
      c.k = static_cast<int16_t>(v[3] * 320.0);
      clr_pack(c, clr);
    }
  } else {
    throw Bad{"not a colour: " + s};
  }
  if (st != 0) throw Bad{"bad colour: " + s};
}

// The next record of symbol `sym` in a table whose records stand together.
template <class Table>
auto& next_record(Table& t, int sym) {
  // Records are numbered from 1, so an index of 0 or less means the symbol has none yet. The index
  // holds the symbol's first record and the others must follow it directly: with lines for symbols
  // 3, 3, 5 and 3, the fourth throws because the last record belongs to 5. The record is counted
  // before its fields are read, so it stays in the table when a field is refused.
  if (sym < 1 || sym > SYM_MAXSYM) throw Bad{"symbol number out of range"};
  if (t.count >= SYM_MAXREC) throw Bad{"the table is full"};
  if (t.index[sym] > 0 && t.rec[t.count].owner != sym) throw Bad{"records of a symbol must stand together"};
  auto& r = t.rec[++t.count];
  r = {};
  r.owner = sym;
  if (t.index[sym] <= 0) t.index[sym] = t.count;
  return r;
}

// Sets one field of a line record by name; when a line gives a field twice, the later one wins.
void line_field(clnrec& r, const std::string& f, const std::string& v) {
  // These convert only when called, in the branch that wants a number. Converting `v` up front
  // would throw for values such as pen:3 or a pattern. An integer field drops a fraction: 2.7
  // gives 2.
  const auto i = [&] { return static_cast<int32_t>(number(v)); };
  const auto x = [&] { return static_cast<float>(number(v)); };
  if (f == "line_type") r.type = i();
  else if (f == "colour") colour(v, r.colour);
  else if (f == "parameter") r.param = i();
  else if (f == "pen_width") r.pen = x();
  else if (f == "width") r.width = x();
  else if (f == "inner_width") r.inner = x();
  else if (f == "interval") r.interval = x();
  else if (f == "offset") r.offset = x();
  else if (f == "pattern") {
    // The length is tested first because the field is exactly 16 characters with no terminating
    // zero. A shorter pattern is filled up with blanks: "AB" is stored as AB and 14 blanks.
    if (v.size() > 16) throw Bad{"a pattern has at most 16 characters"};
    std::memset(r.pattern, ' ', 16);
    std::memcpy(r.pattern, v.data(), v.size());
  } else if (f == "second_lengths") {
    const std::vector<double> p = numbers(v, 2, 2);
    r.second[0] = static_cast<float>(p[0]), r.second[1] = static_cast<float>(p[1]);
  } else if (f == "cap") r.cap = i();
  else if (f == "join") r.join = i();
  else if (f == "angle") r.angle = x();
  else if (f == "offset_parameter") r.offparam = x();
  else if (f == "adjust_percentage") r.adjust = x();
  else throw Bad{"unknown line field " + f};
}

// Works as line_field does, for marker records. The size is given as two separate fields, size_x
// and size_y, while the displacement is one pair.
void marker_field(cmkrec& r, const std::string& f, const std::string& v) {
  const auto i = [&] { return static_cast<int32_t>(number(v)); };
  const auto x = [&] { return static_cast<float>(number(v)); };
  if (f == "font") r.font = i();
  else if (f == "character") r.character = i();
  else if (f == "colour") colour(v, r.colour);
  else if (f == "size_x") r.size[0] = x();
  else if (f == "size_y") r.size[1] = x();
  else if (f == "angle") r.angle = x();
  else if (f == "displacement") {
    const std::vector<double> p = numbers(v, 2, 2);
    r.disp[0] = static_cast<float>(p[0]), r.disp[1] = static_cast<float>(p[1]);
  } else if (f == "pen_width") r.pen = x();
  else if (f == "cap") r.cap = i();
  else if (f == "join") r.join = i();
  else if (f == "mask_kind") r.mask = i();
  else if (f == "mask_margin") r.margin = x();
  else if (f == "mask_colour") colour(v, r.maskcolour);
  else throw Bad{"unknown marker field " + f};
}

// A pair a,b into two floats.
void pair_of(const std::string& v, float* out) {
  const std::vector<double> p = numbers(v, 2, 2);
  out[0] = static_cast<float>(p[0]), out[1] = static_cast<float>(p[1]);
}

// Works as line_field does, for a slot of the text table; size and gaps are pairs and need both
// values.
void text_field(ctxslot& r, const std::string& f, const std::string& v) {
  const auto i = [&] { return static_cast<int32_t>(number(v)); };
  const auto x = [&] { return static_cast<float>(number(v)); };
  const auto pair = [&](float* out) { pair_of(v, out); };
  if (f == "font") r.font = i();
  else if (f == "size") pair(r.size);
  else if (f == "gaps") pair(r.gap);
  else if (f == "angle") r.angle = x();
  else if (f == "slant") r.slant = x();
  else if (f == "kind") r.kind = i();
  else if (f == "spacing") r.spacing = i();
  else if (f == "colour") colour(v, r.colour);
  else if (f == "pen_width") r.pen = x();
  else if (f == "cap") r.cap = i();
  else if (f == "join") r.join = i();
  else if (f == "mask_kind") r.mask = i();
  else if (f == "mask_margin") r.mask_margin = x();
  else if (f == "mask_colour") colour(v, r.mask_colour);
  else if (f == "direction") r.direction = i();
  else throw Bad{"unknown text field " + f};
}

// A text symbol is one slot of the text table.
ctxslot& text_slot(int sym, int layer) {
  // Slots are counted from 1, so an index above 0 marks a symbol as defined. Unlike lines and
  // markers, a second record for the same symbol is refused, not appended.
  CtxCmn& t = ctxcmn();
  if (sym < 1 || sym > CTX_MAXSYM) throw Bad{"symbol number out of range"};
  if (layer != 1) throw Bad{"a text symbol has one record, layer 1"};
  if (t.index[sym] > 0) throw Bad{"text symbol " + std::to_string(sym) + " is defined already"};
  if (t.count >= CTX_MAXSYM) throw Bad{"the table is full"};
  ctxslot& r = t.slot[++t.count];
  r = {};
  r.owner = sym;
  t.index[sym] = t.count;
  return r;
}

// Fills the layer that shade_record holds locally, so a field refused here leaves the shade table
// as it was.
void shade_field(cshlayer& r, const std::string& f, const std::string& v) {
  const auto i = [&] { return static_cast<int32_t>(number(v)); };
  const auto x = [&] { return static_cast<float>(number(v)); };
  const auto pair = [&](float* out) { pair_of(v, out); };
  if (f == "type") r.type = i();
  else if (f == "pattern") r.pattern = i();
  else if (f == "colour") colour(v, r.colour);
  else if (f == "dash") r.dash = i();
  else if (f == "marker_font") r.markerFont = i();
  else if (f == "angle") r.angle = x();
  else if (f == "width") pair(r.width);
  else if (f == "gap") pair(r.gap);
  else if (f == "offset") pair(r.offset);
  else if (f == "marker_angle") r.markerAngle = x();
  else if (f == "marker_offset") pair(r.markerOffset);
  else if (f == "pen_width") r.penWidth = x();
  else if (f == "cap") r.cap = i();
  else if (f == "join") r.join = i();
  else if (f == "background") colour(v, r.background);
  else if (f == "tile") {
    // Same layout as a line pattern: 16 characters, filled up with blanks, no terminating zero.
    // The blanks also wipe the NONE that shade_record put there.
    if (v.size() > 16) throw Bad{"a tile name has at most 16 characters"};
    std::memset(r.tile, ' ', 16);
    std::memcpy(r.tile, v.data(), v.size());
  } else throw Bad{"unknown shade field " + f};
}

// A shade layer: hardware colour 1 on background 0, no tile, then the fields.
void shade_record(int sym, int layer, const std::vector<std::pair<std::string, std::string>>& fields) {
  // The defaults go in before the fields, so that a given colour, background or tile replaces
  // them.
  cshlayer r;
  int st = 0;
  HDWCLR(1, r.colour, st);
  HDWCLR(0, r.background, st);
  std::memcpy(r.tile, "NONE            ", 16);
  for (const auto& f : fields) shade_field(r, f.first, f.second);
  // CSHPUT takes the layer as a row of words, hence the conversion; a status other than 0 from it
  // becomes the reason of the failure.
  int32_t words[CSH_WORDS];
  csh_to_words(r, words);
  CSHPUT(sym, layer, words, st);
  if (st != 0) throw Bad{"the shade table refused the record (" + std::to_string(st) + ")"};
}

}  // namespace

std::string load_symbol_set(const std::string& text) {
  std::stringstream in(text);
  std::string line;
  int number_of_line = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the reported number is the one an editor shows.
    ++number_of_line;
    std::stringstream words(line);
    std::string kind, sym, layer;
    if (!(words >> kind) || kind[0] == '#') continue;
    try {
      if (!(words >> sym >> layer)) throw Bad{"a record wants KIND N LAYER"};
      const int n = static_cast<int>(number(sym));
      const int lay = static_cast<int>(number(layer));
      std::vector<std::pair<std::string, std::string>> fields;
      for (std::string w; words >> w;) {
        // Only the first = divides, so a value may hold more of them: a=b=c gives the name a and
        // the value b=c. A value cannot hold blanks, as the line is split at them.
        const size_t eq = w.find('=');
        if (eq == std::string::npos) throw Bad{"a field is name=value: " + w};
        fields.push_back({w.substr(0, eq), w.substr(eq + 1)});
      }
      // Lines, markers and texts draw in hardware colour 1 unless a colour
      // is given, as shade layers do.
      int st = 0;
      if (kind == "line") {
        clnrec& r = next_record(clncmn(), n);
        r.layer = lay;
        // Has to come after next_record, which clears the record, and before the fields, which may
        // set another colour.
        HDWCLR(1, r.colour, st);
        for (auto& [f, v] : fields) line_field(r, f, v);
      } else if (kind == "marker") {
        cmkrec& r = next_record(cmkcmn(), n);
        HDWCLR(1, r.colour, st);
        for (auto& [f, v] : fields) marker_field(r, f, v);
      } else if (kind == "shade") {
        shade_record(n, lay, fields);
      } else if (kind == "text") {
        ctxslot& r = text_slot(n, lay);
        HDWCLR(1, r.colour, st);
        for (auto& [f, v] : fields) text_field(r, f, v);
      } else {
        throw Bad{"records of kind " + kind + " are not loaded here"};
      }
    } catch (const Bad& b) {
      return "line " + std::to_string(number_of_line) + ": " + b.why;
    }
  }
  // Reached only when no line failed; the empty text is the sign of success.
  return {};
}
