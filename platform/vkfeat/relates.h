// Relates of the feature library: named joins of an attribute table to a
// related table through a key, held for the run in the session state's
// relate part, and the handles through which a related table is opened,
// searched by key and decoded.
//
// A relate is 139 words of the relate part (its count first, see
// vkfeat/feature_session.h): name (32 characters), related table (128),
// database (8), key item of the layer's table (16), relate item of the
// related table (32), relate type (8), access (4: "RW" or "RO"), a further
// text (320), each packed four characters a word, blank-padded; then two
// words. Word 1 gives the key's kind for the checks of the open: 1 date, 2
// character, 3 number, 0 not checked; word 2 is reserved (0).
//
// Related tables:
//   database "TAVO" (or blank): the related table is a TAVO table path
//     ("dir/NAME" or "dir!owner!name"); relate types "SCAN" (blank: the rows
//     are searched in order for the first whose relate item equals the key)
//     and "ROW" (the key is the row number, the relate item unused);
//   any other database: a table of a connected database, reached through
//     the feature call table (slots 43, 46, 47, 52, 57, 60): a relate cursor
//     on the relate item, whose key is bound as the statement's parameter;
//     relate type "SCAN" (or blank) only.
#pragma once
#include <cstdint>
#include <string>

struct RelateDefinition {
  std::string name, table, database, key_item, relate_item, type, access, text;
  int32_t words[2] = {0, 0};
};

constexpr int RELATE_WORDS = 139;

// Add a relate to the run's relates (one of the same name, case-blind, is
// replaced); 0, or -1 when a text is longer than its field.
int relate_define(const RelateDefinition& def);
// Forget every relate of the run.
void relate_clear();

// The definition of the relate `name` (case-blind, trailing blanks cut),
// each text blank-padded into its field; words gets its two words. status
// 0, or -1 when no relate has that name.
void RELGT2(const char* name, int namelen, char* table, int tlen, char* database, int dlen, char* key, int klen,
            char* item, int ilen, char* type, int typelen, char* access, int alen, char* text, int textlen,
            int32_t* words, int& status);

// Open a related table: mode 1 read, 2 read and write. status 0 with a
// handle above 0; -1 a database that is not known, -2 no such table, -3 the
// table cannot be opened, -4 the relate item is not in the table, -5 the
// relate item's type does not match the key's kind, -6 a relate type the
// database does not serve, -7 no free handle.
void RDBOPN(const char* database, int dlen, const char* table, int tlen, const char* item, int ilen,
            const char* type, int typelen, const int& mode, const char* text, int textlen, const int32_t* words,
            int& handle, int& status);
// The definition of a column of the related table: five words (TAVO
// tables: first byte, width, item type, output width, decimals; database
// tables: column number, width, item type, decimals, output width). status 0,
// or -1 (no such column, a bad handle).
void RDBEXI(const int& handle, const char* column, int clen, int32_t* definition, int& status);
// Fetch the related record of a key (its number, or its text for a
// character relate item). status 0; 1 no record has the key; -1 a bad
// handle; another negative status of the database.
void RDBGET(const int& handle, const double& key, const char* ktext, int klen, int& status);
// Decode a column of the record fetched last, as RDBEXI defined it.
// status 0, or negative.
void RDBDEC(const int& handle, const int32_t* definition, double& number, char* text, int textlen, int& status);
void RDBCLS(const int& handle);
