// Reading IMAGINE images through the imaging toolkit: one layer, all layers
// or three layers as a composite, their statistics and colours set into the
// display state, rows for the single-image interface and rectangles for the
// display. One IMAGINE image is read at a time (module state).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "elib/elib.h"
#include "image/colormap.h"
#include "image/georef.h"
#include "image/grid/grid_values.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"
#include "vkgridio/gridio.h"

namespace {

// Keeps one IMAGINE image at a time in the module state g and delivers its pixels as rows or as
// display rectangles. Both opens first release the previous image, then read type and statistics
// through plainly opened layers, and finally open the wanted layers again through one window with
// their row buffers. Rows are read in the layer's own type and converted to a common one before
// the handle points at them. Rectangles need img_imagine_rect_alloc after the open, since they
// pass through a shared buffer. Closing frees the toolkit objects but leaves the kept description
// readable.
constexpr int kMaxLayers = 11;

// The arrays are indexed by slot, not by layer number: a single-layer open uses slot 0 whichever
// layer was chosen, a composite uses slots 0 to 2 for red, green and blue, and an open of all
// layers uses one slot per layer.
struct ReadState {
  Eimg_LayerNameStack* names = nullptr;
  Eimg_Layer* layers[kMaxLayers] = {};
  int open = 0;        // layers opened through the window
  bool composite = false;
  Eimg_Window* window = nullptr;
  Eimg_PixelRect* row_rect[kMaxLayers] = {};
  // One row each, in conv_type; the row pointers given to the handle point in here.
  Eimg_PixelRect* conv_rect[kMaxLayers] = {};
  int conv_type = EGDA_TYPE_U8;
  Eimg_PixelRect* disp_rect = nullptr;  // display rectangle of the layer's values
  double world[6] = {};
  imagine_desc desc{};
  bool valid = false;
};
ReadState g;
// Not cleared by release_all, because the grid library is started once per process and not once
// per image.
bool g_grid_started = false;

// The toolkit signals failure by setting the error pointer, so the pointer has to be null before
// the call for this test to tell anything about that call.
bool failed(Eerr_ErrorReport* err) { return err != nullptr; }

// Float layers come here with 32 bits from kind_of and therefore give rows of U32.
int conv_type_for(int bits) { return bits <= 8 ? EGDA_TYPE_U8 : bits <= 16 ? EGDA_TYPE_U16 : EGDA_TYPE_U32; }
// Signed layers keep their sign in rows of the same width.
int signed_conv_type(int bits) { return bits <= 8 ? EGDA_TYPE_S8 : bits <= 16 ? EGDA_TYPE_S16 : EGDA_TYPE_S32; }
bool signed_type(int type) { return type == EGDA_TYPE_S8 || type == EGDA_TYPE_S16 || type == EGDA_TYPE_S32; }
bool byte_type(int type) { return type == EGDA_TYPE_U8 || type == EGDA_TYPE_S8; }
bool short_type(int type) { return type == EGDA_TYPE_U16 || type == EGDA_TYPE_S16; }

// Value kind (1 integer, 2 float) and bits of a toolkit pixel type; false
// for negative types and for complex or string data (11 and up).
bool kind_of(int type, int& kind, int& bits) {
  // kind and bits are left untouched on failure, so callers keep the values they set beforehand.
  if (type < 0 || type > EGDA_TYPE_F64) return false;
  // The chain relies on the toolkit numbering its types by rising width: types between U1 and S8
  // count as 8 bits. Both float types end in the last branch, so F64 is also reported as 32 bits.
  if (type == EGDA_TYPE_U1) kind = 1, bits = 1;
  else if (type <= EGDA_TYPE_S8) kind = 1, bits = 8;
  else if (type <= EGDA_TYPE_S16) kind = 1, bits = 16;
  else if (type <= EGDA_TYPE_S32) kind = 1, bits = 32;
  else kind = 2, bits = 32;
  return true;
}

Eimg_Layer* open_plain(const char* name) {
  Eerr_ErrorReport* err = nullptr;
  Eimg_Layer* l = eimg_LayerOpen(name, img_imagine_toolkit(), &err, 0);
  return failed(err) ? nullptr : l;
}
Eimg_Layer* open_computing(const char* name) {
  Eerr_ErrorReport* err = nullptr;
  Eimg_Layer* l = eimg_LayerOpen(name, img_imagine_toolkit(), &err, EIMG_LAYER_OPTION_COMPUTE_STATS, 0);
  return failed(err) ? nullptr : l;
}
// Needs make_window to have run, as the layer is tied to g.window when it is opened.
Eimg_Layer* open_windowed(const char* name) {
  Eerr_ErrorReport* err = nullptr;
  Eimg_Layer* l = eimg_LayerOpen(name, img_imagine_toolkit(), &err, EIMG_LAYER_OPTION_WINDOW, g.window,
                                 EIMG_LAYER_OPTION_READONLY, EIMG_LAYER_OPTION_NOCACHE, 0, 0);
  return failed(err) ? nullptr : l;
}
// Takes the pointer by reference and clears it, so closing the same slot twice does nothing the
// second time.
void close_layer(Eimg_Layer*& l) {
  if (!l) return;
  Eerr_ErrorReport* err = nullptr;
  eimg_LayerClose(l, &err);
  l = nullptr;
}
void delete_rect(Eimg_PixelRect*& r) {
  if (!r) return;
  Eerr_ErrorReport* err = nullptr;
  eimg_PixelRectDelete(r, &err);
  r = nullptr;
}

// Release everything of the image being read.
void release_all() {
  // Walks all slots rather than the first g.open ones, so an open that failed halfway, with a
  // layer but no buffers yet, is cleaned up too. The layers go before the window they were opened
  // with. g.desc and g.valid stay, which lets imagine_header_get answer after a close.
  for (int i = 0; i < kMaxLayers; ++i) {
    delete_rect(g.row_rect[i]);
    delete_rect(g.conv_rect[i]);
    close_layer(g.layers[i]);
  }
  delete_rect(g.disp_rect);
  if (g.window) {
    Eerr_ErrorReport* err = nullptr;
    eimg_WindowDelete(g.window, &err);
    g.window = nullptr;
  }
  if (g.names) {
    eimg_LayerNameStackDelete(g.names);
    g.names = nullptr;
  }
  g.open = 0;
  g.composite = false;
}

// Statistics of a plainly opened layer; when the file has none they are
// asked for and the layer is opened again. False (layer closed) when still none.
bool read_stats(Eimg_Layer*& l, const char* name, Esta_Statistics& out) {
  Eerr_ErrorReport* err = nullptr;
  if (eimg_StatisticsRead(l, &out, &err) && !failed(err)) return true;
  // Cleared because the failed read may have set it, which would make the next check report an old
  // error.
  err = nullptr;
  eimg_LayerChangeOptions(l, &err, EIMG_LAYER_OPTION_COMPUTE_STATS, 0);
  // Opened again before the first handle goes, so that the computed
  // statistics are kept with the file.
  Eimg_Layer* again = open_computing(name);
  if (!again) img_fatal("Can not open the image file");
  close_layer(l);
  // The caller's reference now holds the second handle, and the caller closes that one. When the
  // function returns false the reference is null, so the caller has no layer left to close.
  l = again;
  err = nullptr;
  if (eimg_StatisticsRead(l, &out, &err) && !failed(err)) return true;
  img_inform("No statistics data in the image file");
  close_layer(l);
  return false;
}

// Open layer `index` through the read window with its row rect and a
// conversion rect of the common depth class.
bool open_for_rows(int slot, int index, int width) {
  // index counts from 0 in the name list, while slot is the place in g. Both agree when all layers
  // are opened; for a single layer 3 they are index 2 and slot 0.
  g.layers[slot] = open_windowed(g.names->strings[static_cast<size_t>(index)]);
  if (!g.layers[slot]) {
    img_inform("Can not open the intended image layer");
    return false;
  }
  // Counted before the buffers exist. On a later failure the half-filled slot stays in g, and the
  // caller must run fail_open to release it.
  ++g.open;
  Eerr_ErrorReport* err = nullptr;
  // The row buffer has the layer's own pixel type and the second buffer the common type, so that
  // reading and conversion remain separate steps in row_of.
  g.row_rect[slot] = eimg_PixelRectCreate(width, 1, g.layers[slot]->pixelType, &err);
  if (!failed(err)) g.conv_rect[slot] = eimg_PixelRectCreate(width, 1, g.conv_type, &err);
  if (failed(err) || !g.row_rect[slot] || !g.conv_rect[slot]) {
    img_inform(" Cannot create rectangle buffer");
    return false;
  }
  return true;
}

// A colour channel as bytes: above 1.0 gives 255, other values v x 255 truncated.
std::vector<uint8_t> channel_bytes(Eimg_Layer* l, int channel, int& n) {
  std::vector<uint8_t> out;
  Eerr_ErrorReport* err = nullptr;
  Esta_ColorTable* t = eimg_ColorTableRead(l, nullptr, channel, 0, -1, &err);
  if (!t || failed(err)) {
    // A count of 0 tells the caller that this channel has no table; it is not treated as an error.
    n = 0;
    return out;
  }
  n = t->numrows;
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double v = t->values[static_cast<size_t>(i)];
    // For example 0.5 gives 127.5 and is stored as 127. Negative values and NaN fail both
    // comparisons and become 0, which keeps the cast within the byte range.
    out[static_cast<size_t>(i)] = v > 1.0 ? 255 : v > 0.0 ? static_cast<uint8_t>(v * 255) : 0;
  }
  err = nullptr;
  esta_ColorTableDelete(t, &err);
  return out;
}

