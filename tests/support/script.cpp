// The shared script reader of the test drivers.
#include "support/script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace script {

namespace {

struct Cursor {
  const std::string& s;
  size_t at = 0;
  int line;
  [[noreturn]] void fail(const std::string& what) const {
    throw Error("line " + std::to_string(line) + ": " + what);
  }
  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r')) ++at;
  }
  bool end() {
    blanks();
    return at >= s.size();
  }
  char peek() { return at < s.size() ? s[at] : '\0'; }
};

// Characters of a bare word: letters, digits and _ . - / :
struct WordChars {
  bool in[256] = {};
  constexpr WordChars() {
    for (int c = 0; c < 256; ++c)
      in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-' || c == '/' || c == ':';
  }
};
constexpr WordChars kWordChars;

bool word_char(char c) { return kWordChars.in[static_cast<unsigned char>(c)]; }

// The word at the cursor into `w` (its storage reused).
void word(Cursor& c, std::string& w) {
  size_t from = c.at;
  while (c.at < c.s.size() && word_char(c.s[c.at])) ++c.at;
  w.assign(c.s, from, c.at - from);
}

// The `n`th entry of `list`, made when the list is shorter: the values of
// one line land in the storage of the line before.
Value& slot(std::vector<Value>& list, size_t n) {
  if (n == list.size()) list.emplace_back();
  return list[n];
}

void value(Cursor& c, Value& v);

// An [a, b] array or {a, b} record at the cursor into `v`, its items
// reusing the storage they had.
void array(Cursor& c, Value& v) {
  v.kind = Value::Array;
  v.record = c.peek() == '{';
  const char close = v.record ? '}' : ']';
  ++c.at;
  if (c.end()) c.fail("array without its closing bracket");
  size_t n = 0;
  if (c.peek() == close) {
    ++c.at;
  } else {
    for (;;) {
      value(c, slot(v.items, n++));
      if (c.end()) c.fail("array without its closing bracket");
      if (c.peek() == close) {
        ++c.at;
        break;
      }
      if (c.peek() != ',') c.fail(std::string("',' or '") + close + "' expected in an array");
      ++c.at;
    }
  }
  v.items.resize(n);
}

// One value at the cursor into `v`, whose storage is reused.
void value(Cursor& c, Value& v) {
  c.blanks();
  v.number = 0;
  v.integral = false;
  v.record = false;
  v.text.clear();
  const char ch = c.peek();
  if (ch == '"') {
    v.kind = Value::Text;
    v.items.clear();
    for (++c.at;; ++c.at) {
      if (c.at >= c.s.size()) c.fail("text without its closing quote");
      char t = c.s[c.at];
      if (t == '"') break;
      if (t == '\\' && c.at + 1 < c.s.size()) t = c.s[++c.at];
      v.text += t;
    }
    ++c.at;
    return;
  }
  if (ch == '[' || ch == '{') {
    array(c, v);
    return;
  }
  v.items.clear();
  if (ch == '?') {
    v.kind = Value::Output;
    ++c.at;
    return;
  }
  if (ch == '$') {
    ++c.at;
    v.kind = Value::Handle;
    word(c, v.text);
    if (v.text.empty()) c.fail("handle name expected after '$'");
    return;
  }
  std::string& w = v.text;
  word(c, w);
  if (w.empty()) c.fail(std::string("unexpected character '") + ch + "'");
  // A word joined to an array names the kind of record it is: c[1, 2].
  if (c.peek() == '[') {
    array(c, v);
    return;
  }
  // Whole numbers of up to 15 digits are read directly (exactly what
  // strtod gives them); anything else goes through strtod.
  const size_t sign = w[0] == '-' ? 1 : 0;
  if (w.size() > sign && w.size() - sign <= 15 && w.find_first_not_of("0123456789", sign) == std::string::npos) {
    long long whole = 0;
    for (size_t i = sign; i < w.size(); ++i) whole = whole * 10 + (w[i] - '0');
    v.kind = Value::Number;
    v.number = sign ? -static_cast<double>(whole) : static_cast<double>(whole);
    v.integral = true;
    w.clear();
    return;
  }
  char* stop = nullptr;
  double n = std::strtod(w.c_str(), &stop);
  if (*stop == '\0' && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-' || w[0] == '.')) {
    v.kind = Value::Number;
    v.number = n;
    v.integral = w.find_first_of(".eE") == std::string::npos;
    w.clear();
  } else {
    v.kind = Value::Word;
  }
}

}  // namespace

