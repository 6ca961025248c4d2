// Hash tables of the base library, kept on a scratch file: fixed-length
// keys, each with an entry of entry-length bytes (the key followed by its
// value), and a fixed capacity of entries.
#pragma once

// HSHOPN (file name, length, mode, key length, entry length, capacity,
// table out, status out): creates the table's file (an existing file of
// the name is replaced); mode is accepted and not used. status 0, -1 bad
// sizes or no free table, -2 the file cannot be made. The file is removed
// by HSHCLS.
void HSHOPN(const char* name, int length, const int& mode, const int& keylen, const int& entrylen,
            const int& capacity, int& table, int& status);
// HSHFUN (table, key, operation, value, status): operation 0 inserts the
// key with the value (entry length - key length bytes; an existing key
// gets the new value), 1 tests it (status 1 when present, 0 when not), 2
// finds it (status 0 and the value when found, 1 when not). A full table refuses a new key with a message and status -2;
// -1 a bad table or operation, -3 a read or write failure of the file.
void HSHFUN(const int& table, const void* key, const int& operation, void* value, int& status);
void HSHCLS(const int& table);
