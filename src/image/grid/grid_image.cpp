// Grids opened as images (type 10): the opener decides whether cells are
// read as bytes or 32-bit values, which remap turns them into 0..255, which
// colour table colours them and whether 8-bit values can be shown through a
// plain stretch; the composite opener does the same per layer.
#include "image/grid/grid_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "image/colormap.h"
#include "image/display_texts.h"
#include "image/grid/grid_values.h"
#include "image/utilities.h"
#include "vkbase/messages.h"
#include "vkfeat/tables.h"
#include "vkgridio/gridio.h"
#include "vkgridio/remap.h"
#include "vkstakio/stackio.h"
#include "image/georef.h"

namespace {

bool g_started = false;

// GridIOInit runs at the first open only; both openers call this before their first grid library
// call, and later calls do nothing.
void start() {
  if (!g_started) GridIOInit();
  g_started = true;
}

void inform(const char* text) { informC(text, -1); }
// The name has to be queued with meschrC before informC runs, because it fills the %1% in the
// template.
void inform_named(const char* templ, const std::string& name) {
  meschrC(name.c_str(), -1);
  informC(templ, -1);
}

// k counts 4-byte words from the start of the description, so word 4 is bytes 16 to 19. The memcpy
// reads the word without needing the char buffer to be aligned for int32_t.
int32_t desc_word(const char* description, int k) {
  int32_t v;
  std::memcpy(&v, description + 4 * k, 4);
  return v;
}
float real_word(const char* description, int k) {
  float v;
  std::memcpy(&v, description + 4 * k, 4);
  return v;
}

// For these kinds the opener keeps remap_table and builds its lookup table, and img_grid_close
// frees the channel. For other kinds the opener resets remap_table to -1.
bool is_remap_channel_kind(int kind) { return kind == 3 || kind == 4 || kind == 5; }

int grid_cols(double a, double b, double cell) { return cell > 0 ? static_cast<int>(std::floor((b - a) / cell + 0.5)) : 0; }

// Derives the size by rounding to the nearest whole cell: a box 100 wide with cells of 30 gives
// floor(3.33 + 0.5) = 3 columns. A cell size of zero or less gives 0. Needs box, cell_width and
// cell_height to be set first.
bool size_from_box(img_handle& h) {
  const img_display_state& d = *h.display;
  const double c = d.cell_width > 0 ? std::floor((d.box[2] - d.box[0]) / d.cell_width + 0.5) : 0;
  const double r = d.cell_height > 0 ? std::floor((d.box[3] - d.box[1]) / d.cell_height + 0.5) : 0;
  // The test is written as a negated "in range" so that a NaN fails it too. It must come before
  // the casts, which are undefined for values outside int32_t.
  if (!(c >= 0 && c < 1e9 && r >= 0 && r < 1e9)) return false;
  h.cols = static_cast<int32_t>(c);
  h.rows = static_cast<int32_t>(r);
  (void)grid_cols;
  // At least one element is requested, so a grid with 0 columns still gets a row buffer.
  return img_vector_alloc(h.own_row32, std::max<int64_t>(h.cols, 1));
}

void stats_message(const std::string& name) {
  img_printf("Unable to read STA file for %s\n", name.c_str());
}

// Only counts, limits and slots are reset; the colour and symbol vectors keep their contents, so
// readers have to go by count and has_symbols. The opener then either moves new colours in or
// empties the vectors.
void colour_table_clear(img_colormap_desc& m) {
  m.count = 0;
  m.has_symbols = 0;
  m.stretch_min = m.stretch_max = 0;
  m.stretch_scale = 0.0f;
  m.first = m.last = 0;
  m.special_slot = m.outside_slot = m.base_slot = 0;
}

// The vectors are moved, so map holds no usable colours afterwards. Slot 0 is set aside for
// outside values and the colours proper start at slot 1. Every kind other than 1 is stored as 2,
// and the single-grid opener allows the plain 8-bit stretch only for kind 1.
void take_colours(img_colormap_desc& m, img_colormap& map, int n, int first, int last, int kind) {
  m.red = std::move(map.red);
  m.green = std::move(map.green);
  m.blue = std::move(map.blue);
  m.count = n;
  m.first = first;
  m.last = last;
  m.outside_slot = 0;
  m.base_slot = 1;
  m.kind = kind == 1 ? 1 : 2;
}

// Stretch limits of the direct path from a layer's statistics.
void direct_stretch(double lo, double hi, int32_t& smin, int32_t& smax, float& factor) {
  // The inner clamp to +-1e9 keeps the conversion to int32_t defined for huge statistics; the
  // outer one brings the limit into 0..255. For example, lo 40.7 and hi 168.2 give 40, 168 and a
  // factor of 255 / 128, about 1.99, while a lo of -12.3 becomes 0.
  smin = std::clamp(static_cast<int32_t>(std::floor(std::clamp(lo, -1e9, 1e9))), 0, 255);
  smax = std::clamp(static_cast<int32_t>(std::floor(std::clamp(hi, -1e9, 1e9))), 0, 255);
  // Equal or reversed limits collapse to one value with factor 1, which avoids dividing by zero.
  if (smax < smin) smax = smin;
  factor = smax == smin ? 1.0f : 255.0f / static_cast<float>(smax - smin);
}

int driver_open(img_handle& h, const char* path, int band, int mode, const char* remap, const char* colormap) {
  // img_grid_open may write GRAY or NOMINAL back into the colour map name, so it gets a writable
  // copy instead of the caller's const text. Names longer than 127 characters are cut, and the
  // zero fill keeps the copy terminated.
  char name[128] = {};
  std::strncpy(name, colormap ? colormap : "", sizeof name - 1);
  const int r = img_grid_open(h, path, band, mode, remap, name);
  // Done whatever the open returned, so the handle holds the name in use even after a failure. All
  // 128 bytes are copied.
  std::memcpy(h.colormap.name, name, sizeof name);
  return r;
}

int driver_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode,
                    const char* const* remaps, const char* const* colormaps) {
  // The composite takes one remap text and a colour-model text.
  return img_grid_open_rgb(h, path, red, green, blue, mode, remaps ? remaps[0] : "",
                           colormaps ? colormaps[0] : "");
}

