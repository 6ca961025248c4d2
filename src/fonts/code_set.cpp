// Code-set file and character codes: the entries ordered twice (by bytes
// and by code value) for the two conversions between text and codes.
#include "fonts/code_set.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fonts/font_index.h"
#include "vkbase/base_queries.h"
#include "vkbase/code_pages.h"

namespace {

// Holds the character codes of a code-set file and uses them to convert text to codes and back.
// codeset_read empties the set and passes each line to read_code_line, which parses it and calls
// codeset_add. That makes one entry per code and files it in two sorted tables, one ordered by
// bytes and one by packed value. Text to codes searches the byte table; codes to text and the
// member and glyph queries search the value table. There is one shared set, so reading another
// file replaces it for all callers.
struct CodeSet {
  // Owns the entries; the two tables below only point at them, so they must be emptied together.
  std::vector<std::unique_ptr<CodesetEntry>> entries;
  std::vector<CodesetEntry*> by_bytes;
  std::vector<CodesetEntry*> by_code;
  // True once room for the maximum number of entries is reserved, so later clears skip that step.
  bool tables = false;
};

CodeSet& codeset() {
  static CodeSet cs;
  return cs;
}

// The first byte is the most significant: 81 40 gives 0x8140. The length is lost, so 41 and 00 41
// share one value and differ only in the byte table.
uint32_t pack(const uint8_t* bytes, int length) {
  uint32_t v = 0;
  for (int i = 0; i < length; ++i) v = (v << 8) | bytes[i];
  return v;
}

// Next bytes of a range: the last byte up by one, a carry into the byte
// before it and no further.
void advance(uint8_t* bytes, int length) {
  // 81 FF becomes 82 00, the same step as adding one to the packed value.
  if (++bytes[length - 1] == 0 && length > 1) ++bytes[length - 2];
}

// A decimal token read as "%d" / "%ld" reads it: a leading number.
bool read_long(std::string_view t, long& v) {
  // sscanf needs a terminated string, which a view does not promise.
  const std::string s(t);
  return std::sscanf(s.c_str(), "%ld", &v) == 1;
}

// The code token: quoted bytes, hexadecimal bytes or a hexadecimal range.
// 0, or the line status 5..8.
int code_token(std::string_view line, const LineToken& t, uint8_t* bytes, int& length, int& count) {
  const std::string_view s = t.text(line);
  count = 1;
  if (t.quoted) {
    if (s.empty() || s.size() > 4) return 5;
    std::memcpy(bytes, s.data(), s.size());
    length = static_cast<int>(s.size());
    return 0;
  }
  const size_t dash = s.find('-');
  const std::string_view first = s.substr(0, dash);
  // hex_bytes accepts at most eight digits, so four bytes of room are enough here and for the
  // range end.
  length = hex_bytes(first.data(), static_cast<int>(first.size()), bytes);
  if (length == 0) return 6;
  if (dash == std::string_view::npos) return 0;
  const std::string_view second = s.substr(dash + 1);
  uint8_t end[4];
  const int end_length = hex_bytes(second.data(), static_cast<int>(second.size()), end);
  if (end_length == 0) return 6;
  const uint32_t a = pack(bytes, length), b = pack(end, end_length);
  if (b < a) return 7;
  // A range spans at most 256 codes. For 8140-817E the difference is 62, so count is 63.
  if (b - a >= 256) return 8;
  count = static_cast<int>(b - a + 1);
  return 0;
}

// One line of the file: 0, or its status.
int read_code_line(std::string_view line) {
  const std::vector<LineToken> tok = line_tokens(line);
  // Lines with fewer than three tokens are skipped without an error.
  if (tok.size() < 3) return 0;
  uint8_t bytes[4] = {};
  int length = 0, count = 1;
  if (int st = code_token(line, tok[0], bytes, length, count)) return st;
  long member = 0, glyph = 0, tt_glyph = 0;
  if (!read_long(tok[1].text(line), member)) return 3;
  if (!read_long(tok[2].text(line), glyph)) return 4;
  if (tok.size() > 3 && !read_long(tok[3].text(line), tt_glyph)) return 9;
  // Keeps the cast to int from wrapping a huge number into 1..8. The 0 is refused by codeset_add
  // with 3, so the line reports 103.
  if (member < -1000 || member > 1000) member = 0;  // outside 1..8 in any case
  const int st = codeset_add(bytes, length, static_cast<int>(member), glyph, tt_glyph, nullptr, count);
  // Adding 100 keeps the codes of codeset_add apart from the parse statuses 3 to 9.
  return st ? 100 + st : 0;
}

template <class Less>
void insert_sorted(std::vector<CodesetEntry*>& table, CodesetEntry* e, Less less) {
  auto it = table.begin();
  size_t lo = 0, hi = table.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    // Stops at the first element not less than the new one, so a duplicate goes in front of its
    // equals and searches find the entry added last.
    if (less(*table[mid], *e)) lo = mid + 1;
    else hi = mid;
  }
  table.insert(it + static_cast<std::ptrdiff_t>(lo), e);
}

}  // namespace

