// Driver images: off-screen bitmaps bound to the current canvas through
// which rasters reach the screen. The caller fills rows in the display's
// format (8-bit palette indices or 24-bit colours); bands of rows are copied
// into the bitmap and blitted to the canvas window and its backing bitmap,
// opaque or through a 1-bit mask of the non-zero pixels.
#pragma once
#include <cstdint>

#include "win32/win32.h"

namespace display {

struct driver_image_record;

// Status 1 and the image, or 0 and no image.
int create_image(std::int32_t width, std::int32_t height, driver_image_record** image);
// Attaches the caller's pixel rows (kept by the caller); answers them, or
// nullptr for no image.
void* set_image_data(driver_image_record* image, void* pixels);
int destroy_image(driver_image_record* image);
// Draws the first (bottom - top) rows at (left, top); masked 1 goes through
// the mask.
int put_image(driver_image_record* image, const RECT& rect, int masked);
// Mask mode 1 paints the image's pixels through the mask, others the key colour.
int set_image_mask(driver_image_record* image, const RECT& rect, int mode, std::int32_t key);
int compare_bytes(const void* a, const void* b, std::size_t n);
// The size the image was made with (0 for no image).
std::int32_t image_width(const driver_image_record* image);
std::int32_t image_height(const driver_image_record* image);
// The bytes of one packed mask row (for tests of the mask layout).
std::int32_t image_mask_row_bytes(const driver_image_record* image);

}  // namespace display