int driver_close(img_handle& h) {
  img_grid_close(h);
  return 1;
}
int driver_close_rgb(img_handle& h) {
  img_grid_close_rgb(h);
  return 1;
}

}  // namespace

// Access kind, lookup table and input range of a channel.
void img_grid_channel_table(int channel, int32_t& access, std::vector<int32_t>& table, int32_t& low, int32_t& high) {
  access = RMPAccessType(channel);
  table.clear();
  // 0..-1 is an empty range, so with no table no value counts as inside it.
  low = 0;
  high = -1;
  if (access != 1) return;
  double lo = 0, hi = -1;
  int scratch = 0;
  const int32_t* t = RMPLookupTable(channel, &scratch);
  // When the table or its range cannot be had, access drops to 0 so that callers do not index the
  // empty vector.
  if (!t || RMPInformation(channel, &lo, &hi, &scratch, &scratch, &scratch) < 0 || hi < lo) {
    access = 0;
    return;
  }
  low = static_cast<int32_t>(lo);
  high = static_cast<int32_t>(hi);
  // The table is copied into the caller's vector, and entry 0 belongs to value low: with a range
  // of 3..10 there are 8 entries and value 5 is at index 2. The count is worked out in 64 bits
  // because high - low can overflow 32.
  table.assign(t, t + (int64_t{high} - low + 1));
}

// The shade-set colour table; its count, or below 1.
int img_grid_shadeset_colours(img_colormap_desc& m) {
  img_colormap map;
  std::vector<int32_t> symbols;
  int first = 0, last = 0, kind = 2;
  const int n = img_shadeset_colormap(map, symbols, first, last, kind);
  if (n < 1) return n;
  take_colours(m, map, n, first, last, kind);
  m.symbols = std::move(symbols);
  // A list in which every symbol is negative counts as having no symbols.
  m.has_symbols = std::any_of(m.symbols.begin(), m.symbols.end(), [](int32_t s) { return s >= 0; }) ? 1 : 0;
  return n;
}

