// The stroke-character store: building font 0, adding and deleting fonts
// and characters, loading characters from font files on demand, making
// room by compaction and eviction.
#include "graphics/stroke_store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/file_units.h"
#include "graphics/igl.h"

namespace {
#include "graphics/stroke_font0.inc"

// Words 0 to 2 are the header and words 3 to 44 hold the records of fonts 0 to 41, so the
// terminator falls at 41 + 4 = 45.
constexpr int kDirEnd = 45;     // directory terminator after the store is built
constexpr int kMaxFont = 41;
constexpr int kFileWords = 20;  // words per record of a font file
constexpr int kPolyline = -101;
// GARBC moves at most this many definitions per scan; a full batch makes it scan again.
constexpr int kGarbcBatch = 49;
// Routine numbers.
constexpr int kAddFont = 19, kAddChar = 551, kDelChar = 557, kDelFont = 28, kPage = 318, kGarbc = 313;

int32_t* sto() { return chrcmn().chrsto; }

bool in_store(long i) { return i >= 0 && i <= CHR_LAST; }

// A block at p whose first word points at its -9999.
bool block_ok(long p) {
  // The order of the tests matters: p and then s[p] must be inside the store before either is used
  // as an index.
  const int32_t* s = sto();
  return in_store(p) && s[p] > p && in_store(s[p]) && s[s[p]] == CHR_END;
}

// TXTCOR and GARBC do nothing unless this holds. A chrnxt of CHR_LAST + 1 is valid and means the
// store is full.
bool built() {
  const ChrCmn& c = chrcmn();
  const int32_t* s = c.chrsto;
  return c.chrlim == CHR_LAST && s[0] >= 0 && s[0] <= kMaxFont && s[1] == s[0] + 4 && s[s[1]] == CHR_END &&
         c.chrnxt > s[1] && c.chrnxt <= CHR_LAST + 1;
}

bool font_in_range(int font) { return font >= 0 && font <= sto()[0] && font <= kMaxFont; }

// The record of a font, or 0.
int record_of(int font) { return font_in_range(font) ? sto()[3 + font] : 0; }

// Slot index of a code in the record at r, or 0 when the code is outside the
// font or the slot would lie outside the record.
int slot_of(int r, int code) {
  const int32_t* s = sto();
  if (!in_store(r + 8L) || code < s[r + 7] || code > s[r + 8]) return 0;
  // Slots follow the nine leading words of the record. With font 0 at 46 and first code 0, code 65
  // has its slot at 46 + 9 + 65 = 120.
  const long slot = r + 9L + code - s[r + 7];
  return slot > r + 8 && slot < s[r] && in_store(slot) ? static_cast<int>(slot) : 0;
}

bool directory_ok() {
  const int32_t* s = sto();
  return in_store(s[1]) && s[s[1]] == CHR_END;
}

// Page table: index of the first entry and the number of entries.
bool page_table(int& first, int& n) {
  // Entries are four words each: age, the slot value the character had while still in its file,
  // font, code. A font of -1 marks a free entry.
  const int32_t* s = sto();
  const int g = s[2];
  if (!block_ok(g) || (s[g] - g - 1) % 4 != 0) return false;
  first = g + 1;
  n = (s[g] - g - 1) / 4;
  return true;
}

void free_entries(int font, int code, bool all) {
  int first = 0, n = 0;
  if (!page_table(first, n)) return;
  int32_t* s = sto();
  for (int k = 0; k < n; ++k) {
    int32_t* e = s + first + 4 * k;
    if (e[2] == font && (all || e[3] == code)) {
      e[2] = -1;
      // A loaded character has one entry, so the first match ends a search for a single code.
      if (!all) return;
    }
  }
}

int free_words() { return chrcmn().chrlim - chrcmn().chrnxt + 1; }

// Move the block at p down to chrnxt; returns its new place or -1 when its
// terminator is bad.
int move_down(int p) {
  // Blocks must be passed lowest first, so that the words overwritten are garbage or already
  // moved. The first word is an absolute position and is worked out anew: a block 100..105 moved
  // to 90 gets 95 there, and chrnxt becomes 96. The ranges may overlap, hence memmove.
  ChrCmn& c = chrcmn();
  int32_t* s = c.chrsto;
  if (!block_ok(p)) return -1;
  const int len = s[p] - p + 1;
  const int to = c.chrnxt;
  if (p > to) {
    std::memmove(s + to + 1, s + p + 1, sizeof(int32_t) * static_cast<size_t>(len - 1));
    s[to] = to + len - 1;
  }
  c.chrnxt = to + len;
  return to;
}

void fail(int routine, int code, bool fatal = true) { igl_fail(fatal ? 1 : 0, routine, code); }

// Words p..q of a font file on unit u, into out; a word that is no number
// of the integer range is refused as a bad definition.
bool read_file_words(int u, int p, int q, int32_t* out) {
  int32_t buf[kFileWords];
  int loaded = 0;
  for (int w = p; w <= q; ++w) {
    // File words count from 1, so word 41 is the first word of record 3. Neighbouring words of one
    // record share a single read.
    const int rec = (w - 1) / kFileWords + 1;
    if (rec != loaded) {
      if (UIORDR(u, rec, buf) != rec) return false;
      loaded = rec;
    }
    *out = font_file_int(buf[(w - 1) % kFileWords]);
    if (*out++ == INT_MIN) {
      fail(kPage, 21);
      return false;
    }
  }
  return true;
}

bool cell_ok(int v) { return v >= -CHR_CELL_LIMIT && v <= CHR_CELL_LIMIT; }

// Turns hexadecimal stroke words into store words, with a polyline mark at the start and at each
// slash: "1a 2b/3c" gives -101, 26, 43, -101, 60. A character strtol cannot convert would leave p
// where it is, and the loop would not end.
std::vector<int32_t> font0_words(const char* text) {
  std::vector<int32_t> words{kPolyline};
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
    } else if (*p == '/') {
      words.push_back(kPolyline);
      ++p;
    } else {
      char* end = nullptr;
      words.push_back(static_cast<int32_t>(std::strtol(p, &end, 16)));
      p = end;
    }
  }
  return words;
}
}  // namespace

