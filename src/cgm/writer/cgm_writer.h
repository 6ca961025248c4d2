// CGM writer: one call per metafile element, in the binary, character or
// clear-text encoding chosen when the metafile begins. Every function returns
// 0 or a positive code that it has also reported on the error stream.
//
// Points are two arrays of 32-bit words (x values, then y values), each an
// integer or the bits of a single-precision real according to the VDC type in
// force. A colour is three ints: the index in the first when colours are
// indexed, red, green and blue when direct. A rectangle is four VDC words
// x1, y1, x2, y2.
#pragma once
#include <cstdint>
#include <cstdio>

// REAL PRECISION and VDC REAL PRECISION argument. Binary reads v[0] (0
// floating, 1 fixed), v[1] and v[2] (exponent and fraction widths, or whole
// and fraction widths); the character encoding writes v[0..3]; clear text
// reads the smallest and largest real and the digit count.
struct CGMRealPrec {
  int v[4] = {1, 16, 16, 0};
  double smallest = -32768.0;
  double largest = 32767.0;
  int digits = 4;
};

// Metafile level.
int CGMBeginMetafile(const char* output, int encoding, int profile, const char* name,
                     int buffer_size, FILE* errors);
int CGMEndMetafile();
int CGMMetafileVersion(int version);
int CGMMetafileDescription(const char* text);
int CGMMetafileElementList(const char* ignored);
int CGMVdcType(int type);
int CGMIntPrecision(const int* precision);
int CGMRealPrecision(const CGMRealPrec* precision);
int CGMIndexPrecision(const int* precision);
int CGMColourPrecision(int precision);
int CGMColourIndexPrecision(const int* precision);
int CGMMaxColourIndex(int largest);
int CGMColorValueExtent(const int* black, const int* white);
int CGMBeginMetafileDef();
int CGMEndMetafileDef();

// Picture descriptor and control.
int CGMBeginPicture(const char* name);
int CGMBeginPictureBody();
int CGMScalingMode(int mode, double factor);
int CGMColourSelectionMode(int mode);
int CGMLineWidthSpecMode(int mode);
int CGMVDCExtent(const int32_t* rect);
// BACKGROUND COLOUR of the picture (red, green, blue in the colour value
// extent), in the picture descriptor or the metafile defaults.
int CGMBackgroundColour(const int* rgb);
int CGMVDCIntPrecision(const int* precision);
int CGMClipRectangle(const int32_t* rect);
int CGMClipIndicator(int flag);
int CGMTransparency(int flag);

// Primitives and escape.
int CGMPolyline(int n, const int32_t* x, const int32_t* y);
int CGMPolymarker(int n, const int32_t* x, const int32_t* y);
int CGMPolygon(int n, const int32_t* x, const int32_t* y);
int CGMPolygonSet(int n, const int32_t* x, const int32_t* y, const int* flags);
int CGMText(const int32_t* x, const int32_t* y, int final_flag, const char* text);
int CGMCellArray(const int32_t* px, const int32_t* py, const int32_t* qx, const int32_t* qy,
                 const int32_t* rx, const int32_t* ry, int nx, int ny, int precision,
                 const int* cells);
int CGMEscape(int id, int nints, const int* ints, int nreals, const double* reals,
              const char* text);

// Attributes.
int CGMLineType(int type);
int CGMLineWidth(const int32_t* width);
int CGMLineColour(const int* colour);
int CGMMarkerType(int type);
int CGMMarkerColour(const int* colour);
int CGMTextPrecision(int precision);
int CGMCharExpansionFactor(double factor);
int CGMCharSpacing(double spacing);
int CGMTextColour(const int* colour);
int CGMCharHeight(const int32_t* height);
int CGMCharOrientation(const int32_t* xup, const int32_t* yup, const int32_t* xbase,
                       const int32_t* ybase);
int CGMFillIntStyle(int style);
int CGMFillColour(const int* colour);
int CGMHatchIndex(int index);
int CGMPatternIndex(int index);
int CGMPatternTable(int index, int nx, int ny, int precision, const int* cells);
int CGMPatternSize(const int32_t* hx, const int32_t* hy, const int32_t* wx, const int32_t* wy);
int CGMEdgeType(int type);
int CGMEdgeVisbility(int flag);
int CGMColourTable(int start, int count, const int* colours);

// Normalisation transformations 0 to 32 (only 0, the identity, is defined).
int CGMWSelectNormTran(int number);

// The bits of a single-precision real as a VDC word, and back.
int32_t cgm_real_word(float value);
float cgm_word_real(int32_t word);
