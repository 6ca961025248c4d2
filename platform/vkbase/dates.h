// Routine-style forms of the base library's dates (vkbase/date_format.h):
// the current date format as a field and a date number written in a
// format, into a blank-padded field.
#pragma once

// The current date format (six characters) into a field.
void MESRDF(char* format, int length);
// The date `date` (yyyymmdd) in `format` (flen characters) into a
// blank-padded field. status 0; -1 for a number that is not a date, a bad
// format, or a field too short for the text (the field is blank then).
void DTECHR(const double& date, const char* format, int flen, char* text, int tlen, int& status);
