// Colour-table and remap descriptions: plain record handling. A description
// set into a handle owns its arrays until the handle's close releases them.
#include "image/descriptions.h"

#include <cstring>
#include <new>

namespace {
// Turns an allocation failure into a null pointer, so the builders below report it by their return
// value and not by an exception.
template <class T>
std::unique_ptr<T> make_record() {
  try {
    return std::make_unique<T>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Needs a field of at least 128 characters. Longer names are cut to 127, and the last byte is set
// by hand because strncpy writes no terminator when the source fills its limit. A null name
// becomes an empty one.
void set_name(char* field, const char* name) {
  std::strncpy(field, name ? name : "", 127);
  field[127] = '\0';
}
bool is_external(const char* name) { return name && std::strcmp(name, "EXTERNAL") == 0; }
int name_take(const char* name, char* out) {
  // The blank is written first, so out also has a defined content when the name is null or
  // "EXTERNAL".
  if (out) set_name(out, " ");
  if (!name) return 0;
  if (is_external(name)) return 1;
  if (out) set_name(out, name);
  return 0;
}
// The three arrays are checked separately, so a position is used only if it exists in each of
// them. A negative slot number is thereby harmless: put ignores it and get returns black.
bool valid_pos(const img_colormap_desc& d, int pos) {
  return pos >= 0 && pos < static_cast<int>(d.red.size()) && pos < static_cast<int>(d.green.size()) &&
         pos < static_cast<int>(d.blue.size());
}
void put(img_colormap_desc& d, int pos, int r, int g, int b) {
  if (!valid_pos(d, pos)) return;
  // The casts keep the low 8 bits: 255 stays 255, but 256 is stored as 0.
  d.red[pos] = static_cast<uint8_t>(r);
  d.green[pos] = static_cast<uint8_t>(g);
  d.blue[pos] = static_cast<uint8_t>(b);
}
void get(const img_colormap_desc& d, int pos, int& r, int& g, int& b) {
  if (!valid_pos(d, pos)) {
    r = g = b = 0;
    return;
  }
  r = d.red[pos];
  g = d.green[pos];
  b = d.blue[pos];
}
}  // namespace

int img_colormap_is_external(const char* name) { return is_external(name) ? 1 : 0; }
int img_remap_is_external(const char* name) { return is_external(name) ? 1 : 0; }
int img_colormap_name_take(const char* name, char* out) { return name_take(name, out); }
int img_remap_name_take(const char* name, char* out) { return name_take(name, out); }

void colormap_desc_init(img_colormap_desc& d) { d = img_colormap_desc{}; }

// Builds a table with base_slot reserved positions ahead of the colours. With 256 entries, first 0
// and base_slot 1, the count is 257 and last is 255. Negative sizes or short memory give null.
std::unique_ptr<img_colormap_desc> colormap_desc_new(const char* name, int entries, int first,
                                                     int special_slot, int outside_slot,
                                                     int base_slot) {
  if (entries < 0 || base_slot < 0) return nullptr;
  auto d = make_record<img_colormap_desc>();
  if (!d) return nullptr;
  set_name(d->name, name);
  d->special_slot = special_slot;
  d->outside_slot = outside_slot;
  d->base_slot = base_slot;
  d->count = entries + base_slot;
  d->first = first;
  d->last = first + entries - 1;
  if (!img_vector_alloc(d->red, d->count) || !img_vector_alloc(d->green, d->count) ||
      !img_vector_alloc(d->blue, d->count))
    return nullptr;
  return d;
}

// Refills an existing record with a test pattern. Unlike in colormap_desc_new, `count` here is the
// full array length, reserved slots included, and `last` is given by the caller.
int colormap_desc_ramp(img_colormap_desc& d, int count, int first, int last, int special_slot,
                       int outside_slot, int base_slot) {
  colormap_desc_release(d);
  d = img_colormap_desc{};
  d.count = count;
  d.first = first;
  d.last = last;
  d.special_slot = special_slot;
  d.outside_slot = outside_slot;
  d.base_slot = base_slot;
  if (count < 0 || !img_vector_alloc(d.red, count) || !img_vector_alloc(d.green, count) ||
      !img_vector_alloc(d.blue, count))
    return -1;
  put(d, special_slot, 0, 0, 0);
  put(d, outside_slot, 0, 0, 0);
  // Neighbouring slots get clearly different colours that fit a byte. Slot 7 gives red 7 * 25 =
  // 175, green (49 % 5) * 60 = 240 and blue (4 - 3) * 60 = 60. The loop runs after the two black
  // slots are set, so it overwrites them if they lie in its range.
  for (int i = base_slot; i <= base_slot + last - first; ++i)
    put(d, i, (i % 10) * 25, (i * i % 5) * 60, (4 - i % 4) * 60);
  return 1;
}

// Here i counts colours from 0 and is not a cell value: with base_slot 1, colour 0 sits at
// position 1. A colour past the arrays is ignored.
void colormap_desc_colour_set(img_colormap_desc& d, int i, int r, int g, int b) {
  put(d, d.base_slot + i, r, g, b);
}
void colormap_desc_colour_get(const img_colormap_desc& d, int i, int& r, int& g, int& b) {
  get(d, d.base_slot + i, r, g, b);
}
void colormap_desc_special_set(img_colormap_desc& d, int r, int g, int b) { put(d, d.special_slot, r, g, b); }
void colormap_desc_outside_set(img_colormap_desc& d, int r, int g, int b) { put(d, d.outside_slot, r, g, b); }
void colormap_desc_special_get(const img_colormap_desc& d, int& r, int& g, int& b) { get(d, d.special_slot, r, g, b); }
void colormap_desc_outside_get(const img_colormap_desc& d, int& r, int& g, int& b) { get(d, d.outside_slot, r, g, b); }

// Undoes the sum made in colormap_desc_new, giving the number of colours without the reserved
// slots.
int colormap_desc_entries(const img_colormap_desc& d) { return d.count - d.base_slot; }

int colormap_desc_copy(const img_colormap_desc& source, img_colormap_desc& target) {
  if (&source == &target) return 1;
  try {
    target = source;  // the vectors give own copies of the arrays
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Symbols are meaningful only with has_symbols set, so leftovers in the source are not handed
  // on.
  if (!target.has_symbols) target.symbols.clear();
  return 1;
}

int img_colormap_set(img_handle& h, const img_colormap_desc& d) {
  // The handle's old arrays are dropped before the copy, so a failed copy does not bring the
  // previous table back.
  colormap_desc_release(h.colormap);
  return colormap_desc_copy(d, h.colormap);
}

void colormap_desc_finish(img_colormap_desc& d) {
  // With all three slots at 0 no position is reserved, so the range follows from the count: count
  // 16 and first 0 give last 15. In other layouts `last` is left as it is.
  if (d.special_slot == 0 && d.outside_slot == 0 && d.base_slot == 0) d.last = d.count + d.first - 1;
}

void colormap_desc_release(img_colormap_desc& d) {
  // The count decides whether there is anything to drop, so a second call does nothing. Name,
  // range and slot numbers survive; callers wanting a blank record also assign a fresh one.
  if (d.count != 0) {
    d.red = {};
    d.green = {};
    d.blue = {};
    d.symbols = {};
  }
  d.count = 0;
}

void colormap_desc_free(std::unique_ptr<img_colormap_desc>& d) {
  if (!d) return;
  colormap_desc_release(*d);
  d.reset();
}

void remap_desc_init(img_remap_desc& d) { d = img_remap_desc{}; }

// Builds a single-table remap: kind 1, with channel 1 alone filled in. The table is passed by
// value and moved on into the record.
std::unique_ptr<img_remap_desc> remap_desc_new(const char* name, int present, int first, int last,
                                               float low, float high, std::vector<int32_t> table) {
  auto d = make_record<img_remap_desc>();
  if (!d) return nullptr;
  set_name(d->name, name);
  d->kind = 1;
  remap_desc_channel_set(*d, 1, present, first, last, low, high, std::move(table));
  return d;
}

std::unique_ptr<img_remap_desc> remap_desc_new_rgb(const char* name) {
  auto d = make_record<img_remap_desc>();
  if (!d) return nullptr;
  set_name(d->name, name);
  // Kind 0 marks a remap with a table per colour channel. The channels start out empty and are
  // filled with remap_desc_channel_set.
  d->kind = 0;
  return d;
}

int remap_desc_channel_set(img_remap_desc& d, int channel, int present, int first, int last,
                           float low, float high, std::vector<int32_t> table) {
  // Channels are numbered from 1 for callers and from 0 in the array. A number outside 1 to 3
  // returns before the record is touched.
  if (channel < 1 || channel > 3) return -1;
  img_remap_channel& c = d.channel[channel - 1];
  c.present = present;
  c.first = first;
  c.last = last;
  c.low = low;
  c.high = high;
  if (present)
    c.table = std::move(table);
  else
    c.table.clear();
  return 1;
}

// Replaces the table without changing the channel's present flag. That flag must be set as well,
// because img_remap_set leaves out the tables of channels that are not present.
void remap_desc_table_set(img_remap_desc& d, int channel, std::vector<int32_t> table) {
  if (channel >= 1 && channel <= 3) d.channel[channel - 1].table = std::move(table);
}

std::vector<int32_t>* remap_desc_table_get(img_remap_desc& d, int channel) {
  if (channel < 1 || channel > 3) return nullptr;
  // Points into the record itself, so it must not be used once the record is gone.
  return &d.channel[channel - 1].table;
}

void remap_desc_release(img_remap_desc& d) {
  for (auto& c : d.channel) c.table = {};
}

// Gives the handle its own copy of a description. The copy is built in a local record and moved in
// at the end, so running out of memory midway never leaves a half-filled one in the handle.
int img_remap_set(img_handle& h, const img_remap_desc& d) {
  remap_desc_release(h.remap);
  try {
    img_remap_desc copy;
    std::memcpy(copy.name, d.name, sizeof copy.name);
    copy.kind = d.kind;
    if (d.kind == 0) {
      // A three-channel remap clears the handle's colour table, so a table set earlier with
      // img_colormap_set is lost and has to be set after this call.
      colormap_desc_release(h.colormap);
      colormap_desc_init(h.colormap);
      for (int i = 0; i < 3; ++i) {
        copy.channel[i] = d.channel[i];
        if (!d.channel[i].present) copy.channel[i].table.clear();
      }
    } else {
      // For other kinds the ranges of the three channels are copied, but only the first channel's
      // table goes along.
      for (int i = 0; i < 3; ++i) {
        copy.channel[i].present = d.channel[i].present;
        copy.channel[i].first = d.channel[i].first;
        copy.channel[i].last = d.channel[i].last;
        copy.channel[i].low = d.channel[i].low;
        copy.channel[i].high = d.channel[i].high;
      }
      if (d.channel[0].present) copy.channel[0].table = d.channel[0].table;
    }
    h.remap = std::move(copy);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

void remap_desc_free(std::unique_ptr<img_remap_desc>& d) {
  if (!d) return;
  remap_desc_release(*d);
  d.reset();
}
