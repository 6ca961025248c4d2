// Command-line interpreter: usage files, command matching, argument decoding
// and fetching, and the hand-out of the current line (base slot 79).
#pragma once
#include <cstdint>

// Load a usage file (blank name: nothing). status 0 or -1.
void CLIUSG(const char* name, int length, int& status);
// Read the usage file into the usage table. status 0 or -1.
void USGRD(const char* name, int length, int& status);
// Read and parse the next command. source 0: RDLINE; 1: the rest of the line
// interpreter's line (PRSRST). status 0, -1 not found, -10, -20 no match.
void CLINEXT(const int& source, char* name, int length, int& sort, int& nargs, int& usage_code,
             int& status);
// CLINEXT, then the arguments by kind into the caller's arrays (texts are
// `text_length`-character fields, one per argument number).
void CLIGET(const int& source, char* name, int length, int& nargs, int32_t* types, char* texts,
            int text_length, int32_t* ints, float* reals, double* doubles, int& usage_code, int& sort,
            int& status);
// Fetch one parsed argument by number (1-based).
void CLIKND(const int& arg, int& type);
void CLIINT(const int& arg, int& value);
void CLIREL(const int& arg, float& value);
void CLIDBL(const int& arg, double& value);
void CLISTR(const int& arg, char* text, int length);
void CLIBOX(const int& arg, double* box);
void CLIPNT(const int& arg, double* xy);
void CLIPLY(const int& arg, int& count, double* points);
// List the usages of one command.
void CLISHW(const char* name, int length);
// List the commands of the table (all, or those matching a prefix).
void USGLST(const char* prefix, int length);
// The current command line (1024 characters) into the caller's field.
// Registered in base call slot 79.
void CLILIN(char* text, int length);
// Free the parsed arguments and the usage table.
void CLIEND();
void USGEND();
// Option flags: 1 list abbreviation candidates, 2 stored option, 3 accept
// "*" for graphic input.
int VALUSG(const int& code);
void USGABR(const int& value);
void USGOPT(const int& value);
void USGGRF(const int& value);
// Rest-of-line sources over the line interpreter's line state.
void PRSRST(const int& mode, char* text, int length, int& text_length, int& status);
void LINRST(const int& mode, char* line, int length, int& line_length, int& status);
