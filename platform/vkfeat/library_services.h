// Feature-library services of the map-library code: table paths resolved
// through a MIRREN database, and sorting of fixed-length texts.
#pragma once

// Resolve a MIRREN table path (database@library@workspace!owner!table)
// through the locator-path routine in feature call slot 1: the full path of
// the workspace holding the table, its owner, table, database and library,
// each blank-padded. status 0, or -1 when no routine is installed or the
// path does not resolve (the outputs are then blank).
void MR_TAVPTH_F(const char* path, int plen, char* workspace, int wlen, char* owner, int olen, char* table,
                 int tlen, char* database, int dlen, char* library, int llen, int& status);

// Sort `count` texts of `elemlen` characters each, stored one after the
// other, into ascending byte order.
void CHRSRT(char* texts, int elemlen, const int& count);
