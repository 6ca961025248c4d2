// CGM interpreter, clear-text encoding: element names and their table, the
// character classes, tokens, skipping an element's rest, the integer, real,
// keyword, colour-list, point-list and string readers with the keyword
// table, and METAFILE ELEMENT LIST of the clear-text and binary encodings.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {

// Reads clear-text elements from a buffer that is refilled as the position moves through it. peek
// and advance handle single characters, cgx_clear_separators and cgx_clear_token build words on
// them, and the typed readers turn words into numbers or keyword values. They share element_end in
// the context: it is set when a terminator is reached, but the terminator stays unread until
// cgx_clear_header steps over it and reads the next name. So the header comes before an element's
// parameters, and cgx_clear_skip brings a partly read element to its terminator. The two
// element-list functions check what is listed and store nothing.
struct Name {
  const char* name;
  int cls, id;
};

// Searched in order: the most frequent elements first.
constexpr Name kNames[] = {
    {"LINE", 4, 1},           {"POLYGON", 4, 7},         {"LINECOLR", 5, 4},       {"FILLCOLR", 5, 23},
    {"LINEWIDTH", 5, 3},      {"LINETYPE", 5, 2},        {"INTSTYLE", 5, 22},      {"EDGECOLR", 5, 29},
    {"TEXT", 4, 4},           {"BEGMF", 0, 1},           {"ENDMF", 0, 2},          {"BEGPIC", 0, 3},
    {"BEGPICBODY", 0, 4},     {"ENDPIC", 0, 5},          {"BEGSEG", 0, 6},         {"ENDSEG", 0, 7},
    {"MFVERSION", 1, 1},      {"MFDESC", 1, 2},          {"VDCTYPE", 1, 3},        {"INTEGERPREC", 1, 4},
    {"REALPREC", 1, 5},       {"INDEXPREC", 1, 6},       {"COLRPREC", 1, 7},       {"COLRINDEXPREC", 1, 8},
    {"MAXCOLRINDEX", 1, 9},   {"COLRVALUEEXT", 1, 10},   {"MFELEMLIST", 1, 11},    {"BEGMFDEFAULTS", 1, 12},
    {"ENDMFDEFAULTS", 1, 255}, {"FONTLIST", 1, 13},      {"CHARSETLIST", 1, 14},   {"CHARCODING", 1, 15},
    {"NAMEPREC", 1, 16},      {"SEGPRIEXT", 1, 18},      {"SCALEMODE", 2, 1},      {"COLRMODE", 2, 2},
    {"LINEWIDTHMODE", 2, 3},  {"MARKERSIZEMODE", 2, 4},  {"EDGEWIDTHMODE", 2, 5},  {"VDCEXT", 2, 6},
    {"BACKCOLR", 2, 7},       {"LINEEDGETYPEDEF", 2, 17}, {"VDCINTEGERPREC", 3, 1}, {"VDCREALPREC", 3, 2},
    {"AUXCOLR", 3, 3},        {"TRANSPARENCY", 3, 4},    {"CLIPRECT", 3, 5},       {"CLIP", 3, 6},
    {"INCRLINE", 4, 20},      {"DISJTLINE", 4, 2},       {"INCRDISJTLINE", 4, 21}, {"MARKER", 4, 3},
    {"INCRMARKER", 4, 22},    {"RESTRTEXT", 4, 5},       {"APNDTEXT", 4, 6},       {"INCRPOLYGON", 4, 23},
    {"POLYGONSET", 4, 8},     {"INCRPOLYGONSET", 4, 24}, {"CELLARRAY", 4, 9},      {"GDP", 4, 10},
    {"RECT", 4, 11},          {"CIRCLE", 4, 12},         {"ARC3PT", 4, 13},        {"ARC3PTCLOSE", 4, 14},
    {"ARCCTR", 4, 15},        {"ARCCTRCLOSE", 4, 16},    {"ELLIPSE", 4, 17},       {"ELLIPARC", 4, 18},
    {"ELLIPARCCLOSE", 4, 19}, {"POLYBEZIER", 4, 26},     {"LINEINDEX", 5, 1},      {"MARKERINDEX", 5, 5},
    {"MARKERTYPE", 5, 6},     {"MARKERSIZE", 5, 7},      {"MARKERCOLR", 5, 8},     {"TEXTINDEX", 5, 9},
    {"TEXTFONTINDEX", 5, 10}, {"TEXTPREC", 5, 11},       {"CHAREXPAN", 5, 12},     {"CHARSPACE", 5, 13},
    {"TEXTCOLR", 5, 14},      {"CHARHEIGHT", 5, 15},     {"CHARORI", 5, 16},       {"TEXTPATH", 5, 17},
    {"TEXTALIGN", 5, 18},     {"CHARSETINDEX", 5, 19},   {"ALTCHARSETINDEX", 5, 20}, {"FILLINDEX", 5, 21},
    {"HATCHINDEX", 5, 24},    {"PATINDEX", 5, 25},       {"EDGEINDEX", 5, 26},     {"EDGETYPE", 5, 27},
    {"EDGEWIDTH", 5, 28},     {"EDGEVIS", 5, 30},        {"FILLREFPT", 5, 31},     {"PATTABLE", 5, 32},
    {"PATSIZE", 5, 33},       {"COLRTABLE", 5, 34},      {"ASF", 5, 35},           {"LINEJOIN", 5, 38},
    {"EDGEJOIN", 5, 45},      {"ESCAPE", 6, 1},          {"MESSAGE", 7, 1},        {"APPLDATA", 7, 2},
    {"COPYSEG", 8, 1},        {"INHFILTER", 8, 2},       {"CLIPINH", 8, 3},        {"SEGTRAN", 8, 4},
    {"SEGHIGHL", 8, 5},       {"SEGDISPPRI", 8, 6},      {"SEGPICKPRI", 8, 7},     {"DRAWINGPLUS", -1, 1},
    {"DRAWINGSET", -1, 0},
};
// The count stops the build when a row is added or lost, so it changes together with the table.
// Rows are upper case, without "_" or "$" and at most 15 letters long, because names are compared
// in that form.
static_assert(std::size(kNames) == 113, "clear-text element names");

