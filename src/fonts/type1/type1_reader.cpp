// Type 1 font reader: the token scanner, the clear part, eexec, the Private
// dictionary, the Subrs at open and the CharStrings on demand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/type1/type1.h"

namespace {

constexpr int32_t kMarkEvery = 32;  // CharStrings entries between two marks
constexpr int kBufferSize = 128;
constexpr int kChunkSize = 16384;  // bytes fetched from the file at a time
constexpr size_t kTokenMax = 1024;
constexpr uint16_t kEexecKey = 55665;
// Largest magnitude of a Private value given in font units.
constexpr double kPrivateLimit = 32767;

bool is_white(int c) { return c == 0 || c == 4 || c == '\t' || c == 0x1A || c == ' ' || c == '\n' || c == '\r'; }
bool is_special(int c) {
  return c == '%' || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/';
}
// Value of a digit or letter (either case), -1 for other bytes.
int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}
bool is_hex(int c) { int v = digit_value(c); return v >= 0 && v < 16; }

// The scanner: one Type 1 file is read at a time.
struct Scanner {
  int fd = -1;
  const std::string* text = nullptr;  // scanning a buffer instead of a file
  int64_t file_pos = 0;               // next byte of the file to fetch
  int64_t file_size = 0;
  // The file's bytes [chunk_start, chunk_start + chunk_len), fetched a
  // chunk at a time; file_pos stays the exact logical position.
  uint8_t chunk[kChunkSize];
  int64_t chunk_start = 0;
  int chunk_len = 0;
  bool segmented = false;
  int64_t segment_left = 0;  // bytes left in the current 0x80 segment
  bool segments_ended = false;
  uint8_t buf[kBufferSize];
  int32_t offsets[kBufferSize];  // file offset each buffered byte came from
  int cur = 0, end = 0;
  int pushed = -1;
  bool decrypt = false;
  bool hex = false;
  uint16_t key = kEexecKey;
  int brace_depth = 0;
  bool at_end = false;  // the last scan failed at the end of the data
  T1Token token;
};
Scanner sc;

// Copies n bytes of the file at pos (n at most kChunkSize) through the
// chunk; the number of bytes there were.
int read_at(int64_t pos, uint8_t* out, int n) {
  if (pos < sc.chunk_start || pos + n > sc.chunk_start + sc.chunk_len) {
    const ssize_t got = pread(sc.fd, sc.chunk, kChunkSize, pos);
    sc.chunk_start = pos;
    sc.chunk_len = got > 0 ? static_cast<int>(got) : 0;
  }
  const int64_t have = sc.chunk_start + sc.chunk_len - pos;
  const int k = have < n ? static_cast<int>(have < 0 ? 0 : have) : n;
  if (k > 0) std::memcpy(out, sc.chunk + (pos - sc.chunk_start), static_cast<size_t>(k));
  return k;
}

// One raw byte of the file, skipping segment headers; -1 at the end.
int raw_getc() {
  if (sc.text) {
    if (sc.file_pos >= static_cast<int64_t>(sc.text->size())) return -1;
    return static_cast<uint8_t>((*sc.text)[static_cast<size_t>(sc.file_pos++)]);
  }
  while (sc.segmented && sc.segment_left == 0) {
    if (sc.segments_ended) return -1;
    uint8_t h[6];
    if (read_at(sc.file_pos, h, 6) != 6 || h[0] != 0x80 || h[1] == 3) {
      sc.segments_ended = true;
      return -1;
    }
    sc.file_pos += 6;
    sc.segment_left = static_cast<int64_t>(h[2]) | static_cast<int64_t>(h[3]) << 8 | static_cast<int64_t>(h[4]) << 16 |
                      static_cast<int64_t>(h[5]) << 24;
  }
  uint8_t b;
  if (read_at(sc.file_pos, &b, 1) != 1) return -1;
  ++sc.file_pos;
  if (sc.segmented) --sc.segment_left;
  return b;
}
// Gives back the raw byte just read (never across a segment header).
void raw_unget() {
  --sc.file_pos;
  if (sc.segmented) ++sc.segment_left;
}