int font_file_int(int32_t word) {
  float f = 0;
  std::memcpy(&f, &word, 4);
  // A NaN fails both comparisons and so gives INT_MIN too. The bounds keep the cast inside the int
  // range, so INT_MIN cannot come from a real value.
  return f > -2.0e9f && f < 2.0e9f ? static_cast<int>(f) : INT_MIN;
}

ChrCmn& chrcmn() {
  static ChrCmn store;
  return store;
}

// Builds the store from nothing, dropping whatever fonts it held: directory in 0..45, font 0's
// record in 46..183, its definitions from 184, then the page table. Codes that kFont0 does not
// list keep slot 0, which means undefined.
void INIFNT() {
  PSCAP(177, 0, nullptr, 0, nullptr);
  ChrCmn& c = chrcmn();
  int32_t* s = c.chrsto;
  std::fill(s, s + CHR_LAST + 1, 0);
  c.chrlim = CHR_LAST;
  s[0] = kMaxFont;
  s[1] = kDirEnd;
  s[3] = kDirEnd + 1;
  s[kDirEnd] = CHR_END;
  const int r = kDirEnd + 1;
  const int first = 0, last = 127;
  s[r] = r + last - first + 10;
  s[r + 1] = 0;
  s[r + 2] = 0;
  s[r + 3] = 0, s[r + 4] = 6, s[r + 5] = 0, s[r + 6] = 11;
  s[r + 7] = first, s[r + 8] = last;
  s[s[r]] = CHR_END;
  int p = s[r] + 1;
  for (const auto& def : kFont0) {
    const std::vector<int32_t> words = font0_words(def.words);
    s[r + 9 + def.code] = p;
    // The first word points at the terminator: five stroke words at 184 give 190, and the next
    // definition starts at 191.
    s[p] = p + static_cast<int>(words.size()) + 1;
    std::copy(words.begin(), words.end(), s + p + 1);
    s[s[p]] = CHR_END;
    p = s[p] + 1;
  }
  // The page table starts with one free entry; TXTPAG replaces it with a larger table when it is
  // full.
  s[2] = p;
  s[p] = p + 5;
  for (int k = 1; k <= 4; ++k) s[p + k] = -1;
  s[p + 5] = CHR_END;
  c.chrnxt = p + 6;
  igl_done(177);
}

