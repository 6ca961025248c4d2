// Renderers of generated line layers, called with the layer's value vector,
// its pattern, the layer pen width and the line in page units.
#pragma once
#include <string>
#include <vector>

// STAND-INS until line generation is built: each call is noted in the log
// ("dbllin 3", "hrdlin 2 dash 4") and nothing is drawn.
void dbllin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void hzdlin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void dotlin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void mrklin(const float* v, const char* pattern, int length, const float& pen, const int& n,
            const double* xy);
void hrdlin(const float* v, const char* pattern, int length, const float& pen, const int& dash,
            const int& n, const double* xy);
std::vector<std::string>& generated_line_log();

// Digit values of a pattern string: values[i] = code of character i - 48 up
// to the last non-blank character; the rest of the 16 values are 0.
void brkup(const char* text, int length, int* values);
// Fit whole patterns of `count` intervals to the line of n points by
// stretching or shrinking the interval within `percent` of a pattern.
void intadj(double& interval, const int& count, const double& percent, const int& n, const double* xy);
// Draw |n| points as kernel polylines of at most 500 points sharing joints.
void WRKOUT(const int& n, const double* xy);
