// Services of the host's macro language that the programs use: the prompt
// name, the macro-language file reader, the projection command side and the
// usage messages of keywords.
#pragma once

// Set and get the host's current prompt name (kept whole, handed out cut
// to the caller's field).
void VRXPRM(const char* text, int length);
void VRXGPR(char* text, int length);
// A host string by code: 5003 the current prompt name; other codes blank.
void VRXCHS(const int& code, char* text, int length);

// Macro-language file reader: open (unit out, status 0 or -1), read one line
// (status 0, 1 at the end of the file, -1 for a bad unit), close.
void VRXCOP(const char* name, int length, int& unit, int& status);
void VRXCRD(const int& unit, char* line, int length, int& status);
void VRXCCL(const int& unit);

// The host's projection command side (1 or 2; 1 at start).
int PRJ_GET_CMD1();
void PRJ_SET_CMD1(int side);

// Usage messages for a keyword: MESCMD names the keyword, USAGE issues the
// first line "Usage: KEYWORD text", USAGEC a continuation line aligned under
// the text.
void MESCMD(const char* keyword, int length);
void USAGE(const char* text, int length);
void USAGEC(const char* text, int length);
