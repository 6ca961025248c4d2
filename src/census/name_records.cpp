// Census record types 4 and 5: the TYPE5 rows sorted by line identifier
// through the external sort; the output procedure numbers each distinct
// feature name through a hash table and writes both files as it goes.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "census/census.h"
#include "census/census_files.h"
#include "census/census_internal.h"
#include "vkbase/hash.h"
#include "vkbase/messages.h"
#include "vkbase/scratch.h"
#include "vkbase/sort.h"
#include "vkbase/text.h"
#include "vkfeat/tables.h"

using namespace census;

namespace {

constexpr int kW = 19;  // sort record: key word and row bytes 1-69
// Sorts after each real key, because TG5INP rejects identifiers that reach it.
constexpr int32_t kEndKey = INT32_MAX;
constexpr int kLen4 = 58;
constexpr int kLen5 = 52;
constexpr int kKeyLen = 43;

// rdlcm2: state shared by the three sort procedures.
struct rdlcm2_t {
  int table = 0;
  int unit4 = 0;
  int unit5 = 0;
  int hash = 0;
  int used = 0;
  tavitm tlid;
  char rec5[kLen5];
} rdlcm2;

// Input procedure state.
struct {
  int row = 0;
  bool end_delivered = false;
} input;

// Output procedure state.
struct {
  char rec4[kLen4];
  int count = 0;
  int seq = 1;
  bool have_previous = false;
  int32_t previous = -1;
  int next_id = 1;
} output;

const char* row_bytes(const int32_t* record) { return reinterpret_cast<const char*>(record) + 4; }

// Writes the pending type 4 record. A count of 0 means none is pending: no line has started, or
// the fifth name has just sent it out. The write result is not tested here; run_steps asks
// census_write_failed after TIGFL4.
void write4() {
  if (output.count > 0) census_write(rdlcm2.unit4, output.rec4, kLen4);
}

}  // namespace

void TG5INP(int& w, int32_t* record, int& end) {
  if (input.end_delivered) {
    end = 1;
    return;
  }
  char row[TAV_MAXREC];
  for (;;) {
    ++input.row;
    std::memset(row, ' ', sizeof row);
    int s = 0;
    TAVGET(rdlcm2.table, input.row, row, s);
    // A nonzero status from TAVGET is taken as the end of the table. The end marker goes out as
    // one more record, so that TG5OUT can write the last line's names; the next call then sets
    // end.
    if (s != 0) {
      std::memset(record, ' ', static_cast<size_t>(w) * 4);
      record[0] = kEndKey;
      input.end_delivered = true;
      end = 0;
      return;
    }
    if (row[0] != '5') continue;
    double v = 0.0;
    TAVDEC(row, TAV_MAXREC, rdlcm2.tlid, v, nullptr, 0, s);
    double key = std::trunc(v);
    // Written as a negated range so that a NaN is rejected too, before the cast to int32_t.
    if (!(key >= INT32_MIN && key < kEndKey)) {
      // The key word cannot hold it (and must stay below the end marker).
      mesintC(input.row);
      nonftlC("TYPE5 row %1% has a line identifier out of range; row skipped", 0);
      continue;
    }
    record[0] = static_cast<int32_t>(key);
    std::memcpy(reinterpret_cast<char*>(record) + 4, row, 69);
    ++rdlcm2.used;
    rdlcm2.rec5[0] = '5';
    end = 0;
    return;
  }
}

// Compares instead of subtracting, since the difference of two int32_t keys can overflow.
int TG5CMP(const int32_t* a, const int32_t* b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; }

