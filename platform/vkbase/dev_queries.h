// Queries of the run environment: the developer environment and macro
// variables, which this system has neither of, and filling a message
// template into a text.
#pragma once

// Non-zero when the program runs under the developer environment: 0 here.
int AM_I_NMX();
// A macro-variable query by code: 0 here (no macro variables).
int VRXINT(const int& code);
// Print the macro variables: there are none, so nothing is printed.
void VRXDPR();
// Fill a template with the values pushed before (MESCHR, MESINT, MESDBL)
// into a blank-padded text field.
void MESFUL(const char* templ, int length, char* out, int out_length);
