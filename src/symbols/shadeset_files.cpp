// Shadeset loading and the shade table's save arrays.
#include "symbols/shadeset.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <string>

#include "drawing/colour.h"
#include "symbols/shade.h"
#include "symbols/symbol_windows.h"
#include "vkbase/byteorder.h"
#include "vkbase/fixed_records.h"
#include "vkbase/messages.h"
#include "vkbase/symbol_files.h"
#include "vkbase/text.h"
#include "vkbase/word_copy.h"

namespace {

// Loads shadeset files into the shared shade table, and saves that table to an integer array or
// restores it from one. CSHSET and CSHVER both rely on find_shadeset, which looks for the file and
// tries record lengths until the symbol numbers make sense. CSHSET then converts the records to
// the current layer form, whatever their length, and adds them to the table. CSHSAV writes a
// header of six words and then fixed blocks, and CSHRST checks such an array before it replaces
// the table.
constexpr int kPath = 128;
// Lengths are in bytes. The first two words of a record are the symbol and layer numbers, so 116
// bytes are 29 words: 2 and the 27 of a full layer record.
constexpr int kLengths[5] = {52, 68, 76, 88, 116};
constexpr int kMaxWords = 29;  // of the longest record
constexpr int kMark4 = 99904;

// Closes a record file on every return.
struct RecordFile {
  int handle = 0;
  ~RecordFile() { ICLOSE(handle); }
};

// Opens the file as if its records had this length and looks at the first word of up to ten of
// them. With a wrong length other fields land in that place, and a single value outside 1 to
// CSH_MAXSYM rejects the length.
bool probe(const std::string& path, int reclen) {
  RecordFile f;
  int st = 0;
  IOPEN(f.handle, path.c_str(), static_cast<int>(path.size()), reclen, 1, st);
  if (st != 0) return false;
  int bad = 0;
  for (int k = 1; k <= 10; ++k) {
    int32_t sym = 0;
    IREAD(f.handle, &sym, 4, k, st);
    // A file with fewer than ten records ends the test early and is judged by the records read.
    if (st != 0) break;
    SWI4BN(&sym, 1);
    if (sym < 1 || sym > CSH_MAXSYM) ++bad;
  }
  return bad == 0;
}

// The 27-word layer record of one file record (native words).
cshlayer layer_of(const int32_t* w, int reclen) {
  cshlayer r;
  int st = 0;
  HDWCLR(0, r.background, st);
  std::memcpy(r.tile, "NONE            ", 16);
  // The shortest records have an order of their own, with the angle ahead of the widths, so their
  // fields are set one by one.
  if (reclen == 52) {
    r.type = w[2];
    r.pattern = w[3];
    HDWCLR(w[4], r.colour, st);
    r.dash = w[5];
    r.angle = std::bit_cast<float>(w[6]);
    r.width[0] = std::bit_cast<float>(w[7]), r.width[1] = std::bit_cast<float>(w[8]);
    r.gap[0] = std::bit_cast<float>(w[9]), r.gap[1] = std::bit_cast<float>(w[10]);
    r.offset[0] = std::bit_cast<float>(w[11]), r.offset[1] = std::bit_cast<float>(w[12]);
    return r;
  }
  // These are the record's words less the two numbers in front: 68 bytes are 17 words and leave
  // 15, 76 leave 17, and 88 leave 20.
  const int words = reclen == 116 ? CSH_WORDS : reclen == 88 ? 20 : reclen == 76 ? 17 : 15;
  int32_t rec[CSH_WORDS];
  // The defaults are laid down first and the file's words copied over their front. Fields a
  // shorter record lacks therefore keep their default values.
  csh_to_words(r, rec);
  std::memcpy(rec, w + 2, sizeof(int32_t) * static_cast<size_t>(words));
  r = csh_from_words(rec);
  if (reclen == 116) {
    // A blank tile name, or "none", is no tile.
    std::string t(r.tile, 16);
    for (char& c : t)
      if (c == '\0') c = ' ';
    const size_t end = t.find_last_not_of(' ');
    t = end == std::string::npos ? "" : t.substr(0, end + 1);
    if (t.empty() || t == "none") std::memcpy(r.tile, "NONE            ", 16);
  }
  return r;
}

[[noreturn]] void fatal(const char* routine, const char* text) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  FATAL(text, static_cast<int>(std::strlen(text)), -1);
}

