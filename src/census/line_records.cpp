// Census record types 1 and 2: one basic record per line of the line
// coverage, from its arc and its ACODE row, and the line's interior
// vertices ten to a record.
#include <cstring>
#include <string>
#include <vector>

#include "census/census.h"
#include "census/census_files.h"
#include "census/census_internal.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

using namespace census;

namespace {

// The ACODE items and their start bytes (census column c at byte c + 4).
const ItemPos kAcodeItems[] = {
    {"RT", 5},        {"VERSION", 6},   {"TLID", 10},      {"SIDE1", 20},    {"SOURCE", 21},
    {"FEDIRP", 22},   {"FENAME", 24},   {"FETYPE", 54},    {"FEDIRS", 58},   {"CFCC", 60},
    {"FRADDL", 63},   {"TOADDL", 74},   {"FRADDR", 85},    {"TOADDR", 96},   {"FRIADDL", 107},
    {"TOIADDL", 108}, {"FRIADDR", 109}, {"TOIADDR", 110},  {"ZIPL", 111},    {"ZIPR", 116},
    {"FAIRL", 121},   {"FAIRR", 126},   {"TRUSTL", 131},   {"TRUSTR", 132},  {"CENBBSEL", 133},
    {"BBSPPART", 134}, {"STATEL", 135}, {"STATER", 137},   {"COUNTYL", 139}, {"COUNTYR", 142},
    {"FMCDL", 145},   {"FMCDR", 150},   {"FSMCDL", 155},   {"FSMCDR", 160},  {"FPLL", 165},
    {"FPLR", 170},    {"CTBNAL", 175},  {"CTBNAR", 181},   {"BLKL", 187},    {"BLKR", 191},
    {"FRLONG", 195},  {"FRLAT", 205},   {"TOLONG", 214},   {"TOLAT", 224},
};
// TIGFL1 passes the same 44 to check_items as a literal, so a change to the list must reach that
// call too.
static_assert(sizeof kAcodeItems / sizeof kAcodeItems[0] == 44);

// The 190 columns copied from ACODE plus two end points of 10 + 9 columns each: 190 + 38 = 228.
constexpr int kLen1 = 228;
// The 18 heading columns plus ten slots of 19: 18 + 190 = 208.
constexpr int kLen2 = 208;
const char kEmptySlot[] = "+000000000+00000000";

}  // namespace

// Finds the ACODE row of a user-id whose record type is the wanted one, by walking the index
// entries that share the id. Use row, version and tlid only when status is 0; after a failed
// search they may hold values of a rejected row.
void GETACD(const int& table, const int& cursor, const int& userid, const int& wanted, char* row,
            int& version, long long& tlid, int& status) {
  double key = userid;
  POSINX(cursor, key, nullptr, 0, status);
  if (status != 0) return;
  for (;;) {
    int rec = 0;
    GETINX(cursor, key, nullptr, 0, rec, status);
    if (status != 0) return;
    std::memset(row, ' ', TAV_MAXREC);
    int s = 0;
    TAVGET(table, rec, row, s);
    if (s != 0) {
      mesintC(userid);
      fatalC("Unable to read ACODE for user-id %1%", 0);
    }
    // Decodes the indexed item from the row itself. If the index and the row disagree, another
    // line's attributes would otherwise be written under this user-id.
    if (!INXROW(cursor, row, TAV_MAXREC, key, nullptr, 0)) {
      meschrC(INXFILE(cursor).c_str(), 0);
      mesintC(userid);
      fatalC("Index %1% is damaged: its entry for user-id %2% names another row", 0);
    }
    std::string_view r(row + 4, TAV_MAXREC - 4);  // census column c is r[c - 1]
    long long type = -1, v = 0, id = 0;
    // An unreadable type becomes -1, which cannot equal the wanted 1, so the walk moves on. An
    // unreadable version or identifier becomes 0 and the row is still used.
    if (!read_int(r, 1, 1, type)) type = -1;
    if (!read_int(r, 2, 4, v)) v = 0;
    if (!read_int(r, 6, 10, id)) id = 0;
    version = static_cast<int>(v);
    tlid = id;
    if (type == wanted) break;
  }
  status = 0;
}

