// Census records of label points found through the XCODE table: type 7
// (point landmarks) and type P (polygon locations), and type 8 with the
// area landmarks it adds to file 7.
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "census/census_files.h"
#include "census/census_internal.h"
#include "vkbase/hash.h"
#include "vkbase/messages.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

using namespace census;

namespace {

// Start bytes include the four that precede the census columns, so LAND at byte 15 is column 11.
const ItemPos kLandmarkItems[] = {{"RT", 5},      {"VERSION", 6}, {"STATE", 10}, {"COUNTY", 12},
                                  {"LAND", 15},   {"SOURCE", 25}, {"CFCC", 26},  {"LANAME", 29}};
const ItemPos kPolygonItems[] = {{"RT", 5},     {"VERSION", 6}, {"STATE", 10},
                                 {"COUNTY", 12}, {"CENID", 15},  {"POLYID", 20}};

// What differs between the type 7 and type P writers.
struct PointLayout {
  const ItemPos* items;
  int nitems;
  char type;    // file suffix
  int copy;     // columns 1..copy are row bytes 5..copy+4
  int lon_col;  // longitude (10 columns) and latitude (9) after it
  int length;   // record length
};

// Writes one record per label point: the user-id leads through the index to an XCODE row, whose
// leading columns are copied and followed by the label's own coordinates. A point that POSINX
// cannot place is reported and skipped; later failures stop the loop with status -1.
void label_records(const PointLayout& pl, const char* cover, int coverlen, const char* base, int baselen,
                   int& status) {
  int lab = 0, npts = 0, one = 1, three = 3;
  LABOPN(lab, cover, coverlen, one, three, status);
  if (status != 0) {
    push(cover, coverlen);
    nonftlC("Error opening LAB file in coverage %1%", 0);
    status = -1;
    return;
  }
  LABREC(lab, npts);
  int table = 0, cursor = 0, s = 0;
  if (!open_code_table(cover, coverlen, "XCODE", table, cursor)) {
    LABCLS(lab);
    status = -1;
    return;
  }
  int unit = 0;
  auto close_all = [&] {
    census_close(unit);
    TAVCLS(table);
    LABCLS(lab);
    CLSINX(cursor);
  };
  if (!check_items(table, pl.items, pl.nitems, "XCODE")) {
    close_all();
    status = -1;
    return;
  }
  std::string name = census_name(base, baselen, pl.type);
  if (census_create(name, unit) != 0) {
    census_create_failed("Error creating TIGER file %1%", name);
    close_all();
    status = -1;
    return;
  }
  std::vector<char> row(TAV_MAXREC);
  std::vector<char> rec(static_cast<size_t>(pl.length));
  status = 0;
  for (int i = 0; i < npts; ++i) {
    labrec l;
    int recno = 0;
    LABRD(lab, recno, l, s);
    if (s != 0) {
      push(cover, coverlen);
      nonftlC("Error reading label point from cover %1%", 0);
      status = -1;
      break;
    }
    double key = l.userid;
    POSINX(cursor, key, nullptr, 0, s);
    if (s != 0) {
      mesintC(l.userid);
      nonftlC("Label point with user-id %1% has no .XCODE record", 0);
      continue;
    }
    int xrec = 0;
    // Takes the first entry for the user-id without looking at its record type, unlike GETACD;
    // with duplicate ids the other rows are not read.
    GETINX(cursor, key, nullptr, 0, xrec, s);
    if (s != 0) {
      mesintC(l.userid);
      nonftlC("Error getting .XCODE record number for label point with user-id %1%", 0);
      status = -1;
      break;
    }
    std::memset(row.data(), ' ', row.size());
    TAVGET(table, xrec, row.data(), s);
    if (s != 0) {
      mesintC(l.userid);
      nonftlC("Unable to read XCODE for user-id %1%", 0);
      status = -1;
      break;
    }
    // An index entry that does not match its row would give the point another one's attributes.
    if (!INXROW(cursor, row.data(), static_cast<int>(row.size()), key, nullptr, 0)) {
      meschrC(INXFILE(cursor).c_str(), 0);
      mesintC(l.userid);
      nonftlC("Index %1% is damaged: its entry for user-id %2% names another row", 0);
      status = -1;
      break;
    }
    std::memset(rec.data(), ' ', rec.size());
    std::memcpy(rec.data(), row.data() + 4, static_cast<size_t>(pl.copy));
    put_coordinate(rec.data(), pl.lon_col, 10, l.x);
    put_coordinate(rec.data(), pl.lon_col + 10, 9, l.y);
    if (census_write(unit, rec.data(), pl.length) != 0) {
      status = -1;
      break;
    }
  }
  close_all();
}

}  // namespace

