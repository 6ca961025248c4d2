// Plot inputs: an existing drawing named by a driver's INPUT option (a
// picture directory, a graphics capture file, a plot file, an EPS file or a
// CGM file), drawn onto the current page or measured; and the picture
// status the graphics kernel asks.
#pragma once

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

// `named`: a picture directory is set; `used`: it is set and a picture
// slot is in use.
void PIESTA(int& named, int& used);
