// Open, composite open, create and close of images by type code: the
// dispatchers that prepare the handle, choose the format driver and release
// what the driver and the row set-up allocated.
#include <cstring>

#include "image/descriptions.h"
#include "image/image.h"
#include "image/utilities.h"

// The handle owns its stream, so one dropped without a close still gives the file back.
// img_stream_close sets file to null after closing, which keeps this from closing the same stream
// twice; a driver's own close has to leave file in the same state.
img_handle::~img_handle() {
  if (file) std::fclose(file);
}

namespace {
template <class T>
void release(std::vector<T>& v) {
  // Swapping with an empty temporary hands the storage back, whereas clear() would keep the
  // capacity.
  std::vector<T>().swap(v);
}
bool needs_display(int type) { return type == IMG_GRID || type == IMG_IMAGINE || type == IMG_ADRG; }
}  // namespace

void img_row_pointers_clear(img_handle& h) {
  h.row8 = nullptr;
  h.row16 = nullptr;
  h.row32 = nullptr;
  for (int c = 0; c < 3; ++c) {
    h.rgb8[c] = nullptr;
    h.rgb16[c] = nullptr;
    h.rgb32[c] = nullptr;
  }
}

// Returns the handle to a state in which a driver can fill it. The stream is not touched here, so
// a handle in use must be closed before it is prepared again.
int img_handle_init(img_handle& h) {
  h.type = -1;
  h.bands = 1;
  h.value_signed = 0;
  h.value_float = 0;
  h.sample_low = 0;
  h.sample_high = -1;
  h.row_transfer = nullptr;
  h.row_transfer_runs = nullptr;
  h.row_transform = nullptr;
  h.stretch_row = nullptr;
  h.lookup_row = nullptr;
  h.pixel_packer = nullptr;
  h.sampled_mode = 0;
  h.driver_data.reset();
  h.display.reset();
  // The row pointers are views that may point into the vectors released below, so they are dropped
  // first.
  img_row_pointers_clear(h);
  release(h.own_row8);
  release(h.own_row16);
  release(h.own_row32);
  for (int c = 0; c < 3; ++c) {
    release(h.own_rgb8[c]);
    release(h.own_rgb16[c]);
    release(h.own_rgb32[c]);
    release(h.sampled_rgb[c]);
  }
  release(h.raw_row);
  release(h.work_row);
  release(h.scratch);
  release(h.short_row);
  release(h.float_row);
  release(h.row_offsets);
  release(h.run_values);
  release(h.sampled_row);
  h.run_count = 0;
  for (auto& line : h.display_lines) release(line);
  release(h.display_buffer);
  colormap_desc_init(h.colormap);
  remap_desc_init(h.remap);
  return 1;
}

int img_display_alloc(img_handle& h) {
  // make_unique throws before the assignment takes place, so on failure h.display keeps what it
  // held and the caller sees -1 instead of an exception.
  try {
    h.display = std::make_unique<img_display_state>();
  } catch (const std::bad_alloc&) {
    return -1;
  }
  img_row_pointers_clear(h);
  return 1;
}

int img_open(img_handle& h, const char* path, int type, int band, int mode, const char* remap,
             const char* colormap) {
  img_handle_init(h);
  // This must follow img_handle_init, which sets sampled_mode to 0. Modes 1 and 4 give 1, every
  // other mode 0.
  h.sampled_mode = (mode == 1 || mode == 4) ? 1 : 0;
  const img_driver* d = img_driver_for(type);
  int result = -1;
  // The driver and its open entry are checked before the display extension is allocated, so an
  // unsupported type allocates nothing and result stays -1.
  if (d && d->open && (!needs_display(type) || img_display_alloc(h) == 1))
    result = d->open(h, path, band, mode, remap, colormap);
  // Runs after a failed open too, so the colormap description is completed on both paths.
  colormap_desc_finish(h.colormap);
  // Any driver result other than -1, including 0, is reported as 1.
  return result == -1 ? -1 : 1;
}

int img_open_rgb(img_handle& h, const char* path, int type, int red, int green, int blue, int mode,
                 const char* const* remaps, const char* const* colormaps) {
  img_handle_init(h);
  h.sampled_mode = (mode == 1 || mode == 4) ? 1 : 0;
  const img_driver* d = img_driver_for(type);
  int result = -1;
  if (d && d->open_rgb && (!needs_display(type) || img_display_alloc(h) == 1))
    result = d->open_rgb(h, path, red, green, blue, mode, remaps, colormaps);
  colormap_desc_finish(h.colormap);
  return result == -1 ? -1 : 1;
}

