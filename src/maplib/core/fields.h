// Blank-padded text fields of the routine-style entries of the map-library
// code, as strings and back.
#pragma once
#include <string>

namespace maplib {

// A field as a string without its trailing blanks, up to a terminator when
// it has one; empty for a null text or a length of 0 or less.
std::string field(const char* text, int length);
// A string into a field, blank-padded or cut to its length (null: nothing).
void put(const std::string& s, char* out, int length);
// Upper case.
std::string upper(std::string s);

}  // namespace maplib
