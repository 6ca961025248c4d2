// Plot inputs: an existing drawing named by a driver's INPUT option (a
// picture directory, a graphics capture file, a plot file, an EPS file or a
// CGM file), drawn onto the current page or measured; and the picture
// status the graphics kernel asks.
#pragma once
#include <cstdint>

#include "host/call_slot.h"

// Draw a plot input with a scale and offsets (page units). Status 0 once
// the input is classified (the drawing routines report their own
// failures); a picture directory whose listing cannot be opened gives the
// listing's status.
void graplt(const char* name, int length, const float& scale, const float& x_offset,
            const float& y_offset, int& status);
// The extent of a plot input and its units record: (1, 1) for inches,
// (0, 72) for an EPS file's points. Status 0, or non-zero with a message.
void graext(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax,
            float* units, int& status);
// Terminated-name forms.
int graext_c(const char* name, float* xmin, float* ymin, float* xmax, float* ymax, float* units);
int graplt_c(const char* name, float scale, float x_offset, float y_offset);
void graexi_c(const char* name, int* status);


// The graphics kernel's picture, replay and graphic-file routines through
// which plot inputs are found, measured and drawn: filled at program start.
struct PictureEntries {
  CALL_SLOT(PictureEntries, PICEXI, void(const char* name, int length, int& highest, int& status));
  CALL_SLOT(PictureEntries, PICNAM, void(char* name, int length));
  CALL_SLOT(PictureEntries, PICPLT, void(const char* name, int length));
  CALL_SLOT(PictureEntries, PICENT, void(const int& listing, char* name, int length, int& entry, int& status));
  CALL_SLOT(PictureEntries, GRAEXI, void(const char* name, int length, int& kind));
  CALL_SLOT(PictureEntries, FDWPLT,
            void(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
                 const float& factor, int& status));
  CALL_SLOT(PictureEntries, REPLAY,
            void(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
                 const int& trace));
  CALL_SLOT(PictureEntries, graphic_file_exists, void(const char* name, int length, int& status));
  CALL_SLOT(PictureEntries, eps_file_bbox, void(const char* name, int length, std::int32_t* box, int& status));
  CALL_SLOT(PictureEntries, cgm_file_draw,
            void(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
                 const float& unused, int& status));
  CALL_SLOT(PictureEntries, cgm_file_extent,
            void(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax, int& status));
};
void set_picture_entries(const PictureEntries& entries);
