// Attribute (TAVO) tables of the feature library and their item indexes.
//
// A TAVO directory holds tables as subdirectories named after the table in
// upper case (table names are case-blind). A coverage is the TAVO directory
// of its own tables, which are named prefix + suffix (prefix = the
// coverage's name in upper case: "LINES.ACODE"). A table directory holds
//   items.def  text: "RECLEN n", optionally "EXTENSION text", then one
//              "ITEM name width output-width type decimals start" per item;
//   rows.dat   the rows, each exactly RECLEN bytes, row 1 first;
//   x<n>.idx   the sorted index of item n (built on demand, removed when a
//              row of the table is written).
// Item types: 1 date (yyyymmdd as 8 characters), 2 character, 3 integer and
// 4 number (right-justified digits; 4 with its decimals), 5 binary integer
// (2 or 4 bytes) and 6 float (4 or 8 bytes), both little-endian.
// Names are upper-cased; item names are at most 16 characters. The owner
// argument is accepted and does not select a different table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Item definition, as words: 1 first byte in the row (from 1), 2 width,
// 3 type, 4 output width, 5 decimals, 6 item number (from 1).
struct tavitm {
  int32_t start = 0;
  int32_t width = 0;
  int32_t type = 0;
  int32_t outwidth = 0;
  int32_t decimals = 0;
  int32_t number = 0;
  int32_t spare[2] = {0, 0};
};
static_assert(offsetof(tavitm, type) == 8 && sizeof(tavitm) == 32);

// Table summary given back by TAVOPN: record length, item count, rows.
struct tavinf {
  int32_t reclen = 0;
  int32_t nitems = 0;
  int32_t nrec = 0;
};

constexpr int TAV_MAXREC = 4096;   // longest row
constexpr int TAV_MAXTABLES = 64;  // tables open at once
constexpr int TAV_MAXCURSORS = 32; // index cursors open at once
constexpr int TAV_ITEMLEN = 16;    // longest item name

enum TavType { TAV_DATE = 1, TAV_CHAR = 2, TAV_INT = 3, TAV_NUM = 4, TAV_BIN = 5, TAV_FLOAT = 6 };

// Names and paths.
// TAVO directory, owner (blank) and table prefix of a coverage.
void TAVARC(const char* cover, int length, char* dir, int dirlen, char* owner, int ownlen, char* prefix,
            int prelen);
// Split a table path: "dir!owner!name", or a path whose last part is the
// table name (directory "." when there is none).
void TAVPTH(const char* path, int length, char* dir, int dirlen, char* owner, int ownlen, char* name,
            int namelen);
// Table name of a feature class's attribute table: prefix + ".PAT" (1, 3,
// 11), ".AAT" (2), ".NAT" (4), ".TAT" (6), ".SEC" (7), ".RAT" (8), ".VAT"
// (17); blank for any other kind.
void TAVNAM(const char* prefix, int prelen, const int& kind, char* name, int namelen);

// Open, create, erase. TAVOPN mode 1 read, 2 read and write, 12 update
// with rollback (rows written at once, deleted rows kept numbered and
// unreadable until TAVCLS removes them; TAVRBK undoes every change); status 0,
// -1 no such table, -2 no free handle, -3 a damaged definition, -4 bad
// mode or rows that cannot be opened.
void TAVOPN(const char* name, int namelen, const char* dir, int dirlen, const char* owner, int ownlen,
            const int& mode, int& table, int& nrec, tavinf& defs, int& status);
// Create a table with the items of the open table `templ` (0: no items)
// and open it for writing. status -1 bad directory or name, -2 the table
// exists, -3 no free handle, -4 it cannot be written.
void TAVDEF(const char* name, int namelen, const char* dir, int dirlen, const char* owner, int ownlen,
            const int& templ, int& table, int& status);
void TAVERS(const char* name, int namelen, const char* dir, int dirlen, const char* owner, int ownlen,
            int& status);
void TAVCLS(const int& table);

// Rows (from 1) as raw bytes, the table's record length of them.
// TAVGET status -1 outside 1..nrec or on a read failure; TAVPUT writes
// rows 1..nrec+1 of a table open for writing, status -1 otherwise.
void TAVGET(const int& table, const int& rec, char* row, int& status);
void TAVPUT(const int& table, const int& rec, const char* row, int& status);
// Delete row rec of a table open for update with rollback; status -1 for
// another mode, a row outside 1..nrec or one already deleted.
void TAVDEL(const int& table, const int& rec, int& status);
// Undo every write and deletion since the table was opened with mode 12;
// status -1 for another mode or when the rows cannot be put back.
void TAVRBK(const int& table, int& status);

// Items. TAVEXI: found 1 and the definition when the item exists, else 0.
void TAVEXI(const int& table, const char* item, int length, tavitm& def, int& found);
// Decode an item of a row: value as a double, text (blank-padded to
// textlen) as the row holds it (binary items formatted). status -1 an
// illegal item type, -2 a bad numeric value, -3 the item lies outside the
// row. A character item's value is its text read as a number, else 0.
void TAVDEC(const char* row, const int& rowlen, const tavitm& def, double& value, char* text,
            const int& textlen, int& status);
