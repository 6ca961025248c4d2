// STAND-INS until annotation writing is built: recording is off, so a
// string handed to ANNPUT is not recorded; ANNZZZ (the suppression flag)
// changes nothing.
#pragma once

void ANNPUT(const int& count, const char* text, int length, const int& mode, const double* points);
void ANNZZZ(const int& flag);
