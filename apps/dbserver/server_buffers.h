// Pieces the database server programs share: the column and buffer
// layout of results in a table channel, type codes from declared types,
// date numbers, and the statement rewrites every server makes.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbserver/server_frame.h"

namespace dbserver {

// Whether a name is a plain identifier (letters, digits, _, $, #, @).
bool identifier(const std::string& name);
// Words of a text, split at blanks.
std::vector<std::string> words(const std::string& text);

// A column of a result as the server lays it out.
struct Column {
  std::string name;
  int type = csa::kDouble;
  int width = 8;
  bool nullable = true;
  std::string origin;  // the table column it comes from ("" for expressions)
};

// Type code and width from a declared type (null: an expression).
void type_of(const char* decl, Column& c);
// The width word of a decimal or money column (precision x 256 + scale) in
// the descriptor's 16 bits: a precision beyond 127 is given as 127, the
// scale kept within 0 and the precision.
int decimal_width(long long precision, long long scale);
// The width of a character column of a declared length: one more than the
// length, at most the 4096 bytes a text value takes in a row buffer.
int text_width(long long length);
// Date numbers (year x 10000 + month x 100 + day) and 'YYYY-MM-DD' texts.
double date_number(const char* text);
std::string date_text(double n);
// A SELECT that reads one table's rows directly (its rows can be changed).
bool simple_select(const std::string& lowered);
// The statement without a trailing "for update ...".
std::string without_for_update(const std::string& sql);
// A CREATE TABLE without the quoted storage literal after its column list.
std::string without_storage(const std::string& sql);

// Where a result's columns, parameters and rows lie in the segment.
struct ResultBuffers {
  std::vector<Column> columns;
  bool read_write = false;
  bool dml = false;    // a statement with parameters and no result
  int param_rows = 1;  // rows of the parameter area
  int capacity = 0;
  size_t descriptors = 0, blobs = 0;  // segment offsets of the areas
  std::vector<size_t> data, indicators;
  // Parameter markers: their columns (types) and where their values lie.
  std::vector<Column> params;
  std::vector<size_t> param_data, param_indicators;
  size_t param_area = 0;
  // Large-object values of the buffer's rows, by row and column.
  std::vector<std::vector<std::optional<std::string>>> blob_values;
  // By column, the file the last load wrote into the blob directory.
  std::vector<std::string> blob_dir_files;
};

// Whether column i of buffer row r goes into an update or insert: never an
// unusable column, large objects only when the row names a file (or holds
// a null).
bool column_sent(const csa::Segment& seg, const ResultBuffers& c, size_t i, int r);

// Lay out the descriptor area, the large-object area, the parameter area
// and the row data behind the statement text of table channel t.
Answer layout(csa::Segment& seg, int t, ResultBuffers& c);

// The directory for large objects written without a locator: the argument
// line "blobdir=DIR", else a private one under $TMPDIR. The private one is
// named at the connect (the client learns the name from the connect answer)
// but made, mode 0700, only when a file is first written into it, and
// removed at the end of the connection with the files the server wrote
// into it; most connections never write a large object and so never touch
// the disk for it. A value written there is the caller's only until the
// same cursor's next load of that column, which removes it.
class BlobDirectory {
 public:
  Answer open(const std::vector<std::string>& lines);
  // Makes the private directory when it does not exist yet.
  Answer ready();
  // Removes the private directory, when it was made, with the files written
  // into it.
  void close();
  const std::string& path() const { return path_; }
  bool owned() const { return owned_; }
  // A file written into the private directory for a cursor, and its
  // removal (only while the file is still that cursor's: the client may
  // have removed it, and the name gone to another cursor's value).
  void wrote(const std::string& file, const void* cursor);
  void remove(const std::string& file, const void* cursor);

 private:
  std::string path_;
  std::map<std::string, const void*> files_;
  bool owned_ = false;  // private, ours to make and remove
  bool made_ = false;
};

// Request 8: each large object of the current row into the file its
// locator names (else into `blob_dir`); the file name goes into the row.
Answer load_blobs(csa::Segment& seg, csa::TableChannel& tc, ResultBuffers& c, BlobDirectory& blob_dir);
// The content of the large-object file named in row data `v` (of `stride`).
Answer blob_file_content(const char* v, size_t stride, std::string& bytes);

}  // namespace dbserver