// The file a shadeset name names (the name itself, then the two symbol
// folders) and the length of its records; false when there is none.
bool find_shadeset(const char* name, int length, std::string& path, int& reclen) {
  reclen = 0;
  path = f772c(name, length);
  int st = 0;
  IEXIST(path.data(), static_cast<int>(path.size()), st);
  for (int variant = 1; st != 0 && variant <= 2; ++variant) {
    char found[kPath];
    SYMNAM(3, variant, name, length, found, kPath);
    path = f772c(found, kPath);
    IEXIST(path.data(), static_cast<int>(path.size()), st);
  }
  if (st != 0) {
    path.clear();
    return false;
  }
  // The first length that passes is taken. When none does, the result is false but path still
  // names the file found, and CSHVER hands that path back with status -1.
  for (int L : kLengths) {
    if (probe(path, L)) {
      reclen = L;
      return true;
    }
  }
  return false;
}

}  // namespace

void CSHVER(const char* name, int length, char* path, int plength, int& reclen, int& status) {
  std::string file;
  status = find_shadeset(name, length, file, reclen) ? 0 : -1;
  // A path cut to fit the field would name another file.
  if (static_cast<int>(file.size()) > plength) {
    file.clear();
    reclen = 0;
    status = -1;
  }
  c2f77(file, path, plength);
}

void CSHSET(const char* name, int length, int& status) {
  std::string path;
  int reclen = 0;
  status = -1;
  if (!find_shadeset(name, length, path, reclen)) return;
  RecordFile f;
  int st = 0;
  IOPEN(f.handle, path.data(), static_cast<int>(path.size()), reclen, 1, st);
  if (st != 0) {
    status = -1;
    return;
  }
  // The old definition is deleted at the first record of a symbol and not again. With layers 1 and
  // 2 of symbol 12 in the file, a second CSHDEL would remove the layer 1 just loaded.
  std::bitset<CSH_MAXSYM + 1> seen;  // symbols met in this file
  const int words = reclen / 4;
  for (int k = 1;; ++k) {
    int32_t w[kMaxWords] = {};
    IREAD(f.handle, w, reclen, k, st);
    if (st != 0) break;
    // The tile name of the longest records is bytes, not a word.
    SWI4BN(w, reclen == 116 ? words - 4 : words);
    const int sym = w[0];
    if (sym < 1 || sym > CSH_MAXSYM) continue;
    if (!seen[static_cast<size_t>(sym)]) {
      seen[static_cast<size_t>(sym)] = true;
      CSHDEL(sym);
    }
    int32_t rec[CSH_WORDS];
    csh_to_words(layer_of(w, reclen), rec);
    CSHPUT(sym, w[1], rec, st);
    // With the table full the load stops after a warning, and the layers stored so far stay.
    if (st == -1) {
      NONFTL("Shade symbol table full", 23, -1);
      break;
    }
  }
  status = 0;
}

void CSHSAV(int32_t* array, const int& size, int& used) {
  if (size <= 5) fatal("CSHSAV", "Not enough room to save CSHSYS state.");
  cshcmn_t& t = cshcmn();
  array[0] = kMark4;
  array[2] = t.cursym;
  array[3] = t.curlay;
  array[4] = std::bit_cast<int32_t>(t.angle);
  array[5] = std::bit_cast<int32_t>(t.scale);
  int n = 6;
  for (int p = 1; p <= t.count; ++p) {
    const cshslot& s = t.slot[p];
    // Slots without a type above 0 are left out, so the array may hold fewer blocks than the table
    // has slots. Three saved layers take 6 + 3 * 29 = 93 words.
    if (s.rec.type <= 0) continue;
    if (n + 29 > size) fatal("CSHSAV", "Not enough room to save CSHSYS state.");
    const cshlayer& r = s.rec;
    int32_t* b = array + n;
    b[0] = s.owner, b[1] = s.layer, b[2] = r.type, b[3] = r.pattern;
    MOVEI(r.colour, b + 4, 3);
    b[7] = r.dash;
    b[8] = std::bit_cast<int32_t>(r.width[0]), b[9] = std::bit_cast<int32_t>(r.width[1]);
    b[10] = std::bit_cast<int32_t>(r.angle);
    b[11] = std::bit_cast<int32_t>(r.gap[0]), b[12] = std::bit_cast<int32_t>(r.gap[1]);
    b[13] = std::bit_cast<int32_t>(r.offset[0]), b[14] = std::bit_cast<int32_t>(r.offset[1]);
    b[15] = r.markerFont;
    b[16] = std::bit_cast<int32_t>(r.markerAngle);
    b[17] = std::bit_cast<int32_t>(r.markerOffset[0]), b[18] = std::bit_cast<int32_t>(r.markerOffset[1]);
    b[19] = r.cap, b[20] = r.join;
    b[21] = std::bit_cast<int32_t>(r.penWidth);
    MOVEI(r.background, b + 22, 3);
    std::memcpy(b + 25, r.tile, 16);
    n += 29;
  }
  // The word count is known after the last block, so word 1 of the header is filled in here.
  // CSHRST works out the number of layers from it.
  array[1] = n;
  used = n;
}

