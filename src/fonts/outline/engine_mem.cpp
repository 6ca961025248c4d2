/*
 * Serves the font engine's memory from two budgeted pools and manages what lives there: cached
 * fonts and characters in pool 0, font records and data read from font files in pool 1. The
 * records hang on circular lists with the newest in front, and when a budget runs short the
 * allocators drop records from the back and try again. The budgets start at 0, so mem_set_budgets
 * comes first, then cache_open and fontrec_list_open. New characters belong to the font last
 * chosen with cache_select_font. Font files are opened under a limit, and the numeric helpers at
 * the end report trouble in num_status.
 */
#include "fonts/outline/engine_mem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vkbase/base_queries.h"

// Bit 0x4 is set while the character cache is closed, as it is at the start.
uint16_t engine_flags = 0x16;
// Set by the helpers in namespace outline on a bad value and never cleared here, so a caller
// clears it before a calculation and looks at it afterwards.
uint16_t num_status = 0;

namespace {

// Room in front of each block for its charge. Eight bytes keep the caller's pointer aligned to 8.
constexpr int kHeader = 8;
constexpr size_t kPathMax = 255;

// What is left of each pool, not its full size.
int32_t budgets[2] = {0, 0};
const void* preset_directory = nullptr;

struct CacheState {
  ListNode* fonts = nullptr;
  ListNode* chars = nullptr;
  CacheFont* current = nullptr;
  // The latest character over the bitmap limit. cache_alloc evicts it before anything else, even
  // when there is room.
  CharRecord* large = nullptr;
  FontRequest last{};
} cache;

// Index of the cached characters by (font entry, code): an open-addressed
// table in static memory, so that the pools' budgets are unchanged. The
// cache pool holds at most a few thousand records, far below the table's
// size. A second record under a key already indexed (never made by the
// rendering interface) turns the index off until the cache is empty again,
// so that a lookup always answers what a walk of the list would.
class CharIndex {
 public:
  // Null also means the index is off, so ask on() first. The probe ends because the table is never
  // more than half full.
  CharRecord* find(const CacheFont* font, int16_t code) const {
    if (!usable) return nullptr;
    for (size_t i = slot(font, code);; i = (i + 1) & kMask) {
      CharRecord* c = table[i];
      if (!c) return nullptr;
      if (c->font == font && c->code == code) return c;
    }
  }
  void add(CharRecord* c) {
    // Counted even while the index is off, so that remove can tell when the cache is empty and
    // turn it on again.
    ++count;
    if (!usable) return;
    if (count > static_cast<int>(kSize / 2)) {
      usable = false;
      return;
    }
    size_t i = slot(c->font, c->code);
    for (; table[i]; i = (i + 1) & kMask)
      if (table[i]->font == c->font && table[i]->code == c->code) {
        usable = false;
        return;
      }
    table[i] = c;
    filled = true;
  }
  // The record's font and code must still be what they were in add, since they lead to its slot.
  // Call this before the record is freed.
  void remove(const CharRecord* c) {
    if (--count == 0) {
      clear();
      return;
    }
    // While the index is off the table may keep old pointers. They are not looked at again before
    // clear wipes them.
    if (!usable) return;
    size_t i = slot(c->font, c->code);
    while (table[i] && table[i] != c) i = (i + 1) & kMask;
    if (!table[i]) return;
    // Backward-shift deletion keeps every probe run unbroken.
    table[i] = nullptr;
    for (size_t j = (i + 1) & kMask; table[j]; j = (j + 1) & kMask) {
      const size_t home = slot(table[j]->font, table[j]->code);
      // An entry moves into the hole unless its home slot lies after the hole. With the hole at 6,
      // an entry at 7 whose home is 5 moves (2 >= 1), but one whose home is 7 stays (0 < 1). The
      // mask keeps these distances right across the end of the table.
      if (((j - home) & kMask) >= ((j - i) & kMask)) {
        table[i] = table[j];
        table[j] = nullptr;
        i = j;
      }
    }
  }
  // Only a table that was written to is wiped: an empty one stays untouched.
  void clear() {
    if (filled) std::memset(table, 0, sizeof table);
    filled = false;
    count = 0;
    usable = true;
  }
  // A walk of the list is the answer while the index is off.
  bool on() const { return usable; }