// Enumerated keywords, first match in table order.
constexpr CgxKeyword kKeywords[] = {
    {"INTEGER", 0}, {"REAL", 1}, {"ABSTRACT", 0}, {"METRIC", 1}, {"INDEXED", 0}, {"DIRECT", 1}, {"ABS", 0},
    {"SCALED", 1}, {"OFF", 0}, {"ON", 1}, {"NOTFINAL", 0}, {"FINAL", 1}, {"INVIS", 0}, {"VIS", 1},
    {"CLOSEINVIS", 2}, {"CLOSEVIS", 3}, {"PIE", 0}, {"CHORD", 1}, {"STRING", 0}, {"CHAR", 1}, {"STROKE", 2},
    {"NORMHORIZ", 0}, {"LEFT", 1}, {"CTR", 2}, {"RIGHT", 3}, {"CONTHORIZ", 4}, {"NORMVERT", 0}, {"TOP", 1},
    {"CAP", 2}, {"HALF", 3}, {"BASE", 4}, {"BOTTOM", 5}, {"CONTVERT", 6}, {"HOLLOW", 0}, {"SOLID", 1},
    {"PAT", 2}, {"HATCH", 3}, {"EMPTY", 4}, {"INDIV", 0}, {"BUNDLED", 1}, {"LINETYPE", 0}, {"LINEWIDTH", 1},
    {"LINECOLR", 2}, {"MARKERTYPE", 3}, {"MARKERSIZE", 4}, {"MARKERCOLR", 5}, {"TEXTFONTINDEX", 6},
    {"TEXTPREC", 7}, {"CHAREXPAN", 8}, {"CHARSPACE", 9}, {"TEXTCOLR", 10}, {"INTSTYLE", 11}, {"FILLCOLR", 12},
    {"HATCHINDEX", 13}, {"PATINDEX", 14}, {"EDGETYPE", 15}, {"EDGEWIDTH", 16}, {"EDGECOLR", 17}, {"ALL", 511},
    {"ALLLINE", 510}, {"ALLMARKER", 509}, {"ALLTEXT", 508}, {"ALLFILL", 507}, {"ALLEDGE", 506},
    {"NOACTION", 0}, {"ACTION", 1}, {"BASIC7BIT", 0}, {"BASIC8BIT", 1}, {"EXTD7BIT", 2}, {"EXTD8BIT", 3},
    {"STD94", 0}, {"STD96", 1}, {"STD94MULTIBYTE", 2}, {"STD96MULTIBYTE", 3}, {"COMPLETECODE", 4}, {"UP", 2},
    {"DOWN", 3}, {"LINEINDEX", 0}, {"LINETYPE", 1}, {"LINEWDTH", 2}, {"LINECOLR", 3}, {"LINECLIPMODE", 4},
    {"MARKERINDEX", 5}, {"MARKERYPE", 6}, {"MARKERZ", 7}, {"MARKEROLR", 8}, {"MARKERLMOD", 9},
    {"TEXTINDEX", 10}, {"TEXTFONTINDEX", 11}, {"TEXTPREC", 12}, {"CHAREXPAN", 13}, {"CHARSPACE", 14},
    {"TEXTCOLR", 15}, {"CHARHEIGHT", 16}, {"CHARORI", 17}, {"TEXTPATH", 18}, {"TEXTALIGN", 19},
    {"FILLINDEX", 20}, {"INTSTYLE", 21}, {"FILLCOLR", 22}, {"HATCHINDEX", 23}, {"PATINDEX", 24},
    {"EDGEINDEX", 25}, {"EDGETYPE", 26}, {"EDGEWIDTH", 27}, {"EDGECOLR", 28}, {"EDGEVIS", 29},
    {"EDGECLIPMODE", 30}, {"FILLREFPT", 31}, {"PATSIZE", 32}, {"AUXCOLR", 33}, {"TRANSPARENCY", 34},
    {"LINEATTR", 35}, {"MARKERATTR", 36}, {"TEXPRESANDPLACEMATTR", 37}, {"TEXTPLACEMANDORIATTR", 38},
    {"FILLATTR", 39}, {"EDGEATTR", 40}, {"PATATTR", 41}, {"OUTPUTCTRL", 42}, {"PICKID", 43},
    {"ALLATTRCTRL", 44}, {"ALLINH", 45}, {"LINETYPEASF", 46}, {"LINEWIDTHASF", 47}, {"LINECOLRASF", 48},
    {"MARKERTYPEASF", 49}, {"MARKERSIZEASF", 50}, {"MARKERCOLRASF", 51}, {"TEXTFONTINDEXASF", 52},
    {"TEXTPRECASF", 53}, {"CHAREXPANASF", 54}, {"CHARSPACEASF", 55}, {"TEXTCOLRASF", 56}, {"INTSTYLEASF", 57},
    {"FILLCOLRASF", 58}, {"HATCHINDEXASF", 59}, {"PATINDEXASF", 60}, {"EDGETYPEASF", 61},
    {"EDGEWIDTHASF", 62}, {"EDGECOLRASF", 63}, {"ALLLINE", 64}, {"ALLMARKER", 65}, {"ALLTEXT", 66},
    {"ALLFILL", 67}, {"ALLEDGE", 68}, {"ALL", 69}, {"MITRELIMIT", 70}, {"LINECAP", 71}, {"LINEJOIN", 72},
    {"LINETYPECONT", 73}, {"LINETYPEINITOFFSET", 74}, {"TEXTSCORETYPE", 75}, {"RESTRTEXTTYPE", 76},
    {"INTERPOLATEDINTERIOR", 77}, {"EDGECAP", 78}, {"EDGEJOIN", 79}, {"EDGETYPECONT", 80},
    {"EDGETYPEINITOFFSET", 81}, {"SYMBOLLIBINDEX", 82}, {"SYMBOLCOLR", 83}, {"SYMBOLSIZE", 84},
    {"SYMBOLORI", 85}, {"SYMBOLATTR", 86}, {"STLIST", 0}, {"SEG", 1}, {"NO", 0}, {"YES", 1},
    {nullptr, -1},
};
// The table is handed on without its length, so the null row has to stay last. Several words occur
// twice with different values, such as LINETYPE with 0 and later 1, so moving rows can change what
// a word reads as.
static_assert(std::size(kKeywords) == 169, "168 keywords and the end mark");