// Only reports; the caller has to switch its own remap kind to REMAP_IDENTITY.
void img_grid_remap_table_missing(const char* table) {
  meschrC(table, -1);
  inform("Remap table %1% does not exist");
  inform("Could not initialize tabular transformation");
  inform("Using IDENTITY to display");
}

// Returns 1 or -1, except that a memory grid's result is passed on as it is. colormap is both
// input and output and may be null. A failure after the layer is opened leaves h.channel set, so
// img_grid_close is still needed to release it.
int img_grid_open(img_handle& h, const char* name, int band, int mode, const char* remap_text, char* colormap) {
  if (!h.display || !name) return -1;
  img_display_state& d = *h.display;
  if (mode != 0 && band == 0) return -1;
  // The ids are set to -1 before any step that opens something, so that closing after a partial
  // open frees only what was really obtained.
  d.layers[0] = d.layers[1] = d.layers[2] = -1;
  d.remap_table = -1;
  h.channel = -1;
  start();
  // Memory grids have their own opener. The flag records which path was taken; the window, I/O
  // mode and close functions consult it, so it is set only when that opener returned 1.
  if (memgrid_is_name(name)) {
    const int r = img_memgrid_open(h, name, remap_text, colormap);
    img_memgrid_flag_set(r == 1 ? 1 : 0);
    return r;
  }
  img_memgrid_flag_set(0);

  // Both parts of the expression are written as C strings into these buffers, so each gets the
  // length of the whole name plus the terminator and is then cut to its real length.
  const size_t len = std::strlen(name) + 1;
  std::string grid(len, '\0'), item(len, '\0');
  if (ParseEvalueExp(name, grid.data(), item.data()) < 0) return -1;
  grid.resize(std::strlen(grid.c_str()));
  item.resize(std::strlen(item.c_str()));
  const size_t slash = item.find('/');
  // The text after the slash starts two characters on, so one more separator character is skipped:
  // "AB//CD" gives "CD". Without a slash the whole item is used, and with nothing after the
  // separator the result is empty.
  const std::string remap_item = slash == std::string::npos ? item : (slash + 2 <= item.size() ? item.substr(slash + 2) : "");

  std::string word;
  const int wrap = remap_spec_split(remap_text, word);
  if (wrap < 0) return -1;
  d.wrap = wrap;
  int kind = remap_kind_of(word, nullptr, nullptr);

  std::string open_name = name;
  bool chain = false;
  // Decides between two ways to use a remap table. If it has a type 2 column named after the remap
  // item as well as a SYMBOL column, the lookup is chained through the grid's own attribute table,
  // and the plain grid is opened instead of the full expression. Otherwise the expression itself
  // is opened.
  if (kind == REMAP_TABLE) {
    char dir[129] = {}, owner[9] = {}, tname[33] = {};
    tavpthC(word.c_str(), dir, owner, tname);
    int t = -1, nrec = 0;
    if (tavopnC(tname, dir, owner, 1, &t, &nrec) == 0) {
      tavitm def{}, sym{};
      if (tavex2C(t, remap_item.c_str(), &def) == 1 && def.type == 2 && tavex2C(t, "SYMBOL", &sym) == 1) {
        chain = true;
        open_name = grid;
      }
      tavclsC(t);
    }
  }
  // band counts from 1, so band 2 opens names[1]. A band outside the stack leaves open_name as the
  // stack name.
  if (GenStackExists(open_name.c_str())) {
    GridNameList names;
    if (GenStackNamesRead(open_name.c_str(), names) >= band && band >= 1) open_name = names[static_cast<size_t>(band - 1)];
    StackNamesFree(names);
  }

  double cell[2] = {0, 0};
  int cell_type = 0;
  h.channel = CellLyrOpen(open_name.c_str(), "VALUE", 1, 1, &cell_type, d.description, cell);
  if (h.channel < 0) {
    h.channel = -1;
    return -1;
  }
  d.cell_width = cell[0];
  d.cell_height = cell[1];
  d.layer_kind = cell_type;
  d.value_kind = desc_word(d.description, 4);
  d.run_word = desc_word(d.description, 5);
  if (d.value_kind == 1 && d.run_word == 0) CellLyrSetRunIO(h.channel);
  std::string layer_name(open_name.size() + 256, '\0');
  if (CellLyrName(h.channel, layer_name.data()) < 0) layer_name = open_name;
  layer_name.resize(std::strlen(layer_name.c_str()));
  CellLyrBlockSize(h.channel, &d.block_width, &d.block_height);
  if (BndCellRead(layer_name.c_str(), d.box) < 0) BoxEmpty(d.box);

  h.type = IMG_GRID;
  if (!size_from_box(h)) return -1;
  h.row32 = h.own_row32.data();
  // Starts as 1 and is only ever cleared further down; whatever is left at the end decides whether
  // the plain stretch is used.
  d.byte_data = 1;

  double mn, mx, mean, sd;
  if (StaGetDbl(open_name.c_str(), &mn, &mx, &mean, &sd) < 0) {
    stats_message(layer_name);
    return -1;
  }
  if (mn < 0 || mx > 255) d.byte_data = 0;
  // A 0/1 layer keeps its true range. With a mean and deviation of 0.5, the two-deviation rule
  // would widen it to -0.5..1.5 and the scale would drop from 255 to 127.5.
  bool two_valued = mn == 0 && mx == 1;
  // Floating-point cells, and kinds 4 and 5 for any cell type, cannot take the plain 8-bit
  // stretch. Equal area is replaced here, before the statistics are narrowed, so it gets the
  // normal linear limits.
  if (cell_type == 2 || kind == 4 || kind == 5) {
    if (kind == REMAP_EQUALAREA) {
      kind = REMAP_LINEAR;
      inform("Floating Point Data : Using Linear Remap ");
    }
    d.byte_data = 0;
    two_valued = false;
  }
  if (kind != 4 && kind != 5 && CellLyr8BitAccessOK(h.channel)) CellLyrSetAccessDepth(h.channel, 8);
  h.bands = 1;
  // The depth is read back from the layer rather than assumed from the request, so the buffer and
  // the row routine match what the layer delivers.
  if (CellLyrAccessDepth(h.channel) == 8) {
    h.bits = 8;
    if (!img_vector_alloc(h.own_row8, std::max<int64_t>(h.cols, 1))) return -1;
    h.row8 = h.own_row8.data();
    h.row_transfer = img_grid_row8;
  } else {
    h.bits = 32;
    h.row_transfer = img_grid_row;
  }
  d.stat_mean = mean;
  d.stat_std = sd;
  // The linear remap spans two deviations either side of the mean: mean 100 and deviation 20 give
  // 60..140 and a scale of 255 / 80, about 3.19. A negative deviation leaves the plain minimum and
  // maximum in force.
  if (kind == REMAP_LINEAR && !two_valued && sd >= 0) {
    mn = mean - 2 * sd;
    mx = mean + 2 * sd;
  }
  // A layer with a single value would divide by zero, so it gets minimum 0 and scale 1 instead.
  if (mx - mn > 0) {
    d.scale = 255 / (mx - mn);
  } else {
    mn = 0;
    d.scale = 1.0;
  }
  d.stat_min = mn;
  d.stat_max = mx;

  // Builds the remap channel for the kinds that need one and falls back when that fails. A fall
  // back to linear at this stage uses the full minimum to maximum, because the two-deviation
  // narrowing above has already been passed.
  if (kind == REMAP_EQUALAREA) {
    d.remap_table = RMPEqualInit(open_name.c_str(), 0, 255, 0, mn, mx);
    if (d.remap_table < 0) {
      inform("Could not initialize equal area transformation");
      kind = REMAP_LINEAR;
    }
  } else if (kind == REMAP_TABLE) {
    if (chain) {
      char dir[129] = {}, owner[9] = {}, prefix[33] = {}, vat[33] = {};
      tavarcC(grid.c_str(), dir, owner, prefix);
      tavnamC(prefix, 17, vat);
      const std::string vat_path = std::string(dir) + "/" + vat;
      d.remap_table = RMPChainInit(vat_path.c_str(), "VALUE", item.c_str(), word.c_str(), remap_item.c_str(), "SYMBOL",
                                   MISSINGFLOAT, 0, 1, 1);
    } else {
      d.remap_table = RMPTableinInit(open_name.c_str(), 0, 1, word.c_str(), remap_item.c_str(), "SYMBOL");
    }
    if (d.remap_table < 0) {
      img_grid_remap_table_missing(word.c_str());
      kind = REMAP_IDENTITY;
    }
  } else if (kind == REMAP_MEMORYTABLE) {
    const float *lows = nullptr, *highs = nullptr;
    const int32_t* values = nullptr;
    const int n = memory_table_get(lows, highs, values);
    if (n < 0) {
      inform("Could not get remap environment");
      kind = REMAP_LINEAR;
    } else {
      d.remap_table = RMPMemoInit(open_name.c_str(), 1, 1, cell_type == 1 ? 1 : 2, lows, highs, values, n, 0);
      if (d.remap_table < 0) {
        inform("Could not initialize in memory transform");
        kind = REMAP_LINEAR;
      }
    }
  }
  // Has to follow the fallbacks, since they may have changed kind.
  if (!is_remap_channel_kind(kind)) d.remap_table = -1;
  if (is_remap_channel_kind(kind)) img_grid_channel_table(d.remap_table, d.direct_table, d.table, d.table_first, d.table_last);
  d.remap_kind = kind;

  img_colormap_desc& m = h.colormap;
  colour_table_clear(m);
  const std::string cname = colormap ? colormap : "";
  int n = 0;
  if (mono_colormap_test(cname.c_str())) {
    d.remap_kind = REMAP_BINARY;
    m.count = 0;
    m.kind = 2;
  } else if (cname.compare(0, 10, "_SHADESET_") == 0) {
    n = img_grid_shadeset_colours(m);
    if (n < 1) {
      inform("Unable to read colors for grid");
      return -1;
    }
    const float *lows = nullptr, *highs = nullptr;
    const int32_t* values = nullptr;
    const int memn = memory_table_get(lows, highs, values);
    // With fewer memory table classes than colours, the table is cut to slot 0 plus one slot per
    // class. With 5 classes and first = 1, count becomes 6 and last becomes 5.
    if (kind == REMAP_MEMORYTABLE && memn >= 0 && memn < m.count) {
      m.count = memn + 1;
      m.last = m.first + memn - 1;
    }
  } else {
    // An empty name or one starting with a blank means GRAY. Any other name that cannot be read is
    // tried once more as NOMINAL; a failure of GRAY itself ends the open.
    std::string use = cname.empty() || cname[0] == ' ' ? "GRAY" : cname;
    img_colormap map;
    int first = 0, last = 0, ckind = 2;
    n = img_colormap_read(use.c_str(), map, first, last, ckind);
    if (n <= 0 && use != "GRAY") {
      inform_named("Colormap file %1% not found, using default", use);
      use = "NOMINAL";
      n = img_colormap_read(use.c_str(), map, first, last, ckind);
    }
    // Tells the caller which built-in map was used. The buffer must hold at least 8 bytes, the
    // size of "NOMINAL" with its terminator.
    if (colormap && (use == "GRAY" || use == "NOMINAL")) std::strcpy(colormap, use.c_str());
    if (n <= 0) {
      inform("Unable to read colors for grid");
      return -1;
    }
    take_colours(m, map, n, first, last, ckind);
  }

  int ni = 0, nr = 0, ng = 0, nb = 0;
  const int nodata_mode = img_nodata_get(ni, nr, ng, nb);
  // An active nodata setting rules out the plain stretch, except mode 3 with the colour 0, 0, 0.
  if (nodata_mode > 0 && !(nodata_mode == 3 && nr == 0 && ng == 0 && nb == 0)) d.byte_data = 0;

  // The plain stretch needs all three: values within bytes, a linear remap and a kind 1 colour
  // map. The colours are then dropped and the limits and factor in m take their place. In every
  // other case byte_data is cleared and the colour table stays.
  if (d.byte_data && d.remap_kind == REMAP_LINEAR && m.kind == 1) {
    m.count = 0;
    m.red = {};
    m.green = {};
    m.blue = {};
    m.first = 0;
    m.last = 255;
    // Value 0 shows as 0 and value 1 as 255.
    if (two_valued) {
      m.stretch_min = 0;
      m.stretch_max = 1;
      m.stretch_scale = 255.0f;
    } else {
      direct_stretch(mn, mx, m.stretch_min, m.stretch_max, m.stretch_scale);
    }
  } else {
    d.byte_data = 0;
  }
  return 1;
}

