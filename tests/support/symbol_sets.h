// Symbol-set fixtures for tests and drivers: one layer record a line,
//   line|marker N LAYER field=value ...
// with the fields of the line and marker layer records (lower case, blanks
// as '_'), colours pen:N or rgb:R,G,B[,P], pairs a,b. Records of one symbol
// stand together; they are appended to the tables.
#pragma once
#include <string>

// Load the records of a text; an empty result, or the first problem.
std::string load_symbol_set(const std::string& text);
