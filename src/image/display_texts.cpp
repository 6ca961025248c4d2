// Remap texts, mono colour texts and their two-entry colour tables, and the
// memory remap table of the MEMORYTABLE remap kind.
#include "image/display_texts.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "drawing/colour.h"
#include "vkbase/messages.h"

namespace {

// Reads blank-separated words from a text; false at the end of the text or
// for a word longer than DISPLAY_WORD_MAX (`too_long` then set).
class word_reader {
 public:
  // Keeps a pointer into the caller's text, which must outlive the reader. A null text reads as an
  // empty one.
  explicit word_reader(const char* text) : p_(text ? text : "") {}
  bool next(std::string& word, bool fold = false) {
    while (*p_ == ' ') ++p_;
    const char* start = p_;
    while (*p_ && *p_ != ' ') ++p_;
    word.assign(start, p_);
    // A word of exactly DISPLAY_WORD_MAX characters still passes. The flag lets callers tell an
    // overlong word from the end of the text, as both return false.
    if (word.size() > DISPLAY_WORD_MAX) {
      too_long = true;
      return false;
    }
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (fold)
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return !word.empty();
  }
  bool too_long = false;

 private:
  const char* p_;
};

// Tests for a prefix in all upper or all lower case, so "Linear" matches neither. Both spellings
// must have the same length, as n is taken from the first.
bool starts(const std::string& s, const char* upper, const char* lower) {
  const size_t n = std::strlen(upper);
  return s.compare(0, n, upper) == 0 || s.compare(0, n, lower) == 0;
}

bool read_int(word_reader& r, int& v) {
  std::string w;
  char tail = 0;
  // The extra %c detects trailing characters: "12" converts one item and is accepted, "12x"
  // converts two and is refused.
  return r.next(w, true) && std::sscanf(w.c_str(), "%d%c", &v, &tail) == 1;
}

// Accepts "SHD n" or "RGB r g b" in either case. The colour is reset first, so after a failure it
// holds defaults plus whatever numbers were read.
int colour_parse(word_reader& r, mono_colour& c) {
  std::string w;
  c = mono_colour{};
  if (!r.next(w, true)) return -1;
  if (w == "SHD") {
    c.is_shade = 1;
    return read_int(r, c.shade) ? 1 : -1;
  }
  if (w == "RGB") return read_int(r, c.red) && read_int(r, c.green) && read_int(r, c.blue) ? 1 : -1;
  return -1;
}

// The colour and symbol of one mono colour; `fallback` when a shade does
// not look up.
void resolve(const mono_colour& c, uint8_t fallback, uint8_t rgb[3], int32_t& symbol) {
  // The symbol stays -1 for plain RGB and for a shade that cannot be found; callers read a value
  // of 0 or more as a real shade.
  symbol = -1;
  if (!c.is_shade) {
    rgb[0] = static_cast<uint8_t>(c.red);
    rgb[1] = static_cast<uint8_t>(c.green);
    rgb[2] = static_cast<uint8_t>(c.blue);
    return;
  }
  int number = 0, r = 0, g = 0, b = 0;
  if (img_shade_color(c.shade, number, r, g, b) < 0) {
    rgb[0] = rgb[1] = rgb[2] = fallback;
    return;
  }
  rgb[0] = static_cast<uint8_t>(r);
  rgb[1] = static_cast<uint8_t>(g);
  rgb[2] = static_cast<uint8_t>(b);
  symbol = c.shade;
}

// The blanks around each piece keep the words apart when two colours are appended, so colour_parse
// can read them back. A null colour record is written as 0 0 0.
void colour_text(int is_shade, int shade, const int32_t* colour, std::string& out) {
  char buf[64];
  if (is_shade) {
    std::snprintf(buf, sizeof buf, " SHD  %d ", shade);
  } else {
    float r = 0, g = 0, b = 0, p = 0;
    int status = 0;
    if (colour) clrrgbC(colour, &r, &g, &b, &p, &status);
    std::snprintf(buf, sizeof buf, " RGB %d %d %d ", static_cast<int>(r), static_cast<int>(g),
                  static_cast<int>(b));
  }
  out += buf;
}

// Three parallel arrays of `capacity` elements, of which the first `count` are in use, sorted by
// rising low bound.
struct memory_table {
  int capacity = 0, count = 0;
  std::vector<float> low, high;
  std::vector<int32_t> value;
};
memory_table g_memtable;

}  // namespace