// The identity colormap: 256 grey levels for values 0 .. 255.
bool identity_colormap(img_handle& h) {
  img_colormap m;
  if (img_colormap_identity(m) < 0) return false;
  // The first entry of the source table is skipped, so its entry 1 becomes the colour of value 0.
  h.colormap.red.assign(m.red.begin() + 1, m.red.end());
  h.colormap.green.assign(m.green.begin() + 1, m.green.end());
  h.colormap.blue.assign(m.blue.begin() + 1, m.blue.end());
  h.colormap.count = 256;
  h.colormap.first = 0;
  h.colormap.last = 255;
  return true;
}

void keep_description(const img_handle& h) {
  // Reads the world coefficients and the handle's size, bands and bits, so it has to run after
  // these are set. The fourth coefficient is negated: -30 gives a ycell of 30. The block size is a
  // fixed 64 by 64, independent of the layer's own tiles.
  g.desc = imagine_desc{h.rows, h.cols, h.bands, conv_type_for(h.bits),
                        static_cast<float>(g.world[4]), static_cast<float>(g.world[5]),
                        static_cast<float>(g.world[0]), static_cast<float>(-g.world[3]), 1, 64, 64};
  g.valid = true;
}

// The common start of both opens: grid library, world, toolkit, layer list
// and extent. Returns the layer count, or -1.
int open_start(img_handle& h, const char* path) {
  if (!g_grid_started) {
    GridIOInit();
    g_grid_started = true;
  }
  // Done before anything can fail, so even an unsuccessful open ends the previous image and its
  // row pointers.
  release_all();
  g.valid = false;
  if (!h.display && img_display_alloc(h) < 0) return -1;
  if (img_world_get(IMG_IMAGINE, path, g.world) < 0) {
    img_inform("Unable to get image to map transformation");
    return -1;
  }
  Eint_InitToolkitData* t = img_imagine_toolkit();
  if (!t) return -1;
  Eerr_ErrorReport* err = nullptr;
  g.names = eimg_LayerGetNames(path, t, &err);
  if (!g.names || failed(err)) {
    g.names = nullptr;
    img_fatal("Could not get layer name from the file name");
  }
  // May be 0; the callers test for that themselves, since only negative values mean failure here.
  return g.names->count;
}

