// STAND-INS until the hardcopy colours are built: no colour file, and the
// image colour calls do nothing (outputs untouched).
#pragma once

#include <cstdint>
int hc_named_color(const char* name, int tint, std::int32_t record[3]);  // 1: no colour file
int hc_image_model(std::int32_t* direct, std::int32_t* cube, std::int32_t* count);  // 0
int hc_alloc_colors(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                    const unsigned char* green, const unsigned char* blue);  // 1
int hc_free_colors(std::int32_t count, std::int32_t* values);  // 1
int hc_pack_colors(std::int32_t count, std::int32_t* values);  // 1