// The three bands count from 1 and must all lie within the stack. Returns 1 or -1; layers opened
// before a failure stay in d.layers for img_grid_close_rgb to close.
int img_grid_open_rgb(img_handle& h, const char* stack, int band1, int band2, int band3, int, const char* remap_text,
                      const char* model) {
  if (!h.display || !stack) return -1;
  img_display_state& d = *h.display;
  img_memgrid_flag_set(0);
  start();
  GridNameList names;
  const int count = GenStackNamesRead(stack, names);
  if (count <= 0) return -1;
  const int bands[3] = {band1, band2, band3};
  for (int b : bands)
    if (b < 1 || b > count) return -1;
  d.layers[0] = d.layers[1] = d.layers[2] = -1;
  for (auto& t : d.band_remap_table) t = -1;
  h.channel = -1;
  double cell[2] = {0, 0};
  char descriptions[3][256];
  for (int i = 0; i < 3; ++i) {
    d.layers[i] = CellLyrOpen(names[static_cast<size_t>(bands[i] - 1)].c_str(), "VALUE", 1, 1, &d.band_value_kind[i],
                              descriptions[i], cell);
    if (d.layers[i] < 0) {
      // Any negative result is stored as -1, the value the close function skips.
      d.layers[i] = -1;
      return -1;
    }
  }
  // The first layer's description and block size stand for all three, while the box and cell size
  // come from the stack as a whole.
  std::memcpy(d.description, descriptions[0], 256);
  CellLyrBlockSize(d.layers[0], &d.block_width, &d.block_height);
  if (GenStackBnd(stack, d.box) < 0 || GenStackCellSize(stack, cell) < 0) BoxEmpty(d.box);
  d.cell_width = cell[0];
  d.cell_height = cell[1];
  h.type = IMG_GRID;
  if (!size_from_box(h)) return -1;
  // This is the number of layers in the stack, not the three being shown.
  h.bands = count;
  // One row routine serves all three layers, so a single layer without 8-bit access puts all of
  // them on 32 bits.
  const bool all8 = CellLyr8BitAccessOK(d.layers[0]) && CellLyr8BitAccessOK(d.layers[1]) && CellLyr8BitAccessOK(d.layers[2]);
  if (all8) {
    for (int l : d.layers) CellLyrSetAccessDepth(l, 8);
    h.bits = 8;
    for (int c = 0; c < 3; ++c) {
      if (!img_vector_alloc(h.own_rgb8[c], std::max<int64_t>(h.cols, 1))) return -1;
      h.rgb8[c] = h.own_rgb8[c].data();
    }
    h.row_transfer = img_grid_row8_rgb;
  } else {
    h.bits = 32;
    h.row_transfer = img_grid_row_rgb;
  }
  img_colormap_desc& m = h.colormap;
  m.count = 0;
  m.stretch_scale = 0.0f;
  for (float& f : m.band_scale) f = 0.0f;
  // 2 selects HSV and 1 is used for any other model text, including null.
  d.hsv = (model && std::strncmp(model, "HSV", 3) == 0) ? 2 : 1;
  std::string word;
  const int wrap = remap_spec_split(remap_text, word);
  if (wrap < 0) return -1;
  d.wrap = wrap;
  int kind = remap_kind_of(word, nullptr, nullptr);
  // The composite has no table remap, so that request becomes linear.
  if (kind == REMAP_TABLE) kind = REMAP_LINEAR;
  d.byte_data = d.hsv == 2 ? 0 : 1;
  // The remap kind is shared, so one floating-point layer turns equal area into linear for all
  // three and rules out the plain stretch.
  for (int i = 0; i < 3; ++i)
    if (d.band_value_kind[i] == 2) {
      if (kind == REMAP_EQUALAREA) kind = REMAP_LINEAR;
      d.byte_data = 0;
    }
  d.remap_kind = kind;
  for (int i = 0; i < 3; ++i) {
    const std::string& lname = names[static_cast<size_t>(bands[i] - 1)];
    double mn, mx, mean, sd;
    if (StaGetDbl(lname.c_str(), &mn, &mx, &mean, &sd) < 0) {
      stats_message(lname);
      return -1;
    }
    if (mn < 0 || mx > 255) d.byte_data = 0;
    if (kind == REMAP_LINEAR && sd >= 0) {
      mn = mean - 2 * sd;
      mx = mean + 2 * sd;
    }
    if (mx - mn <= 0) {
      mn = 0;
      d.band_scale[i] = 1.0;
    } else {
      // In HSV the first layer is scaled to 0..359 and the others to 0..99; in RGB each goes to
      // 0..255. A range of 10..110 therefore gives 3.59, 0.99 or 2.55.
      const double top = d.hsv == 2 ? (i == 0 ? 359 : 99) : 255;
      d.band_scale[i] = top / (mx - mn);
    }
    d.band_stat_min[i] = mn;
    d.band_stat_max[i] = mx;
    d.band_stat_mean[i] = mean;
    d.band_stat_std[i] = sd;
    if (kind == REMAP_EQUALAREA) {
      const int high = d.hsv == 2 ? (i == 0 ? 360 : 100) : 255;
      d.band_remap_table[i] = RMPEqualInit(lname.c_str(), 0, high, 0, mn, mx);
      // Unlike the single-grid opener, this one does not fall back to linear; the open fails.
      if (d.band_remap_table[i] < 0) {
        inform("Could not initialize transformation");
        return -1;
      }
      img_grid_channel_table(d.band_remap_table[i], d.band_direct_table[i], d.band_table[i], d.band_table_first[i],
                    d.band_table_last[i]);
    }
  }
  // Has to wait until after the loop, where lname refers into this list.
  StackNamesFree(names);
  if (d.byte_data && kind == REMAP_IDENTITY) {
    m.count = 0;
    for (int i = 0; i < 3; ++i) {
      m.band_min[i] = 0;
      m.band_max[i] = 255;
      m.band_scale[i] = 0.0f;
    }
  } else if (d.byte_data && kind == REMAP_LINEAR) {
    m.count = 0;
    for (int i = 0; i < 3; ++i) direct_stretch(d.band_stat_min[i], d.band_stat_max[i], m.band_min[i], m.band_max[i], m.band_scale[i]);
  } else {
    d.byte_data = 0;
    img_colormap map;
    const int n = img_colormap_identity(map);
    if (n < 0) return -1;
    // The 257 entries are slot 0 for outside values followed by one slot for each value 0..255.
    take_colours(m, map, 257, 0, 255, 1);
  }
  return 1;
}

