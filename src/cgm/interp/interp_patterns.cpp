// CGM interpreter pattern table and the CELL ARRAY element: patterns
// stored per picture and for the metafile defaults, handed to the device
// in its colours, and the parameters of a cell array up to its cells.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {
// A parameter inside the integer range (NaN is not).
bool in_int(float v) { return v >= -2147483648.0f && v < 2147483648.0f; }

// A count of cells from a parameter: 1 up to the integer range, else none.
bool cell_count(float v, int& out) {
  // The range test comes first, so NaN or a huge value never reaches the cast; out is left
  // untouched on failure. 2.7 gives 2, while 0.9 is refused.
  if (!in_int(v) || v < 1.0f) return false;
  out = static_cast<int>(v);
  return true;
}

using PatternFn = void (*)(void* dev, int index, int nx, int ny, const float* values, int rgb, int& status);  // 59

// A pattern's cells in the device's terms: RGB triples or device indexes.
void to_device(CgxContext& cx, const CgxPattern& p, int& status) {
  status = 0;
  auto fn = cgx_slot<PatternFn>(&cx, 59);
  // With nothing in slot 59 the pattern simply stays in the interpreter's table, and status
  // remains 0.
  if (!fn) return;
  bool index_matching = cx.colour_caps.flag1 != 0, pass_through = cx.colour_caps.flag2 != 0;
  std::vector<float> values;
  // One choice holds for the whole pattern, so values carries either three floats or one per cell.
  // Direct cells go out as RGB if flag2 is set and are resolved to device indexes otherwise;
  // indexed cells go out as RGB from the colour table unless flag1 is set.
  bool rgb = p.direct ? pass_through : !index_matching;
  const size_t cells = static_cast<size_t>(p.nx) * p.ny;
  for (size_t k = 0; k < cells; ++k) {
    if (p.direct) {
      const float* c = &p.cells[3 * k];
      if (rgb) {
        values.insert(values.end(), c, c + 3);
      } else {
        int d = cgx_resolve_direct(cx, c, status);
        // The device call comes after the loop, so a colour that fails to resolve means nothing of
        // this pattern is sent.
        if (status) return;
        values.push_back(static_cast<float>(d));
      }
    } else {
      int index = static_cast<int>(p.cells[k]);
      if (rgb) {
        const float* c = cgx_colour_entry(cx, index).rgb;
        values.insert(values.end(), c, c + 3);
      } else {
        int d = cgx_resolve_index(cx, index, status);
        if (status) return;
        values.push_back(static_cast<float>(d));
      }
    }
  }
  fn(cx.device, p.index, p.nx, p.ny, values.data(), rgb ? 1 : 0, status);
}
}  // namespace

void cgx_pattern_defaults(CgxContext& cx) {
  // The defaults become a single 1 by 1 pattern, index 1, whose one cell is 1. The picture's own
  // table is emptied, not filled; cgx_pattern_picture_reset copies the defaults into it.
  cx.patterns_defaults.clear();
  CgxPattern one;
  one.index = one.nx = one.ny = 1;
  one.cells = {1};
  cx.patterns_defaults.push_back(one);
  cx.patterns.clear();
}

void cgx_pattern_picture_reset(CgxContext& cx) {
  cx.patterns = cx.patterns_defaults;
  // Here device means still to be sent: cgx_pattern_resend skips entries without it and clears it
  // after a successful send.
  for (CgxPattern& p : cx.patterns) p.device = true;
}

void cgx_pattern_resend(CgxContext& cx, int& status) {
  status = 0;
  for (CgxPattern& p : cx.patterns) {
    if (!p.device) continue;
    to_device(cx, p, status);
    // Stopping before the flag is cleared leaves this pattern and the later ones pending, so
    // another call takes up where this one failed.
    if (status) return;
    p.device = false;
  }
}

void cgx_store_pattern(CgxContext& cx, CgxPattern pattern, bool defaults, int& status) {
  status = 0;
  std::vector<CgxPattern>& table = defaults ? cx.patterns_defaults : cx.patterns;
  // Replacing a pattern of the same index in place keeps indexes unique within a table, which lets
  // a redefinition win without removing the old entry first.
  for (CgxPattern& p : table)
    if (p.index == pattern.index) {
      p = std::move(pattern);
      return;
    }
  table.push_back(std::move(pattern));
}