// Characters past this length are still consumed but no longer stored, so a long run without
// delimiters cannot grow a token without bound.
constexpr size_t kTokenMax = 256;

bool white(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f'; }
bool quote(int c) { return c == '\'' || c == '"'; }
bool terminator(int c) { return c == '/' || c == ';'; }
// Quotes and "%" end a token too, so a string or a comment may follow a word directly, with no
// white space between.
bool delimiter(int c) { return white(c) || terminator(c) || quote(c) || c == ',' || c == '%' || c == '(' || c == ')'; }

// Looks at the character at the position without consuming it; a caller that accepts it calls
// advance. A nonzero result is the code from the refill, and c is then left as it was.
int peek(CgxContext& cx, int& c) {
  // A loop and not a single test, because a refill may succeed and still leave the position at or
  // past the end of the buffer.
  while (cx.cbpont >= cx.buffer_bits) {
    int st = 0;
    cgx_fill_buffer(cx, st);
    if (st) return st;
  }
  // The position counts bits, so it is divided by 8 to index bytes. This holds only while the
  // position stands on a byte boundary, which advance keeps by adding 8.
  c = static_cast<int>(cx.record[cx.cbpont >> 3]);
  return 0;
}

void advance(CgxContext& cx) { cx.cbpont += 8; }

// Byte offset in the whole data: position 40 in a buffer that starts at offset 1000 gives 1005.
long offset_here(const CgxContext& cx) { return cx.cbpont / 8 + cx.buffer_offset; }

// Up to `count` tokens turned into values by `parse` (0 or a code); an
// empty token ends the list, or reads as a value when `empty_counts`.
template <typename T, typename Parse>
int read_tokens(CgxContext& cx, int count, T* out, int& n, bool empty_counts, Parse parse) {
  n = 0;
  // After the terminator every token is empty, and for integers an empty token is a value, so
  // without this test each further read would deliver another 0.
  if (cx.element_end) return 0;
  std::string t;
  for (int k = 0; k < count; ++k) {
    int st = 0;
    cgx_clear_token(cx, t, st);
    if (st) return st;
    // With empty_counts false, "5 ;" gives one value. With it true, the same text gives 5 and then
    // 0, because the space ends the first token before the terminator is seen.
    if (t.empty() && !empty_counts) break;
    if ((st = parse(t, out[n])) != 0) return st;
    ++n;
    // The terminator right after a token has already set element_end, so "5;" gives one value
    // whatever empty_counts says.
    if (cx.element_end) break;
  }
  return 0;
}

// Integers in base 10 or "base#digits"; an empty token reads as 0.
int parse_int(const std::string& t, long& out) {
  // In "16#FF" the digits before "#" are read in base 10 and become the base, then v starts again
  // from 0 and ends as 255. The sign is taken only from the first character and applied at the
  // end.
  long v = 0, base = 10, sign = 1;
  size_t i = 0;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) sign = t[i++] == '-' ? -1 : 1;
  for (; i < t.size(); ++i) {
    int c = static_cast<unsigned char>(t[i]);
    if (c == '#') {
      base = v;
      v = 0;
      continue;
    }
    // Only upper-case A to F count as digits above 9. Anything else becomes 99, which the base
    // test then rejects, as it does an 8 in base 8.
    long d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base) return -13;
    v = v * base + d;
    // The size is tested before the sign is applied, so the lowest value accepted is -INT_MAX.
    if (v > INT_MAX) return -13;  // beyond the integer range
  }
  out = sign * v;
  return 0;
}

