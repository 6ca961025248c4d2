// Line input of the base library (the host's current input: terminal, a file
// made current with RDFILE, or text pushed by a tool), prompts, the quote
// scanner, paged listings and the file search before an ambiguity listing.
#pragma once
#include <string>

// Read the next line of the current input into a blank-padded field (cut to
// the field). status 0, or 1 when no more input. RDLINE2 is the same reader.
void RDLINE(char* buffer, int length, int& status);
void RDLINE2(char* buffer, int length, int& status);
// Make a file the current input (the previous one is kept underneath).
// status 0, or -1 when it cannot be opened.
void RDFILE(const char* name, int length, int& status);
// Return to the input that was current before the last RDFILE (or pushed
// text); the terminal stays when nothing is stacked.
void RDVRX();
// Push a text (lines separated by newlines) as the current input; reading
// ends with status 1 at its end until RDVRX returns to the previous input.
void rdline_push_text(const std::string& text);
// Drop every stacked input (back to the terminal).
void rdline_reset();

// Prompt shown before the next interactive read (a continuation prompt).
void PRMSTR(const char* prompt, int length, int mode);

// Quote scanner over a 2-character state. mode 0 resets (state blank);
// mode 1 feeds a character: outside a string a quote (" or ') opens one and
// gives 2, anything else 0; inside, the closing quote gives 0 and closes,
// any other character 1. mode 9 gives 1 while a string is open, else 0.
int AQUOTE(int mode, char character, int n, char* state, int statelen);

// Paged listing: start, write one line (nonzero when the reader stopped the
// listing), end.
void P23INI();
int P23WRT(const char* text, int length);
void P23END();

// Search for a command file of that name (the name itself, or with ".mac")
// in the current directory: status 0 when one exists, else -1.
void SRCFNS(const char* name, int length, int& status);
