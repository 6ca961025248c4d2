// Annotation files (one per subclass, "ann.SUB" in the coverage directory)
// and link files ("lnk") of coverages. Both have the 16-byte header of the
// other feature files (kind 6 annotation, 7 links) and then their records,
// little-endian, each as a 32-bit word count followed by its words.
//   annrec: 136 header words (identifier, level, character gap, text
//           symbol, point count n, piece count, character count, leader
//           count, 20 piece starts and 20 position codes as 16-bit
//           integers, height and two offsets as 64-bit reals, 80 words of
//           packed text, 5 leader points, alignment, a spare word) and the
//           n points as 64-bit x, y pairs: 136 + 4n words.
//   lnkrec: link identifier, link type, then the from and to points as
//           64-bit reals: 10 words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

constexpr int ANN_HEADER_WORDS = 136;
constexpr int ANN_MAX_POINTS = 500;

struct annrec {
  int32_t id = 0;
  int32_t level = 0;
  float gap = 0.0f;
  int32_t symbol = 0;
  int32_t npts = 0;
  int32_t npieces = 0;
  int32_t nchars = 0;
  int32_t nleader = 0;
  int16_t piece_start[20] = {};
  int16_t piece_code[20] = {};
  double height = 0.0;
  double offset_across = 0.0;
  double offset_along = 0.0;
  int32_t text[80] = {};
  double leader[10] = {};
  int32_t align = 1;
  int32_t spare = 0;
  double xy[2 * ANN_MAX_POINTS] = {};
};
static_assert(offsetof(annrec, piece_start) == 32 && offsetof(annrec, height) == 112 &&
              offsetof(annrec, text) == 136 && offsetof(annrec, leader) == 456 && offsetof(annrec, align) == 536 &&
              offsetof(annrec, xy) == 4 * ANN_HEADER_WORDS);

struct lnkrec {
  int32_t id = 0;
  int32_t type = 0;
  double from[2] = {};
  double to[2] = {};
};
static_assert(offsetof(lnkrec, from) == 8 && sizeof(lnkrec) == 40);
static_assert(std::is_trivially_copyable_v<annrec> && std::is_trivially_copyable_v<lnkrec>);

// Annotation of one subclass: mode 1 reads, mode 2 appends (the file is made
// when missing); status 0 with file > 0, -1 no such file (or directory),
// -2 no free handle, -3 a damaged file, -4 a bad mode.
void ANNOPN(int& file, const char* cover, int length, const char* subclass, int sublen, const int& mode,
            const int& kind, int& status);
void ANNREC(const int& file, int& n);
// Record rec: status 0, -2 no such record, -3 a record of more than
// ANN_MAX_POINTS points or a length that disagrees with its point count.
void ANNRDR(const int& file, const int& rec, annrec& buf, int& status);
void ANNCLS(const int& file);
// Append a record to a file open for writing: its number in rec, also
// stored as the record's identifier, and the file rewritten; rec 0 when the
// file is not open for writing, the point count is out of range or the
// write fails.
void ANNWT(const int& file, int& rec, annrec& record);
int annopnC(const char* cover, const char* subclass, int mode, int kind);  // handle or negative status
int annrecC(int file);
int annrdrC(int file, int rec, annrec* buf);
void annclsC(int file);
// The placement points of a record: its n points (x, y) into xy, at most
// max points; the number copied.
int annglnC(const annrec* rec, double* xy, int max);

void LNKOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status);
void LNKREC(const int& file, int& n);
void LNKRDR(const int& file, const int& rec, lnkrec& buf, int& status);  // status 0 or -1
void LNKCLS(const int& file);
int lnkopnC(const char* cover, int mode, int kind);
int lnkrecC(int file);
int lnkrdrC(int file, int rec, lnkrec* buf);
void lnkclsC(int file);

namespace vkfeat_detail {
// Whole-file access for the fixture tools: records as words.
bool word_records_write(const std::string& file, int kind, const std::vector<std::vector<int32_t>>& recs);
bool word_records_read(const std::string& file, int kind, std::vector<std::vector<int32_t>>& recs);
std::vector<int32_t> ann_words(const annrec& a);
std::vector<int32_t> lnk_words(const lnkrec& l);
std::string ann_path(const std::string& cover, const std::string& subclass);
}  // namespace vkfeat_detail
