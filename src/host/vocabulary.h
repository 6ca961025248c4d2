// Keyword vocabularies of the line interpreter: two tables of up to 1200
// keywords (16 characters, sorted) with their codes, a main list searched
// by unambiguous prefix and a second list searched for exact words only.
#pragma once
#include <cstdint>

constexpr int VOC_MAX = 1200;
constexpr int VOC_WORD = 16;

struct Vocabulary {
  char main_words[VOC_MAX][VOC_WORD];
  int32_t main_codes[VOC_MAX];
  int32_t main_count;
  char second_words[VOC_MAX][VOC_WORD];
  int32_t second_codes[VOC_MAX];
  int32_t second_count;
};

// Vocabulary 1 or 2 (nullptr for any other number). Vocabulary 1 holds the
// projection-definition language; vocabulary 2 is empty.
Vocabulary* vocabulary(int number);

// Look a word up in the current vocabulary. all_words 0 accepts command
// words only (codes below 1000 and 8000 to 8999). status 0 found, -1 not
// found, -2 ambiguous.
void FNDVOC(const char* word, int length, const int& all_words, int& code, int& status);
// Select (>= 0), save and select |selector| (< -1), or restore (-1) the
// current vocabulary.
void LNTVOC(const int& selector);
int VOCCUR();
// Entries in the main list of the current vocabulary.
int NVW();