void ADDFNT(const int& font, const int& unit, const int& xmin, const int& xmax, const int& ymin, const int& ymax,
            const int& first, const int& last) {
  const int32_t rec[8] = {font, unit, xmin, xmax, ymin, ymax, first, last};
  PSCAP(kAddFont, 8, rec, 0, nullptr);
  int ok = 0;
  // Nine leading words, one slot per code and the terminator: codes 0 to 127 need 138 words.
  const long len = static_cast<long>(last) - first + 11;
  if (!font_in_range(font)) {
    fail(kAddFont, 1);
  } else if (sto()[3 + font] != 0) {
    fail(kAddFont, 11);
  } else if (first > last || !cell_ok(xmin) || !cell_ok(xmax) || !cell_ok(ymin) || !cell_ok(ymax)) {
    // The record's terminator would land before the record itself, or the
    // cell is beyond what its arithmetic can hold.
    fail(kAddFont, 1);
  } else if (len > CHR_LAST || (TXTCOR(static_cast<int>(len), ok), !ok)) {
    fail(kAddFont, 21);
  } else {
    ChrCmn& c = chrcmn();
    int32_t* s = c.chrsto;
    // chrnxt is read only after TXTCOR, which may have compacted the store and lowered it.
    const int r = c.chrnxt;
    s[r] = r + static_cast<int>(len) - 1;
    s[r + 1] = font, s[r + 2] = unit;
    s[r + 3] = xmin, s[r + 4] = xmax, s[r + 5] = ymin, s[r + 6] = ymax;
    s[r + 7] = first, s[r + 8] = last;
    // All codes start undefined. RDFONT then fills the slots with negated file positions.
    std::fill(s + r + 9, s + s[r], 0);
    s[s[r]] = CHR_END;
    c.chrnxt = s[r] + 1;
    s[3 + font] = r;
  }
  igl_done(kAddFont);
}

// Copies n stroke words into the store as a new definition, with two words more for the link and
// the terminator. A slot in use is refused, even if its definition is still in the file, so ADELCH
// must clear it first.
void AADDCH(const int& font, const int& code, const int& n, const int32_t* words) {
  const float rec[3] = {float(font), float(code), float(n)};
  PSCAP(kAddChar, n, words, 3, rec);
  int32_t* s = sto();
  int r = record_of(font);
  int ok = 0;
  if (!font_in_range(font) || n < 0) {
    fail(kAddChar, 1);
  } else if (r < 1) {
    fail(kAddChar, 21);
  } else if (!in_store(r + 8L) || s[r + 1] != font) {
    fail(kAddChar, 22);
  } else if (!block_ok(r)) {
    fail(kAddChar, 23);
  } else if (!slot_of(r, code)) {
    fail(kAddChar, 2);
  } else if (s[slot_of(r, code)] != 0) {
    fail(kAddChar, 24);
  } else if (n > CHR_LAST || (TXTCOR(n + 2, ok), !ok)) {
    fail(kAddChar, 25);
  } else {
    ChrCmn& c = chrcmn();
    r = record_of(font);  // compaction may have moved the record
    const int p = c.chrnxt;
    s[p] = p + n + 1;
    std::copy(words, words + n, s + p + 1);
    s[p + n + 1] = CHR_END;
    c.chrnxt = p + n + 2;
    s[slot_of(r, code)] = p;
  }
  igl_done(kAddChar);
}

void ADDCHR(const int& font, const char* character, int length, const int& n, const int32_t* words) {
  int code = 0;
  CHRTIA(1, character, length, &code);
  const float rec[3] = {float(font), float(code), float(n)};
  PSCAP(26, n, words, 3, rec);
  AADDCH(font, code, n, words);
  ERRCNV(kAddChar, 26);
  igl_done(26);
}

void ADELCH(const int& font, const int& code) {
  const int32_t rec[2] = {font, code};
  PSCAP(kDelChar, 2, rec, 0, nullptr);
  int32_t* s = sto();
  const int r = record_of(font);
  if (!font_in_range(font)) {
    fail(kDelChar, 1);
  } else if (r < 1) {
    fail(kDelChar, 11);
  } else if (!directory_ok()) {
    fail(kDelChar, 21);
  } else if (!in_store(r + 8L) || s[r + 1] != font) {
    fail(kDelChar, 22);
  } else if (!block_ok(r)) {
    fail(kDelChar, 23);
  } else if (!slot_of(r, code)) {
    fail(kDelChar, 2);
  } else if (s[slot_of(r, code)] == 0) {
    fail(kDelChar, 12);
  } else {
    // The definition's words stay until GARBC slides other blocks over them. The page entry must
    // go as well: left behind, it would let TXTCOR evict a character added here later and bring
    // back the old file position.
    s[slot_of(r, code)] = 0;
    free_entries(font, code, false);
  }
  igl_done(kDelChar);
}

