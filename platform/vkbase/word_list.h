// The host's word list: numbered entries (from 1) that a program reads one
// at a time into a blank-padded buffer and releases when done. The host
// fills it before calling; an entry past the end reads as blanks.
#pragma once
#include <string>
#include <vector>

// Copies entry n into `buffer` of `size` characters, blank-padded, cut to fit.
void shwrdrC(char* buffer, int n, int size);
// Releases the word list.
void SHWFRE();
// Fills the word list (the host's side).
void set_word_list(std::vector<std::string> entries);
// Entries held now (0 after a release).
int word_list_size();
// How many times the list was released.
int word_list_releases();
