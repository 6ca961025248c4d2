// The drivers of the metafile device layer: the layer's record, the driver
// kinds behind the device codes and one driver's entry set, with the
// choice of the driver in use. Each driver fills one entry set; the
// registry above them names the built-in ones.
#pragma once

#include <cstdint>

// The layer's process-wide record.
struct UpdCommon {
  std::int32_t device = 0;     // code given to UPDMETA
  std::int32_t open = 0;       // 1 between UPDINI and UPDCLS
  std::int32_t page_clip = 0;  // set by UPDPCL
  float scale = 0.0f;          // driver's SCALE option, written by its open
  std::int32_t pass = 0;       // PostScript separation pass, written by its open
  char input[128] = {};        // expanded INPUT name, written by the driver's open
};
UpdCommon& updcmn();

// Driver kinds behind the device codes: 2, 3 PostScript; 4 to 6 CGM;
// 7, 8 WMF/EMF.
enum class UpdKind { kPostScript = 0, kCgm = 1, kWmf = 2 };

// A colour record: three words of two 16-bit halves.
using ClrRec = const std::int32_t*;

// One driver's entries, all optional.
struct UpdDriver {
  void (*open)(const int& code, const char* name, int length, float& scale, int& pass,
               char* input, int input_length) = nullptr;
  void (*ini)(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8,
              int& p9, int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16,
              int& p17) = nullptr;
  void (*cls)() = nullptr;
  void (*npg)() = nullptr;
  void (*rs1)() = nullptr;
  void (*hcp)() = nullptr;
  void (*ctb)(const int& index, ClrRec colour) = nullptr;
  void (*gbg)() = nullptr;
  void (*gnd)() = nullptr;
  void (*pln)(const int& n, const std::int32_t* points) = nullptr;
  void (*slc)(ClrRec colour) = nullptr;
  void (*dsh)(const int& pattern) = nullptr;
  void (*slw)(const int& width) = nullptr;
  void (*cap)(const int& cap) = nullptr;
  void (*jon)(const int& join) = nullptr;
  void (*pgn)(const int& n, const std::int32_t* points) = nullptr;
  void (*ped)(const int& outline) = nullptr;
  void (*sfc)(ClrRec colour) = nullptr;
  void (*sfp)(const int& pattern) = nullptr;
  void (*ltl)(const int& tile, const int& width, const int& height,
              const std::int32_t* bits) = nullptr;
  void (*stl)(const int& tile, const int& size_a, const int& size_b, ClrRec foreground,
              ClrRec background) = nullptr;
  void (*txt)(const char* text, int length, const int& n, const int& spacing,
              const float& height, const float& width, const float& angle, const float& slant,
              const float& gap, ClrRec colour, const int& x, const int& y) = nullptr;
  void (*fnt)(const int& font, int& answer) = nullptr;
  // The advances of n character codes in the device's own characters for a
  // font, as fractions of the character width; status 0 only when the
  // device sets that font itself and knows the widths. spaced 1 when the
  // device also sets the character gap it is given after each character,
  // as a fraction of the character height; 0 when it adds none.
  void (*txw)(const int& font, const int& n, const int* codes, ClrRec colour, float* widths,
              int& spaced, int& status) = nullptr;
  void (*mrk)(const int& x, const int& y, const int& marker, const float& size,
              const float& previous) = nullptr;
  void (*smc)(ClrRec colour) = nullptr;
  void (*rs2)(const int& value) = nullptr;
  void (*clp)(const int& x1, const int& y1, const int& x2, const int& y2) = nullptr;
  // Second clip entry: WMF/EMF receives it after every clip, page-clip flag
  // or not.
  void (*cln)(const int& x1, const int& y1, const int& x2, const int& y2) = nullptr;
  void (*cli)(const int& flag) = nullptr;
  void (*txb)(const int& x1, const int& y1, const int& x2, const int& y2) = nullptr;
  void (*loc)(int& key, int& x, int& y) = nullptr;
  void (*imb)(const int& mode, const int& columns, const int& rows, const int& width,
              const int& height, const int& x, const int& y) = nullptr;
  void (*imr)(const int& x, const int& y, const int& width, const int& height,
              const int& columns, const int& rows, const std::int32_t* pixels) = nullptr;
  void (*dot)(const int& x, const int& y, const int& size, ClrRec colour) = nullptr;
  void (*epb)(const int& x, const int& y, const float& scale, const std::int32_t* box) = nullptr;
  void (*epi)(const int& n, const std::int32_t* words) = nullptr;
  void (*epe)() = nullptr;
  void (*esc)(const int& id, const char* text, int length) = nullptr;
  void (*bbx)(const int& flag) = nullptr;  // PostScript bounding-box suspension
};

// Fill the entry set of one driver kind, or with nullptr go back to the
// built-in driver of the kind.
void upd_set_driver(UpdKind kind, const UpdDriver* driver);

// The driver kind of a device code, or -1 for a code with no driver.
int upd_kind_of(int code);
// A kind's entry set: the one set by upd_set_driver, else the built-in
// driver of that kind.
const UpdDriver* upd_driver_of(UpdKind kind);
// The entry set of the device selected in updcmn(), or null.
const UpdDriver* upd_current_driver();

// The built-in driver of a kind: filled by the driver registry
// (plot/registry/), which stands above the drivers.
const UpdDriver* upd_builtin_driver(UpdKind kind);