// Fills the read buffer: one byte before eexec, then 128 raw bytes or 128
// bytes of hexadecimal digit pairs.
void refill() {
  sc.cur = sc.end = 0;
  const int want = sc.decrypt ? kBufferSize : 1;
  if (!sc.hex || !sc.decrypt) {
    while (sc.end < want) {
      const int64_t at = sc.file_pos;
      const int c = raw_getc();
      if (c < 0) break;
      sc.offsets[sc.end] = static_cast<int32_t>(at);
      sc.buf[sc.end++] = static_cast<uint8_t>(c);
      // A read never runs into the next segment, so offsets stay exact.
      if (sc.segmented && sc.segment_left == 0) break;
    }
    return;
  }
  while (sc.end < want) {
    int hi;
    int64_t at;
    do {
      at = sc.file_pos;
      hi = raw_getc();
    } while (hi >= 0 && is_white(hi));
    if (hi < 0 || !is_hex(hi)) {
      if (hi >= 0) raw_unget();
      break;
    }
    int lo;
    do lo = raw_getc();
    while (lo >= 0 && is_white(lo));
    if (lo < 0 || !is_hex(lo)) {
      if (lo >= 0) raw_unget();
      break;
    }
    sc.offsets[sc.end] = static_cast<int32_t>(at);
    sc.buf[sc.end++] = static_cast<uint8_t>(digit_value(hi) << 4 | digit_value(lo));
  }
}

int get() {
  if (sc.pushed >= 0) {
    const int c = sc.pushed;
    sc.pushed = -1;
    return c;
  }
  if (sc.cur >= sc.end) {
    refill();
    if (sc.end == 0) return -1;
  }
  const uint8_t b = sc.buf[sc.cur++];
  if (!sc.decrypt) return b;
  const uint8_t c = static_cast<uint8_t>(b ^ (sc.key >> 8));
  sc.key = static_cast<uint16_t>((b + sc.key) * 52845u + 22719u);
  return c;
}
void unget(int c) { sc.pushed = c; }

// Bytes the file can still give (decrypted bytes in hexadecimal mode count
// two digits each).
int64_t bytes_left() {
  const int64_t raw = (sc.text ? static_cast<int64_t>(sc.text->size()) : sc.file_size) - sc.file_pos;
  return (sc.hex && sc.decrypt ? raw / 2 : raw) + (sc.end - sc.cur) + (sc.pushed >= 0 ? 1 : 0);
}

bool real_test(const std::string& w) {
  int digits = 0, points = 0, exps = 0, minus = 0, plus = 0;
  bool digit_seen = false;
  for (char ch : w) {
    if (ch >= '0' && ch <= '9') {
      ++digits;
      digit_seen = true;
    } else if (ch == '.') {
      ++points;
    } else if (ch == 'e' || ch == 'E') {
      if (!digit_seen) return false;
      ++exps;
    } else if (ch == '-') {
      ++minus;
    } else if (ch == '+') {
      ++plus;
    } else {
      return false;
    }
  }
  if (digits == 0 || points + exps == 0 || points > 1 || exps > 1) return false;
  if (minus >= 3 || plus >= 3) return false;
  if ((minus == 2 || plus == 2 || (minus && plus)) && exps == 0) return false;
  return true;
}

