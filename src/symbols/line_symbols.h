// The line and marker symbol tables (`clncmn`, `cmkcmn`), the weeding-method
// word of `gencmn` and the routines that select, query, scale, recolour,
// copy, delete and compact symbols. Symbols 1..1060 are runs of consecutive
// layer records; an index gives each symbol's first record.
#pragma once
#include <cstdint>

constexpr int SYM_MAXSYM = 1060;  // symbol numbers 1..1060
constexpr int SYM_MAXREC = 1060;  // layer records 1..1060

// One line symbol layer record.
struct clnrec {
  int32_t owner = 0;        // symbol number
  int32_t type = 0;         // line type 1..11; 0 = deleted
  int32_t colour[3] = {};   // colour record
  int32_t param = 0;        // dash pattern / marker code / closed ends / rail swap
  float pen = 0;            // pen width; 0 or less: the current pen value
  float width = 0;
  float inner = 0;
  float interval = 0;
  int32_t layer = 0;
  float offset = 0;
  char pattern[16] = {};    // on/off counts as digits
  float second[2] = {};     // along and across lengths of marker lines
  int32_t cap = 0;
  int32_t join = 0;
  float angle = 0;          // degrees
  float offparam = 0;       // handed to the offset-line generator
  float adjust = 0;         // pattern fitting tolerance, percent; negative: none
};

struct clncmn_t {
  int32_t cursym = 0;
  float tolerance = 0;      // weeding tolerance; negative: pen value; 0: off
  int32_t weed = 0;         // weeding switch
  float scale = 1.0f;       // line scale
  int32_t selector = 0;     // layer selector, 0 = all layers
  int32_t index[SYM_MAXSYM + 1] = {};
  clnrec rec[SYM_MAXREC + 1];
  int32_t count = 0;
  int32_t pensym = 0;       // symbol whose pen settings were last sent in a batch
  // Batch state.
  int32_t batch = 0;
  int32_t pensent = 0;
  int32_t project = 1;
  int32_t allcan = 1;
  int32_t group = 1;
  int32_t units = 0;        // cached map-units code
  int32_t plot_flag = 1;    // 0 while a line has plot output suspended
  int32_t drape = 0;        // line drape on
  int32_t drape_pending = 0;
};

// One marker symbol layer record.
struct cmkrec {
  int32_t owner = 0;
  int32_t font = 0;         // negative: not drawn
  int32_t character = 0;
  int32_t colour[3] = {};
  float size[2] = {};
  float angle = 0;
  float disp[2] = {};
  float pen = 0;
  int32_t cap = 0;
  int32_t join = 0;
  int32_t mask = 0;         // first argument of MRKMSK
  float margin = 0;         // mask margin, page units
  int32_t maskcolour[3] = {};
};

struct cmkcmn_t {
  int32_t cursym = 0;
  float angle = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float xdisp = 0;
  float ydisp = 0;
  int32_t spare = 0;
  int32_t index[SYM_MAXSYM + 1] = {};
  cmkrec rec[SYM_MAXREC + 1];
  int32_t count = 0;
  int32_t drape = 0;
  int32_t drape_pending = 0;
  int32_t suspended = 1;    // 0 while a marker has plot output suspended
};

clncmn_t& clncmn();
cmkcmn_t& cmkcmn();

// The weeding-method word of `gencmn`: 2 selects banded weeding.
int32_t gencmn_weed_method();
void gencmn_set_weed_method(int32_t method);  // test-only setter

// Hardware pen number of a colour record; -1.0 when it is not a pen.
float colour_pen_number(const int32_t* clr);

void CLNSYM(const int& n);
void CMKSYM(const int& n);
void CLNEXI(const int& n, int& exists);
void CMKEXI(const int& n, int& exists);
float VALCLN(const int& item);
float VALCMK(const int& item);
void VALCLNS(const int& item, float& value);
void VALCMKS(const int& item, float& value);
void CLNGSZ(const int& n, float* range, int& status);
void CMKGSZ(const int& n, float* range, int& status);
void CLNSCL(const float& s);
void CMKSCL(const float& s);
void CLNWED(const int& flag);
void CLNGCL(int32_t* colour);
void CLNTRU(const int32_t* colour);
void CLNCPY(const int& from, const int& to, int& status);
void CLNDEL(const int& n);
void CLNFIX();

// Line drawing with the current line symbol: n points as interleaved pairs
// in current drawing units (n < 0: |n| points in reverse order).
void CLINE(const int& n, const double* xy, int& status);
void CLINE2(const int& n, const double* xy, int& status);
// Draw one layer of 21 words on a line in page units.
void CLNDRW(const int& n, const double* xy, const int32_t* rec, int& status);