int img_grid_iomode(img_handle& h) {
  // A memory grid has no layer channel and needs no I/O mode, so it succeeds here; without the
  // flag a missing channel is an error.
  if (!h.display || h.channel < 0) return img_memgrid_flag() ? 1 : -1;
  img_display_state& d = *h.display;
  // Run access, mode 7, is chosen only when all three description words agree; otherwise the layer
  // is read in mode 6.
  const bool runs = desc_word(d.description, 4) == 1 && desc_word(d.description, 5) == 0 && real_word(d.description, 7) > 1.5f;
  d.run_io = runs ? 1 : 0;
  return CellLyrSetIO(h.channel, runs ? 7 : 6) < 0 ? -1 : 1;
}

int img_grid_iomode_rgb(img_handle& h) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  double cell[2] = {d.cell_width, d.cell_height};
  int result = 0;
  // The suggestion serves only as a check that the layers can be read together. Even when it is 7,
  // all three are set to mode 6 and run_io stays 0.
  const int mode = SuggestIOmode(3, d.layers, cell, &result, d.block_width, d.block_height);
  if (mode != 6 && mode != 7) return -1;
  d.run_io = 0;
  for (int l : d.layers)
    if (CellLyrSetIO(l, 6) < 0) return -1;
  return 1;
}

