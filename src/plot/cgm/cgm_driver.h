// The CGM driver: device codes 4 (character encoding), 5 (clear text) and
// 6 (binary) of the metafile layer, written element by element through the
// CGM writer. A named output begins its metafile at INI and covers the
// page; an output opened without a name converts the plot input named by
// the INPUT option to standard output, sized from the input's extent, and
// begins at the first entry that writes. Coordinates are device units of
// 1/400 inch, written unchanged as integer VDC.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/shared/plot_driver.h"

// Working sizes.
constexpr int kCgdPolylinePoints = 10000;  // one POLYLINE; longer lines go in pieces
constexpr int kCgdColourEntries = 4096;    // colour-table entries held before the header
constexpr int kCgdPatternBytes = 8192;     // one tile pattern, rows packed to bytes
constexpr int kCgdPatternCells = 65536;
constexpr int kCgdStripCells = 16000;      // one CELL ARRAY strip
constexpr int kCgdTextLength = 320;        // the layer's text field

struct CgdCommon {
  std::string output;    // "stdout" in conversion
  int encoding = 3;      // writer code: 0 binary, 3 character, 4 clear text
  bool direct = true;    // direct colour; INDEXED clears it
  bool bits32 = true;    // 32-bit integers; 16BIT clears it
  int opaque = 0;
  bool conversion = false;
  // Set up for output: false when a conversion has no INPUT or no usable
  // extent, and after BEGIN METAFILE failed; nothing is then written.
  bool ready = false;
  std::int32_t vdc[4] = {};
  float units = 1.0f;  // units per inch of the page or of the input
  float scale = 1.0f;  // the SCALE option, 0 included
  bool open = false;   // the header is written
  int interior = -1;   // interior style written: -1 none, 0 SOLID, 1 PATTERN
  int outline = 0;     // the last panel outline flag
  // Colour-table entries received before the header (red -1: free).
  std::array<std::array<int, 3>, kCgdColourEntries> pending{};
  // Text attributes last written (-1 after INI).
  float text_height = -1, text_width = -1, text_angle = -1, text_slant = -1, text_gap = -1;
  int text_colour[3] = {-1, -1, -1};
  // Reused work buffers: drawings send primitives by the thousand.
  std::vector<std::int32_t> x, y;
  std::vector<int> work, flags, lengths, cells;
};
CgdCommon& cgdcmn();

// The driver's entry set, filled in for device codes 4 to 6.
const UpdDriver& cgm_driver();

// Open, initialise, begin, header, close.
void CGDOPN(const int& code, const char* name, int length, float& scale, int& second, char* input,
            int input_length);
void CGDINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17);
// Begin the metafile when it is not yet begun; true when it is open.
bool CGDBEG();
// The metafile and picture header: 0, or the writer's code of BEGIN METAFILE.
int CGDHDR(const std::string& name, const std::string& description, int encoding);
void CGDCLS();

// Colours.
int CGDRGB(const std::int32_t* record, int& red, int& green, int& blue);
void CGDPIX(std::int32_t value, int& red, int& green, int& blue);
// The element colour of a record (through the pen table when `pens`):
// red, green, blue in direct colour, the index first in indexed colour.
// False for a negative index.
bool cgd_colour(const std::int32_t* record, bool pens, int colour[3]);
void CGDCTB(const int& index, ClrRec colour);
void CGDSLC(ClrRec colour);
void CGDSFC(ClrRec colour);
void CGDSFP(const int& pattern);
void CGDSMC(ClrRec colour);

// Drawing.
void CGDPLN(const int& n, const std::int32_t* points);
void CGDSLW(const int& width);
void CGDPGN(const int& n, const std::int32_t* points);
// The rings of a polygon for POLYGON SET: points in x and y, an edge flag
// each; returns the point count (0 when no ring results).
int CGDRNG(int n, const std::int32_t* points, std::vector<std::int32_t>& x,
           std::vector<std::int32_t>& y, std::vector<int>& flags);
void CGDPED(const int& outline);
void CGDLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits);
void CGDSTL(const int& tile, const int& size_a, const int& size_b, ClrRec foreground,
            ClrRec background);
void CGDTXT(const char* text, int length, const int& n, const int& spacing, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            ClrRec colour, const int& x, const int& y);
void CGDFNT(const int& font, int& answer);
// The advances of n codes as a reader's default stroke font sets the
// metafile's text, as fractions of the character width; status 1 for a
// code outside blank to tilde. The gap goes out as CHARACTER SPACING,
// which a reader adds after each character as a fraction of the height.
void CGDTXW(const int& font, const int& n, const int* codes, const std::int32_t* colour, float* widths, int& spaced,
            int& status);
void CGDMRK(const int& x, const int& y, const int& marker, const float& size,
            const float& previous);
void CGDCLP(const int& x1, const int& y1, const int& x2, const int& y2);
void CGDCLI(const int& flag);
void CGDIMR(const int& x, const int& y, const int& width, const int& height, const int& columns,
            const int& rows, const std::int32_t* values);
void CGDESC(const int& code, const char* text, int length);
