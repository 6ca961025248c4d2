// Writing IMAGINE images through the imaging toolkit: the output name, the
// description built from the output's size and world, one layer per band
// with map georeference and an optional colour table, and the row writer.
// One IMAGINE image is written at a time (module state).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "elib/elib.h"
#include "image/descriptions.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"

namespace {

// State of the image being written, carried from call to call: imagine_create sets the name,
// imagine_header_write opens the layers and makes the row buffer, imagine_row_write fills them,
// and imagine_write_close releases them.
struct WriteState {
  std::string name;  // the output file name
  // In band order, band 1 at index 0. The handles are owned here until close_all or
  // imagine_write_close closes them.
  std::vector<Eimg_Layer*> layers;
  // Null means that no image is ready for rows, and imagine_row_write then refuses.
  Eimg_PixelRect* rect = nullptr;  // one output row
  imagine_desc desc{};
};
WriteState w;

bool failed(Eerr_ErrorReport* err) { return err != nullptr; }

bool ends_with(const std::string& s, const char* e) {
  const size_t n = std::strlen(e);
  // The length test must come first: with a string shorter than the suffix the unsigned
  // subtraction would wrap round.
  return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
}

int bits_of(int pixel_type) {
  switch (pixel_type) {
    case EGDA_TYPE_U1: return 1;
    case EGDA_TYPE_U2: return 2;
    case EGDA_TYPE_U4: return 4;
    case EGDA_TYPE_U16: case EGDA_TYPE_S16: return 16;
    case EGDA_TYPE_U32: case EGDA_TYPE_S32: case EGDA_TYPE_F32: return 32;
    // Of the types imagine_header_build chooses, the two 8-bit ones, signed and unsigned, end up
    // here.
    default: return 8;
  }
}

// The name of layer i (from 1) in toolkit memory; its length is found by
// printing it to the null device first.
char* layer_name(int i) {
  std::FILE* null_device = std::fopen("/dev/null", "w");
  if (!null_device) img_fatal("NULL device could not be opened.");
  // fprintf returns the length without the terminator, hence the + 1 below. For "a.img" and layer
  // 2 the text is "a.img(:Layer_2)", 15 characters in 16 bytes. The caller releases it with
  // emsc_HeapFree.
  const int length = std::fprintf(null_device, "%s(:Layer_%d)", w.name.c_str(), i);
  std::fclose(null_device);
  if (length < 0) img_fatal("NULL device could not be opened.");
  auto* name = static_cast<char*>(emsc_HeapMalloc(static_cast<size_t>(length) + 1));
  if (!name) img_fatal("Error in opening the imagine layer");
  std::snprintf(name, static_cast<size_t>(length) + 1, "%s(:Layer_%d)", w.name.c_str(), i);
  return name;
}

// The colour table of the first layer; false on a toolkit failure.
bool colour_table(img_handle& h, Eimg_Layer* layer, const img_colormap_desc& cm, int& status) {
  colormap_desc_copy(cm, h.colormap);
  const int n = cm.count;
  Eerr_ErrorReport* err = nullptr;
  eimg_LayerChangeOptions(layer, &err, EIMG_LAYER_OPTION_DESCRIPTOR, "Descriptor_Table", n, 0);
  if (failed(err)) return false;
  Esta_ColorTable* tables[3] = {};
  for (auto& t : tables) {
    t = esta_ColorTableCreate(n, &err);
    if (failed(err) || !t) return false;
  }
  // Row smin of the table takes the first colour of the map and the rows below it stay 0. With
  // smin 10 and n 256, row 10 gets entry 0 and row 255 gets entry 245. A negative stretch_min
  // counts as 0.
  const int smin = cm.stretch_min < 0 ? 0 : cm.stretch_min;
  const std::vector<uint8_t>* colours[3] = {&cm.red, &cm.green, &cm.blue};
  bool ok = true;
  for (int c = 0; c < 3; ++c) {
    std::vector<double> v(static_cast<size_t>(n), 0.0);
    for (int i = smin; i < n; ++i) {
      const size_t k = static_cast<size_t>(i - smin);
      // Map bytes 0 to 255 become fractions 0 to 1, so 51 is stored as 0.2. Rows past the end of
      // the map's colours get 0.
      v[static_cast<size_t>(i)] = k < colours[c]->size() ? (*colours[c])[k] / 255.0 : 0.0;
    }
    egda_BaseDataSet(tables[c], v.data(), 0, 0, &err);
    if (!failed(err)) eimg_ColorTableWrite(layer, tables[c], c, 0, n, &err);
    if (failed(err)) {
      img_inform("Can not write color table ");
      ok = false;
      // Cleared so that the next colour is still tried and is not judged by this error; `ok`
      // remembers the failure.
      err = nullptr;
    }
  }
  for (auto& t : tables) {
    esta_ColorTableDelete(t, &err);
    if (failed(err)) {
      img_inform("Can not delete allocated color table");
      // The caller tells failures apart by status: -1 here ends the header write with an error,
      // while a failed colour write leaves status as it was.
      status = -1;
      return false;
    }
  }
  return ok;
}

// Map georeference of one layer; false on a toolkit failure.
bool map_info(Eimg_Layer* layer, const imagine_desc& d) {
  // Each step runs only if the one before it succeeded, and the map info is freed either way once
  // the outcome is held in `ok`. The corner is worked out in double: ulx 100, xcell 30 and 11
  // columns put the last centre at 400; uly 500, ycell 30 and 5 rows put it at 380.
  Eerr_ErrorReport* err = nullptr;
  Eprj_MapInfo* info = eprj_MapInfoCreate(&err);
  if (failed(err) || !info) return false;
  eprj_MapInfoUpperLeftCenterSet(info, d.ulx, d.uly, &err);
  // The centre of the lower-right pixel: columns - 1 and rows - 1 cells
  // away, southwards for a north-up image.
  if (!failed(err))
    eprj_MapInfoLowerRightCenterSet(info, static_cast<double>(d.ulx) + static_cast<double>(d.xcell) * (d.cols - 1),
                                    static_cast<double>(d.uly) - static_cast<double>(d.ycell) * (d.rows - 1), &err);
  if (!failed(err)) eprj_MapInfoPixelSizeSet(info, d.xcell, d.ycell, &err);
  if (!failed(err)) eimg_MapInfoWrite(layer, info, &err);
  const bool ok = !failed(err);
  eprj_MapInfoFree(&info);
  return ok;
}

// Used to clear away an image left open before another begins, so close errors are not reported.
// It may be called with nothing open. imagine_write_close does the same work but reports failures.
void close_all() {
  Eerr_ErrorReport* err = nullptr;
  if (w.rect) eimg_PixelRectDelete(w.rect, &err);
  w.rect = nullptr;
  for (Eimg_Layer* l : w.layers) eimg_LayerClose(l, &err);
  w.layers.clear();
}

}  // namespace

