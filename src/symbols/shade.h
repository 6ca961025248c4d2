// The shade symbol table `cshcmn`: shade symbols 1..1060 as runs of 27-word
// layer records, with lookup, ordered insertion, compaction, copy and ramps.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CSH_MAXSYM = 1060;    // symbol numbers 1..1060
constexpr int CSH_MAXREC = 1060;    // layer records 1..1060
constexpr int CSH_MAXLAYER = 1060;  // layer numbers 1..1060
constexpr int CSH_WORDS = 27;       // words of a shade layer record

// The shade layer record: 27 32-bit words, the unit of CSHPUT, CSHGET and
// of drawing. Word numbers (1-based) are given beside each field.
struct cshlayer {
  int32_t type = 0;          // 1: 0 nothing, 1 pattern, 2/3 hatch, 4..7 dot/marker grids, 8 colour, 9..11 tiles
  int32_t pattern = 0;       // 2: fill value (type 1) or marker character
  int32_t colour[3] = {};    // 3-5: colour record
  int32_t dash = 0;          // 6
  int32_t markerFont = 0;    // 7
  float angle = 0;           // 8: degrees
  float width[2] = {};       // 9-10
  float gap[2] = {};         // 11-12
  float offset[2] = {};      // 13-14
  float markerAngle = 0;     // 15
  float markerOffset[2] = {};  // 16-17
  float penWidth = 0;        // 18
  int32_t cap = 0;           // 19
  int32_t join = 0;          // 20
  int32_t background[3] = {};  // 21-23: colour record
  char tile[16] = {};        // 24-27: tile name, packed four characters to a word
};
static_assert(sizeof(cshlayer) == CSH_WORDS * 4);
static_assert(offsetof(cshlayer, colour) == 2 * 4);
static_assert(offsetof(cshlayer, angle) == 7 * 4);
static_assert(offsetof(cshlayer, penWidth) == 17 * 4);
static_assert(offsetof(cshlayer, background) == 20 * 4);
static_assert(offsetof(cshlayer, tile) == 23 * 4);

// Conversion between the typed record and its 27 words.
void csh_to_words(const cshlayer& rec, int32_t* words);
cshlayer csh_from_words(const int32_t* words);

// One stored layer record.
struct cshslot {
  int32_t owner = 0;  // symbol number
  int32_t layer = 0;  // layer number 1..1060
  cshlayer rec;
};

// The common record of the shade table; zero at program start.
struct cshcmn_t {
  int32_t index[CSH_MAXSYM + 1] = {};  // first record of each symbol; 0 undefined
  cshslot slot[CSH_MAXREC + 1];        // records 1..count in use
  int32_t count = 0;
  int32_t cursym = 0;     // current symbol (0 none)
  int32_t curlay = 0;     // current layer (0 = all layers)
  float angle = 0;        // global shade angle, degrees
  float scale = 0;        // shade scale
  int32_t drape = 0;      // drape switch
  int32_t drape_pending = 0;
  int32_t latch = 0;      // plot-suspension latch
};
cshcmn_t& cshcmn();

// Routine style (arguments by reference; status last).
void CSHINI();
void CSHNEW();
void CSHEXI(const int& sym, bool& exists);
void CSHDEL(const int& sym);
void CSHSYM(const int& sym);
void CSHLAY(const int& layer);
void CSHPUT(const int& sym, const int& layer, const int32_t* record, int& status);
void CSHGET(const int& sym, const int& layer, int32_t* record, int& status);
void CSHCRE(const int& sym, int& status);
void CSHCPY(const int& from, const int& to, int& status);
void CSHFIX();
void CSHRMP(const int& first, const int& count, const int32_t* from, const int32_t* to);
void CSHTRU(const int32_t* colour);
void CSHGCL(int32_t* colour);
void CSHTYP(const int& type);
void CSHPAT(const int& pattern);
void CSHSCL(const float& scale);
void CSHGSZ(const int& sym, float* extent, int& status);
// One item of the table (1..29); any other item is fatal "BAD ITYPE ".
float VALCSH(const int& item);
void CSHVAL(const int& item, float& value);

// Terminated-string style (numbers by value).
// 1 when shade symbol `sym` exists (1..1060), else 0.
int cshexiC(int sym);
void cshdelC(int sym);
void cshiniC();
void cshnewC();
void cshlayC(int layer);
void cshsymC(int sym);
void cshrmpC(int first, int count, const int32_t* from, const int32_t* to);
void cshtruC(const int32_t* colour);
int cshputC(int sym, int layer, const int32_t* record);
// Layer `layer` of symbol `sym` into 27 words (the colour record in words
// 3-5); 0 on success, else the CSHGET status.
int cshgetC(int sym, int layer, int32_t* record);
float valcshC(int item);
void cshgclC(int32_t* colour);
void cshtypC(int type);
int cshcpyC(int from, int to);
