// Path services of the base library: environment substitution, full
// paths of partial names and the directory part of a path.
#pragma once
#include <string>

// $NAME and ${NAME} replaced by the environment's values (unset: empty).
std::string sub_env(const std::string& s);
// A partial name made a full path (relative names from the working
// directory, "." and ".." resolved, case kept) into `out` (256 bytes).
void part2full(const char* name, char* out);
// The directory part of a path (before its last "/"; "" when none) into
// `out` (256 bytes).
void edirC(const char* path, char* out);