int codeset_compare(bool by_value, const CodesetEntry& a, const uint8_t* bytes, int length,
                    uint32_t value) {
  if (by_value) return a.code < value ? -1 : (a.code > value ? 1 : 0);
  // Bytes compare as unsigned values from the left, and a shorter sequence comes before a longer
  // one it begins: 81, then 81 40, then 82.
  const int common = a.length < length ? a.length : length;
  for (int i = 0; i < common; ++i)
    if (a.bytes[i] != bytes[i]) return a.bytes[i] < bytes[i] ? -1 : 1;
  return a.length < length ? -1 : (a.length > length ? 1 : 0);
}

// Returns the first position not below the key. Without a match that is where the key would go,
// possibly one past the end, so callers must test found before using the entry.
int codeset_search(bool by_value, const uint8_t* bytes, int length, uint32_t value, bool& found) {
  const auto& table = by_value ? codeset().by_code : codeset().by_bytes;
  size_t lo = 0, hi = table.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (codeset_compare(by_value, *table[mid], bytes, length, value) < 0) lo = mid + 1;
    else hi = mid;
  }
  found = lo < table.size() && codeset_compare(by_value, *table[lo], bytes, length, value) == 0;
  return static_cast<int>(lo);
}

const CodesetEntry* codeset_entry_at(bool by_value, int position) {
  const auto& table = by_value ? codeset().by_code : codeset().by_bytes;
  if (position < 0 || static_cast<size_t>(position) >= table.size()) return nullptr;
  return table[position];
}

int codeset_count() { return static_cast<int>(codeset().entries.size()); }