bool extent(img_handle& h, const char* path) {
  // Fills the box that cell_size divides, so it must succeed before cell_size is called.
  if (imgboxC(IMG_IMAGINE, path, h.display->box) < 0) {
    img_inform("Unable to get image extent");
    return false;
  }
  return true;
}

void cell_size(img_handle& h) {
  img_display_state& d = *h.display;
  // The box holds minimum x, minimum y, maximum x and maximum y. An extent of 3000 by 2500 over
  // 100 columns and 100 rows gives 30 and 25, and both cell sizes become 25. An image without
  // columns or rows gives 0 instead of a division by zero.
  const double cw = h.cols > 0 ? (d.box[2] - d.box[0]) / h.cols : 0.0;
  const double ch = h.rows > 0 ? (d.box[3] - d.box[1]) / h.rows : 0.0;
  d.cell_width = d.cell_height = std::min(cw, ch);
}

bool make_window(int width, int height) {
  Eerr_ErrorReport* err = nullptr;
  g.window = eimg_WindowCreate(width, height, 0, 0, &err);
  if (!g.window || failed(err)) {
    g.window = nullptr;
    img_inform("Error in set up the window");
    return false;
  }
  return true;
}

// Stretch limits from mean and deviation: mean -/+ 2 deviations.
void two_deviations(double mean, double stdv, double& mn, double& mx) {
  // A mean of 100 with a deviation of 20 gives 60 to 140. Callers check that the deviation is not
  // negative, since that would swap the limits.
  mn = mean - 2 * stdv;
  mx = mean + 2 * stdv;
}

void fail_open() { release_all(); }

}  // namespace

