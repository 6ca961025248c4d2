// Path services of the base library: environment substitution, full
// paths of partial names and the directory part of a path.
#pragma once
#include <string>

// $NAME and ${NAME} replaced by their values from the product's settings.
// A reference to a variable that is not set stays as it stands, so that
// opening the name then fails on the name the user gave.
std::string sub_env(const std::string& s);
// A partial name made a full path (relative names from the working
// directory, "." and ".." resolved, case kept) into `out` (256 bytes).
void part2full(const char* name, char* out);
// The directory part of a path (before its last "/"; "" when none) into
// `out` (256 bytes).
void edirC(const char* path, char* out);
