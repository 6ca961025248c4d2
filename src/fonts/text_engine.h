// The text engine: lays strings of character codes out along the four text
// paths (spacing, kerning, expansion), measures them, and makes the glyph
// outlines, bitmaps and boxes the font interface draws. It also starts the
// font engine: code set, font index, Intellifont directory and rendering
// interface.
#pragma once
#include <string>

// 1 when the name is no font and no font-set name of the font index, or a
// font of type IGL; else 0.
int font_number_is_stroke(const std::string& name);