void cgx_pattern_table_element(CgxContext& cx, int& status) {
  // Marked before anything is read, so the fill group counts as changed even when the element is
  // then refused.
  cx.group_changed[kCgxFillGroup] = true;
  float head[4];
  if (!cgx_read_exact(cx, kCgxIX, 1, head, status) || !cgx_read_exact(cx, kCgxI, 3, head + 1, status, 1)) return;
  CgxPattern p;
  if (!in_int(head[0]) || !cell_count(head[1], p.nx) || !cell_count(head[2], p.ny) || !in_int(head[3]) ||
      head[3] < 0) {
    status = -51;
    return;
  }
  p.index = static_cast<int>(head[0]);
  p.direct = cx.desc.colour_mode == 1;
  int precision = static_cast<int>(head[3]);
  // A local precision of 0 falls back to the metafile's precision for direct colours or colour
  // indexes, whichever the colour mode selects.
  cx.local_colour_prec = precision ? precision : cx.prec.bits[p.direct ? kCgxCD : kCgxCI];
  const long cells = static_cast<long>(p.nx) * p.ny;
  const int comps = p.direct ? 3 : 1;
  // The size of the point buffer serves as the limit on colour values, though they are kept in the
  // pattern's own vector. A direct pattern of 100 by 100 needs 30000. The check must precede the
  // reserve below.
  if (p.nx <= 0 || p.ny <= 0 || cells * comps > static_cast<long>(cx.points.size())) {
    status = p.nx <= 0 || p.ny <= 0 ? -51 : -21;
    return;
  }
  p.cells.reserve(static_cast<size_t>(cells * comps));
  // The loop below is left by break alone, so the saved flag is put back on errors too.
  const bool saved_run = cx.run_length;
  cx.run_length = false;
  cx.packing_mode = 0;  // one colour after the other, each whole
  for (;;) {
    float v[4];
    cgx_read_params(cx, kCgxColourList, comps + 1, v, status);
    // A short read ends the list: a positive partial count turns into success, while a negative
    // status is kept and returned after run_length is restored.
    if (status < comps + 1) {
      if (status > 0) status = 0;
      break;
    }
    status = 0;
    if (static_cast<long>(p.cells.size()) >= cells * comps) {
      status = -21;  // more colours than the pattern's cells
      break;
    }
    if (p.direct) cgx_normalise(cx.desc, v + 1);
    // v[0] is the repeat count that cgx_render_cells uses; it is skipped here because every colour
    // stands for one cell.
    p.cells.insert(p.cells.end(), v + 1, v + 1 + comps);
  }
  cx.run_length = saved_run;
  if (status) return;
  // Missing colours are filled with 0, so to_device can index every cell: a 2 by 2 indexed pattern
  // given three colours gets 0 as its fourth.
  p.cells.resize(static_cast<size_t>(cells * comps), 0);
  bool defaults = cx.in_defaults;
  p.device = false;
  // The table takes p by move, so the device call needs a copy of its own. Default patterns are
  // not sent here; they go out after a picture reset has marked them.
  CgxPattern copy = p;
  cgx_store_pattern(cx, std::move(p), defaults, status);
  if (status == 0 && !defaults) to_device(cx, copy, status);
}

void cgx_cell_array_element(CgxContext& cx, int& status) {
  float corners[6], dims[3];
  for (int k = 0; k < 3; ++k)
    if (!cgx_read_exact(cx, kCgxPoint, 2, corners + 2 * k, status, 2 * k)) return;
  for (int k = 0; k < 3; ++k) cgx_to_device(cx, corners[2 * k], corners[2 * k + 1], corners[2 * k], corners[2 * k + 1]);
  if (!cgx_read_exact(cx, kCgxI, 3, dims, status, 6)) return;
  // The mode parameter is read in encoding 1 alone, with 0 selecting run lengths; other encodings
  // leave run_length as it was.
  if (cx.encoding == 1) {
    float mode = 0;
    if (!cgx_read_exact(cx, kCgxE, 1, &mode, status, 9)) return;
    cx.run_length = mode == 0;
  }
  int nx = 0, ny = 0;
  if (!cell_count(dims[0], nx) || !cell_count(dims[1], ny) || !in_int(dims[2]) || dims[2] < 0) {
    status = kCgxBadCellArray;
    return;
  }
  int precision = static_cast<int>(dims[2]);
  // The list start and the colour precision must be set before cgx_render_cells begins reading
  // colours.
  cx.colour_list_start = true;
  cx.local_colour_prec = precision ? precision : cx.prec.bits[cx.desc.colour_mode == 1 ? kCgxCD : kCgxCI];
  cgx_render_cells(cx, corners, corners + 2, corners + 4, nx, ny, status);
}

namespace {
// One run of equal cells: its length and colour (index, or components).
struct Run {
  int length;
  float colour[3];
};

void align_row(CgxContext& cx, int& status) {
  status = 0;
  // The outer remainder turns a full 16 into 0 when already aligned. At bit 37, 37 % 16 is 5, so
  // 11 bits are skipped.
  int skip = static_cast<int>((16 - cgx_stream_bits(cx) % 16) % 16);
  if (skip == 0) return;
  uint32_t v = 0;
  cgx_read_bits(cx, skip, 1, &v, status);
  if (status > 0) status = 0;
}
}  // namespace

