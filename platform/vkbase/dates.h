// Dates of the base library: the current date format and a date written in
// it. A date is a number yyyymmdd (as date items of attribute tables hold
// it). A date format is a field of 6 characters: the order of year, month
// and day as the letters Y, M and D (positions 1 to 3) and the separator put
// between them (position 4; blank for none); positions 5 and 6 are blank.
// The year is written with four digits, month and day with two.
#pragma once

// The current date format ("MDY/  " in this system) into a field.
void MESRDF(char* format, int length);
// The date `date` (yyyymmdd) in `format` into a blank-padded field. status 0;
// -1 for a format that is not a permutation of Y, M and D, a date whose
// month is not 1 to 12 or day not 1 to 31, or a field too short for the
// text (the field is blank then).
void DTECHR(const double& date, const char* format, int flen, char* text, int tlen, int& status);
