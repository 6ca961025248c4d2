/*
 * Keeps the state that ties a font request to an open font record. engine_enter takes the buffers
 * and loads the directory, and engine_exit gives both back. Between the two, font_spec_set turns a
 * request into the current spec, then fontrec_get(0, ...) finds or opens the record for that spec
 * and may fill the spec's search list with plugin positions. Calls with n from 1 to 5 then open
 * the plugins on that list. Everything works on file-level state, so a new spec or directory
 * changes what later calls answer.
 */
#include "fonts/outline/font_select.h"

#include "fonts/outline/ifont.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

// The order matters: a position here is also the bit number in plugins and the index into
// plugin_pos. search_list_build picks by range: 0-7, 8-11, 12-13 and 14.
const int32_t kPluginTypefaces[kPluginCount] = {6305, 6309, 6307, 6311, 6306, 6310, 6308, 6312,
                                                5720, 5721, 5723, 5724, 5717, 5718, 5719};

namespace {

constexpr int kOutlineBufferSize = 16384;
constexpr int kEntrySize = 16;

// data is null, a font-pool block owned here, or the borrowed preset. Entry positions kept
// elsewhere refer to the directory loaded at the time.
struct Directory {
  const uint8_t* data = nullptr;
  int size = 0;
  int count = 0;
  const uint8_t* preset = nullptr;
  int preset_size = 0;
} dir;

// An element is meaningful only while its bit in plugins is set; others may be left from an
// earlier directory.
int16_t plugin_pos[kPluginCount] = {};
uint16_t plugins = 0;
int substitutes = 0;  // typefaces 5500 and 5501 present
FontSpec spec{};
// Set by each successful lookup in fontrec_get and cleared when its record is discarded there and
// on entering or leaving the engine, so it does not outlive the record list.
FontRecord* current_record = nullptr;
void* outline_buf = nullptr;
// The handlers of the three font formats: the engine's own Intellifont,
// and Type 1 and TrueType, which the engine's open installs (render.cpp);
// a format without one answers 52.
const FormatHandler* handlers[3] = {&ifont_handler(), nullptr, nullptr};

struct SymbolSets {
  int16_t current = 0;
  int16_t tt_platform = 0, tt_encoding = 0;
} symsets;

int32_t le32(const uint8_t* p) {
  // Widening to unsigned before the shifts keeps a top byte of 0x80 or more from shifting into the
  // sign bit of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Both 0x1000 and 0x2000 bits together (0x3000) name no format and give -1, which format_handler
// turns into null and fontrec_get into 52.
int handler_slot(int format) {
  switch (format) {
    case 0: return 0;
    case 0x1000: return 1;
    case 0x2000: return 2;
    default: return -1;
  }
}

void dir_free() {
  if (dir.data && dir.data != dir.preset) mem_free(1, const_cast<uint8_t*>(dir.data));
  dir.data = nullptr;
  dir.size = dir.count = 0;
}

// Position 0 is a real directory entry, so "none" has to be -1 and zeroing alone is not enough.
void spec_clear() {
  spec = FontSpec{};
  spec.dir_entry = -1;
  for (auto& s : spec.search) s = -1;
}

// Every entry and every name it points at lie inside the bytes read.
bool dir_valid(const uint8_t* data, int size) {
  if (size < 4) return false;
  int count = le32(data) & 0xFFFF;
  // Names follow the entry table: with 2 entries they start at 4 + 2 * 16 = 36, and name offsets
  // count from there.
  int names = 4 + count * kEntrySize;
  if (names > size) return false;
  for (int i = 0; i < count; i++) {
    int off = names + le16(data + 4 + i * kEntrySize + 4);
    if (off >= size || !std::memchr(data + off, 0, size - off)) return false;
  }
  return true;
}

// With duplicate typefaces the first entry wins.
int find_typeface(int32_t typeface) {
  DirEntry e;
  for (int i = 0; i < dir.count; i++)
    if (dir_entry(i, e) && e.typeface == typeface) return i;
  return -1;
}

}  // namespace

// Takes effect at the next dir_load. The bytes are not copied, so they must stay alive while the
// directory is in use.
void dir_set_preset(const uint8_t* directory, int size) {
  dir.preset = directory;
  dir.preset_size = size;
  mem_set_preset_directory(directory);
}

// Answers 3 when the file can't be opened and 4 when its contents are unusable. The old directory
// is dropped first, so after a failure the directory is empty.
uint16_t dir_load(const char* name) {
  dir_free();
  if (dir.preset) {
    if (!dir_valid(dir.preset, dir.preset_size)) return 4;
    dir.data = dir.preset;
    dir.size = dir.preset_size;
  } else {
    std::string path;
    if (!path_join(path, engine_config().font_dir, name)) return 3;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 3;
    off_t size = ::lseek(fd, 0, SEEK_END);
    // The read length is 16 bits wide, hence the 65536 limit; an empty file or a failed seek also
    // ends as 4.
    void* block = size > 0 && size < 65536 ? file_read_new(fd, static_cast<uint16_t>(size), 0) : nullptr;
    ::close(fd);
    if (!block) return 4;
    if (!dir_valid(static_cast<uint8_t*>(block), static_cast<int>(size))) {
      mem_free(1, block);
      return 4;
    }
    dir.data = static_cast<uint8_t*>(block);
    dir.size = static_cast<int>(size);
  }
  dir.count = le32(dir.data) & 0xFFFF;
  // The spec holds positions in the previous directory, which mean nothing in the new one.
  spec_clear();
  return 0;
}

int dir_count() { return dir.count; }

bool dir_entry(int position, DirEntry& out) {
  if (position < 0 || position >= dir.count) return false;
  const uint8_t* p = dir.data + 4 + position * kEntrySize;
  // Bytes 6 and 7 of a stored entry are skipped.
  out = DirEntry{le32(p), le16(p + 4), le32(p + 8), le16(p + 12), le16(p + 14)};
  return true;
}

// Points into the loaded directory, so the entry must come from that same directory and the name
// lasts only as long as it does. dir_valid has checked that a terminator follows.
const char* dir_file_name(const DirEntry& e) {
  return reinterpret_cast<const char*>(dir.data + 4 + dir.count * kEntrySize + e.name_offset);
}

// A missing directory file (3) is accepted: the count is then 0 and flag 0x10 stays as it was.
// Otherwise the plugins present must form one of four exact sets.
uint16_t dir_check_plugins() {
  uint16_t status = dir_load("if.fnt");
  if (status == 0)
    engine_flags &= ~0x10;
  else if (status != 3)
    return status;
  plugins = 0;
  substitutes = 0;
  // Without any Intellifont typeface the other formats work on their own.
  if (dir.count == 0) return 0;
  int found = 0;
  bool last_plugin_plain = false, other_formats = false;
  DirEntry e;
  for (int i = 0; i < dir.count && dir_entry(i, e); i++) {
    if (e.typeface == 5500 || e.typeface == 5501) substitutes++;
    int index = -1;
    for (int k = 0; k < kPluginCount; k++)
      if (kPluginTypefaces[k] == e.typeface) index = k;
    if (index >= 0) {
      plugin_pos[index] = static_cast<int16_t>(i);
      // A repeated plugin typeface counts once, but its last position is the one kept.
      if (!(plugins & (1u << index))) found++;
      plugins |= static_cast<uint16_t>(1u << index);
      last_plugin_plain = (e.flags & 0x3000) == 0;
    }
    if (index != 0 && (e.flags & 0x3000)) other_formats = true;
  }
  if (found == 0) last_plugin_plain = true;
  if (last_plugin_plain && other_formats) return 8;
  uint16_t wanted;
  switch (found) {
    case 3: wanted = 0x4300; break;
    case 5: wanted = 0x4F00; break;
    case 7: wanted = 0x7F00; break;
    case 15: wanted = 0x7FFF; break;
    default: return 8;
  }
  // The right number of plugins is not enough: three found must be exactly bits 8, 9 and 14
  // (0x4300).
  if (plugins != wanted) return 5;
  return 0;
}

uint16_t plugin_set() { return plugins; }

// Expects search_count to be 1, standing for the font itself, and adds one per plugin. With the
// full set and style 3 the list is plugins 3, 11, 13 and 14, and the count becomes 5.
void search_list_build(int16_t style) {
  if (engine_flags & 0x10) return;
  for (auto& s : spec.search) s = -1;
  int k = 0;
  // Style 2 becomes 1 here and so picks index 9 below; without this, 8 + 2 would pick an absent
  // plugin.
  if (plugins == 0x4300) style = (style & 2) ? 1 : 0;  // that set holds indices 8 and 9 only
  if (plugins == 0x7FFF) {
    spec.search[k++] = plugin_pos[style & 7];
    spec.search_count++;
  }
  spec.search[k++] = plugin_pos[8 + (style & 3)];
  if (plugins == 0x7FFF || plugins == 0x7F00) {
    spec.search[k++] = plugin_pos[12 + (style & 1)];
    spec.search_count++;
  }
  spec.search[k++] = plugin_pos[14];
  spec.search_count += 2;
}

FontSpec& font_spec() { return spec; }

uint16_t font_spec_set(const FontRequest& r) {
  bool by_name = !(r.flags & 0xC00) && r.font_number == 0;
  const char* path = r.file_path ? r.file_path : "";
  if (by_name) {
    // An unchanged request returns before search_count is reset, so the search list already built
    // stays valid.
    if (spec.by_name && std::strncmp(spec.name, path, 63) == 0 && spec.symbol_set == r.symset) return 0;
    std::memset(spec.name, 0, sizeof spec.name);
    std::strncpy(spec.name, path, 63);
  } else if (!spec.by_name && spec.flags == (r.flags & 0x3C00) && spec.symbol_set == r.symset &&
             spec.typeface == r.font_number && spec.file_path == r.file_path) {
    return 0;
  }
  if (!(r.flags & 0x400) && (r.flags & 0x3000) == 0) {
    int pos = find_typeface(r.font_number);
    if (pos < 0) {
      // Keeps a repeat of the earlier numbered request from passing the unchanged test above,
      // unless its number was 0.
      spec.typeface = 0;
      return 65;
    }
    spec.dir_entry = static_cast<int16_t>(pos);
  }
  spec.flags = r.flags & 0x3C00;
  spec.typeface = r.font_number;
  spec.file_path = r.file_path;
  spec.symbol_set = r.symset;
  spec.by_name = by_name ? 1 : 0;
  spec.search_count = 1;
  return 0;
}

// Builds a key record, looks for its match in the list, and opens a new record when there is none.
// n = 0 means the spec's own font, 1 to 5 a slot of its search list. With discard set, a match is
// dropped, nothing is opened and out is left alone.
uint16_t fontrec_get(int n, bool discard, FontRecord*& out) {
  FontRecord key{};
  key.file = -1;
  key.symbol_set = spec.symbol_set;
  if (n == 0) {
    key.typeface = spec.typeface;
    key.spec_flags = spec.flags;
    key.by_name = spec.by_name;
    key.name_ref = spec.by_name ? spec.name : spec.file_path;
    key.font_format = static_cast<int16_t>(spec.flags & 0x3000);
    key.by_number = (spec.flags & 0x400) ? 1 : 0;
    key.shared_data = spec.flags & 0x800;
    key.dir_pos = spec.dir_entry;
    if (key.font_format == 0x2000 && spec.symbol_set >= 0) {
      key.cmap_platform = 3;
      key.cmap_encoding = 1;
      symsets.tt_platform = 3;
      symsets.tt_encoding = 1;
    }
  } else {
    if (spec.plugin_switch != 0 || n > 5 || spec.search[n - 1] < 0) return 64;
    DirEntry e;
    if (!dir_entry(spec.search[n - 1], e)) return 64;
    key.typeface = e.typeface;
    key.dir_pos = spec.search[n - 1];
  }
  key.has_symbol_set = key.symbol_set >= 0 ? 1 : 0;
  ListNode* head = fontrec_list();
  FontRecord* match = nullptr;
  for (ListNode* p = head->next; p != head; p = p->next) {
    auto* r = reinterpret_cast<FontRecord*>(p);
    bool same = true;
    if (key.font_format == 0x2000)
      same = r->cmap_platform == key.cmap_platform && r->cmap_encoding == key.cmap_encoding;
    if (same) {
      // Named fonts match on name alone, so a hit takes over the new symbol set; numbered fonts
      // need an equal symbol set to match.
      if (key.by_name) {
        same = r->by_name && std::strncmp(r->name, spec.name, 63) == 0;
        if (same) {
          r->symbol_set = key.symbol_set;
          r->has_symbol_set = key.has_symbol_set;
        }
      } else {
        same = !r->by_name && r->typeface == key.typeface && r->symbol_set == key.symbol_set &&
               r->name_ref == key.name_ref && r->spec_flags == key.spec_flags;
      }
    }
    if (same) {
      match = r;
      break;
    }
    // The front record is the most recently used one; once it fails to match, it stops counting as
    // in use.
    if (p == head->next) r->in_use = 0;
  }
  if (discard) {
    if (match) {
      if (current_record == match) current_record = nullptr;
      fontrec_discard(match);
    }
    return 0;
  }
  if (!match) {
    const FormatHandler* h = format_handler(key.font_format);
    if (!h) return 52;
    auto* r = static_cast<FontRecord*>(fontrec_alloc(sizeof(FontRecord)));
    if (!r) return 804;
    *r = key;
    // Must follow the copy of key, which overwrites the whole record, handler included.
    r->handler = h;
    // name_ref points at the spec's own buffer, which the next named request overwrites; later
    // lookups compare this copy instead.
    if (key.by_name) std::memcpy(r->name, spec.name, sizeof spec.name);
    DirEntry e;
    if (key.font_format == 0 && dir_entry(key.dir_pos, e)) r->style = static_cast<int16_t>(e.flags);
    if (uint16_t status = h->fmt_open(key.name_ref, *r)) {
      // The record is not in the list yet, so freeing its block is enough.
      mem_free(1, r);
      return status;
    }
    // The links copied from key are null; a ring of one is the valid form for a circular list
    // element.
    ListNode* self = &r->link;
    self->next = self->prev = self;
    fontrec_touch(r);
    match = r;
  } else if (&match->link != head->next) {
    match->in_use = 1;
    fontrec_touch(match);
  }
  // A count of 1 means no list has been built for this spec. Only an Intellifont record with a
  // symbol set opens the way to plugins.
  if (spec.search_count <= 1 && match->has_symbol_set) {
    spec.plugin_switch = 0x3000;
    if (match->font_format == 0) {
      spec.plugin_switch = 0;
      search_list_build(match->style);
    }
  }
  match->in_use = 1;
  current_record = match;
  out = match;
  return 0;
}

FontRecord* fontrec_current() { return current_record; }
void* outline_buffer() { return outline_buf; }

const FormatHandler* format_handler(int format) {
  int slot = handler_slot(format);
  return slot < 0 ? nullptr : handlers[slot];
}

// Installed tables survive engine_exit; an unknown format is ignored.
void format_handler_install(int format, const FormatHandler* table) {
  int slot = handler_slot(format);
  if (slot >= 0) handlers[slot] = table;
}

int symset_select(int16_t number, uint16_t) {
  // The symbol-set headers hold no sets: only the current number (0 at
  // start, codes not mapped) is found.
  return number == symsets.current ? 1 : 0;
}

// Each failure undoes the steps before it, and flag 0x2 is cleared only once everything has
// succeeded, so a failed entry can be tried again.
uint16_t engine_enter() {
  if (!(engine_flags & 0x2)) return 33;
  if (uint16_t status = fontrec_list_open()) return status;
  outline_buf = fontrec_alloc(kOutlineBufferSize);
  if (!outline_buf) {
    fontrec_list_close();
    return 602;
  }
  if (uint16_t status = dir_check_plugins()) {
    dir_free();
    engine_flags |= 0x10;
    mem_free(1, outline_buf);
    outline_buf = nullptr;
    fontrec_list_close();
    return status;
  }
  symsets = SymbolSets{};
  current_record = nullptr;
  engine_flags &= ~0x2;
  return 0;
}

// Does nothing unless the engine is entered. The preset directory stays registered for the next
// entry.
void engine_exit() {
  if (engine_flags & 0x2) return;
  mem_free(1, outline_buf);
  outline_buf = nullptr;
  current_record = nullptr;
  fontrec_list_close();
  dir_free();
  engine_flags |= 0x10;
  spec_clear();
  symsets = SymbolSets{};
  engine_flags |= 0x2;
}
