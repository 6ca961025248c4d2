// Open-table state shared by the table, index and fixture sources of the
// feature library.
#pragma once
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vkfeat/internal.h"
#include "vkfeat/tables.h"

namespace vkfeat_detail {

namespace fs = std::filesystem;

struct Item {
  std::string name;  // upper case
  tavitm def;
};

struct TableDef {
  int reclen = 0;
  std::string ext;
  std::vector<Item> items;
};

struct Table {
  fs::path dir;  // the table's own directory
  int mode = 1;
  TableDef def;
  int nrec = 0;
  std::unique_ptr<FILE, FileCloser> rows;
  bool indexes_dropped = false;
  // Update with rollback (mode 12): the rows as opened, and the rows deleted
  // since, which stay numbered until the table is closed.
  std::vector<char> original;
  std::vector<bool> deleted;
  // The rows stream's offset as this table last left it (-1 unknown) and
  // whether it last wrote: a row read or written where the last one ended
  // needs no seek, and so no system call of its own.
  long at = -1;
  bool wrote = false;
  // A table opened to read takes its rows from a block of them read at
  // once, valid while no table has written a row since (`generation`).
  std::vector<char> block;
  long block_at = 0;
  uint64_t generation = 0;
  bool writable() const { return mode == 2 || mode == 12; }
};

std::array<std::unique_ptr<Table>, TAV_MAXTABLES>& tables();
Table* table_of(int handle);
// An item of `width` bytes from byte `start` (from 1) lies inside a row of
// rowlen bytes.
bool item_within(int32_t start, int32_t width, int rowlen);
bool item_valid(const tavitm& d, int reclen_limit);
bool read_definition(const fs::path& tdir, TableDef& def);
bool write_definition(const fs::path& tdir, const TableDef& def);
const Item* find_item(const TableDef& def, const std::string& name);
fs::path table_dir(const std::string& dir, const std::string& name);
// Open a table directory; 0 and the handle, or the TAVOPN status.
int open_table(const fs::path& tdir, int mode, int& handle);
bool table_read(Table& t, int rec, char* row);
// The rows file of a table was changed through its stream directly: its
// position is unknown and every table's read-ahead block is stale.
void rows_rewritten(Table& t);
bool table_write(Table& t, int rec, const char* row);

}  // namespace vkfeat_detail