int codeset_clear() {
  CodeSet& cs = codeset();
  // The pointer tables are emptied before the entries they point at are destroyed.
  cs.by_bytes.clear();
  cs.by_code.clear();
  cs.entries.clear();
  if (!cs.tables) {
    try {
      cs.by_bytes.reserve(kCodesetMaxEntries);
      cs.by_code.reserve(kCodesetMaxEntries);
      cs.entries.reserve(kCodesetMaxEntries);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    cs.tables = true;
  }
  return 0;
}

int codeset_add(const uint8_t* bytes, int length, int member, long glyph, long tt_glyph,
                const char*, int count) {
  CodeSet& cs = codeset();
  if (count < 0) return 4;
  if (count == 0) count = 1;
  uint8_t cur[4] = {};
  if (length >= 1 && length <= 4) std::memcpy(cur, bytes, static_cast<size_t>(length));
  // Each step files one code and raises both glyph numbers with it: three codes from 8140 with
  // glyph 500 give 8140, 8141, 8142 with 500, 501, 502. A failure midway keeps the entries already
  // added.
  for (int step = 0; step < count; ++step) {
    if (cs.entries.size() >= kCodesetMaxEntries) return 1;
    if (length < 1 || length > 4) return 2;
    if (member < 1 || member > 8) return 3;
    try {
      auto e = std::make_unique<CodesetEntry>();
      std::memcpy(e->bytes, cur, sizeof cur);
      e->length = static_cast<int16_t>(length);
      e->code = pack(cur, length);
      e->member = static_cast<int16_t>(member);
      e->glyph = static_cast<int32_t>(glyph);
      e->tt_glyph = static_cast<int32_t>(tt_glyph);
      CodesetEntry* p = e.get();
      // Ownership passes to entries first; p stays valid because the vector moves only the
      // pointers, not the entry itself.
      cs.entries.push_back(std::move(e));
      insert_sorted(cs.by_bytes, p, [](const CodesetEntry& a, const CodesetEntry& b) {
        return codeset_compare(false, a, b.bytes, b.length, 0) < 0;
      });
      insert_sorted(cs.by_code, p, [](const CodesetEntry& a, const CodesetEntry& b) { return a.code < b.code; });
    } catch (const std::bad_alloc&) {
      return 4;
    }
    advance(cur, length);
    ++glyph;
    ++tt_glyph;
  }
  return 0;
}

int codeset_read(const std::string& path) {
  // The old set is gone even when the file then cannot be opened, which gives 2.
  if (codeset_clear() != 0) return 1;
  int status = 0;
  const bool opened = read_line_pieces(path, [&](std::string_view line, int) {
    // The first bad line fixes the status and later lines are ignored; entries added before it
    // stay.
    if (status == 0) status = read_code_line(line);
  });
  return opened ? status : 2;
}

// codeset_text_codes sizes its buffer with this, because the conversion there can lengthen the
// text in place.
int codeset_text_room(int n) {
  const int cs = ceucchk();
  return (cs == 13 || cs == 22) ? 2 * n : n;
}

std::vector<uint32_t> codeset_text_codes(int n, const uint8_t* text) {
  std::vector<uint32_t> codes;
  if (n <= 0) return codes;
  const int room = codeset_text_room(n);
  std::vector<char> buffer(static_cast<size_t>(room) + 1, 0);
  std::memcpy(buffer.data(), text, static_cast<size_t>(n));
  // The conversion returns the change in length, and the count is held to the buffer's room.
  int count = n + cpgcnvtnuC(buffer.data(), room);
  if (count > room) count = room;
  const auto* b = reinterpret_cast<const uint8_t*>(buffer.data());
  int i = 0;
  while (i < count) {
    int take = count - i < 4 ? count - i : 4;
    bool found = false;
    // The longest match wins, from four bytes down to two. With 81 40 as the only entry, 41 81 40
    // gives 0x41 and then 0x8140.
    for (; take >= 2; --take) {
      const int pos = codeset_search(false, b + i, take, 0, found);
      if (found) {
        codes.push_back(codeset_entry_at(false, pos)->code);
        break;
      }
    }
    if (!found) {
      // Single bytes are not looked up; an unmatched byte stands for its own value.
      codes.push_back(b[i]);
      take = 1;
    }
    i += take;
  }
  return codes;
}

std::vector<uint8_t> codeset_codes_text(int n, const uint32_t* codes) {
  std::vector<uint8_t> text;
  for (int i = 0; i < n; ++i) {
    bool found = false;
    const int pos = codeset_search(true, nullptr, 0, codes[i], found);
    if (found) {
      const CodesetEntry* e = codeset_entry_at(true, pos);
      text.insert(text.end(), e->bytes, e->bytes + e->length);
    } else if (codes[i] < 256) {
      text.push_back(static_cast<uint8_t>(codes[i]));
    }
  }
  if (!text.empty()) cpgcnvtunC(reinterpret_cast<char*>(text.data()), static_cast<int>(text.size()));
  return text;
}

// A code without an entry belongs to member 1.
int codeset_member(uint32_t code) {
  bool found = false;
  const int pos = codeset_search(true, nullptr, 0, code, found);
  return found ? codeset_entry_at(true, pos)->member : 1;
}

long codeset_glyph(uint32_t code) {
  bool found = false;
  const int pos = codeset_search(true, nullptr, 0, code, found);
  if (!found) return 0;
  const CodesetEntry* e = codeset_entry_at(true, pos);
  int type = -1, number = 0;
  std::string path;
  // The TrueType number is used only when the font index knows the member and gives it that type;
  // otherwise the plain glyph number is returned, and 0 for an unknown code.
  if (fontindex_member(e->member, type, path, number) == 0 && type == FONT_TRUETYPE) return e->tt_glyph;
  return e->glyph;
}

int hex_bytes(const char* digits, int count, uint8_t* out) {
  if (count < 2 || count > 8 || count % 2) return 0;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // All digits are checked before any byte is written, so out is untouched when the result is 0.
  for (int i = 0; i < count; ++i)
    if (nibble(digits[i]) < 0) return 0;
  for (int i = 0; i < count / 2; ++i)
    out[i] = static_cast<uint8_t>(nibble(digits[2 * i]) << 4 | nibble(digits[2 * i + 1]));
  return count / 2;
}