void DELCHR(const int& font, const char* character, int length) {
  int code = 0;
  CHRTIA(1, character, length, &code);
  const int32_t rec[2] = {font, code};
  PSCAP(29, 2, rec, 0, nullptr);
  // An error already standing is set aside so that it is not taken for one of ADELCH, and is put
  // back if none arose.
  const int saved = IERRNM(1);
  ADELCH(font, code);
  ERRCNV(kDelChar, 29);
  if (IERRNM(0) == 0) iglcmn().error_word = saved;
  igl_done(29);
}

void DELFNT(const int& font) {
  const int32_t rec[1] = {font};
  PSCAP(kDelFont, 1, rec, 0, nullptr);
  int32_t* s = sto();
  const int r = record_of(font);
  if (!font_in_range(font)) {
    fail(kDelFont, 1);
  } else if (r < 1) {
    fail(kDelFont, 11);
  } else if (!directory_ok()) {
    fail(kDelFont, 21);
  } else {
    const int unit = in_store(r + 2L) ? s[r + 2] : 0;
    if (unit >= 1 && unit <= UIO_UNITS) {
      // Other fonts may still have characters waiting in the same file, so the unit is closed only
      // when no other record names it.
      bool shared = false;
      for (int f = 0; f <= s[0] && f <= kMaxFont; ++f) {
        const int other = s[3 + f];
        if (f != font && other > 0 && in_store(other + 2L) && s[other + 2] == unit) shared = true;
      }
      if (!shared && uiocmn().fu_open[unit]) UIOCLS(unit, 0);
    }
    s[3 + font] = 0;
    free_entries(font, 0, true);
  }
  igl_done(kDelFont);
}

// Gives the store position of a character's definition, or 0 with an error set. A slot of 0 is
// undefined, a positive one points into the store, and a negative one is minus the position in the
// font file, from which the definition is loaded now. A load can compact the store, so positions a
// caller took earlier may be stale.
void TXTPAG(const int& code, const int& font, int& index) {
  index = 0;
  int32_t* s = sto();
  int r = record_of(font);
  if (r < 1 || !block_ok(r) || !in_store(r + 8L)) return fail(kPage, 2);
  int slot = slot_of(r, code);
  if (!slot) return fail(kPage, 1);
  const int v = s[slot];
  // Not fatal, unlike the other failures here: WTFONT recognises this error and skips the code.
  if (v == 0) return fail(kPage, 11, false);
  if (v < 0) {
    const int unit = s[r + 2];
    if (unit < 1 || unit > s[0]) return fail(kPage, 22);
    const int p = -v;
    int32_t e = 0;
    // Only the link word is read at first, since it tells how much room to ask for.
    if (!read_file_words(unit, p, p, &e)) return;
    // The definition must end after it starts and inside the file.
    const long file_words = unit <= UIO_UNITS ? static_cast<long>(uiocmn().fu_nrec[unit]) * kFileWords : 0;
    if (e <= p || e > file_words) return fail(kPage, 21);
    const int len = e - p + 1;
    int ok = 0;
    if (len > CHR_LAST || (TXTCOR(len, ok), !ok)) return fail(kPage, 23);
    ChrCmn& c = chrcmn();
    const int at = c.chrnxt;
    if (!read_file_words(unit, p + 1, e, s + at + 1)) return;
    // The link from the file is a file position and is replaced by a store position. chrnxt moves
    // on only after a complete read, so a failed one takes no room.
    s[at] = at + len - 1;
    c.chrnxt = at + len;
    r = record_of(font);
    slot = slot_of(r, code);
    // This must precede the TXTCOR call for a larger table: compaction keeps only blocks that
    // something points to, and would otherwise discard the new definition.
    s[slot] = at;
    int first = 0, n = 0;
    if (!page_table(first, n)) return fail(kPage, 24);
    int entry = -1;
    for (int k = 0; k < n && entry < 0; ++k)
      if (s[first + 4 * k + 2] == -1) entry = k;
    if (entry < 0) {
      // Grows by a quarter but by at least ten entries: 1 becomes 11, 100 becomes 125.
      const int m = std::max(static_cast<int>(1.25 * n), n + 10);
      TXTCOR(4 * m + 2, ok);
      r = record_of(font);
      slot = slot_of(r, code);
      if (!ok) {
        s[slot] = v;  // the loaded definition becomes garbage
        return fail(kPage, 24);
      }
      // The old table may have been moved by TXTCOR, so it is located again before it is copied.
      page_table(first, n);
      const int g = c.chrnxt;
      s[g] = g + 4 * m + 1;
      std::copy(s + first, s + first + 4 * n, s + g + 1);
      std::fill(s + g + 1 + 4 * n, s + g + 1 + 4 * m, -1);
      s[g + 4 * m + 1] = CHR_END;
      c.chrnxt = g + 4 * m + 2;
      s[2] = g;
      first = g + 1;
      entry = n;
      n = m;
    }
    int32_t* e4 = s + first + 4 * entry;
    e4[0] = 0, e4[1] = v, e4[2] = font, e4[3] = code;
  }
  int first = 0, n = 0;
  if (page_table(first, n)) {
    // The requested character's age goes to 0 and the other entries grow older by one, stopping at
    // INT_MAX, so the highest age marks the least recently used.
    for (int k = 0; k < n; ++k) {
      int32_t* e4 = s + first + 4 * k;
      if (e4[2] == font && e4[3] == code)
        e4[0] = 0;
      else if (e4[0] < INT_MAX)
        e4[0] += 1;
    }
  }
  const int at = s[slot];
  if (!block_ok(at)) return fail(kPage, 21);
  index = at;
}