int img_create(img_handle& h, const char* path, int type, int single_band, int append) {
  // Unlike the opens, create does not call img_handle_init; it sets the band count, even for a
  // type that is then refused.
  h.bands = 1;
  if (type == IMG_GRASS) {
    img_printf("GRASS Not Supported !");
    return -1;
  }
  if (type == IMG_DRAPE) {
    img_printf("GRAFILE Not Supported !");
    return -1;
  }
  // These types are refused here whether or not their driver has a create entry.
  if (type == IMG_GRID || type == IMG_ADRG) return -1;
  const img_driver* d = img_driver_for(type);
  if (!d || !d->create) return -1;
  return d->create(h, path, type, single_band, append) == -1 ? -1 : 1;
}

int img_create_append(img_handle& h, const char* path, int type, int append) {
  if (type == IMG_GRASS) {
    img_printf("GRASS Not Supported !");
    return -1;
  }
  // Four types can be created this way. They go through the driver's ordinary create entry with
  // single_band fixed at 1.
  if (type != IMG_ERDAS && type != IMG_BIL && type != IMG_BIP && type != IMG_BSQ) return -1;
  h.bands = 1;
  const img_driver* d = img_driver_for(type);
  if (!d || !d->create) return -1;
  return d->create(h, path, type, 1, append) == -1 ? -1 : 1;
}

namespace {
bool runs_type(int type) { return type == IMG_RLC || type == IMG_TIFF; }
// Calls the run operation selected by the member pointer op. When the type has no runs or its
// driver leaves the entry empty, other is returned: on a BIL handle the "possible" queries give 0
// and the "enable" calls give -1.
int runs_call(img_handle& h, int (*img_driver::*op)(img_handle&), int other) {
  if (!runs_type(h.type)) return other;
  const img_driver* d = img_driver_for(h.type);
  if (!d || !(d->*op)) return other;
  return (d->*op)(h);
}
}  // namespace

int img_runs_read_enable(img_handle& h) { return runs_call(h, &img_driver::runs_read_enable, -1); }
int img_runs_read_possible(img_handle& h) { return runs_call(h, &img_driver::runs_read_possible, 0); }
int img_runs_write_enable(img_handle& h) { return runs_call(h, &img_driver::runs_write_enable, -1); }
int img_runs_write_possible(img_handle& h) { return runs_call(h, &img_driver::runs_write_possible, 0); }

void img_sampled_on(img_handle& h) { h.sampled_mode = 1; }

void img_window_reset(img_handle& h) {
  h.sampled_mode = 0;
  // The 1-bit decoders take their columns from a binding kept outside the handle, so clearing
  // sampled_mode alone would not reach them.
  if (h.bits == 1) img_ccitt_bind(h, true);
}

void img_stream_close(img_handle& h) {
  if (h.file) {
    std::fclose(h.file);
    h.file = nullptr;
  }
}

int img_close_file(img_handle& h) {
  const img_driver* d = img_driver_for(h.type);
  // A driver with a close entry takes over the closing of the stream; otherwise the stream is
  // closed here. The display extension goes afterwards, so the driver can still use it.
  if (d && d->close)
    d->close(h);
  else
    img_stream_close(h);
  h.display.reset();
  return 0;
}

int img_close(img_handle& h) { return img_close_file(h); }

void img_buffers_free(img_handle& h) {
  release(h.raw_row);
  release(h.work_row);
  release(h.scratch);
  release(h.short_row);
  release(h.float_row);
  release(h.row_offsets);
  release(h.run_values);
  release(h.sampled_row);
  for (auto& s : h.sampled_rgb) release(s);
  colormap_desc_release(h.colormap);
  remap_desc_release(h.remap);
  // The row pointers may refer to raw_row, which has just been released.
  img_row_pointers_clear(h);
}

namespace {
void display_lines_free(img_handle& h) {
  for (auto& line : h.display_lines) release(line);
  release(h.display_buffer);
}
}  // namespace

// The driver closes first, while the buffers still exist; then the row buffers, the shared buffers
// and the display lines are freed.
int img_close_free(img_handle& h) {
  img_close_file(h);
  img_row_free(h);
  img_buffers_free(h);
  display_lines_free(h);
  return 0;
}

int img_close_file_rgb(img_handle& h) {
  const img_driver* d = img_driver_for(h.type);
  if (d && d->close_rgb)
    d->close_rgb(h);
  else
    img_stream_close(h);
  h.display.reset();
  return 0;
}

int img_close_rgb(img_handle& h) { return img_close_file_rgb(h); }

int img_close_free_rgb(img_handle& h) {
  img_close_file_rgb(h);
  img_row_free_rgb(h);
  img_buffers_free(h);
  display_lines_free(h);
  return 0;
}
