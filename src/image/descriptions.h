// Colour-table and remap descriptions of an image handle: initial state,
// building, copying, setting into a handle, queries and the name tests that
// decide whether a caller's tables apply.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"

int img_colormap_is_external(const char* name);
int img_remap_is_external(const char* name);
// out (128 characters) becomes " "; "EXTERNAL" gives 1, another name is
// copied to out and gives 0, no name gives 0.
int img_colormap_name_take(const char* name, char* out);
int img_remap_name_take(const char* name, char* out);

void colormap_desc_init(img_colormap_desc& d);
std::unique_ptr<img_colormap_desc> colormap_desc_new(const char* name, int entries, int first,
                                                     int special_slot, int outside_slot,
                                                     int base_slot);
int colormap_desc_ramp(img_colormap_desc& d, int count, int first, int last, int special_slot,
                       int outside_slot, int base_slot);
void colormap_desc_colour_set(img_colormap_desc& d, int i, int red, int green, int blue);
void colormap_desc_colour_get(const img_colormap_desc& d, int i, int& red, int& green, int& blue);
void colormap_desc_special_set(img_colormap_desc& d, int red, int green, int blue);
void colormap_desc_outside_set(img_colormap_desc& d, int red, int green, int blue);
void colormap_desc_special_get(const img_colormap_desc& d, int& red, int& green, int& blue);
void colormap_desc_outside_get(const img_colormap_desc& d, int& red, int& green, int& blue);
int colormap_desc_entries(const img_colormap_desc& d);
int colormap_desc_copy(const img_colormap_desc& source, img_colormap_desc& target);
int img_colormap_set(img_handle& h, const img_colormap_desc& d);
void colormap_desc_finish(img_colormap_desc& d);
void colormap_desc_free(std::unique_ptr<img_colormap_desc>& d);
// Frees the colour and symbol arrays (when the count is not 0) and sets the count to 0.
void colormap_desc_release(img_colormap_desc& d);

void remap_desc_init(img_remap_desc& d);
std::unique_ptr<img_remap_desc> remap_desc_new(const char* name, int present, int first, int last,
                                               float low, float high, std::vector<int32_t> table);
std::unique_ptr<img_remap_desc> remap_desc_new_rgb(const char* name);
// channel 1, 2 or 3
int remap_desc_channel_set(img_remap_desc& d, int channel, int present, int first, int last,
                           float low, float high, std::vector<int32_t> table);
void remap_desc_table_set(img_remap_desc& d, int channel, std::vector<int32_t> table);
std::vector<int32_t>* remap_desc_table_get(img_remap_desc& d, int channel);
int img_remap_set(img_handle& h, const img_remap_desc& d);
void remap_desc_free(std::unique_ptr<img_remap_desc>& d);
// Frees the channel tables that are set.
void remap_desc_release(img_remap_desc& d);