// Works in one pass, with part choosing what a digit belongs to. "-1.5E-3" gives whole 1, frac
// 0.5, msign -1, esign -1 and exp 3, so the result is -0.0015. Parts that are absent keep their
// starting values, so "12" reads as 12.
int parse_real(const std::string& t, float& out) {
  double whole = 0, frac = 0, scale = 0.1, msign = 1, esign = 1;
  long exp = 0;
  int part = 0;  // 0 whole, 1 fraction, 2 exponent
  for (char ch : t) {
    int c = static_cast<unsigned char>(ch);
    // A sign belongs to the exponent once "E" has been seen and to the number before that.
    if (c == '+' || c == '-') {
      (part == 2 ? esign : msign) = c == '-' ? -1 : 1;
    } else if (c == '.') {
      part = 1;
      scale = 0.1;
    } else if (c == 'E' || c == 'e') {
      part = 2;
    } else if (c >= '0' && c <= '9') {
      int d = c - '0';
      if (part == 0)
        whole = whole * 10 + d;
      else if (part == 1)
        frac += d * scale, scale *= 0.1;
      else if (exp < 100000)
        exp = exp * 10 + d;
    } else {
      return -13;
    }
  }
  out = cgx_to_float((whole + frac) * msign * std::pow(10.0, esign * static_cast<double>(exp)));
  return 0;
}

