// The word file of the base library: the argument file that carries a
// command's arguments and the session state between the host and a program.
// Words are little-endian 32-bit integers; a double takes two words in
// memory order. One word file is selected and open at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Select the word file by name (a blank-padded field).
void SSETFIL(const char* name, int length);
// Open the selected word file for reading; status 0, or -1.
void SOPEN(int& status);
// Read `count` words; status 0, or -1 (file not open, count below 0, or
// fewer words left than asked for).
void SREAD(const int& count, int32_t* words, int& status);
// Create the selected word file anew, empty, for writing (an open word file
// is closed first); status 0, or -1.
void SCREAT(int& status);
// Write `count` words; status 0, or -1.
void SWRITE(const int& count, const int32_t* words, int& status);
// Close the open word file (nothing when none is open).
void SCLOSE();
// The same, with status -1 when the words written could not all be put out
// (a full disk, the file-size limit), else 0.
void SCLOSE(int& status);

// The name last selected with SSETFIL (trailing blanks cut).
const std::string& word_file_selected();

// Building and taking apart word sequences of the session-state parts.
void words_put_double(std::vector<int32_t>& words, double value);
double words_get_double(const int32_t* words);
// A text as `fieldwords` words packed four characters a word (blank-padded,
// cut to the field).
void words_put_field(std::vector<int32_t>& words, std::string_view text, int fieldwords);
std::string words_get_field(const int32_t* words, int fieldwords);
// Write the words of one session-state part: its word count, then the words.
void word_part_send(const std::vector<int32_t>& words, int& status);
// Read one part written by word_part_send: status 0 when its word count lies
// within [min_words, max_words] and all its words were read, else -1.
void word_part_receive(std::vector<int32_t>& words, int min_words, int max_words, int& status);
