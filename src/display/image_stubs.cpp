// Marked stand-ins (see image_stubs.h): driver images that bind caller
// memory and draw nowhere.
#include "display/image_stubs.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace display {

// Keeps each image as a separate heap record owned by g_images, so the pointer from create_image
// stays valid while the list grows, until destroy_image drops it.
struct driver_image_record {
  int32_t width = 0, height = 0;
  void* pixels = nullptr;
};

namespace {
std::vector<std::unique_ptr<driver_image_record>> g_images;
}

int create_image(int32_t width, int32_t height, driver_image_record** image) {
  if (!image) return 0;
  *image = nullptr;
  if (width <= 0 || height <= 0) return 0;
  auto rec = std::make_unique<driver_image_record>();
  rec->width = width;
  rec->height = height;
  *image = rec.get();
  g_images.push_back(std::move(rec));
  return 1;
}

void* set_image_data(driver_image_record* image, void* pixels) {
  if (!image) return nullptr;
  // Only the address is stored, so the memory must outlive its use through the image.
  image->pixels = pixels;
  return pixels;
}

int destroy_image(driver_image_record* image) {
  if (!image) return 0;
  // The search compares addresses without reading the record, and an image not in the list still
  // answers 1.
  std::erase_if(g_images, [image](const auto& r) { return r.get() == image; });
  return 1;
}

int32_t image_width(const driver_image_record* image) { return image ? image->width : 0; }
int32_t image_height(const driver_image_record* image) { return image ? image->height : 0; }

}  // namespace display
