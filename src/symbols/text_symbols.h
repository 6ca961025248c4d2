// Text symbols (`ctxcmn`): the numbered text styles 1..1060, measuring and
// placing text with the current symbol, drawing it at the pen position or
// along a line, and multi-line coded text.
#pragma once
#include <cstdint>

constexpr int CTX_MAXSYM = 1060;  // symbol numbers and definition slots 1..1060
constexpr int CTX_SCRATCH_FIRST = 1002;
constexpr int CTX_SCRATCH_LAST = 1010;
constexpr int CTX_BREAK_WORDS = 32;  // a line-break map: 1024 bits
constexpr int CTX_BREAK_CHARS = 1024;
constexpr int CTX_LINE_CHARS = 332;   // a measured block line
constexpr int CTX_TEXT_CHARS = 320;   // a drawn line, a line follower's text
constexpr int CTX_LINE_POINTS = 500;  // a line follower's line

// One definition slot.
struct ctxslot {
  int32_t colour[3] = {};
  int32_t font = 0;  // -1: a free slot
  int32_t owner = 0;
  int32_t spacing = 0;  // 0 constant, 1 proportional, 2 and 3 kerning
  int32_t kind = 0;     // 1 typeset; negative: not drawn
  float gap[2] = {};    // character gap, line gap
  float size[2] = {};   // width, height
  float angle = 0;
  float slant = 0;
  float pen = 0;  // 0 or less: the current pen
  int32_t cap = 0;
  int32_t join = 0;
  int32_t mask_colour[3] = {};
  float mask_margin = 0;
  int32_t mask = 0;
  int32_t direction = 0;  // 1 along, 2 and 3 turned, 4 upright
};

struct CtxCmn {
  int32_t cursym = 0;
  int32_t kernel_mode = 0;  // kind last passed to the kernel; -1 a free slot
  int32_t index[CTX_MAXSYM + 1] = {};
  int32_t count = 0;  // slots handed out, free ones included
  ctxslot slot[CTX_MAXSYM + 1];
  float xoff = 0, yoff = 0;  // page units
  float scale = 1.0f;        // negative: a size in map units
  int32_t position = 0;      // position code 1..9; 0: the kernel's cursor
  int32_t decimals = 0;      // decimals of numbers turned into text (99 full precision)
  int32_t alignment = 0;
  int32_t canvas_pass = 0;    // a text routine repeats its own drawing over canvases
  int32_t not_suspended = 1;  // plot output not suspended by the block drawer
  int32_t drape = 0, drape_pending = 0;
  int32_t changed = 0;
};
CtxCmn& ctxcmn();

// --- The table ---------------------------------------------------------------
void CTXSYM(const int& n);
void CTXEXI(const int& n, int& exists);
void CTXSIZ(const float* size);
void CTXFNT(const int& font);
void CTXCLR(const int& pen);
void CTXTRU(const int32_t* clr);
void CTXGCL(int32_t* clr);
void CTXANG(const float& angle);
void CTXGAP(const float& g1, const float& g2);
void CTXSPA(const int& mode);
void CTXPOS(const int& code);
void CTXALN(const int& option);
void CTXSCL(const float& scale);
void CTXCPY(const int& from, const int& to, int& status);
void CTXDEL(const int& n);
void CTXSCR(int& n, int& status);
void CTXFIX();
void CTXGSZ(const int& n, float* yrange, int& status);
float VALCTX(const int& itype);
void VALCTXS(const int& itype, float& value);

// --- Extents and placement ---------------------------------------------------
void CTXIGL();
// Box (0, 0, width, height) in current units of n characters; mode 0 single
// lines, 1 blocks. Line ends are marked in the 32-word map `breaks`.
void CTXBOX(const int& n, const char* text, int length, const int& mode, double* box, int& nlines,
            int32_t* breaks);
void CTXENT(const int& n, const char* text, int length, double* box);
void CTXENTBLK(const int& n, const char* text, int length, double* box);
// Move a box so that (x, y) is the reference point of the position code.
void TXTLOC(const double& x, const double& y, double* box);

// --- Drawing -----------------------------------------------------------------
void CTEXT(const int& count, const char* text, int length);
void CNUMBR(const int& i);
void CTEXT3(const int& count, const char* text, int length);
// Along n points (interleaved x, y pairs in current units), forward and
// backward; the count is the text's length without trailing blanks.
void TXTPLT(const char* text, int length, const int& n, const double* xy);
void BTXPLT(const char* text, int length, const int& n, const double* xy);

// --- Multi-line coded text ---------------------------------------------------
void CTXPLT(const int& count, const char* text, int length);
void CTXPLTV(const int& first, const int& last, const int* codes, const double& angle, double& x, double& y,
             const int& upright);
void BTXPLTV(const int& first, const int& last, const int* codes, const double& angle, double& x, double& y,
             const int& upright);
void OVTEXT(const int& count, const char* text, int length);

// Direction of (dx, dy) in degrees, 0 up to 360; exactly 90 or 270 for a
// vertical vector, 0 for none.
double text_direction(double dx, double dy);

// A number as text by the decimals setting of the text-symbol record.
void CTXNUM(const double& value, char* text, int length);
void CTXPRE(const int& decimals);