// Splits a remap text into its name and wrap flag. "lut WRAP" gives 1, while "lut NOWRAP" or "lut"
// alone gives 0. An empty text yields the word " ", which remap_kind_of takes as identity.
int remap_spec_split(const char* text, std::string& word) {
  word_reader r(text);
  std::string wrap_word;
  if (!r.next(word)) {
    if (r.too_long) return -1;
    word = " ";
    return 0;
  }
  if (!r.next(wrap_word)) return r.too_long ? -1 : 0;
  return wrap_word.compare(0, 6, "NOWRAP") == 0 ? 0 : 1;
}

int remap_kind_of(const std::string& word, const char*, const char*) {
  if (word.empty() || word[0] == ' ') return REMAP_IDENTITY;
  if (starts(word, "IDENTITY", "identity")) return REMAP_IDENTITY;
  if (starts(word, "LINEAR", "linear")) return REMAP_LINEAR;
  if (starts(word, "EQUALAREA", "equalarea")) return REMAP_EQUALAREA;
  if (starts(word, "MEMORYTABLE", "memorytable")) return REMAP_MEMORYTABLE;
  if (starts(word, "BINARY", "binary")) return REMAP_BINARY;
  // A word that matches no keyword is taken as the name of a table. The keywords are tested as
  // prefixes, so a table name that starts with one of them selects the keyword.
  return REMAP_TABLE;
}

int remap_spec_text(const char* word, int wrap, std::string& text) {
  text = std::string(word ? word : "") + (wrap == 1 ? " WRAP" : " NOWRAP");
  return 1;
}

// A quick look at the first eight characters, in all upper or all lower case. It does not promise
// that mono_colormap_parse will accept the rest.
int mono_colormap_test(const char* text) {
  if (!text) return 0;
  for (const char* k : {"MONO_TRN", "mono_trn", "MONO_OPQ", "mono_opq"})
    if (std::strncmp(text, k, 8) == 0) return 1;
  return 0;
}

int mono_colormap_parse(const char* text, int& mode, mono_colour& first, mono_colour& second) {
  word_reader r(text);
  std::string w;
  first = second = mono_colour{};
  if (!r.next(w, true)) return -1;
  if (w == "MONO_TRN") mode = 1;
  else if (w == "MONO_OPQ") mode = 2;
  else return -1;
  if (colour_parse(r, first) < 0) return -1;
  // MONO_TRN carries one colour, so `second` keeps its defaults and the caller decides what the
  // other cell value looks like.
  if (mode == 2 && colour_parse(r, second) < 0) return -1;
  return 1;
}

int mono_colormap_text(int mode, int first_is_shade, int first_shade, const int32_t* first_colour,
                       int second_is_shade, int second_shade, const int32_t* second_colour,
                       std::string& text) {
  text = mode == 1 ? "MONO_TRN " : "MONO_OPQ ";
  colour_text(first_is_shade, first_shade, first_colour, text);
  if (mode != 1) colour_text(second_is_shade, second_shade, second_colour, text);
  return 1;
}

// Fills the handle's two-entry table: entry 0 for cells of value 0, entry 1 for value 1. Options 0
// and 3 succeed without touching it. Option 1 needs a one-colour text; option 2 accepts both
// forms.
int img_mono_colormap(img_handle& h, const char*, int, int option, int, const char*, const char* text) {
  if (option == 0 || option == 3) return 1;
  if (option != 1 && option != 2) return -1;
  if (h.type != IMG_GRID && h.bits != 1) {
    const char* msg = "OPAQUE or TRANSPARENT options can only be used on 1-bit images";
    informC(msg, -1);
    return -1;
  }
  int mode = 0;
  mono_colour one, zero;
  if (mono_colormap_parse(text, mode, one, zero) < 0) return -1;
  if (mode == 2 && option == 1) return -1;
  // A one-colour text says nothing about value 0, so the opaque option shows it in white.
  if (mode == 1 && option == 2) zero = mono_colour{0, 0, 255, 255, 255};
  img_colormap_desc& m = h.colormap;
  // Set before the arrays are allocated: colormap_desc_release skips a table whose count is 0, so
  // arrays from a partly failed allocation can still be dropped.
  m.count = 2;
  m.kind = 2;
  m.first = 0;
  m.last = 1;
  if (!img_vector_alloc(m.red, 2) || !img_vector_alloc(m.green, 2) || !img_vector_alloc(m.blue, 2) ||
      !img_vector_alloc(m.symbols, 2))
    return -1;
  uint8_t rgb[3];
  if (option == 1) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    m.symbols[0] = -1;
  } else {
    resolve(zero, 255, rgb, m.symbols[0]);
  }
  m.red[0] = rgb[0], m.green[0] = rgb[1], m.blue[0] = rgb[2];
  // The fallbacks differ, white for value 0 and black for value 1, so the two stay distinguishable
  // even if neither shade is found.
  resolve(one, 0, rgb, m.symbols[1]);
  m.red[1] = rgb[0], m.green[1] = rgb[1], m.blue[1] = rgb[2];
  m.has_symbols = (m.symbols[0] >= 0 || m.symbols[1] >= 0) ? 1 : 0;
  return 1;
}

