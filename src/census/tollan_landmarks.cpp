// The landmark part of tollan's worker: the type 7 and type 8 files are
// sorted by landmark identifier into scratch files and read together;
// point landmarks become label points with XCODE rows, area landmarks are
// joined with their polygon links into TYPE8 rows.
#include <cstring>
#include <string>

#include "census/census.h"
#include "census/census_files.h"
#include "census/tollan_internal.h"
#include "vkbase/messages.h"
#include "vkbase/scratch.h"
#include "vkbase/sort.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

using namespace census;

namespace {

// tgrcmn: the sort's input and output units and its key columns.
struct tgrcmn_t {
  int in = 0;
  int out = 0;
  int first = 1;
  int last = 1;
} tgrcmn;

char record_char(const int32_t* r, int i) {
  return static_cast<char>((static_cast<uint32_t>(r[i / 4]) >> (8 * (i % 4))) & 0xff);
}

std::string arg(const char* names, int length, int k) { return f772c(names + (k - 1) * length, length); }

// Sort `file` by key columns first..last into a new scratch file with
// records of w words; the scratch name, or "" after its message.
std::string sort_to_scratch(int in, int w, int first, int last) {
  char scratch[128];
  SCRNAM(scratch, 128);
  std::string name = f772c(scratch, 128);
  int out = 0;
  if (census_create(name, out) != 0) {
    census_create_failed("Unable to create scratch file (TGRPNT)", name);
    return "";
  }
  tgrcmn.in = in;
  tgrcmn.out = out;
  tgrcmn.first = first;
  tgrcmn.last = last;
  int32_t* ws = worksp().words;
  const int m = (32000 - 2 * w) / (w + 1);
  int32_t work[2] = {0, 0};
  SRTFIL(w, m, ws + 2 * w, ws + 2 * w + m, ws, ws + w, TGRRD, TGRCMP, TGRWT, work);
  census_close(out);
  return name;
}

struct Scratch {
  std::string name;
  int unit = 0;
  ~Scratch() {
    census_close(unit);
    if (!name.empty()) census_delete(name);
  }
};

// Sort one landmark file: kSorted, kNoFile when it is missing or cannot be
// opened, kFailed when no scratch file holds it (each after its message).
// A `required` file that is missing is a non-fatal error, so that a run
// asked for landmarks that makes none does not end as if it had.
enum SortResult { kSorted, kNoFile, kFailed };
SortResult sort_file(const std::string& file, const char* missing, const char* unopened, int w, int first,
                     int last, Scratch& s, bool required) {
  auto report = required ? nonftlC : informC;
  if (!census_exists(file)) {
    report(missing, 0);
    return kNoFile;
  }
  int in = 0;
  if (census_open(file, in) != 0) {
    report(unopened, 0);
    return kNoFile;
  }
  meschrC(file.c_str(), 0);
  informC("Sorting %1%...", 0);
  s.name = sort_to_scratch(in, w, first, last);
  census_close(in);
  if (s.name.empty()) return kFailed;
  return census_open(s.name, s.unit) == 0 ? kSorted : kFailed;
}

}  // namespace

void TGRRD(int& w, int32_t* record, int& end) {
  std::string line;
  int s = census_read(tgrcmn.in, line);
  if (s < 0) fatalC("Error READING record from TIGER file (TGRRD)", 0);
  if (s == 1) {
    end = 1;
    return;
  }
  if (line.size() > 228) line.resize(228);
  const int n = 4 * w;
  for (int i = 0; i < w; ++i) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
      size_t k = static_cast<size_t>(4 * i + b);
      unsigned char c = k < line.size() && static_cast<int>(k) < n ? static_cast<unsigned char>(line[k]) : ' ';
      v |= static_cast<uint32_t>(c) << (8 * b);
    }
    record[i] = static_cast<int32_t>(v);
  }
  end = 0;
}