int imagine_open(img_handle& h, const char* path, int band, int mode) {
  // Band 0, meaning all layers, is accepted only with mode 0; other modes need a definite band.
  if (mode != 0 && band < 1) return -1;
  const int count = open_start(h, path);
  if (count < 0) {
    fail_open();
    return -1;
  }
  // The upper limit matches the 11 slots of g, which an open of all layers fills one by one.
  if (count < 1 || count >= 12) img_fatal("The image file has no layers or too many layers");
  if (band > count) {
    img_inform("The selected layer goes beyond total layer number");
    // A band that is too high falls back to the first layer and the open goes on, unlike in
    // imagine_open_rgb, where it fails.
    band = 1;
  }
  if (!extent(h, path)) {
    fail_open();
    return -1;
  }
  img_display_state& d = *h.display;
  // With a single layer in the file, band 0 is handled as an ordinary single-layer open, so rows
  // come from imagine_row.
  const bool all = band == 0 && count >= 2;
  const int used = all ? 0 : (band > 0 ? band - 1 : 0);
  // Points into g.names and is valid only until release_all.
  const char* used_name = g.names->strings[static_cast<size_t>(used)];

  // This first handle serves for size, type and statistics. The window needs the layer's width and
  // height, so the windowed open can only follow later.
  Eimg_Layer* l = open_plain(used_name);
  if (!l) img_fatal("Can not open the image file");
  d.tile_width = l->blockWidth;
  d.tile_height = l->blockHeight;
  h.type = IMG_IMAGINE;
  h.cols = l->width;
  h.rows = l->height;
  cell_size(h);
  // Copied because the layer is closed before the sign of its type is needed for the row type.
  const int pixel_type = l->pixelType;
  int kind = 1, bits = 8;
  if (pixel_type < 0) {
    img_inform("Invalid data type.");
    close_layer(l);
    fail_open();
    return -1;
  }
  if (pixel_type > EGDA_TYPE_F64) {
    img_inform("Can not handle complex or string image data ");
    close_layer(l);
    fail_open();
    return -1;
  }
  if (pixel_type == EGDA_TYPE_F64) img_inform("Double precision image data ...");
  kind_of(pixel_type, kind, bits);
  d.value_kind = kind;
  d.value_depth = bits;
  h.bits = bits;

  Esta_Statistics st;
  if (!read_stats(l, used_name, st)) {
    fail_open();
    return -1;
  }
  d.stat_min = st.minimum;
  d.stat_max = st.maximum;
  d.stat_mean = st.mean;
  d.stat_std = st.stddev;
  const bool is_float = kind == 2;
  // Decided by the value range and not by the storage type: a 16-bit layer with values 0 to 200
  // counts as byte data, while a float layer does not.
  d.byte_data = !is_float && st.minimum >= 0 && st.maximum <= 255 ? 1 : 0;
  const bool two_valued = !is_float && st.minimum == 0 && st.maximum == 1;
  d.layer_kind = is_float ? 2 : 0;
  close_layer(l);

  if (!make_window(h.cols, h.rows)) {
    fail_open();
    return -1;
  }
  // Values read for copying keep the layer's sign; the display takes the
  // unsigned rows it always had.
  h.value_signed = mode == 0 && signed_type(pixel_type) ? 1 : 0;
  // An S16 layer gives S16 rows in mode 0 and U16 rows in other modes. When all layers are opened,
  // the type found for the first one applies to every slot.
  g.conv_type = h.value_signed ? signed_conv_type(bits) : conv_type_for(bits);
  if (!all) {
    h.bands = 1;
    h.row_transfer = imagine_row;
    if (!open_for_rows(0, used, h.cols)) {
      fail_open();
      return -1;
    }
  } else {
    h.bands = count;
    h.row_transfer = imagine_row_all;
    for (int i = 0; i < count; ++i)
      if (!open_for_rows(i, i, h.cols)) {
        fail_open();
        return -1;
      }
  }

  // Colours: the colour table of the layer used, or grey levels.
  img_colormap_desc& cm = h.colormap;
  // Tests the number of layers in the file, not the number opened. Slot 0 holds the chosen layer,
  // so with band 2 of 2 the table of the second layer is used.
  if (count < 3) {
    int nr = 0, ng = 0, nb = 0;
    std::vector<uint8_t> r = channel_bytes(g.layers[0], 0, nr);
    std::vector<uint8_t> gr = channel_bytes(g.layers[0], 1, ng);
    std::vector<uint8_t> b = channel_bytes(g.layers[0], 2, nb);
    if (nr > 0) {
      const int n = nr;
      // The red channel sets the length. Green and blue are cut or padded with 0 to match, so one
      // index works in all three even if a channel could not be read.
      gr.resize(static_cast<size_t>(n), 0);
      b.resize(static_cast<size_t>(n), 0);
      d.remap_kind = 4;
      cm.kind = 2;
      cm.count = n;
      cm.first = 0;
      cm.last = n;
      cm.red = std::move(r);
      cm.green = std::move(gr);
      cm.blue = std::move(b);
      // The colour table is looked up by pixel value.
      d.direct_table = 1;
      d.table_first = 0;
      d.table_last = n - 1;
      d.table.resize(static_cast<size_t>(n));
      // An identity table: the pixel value itself is the colour index.
      for (int i = 0; i < n; ++i) d.table[static_cast<size_t>(i)] = i;
      if (d.stat_max - d.stat_min > 0) {
        d.scale = 255.0 / (d.stat_max - d.stat_min);
      } else {
        // A constant layer has no range to divide by, so values pass with scale 1 from 0.
        d.stat_min = 0;
        d.scale = 1.0;
      }
    } else {
      cm.kind = 1;
    }
  } else {
    d.remap_kind = 2;
    if (band > 0) {
      // Kind 1 sends this case into the grey stretch below; kind 0 skips it and uses the identity
      // colours.
      cm.kind = 1;
    } else {
      cm.kind = 0;
      if (!identity_colormap(h)) {
        fail_open();
        return -1;
      }
    }
  }

  if (cm.kind == 1) {
    if (two_valued) {
      cm.count = 0;
      cm.first = 0;
      cm.last = 255;
      cm.stretch_min = 0;
      cm.stretch_max = 1;
      // With limits 0 and 1 this maps 0 to black and 1 to full white, where the deviation stretch
      // would distort a mask.
      cm.stretch_scale = 255.0f;
      d.scale = 255.0;
    } else if (d.byte_data) {
      double mn = d.stat_min, mx = d.stat_max;
      // Only an explicitly chosen band gets the deviation stretch. With mean 100 and deviation 60
      // the limits -20 to 220 are cut to 0 to 220, and the scale becomes about 1.16.
      if (band > 0 && d.stat_std >= 0) {
        two_deviations(d.stat_mean, d.stat_std, mn, mx);
        mn = std::max(mn, 0.0);
        mx = std::min(mx, 255.0);
      }
      double scale = 1.0;
      if (mx - mn > 0) {
        scale = 255.0 / (mx - mn);
      } else {
        // Equal limits would divide by zero, so the full byte range with scale 1 is used.
        mn = 0;
        mx = 255;
      }
      d.stat_min = mn;
      d.stat_max = mx;
      d.scale = scale;
      cm.count = 0;
      cm.first = 0;
      cm.last = 255;
      cm.stretch_min = static_cast<int32_t>(mn);
      cm.stretch_max = static_cast<int32_t>(mx);
      cm.stretch_scale = static_cast<float>(scale);
    } else {
      img_colormap gray;
      int first = 0, last = 0, ckind = 0;
      if (img_colormap_read("GRAY", gray, first, last, ckind) < 0) {
        img_inform("Unable to read colors for grid");
        fail_open();
        return -1;
      }
      cm.red = gray.red;
      cm.green = gray.green;
      cm.blue = gray.blue;
      cm.first = first;
      cm.last = last;
      cm.count = last - first + 1;
      // Values are stretched over the grey levels.
      d.remap_kind = 2;
      // Replaces the layer's true minimum and maximum by the stretch limits, which later code
      // reads from the same fields. Mean 1000 and deviation 250 give 500 to 1500 and a scale of
      // 0.255.
      if (d.stat_std >= 0) two_deviations(d.stat_mean, d.stat_std, d.stat_min, d.stat_max);
      if (d.stat_max - d.stat_min > 0) {
        d.scale = 255.0 / (d.stat_max - d.stat_min);
      } else {
        d.stat_min = 0;
        d.scale = 1.0;
      }
      cm.stretch_min = static_cast<int32_t>(d.stat_min);
      cm.stretch_max = static_cast<int32_t>(d.stat_max);
      cm.stretch_scale = static_cast<float>(d.scale);
    }
  }
  // Last step on purpose: it marks the description valid, so a failed open leaves none behind.
  keep_description(h);
  return 1;
}

