// Names of layers kept in a MIRREN database: database.name resolved into a
// path below the database's location.
#pragma once

// 0 with the path (256 bytes); -1 when the name has no point; -2 when the
// database has no locator; -3 when the path does not fit. The output is
// untouched on failure.
int mirren_name_path(const char* name, char* path);
// Routine style: names of up to 67 characters, paths of up to 131; the
// path is given back blank-padded in the field only on success, and a name
// or path that does not fit fails with -3.
void MIRREN_NAME_PATH_F(const char* name, int namelen, char* path, int pathlen, int& status);

// Library tables and the list of a library's layers. `library` is the
// library's location.
struct tavinf;
constexpr int MLL_MAXNAMES = 500;
// Open a library table for reading: code 1 the attribute table of the
// library's index coverage, 2 its "layers" table; another code is fatal.
// status as the table open gives it.
void MLOPEN(const char* library, int liblen, const int& code, int& table, int& nrec, tavinf& defs, int& status);
// Start a list of the layers named (count texts of `elemlen` characters
// each, at most 500 used); status 0, or -1 when the layers table cannot be
// opened.
void MLLSTA(const char* library, int liblen, const char* names, int elemlen, const int& count, int& status);
// The next listed layer: its name, coverage and kind (from its feature
// classes: 0 none, 1 polygons, 2 arcs, 3 points, 4 arcs and polygons, 5
// points with arcs or polygons, 8 all three); status 0, or 1 at the end.
void MLLNXT(char* layer, int laylen, char* cover, int covlen, int& kind, int& status);
void MLLEND();

#include <string>
// The coverage of one layer of the library at `location`, from its layers
// table: 0; -1 the table cannot be opened; -2 the layer is not listed.
int mll_layer_coverage(const std::string& location, const std::string& layer, std::string& cover);