 private:
  static constexpr size_t kSize = 8192, kMask = kSize - 1;
  static size_t slot(const CacheFont* font, int16_t code) {
    const uint64_t k = reinterpret_cast<uintptr_t>(font) ^ (static_cast<uint64_t>(static_cast<uint16_t>(code)) << 48);
    // The shift leaves the top 13 bits, a slot from 0 to 8191. Two keys may share a slot, as find
    // compares font and code.
    return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 51) & kMask;
  }
  CharRecord* table[kSize] = {};
  bool filled = false;
  int count = 0;
  bool usable = true;
};
CharIndex char_index;

struct FontRecords {
  ListNode* head = nullptr;
  int open_files = 0;
} records;

void list_init(ListNode* n) { n->next = n->prev = n; }

void list_unlink(ListNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  // An unlinked node points to itself, so unlinking it again does no harm.
  list_init(n);
}

void list_push_front(ListNode* head, ListNode* n) {
  n->next = head->next;
  n->prev = head;
  head->next->prev = n;
  head->next = n;
}

bool list_empty(const ListNode* head) { return head->next == head; }

// A font is told apart by its file name only when it has no number and flag 0x400 is clear.
bool name_in_key(const FontRequest& r) { return r.font_number == 0 && (r.flags & 0x400) == 0; }

bool entry_matches(const CacheFont& e, const FontRequest& r, bool with_name) {
  // Compares raw bytes, including padding and the address in file_path, so both sides must come
  // from request_copy. The name check then catches a path buffer that has been given new text.
  if (std::memcmp(&e.request, &r, sizeof r) != 0) return false;
  if (!with_name) return true;
  return std::strncmp(e.name, r.file_path ? r.file_path : "", 63) == 0;
}

// Frees an entry with every character that still belongs to it.
void drop_entry(CacheFont* e) {
  for (ListNode* n = cache.chars->next; n != cache.chars;) {
    // Read first, because the node may be unlinked and freed below.
    ListNode* next = n->next;
    // The link is the first member of the record, so the node's address is the record's address.
    // The casts throughout this file rely on it.
    auto* c = reinterpret_cast<CharRecord*>(n);
    if (c->font == e) {
      if (cache.large == c) cache.large = nullptr;
      char_index.remove(c);
      list_unlink(n);
      mem_free(0, c);
    }
    n = next;
  }
  if (cache.current == e) cache.current = nullptr;
  list_unlink(&e->link);
  mem_free(0, e);
}

}  // namespace

void request_copy(FontRequest& out, const FontRequest& in) {
  // Clears the padding too, which the memcmp in entry_matches would otherwise see. A new field
  // must be added to the list below or it will not count in the comparison.
  std::memset(&out, 0, sizeof out);
  out.font_number = in.font_number;
  out.height_8pt = in.height_8pt;
  out.width_8pt = in.width_8pt;
  out.slant_cos = in.slant_cos;
  out.slant_sin = in.slant_sin;
  out.rot_cos = in.rot_cos;
  out.rot_sin = in.rot_sin;
  out.dpm_x = in.dpm_x;
  out.dpm_y = in.dpm_y;
  out.scale_x = in.scale_x;
  out.scale_y = in.scale_y;
  out.bold_x = in.bold_x;
  out.bold_y = in.bold_y;
  out.symset = in.symset;
  out.flags = in.flags;
  out.file_path = in.file_path;
}

EngineConfig& engine_config() {
  static EngineConfig config;
  return config;
}

// Overwrites what is left of both pools, so it must run while nothing is allocated: a later
// mem_free would add its charge on top.
int mem_set_budgets() {
  int multibyte = ceucchk();
  budgets[0] = 70000;
  budgets[1] = multibyte > 0 ? 300000 : 120000;
  return multibyte;
}

int32_t mem_budget(int pool) { return budgets[pool]; }

