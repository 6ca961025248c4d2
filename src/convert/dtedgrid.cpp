// DTEDGRID: one DTED cell (header records, then one data record per
// profile, each running south to north) read into an integer elevation grid
// in seconds of longitude and latitude. Profiles become the rows of a scratch
// grid, interpolated when they lie farther apart than the cell size; the
// scratch grid is then turned a quarter turn into the output grid.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "convert/dted.h"
#include "convert/gridimage.h"
#include "convert/projection_hooks.h"
#include "host/run.h"
#include "vkbase/path_services.h"
#include "vkbase/run_outputs.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkgridio/gridio.h"

namespace {

constexpr int16_t kMissingPoint = 9999;

struct Kind {
  const char* name;
  int length;
};
// Record kinds in their numbering, with the bytes read of each.
const Kind kKinds[] = {{"VOL", 80}, {"HDR", 80}, {"UHL", 80}, {"DSI", 648},
                       {"ACC", 2700}, {"EOF", 4}, {"UTL", 4}};
constexpr int kDataKind = 7;
// The longer of the two intervals is at most this many times the shorter:
// DTED's own zones go to 6, and the scratch grid grows with the ratio.
constexpr double kMaxIntervalRatio = 12;

// Interpolation state of dted_fill_row.
struct Interp {
  int k = 1;
  std::vector<int16_t> current, next;
  std::vector<int32_t> diff;
  void reset() {
    k = 1;
    current.clear();
    next.clear();
    diff.clear();
  }
} interp;

std::string field(const unsigned char* rec, int offset, int length) {
  return std::string(reinterpret_cast<const char*>(rec) + offset, static_cast<size_t>(length));
}

int field_int(const unsigned char* rec, int offset, int length) {
  std::string s = field(rec, offset, length);
  return std::atoi(s.c_str());
}

void notice(const char* text, const std::string& value) {
  meschrC(value.c_str(), 0);
  informC(text, 0);
}

bool read_data_header(DtedFile& f) {
  unsigned char h[8];
  if (std::fread(h, 1, 8, f.fp) != 8 || h[0] != 0xAA) return false;
  f.profile = (h[4] << 8) | h[5];
  f.first_point = (h[6] << 8) | h[7];
  return true;
}

// A non-fatal message about a grid being made: the grid's name follows
// (unless the message holds it), then the system's reason.
void failed_grid(const char* message, const char* grid) {
  gridimage::fail_with_reason(message, grid, CellLyrSystemError());
}

}  // namespace

double dted_dms_seconds(const char* text, int length) {
  if (!text || length < 2) return 0;
  std::string digits(text, static_cast<size_t>(length - 1));
  char hemisphere = text[length - 1];
  double v = std::atof(digits.c_str());
  if (hemisphere == 'S' || hemisphere == 'W') v = -v;
  double d = std::trunc(v / 10000);
  double m = std::trunc((v - d * 10000) / 100);
  return (v - d * 10000 - m * 100) + m * 60 + d * 3600;
}

std::unique_ptr<DtedFile> dted_open(const char* path) {
  if (!path) return nullptr;
  auto f = std::make_unique<DtedFile>();
  f->fp = std::fopen(sub_env(path).c_str(), "rb");
  if (!f->fp) return nullptr;
  bool dsi = false, data = false;
  std::vector<unsigned char> rec(2700);
  while (!(dsi && data)) {
    unsigned char head[3];
    if (std::fread(head, 1, 3, f->fp) != 3) break;
    if (head[0] == 0xAA) {
      if (std::fseek(f->fp, -3, SEEK_CUR) != 0 || !read_data_header(*f)) break;
      data = true;
      continue;
    }
    int kind = -1;
    for (int i = 0; i < kDataKind; ++i)
      if (std::memcmp(head, kKinds[i].name, 3) == 0) kind = i;
    if (kind < 0) break;
    const int len = kKinds[kind].length;
    std::memcpy(rec.data(), head, 3);
    if (std::fread(rec.data() + 3, 1, static_cast<size_t>(len - 3), f->fp) != static_cast<size_t>(len - 3)) break;
    f->first_offset += len;
    if (kind == 2) {
      notice("Xmin:  %1%", field(rec.data(), 4, 8));
      notice("Ymin:  %1%", field(rec.data(), 12, 8));
      notice("Dx:    %1%", field(rec.data(), 20, 4));
      notice("Dy:    %1%", field(rec.data(), 24, 4));
      notice("Ncols: %1%", field(rec.data(), 47, 4));
      notice("Nrows: %1%", field(rec.data(), 51, 4));
    } else if (kind == 3) {
      const char* r = reinterpret_cast<const char*>(rec.data());
      f->box[1] = dted_dms_seconds(r + 204, 7);
      f->box[0] = dted_dms_seconds(r + 211, 8);
      f->box[3] = dted_dms_seconds(r + 234, 7);
      f->box[2] = dted_dms_seconds(r + 241, 8);
      f->lat_interval = field_int(rec.data(), 273, 4) * 0.1;
      f->lon_interval = field_int(rec.data(), 277, 4) * 0.1;
      f->points = field_int(rec.data(), 281, 4);
      f->profiles = field_int(rec.data(), 285, 4);
      dsi = true;
    } else {
      notice("Code: %1%", std::to_string(kind));
      notice("Name: %1%", kKinds[kind].name);
    }
  }
  // Without the geometry and a first data record there is nothing to read;
  // a geometry that cannot describe profiles is refused as well.
  if (!dsi || !data || !dted_geometry_fits(*f)) {
    dted_close(f.get());
    return nullptr;
  }
  // A file cut short opens: its profiles cannot be read.
  f->records_short = !dted_records_fit(*f);
  f->record_length = 2 * f->points + 12;
  f->index = 0;
  f->first_profile = f->profile;
  return f;
}

