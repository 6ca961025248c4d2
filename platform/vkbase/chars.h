// Character routines of the base library: case folding, names and words,
// tokens, justification and quotes, number decoding and formatting.
#pragma once
#include <string>

// Fold a field to upper case in place.
void CHRFCS(char* text, int length);
// Normalise the case of a field in place (upper case).
void CHRCAS(char* text, int length);
// The capital letters of a name, in order, into a blank-padded field
// ("DRAWenv" gives "DRAW"); `count` receives their number.
void CHRUPO(const char* name, int length, char* out, int outlen, int& count);
// 1 when `words` matches `name` word by word: each word of `words` (words
// separated by blanks or "_") starts the word of `name` at the same place.
int CHRMWD(const char* name, int nlength, const char* words, int wlength);
// Remove the quotes around a text (" or '), in place; doubled quotes inside
// stand for one.
void CHRUNQ(char* text, int length);
// Left-justify a field in place.
void CHRJST(char* text, int length);
// Set every character of `set` apart from its neighbours with blanks, in
// place; what no longer fits the field is cut off.
void CHREXP(char* text, int length, const char* set, int setlen);
// Start and end positions (1-based) of the blank-separated tokens of a text;
// a quoted token keeps its blanks. At most |maxtok| tokens: status -1 when
// there are more (count = |maxtok|), else 0.
void CHRTKN(const char* text, int length, int maxtok, int* starts, int* ends, int& count,
            int& status);
// The same split at blanks only: quotes and commas are ordinary characters.
void CHRTKN_NOCOMMA(const char* text, int length, int maxtok, int* starts, int* ends, int& count, int& status);
// An integer as decimal text, left-justified and blank-padded into the
// field; count receives the characters written. A number that does not fit
// fills the field with "*" (count = length).
void CHRINT(const int& value, char* text, int length, int& count);
// Decode a number (sign, digits, point, exponent E or D); surrounding blanks
// are allowed, nothing else. status 0 or -1.
void DECSTR(const char* text, int length, double& value, int& status);
// Decode an integer (no point, no exponent) within 32 bits. status 0 or -1.
void DECINT(const char* text, int length, int& value, int& status);
// Decode an angle in degrees: a number, or degrees, minutes and seconds
// separated by ":" (the sign of the degrees applies). status 0 or -1.
void CHRSAN(const char* text, int length, double& value, int& status);
// Decode a distance: a number optionally followed by a unit ("M", "CM",
// "MM", "KM", "IN", "FT", "MI", "PT"), given in metres. status 0 or -1.
void CHRSDI(const char* text, int length, double& value, int& status);
// Format a number with `decimals` decimals, left-justified into the field
// (a value that does not fit is written in exponent form).
void CHRNUM(double value, int decimals, char* text, int length);
// The same as a string without padding.
std::string chrnum(double value, int decimals);
// 0 when the character at `position` (1-based) is one of `chars`, else 1.
int WCHK(const char* text, int length, int position, const char* chars, int count);
// The empty box: x and y minima huge, maxima minus huge.
void BOXEMP(double* box);
