// Marked stand-ins for the display system's driver images until the display
// driver builds them: a driver image only records its size and the caller's
// pixel memory. The display driver replaces this file and image_stubs.cpp.
#pragma once
#include <cstdint>

namespace display {

struct driver_image_record;

// Status 1 and the image, or 0 and no image.
int create_image(int32_t width, int32_t height, driver_image_record** image);
// The pixel memory, or nullptr when there is no image; the caller keeps it.
void* set_image_data(driver_image_record* image, void* pixels);
int destroy_image(driver_image_record* image);
// The size the image was made with (0 for no image).
int32_t image_width(const driver_image_record* image);
int32_t image_height(const driver_image_record* image);

}  // namespace display
