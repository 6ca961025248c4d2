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