void parse_line(const std::string& text, int line, Call& call) {
  call.line = line;
  call.name.clear();
  call.keep.clear();
  Cursor c{text, 0, line};
  if (c.end() || c.peek() == '#') {
    call.args.clear();
    return;
  }
  word(c, call.name);
  if (call.name.empty()) c.fail("a call name expected");
  size_t n = 0;
  while (!c.end()) {
    if (c.s.compare(c.at, 2, "=>") == 0) {
      c.at += 2;
      c.blanks();
      if (c.peek() != '$') c.fail("'$name' expected after '=>'");
      ++c.at;
      word(c, call.keep);
      if (call.keep.empty()) c.fail("handle name expected after '=>'");
      if (!c.end()) c.fail("nothing may follow '=> $" + call.keep + "'");
      break;
    }
    value(c, slot(call.args, n++));
  }
  call.args.resize(n);
}

Call parse_line(const std::string& text, int line) {
  Call call;
  parse_line(text, line, call);
  return call;
}

struct CallReader::File {
  std::ifstream in;
  std::string text;  // a line that did not lie whole in the block
  // The script read a block at a time; lines are cut from the block.
  std::vector<char> block = std::vector<char>(1 << 16);
  size_t at = 0, end = 0;
  bool whole = false;  // the line given last lies whole in the block
  // The next line without its line feed, in the block where it lies whole
  // there (valid until the next read), else gathered in `text`; false at
  // the end.
  bool line(std::string_view& out) {
    bool any = false, gathering = false;
    whole = false;
    for (;;) {
      if (at == end) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        ++blocks;
        at = 0;
        end = static_cast<size_t>(in.gcount());
        if (end == 0) {
          if (any) out = text;
          return any;
        }
      }
      if (!gathering) text.clear();
      any = true;
      const char* from = block.data() + at;
      const void* nl = std::memchr(from, '\n', end - at);
      if (nl) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(nl) - from);
        at += n + 1;
        if (gathering) {
          text.append(from, n);
          out = text;
        } else {
          out = std::string_view(from, n);
          whole = true;
        }
        return true;
      }
      text.append(from, end - at);
      gathering = true;
      at = end;
    }
  }
  size_t blocks = 0;  // blocks read
  // The last distinct lines parsed, with their calls, used in turn, and
  // where each was last given when that lies whole in the block.
  struct Parsed {
    std::string text;
    Call call;
    size_t seen_block = 0, seen_at = 0;
    int seen_line = 0;
  };
  std::array<Parsed, kRecent> parsed;
  size_t next_slot = 0;
  // The entry given last, and for each entry the one given after it the
  // last time: a loop of lines is followed whatever entries its lines hold.
  size_t last = 0;
  std::array<size_t, kRecent> follows = {1, 2, 3, 4, 5, 6, 7, 0};
  static_assert(kRecent == 8);
  void given(size_t k) {
    follows[last] = k;
    last = k;
  }
  // The line due next, which lies at `at`, given.
  const Call* give_due(int& line, bool& repeated, size_t& slot) {
    const size_t due = follows[last];
    Parsed& p = parsed[due];
    p.seen_block = blocks;
    p.seen_at = at;
    at += p.text.size() + 1;
    given(due);
    p.seen_line = p.call.line = ++line;
    repeated = true;
    slot = due;
    return &p.call;
  }
  // Lines from `at` on known to be the lines of the stretch given just
  // before, in their order: given without being compared. `periodic` when
  // the last look for such lines found them.
  // `known_bytes` is what the known lines took when they were found.
  size_t known = 0, known_bytes = 0;
  bool periodic = false;
  // Finds the lines from `at` on that repeat, byte for byte, the stretch
  // that starts where the entry `due` was given last (again and again),
  // when every line of that stretch was given from its place in this
  // block by the entries that followed each other (so each still holds
  // its line); none when not.
  void look_ahead(size_t due) {
    known = known_bytes = 0;
    periodic = false;
    const Parsed& first = parsed[due];
    if (first.seen_block != blocks || first.seen_at >= at) return;
    const size_t period = at - first.seen_at;
    if (period > end - at) return;
    size_t lines = 0;
    for (size_t k = due, pos = first.seen_at; pos != at; k = follows[k], ++lines) {
      const Parsed& e = parsed[k];
      if (lines == parsed.size() || e.call.name.empty() || e.seen_block != blocks || e.seen_at != pos) return;
      pos += e.text.size() + 1;
      if (pos > at) return;
    }
    std::tie(known_bytes, known) = copies(period, lines);
    periodic = known != 0;
  }
  // How far the bytes from `at` on are copies, in whole periods, of the
  // `period` bytes before them (`period_lines` lines): the bytes and the
  // lines. Copies follow copies, so the stretch compared doubles while it
  // is the same as the one before it.
  std::pair<size_t, size_t> copies(size_t period, size_t period_lines) const {
    size_t bytes = 0, lines = 0, span = period, span_lines = period_lines;
    for (;;) {
      const size_t from = at + bytes;
      if (span <= end - from && std::memcmp(block.data() + from, block.data() + from - span, span) == 0) {
        bytes += span;
        lines += span_lines;
        span *= 2;
        span_lines *= 2;
      } else if (span > period) {
        span = period;
        span_lines = period_lines;
      } else {
        return {bytes, lines};
      }
    }
  }
};

