// Layer key tables and key-file selection over layer scans.
//
// LSLKEY gathers the distinct values of an item over the selected (or the
// unselected) features of a library layer, tile by tile, into a scratch
// table of the current workspace with the one item KEY, sorted ascending;
// the table's name ("workspace!TABLE") goes back in keytable. Status: 0;
// 1 the name is no library layer (nothing done); LIBKIND's negative kind;
// a failing start of the layer scan; -4 the layer's template table cannot
// be opened; -5 no such item; -6 the key table cannot be created.
//
// SELKYL selects by key table over every tile of a layer (opcodes 1 add, 2
// keep only, 4 remove, 5 remove those whose key is among the unselected key
// records). A key class other than 0 names a key coverage or layer; a
// library key layer is turned into a key table by LSLKEY first.
#pragma once

void LSLKEY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            const int& unselected, char* keytable, int ktlen, int& status);
void SELKYL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& opcode,
            const char* keyfile, int kflen, const int& keycls, const char* keysub, int kslen, const char* item,
            int ilen, const char* keyitem, int kilen, int& selected, int& total, int& status);
