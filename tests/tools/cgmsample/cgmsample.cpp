// cgmsample binary|character|cleartext OUT
//
// Writes the tests' sample metafile through the writer's public functions:
// picture "one" with a frame, a red square, a blue line, a green square with
// a hole, the text "CGM" and a 2 x 2 cell array; picture "two" with one
// marker. Exits 1 with a message, and leaves no output, on any failure.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cgm/writer/cgm_writer.h"
#include "support/tool_usage.h"

namespace {

// Set once CGMBeginMetafile has succeeded and cleared just before CGMEndMetafile, so main's
// handler knows whether a failed run still has a metafile to close.
bool g_open = false;

// `call` points at a string literal made by CALL, so it stays valid after the stack unwinds to
// main.
struct Failed {
  const char* call;
  int code;
};

// Any nonzero code becomes an exception, so the first failing writer call ends the whole sequence.
void check(const char* call, int rc) {
  if (rc != 0) throw Failed{call, rc};
}
// The expression is evaluated once, and its source text becomes the message: a failing
// CGMVdcType(0) is reported as exactly that.
#define CALL(expr) check(#expr, expr)

// The descriptor the CGM driver writes for 16-bit integers, by encoding.
void descriptor(int enc) {
  CALL(CGMMetafileVersion(1));
  CALL(CGMMetafileElementList(""));
  CALL(CGMVdcType(0));
  // The same precision calls take different values by encoding: 0 (binary) and 3 (character) give
  // bit counts, while 4 (clear text) gives the lowest and highest value.
  if (enc == 0) {
    int i16[1] = {16};
    CGMRealPrec real;
    real.v[0] = 1, real.v[1] = 16, real.v[2] = 16;
    CALL(CGMIntPrecision(i16));
    CALL(CGMRealPrecision(&real));
    CALL(CGMIndexPrecision(i16));
    CALL(CGMColourPrecision(16));
    CALL(CGMColourIndexPrecision(i16));
  } else if (enc == 3) {
    int i16[1] = {16}, i10[1] = {10};
    CGMRealPrec real;
    real.v[0] = 10, real.v[1] = -10, real.v[2] = -10, real.v[3] = 0;
    CALL(CGMIntPrecision(i16));
    CALL(CGMRealPrecision(&real));
    CALL(CGMIndexPrecision(i10));
    CALL(CGMColourPrecision(10));
    CALL(CGMColourIndexPrecision(i10));
  } else {
    int ints[2] = {-32767, 32767}, idx[2] = {0, 255};
    CGMRealPrec real;
    real.smallest = -32768.0, real.largest = 32767.0, real.digits = 2;
    CALL(CGMIntPrecision(ints));
    CALL(CGMRealPrecision(&real));
    CALL(CGMIndexPrecision(idx));
    CALL(CGMColourPrecision(255));
    CALL(CGMColourIndexPrecision(idx));
  }
  CALL(CGMMaxColourIndex(256));
  int black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  CALL(CGMColorValueExtent(black, white));
}

void picture(const char* name) {
  CALL(CGMBeginPicture(name));
  // Metric scaling, in millimetres per unit: the 8000 unit extent is 8000 * 0.0254 = 203.2 mm, or
  // 8 inches, so 1000 units make an inch.
  CALL(CGMScalingMode(1, 0.0254));
  int32_t extent[4] = {0, 0, 8000, 8000};
  CALL(CGMVDCExtent(extent));
  CALL(CGMLineWidthSpecMode(0));
  CALL(CGMColourSelectionMode(1));
  CALL(CGMBeginPictureBody());
}

void write_sample(const char* out, int enc) {
  CALL(CGMBeginMetafile(out, enc, 0, "", 40000, stderr));
  g_open = true;
  descriptor(enc);

  picture("one");
  CALL(CGMTransparency(1));
  int vdc16[2] = {16, 16};
  // Clear text states the coordinate range here too, in place of a bit count.
  if (enc == 4) vdc16[0] = -32767, vdc16[1] = 32767;
  CALL(CGMVDCIntPrecision(vdc16));
  CALL(CGMTextPrecision(2));
  CALL(CGMFillIntStyle(1));
  int32_t w20 = 20, w50 = 50;
  CALL(CGMLineWidth(&w20));

  int black[3] = {0, 0, 0}, red[3] = {255, 0, 0}, blue[3] = {0, 0, 255}, green[3] = {0, 255, 0};
  CALL(CGMLineColour(black));
  // A polyline is not closed by itself, so the fifth point repeats the first; the polygon below
  // needs only its four corners.
  int32_t fx[5] = {0, 8000, 8000, 0, 0}, fy[5] = {0, 0, 8000, 8000, 0};
  CALL(CGMPolyline(5, fx, fy));

  CALL(CGMFillColour(red));
  int32_t rx[4] = {1000, 3000, 3000, 1000}, ry[4] = {1000, 1000, 3000, 3000};
  CALL(CGMPolygon(4, rx, ry));

  CALL(CGMLineWidth(&w50));
  CALL(CGMLineColour(blue));
  int32_t bx[2] = {4000, 7000}, by[2] = {1000, 3000};
  CALL(CGMPolyline(2, bx, by));

  CALL(CGMFillColour(green));
  CALL(CGMEdgeVisbility(0));
  int32_t gx[8] = {4000, 7000, 7000, 4000, 5000, 6000, 6000, 5000};
  int32_t gy[8] = {4000, 4000, 7000, 7000, 5000, 5000, 6000, 6000};
  // Flag 2 ends a ring: points 0 to 3 are the outer square and points 4 to 7 the inner one, which
  // becomes the hole.
  int flags[8] = {0, 0, 0, 2, 0, 0, 0, 2};
  CALL(CGMPolygonSet(8, gx, gy, flags));

  CALL(CGMTextColour(black));
  int32_t height = 1000;
  CALL(CGMCharHeight(&height));
  int32_t tx = 1000, ty = 5000;
  CALL(CGMText(&tx, &ty, 1, "CGM"));

  // Four RGB triples, row by row: cyan and magenta, then yellow and black.
  int cells[12] = {0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0};
  int32_t px = 1000, py = 7500, qx = 3000, qy = 6500, sx = 3000, sy = 7500;
  CALL(CGMCellArray(&px, &py, &qx, &qy, &sx, &sy, 2, 2, enc == 4 ? 255 : 8, cells));

  picture("two");
  CALL(CGMMarkerColour(black));
  int32_t mx = 4000, my = 4000;
  CALL(CGMPolymarker(1, &mx, &my));
  // Cleared first, so that a failing CGMEndMetafile is not called a second time by main's handler.
  g_open = false;
  CALL(CGMEndMetafile());
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage = "usage: cgmsample binary|character|cleartext OUT\n";
  tool_usage::help(argc, argv, usage);
  // bad_line does not return, so both arguments exist from here on.
  if (argc != 3) tool_usage::bad_line("cgmsample", "", usage);
  int enc = -1;
  if (std::strcmp(argv[1], "binary") == 0) enc = 0;
  if (std::strcmp(argv[1], "character") == 0) enc = 3;
  if (std::strcmp(argv[1], "cleartext") == 0) enc = 4;
  if (enc < 0)
    tool_usage::bad_line("cgmsample", std::string("unknown encoding \"") + argv[1] + "\" (binary, character or cleartext)",
                         usage);
  try {
    write_sample(argv[2], enc);
  } catch (const Failed& f) {
    // The metafile is closed before its output is removed; the result is ignored because the run
    // has already failed.
    if (g_open) CGMEndMetafile();
    std::error_code ec;
    // The error_code form does not throw if the removal fails, so the message below is still
    // printed.
    std::filesystem::remove(argv[2], ec);
    std::fprintf(stderr, "\ncgmsample: %s failed with code %d; no metafile written\n", f.call, f.code);
    return 1;
  }
  return 0;
}