void CSHRST(const int32_t* array, const int& size) {
  const char* bad = "Bad CSHSYS State Array";
  if (size < 6) fatal("CSHRST", bad);
  int block = 0;
  // The mark gives the block size. Words 0 to 18 are common to all, 21-word blocks add cap and
  // join, 22-word blocks the pen width, and 29-word blocks the background colour and tile name.
  switch (array[0]) {
    case 99901: block = 19; break;
    case 99902: block = 21; break;
    case 99903: block = 22; break;
    case kMark4: block = 29; break;
    default: fatal("CSHRST", bad);
  }
  // The word count must lie within the array and describe whole blocks
  // that fit the table.
  const int64_t words = array[1];
  // With 19-word blocks a count of 44 gives (44 - 6) / 19 = 2 layers, while 45 leaves a remainder
  // and is refused.
  if (words < 6 || words > size || (words - 6) % block != 0 || (words - 6) / block > CSH_MAXREC)
    fatal("CSHRST", bad);
  const int count = static_cast<int>((words - 6) / block);
  // Owners index the table's symbol index, so they are all checked before the table is touched. A
  // bad array then ends the run with the old table still whole.
  for (int i = 0; i < count; ++i) {
    const int owner = array[6 + i * block];
    if (owner < 1 || owner > CSH_MAXSYM) fatal("CSHRST", bad);
  }
  cshcmn_t& t = cshcmn();
  t.cursym = array[2];
  t.curlay = array[3];
  t.angle = std::bit_cast<float>(array[4]);
  t.scale = std::bit_cast<float>(array[5]);
  std::fill(std::begin(t.index), std::end(t.index), 0);
  t.count = count;
  for (int i = 1; i <= count; ++i) {
    const int32_t* b = array + 6 + (i - 1) * block;
    cshslot& s = t.slot[i];
    cshlayer& r = s.rec;
    s.owner = b[0];
    // The index is not in the array and is rebuilt here: the first block of an owner sets it, and
    // later ones find it already set.
    if (t.index[s.owner] == 0) t.index[s.owner] = i;
    s.layer = b[1], r.type = b[2], r.pattern = b[3];
    MOVEI(b + 4, r.colour, 3);
    r.dash = b[7];
    r.width[0] = std::bit_cast<float>(b[8]), r.width[1] = std::bit_cast<float>(b[9]);
    r.angle = std::bit_cast<float>(b[10]);
    r.gap[0] = std::bit_cast<float>(b[11]), r.gap[1] = std::bit_cast<float>(b[12]);
    r.offset[0] = std::bit_cast<float>(b[13]), r.offset[1] = std::bit_cast<float>(b[14]);
    r.markerFont = b[15];
    r.markerAngle = std::bit_cast<float>(b[16]);
    r.markerOffset[0] = std::bit_cast<float>(b[17]), r.markerOffset[1] = std::bit_cast<float>(b[18]);
    if (block >= 21) r.cap = b[19], r.join = b[20];
    if (block >= 22) r.penWidth = std::bit_cast<float>(b[21]);
    if (block >= 29) {
      MOVEI(b + 22, r.background, 3);
      std::memcpy(r.tile, b + 25, 16);
    }
  }
  SYMCHG(3, -1);
}

int cshsetC(const char* name) {
  int st = 0;
  CSHSET(name, name ? static_cast<int>(std::strlen(name)) : 0, st);
  return st;
}
void cshsavC(int32_t* array, int size, int* used) {
  int u = 0;
  CSHSAV(array, size, u);
  if (used) *used = u;
}
void cshrstC(const int32_t* array, int size) { CSHRST(array, size); }