// c and r are the zero-based column and row of the upper-left cell, with rows counted down from
// the top of the box; n and m are the width and height in cells.
int img_grid_window(img_handle& h, int c, int r, int n, int m) {
  if (img_memgrid_flag()) {
    memgrid_window_set(c, r, n, m);
    return 1;
  }
  if (!h.display) return -1;
  const img_display_state& d = *h.display;
  const double dx = d.cell_width, dy = d.cell_height;
  const double x0 = d.box[0] + dx * c, y0 = d.box[3] - dy * r;
  // Each side is pulled in by a fiftieth of a cell, so that rounding at an edge does not bring in
  // a neighbouring cell. With a left edge of 0, cells of 10, c = 2 and n = 3, x runs from 20.2 to
  // 49.8.
  const double box[4] = {x0 + dx / 50, y0 - dy * m + dy / 50, x0 + dx * n - dx / 50, y0 - dy / 50};
  const double cell[2] = {dx, dy};
  double out[4];
  // The window must come out at exactly the requested size, as callers count on n cells by m rows.
  if (WindowSet(box, cell, out) < 0 || WindowCols() != n || WindowRows() != m) return -1;
  return 1;
}

void img_grid_close(img_handle& h) {
  // Comes before the memory grid test so that the remap channel is freed on both paths. Setting
  // the id to -1 makes a second close harmless.
  if (h.display && is_remap_channel_kind(h.display->remap_kind) && h.display->remap_table >= 0) {
    RMPChannelFree(h.display->remap_table);
    h.display->remap_table = -1;
  }
  if (img_memgrid_flag()) {
    img_memgrid_flag_set(0);
    return;
  }
  if (h.channel >= 0) CellLyrClose(h.channel);
  h.channel = -1;
  WindowClear();
}