int imagine_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int /*mode*/) {
  const int count = open_start(h, path);
  if (count < 0) {
    fail_open();
    return -1;
  }
  if (count < 1) img_fatal("The image file has no layers in it");
  const int bands[3] = {red, green, blue};
  // All three bands are checked before a layer is opened; they count from 1 and may repeat.
  for (int b : bands)
    if (b < 1 || b > count) {
      fail_open();
      return -1;
    }
  if (!extent(h, path)) {
    fail_open();
    return -1;
  }
  img_display_state& d = *h.display;
  h.type = IMG_IMAGINE;
  h.bands = 3;
  int max_bits = 1;
  // Starts as true and is cleared by the first band that is float or leaves 0 to 255, so one such
  // band puts the whole composite on the stretched path.
  d.byte_data = 1;
  for (int c = 0; c < 3; ++c) {
    const char* name = g.names->strings[static_cast<size_t>(bands[c] - 1)];
    Eimg_Layer* l = open_plain(name);
    if (!l) img_fatal("Can not open the image file");
    // Size and tiles come from the red band alone, and the later reads of all three bands use this
    // width.
    if (c == 0) {
      d.tile_width = l->blockWidth;
      d.tile_height = l->blockHeight;
      h.cols = l->width;
      h.rows = l->height;
      cell_size(h);
    }
    int kind = 1, bits = 8;
    if (l->pixelType < 0) {
      img_inform("Invalid data type.");
      close_layer(l);
      fail_open();
      return -1;
    }
    if (l->pixelType > EGDA_TYPE_F64) {
      img_inform("Can not handle complex data in the image");
      close_layer(l);
      fail_open();
      return -1;
    }
    if (l->pixelType == EGDA_TYPE_F64) img_inform("Double precision image data ...");
    kind_of(l->pixelType, kind, bits);
    d.band_value_kind[c] = kind;
    d.band_value_depth[c] = bits;
    max_bits = std::max(max_bits, bits);
    Esta_Statistics st;
    if (!read_stats(l, name, st)) {
      fail_open();
      return -1;
    }
    close_layer(l);
    double mn = st.minimum, mx = st.maximum;
    if (st.minimum < 0 || st.maximum > 255 || kind == 2) d.byte_data = 0;
    if (st.stddev >= 0) two_deviations(st.mean, st.stddev, mn, mx);
    double scale = 1.0;
    if (mx - mn > 0)
      scale = 255.0 / (mx - mn);
    else
      mn = 0;
    d.band_stat_min[c] = mn;
    d.band_stat_max[c] = mx;
    d.band_stat_mean[c] = st.mean;
    d.band_stat_std[c] = st.stddev;
    d.band_scale[c] = scale;
  }
  h.bits = max_bits;
  d.value_depth = max_bits;
  d.remap_kind = 2;
  img_colormap_desc& cm = h.colormap;
  if (d.byte_data) {
    for (int c = 0; c < 3; ++c) {
      // Limits beyond the byte range are cut: -10 to 70 becomes 0 to 70.
      cm.band_min[c] = static_cast<int32_t>(std::clamp(d.band_stat_min[c], 0.0, 255.0));
      cm.band_max[c] = static_cast<int32_t>(std::clamp(d.band_stat_max[c], 0.0, 255.0));
      cm.band_scale[c] = static_cast<float>(d.band_scale[c]);
    }
  } else {
    if (!identity_colormap(h)) {
      fail_open();
      return -1;
    }
    cm.kind = 1;
  }
  if (!make_window(h.cols, h.rows)) {
    fail_open();
    return -1;
  }
  // The deepest band decides for all three, so 8-bit bands beside a 16-bit one are also delivered
  // as U16. Rows of a composite are unsigned.
  g.conv_type = conv_type_for(max_bits);
  // imagine_row_all looks at this flag to set three band pointers instead of joining the bands in
  // one row; release_all clears it.
  g.composite = true;
  h.row_transfer = imagine_row_all;
  for (int c = 0; c < 3; ++c)
    if (!open_for_rows(c, bands[c] - 1, h.cols)) {
      fail_open();
      return -1;
    }
  keep_description(h);
  return 1;
}

