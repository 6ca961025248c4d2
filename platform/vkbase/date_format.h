// Dates of the base library: the current date format and the conversion of
// date numbers (year x 10000 + month x 100 + day) to and from texts in it.
//
// A format is a text of six characters: characters 1 to 3 give the order of
// the year, month and day fields (Y, M and D once each); character 4 is
// written between the first and second field and character 5 between the
// second and third (a blank: nothing); character 6 is the year form, a
// blank for four digits, "2" for two digits (the year - 1900 below 2000).
// The default format is "YMD-- " (1997-03-05).
#pragma once

// The current date format into `out` (at least 7 bytes).
void mesrdfC(char* out);
void set_date_format(const char* format);
// The date number in a format into `out` (129 bytes); 0, or -1 for a
// number that is not a date or a bad format.
int dtechrC(double date, const char* format, char* out);
// A text in a format as a date number; 0, or -1 (number 0) when it does
// not read as a date of that format.
int dtenumC(const char* text, const char* format, double& date);