// Returns zero-filled memory or null, without evicting anything; cache_alloc and fontrec_alloc do
// that.
void* mem_alloc(int pool, int size) {
  if (size < 0) return nullptr;
  // Header plus size, rounded up to 8: a request for 10 bytes is charged 24.
  int32_t charge = (size + 15) & ~7;
  if (budgets[pool] < charge) return nullptr;
  auto* block = static_cast<uint8_t*>(std::calloc(1, charge));
  if (!block) return nullptr;
  budgets[pool] -= charge;
  std::memcpy(block, &charge, sizeof charge);
  return block + kHeader;
}

void mem_free(int pool, void* block) {
  // The preset directory did not come from mem_alloc and has no charge in front of it.
  if (!block || block == preset_directory) return;
  auto* base = static_cast<uint8_t*>(block) - kHeader;
  // The charge goes back to the pool named by the caller, which must be the one the block came
  // from.
  int32_t charge;
  std::memcpy(&charge, base, sizeof charge);
  budgets[pool] += charge;
  std::free(base);
}

void mem_set_preset_directory(const void* block) { preset_directory = block; }

uint16_t cache_open() {
  if (!(engine_flags & 0x4)) return 32;
  auto* fonts = static_cast<ListNode*>(mem_alloc(0, sizeof(ListNode)));
  if (!fonts) return 32;
  auto* chars = static_cast<ListNode*>(mem_alloc(0, sizeof(ListNode)));
  if (!chars) {
    mem_free(0, fonts);
    return 32;
  }
  list_init(fonts);
  list_init(chars);
  cache = CacheState{fonts, chars, nullptr, nullptr, FontRequest{}};
  char_index.clear();
  engine_flags &= ~0x4;
  return 0;
}

void cache_close() {
  if (engine_flags & 0x4) return;
  while (!list_empty(cache.fonts)) drop_entry(reinterpret_cast<CacheFont*>(cache.fonts->prev));
  while (!list_empty(cache.chars)) {
    ListNode* n = cache.chars->prev;
    list_unlink(n);
    mem_free(0, n);
  }
  mem_free(0, cache.fonts);
  mem_free(0, cache.chars);
  cache = CacheState{};
  // The loop above does not tell the index about the characters it frees.
  char_index.clear();
  engine_flags |= 0x4;
}

uint16_t cache_select_font(const FontRequest& in) {
  FontRequest r;
  request_copy(r, in);
  bool with_name = name_in_key(r);
  if (cache.current && entry_matches(*cache.current, r, with_name)) return 0;
  // A font is otherwise freed together with its last character, so one that never got a character
  // has to go here.
  if (cache.current && cache.current->char_count == 0) drop_entry(cache.current);
  cache.current = nullptr;
  cache.last.font_number = 0;
  CacheFont* found = nullptr;
  for (ListNode* n = cache.fonts->next; n != cache.fonts; n = n->next) {
    auto* e = reinterpret_cast<CacheFont*>(n);
    if (entry_matches(*e, r, with_name)) {
      found = e;
      list_unlink(n);
      list_push_front(cache.fonts, n);
      break;
    }
  }
  if (!found) {
    // May evict characters and with them other fonts, so no list position is held across this
    // call.
    found = static_cast<CacheFont*>(cache_alloc(sizeof(CacheFont)));
    if (!found) return 53;
    list_push_front(cache.fonts, &found->link);
    found->request = r;
    if (with_name && r.file_path) std::strncpy(found->name, r.file_path, 63);
    found->char_count = 0;
  }
  for (ListNode* n = cache.chars->next; n != cache.chars; n = n->next) {
    auto* c = reinterpret_cast<CharRecord*>(n);
    // Characters with age 0 always stand in front of those with age 1, so the first old one ends
    // the walk.
    if (c->age != 0) break;
    c->age = 1;
  }
  cache.current = found;
  cache.last = r;
  return 0;
}

// Selecting brings the entry to hand, making one if there was none, and it is then dropped with
// its characters.
uint16_t cache_forget_font(const FontRequest& request) {
  uint16_t status = cache_select_font(request);
  if (status) return status;
  drop_entry(cache.current);
  cache.last.font_number = 0;
  return 0;
}

