// Further TAVO table services: tables of a coverage's feature class, table
// facts, four-word item descriptions, binary search of a sorted table, read
// options, and the event-system open.
#pragma once
#include <cstdint>

struct tavitm;

// Open the attribute table of feature class `cls` (and subclass, for the
// classes that have one: 6, 7, 8, 11) of a coverage: the coverage's prefix
// plus the class suffix plus the subclass in upper case ("ROADS.SECBUS" for
// class 7, subclass "bus"). mode and status as TAVOPN.
void TAVOAT(int& table, const char* cover, int length, const int& cls, const char* subclass, int sublen,
            const int& mode, int& status);
// One fact of an open table: kind 2 the record length in 32-bit words
// (rounded up), 4 the item count, 6 the record count; 0 for any other kind
// or a table that is not open.
int TAVINF(const int& table, const int& kind);
// An item's description as four words: first byte in the row (from 1),
// width, type, decimals. status 0, or -1 when the table has no such item
// (the description is then all 0).
void TAVEX2(const int& table, const char* item, int length, int32_t* description, int& status);
// Binary search of a table sorted by the item of `description` (four words
// as TAVEX2 gives) for the first record whose key is not below the sought
// one: numeric items compare `value`, character items `text` (blank-padded).
// status 0 and rec the record holding the key; 1 when no record holds it,
// rec being the first record with a larger key (the record count + 1 when
// every key is smaller); -1 a bad table, item or read failure.
void TAVBIN(const int& table, const int32_t* description, const double& value, const char* text, int textlen,
            int& rec, int& status);
// Set read option `option` of an open table (3: the bit set handle of the
// records a selective read takes). Reads by record number are not limited
// by it. status 0, or -1 for a table that is not open.
void TAVOPT(const int& table, const int& option, const int& value, int& status);
// The read option last set (0 when none), for the library's own readers.
int tavopt_value(int table, int option);
// Open a table for an event item: the item text is accepted and the table
// is opened as TAVOPN opens it.
void TAVECH(const char* name, int namelen, const char* dir, int dirlen, const char* owner, int ownlen,
            const char* item, int itemlen, const int& mode, int& table, int& nrec, int& status);
// Selection by key: among records 1..count of `table`, opcode 1 sets, 2
// keeps only, 4 clears the bits in `bits` of the records whose item (def)
// holds a value found in the key item (keydef) of a record of `keytable`
// among 1..keycount whose bit is set in `keybits`. Two numeric items
// compare values, any other pair their texts without outer blanks.
// status 0, or -1 for another opcode or a row that cannot be read.
void TAVKEY(const int& table, const int& count, const tavitm& def, const int& keytable, const int& keycount,
            const tavitm& keydef, const int& opcode, const int& bits, const int& keybits, int& status);