// Integers count empty tokens as 0, while reals and keywords end their list at one.
int read_ints(CgxContext& cx, int count, long* out, int& n) { return read_tokens(cx, count, out, n, true, parse_int); }

int read_reals(CgxContext& cx, int count, float* out, int& n) {
  return read_tokens(cx, count, out, n, false, parse_real);
}

// Keywords: upper-cased, compared on 28 characters; RIGHT is 0 in TEXT PATH.
int read_keywords(CgxContext& cx, int count, long* out, int& n) {
  return read_tokens(cx, count, out, n, false, [&cx](std::string t, long& out_value) {
    cgx_upcase(t);
    if (t.size() > 28) t.resize(28);
    int v = cgx_keyword_index(kKeywords, t.c_str());
    if (v < 0) return -16;
    // The table gives RIGHT as 3, its value for text alignment. In TEXT PATH 3 is DOWN, so the
    // word is remapped here by the current element, which cgx_clear_header has set.
    if (cx.cdopcl == 5 && cx.cdopid == 17 && t == "RIGHT") v = 0;
    out_value = v;
    return 0;
  });
}

void copy_longs(const long* in, int n, float* out) {
  for (int k = 0; k < n; ++k) out[k] = static_cast<float>(in[k]);
}

// Integers or keywords one at a time, into reals (a reader stops at the
// element's end exactly as a read of all of them would).
int typed_longs(CgxContext& cx, bool keywords, int count, float* values, int& n) {
  n = 0;
  while (n < count) {
    long v = 0;
    int got = 0;
    int st = keywords ? read_keywords(cx, 1, &v, got) : read_ints(cx, 1, &v, got);
    if (st) return st;
    // Nothing read means the element has ended, or for keywords also that a quote is next. The
    // values gathered so far are kept.
    if (got == 0) break;
    values[n++] = static_cast<float>(v);
  }
  return 0;
}

// The metafile's VDC type selects the reader: 1 means reals, otherwise the coordinate is read as
// an integer and converted.
int one_coordinate(CgxContext& cx, float& v, int& got) {
  if (cx.desc.vdc_type == 1) return read_reals(cx, 1, &v, got);
  long i = 0;
  int st = read_ints(cx, 1, &i, got);
  v = static_cast<float>(i);
  return st;
}