CallReader::CallReader(const std::string& path) : file_(std::make_unique<File>()), path_(path) {
  file_->in.open(path);
  if (!file_->in) throw Error(path + ": cannot open the script");
}

CallReader::~CallReader() = default;

bool CallReader::next(Call& c) {
  std::string_view line;
  while (file_->line(line)) {
    const std::string text(line);
    try {
      parse_line(text, ++line_, c);
    } catch (const Error& e) {
      throw Error(path_ + ":" + std::string(e.what()).substr(5));
    }
    if (!c.name.empty()) return true;
  }
  return false;
}

const Call* CallReader::next() {
  File& f = *file_;
  // Where the lines given last come again byte for byte, a stretch of
  // them at a time, the lines are given without being compared.
  if (f.known == 0) return next_compared();
  --f.known;
  return f.give_due(line_, repeated_, slot_);
}

// Lines repeat in turn (a loop written out): the line that followed the
// one given last is looked for first, straight in the block.
[[gnu::noinline]] const Call* CallReader::next_compared() {
  File& f = *file_;
  const size_t due = f.follows[f.last];
  if (f.periodic) {
    f.look_ahead(due);
    if (f.known != 0) {
      --f.known;
      return f.give_due(line_, repeated_, slot_);
    }
  }
  const File::Parsed& p = f.parsed[due];
  if (!p.call.name.empty() && p.text.size() < f.end - f.at && f.block[f.at + p.text.size()] == '\n' &&
      std::memcmp(f.block.data() + f.at, p.text.data(), p.text.size()) == 0) {
    const Call* c = f.give_due(line_, repeated_, slot_);
    f.look_ahead(f.follows[due]);
    return c;
  }
  return next_read();
}