// Evicts from the back of the list until the block fits, and returns null only when no characters
// are left. Pointers to cached characters may be dead after this call.
void* cache_alloc(int size) {
  if (cache.large) cache_evict_char(cache.large);
  for (;;) {
    if (void* block = mem_alloc(0, size)) return block;
    if (list_empty(cache.chars)) return nullptr;
    cache_evict_char(reinterpret_cast<CharRecord*>(cache.chars->prev));
  }
}

// Takes over a record from cache_alloc and files it under the selected font. Outline records have
// 0 rows in their head and so never count as large.
void cache_add_char(CharRecord* c, int16_t code) {
  if (static_cast<int32_t>(c->rows) * c->row_bytes > static_cast<uint16_t>(engine_config().bitmap_limit))
    cache.large = c;
  c->age = 0;
  list_push_front(cache.chars, &c->link);
  c->code = code;
  c->font = cache.current;
  if (cache.current) cache.current->char_count++;
  char_index.add(c);
}

void cache_evict_char(CharRecord* c) {
  if (cache.large == c) cache.large = nullptr;
  CacheFont* e = c->font;
  char_index.remove(c);
  list_unlink(&c->link);
  mem_free(0, c);
  // A font goes with its last character, unless it is the selected one, which cache.current still
  // points to.
  if (e && --e->char_count == 0 && e != cache.current) {
    list_unlink(&e->link);
    mem_free(0, e);
  }
}

CacheFont* cache_current() { return cache.current; }
CharRecord* cache_large_char() { return cache.large; }
ListNode* cache_font_list() { return cache.fonts; }
ListNode* cache_char_list() { return cache.chars; }

namespace {

// A hit becomes young again: a character not asked for since its font was
// last selected moves to the front.
CharRecord* refresh(CharRecord* c) {
  if (c->age == 1) {
    c->age = 0;
    list_unlink(&c->link);
    list_push_front(cache.chars, &c->link);
  }
  return c;
}

}  // namespace

// Looks only among the selected font's characters, so cache_select_font must come first.
CharRecord* cache_find_char(int16_t code) {
  if (char_index.on()) {
    CharRecord* c = char_index.find(cache.current, code);
    return c ? refresh(c) : nullptr;
  }
  for (ListNode* n = cache.chars->next; n != cache.chars; n = n->next) {
    auto* c = reinterpret_cast<CharRecord*>(n);
    if (c->code == code && c->font == cache.current) return refresh(c);
  }
  return nullptr;
}

void* fontrec_alloc(int size) {
  for (;;) {
    if (void* block = mem_alloc(1, size)) return block;
    if (!records.head || list_empty(records.head)) return nullptr;
    auto* lru = reinterpret_cast<FontRecord*>(records.head->prev);
    // Gives up when the oldest record is in use instead of looking for a free one further forward.
    if (lru->in_use) return nullptr;
    fontrec_discard(lru);
  }
}

uint16_t fontrec_list_open() {
  records.open_files = 0;
  records.head = static_cast<ListNode*>(mem_alloc(1, sizeof(ListNode)));
  if (!records.head) return 92;
  list_init(records.head);
  return 0;
}

void fontrec_list_close() {
  if (!records.head) return;
  while (!list_empty(records.head)) fontrec_discard(reinterpret_cast<FontRecord*>(records.head->prev));
  mem_free(1, records.head);
  records.head = nullptr;
}

void fontrec_discard(FontRecord* r) {
  // The format's own close runs first, while the record and its file are still there.
  if (r->handler && r->handler->fmt_close) r->handler->fmt_close(*r);
  fontrec_close_file(r);
  list_unlink(&r->link);
  mem_free(1, r);
}

// size covers the record and any data the format keeps behind it. The memory is zero-filled, but 0
// is a valid file handle, so file has to be set to -1.
FontRecord* fontrec_new(int size, const FormatHandler* handler) {
  if (size < static_cast<int>(sizeof(FontRecord))) size = sizeof(FontRecord);
  auto* r = static_cast<FontRecord*>(fontrec_alloc(size));
  if (!r) return nullptr;
  r->file = -1;
  r->handler = handler;
  list_push_front(records.head, &r->link);
  return r;
}

