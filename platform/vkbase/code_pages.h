// Code-page conversion of the base library between the local code page and
// the code page of the font engine's code set. This platform runs with one
// code page, so both conversions leave the bytes as they are.
#pragma once

// Converts the terminated bytes in place (within `room` bytes) from the
// local code page; answers by how many bytes the text grew.
int cpgcnvtnuC(char* bytes, int room);
// Converts `n` bytes in place back into the local code page, keeping their
// number.
void cpgcnvtunC(char* bytes, int n);
// Converts the first n characters of the text field (length characters)
// in place from the local to the universal code page: one code page here,
// so they stay as they are.
void CPGCNVTNU(char* text, int length, const int& n);
// Converts the first n characters of the text field back from the universal
// to the local code page, in place: they stay as they are here too.
void CPGCNVTUN(char* text, int length, const int& n);