namespace {
// Read row `row` of the layer in `slot` and convert it to the depth class.
bool row_of(img_handle& h, int slot, int row) {
  Eerr_ErrorReport* err = nullptr;
  Eimg_PixelRect* r = g.row_rect[slot];
  Eimg_PixelRect* c = g.conv_rect[slot];
  if (!g.layers[slot] || !r || !c) return false;
  // Reads the full width from column 0, which is what the buffers were made for. The handle's
  // column window is applied afterwards, through at().
  eimg_LayerRead(g.layers[slot], 0, row, h.cols, 1, r, &err);
  if (failed(err)) {
    img_inform("Unable to read rectangle data");
    return false;
  }
  epxm_ConvertPixels(c->pixelType, c->data, r->pixelType, r->data, h.cols, &err);
  return !failed(err);
}
template <class T>
T* at(Eimg_PixelRect* r, int first) {
  // The cast comes before the addition, so the offset counts values: column 10 of 16-bit data lies
  // 20 bytes in.
  return reinterpret_cast<T*>(r->data) + first;
}
}  // namespace

// The pointer set here leads into the module's conversion buffer, so the next row overwrites the
// values and a close ends them. Signed rows use the unsigned 8-bit and 16-bit pointers with their
// bits unchanged; h.value_signed tells them apart.
int imagine_row(img_handle& h, int row) {
  if (!row_of(h, 0, row)) return -1;
  Eimg_PixelRect* c = g.conv_rect[0];
  // All are cleared first, so exactly one is set afterwards and none is left from a row of another
  // depth.
  h.row8 = nullptr;
  h.row16 = nullptr;
  h.row32 = nullptr;
  if (byte_type(c->pixelType)) h.row8 = at<uint8_t>(c, h.win_first_col);
  else if (short_type(c->pixelType)) h.row16 = at<uint16_t>(c, h.win_first_col);
  else h.row32 = at<int32_t>(c, h.win_first_col);
  return 1;
}

