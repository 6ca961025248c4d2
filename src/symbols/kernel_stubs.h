// STAND-INS of what the graphics kernel calls of the symbols, in their
// initial state. Each call is noted in a log that tests of the kernel read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The calls made so far, one line each ("CSHDRW 5" ...).
std::vector<std::string>& kernel_stub_log();
// STAND-IN until overflow text is built: item 7 (the overflow mode) is the
// value the tests set, 0.0 at the start; every other item gives 0.0.
float VALOVF(const int& item);
void overflow_stub_set_mode(float mode);
// STAND-INS until the marker recorder is built: each item of a recorded
// marker drawing is noted in the log with its values in inches
// ("mrkrec_line 2 1 1 2 1", "mrkrec_polygon 3 ...", "mrkrec_put7 0.5").
void mrkrec_line(const int& n, const float* xy);
void mrkrec_polygon(const int& n, const float* xy);
void mrkrec_line_colour(const int32_t* clr);
void mrkrec_fill_colour(const int32_t* clr);
void mrkrec_fill_pattern(const int& pattern);
void mrkrec_put6(const float& v);
void mrkrec_put7(const float& v);
void mrkrec_put8(const int& v);
void mrkrec_put9(const int& v);
