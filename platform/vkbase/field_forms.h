// Routine-style forms (blank-padded fields with lengths) of a few base
// library services: a name's extension and a double written in full.
#pragma once

// The extension of a name's last component, the dot included (".GRA"),
// into a blank-padded field (cut to it); blank when there is none.
void EEXTSN(const char* name, int length, char* extension, int extlen);
// A double in full precision (the shortest text that reads back as the
// same value), left-justified into the field; exponent form when it does
// not fit as a plain number, "*" filling the field when nothing fits.
void CHRDBL(double value, char* text, int length);