void fontrec_touch(FontRecord* r) {
  list_unlink(&r->link);
  list_push_front(records.head, &r->link);
}

// Does nothing when the file is already open. At the limit it closes the file of the record
// longest unused; that record stays and can open its file again later.
uint16_t fontrec_open_file(const char* file_name, FontRecord* r) {
  if (r->file != -1) return 0;
  while (records.open_files >= engine_config().max_open_files) {
    FontRecord* victim = nullptr;
    for (ListNode* n = records.head->prev; n != records.head; n = n->prev) {
      auto* f = reinterpret_cast<FontRecord*>(n);
      if (f->file != -1) {
        victim = f;
        break;
      }
    }
    if (!victim) return 803;
    fontrec_close_file(victim);
  }
  std::string path;
  // A path that is too long gives the same status as a file that cannot be opened.
  if (!path_join(path, engine_config().work_dir, file_name ? file_name : "")) return 66;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 66;
  r->file = fd;
  records.open_files++;
  return 0;
}

void fontrec_close_file(FontRecord* r) {
  if (r->file == -1) return;
  ::close(r->file);
  r->file = -1;
  records.open_files--;
}

ListNode* fontrec_list() { return records.head; }
int fontrec_open_count() { return records.open_files; }

// The directory is put in front only when the name has no slash: "/fonts" and "a.lib" give
// "/fonts/a.lib". False means the result is over 255 characters.
bool path_join(std::string& out, const std::string& dir, const std::string& name) {
  if (name.find('/') == std::string::npos && !dir.empty()) {
    out = dir;
    if (out.back() != '/') out += '/';
    out += name;
  } else {
    out = name;
  }
  return out.size() <= kPathMax;
}

// All or nothing: 1 when n bytes were read, else 0. The loop is needed because read may return
// fewer bytes than asked.
int file_read_at(int handle, int32_t offset, uint16_t n, void* buffer) {
  if (offset < 0 || ::lseek(handle, offset, SEEK_SET) != offset) return 0;
  size_t got = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < n) {
    ssize_t k = ::read(handle, p + got, n - got);
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  return got == n ? 1 : 0;
}

// The caller frees the block with mem_free(1, ...). Making room for it may discard older font
// records.
void* file_read_new(int handle, uint16_t n, int32_t offset) {
  void* block = fontrec_alloc(n);
  if (!block) return nullptr;
  if (!file_read_at(handle, offset, n, block)) {
    mem_free(1, block);
    return nullptr;
  }
  return block;
}

namespace outline {

int16_t to_int16(double x) {
  // Written as a negated test so that NaN fails it too. The fraction is cut off towards zero.
  if (!(x > -32768.0 && x < 32768.0)) {
    num_status = 9000;
    return 0;
  }
  return static_cast<int16_t>(x);
}

int32_t to_int32(double x) {
  if (std::isnan(x)) {
    num_status = 9000;
    return 0;
  }
  // Unlike to_int16, a value out of range becomes the nearest limit, which is -2147483647 on the
  // low side.
  if (x >= 2147483648.0) {
    num_status = 9000;
    return 2147483647;
  }
  if (x <= -2147483648.0) {
    num_status = 9000;
    return -2147483647;
  }
  return static_cast<int32_t>(x);
}

double fdiv(double a, double b) {
  if (b == 0.0) {
    num_status = 9005;
    return 0.0;
  }
  return a / b;
}

// Gives i divided by 2 to the power e: 3 with e = 1 is 1.5.
double int_scaled(int32_t i, int e) { return std::ldexp(static_cast<double>(i), -e); }

// Splits x so that int_scaled(mantissa, exponent) gives it back to about 15 bits: 3 is 0.75 times
// 4, so the mantissa is 24576 and the exponent 13.
void frexp15(double x, int16_t& mantissa, int16_t& exponent) {
  int e = 0;
  double m = std::frexp(x, &e);
  mantissa = static_cast<int16_t>(m * 32768.0);
  exponent = static_cast<int16_t>(15 - e);
}

}  // namespace outline