// Produces the same two colours as img_mono_colormap with option 2, but into a plain colormap, so
// the symbols are discarded.
int mono_colormap_read(const char* text, img_colormap& map, int& first, int& last, int& kind) {
  int mode = 0;
  mono_colour one, zero;
  if (mono_colormap_parse(text, mode, one, zero) < 0) return -1;
  if (mode == 1) zero = mono_colour{0, 0, 255, 255, 255};
  if (!img_vector_alloc(map.red, 2) || !img_vector_alloc(map.green, 2) || !img_vector_alloc(map.blue, 2))
    return -1;
  uint8_t rgb[3];
  int32_t symbol;
  resolve(zero, 255, rgb, symbol);
  map.red[0] = rgb[0], map.green[0] = rgb[1], map.blue[0] = rgb[2];
  resolve(one, 0, rgb, symbol);
  map.red[1] = rgb[0], map.green[1] = rgb[1], map.blue[1] = rgb[2];
  first = 0;
  last = 1;
  kind = 2;
  return 2;
}

int memory_table_init(int capacity) {
  if (capacity <= 0) return -1;
  // The old table is gone from here on. If memory runs out, the capacity stays 0 and
  // memory_table_add refuses entries until a later call succeeds.
  g_memtable = memory_table{};
  try {
    g_memtable.low.assign(static_cast<size_t>(capacity), 0.0f);
    g_memtable.high.assign(static_cast<size_t>(capacity), 0.0f);
    g_memtable.value.assign(static_cast<size_t>(capacity), 0);
  } catch (const std::bad_alloc&) {
    g_memtable = memory_table{};
    return -1;
  }
  g_memtable.capacity = capacity;
  return 1;
}

int memory_table_add(int index, double low, double high, int value) {
  memory_table& t = g_memtable;
  if (t.capacity <= 0 || index < 0 || index >= t.capacity || t.count >= t.capacity) return -1;
  // Bounds may come in either order; the tests below rely on low <= high.
  if (high < low) std::swap(low, high);
  for (int i = 0; i < t.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Refuses a range whose low bound lies in an existing one that is a single value or reaches at
    // least as far. Next to 10..20, the range 12..15 is refused and 15..25 is accepted.
    if (t.low[k] <= low && low <= t.high[k] && (t.low[k] == t.high[k] || t.high[k] >= high)) return -1;
  }
  const size_t n = static_cast<size_t>(t.count);
  t.low[n] = static_cast<float>(low);
  t.high[n] = static_cast<float>(high);
  t.value[n] = value;
  // Sorts the new entry in by swapping it with each larger one. Adding 20 to 10, 30, 40 puts 20 in
  // the second place, then 30 in the third, and 40 ends up last. The three arrays must be swapped
  // together.
  for (size_t i = 0; i < n; ++i)
    if (t.low[n] < t.low[i]) {
      std::swap(t.low[n], t.low[i]);
      std::swap(t.high[n], t.high[i]);
      std::swap(t.value[n], t.value[i]);
    }
  ++t.count;
  return 1;
}

// The pointers lead into the shared table and hold until the next memory_table_init; adding
// entries does not move the arrays. An empty table gives -1 and leaves the outputs unset.
int memory_table_get(const float*& lows, const float*& highs, const int32_t*& values) {
  if (g_memtable.count <= 0) return -1;
  lows = g_memtable.low.data();
  highs = g_memtable.high.data();
  values = g_memtable.value.data();
  return g_memtable.count;
}
