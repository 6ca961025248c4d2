// Image colour services: the switch between the screen driver (device
// 9999) and the hardcopy colour module (1041), the screen's built-in index
// colours, the driver's CMYK conversion, and the colour record of the
// drawing entries.
#pragma once
#include <cstdint>

namespace display {

constexpr std::int32_t kScreenColorDevice = 9999;
constexpr std::int32_t kHardcopyColorDevice = 1041;

// The image colour routines of the hardcopy colour module, which stands
// above the display: the module hands them down when it selects itself.
struct HardcopyColors {
  int (*image_model)(std::int32_t* direct, std::int32_t* second, std::int32_t* third) = nullptr;
  int (*alloc_colors)(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                      const unsigned char* green, const unsigned char* blue) = nullptr;
  int (*free_colors)(std::int32_t count, std::int32_t* values) = nullptr;
  int (*pack_colors)(std::int32_t count, std::int32_t* values) = nullptr;
};

std::int32_t begin_image_colors();
std::int32_t set_color_device(std::int32_t device);
// Makes the hardcopy module the colour device, with its routines; they stay
// for a later set_color_device(kHardcopyColorDevice). Until they are handed
// down, the hardcopy device answers as no device (-1).
void select_hardcopy_colors(const HardcopyColors& routines);
std::int32_t get_color_device();
std::int32_t get_color_model(std::int32_t* direct, std::int32_t* gray, std::int32_t* cube,
                             std::int32_t* free_slots);
std::int32_t get_9999_color_model(std::int32_t* direct, std::int32_t* gray, std::int32_t* cube,
                                  std::int32_t* free_slots);
std::int32_t get_color_ratio(float* ratio);
void set_color_ratio(float ratio);
std::int32_t alloc_image_colors(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                                const unsigned char* green, const unsigned char* blue,
                                std::int32_t keep);
std::int32_t allocate_9999_image_colors(std::int32_t count, std::int32_t* pixels,
                                        const unsigned char* red, const unsigned char* green,
                                        const unsigned char* blue);
std::int32_t map_index_pixels(std::int32_t count, std::int32_t* values);
std::int32_t map_rgb_pixels(std::int32_t count, std::int32_t* values);
std::int32_t get_index_rgb(std::int16_t index, std::int16_t* red, std::int16_t* green,
                           std::int16_t* blue);
std::int32_t color_cmyk_to_rgb(std::int16_t cyan, std::int16_t magenta, std::int16_t yellow,
                               std::int16_t black, std::int16_t* red, std::int16_t* green,
                               std::int16_t* blue);

// The colour record: three 32-bit words whose 16-bit halves the caller
// stores exchanged; value 1 a colour index (>= 0) or CMYK (< 0, values 2
// to 5). `decode_color_record` takes the six values in order.
std::uint32_t decode_color_record(const std::int16_t values[6]);
void swap_color_halves(std::int32_t record[3]);
// Exchange, decode, exchange back: the caller's record reads the same after.
std::uint32_t color_record_pixel(std::int32_t record[3]);

}  // namespace display