// The 54 copied columns and 19 of coordinates end at column 73; column 74 stays blank from the
// fill in label_records.
void TIGFL7(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  const PointLayout pl{kLandmarkItems, 8, '7', 54, 55, 74};
  label_records(pl, cover, coverlen, base, baselen, status);
}

// Here 25 + 19 = 44, so the latitude ends the record.
void TIGFLP(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  const PointLayout pl{kPolygonItems, 6, 'P', 25, 26, 44};
  label_records(pl, cover, coverlen, base, baselen, status);
}

// Writes a type 8 record for each TYPE8 row and, the first time a landmark identifier appears, a
// type 7 record for it. It appends to file 7, so it has to run after TIGFL7, which creates that
// file, and before sort_landmark_file, as run_steps does.
void TIGFL8(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  CoverTables ct = cover_tables(cover, coverlen);
  int table = 0, nrec = 0;
  // A failure to open TYPE8 counts as a coverage without area landmarks: status 0, and files 7 and
  // 8 are not touched.
  if (open_table(ct, "TYPE8", table, nrec) != 0) {
    status = 0;
    return;
  }
  informC("  Creating area landmarks file...", 0);
  int u8 = 0, u7 = 0, hash = 0;
  auto close_all = [&] {
    census_close(u8);
    TAVCLS(table);
    census_close(u7);
    if (hash) HSHCLS(hash);
  };
  std::string n8 = census_name(base, baselen, '8');
  if (census_create(n8, u8) != 0) {
    census_create_failed("Error creating %1%", n8);
    close_all();
    status = -1;
    return;
  }
  std::string n7 = census_name(base, baselen, '7');
  AAPPEN(u7, n7.c_str(), static_cast<int>(n7.size()), status);
  if (status != 0) {
    push(n7);
    nonftlC("Error opening %1%", 0);
    close_all();
    return;
  }
  // The identifiers are kept as 8-byte keys, so that ten-digit ones do not
  // meet each other in 32 bits.
  char scratch[128];
  SCRNAM(scratch, 128);
  HSHOPN(scratch, 128, 1, 8, 8, 50000, hash, status);
  if (status != 0) {
    // Keeps close_all from closing a hash table that was not opened.
    hash = 0;
    nonftlC("Unable to create hash table", 0);
    close_all();
    return;
  }
  char rec7[74], rec8[36], row[TAV_MAXREC];
  // Blanked once, not per row: columns 55-74 of rec7 and column 36 of rec8 are not written later,
  // so area landmarks have blank coordinates in file 7.
  std::memset(rec7, ' ', sizeof rec7);
  std::memset(rec8, ' ', sizeof rec8);
  for (int n = 1; n <= nrec; ++n) {
    std::memset(row, ' ', sizeof row);
    int s = 0;
    TAVGET(table, n, row, s);
    if (s != 0) {
      close_all();
      status = -1;
      return;
    }
    std::memcpy(rec8, row, 35);
    long long land = 0;
    // The identifier is in columns 26-35. The type 8 record is written before it is read, so an
    // unreadable one stops the step after its record went out.
    if (census_write(u8, rec8, 36) != 0 || !read_int(std::string_view(rec8, 36), 26, 10, land)) {
      close_all();
      status = -1;
      return;
    }
    int64_t key = land;
    HSHFUN(hash, &key, 2, nullptr, s);
    // Rows sharing an identifier each give a type 8 record but together one type 7 record: three
    // rows for landmark 12 give three and one.
    if (s == 0) continue;
    std::memcpy(rec7, row, 10);
    rec7[0] = '7';
    // Row bytes 26-69 go to columns 11-54, which puts the identifier in columns 11-20, the field
    // sort_landmark_file sorts on.
    std::memcpy(rec7 + 10, row + 25, 44);
    if (census_write(u7, rec7, 74) != 0) {
      close_all();
      status = -1;
      return;
    }
    // Inserted only after the write succeeded, so a key found in the hash table already has its
    // type 7 record.
    HSHFUN(hash, &key, 0, nullptr, s);
    if (s != 0) {
      nonftlC("Unable to insert into hash table", 0);
      close_all();
      status = -1;
      return;
    }
  }
  close_all();
  status = 0;
}