int point_list(CgxContext& cx, int count, float* values, int& n) {
  n = 0;
  while (n < count) {
    int st = 0;
    // Separators are skipped before each coordinate so that a terminator or a quote is noticed
    // here. Otherwise the integer reader would take the empty token in front of it as a coordinate
    // of 0, and "1 2 ;" would give three values.
    int c = cgx_clear_separators(cx, st);
    if (st) return st;
    if (cx.element_end || quote(c)) break;
    int got = 0;
    if ((st = one_coordinate(cx, values[n], got)) != 0) return st;
    if (got == 0) break;
    ++n;
  }
  return 0;
}

// Writes each colour as a leading 1 followed by its components, so a direct colour fills four
// values and an indexed one two. With room for 8 values, direct mode reads at most two colours.
int colour_list(CgxContext& cx, int count, float* values, int& n) {
  const int comps = cx.desc.colour_mode == 1 ? 3 : 1;
  n = 0;
  while (count - n >= comps + 1) {
    int st = 0;
    cgx_clear_separators(cx, st);
    if (st) return st;
    if (cx.element_end) break;
    long c[3] = {};
    for (int k = 0; k < comps; ++k) {
      int got = 0;
      if ((st = read_ints(cx, 1, &c[k], got)) != 0) return st;
      // The element ended inside a colour. n has not moved yet, so the incomplete colour is not
      // counted.
      if (got == 0) return 0;
    }
    values[n] = 1;
    copy_longs(c, comps, values + n + 1);
    n += comps + 1;
    // Looks past the separators after a colour, so that element_end is already set on return when
    // this was the last one, even with spaces before the terminator.
    cgx_clear_separators(cx, st);
    if (st) return st;
    if (cx.element_end) break;
  }
  return 0;
}

// Steps over a quoted string whose opening quote is at the position.
int skip_quoted(CgxContext& cx) {
  int q = 0, c = 0;
  if (int st = peek(cx, q)) return st;
  advance(cx);
  for (;;) {
    if (int st = peek(cx, c)) return st;
    advance(cx);
    if (c != q) continue;
    // Whether a quote closes the string depends on the character after it. If the data ends there,
    // the string is complete, so the end is not reported as an error.
    int st = peek(cx, c);
    if (st == -24) return 0;
    if (st) return st;
    if (c != q) return 0;
    advance(cx);  // a doubled quote stands for one
  }
}

}  // namespace

float cgx_to_float(double v) {
  // Converting a finite double outside the float range is undefined in C++, so such values become
  // an infinity of the same sign first. Infinities and NaN go through the plain conversion.
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(v);
}

bool cgx_clear_lookup(const std::string& name, int& cls, int& id) {
  std::string n = name;
  cgx_upcase(n);
  // The name is cut to 15 letters, the length of the longest table names, so a longer word matches
  // when its first 15 letters do: ALTCHARSETINDEXES finds ALTCHARSETINDEX. cls and id are left
  // alone when nothing matches.
  if (n.size() > 15) n.resize(15);
  for (const Name& e : kNames)
    if (n == e.name) {
      cls = e.cls;
      id = e.id;
      return true;
    }
  return false;
}

// Returns the next significant character without consuming it, or 0 with status set when the data
// fails. Parentheses and null bytes are skipped like white space, so grouping of points has no
// effect on the values read.
int cgx_clear_separators(CgxContext& cx, int& status) {
  status = 0;
  for (;;) {
    int c = 0;
    if ((status = peek(cx, c)) != 0) return 0;
    if (white(c) || c == ',' || c == '(' || c == ')' || c == 0) {
      advance(cx);
      continue;
    }
    if (c == '%') {  // a comment up to the next "%"
      advance(cx);
      do {
        if ((status = peek(cx, c)) != 0) return 0;
        advance(cx);
      } while (c != '%');
      continue;
    }
    // Only the flag is set. The terminator stays at the position, so calling this again gives the
    // same answer and cannot run into the next element.
    if (terminator(c)) cx.element_end = true;
    return c;
  }
}

