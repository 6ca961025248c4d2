// Helpers shared by the conversion commands: header keyword tables, word
// and number reading from text files, names and environment notices.
#pragma once
#include <cstdio>
#include <string>

namespace convert {

// A header keyword table: at most 16 entries in file order.
struct KeywordTable {
  static constexpr int kMax = 16;
  int count = 0;
  std::string keyword[kMax];
  double value[kMax] = {};
  void clear() { count = 0; }
  // The value of the first entry whose keyword equals the first characters
  // of name for the keyword's whole length. 0 or -1.
  int lookup(const char* name, double& out) const;
};

// Skip white space; the next character (not consumed), or EOF.
int peek_after_space(std::FILE* f);
// The next word (a run of non-blank characters); false at the end.
bool read_word(std::FILE* f, std::string& word);
// Parse a whole word as a number (a leading "+" allowed).
bool parse_number(const std::string& word, double& value);
// Skip the rest of the current line.
void skip_line(std::FILE* f);
// Upper-case copy.
std::string upper(const std::string& s);
// Full path of a name relative to the working directory.
std::string full_path(const char* name);
// One non-fatal message; with a field (128 characters) pushed as %1% first.
void report(const char* message, const char* field);
// Reports of the analysis environment that a command does not use.
void environment_ignored(const char* mask, double cellsize, const double* window);
// The shared header reading of ASCII and float grids: size, cell size, box
// and NODATA from a keyword table. 0 or -1.
int header_geometry(const KeywordTable& t, int& cols, int& rows, double& nodata, double box[4], double cellsize[2]);
// The bytes of a file from its current position to its end (the position
// is kept); -1 when the file cannot tell.
long long bytes_left(std::FILE* f);
// Whether cols x rows cells, each taking at least per_cell bytes of the
// file and the last one last_saving bytes less (no separator after it), fit
// in `bytes`: a declared size is checked against what the file holds before
// a grid is made for it.
bool cells_fit(long long cols, long long rows, long long per_cell, long long last_saving, long long bytes);
// A cell value that a float grid cannot hold (no number, an infinity, or
// beyond the single-precision range): the notice "Bad value %1% for a
// floating-point grid" with the word as %1%, and true.
bool bad_cell_value(double v, const std::string& word);
// Output geometry of the grid-to-file commands: the analysis cell size and
// window replace the grid's own when set.
void analysis_geometry(double cellsize, const double* window, double box[4], double cs[2]);

}  // namespace convert