// Relies on records arriving in key order: the rows of one line come together, and a change of key
// closes its type 4 record. Each row adds one feature number; a name seen for the first time also
// gets a type 5 record.
void TG5OUT(int&, int32_t* record) {
  const int32_t key = record[0];
  const char* row = row_bytes(record);  // row[i - 1] is row byte i
  if (key == kEndKey) {
    write4();
    return;
  }
  if (!output.have_previous || key != output.previous) {
    write4();
    output.count = 0;
    std::memset(output.rec4, ' ', kLen4);
    output.rec4[0] = '4';
    std::memcpy(output.rec4 + 1, row + 1, 14);
    output.seq = 1;
    put_int(output.rec4, 16, 3, output.seq);
  }
  // Joins row bytes 19-23 and 32-69, 5 + 38 = 43 bytes; rows equal in all of them share one
  // number.
  char name_key[kKeyLen];
  std::memcpy(name_key, row + 18, 5);
  std::memcpy(name_key + 5, row + 31, 38);
  int32_t id = 0;
  int s = 0;
  unsigned char value[8] = {};
  // Function 2 looks the key up and function 0, below, inserts it. Status 0 means found, with the
  // number in the first four bytes of value.
  HSHFUN(rdlcm2.hash, name_key, 2, value, s);
  if (s == 0) {
    std::memcpy(&id, value, 4);
  } else {
    id = output.next_id++;
    std::memcpy(value, &id, 4);
    HSHFUN(rdlcm2.hash, name_key, 0, value, s);
    std::memset(rdlcm2.rec5, ' ', kLen5);
    rdlcm2.rec5[0] = '5';
    std::memcpy(rdlcm2.rec5 + 1, row + 18, 5);
    put_int(rdlcm2.rec5, 7, 8, id);
    std::memcpy(rdlcm2.rec5 + 14, row + 31, 38);
    census_write(rdlcm2.unit5, rdlcm2.rec5, kLen5);
  }
  // Slots are 8 columns wide from column 19: the fifth, at count 4, covers 51-58 and ends the
  // record.
  put_int(output.rec4, 19 + 8 * output.count, 8, id);
  ++output.count;
  // A line with seven names gives record 1 with five and record 2 with two; the heading in columns
  // 1-15 carries over.
  if (output.count == 5) {
    census_write(rdlcm2.unit4, output.rec4, kLen4);
    output.count = 0;
    ++output.seq;
    put_int(output.rec4, 16, 3, output.seq);
    std::memset(output.rec4 + 18, ' ', kLen4 - 18);
  }
  output.previous = key;
  output.have_previous = true;
}

void TIGFL4(const char* cover, int coverlen, const char* base, int baselen, int& status) {
  informC("  Creating feature names index and file...", 0);
  CoverTables ct = cover_tables(cover, coverlen);
  int nrec = 0;
  rdlcm2 = rdlcm2_t();
  status = open_table(ct, "TYPE5", rdlcm2.table, nrec);
  if (status != 0) {
    push(cover, coverlen);
    nonftlC("Error opening %1%.TYPE5", 0);
    return;
  }
  int found = 0;
  TAVEXI(rdlcm2.table, "TLID", 4, rdlcm2.tlid, found);
  // A table without TLID is reported but returns status 0, so run_steps goes on; neither file has
  // been created yet.
  if (!found) {
    nonftlC("TAVO table TYEP5, item TLID does not exist.", 0);
    TAVCLS(rdlcm2.table);
    status = 0;
    return;
  }
  std::string n4 = census_name(base, baselen, '4'), n5 = census_name(base, baselen, '5');
  if (census_create(n4, rdlcm2.unit4) != 0 || census_create(n5, rdlcm2.unit5) != 0) {
    census_create_failed("Error creating TIGER file %1%", rdlcm2.unit4 ? n5 : n4);
    census_close(rdlcm2.unit4);
    TAVCLS(rdlcm2.table);
    status = -1;
    return;
  }
  char scratch[128];
  SCRNAM(scratch, 128);
  // Cleared so that the message below does not report an older error; EIO stands in when the
  // failed open sets none.
  errno = 0;
  HSHOPN(scratch, 128, 1, kKeyLen, 48, 50000, rdlcm2.hash, status);
  if (status != 0) {
    const int err = errno != 0 ? errno : EIO;
    push(f772c(scratch, 128));
    nonftlC((std::string("Unable to create hash table 1: %1%: ") + std::strerror(err)).c_str(), 0);
    census_close(rdlcm2.unit4);
    census_close(rdlcm2.unit5);
    TAVCLS(rdlcm2.table);
    return;
  }
  // This state outlives the call, so a second run would otherwise continue from where the last one
  // stopped.
  rdlcm2.used = 0;
  input.row = 0;
  input.end_delivered = false;
  output.count = 0;
  output.seq = 1;
  output.have_previous = false;
  output.previous = -1;
  output.next_id = 1;
  std::memset(output.rec4, ' ', kLen4);
  std::memset(rdlcm2.rec5, ' ', kLen5);

  int32_t* ws = worksp().words;
  // Two records of 19 words come first, then m single words and m records: m = (32000 - 38) / 20 =
  // 1598, which takes 38 + 1598 * 20 = 31998 words.
  const int m = (32000 - 2 * kW) / (kW + 1);
  int32_t work[2] = {0, 0};
  SRTFIL(kW, m, ws + 2 * kW, ws + 2 * kW + m, ws, ws + kW, TG5INP, TG5CMP, TG5OUT, work);

  HSHCLS(rdlcm2.hash);
  TAVCLS(rdlcm2.table);
  census_close(rdlcm2.unit4);
  census_close(rdlcm2.unit5);
  // No type 5 row reached the sort, so neither file has a record; they are deleted once closed.
  if (rdlcm2.used == 0) {
    census_delete(n4);
    census_delete(n5);
  }
  status = 0;
}