// Kept apart from next(), so that a line found where it was due costs no
// more than the comparison.
[[gnu::noinline]] const Call* CallReader::next_read() {
  File& f = *file_;
  const size_t n = f.parsed.size();
  std::string_view text;
  while (f.line(text)) {
    ++line_;
    // Where the line lies in the block, when it lies whole there.
    auto seen = [&](File::Parsed& p) {
      p.seen_block = f.whole ? f.blocks : 0;
      p.seen_at = f.whole ? static_cast<size_t>(text.data() - f.block.data()) : 0;
      p.seen_line = line_;
    };
    for (size_t k = 0; k < n; ++k) {
      File::Parsed& p = f.parsed[k];
      if (p.text.size() == text.size() && !p.call.name.empty() && p.text == text) {
        f.given(k);
        p.call.line = line_;
        seen(p);
        repeated_ = true;
        slot_ = f.last;
        return &p.call;
      }
    }
    File::Parsed& p = f.parsed[f.next_slot];
    seen(p);
    p.text.assign(text);
    try {
      parse_line(p.text, line_, p.call);
    } catch (const Error& e) {
      p.call.name.clear();
      throw Error(path_ + ":" + std::string(e.what()).substr(5));
    }
    if (p.call.name.empty()) continue;
    f.given(f.next_slot);
    f.next_slot = (f.next_slot + 1) % n;
    repeated_ = false;
    slot_ = f.last;
    return &p.call;
  }
  return nullptr;
}

const Call* CallReader::next_new() {
  File& f = *file_;
  for (;;) {
    // Lines just found to be copies of lines given before are passed over.
    if (f.known != 0) {
      f.at += f.known_bytes;
      line_ += static_cast<int>(f.known);
      f.known = 0;
      f.periodic = false;
    }
    // When the line due next was given earlier in this block, the stretch
    // from there to here may come again byte for byte: such copies hold
    // only lines given before and are passed over, in ever longer runs.
    File::Parsed& p = f.parsed[f.follows[f.last]];
    if (!p.call.name.empty() && p.seen_block == f.blocks && p.seen_at < f.at) {
      // Every stretch compared starts where a copy of the first one starts.
      const size_t period = f.at - p.seen_at;
      const auto [bytes, lines] = f.copies(period, static_cast<size_t>(line_ + 1 - p.seen_line));
      f.at += bytes;
      line_ += static_cast<int>(lines);
    }
    const Call* c = next();
    if (!c || !repeated_) return c;
  }
}

std::vector<Call> read_script(const std::string& path) {
  CallReader reader(path);
  std::vector<Call> calls;
  for (Call c; reader.next(c);) calls.push_back(c);
  return calls;
}

const Value& Handles::resolve(const Value& v) const {
  if (v.kind != Value::Handle) return v;
  if (last_ && last_->first == v.text) return last_->second;
  auto it = values_.find(v.text);
  if (it == values_.end()) throw Error("unknown handle $" + v.text);
  last_ = &*it;
  return it->second;
}

namespace {

// A finite number that is not whole as "%.10g" prints it. Between 1e-4
// and 1e9 a number is tried as a decimal y / 10^d of at most 10 digits
// (the smallest d for which y is whole and the division gives the number
// back): the number is then the double nearest that decimal, within half a
// unit of its last bit, far less than the spacing of 10-digit decimals, so
// "%.10g" prints exactly that decimal, in fixed form. Other numbers go
// through the 10-digit conversion itself.
char* general10(char* buf, char* end, double n) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  const double a = std::fabs(n);
  if (a >= 1e-4 && a < 1e9) {
    for (int d = 1; d < 15 && a * kTens[d] < 1e10; ++d) {
      const double y = a * kTens[d];
      const auto whole = static_cast<long long>(y);  // y < 1e10
      if (static_cast<double>(whole) != y || y / kTens[d] != a) continue;
      // y's whole part before the point, its last d digits after it with
      // the zeros that end them dropped.
      const auto scale = static_cast<long long>(kTens[d]);
      long long fraction = whole % scale;
      char* o = buf;
      if (n < 0) *o++ = '-';
      o = std::to_chars(o, end, whole / scale).ptr;
      *o++ = '.';
      for (int k = d - 1; k >= 0; --k, fraction /= 10) o[k] = static_cast<char>('0' + fraction % 10);
      int digits = d;
      while (digits > 1 && o[digits - 1] == '0') --digits;
      return o + digits;
    }
  }
  return std::to_chars(buf, end, n, std::chars_format::general, 10).ptr;
}

}  // namespace