void cgx_render_cells(CgxContext& cx, const float* p, const float* q, const float* r, int nx, int ny, int& status) {
  status = 0;
  if (nx <= 0 || ny <= 0) {
    status = kCgxBadCellArray;
    return;
  }
  const bool direct = cx.desc.colour_mode == 1;
  const int comps = direct ? 3 : 1;
  // Cells step from P towards R and rows from R towards Q. With P at (0, 0), R at (10, 0) and nx
  // 5, a cell step is (2, 0).
  const double cell[2] = {(r[0] - p[0]) / nx, (r[1] - p[1]) / nx};
  const double row[2] = {(q[0] - r[0]) / ny, (q[1] - r[1]) / ny};
  const double tol = cx.device_tolerance;
  // A zero dot product means a right angle at R. Aligned also asks that one side be vertical, so
  // two opposite corners are enough to describe a cell run.
  const double dot = (r[0] - p[0]) * (r[0] - q[0]) + (r[1] - p[1]) * (r[1] - q[1]);
  const bool aligned = std::fabs(dot) <= tol && (std::fabs(cell[0]) <= tol || std::fabs(row[0]) <= tol);
  std::vector<Run> runs;
  for (int y = 0; y < ny; ++y) {
    if (cx.encoding == 1) {
      align_row(cx, status);
      if (status) return;
    }
    runs.clear();
    for (int count = 0; count < nx;) {
      float v[4];
      cgx_read_params(cx, kCgxColourList, comps + 1, v, status);
      if (status < 0) return;
      if (status < comps + 1) {
        status = kCgxBadCellArray;  // the data ended before the cells did
        return;
      }
      status = 0;
      if (direct) cgx_normalise(cx.desc, v + 1);
      // Adding 0.1 keeps a count slightly below a whole number from losing one. A run longer than
      // the rest of the row is cut there; it does not spill into the next.
      int n = std::min(static_cast<int>(v[0] + 0.1f), nx - count);
      // A run of no length uses up its colour but fills no cell, so the loop reads on.
      if (n <= 0) continue;
      count += n;
      if (!runs.empty() && std::memcmp(runs.back().colour, v + 1, comps * sizeof(float)) == 0) {
        runs.back().length += n;
        continue;
      }
      Run run{n, {v[1], direct ? v[2] : 0, direct ? v[3] : 0}};
      runs.push_back(run);
    }
    if (!direct) {
      // Indexes out of range take entry 0 with index matching, else 1;
      // runs that meet one device colour merge, within the row.
      const bool matching = cx.colour_caps.flag1 != 0;
      std::vector<Run> merged;
      int last = -1;
      for (Run run : runs) {
        int index = static_cast<int>(run.colour[0]);
        if (index < 0 || index > cx.desc.max_colour_index) index = matching ? 0 : 1;
        run.colour[0] = static_cast<float>(index);
        int device = matching ? cgx_resolve_index(cx, index, status) : index;
        if (status) return;
        // The device value serves the comparison alone; a merged run keeps the index of its first
        // part, which is what the fill is staged with.
        if (!merged.empty() && device == last)
          merged.back().length += run.length;
        else
          merged.push_back(run);
        last = device;
      }
      runs.swap(merged);
    }
    // Computed afresh from the row number, so rounding does not build up from row to row.
    const double start[2] = {p[0] + y * row[0], p[1] + y * row[1]};
    int k = 0;
    for (const Run& run : runs) {
      const int index = direct ? 0 : static_cast<int>(run.colour[0]);
      cgx_stage_solid_fill(cx, index, direct ? run.colour : nullptr, status);
      if (status) return;
      const double a[2] = {start[0] + k * cell[0], start[1] + k * cell[1]};
      const double b[2] = {a[0] + run.length * cell[0], a[1] + run.length * cell[1]};
      auto f = [](double d) { return static_cast<float>(d); };
      if (aligned) {
        cgx_draw_rectangle(cx, f(a[0]), f(a[1]), f(b[0] + row[0]), f(b[1] + row[1]), status);
      } else {
        const float pts[10] = {f(a[0]), f(a[1]), f(b[0]), f(b[1]), f(b[0] + row[0]), f(b[1] + row[1]),
                               f(a[0] + row[0]), f(a[1] + row[1]), f(a[0]), f(a[1])};
        cgx_fill_points(cx, 5, pts, status);
      }
      if (status) return;
      k += run.length;
    }
  }
}
