// GRIDMOSS: an integer grid written as a MOSS export, a description file
// "<name>.dat" (map, projection, geometry and the subjects of the value
// attribute table) and a cell file "<name>.ex" of one line per cell.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "convert/moss.h"
#include "convert/projection_hooks.h"
#include "host/run.h"
#include "vkbase/messages.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"
#include "vkbase/run_outputs.h"

// Strips one lower-case suffix at most, so that "soil", "soil.ex" and "soil.dat" all lead to the
// same pair of files; "soil.dat.ex" becomes "soil.dat". A null name gives an empty base.
std::string moss_base_name(const char* output) {
  std::string s(output ? output : "");
  if (s.ends_with(".ex")) s.resize(s.size() - 3);
  else if (s.ends_with(".dat")) s.resize(s.size() - 4);
  return s;
}

// Codes without a case, 8 and 10 among them, become "UNKNOWN". GridToMoss compares against that
// exact word to decide whether to write the projection section, so the spelling must match in both
// places.
void moss_projection_name(int code, std::string& short_name, std::string& long_name) {
  switch (code) {
    case 1: short_name = "UTM"; break;
    case 2: short_name = "STATEPLANE"; break;
    case 3: short_name = "ALBERS"; break;
    case 4: short_name = "LAMBERT CO"; break;
    case 5: short_name = "MERCATOR"; break;
    case 6: short_name = "POLAR"; break;
    case 7: short_name = "POLYCONIC"; break;
    case 9: short_name = "TRANSVERSE"; break;
    case 11: short_name = "LAMBERT_AZIMUTHAL"; break;
    case 12: short_name = "AZIMUTHAL"; break;
    case 13: short_name = "GNOMONIC"; break;
    case 14: short_name = "ORTHOGRAPHIC"; break;
    case 15: short_name = "PERSPECTIVE"; break;
    case 16: short_name = "SINUSOIDAL"; break;
    case 17: short_name = "EQUIRECTANGULAR"; break;
    case 18: short_name = "MILLER"; break;
    case 19: short_name = "GRINTEN"; break;
    case 29: short_name = "ROBINSON"; break;
    default: short_name = "UNKNOWN"; break;
  }
  long_name = code == 4 ? "LAMBERT CONFORMAL CONIC" : short_name;
}

// Splits a packed DDDMMSS angle: 453015 gives 45, 30 and 15, hence 45 + 30/60 + 15/3600 =
// 45.5041667. Truncation goes toward zero, so all three parts carry the sign of the input and
// -453000 gives -45.5.
double moss_dms_degrees(double packed) {
  const double d = std::trunc(packed / 10000);
  const double m = std::trunc((packed - d * 10000) / 100);
  const double s = std::trunc(packed - d * 10000 - m * 100);
  return d + m / 60 + s / 3600;
}

// The projection code decides how the value is read. Of the codes for which moss_write_parameters
// prints angles, only 29 takes the radian branch; there a value of pi/2 gives 90.
double moss_angle_degrees(int code, double value) {
  // Code 10 and the codes above 20 hold their angles in radians once read;
  // the others keep them packed.
  if (code == 10 || code > 20) return value * 180.0 / std::acos(-1.0);
  return moss_dms_degrees(value);
}