int imagine_row_all(img_handle& h, int row) {
  const int n = g.composite ? 3 : h.bands;
  // No window set means the full width.
  const int w = h.win_cols > 0 ? h.win_cols : h.cols;
  const size_t total = static_cast<size_t>(w) * static_cast<size_t>(std::max(n, 1));
  for (int b = 0; b < n; ++b) {
    if (!row_of(h, b, row)) return -1;
    Eimg_PixelRect* c = g.conv_rect[b];
    if (g.composite) {
      // Composite bands are not copied; each pointer leads straight into that band's own
      // conversion buffer.
      if (g.conv_type == EGDA_TYPE_U8) h.rgb8[b] = at<uint8_t>(c, h.win_first_col);
      else if (g.conv_type == EGDA_TYPE_U16) h.rgb16[b] = at<uint16_t>(c, h.win_first_col);
      else h.rgb32[b] = at<int32_t>(c, h.win_first_col);
      continue;
    }
    // All layers through one row: band b's window at b x window columns.
    const size_t off = static_cast<size_t>(b) * static_cast<size_t>(w);
    if (byte_type(g.conv_type)) {
      // Sized for all bands at once, so the buffer does not move while the later bands are copied,
      // and it only grows from row to row.
      if (h.own_row8.size() < total) h.own_row8.resize(total);
      std::memcpy(h.own_row8.data() + off, at<uint8_t>(c, h.win_first_col), static_cast<size_t>(w));
      h.row8 = h.own_row8.data();
    } else if (short_type(g.conv_type)) {
      if (h.own_row16.size() < total) h.own_row16.resize(total);
      std::memcpy(h.own_row16.data() + off, at<uint16_t>(c, h.win_first_col), static_cast<size_t>(w) * 2);
      h.row16 = h.own_row16.data();
    } else {
      if (h.own_row32.size() < total) h.own_row32.resize(total);
      std::memcpy(h.own_row32.data() + off, at<int32_t>(c, h.win_first_col), static_cast<size_t>(w) * 4);
      h.row32 = h.own_row32.data();
    }
  }
  return 1;
}

namespace {
// The widest distance covered by one tile's worth of consecutive list entries.
int widest_span(const std::vector<int32_t>& list, int count, int per_tile, int fallback) {
  // Guards against a count larger than the list itself.
  count = std::min<int>(count, static_cast<int>(list.size()));
  if (count <= 0 || per_tile <= 0) return fallback;
  int best = 1;
  for (int j = 0; j < count; j += per_tile) {
    const int k = std::min(count, j + per_tile) - 1;
    // For the entries 0, 2, 4, 6, 8, 10 with three per tile, both groups span 5, so a buffer 5
    // wide serves either tile. The list is expected in rising order; a falling group gives less
    // than 1 and is ignored.
    best = std::max(best, list[static_cast<size_t>(k)] - list[static_cast<size_t>(j)] + 1);
  }
  return best;
}

// Per-band linear stretch of a composite band.
void band_stretch(const img_display_state& d, int c, bool is_float, int32_t* v, int n) {
  const double mn = d.band_stat_min[c], mx = d.band_stat_max[c], scale = d.band_scale[c];
  for (int i = 0; i < n; ++i) {
    double x;
    if (is_float) {
      float f;
      // The 32-bit cells hold float bit patterns here, so the bits are copied rather than the
      // integer converted.
      std::memcpy(&f, &v[i], 4);
      x = f;
    } else {
      // Missing cells keep their marker instead of being clamped to the lower limit.
      if (v[i] == IMG_NODATA) continue;
      x = v[i];
    }
    // Clamping first keeps outliers at the ends of the range. With limits 500 to 1500 and scale
    // 0.255, a value of 1000 gives 127.
    v[i] = static_cast<int32_t>((std::clamp(x, mn, mx) - mn) * scale);
  }
}

// Read a rectangle of one layer into 32-bit values (float layers as the bit
// patterns of 32-bit floats, which the float conversions expect).
bool rect_read(Eimg_Layer* l, int x, int y, int w, int hgt, int32_t* out) {
  Eimg_PixelRect* r = g.disp_rect;
  // The toolkit fills the shared buffer, so a request larger than the allocated size is refused
  // instead of written past its end.
  if (!l || !r || w <= 0 || hgt <= 0 || w > r->width || hgt > r->height) return false;
  Eerr_ErrorReport* err = nullptr;
  eimg_LayerRead(l, x, y, w, hgt, r, &err);
  if (failed(err)) {
    img_inform("Unable to read rectangle data");
    return false;
  }
  // The buffer's rows are rowStride cells apart while the output is packed to w. With a stride of
  // 64 and w of 50, row 2 is taken from byte 512 and stored from cell 100.
  for (int row = 0; row < hgt; ++row)
    std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(w),
                r->data + static_cast<size_t>(row) * static_cast<size_t>(r->rowStride) * 4, static_cast<size_t>(w) * 4);
  return true;
}
}  // namespace

