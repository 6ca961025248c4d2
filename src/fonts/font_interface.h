// The font interface: the one door from the kernel, the screen driver and
// the plot writers into the outline font engine. Fonts are named by number
// (the number in decimal is looked up in the font index); text becomes
// character codes through the code set. Every argument is by reference; a
// text argument is a blank-padded field and its length.
#pragma once
#include <cstdint>

// 1 when the number names no font and no font set, or a font of type IGL
// (the kernel draws it with a stroke font); else 0.
void font_is_stroke(const int& font, int& result);
// The path of the font's file (blanks when the number is no font name):
// status 0 found, 1 not.
void font_file_of(const int& font, char* path, int length, int& status);
// Status 0: the outline engine opens font files itself.
void font_open_file(const int& font, const char* path, int length, int& status);