// Each label and its field width add up to 62 characters, so the numbers line up on the right: "
// LONGITUDE" is 10 characters and takes 52, " LATITUDE" is 9 and takes 53. A changed label needs
// its width changed by the same amount. The array p must hold at least 11 values, because code 29
// reads parameters 10 and 11.
void moss_write_parameters(std::FILE* f, int code, int zone, const double* p) {
  // Parameters are numbered from 1 in the calls below, and the lambdas shift them to the
  // zero-based array. Use deg for angles and val for lengths and factors, which must not be
  // unpacked.
  auto deg = [&](int n) { return moss_angle_degrees(code, p[n - 1]); };
  auto val = [&](int n) { return p[n - 1]; };
  auto falses = [&](int e, int n) {
    std::fprintf(f, " FALSE EASTING%48.7f\n", val(e));
    std::fprintf(f, " FALSE NORTHING%47.7f\n", val(n));
  };
  switch (code) {
    case 1:
      // A zone's parameters 3 and 4 are not angles: its central meridian
      // and the equator stand in their place. Without a zone they hold the
      // point that selects it.
      if (zone >= 1 && zone <= 60) {
        // The central meridian follows from the zone number: zone 1 gives -177, zone 33 gives 15
        // and zone 60 gives 177 degrees.
        std::fprintf(f, " LONGITUDE%52.7f\n", 6.0 * zone - 183.0);
        std::fprintf(f, " LATITUDE%53.7f\n", 0.0);
      } else {
        std::fprintf(f, " LONGITUDE%52.7f\n", deg(3));
        std::fprintf(f, " LATITUDE%53.7f\n", deg(4));
      }
      break;
    case 3: case 4:
      std::fprintf(f, " LATITUDE OF 1ST STANDARD PARALLEL%28.7f\n", deg(3));
      std::fprintf(f, " LATITUDE OF 2ND STANDARD PARALLEL%28.7f\n", deg(4));
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(5));
      std::fprintf(f, " LATITUDE ORIGIN OF PROJECTION%32.7f\n", deg(6));
      falses(7, 8);
      break;
    case 5: case 6:
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(5));
      std::fprintf(f, " LATITUDE OF TRUE SCALE%39.7f\n", deg(6));
      falses(7, 8);
      break;
    case 7:
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(5));
      std::fprintf(f, " LATITUDE OF PROJECTION'S ORIGIN%30.7f\n", deg(6));
      falses(7, 8);
      break;
    case 9:
      std::fprintf(f, " SCALE FACTOR AT CENTRAL MERIDIAN%29.7f\n", val(3));
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(5));
      std::fprintf(f, " LATITUDE OF ORIGIN%43.7f\n", deg(6));
      falses(7, 8);
      break;
    case 11: case 12: case 13: case 14:
      std::fprintf(f, " RADIUS OF THE SPHERE OF REFERENCE%28.7f\n", val(1));
      std::fprintf(f, " LONGITUDE OF CENTRAL OF PROJECTION%27.7f\n", deg(5));
      std::fprintf(f, " LATITUDE OF CENTER OF PROJECTION%29.7f\n", deg(6));
      falses(7, 8);
      break;
    case 15:
      std::fprintf(f, " RADIUS OF THE SPHERE OF REFERENCE%28.7f\n", val(1));
      std::fprintf(f, " HEIGHT OF PERSPECTIVE POINT ABOVE SPHERE%21.7f\n", val(3));
      std::fprintf(f, " LONGITUDE OF CENTRAL OF PROJECTION%27.7f\n", deg(5));
      std::fprintf(f, " LATITUDE OF CENTER OF PROJECTION%29.7f\n", deg(6));
      falses(7, 8);
      break;
    case 16: case 17: case 18: case 19:
      std::fprintf(f, " RADIUS OF THE SPHERE OF REFERENCE%28.7f\n", val(1));
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(5));
      falses(7, 8);
      break;
    case 29:
      // This projection keeps its central meridian in parameter 3 and its false origin in 10 and
      // 11, unlike the cases above that use 5, 7 and 8.
      std::fprintf(f, " LONGITUDE OF CENTRAL MERIDIAN%32.7f\n", deg(3));
      falses(10, 11);
      break;
    default:
      break;
  }
}

std::string moss_date_line(int day, int month, int year) {
  char buf[128];
  // A one-digit day is followed by one more blank than a two-digit day, which keeps SOURCE in the
  // same column.
  if (day < 10) std::snprintf(buf, sizeof buf, " DATE%12d/%d/%d            SOURCE QOR/TAVO GRID\n", month, day, year - 1900);
  else std::snprintf(buf, sizeof buf, " DATE%12d/%d/%d           SOURCE QOR/TAVO GRID\n", month, day, year - 1900);
  return buf;
}

