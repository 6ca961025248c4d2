// Start and end of the feature library (FEATINIT runs feature slot 5,
// FEATEND slot 7) and its session-state parts in the
// word file: the relates and the two parts the feature library keeps.
//   relates:     1 + m words: the number of relates, then their words (an
//                opaque record the feature library keeps)
//   first part:  2 words: coordinate precision (1 single, 2 double), 0
//   second part: 1 word: reserved 0
// Each part is written as its word count followed by its words; receive
// routines give status 0, or -1 when the part cannot be read.
#pragma once
#include <cstdint>
#include <vector>

void MIXINT();                // feature-library set-up at the start of a run
void FEATINIT(int& status);   // start feature access; status 0
void FEATEND(int& status);    // end feature access; status 0
bool feature_access_started();
// Requests of the map-library code: 1 a library scan begins, 2 it ends.
// The feature library keeps whether a library scan is running (other
// requests are ignored).
void FEATRQ(const int& request);
bool feature_library_scan();

void RELRCV(int& status);
void RELSND(int& status);
void CRCV(int& status);
void CSND(int& status);
void ISPRCV(int& status);
void ISPSND(int& status);

// The relates as received (count and their words).
struct FeatureRelates {
  int count = 0;
  std::vector<int32_t> words;
};
FeatureRelates& feature_relates();
// Coordinate precision kept in the first part (1 single, 2 double).
int& feature_precision();
