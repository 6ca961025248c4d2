// The memory grid: one grid a caller holds in memory as a table of row
// pointers with a layer description, displayed and read like a grid of the
// grid library under the image name "__grdmem__".
#include <cstring>
#include <string>

#include "image/display_texts.h"
#include "image/grid/grid_image.h"
#include "image/grid/grid_values.h"
#include "vkbase/messages.h"
#include "vkgridio/remap.h"

namespace {

// Holds the single registered grid and serves its rows to the image code. memgrid_set starts a
// registration, memgrid_rows_set then attaches the rows and memgrid_window_set may narrow the
// columns that memgrid_row_get copies. img_memgrid_open fills a handle from the description and
// prepares remap and colours, after which img_memgrid_row delivers rows. The state is global, so a
// new registration affects handles already open.
struct memory_grid {
  int set = 0;
  int rows = 0, cols = 0;
  char description[256] = {};
  int32_t* const* row_table = nullptr;
  // The range starts out empty, and row reads fail until memgrid_rows_set is called.
  int first_row = 0, last_row = -1;
  // The end values are exclusive.
  int win_col = 0, win_col_end = 0, win_row = 0, win_row_end = 0;
};
memory_grid g_grid;
int g_memory_flag = 0;

}  // namespace

int img_memgrid_flag() { return g_memory_flag; }
void img_memgrid_flag_set(int on) { g_memory_flag = on; }

int memgrid_set(int rows, int columns, const void* description) {
  // Resetting drops the earlier row table and window, so both must be set after this call.
  g_grid = memory_grid{};
  g_grid.rows = rows;
  g_grid.cols = columns;
  // Always reads 256 bytes, so the caller's description must be at least that long.
  if (description) std::memcpy(g_grid.description, description, 256);
  g_grid.win_col_end = columns;
  g_grid.win_row_end = rows;
  g_grid.set = 1;
  return 1;
}

int memgrid_rows_set(int first_row, int last_row, int32_t* const* row_table) {
  if (!g_grid.set) return -1;
  g_grid.first_row = first_row;
  g_grid.last_row = last_row;
  g_grid.row_table = row_table;
  return 1;
}

int memgrid_describe(void* description, int& rows, int& columns) {
  if (!g_grid.set) return -1;
  if (description) std::memcpy(description, g_grid.description, 256);
  rows = g_grid.rows;
  columns = g_grid.cols;
  return 1;
}

int memgrid_window_set(int c, int r, int n, int m) {
  const memory_grid& g = g_grid;
  // The sums are made in 64 bits so that large sizes cannot overflow. A refused window leaves the
  // former one in force.
  if (!g.set || c < 0 || c >= g.cols || r < 0 || r >= g.rows || n < 0 || m < 0 || int64_t{c} + n > g.cols ||
      int64_t{r} + m > g.rows)
    return -1;
  g_grid.win_col = c;
  g_grid.win_col_end = c + n;
  g_grid.win_row = r;
  g_grid.win_row_end = r + m;
  return 1;
}

int memgrid_row_get(int row, int32_t* out) {
  const memory_grid& g = g_grid;
  if (!g.set || !g.row_table || !out || row < g.first_row || row > g.last_row) return -1;
  // The table starts at first_row: with first_row 100, row 103 is entry 3.
  const int32_t* src = g.row_table[row - g.first_row];
  if (!src) return -1;
  // Window columns land at the start of out; a window over columns 10 to 14 writes five values.
  for (int i = 0; i < g.win_col_end - g.win_col; ++i) out[i] = src[g.win_col + i];
  return 1;
}

void memgrid_clear() { g_grid.set = 0; }

// Compares ten characters only, so longer names with this beginning match too.
int memgrid_is_name(const char* name) { return name && std::strncmp(name, "__grdmem__", 10) == 0 ? 1 : 0; }

int img_memgrid_open(img_handle& h, const char* name, const char* remap_text, const char*) {
  if (!h.display) return -1;
  img_display_state& d = *h.display;
  int rows = 0, cols = 0;
  if (memgrid_describe(d.description, rows, cols) < 0) return -1;
  h.type = IMG_GRID;
  h.bits = 32;
  h.bands = 1;
  h.rows = rows;
  h.cols = cols;
  h.row_transfer = img_memgrid_row;
  if (!img_vector_alloc(h.own_row32, std::max(cols, 1))) return -1;
  h.row32 = h.own_row32.data();
  int32_t cell_type;
  // The cell type sits at byte 16 of the description; 2 makes img_memgrid_row read cells as
  // floats.
  std::memcpy(&cell_type, d.description + 16, 4);
  d.value_kind = cell_type;
  d.layer_kind = cell_type;
  std::string word;
  const int wrap = remap_spec_split(remap_text, word);
  if (wrap < 0) return -1;
  d.wrap = wrap;
  int kind = remap_kind_of(word, "VALUE", "SYMBOL");
  if (kind == REMAP_LINEAR || kind == REMAP_EQUALAREA) return -1;
  d.remap_table = -1;
  if (kind == REMAP_TABLE) {
    d.remap_table = RMPTableinInit(name, 0, 1, word.c_str(), "VALUE", "SYMBOL");
    // A table that cannot be used is reported, and the grid still opens with its values
    // unremapped.
    if (d.remap_table < 0) {
      img_grid_remap_table_missing(word.c_str());
      kind = REMAP_IDENTITY;
    } else {
      img_grid_channel_table(d.remap_table, d.direct_table, d.table, d.table_first, d.table_last);
    }
  }
  d.remap_kind = kind;
  img_colormap_desc& m = h.colormap;
  m.count = 0;
  m.has_symbols = 0;
  m.stretch_min = 0;
  m.stretch_max = 255;
  m.stretch_scale = 0.0f;
  m.first = 0;
  m.last = 255;
  m.special_slot = m.outside_slot = m.base_slot = 0;
  if (img_grid_shadeset_colours(m) < 1) return -1;
  // Cleared again after the shade-set call, which fills the same description; base_slot keeps what
  // that call left.
  m.special_slot = m.outside_slot = 0;
  return 1;
}
