// Statement execution, table description and DBMS tables made from TAVO
// tables (feature slots 22 to 45), and the value encoding of insert rows.
#pragma once
#include <string>

#include "dbaccess/dbaccess.h"

// Each text argument travels as a pointer followed by its length, and the scalar results come back
// through references, with status as the last parameter wherever there is one.
void dbi_table_check(const char* db, int dblen, const char* table, int tlen, const char* list, int llen,
                     const char* access, int alen, const char* clause, int clen, int& status);
void dbi_execute(int& cursor, const char* db, int dblen, const char* statement, int slen, int& count, int& status);
int dbi_fetch_row(const int& cursor, int& status);
void dbi_format_column(const int& cursor, const int& column, const int& value_only, char* text, int tlen);
void dbi_list_close(const int& cursor);
// Hands back the cursor that dbi_describe_column and dbi_describe_close take, together with a
// count.
void dbi_describe_open(int& cursor, const char* db, int dblen, const char* table, int tlen, int& count, int& status);
void dbi_describe_column(const int& cursor, const int& column, char* text, int tlen);
void dbi_describe_close(const int& cursor);
void dbi_column_attributes(const int& cursor, const int& column, char* name, int nlen, int& name_length, int& type,
                           int& size, int& decimals, int& display, int& status);
void dbi_columns_open(int& cursor, const char* db, int dblen, const char* table, int tlen, int& count, int& status);
void dbi_column_name(const int& cursor, const int& column, char* name, int nlen);
void dbi_columns_close(const int& cursor);
void dbi_connection_info(const char* db, int dblen, int& number, char* text, int tlen, int& status);
void dbi_table_list(const char* db, int dblen, const char* qualifier, int qlen, char* list, int llen, int& count,
                    int& status);
int dbi_drop_table(const char* db, int dblen, const char* table, int tlen, int& status);

// The begin, column and end calls carry no cursor or database, so they build one statement in
// state shared between calls: finish one table before beginning the next. The database name and a
// status first appear in dbi_create_exec.
void dbi_create_begin(const char* table, int tlen);
void dbi_create_column(const char* item, int ilen, const int& type, const int& width, const int& decimals,
                       const char* column, int clen, const char* dbms_type, int dlen, const char* qualifier, int qlen);
void dbi_create_end(const char* storage, int slen);
int dbi_create_exec(const char* db, int dblen, int& status);
void dbi_create_drop(const char* db, int dblen, const char* table, int tlen);
// The cursor set here ties together the value, row and finish calls that follow. dbi_insert_value
// has no status of its own, while dbi_insert_row and dbi_insert_finish each have one.
void dbi_insert_prepare(int& cursor, const char* db, int dblen, int& status);
void dbi_insert_value(const int& cursor, const int& item, const int* definition, const double& value,
                      const char* text, int tlen);
void dbi_insert_row(const int& cursor, int& status);
void dbi_insert_finish(const int& cursor, int& status);

// The statement texts being built (for tests and tools).
const std::string& dbi_create_statement();
// Like dbi_create_statement, this returns a reference to the text, not a copy. Take a copy if the
// text must outlive further building.
const std::string& dbi_insert_statement();

// Both a number and a text are parameters, whichever of them the item needs.
DbReply Iencode(int cursor, int descriptor, const int* definition, double value, const std::string& text);
DbReply Iencode_SQL(int cursor, int descriptor, int indicator_mode, const void* unused, const void* value,
                    const int16_t* indicator);
