// Driver images of the display driver.
#include "display/canvas/images.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/palette.h"
#include "display/bridge/xlib.h"

namespace display {

// Carries raster rows from the caller's memory to the canvas window and, when there is one, to its
// backing bitmap. create_image binds a record to the window current at that moment and gathers the
// device contexts, bitmap and DIB header; set_image_data then attaches the rows. put_image copies
// a band of them into the bitmap and blits it, either opaque or through the mask that
// set_image_mask built from the rows. Deleting a record frees no GDI objects, so release has to
// run first.
struct driver_image_record {
  HWND window = nullptr;
  HDC window_dc = nullptr;
  HPALETTE window_dc_palette = nullptr;
  HDC memory_dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC held when it was created; release puts it back so that the image's own
  // bitmap can be deleted.
  HGDIOBJ memory_dc_bitmap = nullptr;
  std::int32_t palette_flag = 0;
  HPALETTE memory_dc_palette = nullptr;
  std::vector<std::uint8_t> header;  // BITMAPINFOHEADER and, on palette devices, 256 indices
  void* pixels = nullptr;
  std::int16_t depth = 0;
  std::int32_t image_bytes = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t backing_flag = 0;
  HDC backing_dc = nullptr;
  HPALETTE backing_dc_palette = nullptr;
  HGDIOBJ backing_dc_bitmap = nullptr;
  // Obtained from the canvas window and not owned by the record: release deselects it but does not
  // delete it.
  HBITMAP backing = nullptr;
  COLORREF key = 0;
  std::vector<std::uint8_t> mask_rows;
  HBITMAP mask = nullptr;
  HDC mask_dc = nullptr;
  std::int32_t mask_mode = 0;
};

namespace {

constexpr const char* kImageModule = "graphics/win32/driver/image";

// DIB rows are padded to a multiple of 4 bytes: width 5 at 24 bits is 120 bits, rounded up to 128,
// which gives 16 bytes. The 64-bit product keeps a large width from overflowing.
std::int32_t row_bytes(std::int32_t width, int depth) {
  return static_cast<std::int32_t>(((static_cast<std::int64_t>(width) * depth + 31) / 32) * 4);
}
// Bits of one mask row: the width rounded up to 16.
std::int32_t mask_row_bits(std::int32_t width) { return (width + 15) / 16 * 16; }

const BITMAPINFO* info_of(const driver_image_record& r) {
  return reinterpret_cast<const BITMAPINFO*>(r.header.data());
}

// Also serves a partly built record, since the handles are tested before use. GDI does not delete
// a bitmap that is still selected, so the original goes back into memory_dc before the image's
// bitmap is deleted.
void release(driver_image_record& r) {
  if (r.memory_dc) {
    SelectObject(r.memory_dc, r.memory_dc_bitmap);
    // backing_dc is created only after memory_dc exists, so testing it inside this branch misses
    // no case.
    if (r.backing_dc) {
      SelectObject(r.backing_dc, r.backing_dc_bitmap);
      restore_palette(r.backing_dc, r.backing_dc_palette);
      delete_memory_dc(r.backing_dc);
    }
    restore_palette(r.memory_dc, r.memory_dc_palette);
  }
  if (r.mask_dc) delete_memory_dc(r.mask_dc);
  if (r.mask) DeleteObject(r.mask);
  if (r.bitmap) DeleteObject(r.bitmap);
  if (r.memory_dc) delete_memory_dc(r.memory_dc);
  if (r.window_dc) {
    restore_palette(r.window_dc, r.window_dc_palette);
    release_window_dc(r.window, r.window_dc);
  }
}

// The rows of a band, never more than the image holds.
std::int32_t band_rows(const driver_image_record& r, const RECT& rect) {
  // With height 50, a rectangle from top 10 to bottom 80 gives 50 rows; one whose bottom lies
  // above its top gives 0.
  return std::clamp<std::int32_t>(rect.bottom - rect.top, 0, r.height);
}

// The two blits that paint `source` through the mask at (x, y).
void masked_blit(HDC target, const driver_image_record& r, HDC source, int x, int y, int w, int h) {
  COLORREF old_bk = 0, old_text = 0;
  // When a 1-bit bitmap is blitted to a colour DC, its 1 bits take the background colour and its 0
  // bits the text colour. Here 1 becomes black and 0 white, so SRCAND blackens the masked pixels
  // and keeps the others.
  set_bk_color(target, 0x02000000, &old_bk);
  set_text_color(target, 0x02FFFFFF, &old_text);
  BitBlt(target, x, y, w, h, r.mask_dc, 0, 0, SRCAND);
  // A mask source now turns 1 bits into the key colour and 0 bits into black, so SRCPAINT fills
  // just the blackened pixels. A colour source brings its own pixels, and the zero ones outside
  // the mask leave the target as it is.
  set_bk_color(target, r.key, nullptr);
  set_text_color(target, 0x02000000, nullptr);
  BitBlt(target, x, y, w, h, source, 0, 0, SRCPAINT);
  restore_bk_color(target, old_bk);
  restore_text_color(target, old_text);
}

}  // namespace

int create_image(std::int32_t width, std::int32_t height, driver_image_record** image) {
  if (!image) return 0;
  *image = nullptr;
  if (width <= 0 || height <= 0) return 0;
  std::unique_ptr<driver_image_record> r(new (std::nothrow) driver_image_record);
  if (!r) return 0;
  r->width = width;
  r->height = height;
  r->depth = get_display_depth();
  // Covers a depth that is still 0 because set_up_palette has not run.
  if (r->depth != 4 && r->depth != 8 && r->depth != 24) r->depth = 24;
  r->palette_flag = no_palette() ? 0 : 1;
  const std::int32_t rb = row_bytes(width, r->depth);
  // Keeps image_bytes within 32 bits: 30000 by 30000 at 24 bits needs 90000 bytes a row,
  // 2,700,000,000 in all, and is refused.
  if (static_cast<std::int64_t>(rb) * height > INT32_MAX) return 0;
  r->image_bytes = rb * height;
  try {
    r->header.assign(r->palette_flag ? 40 + 512 : 40, 0);
    const std::int64_t mask_bytes =
        static_cast<std::int64_t>(height) * (mask_row_bits(width) + (width % 16 == 0 ? 16 : 0));
    // Never smaller than the height times the stride set_image_mask uses, so a full band of mask
    // rows fits.
    r->mask_rows.assign(static_cast<size_t>(mask_bytes), 0x30);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  // A negative height declares the rows top-down, so the first row in memory is the top one.
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(r->depth);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(r->image_bytes);
  if (r->palette_flag) {
    h.biClrUsed = h.biClrImportant = 256;
    // DIB_PAL_COLORS reads the colour table as 16-bit palette indices; this identity table makes
    // pixel value i mean entry i of the selected palette.
    for (std::uint16_t i = 0; i < 256; ++i) std::memcpy(&r->header[40 + 2 * i], &i, 2);
  }
  std::memcpy(r->header.data(), &h, sizeof h);

  get_current_window(&r->window);
  get_window_dc(r->window, &r->window_dc);
  // Only the record exists here and unique_ptr frees it; the failures further down must call
  // release first to give back the DCs.
  if (!r->window_dc) return 0;
  create_memory_dc(r->window_dc, &r->mask_dc);
  select_palette(r->window_dc, &r->window_dc_palette);
  create_memory_dc(r->window_dc, &r->memory_dc);
  if (!r->memory_dc || !r->mask_dc) {
    release(*r);
    return 0;
  }
  r->bitmap = CreateCompatibleBitmap(r->window_dc, width, height);
  if (!r->bitmap) {
    release(*r);
    return 0;
  }
  r->memory_dc_bitmap = SelectObject(r->memory_dc, r->bitmap);
  select_palette(r->memory_dc, &r->memory_dc_palette);
  HBITMAP backing = nullptr;
  // A backing bitmap is optional. Without one, or without a DC for it, the flag stays 0 and
  // put_image draws to the window alone.
  if (r->window && get_backing_bitmap(r->window, &backing) == 1 && backing) {
    r->backing_flag = 1;
    r->backing = backing;
    create_memory_dc(r->window_dc, &r->backing_dc);
    if (r->backing_dc) {
      select_palette(r->backing_dc, &r->backing_dc_palette);
      r->backing_dc_bitmap = SelectObject(r->backing_dc, backing);
    } else {
      r->backing_flag = 0;
    }
  }
  *image = r.release();
  return 1;
}

// put_image and set_image_mask read these rows with the padded stride of row_bytes, so the caller
// must lay them out that way.
void* set_image_data(driver_image_record* image, void* pixels) {
  if (!image) return nullptr;
  image->pixels = pixels;
  return pixels;
}

int destroy_image(driver_image_record* image) {
  if (!image) return 0;
  std::unique_ptr<driver_image_record> owner(image);
  release(*owner);
  return 1;
}

int put_image(driver_image_record* image, const RECT& rect, int masked) {
  if (!image) return 0;
  driver_image_record& r = *image;
  const std::int32_t rows = band_rows(r, rect);
  // No attached rows or an empty band counts as success with nothing drawn.
  if (!r.pixels || rows == 0) return 1;
  if (SetDIBits(r.window_dc, r.bitmap, 0, static_cast<UINT>(rows), r.pixels, info_of(r),
                DIB_PAL_COLORS) == 0) {
    report_api_error(kImageModule, __LINE__, "SetDIBits", GetLastError());
    return 0;
  }
  const int w = std::min<LONG>(rect.right - rect.left, r.width);
  // Shifts window coordinates to the matching place in the backing bitmap.
  const POINT off = r.window ? backing_offset(r.window) : POINT{0, 0};
  // If no mask has been built, a masked request falls through to the opaque blit.
  if (masked == 1 && r.mask) {
    HGDIOBJ old_mask = SelectObject(r.mask_dc, r.mask);
    HDC source = r.mask_mode == 1 ? r.memory_dc : r.mask_dc;
    masked_blit(r.window_dc, r, source, rect.left, rect.top, w, rows);
    if (r.backing_flag)
      masked_blit(r.backing_dc, r, source, rect.left + off.x, rect.top + off.y, w, rows);
    // Leaves the mask unselected between calls, so set_image_mask and release can delete it.
    SelectObject(r.mask_dc, old_mask);
  } else {
    BitBlt(r.window_dc, rect.left, rect.top, w, rows, r.memory_dc, 0, 0, SRCCOPY);
    if (r.backing_flag)
      BitBlt(r.backing_dc, rect.left + off.x, rect.top + off.y, w, rows, r.memory_dc, 0, 0,
             SRCCOPY);
  }
  return 1;
}

// Only the height of rect matters here. The mask is a snapshot of the current pixels: after the
// rows change it has to be built again. Mode and key are stored even when the call then answers 0
// for an empty band or missing rows.
int set_image_mask(driver_image_record* image, const RECT& rect, int mode, std::int32_t key) {
  if (!image) return 0;
  driver_image_record& r = *image;
  r.mask_mode = mode;
  r.key = r.depth == 8 ? PALETTEINDEX(key & 0xFFFF) : static_cast<COLORREF>(key);
  const std::int32_t rows = band_rows(r, rect);
  if (rows == 0 || !r.pixels) return 0;
  // CreateBitmap expects rows aligned to 16 bits: width 20 becomes 32 bits, a stride of 4 bytes.
  const std::int32_t bits = mask_row_bits(r.width), stride = bits / 8;
  std::fill(r.mask_rows.begin(), r.mask_rows.begin() + static_cast<std::ptrdiff_t>(stride) * rows, 0);
  const auto* p = static_cast<const std::uint8_t*>(r.pixels);
  const std::int32_t in_row = row_bytes(r.width, r.depth);
  for (std::int32_t y = 0; y < rows; ++y) {
    std::uint8_t* out = r.mask_rows.data() + static_cast<size_t>(y) * stride;
    const std::uint8_t* row = p + static_cast<size_t>(y) * in_row;
    for (std::int32_t x = 0; x < r.width; ++x) {
      bool on = false;
      if (r.depth == 8)
        on = row[x] != 0;
      else if (r.depth == 24)
        on = row[3 * x] || row[3 * x + 1] || row[3 * x + 2];
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (on) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
    }
  }
  if (r.mask) DeleteObject(r.mask);
  r.mask = CreateBitmap(r.width, rows, 1, 1, r.mask_rows.data());
  if (!r.mask) {
    report_api_error(kImageModule, __LINE__, "CreateBitmap", GetLastError());
    return 0;
  }
  return 1;
}

int compare_bytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n); }

std::int32_t image_width(const driver_image_record* image) { return image ? image->width : 0; }
std::int32_t image_height(const driver_image_record* image) { return image ? image->height : 0; }
std::int32_t image_mask_row_bytes(const driver_image_record* image) {
  return image ? mask_row_bits(image->width) / 8 : 0;
}

}  // namespace display
