// The hardcopy options table: keyword lines read from standard input or a
// file, through which the drivers take their settings as text, integer or
// real values, and the structured PEN, PASS/ANGLES/INCLUDE and FONT
// readers. Lines starting with "$" set environment variables.
#pragma once

#include <string>

constexpr int kOptionKeywords = 128;
constexpr int kOptionPoolBytes = 100000;

// Empty the table and read standard input to its end: 0, or the code of
// the first refused line (1 keyword table full, 2 pool exhausted).
int opt_read_stdin();
// Add the lines of a file: 1 when it cannot be opened, else as above.
int opt_read_file(const char* path);
void opt_reset();
// Add one option line: 0, 1 keyword table full, 2 pool exhausted.
int opt_add_line(const char* line);

// Value types.
enum OptionType { kOptText = 0, kOptInt = 1, kOptReal = 2 };

// The general getter. A negative line index asks for the number of lines,
// a negative value index for the number of values of the line, a negative
// type for the value in its stored type. 0, or 1 keyword not found, 2 no
// such line, 3 no such value, 4 text asked as integer, 5 text asked as
// real. Outputs are left alone on failure.
int opt_get_value(const char* keyword, int& line, int& value, int& type, std::string& text,
                  int& int_value, float& real_value);
// First value of the first line with values as text: 0, 1, 2 no values.
int opt_get_text(const char* keyword, std::string& text);
// First value of the first line; a bare keyword reads as 1. 0, 1, 2 text.
int opt_get_int(const char* keyword, int& value);
// First value of the first line with values: 0, 1, 2 no values, 3 text.
int opt_get_real(const char* keyword, float& value);

// A PEN line by pen number (0 or above), the first (-1), the next (other
// negatives), or their count (-3, returned in `pen`). C, M, Y, K are
// percentages; width -1 and an empty name when absent.
int opt_get_pen(int& pen, int& c, int& m, int& y, int& k, float& width, std::string& name);
// The separation pass (-1 all, 1 C, 2 M, 3 Y, 4 B, 5 custom, 0 none), the
// custom pass name, eight screen angles (-1 when not given) and eight
// include files (empty when not given).
void opt_get_passes(int& pass, std::string& custom, float angles[8], std::string includes[8]);
// How a font is handled: CONTOUR 0, BITMAP 1, DOWNLOAD 2, RESIDENT 3, or -1.
int opt_font_kind(int font);
// The integer a line of standard input starts with, or 2.
int opt_read_number();