char* put_number(char* at, double n) {
  // A zero (the value of every text) as "%.0f" prints it, sign and all.
  if (n == 0) {
    if (std::signbit(n)) *at++ = '-';
    *at = '0';
    return at + 1;
  }
  char* const room = at + kNumberRoom;
  if (std::fabs(n) < 1e15 && static_cast<double>(static_cast<long long>(n)) == n) {
    // A whole number as "%.0f" prints it.
    const auto whole = static_cast<long long>(n);
    // Most whole numbers fit 32 bits, whose digits come quicker.
    if (whole >= 0 && whole <= 0xFFFFFFFFll) return std::to_chars(at, room, static_cast<uint32_t>(whole)).ptr;
    return std::to_chars(at, room, whole).ptr;
  }
  if (std::isfinite(n)) return general10(at, room, n);
  char buf[kNumberRoom];
  const int len = std::snprintf(buf, sizeof buf, "%.10g", n);
  std::memcpy(at, buf, static_cast<size_t>(len));
  return at + len;
}

void append_number(std::string& out, double n) {
  char buf[kNumberRoom];
  out.append(buf, put_number(buf, n));
}

// `t` without its trailing blanks. Blank-padded fields are long: the
// blanks are passed 64 bytes at a time, then 16 (with SSE2), then eight,
// then one.
std::string_view without_trailing_blanks(std::string_view t) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(' ');
  while (t.size() >= 64) {
    const char* p = t.data() + t.size() - 64;
    __m128i all = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), blanks),
                      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), blanks)),
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), blanks),
                      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), blanks)));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
    t.remove_suffix(64);
  }
  while (t.size() >= 16) {
    const int blank = _mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + t.size() - 16)), blanks));
    if (blank != 0xFFFF) {
      // The last byte that is not blank ends the text.
      const int last = 31 - __builtin_clz(static_cast<unsigned>(~blank & 0xFFFF));
      t.remove_suffix(static_cast<size_t>(15 - last));
      return t;
    }
    t.remove_suffix(16);
  }
#endif
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  uint64_t word = 0;
  while (t.size() >= 8 && (std::memcpy(&word, t.data() + t.size() - 8, 8), word == kBlanks)) t.remove_suffix(8);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

size_t append_text(std::string& out, std::string_view t) {
  t = without_trailing_blanks(t);
  const size_t at = out.size();
  out.resize(at + t.size() + 2);
  char* o = out.data() + at;
  o[0] = '"';
  std::memcpy(o + 1, t.data(), t.size());
  o[t.size() + 1] = '"';
  return t.size();
}

void append(std::string& out, const Value& v) {
  switch (v.kind) {
    case Value::Number: append_number(out, v.number); return;
    case Value::Text: append_text(out, v.text); return;
    case Value::Array:
      out += v.text;
      out += v.record ? '{' : '[';
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ", ";
        append(out, v.items[i]);
      }
      out += v.record ? '}' : ']';
      return;
    case Value::Output: out += '?'; return;
    case Value::Handle:
      out += '$';
      out += v.text;
      return;
    case Value::Word: out += v.text; return;
  }
}

std::string show(const Value& v) {
  std::string out;
  append(out, v);
  return out;
}

Value number(double n) {
  Value v;
  v.kind = Value::Number;
  v.number = n;
  v.integral = std::floor(n) == n;
  return v;
}

Value text(const std::string& s) {
  Value v;
  v.kind = Value::Text;
  v.text = s;
  return v;
}

}  // namespace script