// Appends to out without clearing it, so the caller can gather a whole row of cells before
// writing.
void moss_cell_line(std::string& out, int row, int col, int value) {
  // "%5d%5d%5d", except that a field that fills its five columns gets a blank
  // before it, so that wide numbers never fuse with their neighbour.
  char buf[16];
  const int v[3] = {row, col, value};
  for (int i = 0; i < 3; ++i) {
    int n = std::snprintf(buf, sizeof buf, "%5d", v[i]);
    // For row 1, column 12 and value -9999 the fields are "    1", "   12" and "-9999". The last
    // has no leading blank of its own, so one is added and the line reads "    1   12 -9999"; a
    // value of 1234 would need none. The first field has no neighbour to its left and is exempt.
    if (i > 0 && n >= 5 && buf[0] != ' ') out += ' ';
    out.append(buf, static_cast<size_t>(n));
  }
  out += '\n';
}

int GridToMoss(const char* input, const char* output) {
  const std::string base = moss_base_name(output);
  const std::string dat = base + ".dat", ex = base + ".ex";
  // Both files are written under temporary names and take theirs together
  // when whole; older files of those names stay till then.
  std::string ex_staged, dat_staged;
  std::FILE* cells = output_open(ex, ex_staged, "w");
  // The reason is saved before returning, as later calls may overwrite errno. The finish lambda
  // does not exist yet, so this exit and the next one clean up by hand.
  if (!cells) return convert::output_error() = errno, -2;
  std::FILE* desc = output_open(dat, dat_staged, "w");
  if (!desc) {
    convert::output_error() = errno;
    std::fclose(cells);
    output_abandon(ex_staged);
    return -2;
  }
  // Stays negative until the grid is open, which tells finish whether there is a layer to close.
  int layer = -1;
  // The one way out once both files are open: it closes them, then commits or abandons the staged
  // names, and passes the final status back. Any return added below must go through it, or the
  // streams, the temporary files and the layer are left behind.
  auto finish = [&](int status) {
    // The error flags have to be read before fclose, after which the streams no longer exist. The
    // results of fclose count too, because buffered output may be flushed only then and a full
    // disk can first show up there. An earlier failure status is kept rather than replaced by -7.
    bool bad = std::ferror(cells) || std::ferror(desc);
    if (bad) convert::output_error() = errno;
    if (std::fclose(cells) != 0) bad = true, convert::output_error() = errno;
    if (std::fclose(desc) != 0) bad = true, convert::output_error() = errno;
    if (status == 0 && bad) status = -7;  // a file that could not be written whole
    // Committing comes after both closes, so the files are complete when they take their names.
    // The description file is committed only if the cell file was.
    if (status == 0 && !(output_commit(ex_staged) && output_commit(dat_staged)))
      status = -2, convert::output_error() = errno;
    if (status != 0) {
      output_abandon(ex_staged);
      output_abandon(dat_staged);
    }
    if (layer >= 0) CellLyrClose(layer);
    return status;
  };
  GridIOInit();
  convert::InputGrid grid;
  if (int rc = convert::open_input_grid(input, grid); rc != 0) return finish(rc);
  layer = grid.layer;
  const int type = grid.type;
  const std::string& name = grid.name;
  double* const box = grid.box;
  double* const cs = grid.cs;
  std::vector<int32_t> row;
  int cols = 0, rows = 0;
  if (int rc = convert::window_row_buffer(box, cs, row, cols, rows); rc != 0) return finish(rc);
  int projection = 45, zone = 0, units = 2;
  double params[15] = {};
  // A grid whose projection cannot be read falls back to code 45, which has no name and so drops
  // the projection section, and to units 2, which leaves the area unscaled. Both are set again
  // because the failed call may have altered them.
  if (grid_projection_read(name.c_str(), projection, zone, units, params) < 0) projection = 45, units = 2;
  double area = cs[1] * cs[0];
  // Square feet become square metres, the unit the acre and hectare divisions below expect. A cell
  // of 100 by 100 feet gives 10000 * 0.0929 = 929 square metres, about 0.23 acres.
  if (units == 1) area *= 0.0929;
  std::string short_name, long_name;
  moss_projection_name(projection, short_name, long_name);
  int table = -1;
  // A grid whose value attribute table cannot be opened ends with the same status as one that
  // cannot be opened itself.
  if (VatOpen(name.c_str(), 1, &table) != 0) return finish(-1);
  const int subjects = VatNRecords(table);
  // Used only in the text of the description; the file names keep the case the caller gave.
  const std::string upper = convert::upper(base);
  int day = 0, month = 0, year = 0;
  IDATEF(day, month, year);
  std::fprintf(desc, "DESC %s HE PR SU\n\n", upper.c_str());
  std::fprintf(desc, " EXPOSED   MAP %s\n", upper.c_str());
  std::fprintf(desc, " DESCRIPTION \n");
  std::fprintf(desc, " STUDY AREA                       PROJECTION %s\n", short_name.c_str());
  std::fputs(moss_date_line(day, month, year).c_str(), desc);
  std::fprintf(desc, " TYPE      7   DISCRETE           SUBJECTS%9d\n", subjects);
  std::fprintf(desc, " CELL HEIGHT%19.7f   CELL WIDTH%23.7f\n", cs[1], cs[0]);
  std::fprintf(desc, " NUMBER OF ROWS%16d   NUMBER OF COLUMNS%16d\n", rows, cols);
  std::fprintf(desc, " CELL ACRES%20.7f   CELL HECTARES%20.7f\n", area / 4047, area / 10000.137);
  // The box is held as west, south, east, north, so the upper bounds are elements 3 and 2 and the
  // lower ones 1 and 0.
  std::fprintf(desc, " MBR: NORTH%20.7f   EAST%29.7f\n", box[3], box[2]);
  std::fprintf(desc, "      SOUTH%20.7f   WEST%29.7f\n\n\n", box[1], box[0]);
  if (short_name != "UNKNOWN") {
    std::fprintf(desc, "         MAP PROJECTION\n\n");
    std::fprintf(desc, "  #%2d %s\n", projection, long_name.c_str());
    std::fprintf(desc, "     COORDINATE UNITS ARE: %s\n", units == 1 ? "FEET" : "METERS");
    std::fprintf(desc, " VALUES OF ENTERED PARAMETERS\n");
    std::fprintf(desc, " ----------------------------\n");
    moss_write_parameters(desc, projection, zone, params);
    std::fprintf(desc, "\n");
  }
  std::fprintf(desc, "%6d SUBJECTS IN MAP %s\n", subjects, upper.c_str());
  std::fprintf(desc, "    ID          VALUE    FREQUENCY   SUBJECT\n");
  // Table records count from 1, and the ID column is this record number, not the cell value.
  for (int i = 1; i <= subjects; ++i) {
    int value = 0, count = 0;
    VatVvalueGet(table, i, &value);
    VatCvalueGet(table, i, &count);
    std::fprintf(desc, " %5d%15.4f%13.1f\n", i, static_cast<double>(static_cast<float>(value)),
                 static_cast<double>(static_cast<float>(count)));
  }
  VatClose(table);
  if (type == 1) {
    std::string line;
    // Each row is built in memory and written with one call. The result of fwrite is not tested
    // here because the stream remembers an error, which finish picks up as -7.
    for (int r = 0; r < rows; ++r) {
      if (GetWindowRow(layer, r, row.data()) != 0) return finish(-6);
      line.clear();
      for (int c = 0; c < cols; ++c) {
        int32_t v = row[static_cast<size_t>(c)];
        // Rows and columns count from 1 in the cell file, and a missing cell is written as -9999
        // instead of the grid's internal marker.
        moss_cell_line(line, r + 1, c + 1, v == GRID_NODATA_INT ? -9999 : v);
      }
      std::fwrite(line.data(), 1, line.size(), cells);
    }
  }
  return finish(0);
}

void gridmossC(const char* input, int inlen, const char* output, int outlen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen);
  status = GridToMoss(in.c_str(), out.c_str());
}

void GRIDMOSS() {
  char input[128], output[128];
  ARGRCH(input, 128);
  ARGRCH(output, 128);
  ARGRGR();
  ARGEND();
  MESIAM("GRIDMOSS", 8);
  int status = 0;
  gridmossC(input, 128, output, 128, status);
  // Every nonzero status of GridToMoss needs an entry here. The two marked true, -2 and -7, are
  // those for which it stores errno in output_error.
  convert::report_status(status, {{-1, "Unable to open input grid %1%", input},
                                  {-2, "Unable to create MOSS file %1%", output, true},
                                  {-3, "Unable to read BND from grid %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "GRID read error", nullptr},
                                  {-7, "Unable to write MOSS file %1%", output, true}});
}