// Leaves the token empty at a terminator or a quote, and only element_end tells the two apart. The
// delimiter that ends a token is not consumed.
void cgx_clear_token(CgxContext& cx, std::string& token, int& status) {
  token.clear();
  int c = cgx_clear_separators(cx, status);
  if (status || cx.element_end || quote(c)) return;
  // Noted after the separators, so it is the offset of the token's first character;
  // cgx_clear_header takes it as the element's offset.
  cx.token_offset = offset_here(cx);
  for (;;) {
    int st = peek(cx, c);
    if (st) {
      if (!(st == -24 && !token.empty())) status = st;  // the data's end ends a token
      return;
    }
    if (delimiter(c)) {
      if (terminator(c)) cx.element_end = true;
      return;
    }
    advance(cx);
    // These characters are dropped wherever they stand, so "LINE_COLR" and "LINECOLR" are the same
    // token.
    if (c == '_' || c == '$') continue;
    if (token.size() < kTokenMax) token += static_cast<char>(c);
  }
}

// Expects the previous element to have been read or skipped up to its terminator; otherwise a
// leftover parameter would be taken for a name. Class, id and offset in the context change only
// when the name is known.
void cgx_clear_header(CgxContext& cx, int& status) {
  std::string name;
  do {
    // Consumes the terminator left by the previous element. The loop repeats for empty elements,
    // so ";;" before a name is passed over. A quote in place of a name leaves the name empty
    // without element_end, ends the loop and gives -2.
    if (cx.element_end) {
      advance(cx);
      cx.element_end = false;
    }
    cgx_clear_token(cx, name, status);
    if (status) return;
  } while (name.empty() && cx.element_end);
  int cls = 0, id = 0;
  if (!cgx_clear_lookup(name, cls, id)) {
    status = -2;
    return;
  }
  cx.cdopcl = cls;
  cx.cdopid = id;
  cx.element_offset = cx.token_offset;
}

void cgx_clear_skip(CgxContext& cx, int& status) {
  status = 0;
  std::string t;
  while (!cx.element_end) {
    int c = cgx_clear_separators(cx, status);
    if (status || cx.element_end) return;
    // Strings are stepped over whole, because a "/" or ";" inside the quotes must not end the
    // element.
    if (quote(c)) {
      if ((status = skip_quoted(cx)) != 0) return;
      continue;
    }
    cgx_clear_token(cx, t, status);
    if (status) return;
  }
}

// Leaves in status either an error code or the number of values read, which may be less than
// count: three reals asked of "1.5 2;" give 2. A type with no case here reads nothing and gives 0.
void cgx_clear_params(CgxContext& cx, int type, int count, float* values, int& status) {
  int n = 0, st = 0;
  switch (type) {
    case kCgxCI:
    case kCgxIX:
    case kCgxI:
    case kCgxName: st = typed_longs(cx, false, count, values, n); break;
    case kCgxCD:
    case kCgxR:
    case kCgxFloat: st = read_reals(cx, count, values, n); break;
    case kCgxE: st = typed_longs(cx, true, count, values, n); break;
    case kCgxVDC:
      if (cx.desc.vdc_type == 1)
        st = read_reals(cx, count, values, n);
      else
        st = typed_longs(cx, false, count, values, n);
      break;
    case kCgxPoint:
    case kCgxIncrPoint: st = point_list(cx, count, values, n); break;
    case kCgxColourList: st = colour_list(cx, count, values, n); break;
    default: break;
  }
  status = st ? st : n;
}

