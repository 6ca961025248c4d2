// STAND-IN until annotation can be stored into a layer being loaded: no
// layer takes annotation yet.
#pragma once

struct annrec;

// Store an annotation record of `words` words into the named layer: the
// feature number it got, status 0; here always status -1 (no such layer).
void LYRANN(const char* layer, int length, const annrec& record, const int& words, int& feature, int& status);
