// Entry routine of the census reader program and the polygon part of its
// worker: polygon locations become label points with an XCODE table, and
// the polygon-related record files become tables defined from templates.
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "census/census_files.h"
#include "census/census_internal.h"
#include "census/tollan_internal.h"
#include "host/run.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

using namespace census;

namespace census {

// Turns the polygon files named in fixed-width argument slots into a coverage, then hands the same
// slots to the landmark part. TGRPNT runs each part whose coverage name is filled in and
// afterwards keeps or discards the outputs of the run. polygon_part writes a label point and an
// XCODE row per location record, then has table_file copy the lines of the other record files into
// tables defined from templates. Rows go through write_row and failure messages through
// write_failed, whose flag keeps TGRPNT from reporting a write error twice.
void open_template(const char* defname, int& table) {
  char expanded[128], dir[128], owner[8], name[32];
  ANAME(defname, static_cast<int>(std::strlen(defname)), expanded, 128, -7);
  TAVPTH(expanded, 128, dir, 128, owner, 8, name, 32);
  int nrec = 0, status = 0;
  tavinf defs;
  TAVOPN(name, 32, dir, 128, owner, 8, 1, table, nrec, defs, status);
  if (status != 0) {
    table = 0;
    // The name has to be pushed first, since informC puts it in place of %1%.
    push(name, 32);
    informC("%1%", 0);
    errorC("Cannot open TIGER template file", 0);
  }
}

int define_table(const CoverTables& ct, const char* suffix, const char* defname, bool rename, int& table) {
  int templ = 0, status = 0;
  open_template(defname, templ);
  char name[32];
  c2f77(ct.prefix + "." + suffix, name, 32);
  TAVDEF(name, 32, ct.dir, 128, ct.owner, 8, templ, table, status);
  TAVCLS(templ);
  if (status != 0) {
    table = 0;
    return status;
  }
  if (rename) {
    char from[32], to[32];
    c2f77("TIGER", from, 32);
    c2f77(ct.prefix, to, 32);
    int s = 0;
    CNITEM(table, from, 32, to, 32, s);
  }
  return 0;
}

int write_row(int table, int rec, int32_t id, bool with_id, const std::string& line, int chars) {
  int nitems = 0, reclen = 0;
  TAVFTI(table, nitems, reclen);
  // Table 0 is what define_table leaves after a failure. polygon_part and table_file do not test
  // for it, so the -1 here is how their loops find out.
  if (table == 0 || reclen <= 0) return -1;
  std::vector<char> row(static_cast<size_t>(reclen), ' ');
  size_t at = 0;
  if (with_id) {
    uint32_t u = static_cast<uint32_t>(id);
    // The id goes in lowest byte first: 258 becomes the bytes 2, 1, 0, 0. The text then starts at
    // offset 4.
    for (int i = 0; i < 4 && i < reclen; ++i) row[static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
    at = 4;
  }
  size_t n = std::min(line.size(), static_cast<size_t>(chars));
  // Both limits apply: after an id, a 60-character line with chars 44 gives 44 characters in a
  // 48-byte record but 36 in a 40-byte one. Bytes not reached stay blank.
  if (at < row.size()) std::memcpy(row.data() + at, line.data(), std::min(n, row.size() - at));
  int status = 0;
  TAVPUT(table, rec, row.data(), status);
  if (status != 0) run_output_write_failed();
  return status;
}

// Set by write_failed and cleared by TGRPNT as a run starts; being static, it would otherwise
// carry over into a second call in the same process.
bool& write_reported() {
  static bool reported = false;
  return reported;
}

void write_failed(const char* message) {
  std::string text = message;
  if (FeatWriteError() != 0) text += std::string(": ") + std::strerror(FeatWriteError());
  nonftlC(text.c_str(), 0);
  write_reported() = true;
  run_output_write_failed();
}

}  // namespace census

namespace {

// Slots are counted from 1 and lie end to end: with length 128, slot 3 starts at offset 256.
std::string arg(const char* names, int length, int k) { return f772c(names + (k - 1) * length, length); }

// Rows of an optional file: one per line, its first `chars` characters.
struct TableFile {
  int arg;
  const char* before;
  const char* open_fail;
  const char* templ;
  const char* suffix;
  int chars;
  const char* write_fail;
  bool rename;
};

// The leading number is the slot in names that holds the file, the later one how many characters
// of each line are kept. Entries ending in false keep the item names of their template.
const TableFile kOptional[] = {
    {4, nullptr, "Cannot open TIGER Polygon Area Codes file", "TIGERA.DEF", "TYPEA", 98, "Error writing TYPEA file", true},
    {5, nullptr, "Cannot open TIGER Range file", "TIGERR.DEF", "TYPER", 46, "Error writing TYPER file", true},
    {6, "Reading TIGER type 9 records...", "Cannot open TIGER Type 9 file", "TIGER9.DEF", "TYPE9", 88,
     "Error writing Type 9 file", false},
    {7, "Reading TIGER type C records...", "Cannot open TIGER Type C file", "TIGERC.DEF", "TYPEC", 112,
     "Error writing Type C file", false},
    {8, "Reading TIGER type S records...", "Cannot open TIGER Type S file", "TIGERS.DEF", "TYPES", 120,
     "Error writing Type S file", false},
};

// Open the file; false (with its message) when it cannot be opened.
bool table_file(const CoverTables& ct, const std::string& file, const TableFile& tf) {
  if (tf.before) informC(tf.before, 0);
  int unit = 0;
  if (census_open(file, unit) != 0) {
    nonftlC(tf.open_fail, 0);
    return false;
  }
  int table = 0;
  define_table(ct, tf.suffix, tf.templ, tf.rename, table);
  std::string line;
  for (int k = 1; census_read(unit, line) == 0; ++k) {
    // A failed row ends this table only: the function still returns true, so the files after it
    // are tried.
    if (write_row(table, k, 0, false, line, tf.chars) != 0) {
      write_failed(tf.write_fail);
      break;
    }
  }
  census_close(unit);
  TAVCLS(table);
  return true;
}

// The polygon part; false when the run is to stop (the landmark part
// included).
bool polygon_part(const char* names, int length) {
  std::string cover = arg(names, length, 1);
  int unit = 0;
  if (census_open(arg(names, length, 2), unit) != 0) {
    nonftlC("Cannot open TIGER Polygon Location file", 0);
    return false;
  }
  int status = 0;
  COVCRE(cover.c_str(), static_cast<int>(cover.size()), status);
  if (status != 0) {
    census_close(unit);
    nonftlC("Cannot create coverage", 0);
    return false;
  }
  run_output_created(cover, true);
  CoverTables ct = cover_tables(cover.c_str(), static_cast<int>(cover.size()));
  int xcode = 0;
  define_table(ct, "XCODE", "TIGERP.DEF", true, xcode);
  std::string line;
  int n = 0;
  while (census_read(unit, line) == 0) {
    ++n;
    // Columns count from 1, so the latitude in columns 36 to 44 is the last field kept.
    std::string rec = line.substr(0, std::min<size_t>(line.size(), 44));
    long long lon = 0, lat = 0;
    if (!read_held_int(rec, 26, 10, lon) || !read_held_int(rec, 36, 9, lat)) {
      nonftlC("error in tgrpnt, exiting", 0);
      census_close(unit);
      TAVCLS(xcode);
      COVCLS(cover.c_str(), static_cast<int>(cover.size()));
      return false;
    }
    // The file holds millionths: -98500000 becomes -98.5.
    double xy[2] = {static_cast<double>(lon) / 1000000.0, static_cast<double>(lat) / 1000000.0};
    // n serves as point number, row number and stored id, which ties each label point to its XCODE
    // row.
    PUTPNT(n, xy);
    if (write_row(xcode, n, n, true, rec, 44) != 0) {
      write_failed("Error writing XCODE file");
      break;
    }
  }
  census_close(unit);
  TAVCLS(xcode);
  COVCLS(cover.c_str(), static_cast<int>(cover.size()));
  EXTCOV(cover.c_str(), static_cast<int>(cover.size()), 4, status);
  if (status != 0) {
    write_failed("Error writing BND and TIC files");
  }

  // Type I is required; the others follow when named.
  const TableFile typei{3, nullptr, "Cannot open TIGER Area Boundaries file", "TIGERI.DEF", "TYPEI", 52,
                        "Error writing TYPEI file", true};
  if (!table_file(ct, arg(names, length, 3), typei)) return false;
  for (const auto& tf : kOptional) {
    std::string file = arg(names, length, tf.arg);
    // The result is not used: an optional file that cannot be opened costs its own table and does
    // not stop the run.
    if (!file.empty()) table_file(ct, file, tf);
  }
  return true;
}

}  // namespace

void TGRPNT(const char* names, int length, int& status) {
  status = 0;
  // A run that stops (an unreadable coordinate, a missing type I file, a
  // fatal message) leaves no coverage behind; the landmark part ending early
  // on a missing or unreadable landmark file keeps what was made.
  run_outputs_begin();
  FeatWriteErrorReset();
  write_reported() = false;
  if (!arg(names, length, 1).empty() && !polygon_part(names, length)) {
    status = -1;
    run_outputs_discard();
    return;
  }
  if (!arg(names, length, 9).empty()) {
    const int part = landmark_part(names, length);
    // A nonzero result sets status, but only kLandmarkStopped discards the outputs, and then the
    // polygon coverage made earlier in the run goes too.
    if (part != 0) status = -1;
    if (part == kLandmarkStopped) {
      run_outputs_discard();
      return;
    }
  }
  // A table file whose last rows failed to reach it as it was closed.
  if (FeatWriteError() != 0 && !write_reported()) {
    status = -1;
    write_failed("Error writing coverage files");
  }
  run_outputs_keep();
}

int tollan() {
  AENTER();
  ARGRCV();
  // The rows of the array are contiguous, which lets TGRPNT read them as one block of
  // 128-character slots.
  char names[11][128];
  for (auto& n : names) ARGRCH(n, 128);
  ARGEND();
  int status = 0;
  TGRPNT(&names[0][0], 128, status);
  AEXIT();
  return 0;
}