int TGRCMP(const int32_t* a, const int32_t* b) {
  for (int i = tgrcmn.first - 1; i < tgrcmn.last; ++i) {
    unsigned char ca = static_cast<unsigned char>(record_char(a, i));
    unsigned char cb = static_cast<unsigned char>(record_char(b, i));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

void TGRWT(int& w, int32_t* record) {
  std::string line(static_cast<size_t>(4 * w), ' ');
  for (int i = 0; i < 4 * w; ++i) line[static_cast<size_t>(i)] = record_char(record, i);
  if (census_write(tgrcmn.out, line.data(), static_cast<int>(line.size())) != 0)
    fatalC("Error writing to scratch file (TGRWT)", 0);
}

int landmark_part(const char* names, int length) {
  Scratch s7, s8;
  if (sort_file(arg(names, length, 10), "TIGER Landmark Feature file does not exist",
                "Unable to open TIGER Landmark Feature file", 20, 11, 20, s7, true) != kSorted)
    return -1;
  // Point landmarks need nothing from the type 8 file: without one (or
  // with an empty one) they are still stored, only no area landmark is.
  const SortResult sorted8 = sort_file(arg(names, length, 11), "TIGER Area Landmark file does not exist",
                                       "Unable to open TIGER Area Landmark file", 9, 26, 36, s8, false);
  if (sorted8 == kFailed) return -1;

  std::string cover = arg(names, length, 9);
  const int clen = static_cast<int>(cover.size());
  int status = 0;
  COVCRE(cover.c_str(), clen, status);
  if (status != 0) {
    nonftlC("Cannot create landmark coverage", 0);
    return -1;
  }
  run_output_created(cover, true);
  CoverTables ct = cover_tables(cover.c_str(), clen);
  int xcode = 0, type8 = 0;
  define_table(ct, "XCODE", "TIGER7.DEF", true, xcode);
  define_table(ct, "TYPE8", "TIGER8.DEF", true, type8);

  int result = sorted8 == kSorted ? 0 : -1;
  std::string r8;
  auto read8 = [&]() {
    int st = census_read(s8.unit, r8);
    if (st == 0 && r8.size() > 36) r8.resize(36);
    return st;
  };
  int n = 0, k = 0;
  const int first8 = sorted8 == kSorted ? read8() : 1;
  bool more8 = first8 == 0;
  if (first8 < 0) {
    result = -1;
  } else {
    std::string r7;
    while (census_read(s7.unit, r7) == 0) {
      if (r7.size() > 74) r7.resize(74);
      if (LENCHR(r7.data(), static_cast<int>(r7.size())) >= 73) {
        long long lon = 0, lat = 0;
        if (!read_held_int(r7, 55, 10, lon) || !read_held_int(r7, 65, 9, lat)) {
          nonftlC("error in tgrpnt, exiting", 0);
          TAVCLS(xcode);
          TAVCLS(type8);
          COVCLS(cover.c_str(), clen);
          return kLandmarkStopped;
        }
        ++n;
        double xy[2] = {static_cast<double>(lon) / 1000000.0, static_cast<double>(lat) / 1000000.0};
        PUTPNT(n, xy);
        if (write_row(xcode, n, n, true, r7, 74) != 0) {
          write_failed("Error writing XCODE file");
          result = -1;
          break;
        }
        continue;
      }
      if (!more8) continue;
      long long land = 0, land8 = 0;
      if (!read_held_int(r7, 11, 10, land)) {
        result = -1;
        break;
      }
      bool stop = false;
      // The next type 8 record; false at the end of the file (no more
      // links) or on a read error (the run stops).
      auto next8 = [&]() {
        const int st = read8();
        if (st < 0) stop = true;
        else if (st == 1) more8 = false;
        return st == 0;
      };
      for (;;) {
        if (!read_held_int(r8, 26, 10, land8)) {
          stop = true;
          break;
        }
        if (land8 < land) {
          // A polygon link of a landmark that has no type 7 record: skip
          // it, so that the links of the later landmarks are still joined.
          if (!next8()) break;
          continue;
        }
        if (land8 != land) break;
        std::string row = r8.substr(0, std::min<size_t>(r8.size(), 35));
        row.resize(35, ' ');
        std::string r7pad = r7;
        r7pad.resize(74, ' ');
        row += r7pad.substr(20, 34);
        row += ' ';
        ++k;
        if (write_row(type8, k, 0, false, row, 70) != 0) {
          write_failed("Error writing TYPE8 file");
          stop = true;
          break;
        }
        if (!next8()) break;
      }
      if (stop) {
        result = -1;
        break;
      }
    }
  }
  TAVCLS(xcode);
  TAVCLS(type8);
  COVCLS(cover.c_str(), clen);
  EXTCOV(cover.c_str(), clen, 4, status);
  if (status != 0) write_failed("Error writing BND and TIC files");
  return result;
}