// Status is 1 when a string was read and 0 when the element has none at this point, so an empty
// string differs from a missing one although both have length 0.
void cgx_clear_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status) {
  length = 0;
  status = 0;
  int c = 0;
  if (!cx.string_open) {
    c = cgx_clear_separators(cx, status);
    if (status || cx.element_end || !quote(c)) return;
    cx.quote = c;
    advance(cx);
    cx.string_open = true;
    cx.quote_pending = false;
  }
  for (;;) {
    int st = peek(cx, c);
    // A quote seen just before the data's end was the closing one, so this counts as success. An
    // end without a pending quote is an error.
    if (st == -24 && cx.quote_pending) break;  // closed at the data's end
    if (st) {
      cx.string_open = false;
      status = st;
      return;
    }
    // A quote is held back until the next character is known. In 'it''s' the second of the two
    // middle quotes matches, so one quote is stored and reading goes on; after the last quote
    // another character follows, which ends the string and stays unread.
    if (cx.quote_pending) {
      cx.quote_pending = false;
      if (c != cx.quote) break;
      advance(cx);
    } else {
      advance(cx);
      if (c == cx.quote) {
        cx.quote_pending = true;
        continue;
      }
    }
    // The string is consumed to its closing quote even when the buffer is full, so the position is
    // right for the next parameter. With a null buffer the characters are only counted, up to
    // capacity.
    if (length < capacity) {
      if (buffer) buffer[length] = c;
      ++length;
    }
  }
  cx.string_open = false;
  status = 1;
}

// Wants one quoted string of element names and gives -12 without it. The names are read here
// directly, since cgx_clear_token stops at a quote; an unknown name ends the check with -2.
void cgx_clear_element_list(CgxContext& cx, int& status) {
  int q = cgx_clear_separators(cx, status);
  if (status) return;
  if (cx.element_end || !quote(q)) {
    status = -12;
    return;
  }
  advance(cx);
  std::string name;
  for (;;) {
    int c = 0;
    // Names inside the quotes: white space and commas between them.
    do {
      if ((status = peek(cx, c)) != 0) return;
      if (white(c) || c == ',') advance(cx);
    } while (white(c) || c == ',');
    if (c == q) {
      advance(cx);
      break;
    }
    name.clear();
    for (;;) {
      // The data's end inside the quotes is an error here, even after a name has begun, because
      // the closing quote is still due.
      if ((status = peek(cx, c)) != 0) return;
      if (c == q || white(c) || c == ',') break;
      advance(cx);
      if (c != '_' && c != '$' && name.size() < kTokenMax) name += static_cast<char>(c);
    }
    int cls = 0, id = 0;
    if (!cgx_clear_lookup(name, cls, id)) {
      status = -2;
      return;
    }
  }
  status = 0;
}

namespace {
// Accepts a class and id pair by ranges of its own, not by kNames: 5, 35 passes and 5, 36 does
// not. Class 6 passes with any id, and class -1 holds the two drawing sets.
bool listed_binary_element(int cls, int id) {
  switch (cls) {
    case -1: return id == 0 || id == 1;
    case 0: return id >= 0 && id <= 5;
    case 1: return id >= 1 && id <= 15;
    case 2: return id >= 1 && id <= 7;
    case 3: return id >= 1 && id <= 6;
    case 4: return id >= 1 && id <= 19;
    case 5: return id >= 1 && id <= 35;
    case 6: return true;
    case 7: return id == 1 || id == 2;
    default: return false;
  }
}

}  // namespace

void cgx_binary_element_list(CgxContext& cx, int& status) {
  float count = 0;
  cgx_read_params(cx, kCgxI, 1, &count, status);
  if (status < 0) return;
  // The loop runs only if the count itself was read, which leaves status at 1. An element without
  // a count therefore ends with status 0.
  for (long k = 0; status == 1 && k < static_cast<long>(count); ++k) {
    float pair[2];
    cgx_read_params(cx, kCgxIX, 2, pair, status);
    if (status < 0) return;
    // A list shorter than its count is accepted as it stands.
    if (status < 2) break;
    if (!listed_binary_element(static_cast<int>(pair[0]), static_cast<int>(pair[1]))) {
      status = -2;
      return;
    }
    // Reading a pair leaves 2 in status, so it goes back to 1 for the loop condition.
    status = 1;
  }
  status = 0;
}
void cgx_element_list(CgxContext& cx, int& status) {
  status = 0;
  // The codec for the current encoding supplies the check; an encoding without one gives -32.
  if (const CgxCodec* c = cgx_codec(cx.encoding))
    c->element_list(cx, status);
  else
    status = -32;
}