int img_imagine_rect_alloc(img_handle& h, int composite) {
  if (h.type != IMG_IMAGINE || !h.display || !g.layers[0]) return -1;
  img_display_state& d = *h.display;
  // The lists name the image columns and rows to show, so with skipped cells a tile can cover more
  // of the image than it displays. The buffer is sized for the widest such tile, with the layer's
  // tile size as fallback.
  const int across = widest_span(h.col_list, h.col_list_count, d.tile_cells_across, d.tile_width);
  const int down = widest_span(h.row_list, h.row_list_count, d.tile_cells_down, d.tile_height);
  delete_rect(g.disp_rect);
  Eerr_ErrorReport* err = nullptr;
  // Float layers are read as 32-bit floats, other layers as 32-bit integers.
  const bool is_float = g.layers[0]->pixelType == EGDA_TYPE_F32 || g.layers[0]->pixelType == EGDA_TYPE_F64;
  g.disp_rect = eimg_PixelRectCreate(std::max(across, 1), std::max(down, 1), is_float ? EGDA_TYPE_F32 : EGDA_TYPE_S32, &err);
  if (!g.disp_rect || failed(err)) {
    g.disp_rect = nullptr;
    img_inform(" Cannot create rectangle buffer");
    return -1;
  }
  const size_t cells = static_cast<size_t>(g.disp_rect->width) * static_cast<size_t>(g.disp_rect->height);
  if (composite) {
    for (auto& r : d.rect_rgb)
      if (!img_vector_alloc(r, static_cast<int64_t>(cells))) return -1;
  } else if (!img_vector_alloc(d.rect, static_cast<int64_t>(cells))) {
    return -1;
  }
  return 1;
}

int img_imagine_rect_free(img_handle& h, int composite) {
  delete_rect(g.disp_rect);
  if (!h.display) return 0;
  if (composite)
    for (auto& r : h.display->rect_rgb) std::vector<int32_t>().swap(r);
  else
    std::vector<int32_t>().swap(h.display->rect);
  return 0;
}

int img_imagine_rect(img_handle& h, int x, int y, int w, int hgt) {
  // Negative sizes count as 0 here, as they would otherwise turn into huge unsigned numbers;
  // rect_read then refuses them.
  if (!h.display || h.display->rect.size() < static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(hgt, 0)))
    return -1;
  img_display_state& d = *h.display;
  if (!rect_read(g.layers[0], x, y, w, hgt, d.rect.data())) return -1;
  for (int row = 0; row < hgt; ++row) {
    int32_t* v = d.rect.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    // Float cells must be turned into integers before the colormap can use them, so they are
    // handled first. Byte data skips the colormap and keeps its values, apart from missing cells
    // set to zero. Other integers are stretched or looked up, then mapped.
    if (d.value_kind == 2) {
      if (d.remap_kind == 2) img_float_stretch(d, v, w);
      else img_float_table(d, v, w);
    } else if (d.byte_data) {
      img_nodata_zero(v, w);
      continue;
    } else if (d.remap_kind == 2) {
      img_int_stretch(d, v, w);
    } else {
      img_int_table(d, v, w);
    }
    img_colormap_map(h, v, w);
  }
  return 1;
}

int img_imagine_rect_rgb(img_handle& h, int x, int y, int w, int hgt) {
  if (!h.display || !g.composite) return -1;
  img_display_state& d = *h.display;
  const size_t cells = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(hgt, 0));
  for (int c = 0; c < 3; ++c) {
    if (d.rect_rgb[c].size() < cells) return -1;
    if (!rect_read(g.layers[c], x, y, w, hgt, d.rect_rgb[c].data())) return -1;
    for (int row = 0; row < hgt; ++row) {
      int32_t* v = d.rect_rgb[c].data() + static_cast<size_t>(row) * static_cast<size_t>(w);
      // The stretch must come before img_colormap_map, which works on the resulting grey levels;
      // byte data needs neither.
      if (!d.byte_data) band_stretch(d, c, g.disp_rect->pixelType == EGDA_TYPE_F32, v, w);
      if (d.byte_data)
        img_nodata_zero(v, w);
      else
        img_colormap_map(h, v, w);
    }
  }
  return 1;
}

// Works on the module state and ignores the handle, so it closes whichever image was opened last.
// Row pointers the handle still holds are no longer valid afterwards.
int imagine_close(img_handle&) {
  release_all();
  return 0;
}

int imagine_close_rgb(img_handle&) {
  release_all();
  return 0;
}

int imagine_header_get(imagine_desc& out) {
  // Answers after a successful open, even once the image is closed, until the next open or
  // imagine_header_forget. On -1 the output is left unchanged.
  if (!g.valid) return -1;
  out = g.desc;
  return 0;
}

void imagine_header_forget() { g.valid = false; }

void imagine_heap_release() {
  // While layers are open the name list is left alone; otherwise a leftover list is freed and
  // cleared, so a later release_all does not delete it again.
  if (g.open == 0 && g.names) {
    eimg_LayerNameStackDelete(g.names);
    g.names = nullptr;
  }
}
