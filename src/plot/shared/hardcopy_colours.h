// Hardcopy colours: colour records (three words of 16-bit halves, pen or
// CMYK) turned into the device colours of a metafile output, the shared
// colour table kept in step with the device through the layer's
// colour-table entry, the image colour services while a hardcopy device is
// the colour device (handed down to the display's colour services when the
// module starts), and the names of colour records. The colour file and its
// named colours are the drawing services', included here for the callers.
#pragma once

#include <cstdint>
#include <string>

#include "drawing/colour_file.h"

// Start in mode 1 (colour table) or 2 (direct colour); a table size of 2
// gives monochrome (3). Status 0, or -1.
void HCCINI(const int& mode, const int& table_size, const int& cube, const int& free_entries,
            int& status);
// One entry of the kernel's colour map. The record's halves are swapped in
// place (callers pass a scratch copy).
void HCCMAP(const int& index, std::int32_t* record);
// The device colour of a record (halves swapped in place).
void HCCIDX(std::int32_t* record, int& colour);
// A packed CMYK value as four reals 0..32000.
void HCCUNP(const int& packed, float& c, float& m, float& y, float& k);
// Switch the module off before its start; status -1 when already started.
void HCCOFF(int& status);
// The hardcopy settings (codes 1 to 6); any other code is fatal.
int VALHC(const int& code);
// Check a CMYK colour (percentages, -1 allowed for a component) and build
// its record; status 0, or the last failing check (-1 to -4 C to K, -10
// percentage) with the record untouched.
void cmykclr(const float& c, const float& m, const float& y, const float& k, const float& percent,
             std::int32_t* record, int& status);

// The device colour of R, G, B bytes.
std::int32_t hc_rgb_color(int red, int green, int blue);

// Image colour services.
int hc_image_model(std::int32_t* direct, std::int32_t* second, std::int32_t* third);
int hc_alloc_colors(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                    const unsigned char* green, const unsigned char* blue);
int hc_free_colors(std::int32_t count, std::int32_t* values);
int hc_pack_colors(std::int32_t count, std::int32_t* values);

// A name for a record and its tint percentage.
void hc_color_name(const std::int32_t* record, std::string& name, float& tint);
// A quoted colour specification, and a readable description.
void hc_color_spec(const std::int32_t* record, std::string& text);
void hc_color_text(const std::int32_t* record, std::string& text);
// 1 when VKCOLORFILE is unset or names a file that opens; 0 (after two
// messages) when it names one that does not.
int hc_check_colorfile();
// Swap the two halves of each word of a record in place.
void hc_swap_record(std::int32_t* record);
// A Windows RGB value (R in the lowest byte) of a record in unpacked order;
// pens carry bit 25 (palette-relative).
std::uint32_t hc_record_rgb(const std::int32_t* record);