// Sets ok to 1 when n words are free from chrnxt on, trying compaction first and then eviction of
// the oldest characters loaded from files. Callers must look up chrnxt, records and slots again
// afterwards.
void TXTCOR(const int& n, int& ok) {
  ok = 0;
  if (!built() || n < 0 || n > CHR_LAST) return;
  if (free_words() >= n) {
    ok = 1;
    return;
  }
  GARBC();
  if (free_words() >= n) {
    ok = 1;
    return;
  }
  // The shortfall plus five spare words: 100 wanted with 80 free makes 25.
  const int need = n - free_words() + 5;
  int freed = 0;
  int32_t* s = sto();
  int first = 0, count = 0;
  while (freed < need && page_table(first, count)) {
    int best = -1;
    for (int k = 0; k < count; ++k) {
      const int32_t* e = s + first + 4 * k;
      if (e[2] > 0 && (best < 0 || e[0] > s[first + 4 * best])) best = k;
    }
    if (best < 0) break;
    int32_t* e = s + first + 4 * best;
    const int slot = slot_of(record_of(e[2]), e[3]);
    if (slot && block_ok(s[slot])) {
      freed += s[s[slot]] - s[slot] + 1;
      // The slot gets its negative file position back, so TXTPAG can load the character again.
      s[slot] = e[1];
    }
    // Done even when nothing was freed, so that each round uses up an entry and the loop ends.
    e[2] = -1;
  }
  if (freed >= need) {
    GARBC();
    // Room is checked again so that no caller ever writes past the store.
    ok = free_words() >= n ? 1 : 0;
  }
}

// Slides the blocks still pointed to down behind the directory, in rising order of position, and
// corrects the word that points to each. Blocks nothing points to are overwritten or left beyond
// chrnxt.
void GARBC() {
  if (!built()) return;
  ChrCmn& c = chrcmn();
  int32_t* s = c.chrsto;
  const int dir_end = s[1];
  c.chrnxt = dir_end + 1;
  for (;;) {
    // The next font record or page table not yet moved, found as the lowest directory word from
    // chrnxt up. With none left, header stays 0 and b stays at the store's end, so the last
    // definitions are still moved.
    int header = 0;
    int b = c.chrlim;
    for (int h = 2; h < dir_end; ++h)
      if (s[h] >= c.chrnxt && s[h] < b) b = s[h], header = h;
    for (;;) {
      // Definitions between chrnxt and the next record, lowest first.
      std::vector<std::pair<int, int>> found;  // (value, slot)
      for (int f = 0; f <= s[0] && f <= kMaxFont; ++f) {
        const int r = s[3 + f];
        if (r < 1 || !block_ok(r) || !in_store(r + 8L)) continue;
        for (int slot = r + 9; slot < s[r]; ++slot)
          if (s[slot] >= c.chrnxt && s[slot] < b) found.emplace_back(s[slot], slot);
      }
      std::sort(found.begin(), found.end());
      if (found.size() > static_cast<size_t>(kGarbcBatch)) found.resize(kGarbcBatch);
      for (const auto& [value, slot] : found) {
        const int to = move_down(value);
        if (to < 0) return fail(kGarbc, 21);
        // The slot index is still good because records move only after this inner loop. Moved
        // definitions now lie below chrnxt, so a rescan passes over them.
        s[slot] = to;
      }
      if (found.size() < static_cast<size_t>(kGarbcBatch)) break;
    }
    if (!header) return;
    const int to = move_down(b);
    if (to < 0) return fail(kGarbc, 21);
    s[header] = to;
  }
}
