// Paths of a map library's parts and the host's file-name form of names.
#pragma once

// Path of part `kind` of the map library at `location` into a blank-padded
// field: 0 the coverage or workspace `name` in the location, 1 the library's
// "database" workspace, 2 its "index" coverage, 101 the master library
// area, which is the setting QORLIBRARIES, else "library" in the product
// home (location and name are not used). status 0; -1 for another kind or
// a path that does not fit the field.
void MLNAME(const char* location, int loclen, const char* name, int namelen, const int& kind, char* path,
            int pathlen, int& status);
// A name in the host's file-name form (lower case here), blank-padded.
void HSTNAM_F(const char* name, int namelen, char* out, int outlen);
