// Routine-style forms (blank-padded fields with lengths) of a few base
// library services: a name's extension, a double written in full, the
// parts and joins of paths and directory listings.
#pragma once

// The extension of a name's last component, the dot included (".GRA"),
// into a blank-padded field (cut to it); blank when there is none.
void EEXTSN(const char* name, int length, char* extension, int extlen);
// A double in full precision (the shortest text that reads back as the
// same value), left-justified into the field; exponent form when it does
// not fit as a plain number, "*" filling the field when nothing fits.
void CHRDBL(double value, char* text, int length);

// The file part (last component) of a path into a blank-padded field.
void EFILE(const char* name, int length, char* file, int filelen);
// A directory and a file name joined with one '/' into a blank-padded
// field (cut to it).
void EJOIN(const char* dir, int dirlen, const char* file, int filelen, char* out, int outlen);
// Directory listings over the terminated forms: DOPEN gives a handle and
// status 0, or status -1 when the directory cannot be read; DENTRY gives
// the next entry's name (status 0) or status 1 after the last; DCLOSE ends
// the listing.
void DOPEN(const char* dir, int length, int& handle, int& status);
void DENTRY(const int& handle, char* name, int length, int& status);
void DCLOSE(const int& handle);