// Settles the name and leaves the disk alone; the layers are created in imagine_header_write. An
// image still open from before is closed even if the new name is then refused.
int imagine_create(img_handle& h, const char* path, int append) {
  if (append != 0 || !path) return -1;
  close_all();
  std::string name(path);
  // The extension is added, not replaced: "map" becomes "map.img" and "map.tif" becomes
  // "map.tif.img". The existence test below must see this final name.
  if (!ends_with(name, ".img") && !ends_with(name, ".IMG")) name += ".img";
  if (img_exists(name.c_str())) {
    img_inform("Output image file exists.");
    return -1;
  }
  w.name = name;
  h.type = IMG_IMAGINE;
  return 0;
}

int imagine_header_build(int /*fill_defaults*/, int option, const double* world, const img_size_desc& size,
                         imagine_desc& out) {
  // F32 remains for depths above 32 bits. Otherwise the smallest type that holds the samples is
  // taken, so 12 bits become U16, or S16 when signed.
  int type = EGDA_TYPE_F32;
  if (size.bits <= 1) type = EGDA_TYPE_U1;
  else if (size.bits == 2) type = EGDA_TYPE_U2;
  else if (size.bits <= 4) type = EGDA_TYPE_U4;
  else if (size.bits <= 8) type = EGDA_TYPE_U8;
  else if (size.bits <= 16) type = EGDA_TYPE_U16;
  else if (size.bits <= 32) type = EGDA_TYPE_U32;
  // Signed samples stay signed, in the least signed type of their depth.
  if (size.value_signed && size.bits <= 32)
    type = size.bits <= 8 ? EGDA_TYPE_S8 : size.bits <= 16 ? EGDA_TYPE_S16 : EGDA_TYPE_S32;
  out = imagine_desc{};
  out.rows = size.rows;
  out.cols = size.cols;
  out.bands = size.bands;
  out.pixel_type = type;
  // The layout is the one imagine_world fills in. Its fourth value is negative for a north-up
  // image, so it is negated to give a positive cell height.
  if (world) {
    out.ulx = static_cast<float>(world[4]);
    out.uly = static_cast<float>(world[5]);
    out.xcell = static_cast<float>(world[0]);
    out.ycell = static_cast<float>(-world[3]);
  } else {
    out.ulx = 0.0f;
    // Without a world the cells are 1 by 1 and the lower-left pixel centre is the origin: with 100
    // rows the top row lies at 99, and map_info puts the last row at 0.
    out.uly = static_cast<float>(size.rows - 1);
    out.xcell = 1.0f;
    out.ycell = 1.0f;
  }
  out.flag = option != 0 ? 1 : 0;
  out.block_width = 64;
  out.block_height = 64;
  return 0;
}

