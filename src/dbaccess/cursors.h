// Cursors: a statement held open on a table channel with the client's
// record of where the caller stands in its rows and what it changed. The
// cursor number is the table channel number.
#pragma once
#include <string>

#include "dbaccess/dbaccess.h"

enum CursorState { kOpened = 1001, kOnRow = 1002, kDeleted = 1003, kNewRow = 1004, kClosed = 1005 };
enum FetchState { kNothingFetched = -100, kMoreRows = 101, kLastBuffer = 100, kAtEnd = -101 };

struct CursorRecord {
  int state = kClosed;
  int modified = 0;
  int fetch = kNothingFetched;
  int blobs_loaded = 0;
};
CursorRecord& cursor_record(int cursor);

DbReply dbi_cursor_open(std::string& database, const std::string& statement);
void dbi_cursor_close(int cursor);
DbReply dbi_cursor_first(int cursor);
DbReply dbi_cursor_next(int cursor);
DbReply dbi_cursor_delete(int cursor);
DbReply dbi_cursor_new_row(int cursor);
DbReply dbi_cursor_flush(int cursor);
DbReply dbi_cursor_rewind(int cursor);
DbReply dbi_cursor_blank_row(int cursor);
void dbi_cursor_touch(int cursor);
int dbi_cursor_has_row(int cursor);
int dbi_cursor_row_available(int cursor);
int dbi_cursor_active(int cursor);
int dbi_cursor_valid(int cursor);
int dbi_cursor_updatable(int cursor);
DbReply dbi_blob_load(int cursor);
DbReply dbi_blob_release(int cursor);
DbReply dbi_blob_set_file(int cursor, int column, int row, const char* file);

// Large-object files and locators.
void blob_locator_make(char* locator, const std::string& name, int kind);
void blob_locator_path(const char* locator, std::string& path, int mode);
// Whether a column name from the database can name a large-object file
// inside a directory: none with '/', '\\', "..", or a leading dot.
bool blob_column_name_usable(const std::string& name);
// A large-object file name as used: variables substituted, made full.
std::string blob_full_name(const std::string& name);
void blob_file_exists(const std::string& name, int& flag);
int blob_file_remove(const std::string& name, int& result);
