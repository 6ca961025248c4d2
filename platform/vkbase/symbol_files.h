// Symbol files of the product home: shadesets (kind 3) and tile bitmaps
// (kind 6), each found in two places, and the existence test of record files.
#pragma once

// The path of symbol file NAME of a kind (3 shadeset, 6 tile bitmap) in one
// of two places (variant 1 the kind's own folder, variant 2 the shared
// symbol folder), blank-padded into PATH. Shadesets take ".shd" after a
// name without an extension; tile names are used as given, in their own
// case. A name holding a path separator or "..", or an unknown kind or
// variant, gives a blank path, so nothing outside the folders is named.
//   variant 1: HOME/share/symbols/shadesets/NAME.shd, HOME/share/symbols/tiles/NAME
//   variant 2: HOME/share/symbols/NAME.shd,           HOME/share/symbols/NAME
void SYMNAM(const int& kind, const int& variant, const char* name, int nlength, char* path, int plength);
// status 0 when a regular file of that name exists, else -1.
void IEXIST(const char* name, int length, int& status);
