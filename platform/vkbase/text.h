// Text fields of the routine style: blank-padded, fixed length, no terminator.
// These converters bridge them to terminated strings and to packed words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Copy the first `length` characters of a blank-padded field into `out` as a
// terminated string with trailing blanks cut; at most outsize-1 characters.
// `out` may be `text` itself when outsize > length.
void f772cee(const char* text, int length, char* out, int outsize);
// The same as a std::string (trailing blanks cut).
std::string f772c(const char* text, int length);
// Copy a terminated string into a blank-padded field of `length` characters
// (cut to the field when longer).
void cee2f77(const char* str, char* text, int length);
void c2f77(std::string_view str, char* text, int length);
// Number of characters up to the last non-blank one.
int LENCHR(const char* text, int length);
// Pack `count` characters four to a word (first character in the lowest
// byte), padding the last word with blanks; writes count/4+1 words.
void CHRSTR(const char* text, int count, int32_t* words);
// Unpack `count` characters from packed words into a field of `length`
// characters: cut to the field, or padded with blanks.
void STRCH(const int32_t* words, int count, char* text, int length);