bool integer_test(const std::string& w, int32_t& value) {
  if (w.empty()) return false;
  const char first = w[0];
  if (!(first >= '0' && first <= '9') && first != '-' && first != '+') return false;
  const size_t hash = w.find('#');
  auto digits = [](const std::string& s, int base, int64_t& v) {
    if (s.empty()) return false;
    v = 0;
    for (char ch : s) {
      const int d = digit_value(static_cast<unsigned char>(ch));
      if (d < 0 || d >= base) return false;
      v = v * base + d;
      if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;
    }
    return true;
  };
  int64_t v = 0;
  if (hash == std::string::npos) {
    size_t start = (first == '-' || first == '+') ? 1 : 0;
    if (!digits(w.substr(start), 10, v)) return false;
    if (first == '-') v = -v;
    value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
  }
  if (w.find('#', hash + 1) != std::string::npos) return false;
  int64_t base = 0;
  if (!digits(w.substr(0, hash), 10, base) || base < 2 || base > 36) return false;
  if (!digits(w.substr(hash + 1), static_cast<int>(base), v)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// The scan of one token into sc.token; 1 a token, -1 the end or a bad token.
int scan() {
  T1Token& t = sc.token;
  t.text.clear();
  t.integer = 0;
  t.real = 0;
  sc.at_end = false;
  int c;
  for (;;) {
    c = get();
    if (c < 0) {
      sc.at_end = true;
      return -1;
    }
    if (is_white(c)) continue;
    if (c == '%') {
      while (c >= 0 && c != '\n' && c != '\r') c = get();
      if (c < 0) {
        sc.at_end = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (c == '(') {
    int depth = 1;
    for (;;) {
      c = get();
      if (c < 0) return -1;
      if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) break;
      if (c == '\\') {
        c = get();
        if (c < 0) return -1;
        switch (c) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case '\n': continue;
          case '\r': {
            const int n = get();
            if (n >= 0 && n != '\n') unget(n);
            continue;
          }
          default:
            if (c >= '0' && c <= '7') {
              int v = c - '0';
              for (int i = 0; i < 2; ++i) {
                const int d = get();
                if (d >= '0' && d <= '7') {
                  v = v * 8 + (d - '0');
                } else {
                  if (d >= 0) unget(d);
                  break;
                }
              }
              c = v & 0xFF;
            }
        }
      }
      if (t.text.size() >= kTokenMax) return -1;
      t.text.push_back(static_cast<char>(c));
    }
    t.kind = kT1String;
    return 1;
  }
  if (c == '{' || c == '}') {
    sc.brace_depth += c == '{' ? 1 : -1;
    t.kind = kT1Brace;
    t.text = static_cast<char>(c);
    return 1;
  }
  if (c == '[' || c == ']') {
    t.kind = kT1String;
    t.text = static_cast<char>(c);
    return 1;
  }
  if (c == '<') {
    for (;;) {
      int hi = get();
      while (hi >= 0 && is_white(hi)) hi = get();
      if (hi == '>') break;
      if (!is_hex(hi)) return -1;
      int lo = get();
      while (lo >= 0 && is_white(lo)) lo = get();
      int low = 0;
      bool done = false;
      if (lo == '>') done = true;
      else if (is_hex(lo)) low = digit_value(lo);
      else return -1;
      if (t.text.size() >= kTokenMax) return -1;
      t.text.push_back(static_cast<char>(digit_value(hi) << 4 | low));
      if (done) break;
    }
    t.kind = kT1String;
    return 1;
  }
  bool name = false;
  if (c == '/') {
    name = true;
    c = get();
    if (c < 0) {
      t.kind = kT1Name;
      return 1;
    }
  }
  // A word of regular characters; its end is pushed back unless white.
  while (c >= 0 && !is_white(c) && !is_special(c)) {
    if (t.text.size() >= kTokenMax) {
      unget(c);
      c = -2;
      break;
    }
    t.text.push_back(static_cast<char>(c));
    c = get();
  }
  if (c >= 0 && !is_white(c)) unget(c);
  t.kind = kT1Name;
  if (name) return 1;
  if (t.text.empty()) {
    // A lone ")" or ">": not a token of this scanner.
    const int d = get();
    if (d < 0) return -1;
    t.text = static_cast<char>(d);
    return 1;
  }
  const char first = t.text[0];
  const bool numeric_start = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' ||
                             first == 'e' || first == 'E';
  int32_t iv = 0;
  if (numeric_start && integer_test(t.text, iv)) {
    t.kind = kT1Integer;
    t.integer = iv;
    t.real = iv;
  } else if (numeric_start && real_test(t.text)) {
    t.kind = kT1Real;
    t.real = std::strtod(t.text.c_str(), nullptr);
    // Its integer value saturates as an integer token's does.
    t.integer = std::isnan(t.real)      ? 0
                : t.real <= INT32_MIN ? INT32_MIN
                : t.real >= INT32_MAX ? INT32_MAX
                                      : static_cast<int32_t>(t.real);
  }
  return 1;
}

bool is_number() { return sc.token.kind == kT1Integer || sc.token.kind == kT1Real; }
bool is_name(const char* n) { return sc.token.kind == kT1Name && sc.token.text == n; }
bool is_open_bracket() { return sc.token.kind == kT1String && sc.token.text == "["; }
bool is_rd() {
  return sc.token.kind == kT1Name &&
         (sc.token.text == "RD" || sc.token.text == "-|" || sc.token.text == "XD" || sc.token.text == "VD");
}

void scanner_reset(int fd, int64_t size) {
  sc.fd = fd;
  sc.text = nullptr;
  sc.file_pos = 0;
  sc.file_size = size;
  sc.chunk_start = 0;
  sc.chunk_len = 0;
  sc.segmented = false;
  sc.segment_left = 0;
  sc.segments_ended = false;
  sc.cur = sc.end = 0;
  sc.pushed = -1;
  sc.decrypt = false;
  sc.hex = false;
  sc.key = kEexecKey;
  sc.brace_depth = 0;
}

// Reads n bytes of the encrypted portion into `out`.
void read_bytes(int32_t n, uint8_t* out) {
  for (int32_t i = 0; i < n; ++i) {
    const int c = get();
    out[i] = c < 0 ? 0 : static_cast<uint8_t>(c);
  }
}

// Reads n bytes of the encrypted portion into a new block of the font pool.
bool read_block(int32_t n, uint8_t*& out) {
  out = static_cast<uint8_t*>(fontrec_alloc(n > 0 ? n : 1));
  if (!out) return false;
  read_bytes(n, out);
  return true;
}

// Reads "[" then up to `limit` numbers; false on a malformed array.
bool read_array(int limit, bool times16, int32_t* out, int& n) {
  n = 0;
  if (t1_token() < 0 || !is_open_bracket()) return false;
  for (;;) {
    if (t1_token() < 0) return n > 0;
    if (!is_number()) return true;
    if (n >= limit) return false;
    const double v = sc.token.kind == kT1Integer ? sc.token.integer : sc.token.real;
    // Zones and stems are font coordinates: a value no glyph can reach
    // makes the array malformed.
    if (!(std::fabs(v) <= kPrivateLimit)) return false;
    out[n++] = static_cast<int32_t>(times16 ? v * 16 : (v < 0 ? v - 0.5 : v + 0.5));
  }
}

// The area's Subrs and CharStrings go back to the pool.
void free_items(T1Item*& items, int32_t& count, bool names) {
  if (!items) return;
  for (int32_t i = 0; i < count; ++i) {
    if (items[i].data) mem_free(1, items[i].data);
    if (names && items[i].name) mem_free(1, items[i].name);
  }
  mem_free(1, items);
  items = nullptr;
  count = 0;
}

T1Item* new_items(int32_t n) {
  const int64_t bytes = static_cast<int64_t>(n > 0 ? n : 1) * static_cast<int64_t>(sizeof(T1Item));
  if (bytes > INT32_MAX) return nullptr;
  auto* items = static_cast<T1Item*>(fontrec_alloc(static_cast<int>(bytes)));
  if (items) std::memset(items, 0, static_cast<size_t>(bytes));
  return items;
}

uint16_t read_subrs(T1Area& a) {
  if (t1_token() < 0) return 300;
  if (sc.token.kind != kT1Integer) return 312;
  const int32_t n = sc.token.integer;
  if (t1_token() < 0) return 300;
  if (!is_name("array") || n < 0 || n > 32767) return 312;
  a.subrs = new_items(n);
  if (!a.subrs) return 316;
  a.subr_count = n;
  for (;;) {
    if (t1_token() < 0) return sc.at_end ? 0 : 312;
    if (is_name("noaccess") && t1_token() < 0) return 312;
    if (!is_name("dup")) return 0;
    if (t1_token() < 0 || sc.token.kind != kT1Integer) return 312;
    const int32_t index = sc.token.integer;
    if (t1_token() < 0 || sc.token.kind != kT1Integer) return 312;
    const int32_t count = sc.token.integer;
    if (index < 0 || count < 0 || count > bytes_left()) return 312;
    if (index >= n) return 313;
    T1Item& item = a.subrs[index];
    if (t1_token() < 0 || !is_rd()) return 312;
    const bool vd = sc.token.text == "VD";
    if (item.data) mem_free(1, item.data);
    item.data = nullptr;
    if (!read_block(count, item.data)) return 317;
    item.length = count;
    item.decrypted = 0;
    if (t1_token() < 0) return 312;
    if (vd) continue;
    if (is_name("noaccess")) {
      if (t1_token() < 0 || !is_name("put")) return 312;
    } else if (!is_name("NP") && !is_name("|")) {
      return 312;
    }
  }
}

int64_t offset_of_cursor() {
  if (sc.cur < sc.end) return sc.offsets[sc.cur];
  return sc.file_pos;
}

uint32_t name_hash(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 16777619u;
  return h;
}

// The index slot of a name: the one holding an entry of that name, or the
// free slot where it goes.
int16_t& name_slot(const T1Area& a, const char* name) {
  const uint32_t mask = static_cast<uint32_t>(a.name_slot_count - 1);
  for (uint32_t at = name_hash(name) & mask;; at = (at + 1) & mask) {
    int16_t& slot = a.name_slots[at];
    if (slot == 0 || std::strcmp(a.charstrings[slot - 1].name, name) == 0) return slot;
  }
}

// The entry read with this name, or -1.
int32_t find_name(const T1Area& a, const char* name) {
  if (a.name_slots) return name_slot(a, name) - 1;
  for (int32_t i = 0; i < a.charstrings_read; ++i)
    if (a.charstrings[i].name && std::strcmp(a.charstrings[i].name, name) == 0) return i;
  return -1;
}

// Enters a newly read entry in the name index; the first of equal names
// stays the one found, as a search in file order finds it.
void index_name(T1Area& a, int32_t entry) {
  if (!a.name_slots) return;
  int16_t& slot = name_slot(a, a.charstrings[entry].name);
  if (slot == 0) slot = static_cast<int16_t>(entry + 1);
}

// The point of the encrypted portion where reading stands, as the start of
// entry `entry`: the first byte not yet taken, with the key that decrypts it
// (a buffered byte is still encrypted).
T1Mark here(int32_t entry) {
  int64_t left = sc.segment_left;
  if (sc.cur < sc.end && sc.segmented) left += sc.end - sc.cur;
  return T1Mark{entry, static_cast<int32_t>(offset_of_cursor()), static_cast<int32_t>(left), sc.key,
                static_cast<int16_t>(sc.hex ? 1 : 0)};
}

uint16_t read_charstrings_header(T1Area& a) {
  free_items(a.charstrings, a.charstring_count, true);
  a.charstrings_read = 0;
  a.current_glyph = nullptr;
  for (;;) {
    if (t1_token() < 0) return 314;
    if (sc.token.kind == kT1Integer) break;
  }
  const int32_t m = sc.token.integer;
  if (m < 0 || m > 32767) return 314;
  a.charstrings = new_items(m);
  if (!a.charstrings) return 318;
  a.charstring_count = m;
  for (;;) {
    if (t1_token() < 0) return 314;
    if (is_name("begin")) break;
  }
  // Where reading goes on: the first byte not yet taken, with the key that
  // decrypts it (a buffered byte is still encrypted).
  const T1Mark at = here(0);
  a.resume_offset = at.offset;
  a.resume_segment_left = at.segment_left;
  a.resume_key = at.key;
  a.resume_hex = at.hex;
  if (a.marks) mem_free(1, a.marks);
  a.marks = static_cast<T1Mark*>(fontrec_alloc(static_cast<int32_t>(sizeof(T1Mark)) * (m / kMarkEvery + 1)));
  a.mark_count = 0;
  a.give_back_next = 0;
  if (a.name_slots) mem_free(1, a.name_slots);
  a.name_slot_count = 4;
  while (a.name_slot_count <= 2 * m) a.name_slot_count *= 2;
  a.name_slots = static_cast<int16_t*>(fontrec_alloc(2 * a.name_slot_count));
  sc.cur = sc.end = 0;
  sc.pushed = -1;
  return 0;
}

uint16_t t1_parse(FontRecord& r, T1Area& a) {
  bool weight_done = false, family_done = false, italic_done = false, bbox_done = false;
  for (;;) {
    if (t1_token() < 0) return 302;
    if (sc.token.kind != kT1Name) continue;
    const std::string& n = sc.token.text;
    if (n == "eexec") break;
    if (n == "FontMatrix") {
      if (t1_token() < 0 || !is_open_bracket()) return 301;
      for (double& v : a.font_matrix) {
        if (t1_token() < 0 || !is_number()) return 301;
        v = sc.token.kind == kT1Integer ? sc.token.integer : sc.token.real;
      }
    } else if (n == "Weight" && !weight_done) {
      weight_done = true;
      if (t1_token() < 0) return 302;
      if (sc.token.kind == kT1String && sc.token.text.size() <= 60 && sc.token.text.find("Bold") != std::string::npos)
        r.style |= 1;
    } else if (n == "FamilyName" && !family_done) {
      family_done = true;
      if (t1_token() < 0) return 302;
      const std::string& s = sc.token.text;
      if (sc.token.kind == kT1String && s.size() <= 60 &&
          (s.find("Univers") != std::string::npos || s.find("Helvetica") != std::string::npos))
        r.style |= 2;
    } else if (n == "ItalicAngle" && !italic_done) {
      italic_done = true;
      if (t1_token() < 0) return 302;
      // An angle written as a real counts by its value.
      if ((sc.token.kind == kT1Integer && sc.token.integer != 0) || (sc.token.kind == kT1Real && sc.token.real != 0))
        r.style |= 4;
    } else if (n == "FontBBox" && !bbox_done) {
      bbox_done = true;
      if (t1_token() < 0) return 348;
      if (!is_open_bracket() && !(sc.token.kind == kT1Brace && sc.token.text == "{")) return 348;
      for (int i = 0; i < 4; ++i) {
        if (t1_token() < 0) return 348;
        if (!is_number()) break;
        const double v = sc.token.kind == kT1Integer ? sc.token.integer : sc.token.real;
        a.font_bbox[i] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
      }
    }
  }
  // eexec: white space is skipped first (a CR LF after the keyword is no
  // encrypted data); then six bytes decide hexadecimal or binary.
  sc.pushed = -1;
  int c;
  do c = raw_getc();
  while (c >= 0 && is_white(c));
  if (c < 0) return 302;
  raw_unget();
  uint8_t six[6];
  if (read_at(sc.file_pos, six, 6) != 6) return 302;
  if (sc.hex)
    for (uint8_t b : six)
      if (!is_hex(b)) sc.hex = false;
  sc.decrypt = true;
  sc.key = kEexecKey;
  sc.cur = sc.end = 0;
  for (int i = 0; i < 4; ++i)
    if (get() < 0) return 302;
  a.t1_hex = sc.hex ? 1 : 0;
  for (;;) {
    if (t1_token() < 0) return 303;
    if (is_name("Private")) break;
  }
  bool subrs_done = false;
  int32_t count = -1;
  int32_t values[16];
  int n = 0;
  for (;;) {
    if (t1_token() < 0) return 0;
    if (sc.token.kind == kT1Integer) {
      count = sc.token.integer;
      continue;
    }
    if (sc.token.kind != kT1Name) continue;
    const std::string key = sc.token.text;
    uint16_t status = 0;
    if (count >= 0 && is_rd()) {
      if (count > bytes_left()) return 312;
      for (int32_t i = 0; i < count; ++i) get();
    } else if (key == "Subrs" && !subrs_done) {
      subrs_done = true;
      status = read_subrs(a);
    } else if (key == "CharStrings") {
      return read_charstrings_header(a);
    } else if (key == "BlueValues") {
      if (!read_array(14, false, values, n)) status = 307;
      else t1_set_blue_values(values, n);
    } else if (key == "OtherBlues") {
      if (!read_array(10, false, values, n)) status = 308;
      else t1_set_other_blues(values, n);
    } else if (key == "BlueScale") {
      // BlueScale is a small positive fraction (the reciprocal of a size in
      // font units per pixel); one that is negative or 65536 or more has no
      // meaning and no 17.15 value.
      const double v = t1_token() < 0 || !is_number() ? -1
                       : sc.token.kind == kT1Integer  ? sc.token.integer
                                                      : sc.token.real;
      if (!(v >= 0 && v < 65536)) status = 309;
      else t1_set_blue_scale(static_cast<int32_t>(v * 32768));
    } else if (key == "BlueShift") {
      const double v = t1_token() < 0 || !is_number() ? -1
                       : sc.token.kind == kT1Integer  ? sc.token.integer
                                                      : sc.token.real;
      if (!(std::fabs(v) <= kPrivateLimit)) status = 310;
      else t1_set_blue_shift(static_cast<int32_t>(v));
    } else if (key == "StdHW") {
      if (!read_array(1, true, values, n) || n != 1) status = 306;
      else t1_set_std_hw(values[0]);
    } else if (key == "StdVW") {
      if (!read_array(1, true, values, n) || n != 1) status = 305;
      else t1_set_std_vw(values[0]);
    } else if (key == "StemSnapH") {
      if (!read_array(12, true, values, n)) status = 337;
      else t1_set_stem_snap_h(values, n);
    } else if (key == "StemSnapV") {
      if (!read_array(12, true, values, n)) status = 338;
      else t1_set_stem_snap_v(values, n);
    } else if (key == "lenIV") {
      if (t1_token() < 0 || sc.token.kind != kT1Integer) status = 304;
      else a.len_iv = static_cast<int16_t>(sc.token.integer < -1 ? -1 : sc.token.integer > 32767 ? 32767 : sc.token.integer);
    }
    count = -1;
    if (status) return status;
  }
}

}  // namespace

T1Area* t1_area(FontRecord& r) { return static_cast<T1Area*>(r.area); }

int t1_token() { return scan(); }
const T1Token& t1_last_token() { return sc.token; }

void t1_scan_text(const std::string& text) {
  scanner_reset(-1, static_cast<int64_t>(text.size()));
  sc.text = &text;
}

void t1_close(FontRecord& r) {
  T1Area* a = t1_area(r);
  if (!a) return;
  fontrec_close_file(&r);
  if (!r.shared_data) {
    free_items(a->charstrings, a->charstring_count, true);
    free_items(a->subrs, a->subr_count, false);
    mem_free(1, a->marks);
    mem_free(1, a->name_slots);
  }
  mem_free(1, a);
  r.area = nullptr;
}

uint16_t t1_open(const char* name, FontRecord& r) {
  if (r.area) t1_close(r);
  auto* a = static_cast<T1Area*>(fontrec_alloc(sizeof(T1Area)));
  if (!a) return 316;
  std::memset(a, 0, sizeof *a);
  a->len_iv = 4;
  a->font_matrix[0] = a->font_matrix[3] = 0.001;
  t1_hints_defaults(a->hints);
  r.area = a;
  t1_hints_target(&a->hints);
  if (name && name != r.name) {
    // A name the record cannot hold would open another file.
    if (std::strlen(name) >= sizeof r.name) {
      t1_close(r);
      return 324;
    }
    std::strcpy(r.name, name);
  }
  if (fontrec_open_file(r.name, &r) != 0) {
    t1_close(r);
    return 324;
  }
  struct stat st {};
  fstat(r.file, &st);
  scanner_reset(r.file, st.st_size);
  uint8_t head[6];
  uint16_t status = 0;
  if (pread(r.file, head, 6, 0) != 6) {
    status = 325;
  } else {
    if (head[0] == 0x80) {
      sc.segmented = true;
      sc.file_pos = 6;
      sc.segment_left = static_cast<int64_t>(head[2]) | static_cast<int64_t>(head[3]) << 8 |
                        static_cast<int64_t>(head[4]) << 16 | static_cast<int64_t>(head[5]) << 24;
      a->segmented = 1;
    } else {
      sc.hex = true;
    }
    status = t1_parse(r, *a);
  }
  fontrec_close_file(&r);
  sc.fd = -1;
  if (status) t1_close(r);
  return status;
}

namespace {

// Reopens the font file and goes on reading at a remembered point.
bool open_reading(FontRecord* r, const T1Area& a, const T1Mark& at) {
  if (fontrec_open_file(r->name, r) != 0) return false;
  struct stat st {};
  fstat(r->file, &st);
  scanner_reset(r->file, st.st_size);
  sc.segmented = a.segmented != 0;
  sc.segment_left = at.segment_left;
  sc.file_pos = at.offset;
  sc.hex = at.hex != 0;
  sc.decrypt = true;
  sc.key = at.key;
  return true;
}

void close_reading(FontRecord* r) {
  sc.cur = sc.end = 0;
  sc.pushed = -1;
  fontrec_close_file(r);
  sc.fd = -1;
}

// Gives the bytes of one CharStrings entry read before back to the pool,
// taking the entries in turn; spares the current glyph and the two given.
// False when no entry is left to give.
bool give_back_one(T1Area& a, const T1Item* keep1, const T1Item* keep2) {
  const int32_t n = a.charstrings_read;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = (a.give_back_next + k) % n;
    T1Item& item = a.charstrings[i];
    if (!item.data || &item == keep1 || &item == keep2 || &item == a.current_glyph) continue;
    mem_free(1, item.data);
    item.data = nullptr;
    item.decrypted = 0;
    a.give_back_next = (i + 1) % n;
    return true;
  }
  return false;
}

// A block of the font pool, made room for by closing the fonts not in use
// (fontrec_alloc), then by giving entries back.
void* alloc_with_room(T1Area& a, int32_t size, const T1Item* keep1, const T1Item* keep2) {
  for (;;) {
    if (void* p = fontrec_alloc(size)) return p;
    if (!give_back_one(a, keep1, keep2)) return nullptr;
  }
}

// After an entry's name: its byte count and RD, -|, XD or VD; 314 when
// malformed.
uint16_t entry_size(int32_t& count, bool& vd) {
  if (t1_token() < 0 || sc.token.kind != kT1Integer) return 314;
  count = sc.token.integer;
  if (count < 0 || count > bytes_left() || t1_token() < 0 || !is_rd()) return 314;
  vd = sc.token.text == "VD";
  return 0;
}

// After an entry's bytes: ND or |- unless VD came before them.
bool entry_end(bool vd) { return vd || (t1_token() >= 0 && (is_name("ND") || is_name("|-"))); }

uint16_t load_charstrings(FontRecord* r, const char* glyph, bool reopen, const T1Item* keep) {
  if (!r || !t1_area(*r)) return 324;
  T1Area& a = *t1_area(*r);
  if (reopen && r->file == -1 &&
      !open_reading(r, a, T1Mark{0, a.resume_offset, a.resume_segment_left, a.resume_key, a.resume_hex}))
    return 324;
  uint16_t status = 64;
  for (;;) {
    // Every 32nd entry's start is kept (a pushed-back byte would be lost).
    const int32_t next = a.charstrings_read;
    if (a.marks && next >= a.mark_count * kMarkEvery && sc.pushed < 0) a.marks[a.mark_count++] = here(next);
    if (t1_token() < 0 || is_name("end")) break;
    if (a.charstrings_read >= a.charstring_count) {
      status = 315;
      break;
    }
    if (sc.token.kind != kT1Name) {
      status = 314;
      break;
    }
    T1Item& item = a.charstrings[a.charstrings_read];
    const size_t len = sc.token.text.size();
    item.name = static_cast<char*>(alloc_with_room(a, static_cast<int32_t>(len + 1), &item, keep));
    if (!item.name) {
      status = 319;
      break;
    }
    std::memcpy(item.name, sc.token.text.c_str(), len + 1);
    int32_t count = 0;
    bool vd = false;
    if ((status = entry_size(count, vd))) break;
    item.data = static_cast<uint8_t*>(alloc_with_room(a, count > 0 ? count : 1, &item, keep));
    if (!item.data) {
      status = 320;
      break;
    }
    read_bytes(count, item.data);
    item.length = count;
    item.decrypted = 0;
    if (!entry_end(vd)) {
      status = 314;
      break;
    }
    index_name(a, a.charstrings_read);
    ++a.charstrings_read;
    if (glyph && std::strcmp(item.name, glyph) == 0) {
      a.current_glyph = &item;
      status = 0;
      break;
    }
    status = 64;
  }
  if (status != 0 && status != 64 && a.charstrings_read < a.charstring_count) {
    // The entry that failed is not kept.
    T1Item& item = a.charstrings[a.charstrings_read];
    if (item.name) mem_free(1, item.name);
    if (item.data) mem_free(1, item.data);
    item = T1Item{};
  }
  if (reopen) {
    const T1Mark at = here(a.charstrings_read);
    a.resume_offset = at.offset;
    a.resume_segment_left = at.segment_left;
    a.resume_key = at.key;
    a.resume_hex = at.hex;
    close_reading(r);
  }
  return status;
}

// Reads again the bytes of entry `index`, given back to the pool before:
// from the last mark at or before it, passing over the entries between.
uint16_t reread_entry(FontRecord& r, T1Area& a, int32_t index, const T1Item* keep) {
  if (r.file != -1 || a.mark_count == 0) return 320;  // another reading is under way
  int32_t m = 0;
  while (m + 1 < a.mark_count && a.marks[m + 1].entry <= index) ++m;
  if (!open_reading(&r, a, a.marks[m])) return 324;
  T1Item& item = a.charstrings[index];
  uint16_t status = 0;
  for (int32_t i = a.marks[m].entry; i <= index && status == 0; ++i) {
    int32_t count = 0;
    bool vd = false;
    if (t1_token() < 0 || sc.token.kind != kT1Name || (i == index && sc.token.text != item.name) ||
        entry_size(count, vd)) {
      status = 314;
    } else if (i < index) {
      for (int32_t k = 0; k < count; ++k) get();
      if (!entry_end(vd)) status = 314;
    } else if (count != item.length) {
      status = 314;
    } else if (!(item.data = static_cast<uint8_t*>(alloc_with_room(a, count > 0 ? count : 1, &item, keep)))) {
      status = 320;
    } else {
      read_bytes(count, item.data);
      item.decrypted = 0;
    }
  }
  close_reading(&r);
  return status;
}

}  // namespace

uint16_t t1_load_charstrings(const char* glyph, bool reopen) {
  return load_charstrings(fontrec_current(), glyph, reopen, nullptr);
}

uint16_t t1_find_glyph(FontRecord& r, const char* glyph, const T1Item* keep) {
  T1Area* a = t1_area(r);
  if (!a) return 64;
  if (const int32_t i = find_name(*a, glyph); i >= 0) {
    if (!a->charstrings[i].data)
      if (const uint16_t s = reread_entry(r, *a, i, keep)) return s;
    a->current_glyph = &a->charstrings[i];
    return 0;
  }
  if (a->charstrings_read >= a->charstring_count) return 64;
  return load_charstrings(&r, glyph, true, keep);
}

uint16_t t1_map_char(FontRecord& r, int code) {
  if (code == 0) return 64;
  const int position = t1_glyph_name_index(static_cast<uint16_t>(code));
  if (position == 0) return 333;
  const char* name = t1_glyph_name_at(position);
  if (!name || !*name) return 334;
  return t1_find_glyph(r, name);
}