// Encode an item into a row: character items from text, the others from
// value. Status as TAVDEC; -2 also when the value does not fit the width.
void TAVENC(char* row, const int& rowlen, const tavitm& def, const double& value, const char* text,
            const int& textlen, int& status);
// Item count and record length.
void TAVFTI(const int& table, int& nitems, int& reclen);
// Item n's name and definition; status -1 when there is no item n.
void IRDITM(const int& table, const int& n, char* name, int namelen, tavitm& def, int& status);
// Add an item to a table open for writing that has no rows yet; def's
// start, width, type, output width and decimals are used and its number
// is given back. The record length grows to hold it. status -1 otherwise.
void TAVADI(const int& table, const char* name, int namelen, tavitm& def, int& status);
// Record an extension text in the table's definition.
void TAVXTN(const int& table, const char* ext, int length, int& status);
// Rename every item whose name begins with `from` (case-blind) to begin
// with `to` instead; status -1 when a new name would be longer than 16
// characters (that item keeps its name) or the table is not writable.
void CNITEM(const int& table, const char* from, int fromlen, const char* to, int tolen, int& status);

// Item indexes.
void TAVORD(const int& table, const tavitm& def, int& n);
void TAVXNM(const int& table, const int& n, char* file, int filelen);
// status 1 when the index file exists, else 0.
void TAVXXF(const int& table, const char* file, int filelen, int& status);
// Build the index of item def of the table into file; status -1 on failure.
void INXITM(const char* file, int filelen, const int& table, const tavitm& def, int& status);
// Cursors 1..32 on index files. MTOPEN status -1 when none is free, -2
// when the index cannot be read. MTSEEK positions at the first entry with
// the key (numeric items compare the value, character items the text,
// blank-padded); status -1 when no entry has it. MTNEXT gives the next
// entry: key value, key text (blank-padded to textlen) and row number;
// status -2 at the end.
void MTOPEN(const tavitm& def, const char* file, int filelen, const int& mode, int& cursor, int& status);
void MTTOP(const int& cursor);
void MTSEEK(const int& cursor, const double& value, const char* text, int textlen, const int& mode,
            int& status);
void MTNEXT(const int& cursor, double& value, char* text, int textlen, int& rec, int& status);
void MTCLS(const int& cursor);
// Set in `bitmap` the row numbers (above 0) of the entries whose key stands
// in a relation to the given key: 1 equal, 3 not below, 4 not above, 5
// above, 6 below (numeric items compare the value, character items the
// text, blank-padded). A bitmap of 0 or less is made anew. count is the
// number of bits newly set; status 0, or -1 for a bad cursor, relation or
// bit set.
void MTRMAP(const int& cursor, const double& value, const char* text, int textlen, const int& relation,
            int& bitmap, int& count, int& status);
// Keyed indexes: an index file of text keys (keywidth characters,
// blank-padded) whose entries carry a number. MTCRE creates the file empty
// and opens a cursor on it; MTADD and MTDEL add and remove one entry (key,
// value) and write the file anew; MTMAP gives a new bit set of the values
// filed under a key and their count. status 0, or -1 (no free cursor, a
// cursor not made by MTCRE, no such entry, a file that cannot be written).
void MTCRE(const char* file, int filelen, const int& keywidth, int& cursor, int& status);
void MTADD(const int& cursor, const char* key, int keylen, const int& value, int& status);
void MTDEL(const int& cursor, const char* key, int keylen, const int& value, int& status);
void MTMAP(const int& cursor, const char* key, int keylen, int& bitmap, int& count, int& status);

// Terminated-string forms. Out buffers: dir 129, owner 9, prefix and
// table names 33 characters.
void tavarcC(const char* cover, char* dir, char* owner, char* prefix);
void tavpthC(const char* path, char* dir, char* owner, char* name);
void tavnamC(const char* prefix, int kind, char* name);
int tavopnC(const char* name, const char* dir, const char* owner, int mode, int* table, int* nrec);
// 1 when the item exists (its definition in def), else 0.
int tavex2C(int table, const char* item, tavitm* def);
int tavgetC(int table, int rec, char* row);
int tavdecC(const char* row, int rowlen, const tavitm* def, double* value, char* text, int textlen);
// Encode an item into a row (text terminated, may be null); the status.
int tavencC(char* row, int rowlen, const tavitm* def, double value, const char* text);
int tavputC(int table, int rec, const char* row);

// The names of the first `max` items of an open table, each blank-padded to
// namelen characters, one after the other; n the number given. status 0, or
// -1 for a table that is not open.
void ITMALL2(const int& table, char* names, const int& namelen, const int& max, int& n, int& status);
void tavclsC(int table);