bool dted_geometry_fits(const DtedFile& f) {
  if (f.points < 1 || f.points > 100000 || f.profiles < 1 || f.profiles > 100000 || !(f.lat_interval > 0) ||
      !(f.lon_interval > 0))
    return false;
  const double lo = std::min(f.lat_interval, f.lon_interval), hi = std::max(f.lat_interval, f.lon_interval);
  if (hi > lo * kMaxIntervalRatio) return false;
  // The corners span the points and profiles at their intervals, so that the
  // grid the corners describe holds what the records give.
  auto count_fits = [](double span, double interval, int count) {
    return std::isfinite(span) && std::fabs(span / interval + 1 - count) < 0.5;
  };
  return count_fits(f.box[3] - f.box[1], f.lat_interval, f.points) &&
         count_fits(f.box[2] - f.box[0], f.lon_interval, f.profiles);
}

bool dted_records_fit(DtedFile& f) {
  if (!f.fp || std::fseek(f.fp, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.fp);
  const long long need = f.first_offset + static_cast<long long>(f.profiles) * (2LL * f.points + 12);
  return size >= 0 && need <= size && std::fseek(f.fp, f.first_offset + 8, SEEK_SET) == 0;
}

void dted_close(DtedFile* f) {
  if (f && f->fp) {
    std::fclose(f->fp);
    f->fp = nullptr;
  }
}

int dted_read_profile(DtedFile& f, int p, int n, int16_t* values) {
  if (f.profile != p || f.index >= f.profiles) {
    // Records follow each other by profile number: the one wanted is found
    // by its offset.
    const int index = p - f.first_profile;
    if (index < 0 || index >= f.profiles) {
      std::fill(values, values + n, kMissingPoint);
      return 0;
    }
    if (std::fseek(f.fp, f.first_offset + static_cast<long>(index) * f.record_length, SEEK_SET) != 0 ||
        !read_data_header(f))
      return -1;
    f.index = index;
  }
  std::vector<unsigned char> raw(static_cast<size_t>(2 * f.points + 4));
  if (std::fread(raw.data(), 1, raw.size(), f.fp) != raw.size()) return -1;
  std::fill(values, values + n, kMissingPoint);
  for (int i = 0; i < f.points; ++i) {
    const int at = f.first_point + i;
    if (at < 0 || at >= n) continue;
    uint16_t u = static_cast<uint16_t>((raw[static_cast<size_t>(2 * i)] << 8) | raw[static_cast<size_t>(2 * i + 1)]);
    int16_t v;
    if (u == 0xFFFF) v = kMissingPoint;
    else if (u & 0x8000) v = static_cast<int16_t>(-(u & 0x7FFF));
    else v = static_cast<int16_t>(u);
    values[at] = v;
  }
  ++f.index;
  if (f.index >= f.profiles) {
    ++f.profile;
  } else if (!read_data_header(f)) {
    return -1;
  }
  return 0;
}

int dted_fill_row(DtedFile& f, int r, int points, int columns, int32_t* row) {
  const int k = interp.k;
  auto cell = [](int v) { return v == kMissingPoint ? GRID_NODATA_INT : v; };
  std::fill(row, row + columns, GRID_NODATA_INT);
  const int n = std::min(points, columns);
  auto difference = [&]() {
    for (int i = 0; i < points; ++i) interp.diff[static_cast<size_t>(i)] = interp.next[static_cast<size_t>(i)] - interp.current[static_cast<size_t>(i)];
  };
  if (k <= 1) {
    if (dted_read_profile(f, f.first_profile + r, points, interp.current.data()) != 0) return -1;
    for (int i = 0; i < n; ++i) row[i] = cell(interp.current[static_cast<size_t>(i)]);
    return 0;
  }
  if (r == 0) {
    if (dted_read_profile(f, f.first_profile, points, interp.current.data()) != 0 ||
        dted_read_profile(f, f.first_profile + 1, points, interp.next.data()) != 0)
      return -1;
    difference();
    for (int i = 0; i < n; ++i) row[i] = cell(interp.current[static_cast<size_t>(i)]);
    return 0;
  }
  if (r % k == 0) {
    interp.current = interp.next;
    for (int i = 0; i < n; ++i) row[i] = cell(interp.current[static_cast<size_t>(i)]);
    if (r < columns - 1) {
      if (dted_read_profile(f, f.first_profile + r / k + 1, points, interp.next.data()) != 0) return -1;
      difference();
    }
    return 0;
  }
  const double t = static_cast<double>(r % k) / k;
  for (int i = 0; i < n; ++i) {
    const int a = interp.current[static_cast<size_t>(i)], b = interp.next[static_cast<size_t>(i)];
    if (a == kMissingPoint || b == kMissingPoint) continue;
    row[i] = a + static_cast<int32_t>(std::trunc(t * interp.diff[static_cast<size_t>(i)]));
  }
  return 0;
}

int dted_to_scratch(const char* path, const char* scratch) {
  auto f = dted_open(path);
  if (!f) {
    meschrC(path, 0);
    nonftlC("Unable to open input DTED file: %1%", 0);
    return -1;
  }
  // Its profiles are not all there: nothing is sized from the geometry.
  if (f->records_short) {
    dted_close(f.get());
    nonftlC("Read error", 0);
    return -1;
  }
  const double cs = std::min(f->lat_interval, f->lon_interval);
  const double tbox[4] = {f->box[0] - cs / 2, f->box[1] - cs / 2, f->box[2] + cs / 2, f->box[3] + cs / 2};
  const double width = tbox[2] - tbox[0];
  double sbox[4] = {tbox[2], tbox[1], tbox[2] + width, tbox[3]};
  const double pair[2] = {cs, cs};
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  int layer = CellLyrCreate(scratch, 3, 1, &desc, pair, sbox);
  if (layer < 0) {
    dted_close(f.get());
    failed_grid("Could not create grid %1%", scratch);
    return -1;
  }
  int status = 0;
  std::vector<int32_t> row;
  if (WindowSet(sbox, pair, sbox) != 0) {
    nonftlC("Could not set window", 0);
    status = -1;
  }
  const int cols = status == 0 ? WindowCols() : 0, rows = status == 0 ? WindowRows() : 0;
  if (status == 0) {
    // Fewer than two profiles leave no step to interpolate over: one row
    // per profile then.
    interp.k = f->profiles > 1 ? std::max(1, (rows - 1) / (f->profiles - 1)) : 1;
    try {
      interp.current.assign(static_cast<size_t>(f->points), kMissingPoint);
      row.resize(static_cast<size_t>(cols));
      if (interp.k >= 2) {
        interp.next.assign(static_cast<size_t>(f->points), kMissingPoint);
        interp.diff.assign(static_cast<size_t>(f->points), 0);
      }
    } catch (const std::bad_alloc&) {
      nonftlC("Could not allocate memory", 0);
      status = -1;
    }
  }
  if (status == 0) {
    ProgressStart("Converting... ", 20, rows);
    for (int r = 0; r < rows; ++r) {
      ProgressPercent(r);
      if (dted_fill_row(*f, r, f->points, cols, row.data()) != 0) {
        nonftlC("Read error", 0);
        status = -1;
        break;
      }
      if (PutWindowRow(layer, r, row.data()) != 0) {
        failed_grid("Write error", scratch);
        status = -2;
        break;
      }
    }
    ProgressEnd();
  }
  dted_close(f.get());
  // Rows wait in the library's buffer: a write can fail at the close.
  const int closed = convert::finish_output_grid(layer, scratch, status, -2);
  if (closed != 0 && status == 0) failed_grid("Write error", scratch);
  status = closed != 0 ? -1 : 0;
  interp.reset();
  WindowClear();
  return status;
}

void DTEDPRJ(const char* grid, int length, int& status) {
  // The projection file GEOGRAPHIC, units DS (seconds), z-units METERS,
  // spheroid and datum WGS84, through the routine-style projection writer.
  std::string name = f772c(grid, length);
  status = dted_projection_write(name.c_str());
}

int dted_write_prj(const char* grid) {
  int status = 0;
  DTEDPRJ(grid, static_cast<int>(std::strlen(grid)), status);
  return status;
}

int DtedToGrid(const char* input, const char* output) {
  GridIOInit();
  char scratch[256];
  if (CellLyrScratchName(scratch) != 0) return -1;
  if (dted_to_scratch(input, scratch) != 0) return -1;
  const double no_box[4] = {999999, 999999, -999999, -999999};
  int status = 0;
  if (GridRotate(scratch, output, -90, 0, no_box) != 0) {
    failed_grid("Could not rotate grid %1%", output);
    status = -1;
  } else if (dted_write_prj(output) != 0) {
    meschrC(output, 0);
    nonftlC("Could not create PRJ file for grid %1%", 0);
    status = -1;
    // The new grid is in, but without its coordinate system: it goes, and
    // the grid it replaced comes back.
    outputs_discard();
  }
  CellLyrDelete(scratch);
  return status;
}

void dtedgridC(const char* input, int inlen, const char* output, int outlen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen);
  status = DtedToGrid(in.c_str(), out.c_str());
}

void DTEDGRID() {
  char input[128], output[128];
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGEND();
  MESIAM("DTEDGRID", 8);
  MESCHR(input, 128, 0);
  INFORM("Converting %1% to Grid...", 25, 0);
  int status = 0;
  dtedgridC(input, 128, output, 128, status);
}
