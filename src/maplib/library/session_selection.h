// Selection services of the host session: looking saved sets up by name,
// the selection bit set of a table, and the selection settings that the
// feature library asks for (feature slots 2, 3 and 4).
#pragma once
#include <cstdint>

// One selection setting (feature slot 2); an unknown code is fatal.
int VALSEL(const int& code);
// Codes 1..9 and 13 as VALSEL with a blank text; 10 the current subclass,
// 11 the current set name, 12 the temporary file name (value 0).
void VALSEL2(const int& code, int& value, char* text, int length);
// Set the selection state word (feature slot 3).
void SELSTA(const int& value);
// Find a set of the temporary selection file by name, class (-1: the table
// of that name, also as a coverage's attribute table), subclass and the
// state word in state[0]; found 1 leaves the current set number on it.
void SELSEK(const char* name, int length, const int& cls, const char* subclass, int sublen,
            const int* state, int& selected, int& total, int& found);
// SELSEK under the selection state word; the current set number is kept.
void SELDSC(const char* name, int length, const int& cls, const char* subclass, int sublen, int& selected,
            int& total, int& found);
// The selection bit set of a table (feature slot 4); 0 when none is saved.
void SELGIB(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, int* bits);
void SELIXP(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen, int* bits);
