// Device description files: a header (resolution and three more items) and
// sections that start at a line beginning with their header text ("*PAPER",
// "*SCREEN", ...) and run to the next line beginning with "*". One file is
// open at a time.
#pragma once

#include <string>

// Open a file (the path as given) and read its header: 0, or 1 when it
// cannot be opened.
int devfile_open(const char* path, int& resolution, int& number, std::string& word, int& second);
void devfile_close();
// The lines of a section in turn: start with a position of 0 or less. 0 a
// line, 1 no such section or the end of the file, 2 the next section.
int devfile_section_line(const char* header, int& position, std::string& line);
// The *PAPER line of a paper: 0 found, 1 not found (the outputs then hold
// the last line's values).
int devfile_paper(const char* name, int& x1, int& y1, int& x2, int& y2);
// The *SCREEN group of two integers: 0 found, 1 not found.
int devfile_screen(int a, int b, float first[5], float second[5]);

// Routine-style forms; `word` is 80 characters, `line` 256.
void DEVOPN(const char* path, int length, int& resolution, int& number, char* word,
            int word_length, int& second, int& status);
void DEVCLS();
void DEVSEC(const char* header, int header_length, int& position, char* line, int line_length,
            int& status);
void DEVPAP(const char* name, int length, int& x1, int& y1, int& x2, int& y2, int& status);
void DEVSCR(const int& a, const int& b, float* first, float* second, int& status);
