// Growable arrays of integers and of doubles, reached by handle. Elements
// are numbered from 1; a put beyond the end grows the array (the gap is
// zero-filled), a get beyond it fails. Handles are > 0; a closed handle is
// reused by a later create.
#pragma once

// size: room reserved at creation; growth: ignored (arrays grow as needed).
// status 0, or -1 when no array can be made.
void ARRAYCREINT(const int& size, const int& growth, int& handle, int& status);
void ARRAYCREDBLE(const int& size, const int& growth, int& handle, int& status);
// status -1 for a bad handle, an index below 1 or one the array cannot
// grow to.
void ARRAYPUTINT(const int& handle, const int& index, const int& value, int& status);
void ARRAYPUTDBLE(const int& handle, const int& index, const double& value, int& status);
void ARRAYGETINT(const int& handle, const int& index, int& value, int& status);
void ARRAYGETDBLE(const int& handle, const int& index, double& value, int& status);
// Release the array; a bad handle is ignored.
void ARRAYCLOSEINT(const int& handle);
void ARRAYCLOSEDBLE(const int& handle);
