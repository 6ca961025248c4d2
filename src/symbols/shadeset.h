// Shadeset files (fixed-length records of one layer each, five generations
// told apart by the record length) and the save and restore of the whole
// shade table into an integer array.
#pragma once
#include <cstdint>

// Load a shadeset file into the shade table, symbol by symbol: a symbol the
// file names replaces its old definition. status 0, or -1 when the file is
// not found or no record length fits.
void CSHSET(const char* name, int length, int& status);
// Find a shadeset file (the name itself, then the symbol folders) and the
// length of its records. path is a field of plength characters.
void CSHVER(const char* name, int length, char* path, int plength, int& reclen, int& status);
// Save the table into array(size); used = the words written. A too small
// array ends the run ("Not enough room to save CSHSYS state.").
void CSHSAV(int32_t* array, const int& size, int& used);
// Restore the table from a saved array of any of four generations; an
// array that does not hold one ends the run ("Bad CSHSYS State Array").
void CSHRST(const int32_t* array, const int& size);

int cshsetC(const char* name);
void cshsavC(int32_t* array, int size, int* used);
void cshrstC(const int32_t* array, int size);