// Writes count interior vertices, given as x, y pairs. The number of records rounds up: 23
// vertices give (23 + 9) / 10 = 3 records, the last with three points and seven empty slots. A
// count of 0 writes nothing and returns status 0.
void TIGWT2(const int& unit, const long long& tlid, const int& version, const double* xy, const int& count,
            int& status) {
  char rec[kLen2];
  std::memset(rec, ' ', sizeof rec);
  // Adding 20000 puts the type digit and the version into one five-digit field: version 5 gives
  // 20005.
  put_int(rec, 1, 5, 20000 + version);
  put_int(rec, 6, 10, tlid);
  int records = (count + 9) / 10;
  int next = 0;
  for (int r = 1; r <= records; ++r) {
    for (int slot = 1; slot <= 10; ++slot) {
      // Columns count from 1: slot 1 covers 19-37 and slot 10 covers 190-208, the end of the
      // record.
      int col = 19 * slot;
      if (next < count) {
        put_coordinate(rec, col, 10, xy[2 * next]);
        put_coordinate(rec, col + 10, 9, xy[2 * next + 1]);
        ++next;
      } else {
        std::memcpy(rec + col - 1, kEmptySlot, 19);
      }
    }
    put_int(rec, 16, 3, r);
    if (census_write(unit, rec, kLen2) != 0) {
      status = -1;
      return;
    }
    // Keeps columns 1-18, so type, version and identifier carry over and just the sequence number
    // is rewritten for the next record.
    std::memset(rec + 18, ' ', kLen2 - 18);
  }
  status = 0;
}

void TIGFL1(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  int arcs = 0, narc = 0;
  int one = 1;
  ARCOPN(arcs, cover, coverlen, one, one, status);
  if (status != 0) {
    push(cover, coverlen);
    nonftlC("Error opening ARC file in coverage %1%", 0);
    return;
  }
  ARCREC(arcs, narc);

  int table = 0, cursor = 0, s = 0;
  if (!open_code_table(cover, coverlen, "ACODE", table, cursor)) {
    ARCCLS(arcs);
    status = -1;
    return;
  }
  auto close_all = [&] {
    CLSINX(cursor);
    TAVCLS(table);
    ARCCLS(arcs);
  };
  if (!check_items(table, kAcodeItems, 44, "ACODE")) {
    close_all();
    status = -1;
    return;
  }

  int u1 = 0, u2 = 0;
  std::string n1 = census_name(base, baselen, '1'), n2 = census_name(base, baselen, '2');
  if (census_create(n1, u1) != 0 || census_create(n2, u2) != 0) {
    census_create_failed("Error creating TIGER file %1%", u1 ? n2 : n1);
    census_close(u1);
    close_all();
    status = -1;
    return;
  }

  std::vector<char> row(TAV_MAXREC);
  char rec[kLen1];
  status = 0;
  for (int k = 1; k <= narc; ++k) {
    arcrec arc;
    ARCRDR(arcs, k, arc, s);
    if (s != 0) {
      mesintC(k);
      errorC("Unable to read arc %1%", 0);
      status = -1;
      break;
    }
    int version = 0;
    long long tlid = 0;
    GETACD(table, cursor, arc.userid, 1, row.data(), version, tlid, s);
    // An arc without a type 1 row is reported and left out of both files; the loop goes on and
    // status stays 0.
    if (s != 0) {
      mesintC(arc.userid);
      nonftlC("Arc with user-id %1% has no record in ACODE", 0);
      continue;
    }
    std::memset(rec, ' ', sizeof rec);
    // Row bytes 5-194 become columns 1-190, stopping just before FRLONG at byte 195. The end
    // points written below come from the arc itself, not from the table's items.
    std::memcpy(rec, row.data() + 4, 190);
    put_int(rec, 1, 5, 10000 + version);
    put_int(rec, 6, 10, tlid);
    int n = arc.npts;
    double fx = 0, fy = 0, tx = 0, ty = 0;
    if (n >= 1) {
      fx = arc.xy[0];
      fy = arc.xy[1];
      tx = arc.xy[2 * (n - 1)];
      ty = arc.xy[2 * (n - 1) + 1];
    }
    put_coordinate(rec, 191, 10, fx);
    put_coordinate(rec, 201, 9, fy);
    put_coordinate(rec, 210, 10, tx);
    put_coordinate(rec, 220, 9, ty);
    if (census_write(u1, rec, kLen1) != 0) {
      status = -1;
      break;
    }
    if (n > 2) {
      // Passes the vertices between the two ends: an arc of five gives three, starting at xy[2].
      TIGWT2(u2, tlid, version, arc.xy.data() + 2, n - 2, s);
      if (s != 0) {
        mesintC(arc.userid);
        nonftlC("Error writing coordinates for userid %1%", 0);
        // A file that cannot be written stops the run.
        if (census_write_failed()) {
          status = -1;
          break;
        }
      }
    }
  }
  census_close(u2);
  census_close(u1);
  close_all();
}