// Needs the name set by imagine_create and at least one band, since the row buffer below takes its
// pixel type from the first layer. The handle's depth and sign are derived from the pixel type, so
// they describe what is stored.
int imagine_header_write(img_handle& h, const imagine_desc& desc, const img_colormap_desc* colormap) {
  w.desc = desc;
  Eint_InitToolkitData* toolkit = img_imagine_toolkit();
  if (!toolkit) return -1;
  h.type = IMG_IMAGINE;
  h.rows = desc.rows;
  h.cols = desc.cols;
  h.bands = desc.bands;
  h.bits = bits_of(desc.pixel_type);
  h.value_signed = desc.pixel_type == EGDA_TYPE_S8 || desc.pixel_type == EGDA_TYPE_S16 || desc.pixel_type == EGDA_TYPE_S32;
  close_all();
  int status = 1;
  for (int i = 1; i <= desc.bands; ++i) {
    char* name = layer_name(i);
    Eerr_ErrorReport* err = nullptr;
    Eimg_Layer* layer = eimg_LayerCreate(name, 1, desc.pixel_type, desc.cols, desc.rows, toolkit, &err,
                                         EIMG_LAYER_OPTION_BLOCK_SIZE, desc.block_width, desc.block_height,
                                         EIMG_LAYER_OPTION_COMPUTE_STATS, 0);
    emsc_HeapFree(name);
    if (!layer || failed(err)) img_fatal("Error in opening the imagine layer");
    w.layers.push_back(layer);
    // A colour table is written for a single-band image alone, and the type test relies on the
    // numeric order of the toolkit's type codes.
    if (colormap && colormap->count != 0 && desc.bands == 1 && desc.pixel_type <= EGDA_TYPE_U8) {
      if (!colour_table(h, layer, *colormap, status)) {
        if (status < 0) return -1;
        break;
      }
    }
    if (!map_info(layer, desc)) break;
  }
  Eerr_ErrorReport* err = nullptr;
  // One buffer serves all bands, because every layer was created with the same pixel type and
  // width.
  w.rect = eimg_PixelRectCreate(desc.cols, 1, w.layers.front()->pixelType, &err);
  if (!w.rect || failed(err)) {
    w.rect = nullptr;
    img_inform(" Cannot create rectangle buffer");
    return -1;
  }
  // Installed last, so a header write that returned -1 earlier has not set this row writer.
  h.row_transfer = imagine_row_write;
  return status;
}

int imagine_row_write(img_handle& h, int row) {
  if (!w.rect || !h.row32) return -1;
  for (size_t b = 0; b < w.layers.size(); ++b) {
    Eerr_ErrorReport* err = nullptr;
    // row32 holds the bands one after another, each h.cols values long: with 100 columns the third
    // band starts at 200.
    const int32_t* values = h.row32 + b * static_cast<size_t>(h.cols);
    // The handle's sign flag decides how the 32 bits are read: with all bits set, a value is -1 if
    // signed and 4294967295 if not. The buffer is overwritten for each band, so converting and
    // writing must alternate.
    epxm_ConvertPixels(w.rect->pixelType, w.rect->data, h.value_signed ? EGDA_TYPE_S32 : EGDA_TYPE_U32, values,
                       h.cols, &err);
    if (!failed(err)) eimg_LayerWrite(w.layers[b], 0, row, h.cols, 1, w.rect, &err);
    if (failed(err)) return -1;
  }
  return 0;
}

// Every layer is closed even after one fails, with a fresh error pointer each time, and any
// failure makes the result -1.
int imagine_write_close(img_handle&) {
  Eerr_ErrorReport* err = nullptr;
  if (w.rect) eimg_PixelRectDelete(w.rect, &err);
  w.rect = nullptr;
  bool ok = true;
  for (Eimg_Layer* l : w.layers) {
    err = nullptr;
    eimg_LayerClose(l, &err);
    if (failed(err)) ok = false;
  }
  w.layers.clear();
  return ok ? 0 : -1;
}