void img_grid_close_rgb(img_handle& h) {
  if (img_memgrid_flag()) {
    img_memgrid_flag_set(0);
    return;
  }
  if (!h.display) return;
  img_display_state& d = *h.display;
  for (int i = 0; i < 3; ++i) {
    // Equal area is the only composite kind that creates remap channels. Ids are reset to -1 in
    // every case, so a repeated close finds nothing to release.
    if (d.remap_kind == REMAP_EQUALAREA && d.band_remap_table[i] >= 0) RMPChannelFree(d.band_remap_table[i]);
    d.band_remap_table[i] = -1;
    if (d.layers[i] >= 0) CellLyrClose(d.layers[i]);
    d.layers[i] = -1;
  }
  WindowClear();
}

namespace {
int grid_size_get(const char* name, int& rows, int& cols) {
  double ext[4], cell[2];
  if (img_grid_extent(name, ext, cell) < 0 || cell[0] <= 0 || cell[1] <= 0) return -1;
  // Adding 0.5 before the cast rounds to the nearest cell count: 110 / 30 = 3.67 gives 4.
  rows = static_cast<int>((ext[3] - ext[1]) / cell[1] + 0.5);
  cols = static_cast<int>((ext[2] - ext[0]) / cell[0] + 0.5);
  return 1;
}

// Fills the six values in world file order: cell width, two zero rotation terms, negative cell
// height because rows run downwards, then the centre of the upper-left cell. With left 500, top
// 900 and cells of 10, that centre is 505, 895.
int grid_georef(const char* name, double* w) {
  double ext[4], cell[2];
  if (img_grid_extent(name, ext, cell) < 0) return -1;
  w[0] = cell[0];
  w[1] = 0;
  w[2] = 0;
  w[3] = -cell[1];
  w[4] = ext[0] + cell[0] / 2;
  w[5] = ext[3] - cell[1] / 2;
  return 1;
}

int grid_band_count(const char* name, int& bands) {
  if (GenStackExists(name)) {
    bands = GenStackNLayers(name);
    return bands < 0 ? -1 : 1;
  }
  // Any name that is not a stack is reported as one band, without checking that the grid exists.
  bands = 1;
  return 1;
}
}  // namespace

const img_driver* grid_driver() {
  // Built once on the first call and kept for the life of the program, so the returned pointer
  // stays valid and must not be freed. Members not assigned here keep their default values.
  static const img_driver d = [] {
    img_driver x{};
    x.type = IMG_GRID;
    x.name = "GRID";
    x.open = driver_open;
    x.open_rgb = driver_open_rgb;
    x.close = driver_close;
    x.close_rgb = driver_close_rgb;
    x.window_set = img_grid_window;
    x.size_get = grid_size_get;
    x.georef_get = grid_georef;
    x.band_count = grid_band_count;
    return x;
  }();
  return &d;
}
