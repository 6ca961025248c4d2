// The metafile device layer: one open entry chooses an output kind by its
// device code, and every device operation of the graphics kernel's metafile
// device is forwarded unchanged to the entry of the same role in that kind's
// driver. Drivers fill one entry set each (`upd_set_driver`); a missing
// entry is an empty one, and a code with no driver set makes every entry do
// nothing.
#pragma once

#include <cstdint>

#include "plot/shared/plot_driver.h"

// Open: select the device and open its driver (status -1 when a named file
// cannot be created; then no driver is opened).
void UPDMETA(const int& code, const char* name, int length, int& status);

// Services.
void UPDPAG(float& x1, float& y1, float& x2, float& y2);
void UPDPCL(const int& flag);
void UPDBBX(const int& flag);

// Dispatching entries.
void UPDINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17);
void UPDCLS();
void UPDNPG();
void UPDRS1();
void UPDHCP();
void UPDCTB(const int& index, ClrRec colour);
void UPDGBG();
void UPDGND();
void UPDPLN(const int& n, const std::int32_t* points);
void UPDSLC(ClrRec colour);
void UPDDSH(const int& pattern);
void UPDSLW(const int& width);
void UPDCAP(const int& cap);
void UPDJON(const int& join);
void UPDPGN(const int& n, const std::int32_t* points);
void UPDPED(const int& outline);
void UPDSFC(ClrRec colour);
void UPDSFP(const int& pattern);
void UPDLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits);
void UPDSTL(const int& tile, const int& size_a, const int& size_b, ClrRec foreground,
            ClrRec background);
void UPDTXT(const char* text, int length, const int& n, const int& spacing, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            ClrRec colour, const int& x, const int& y);
void UPDFNT(const int& font, int& answer);
// The device's advances of n codes set in its own characters for a font,
// as fractions of the character width, and whether it sets the character
// gap after each (spaced 1, the gap a fraction of the height); status 1
// when it gives none.
void UPDTXW(const int& font, const int& n, const int* codes, ClrRec colour, float* widths, int& spaced,
            int& status);
void UPDMRK(const int& x, const int& y, const int& marker, const float& size,
            const float& previous);
void UPDSMC(ClrRec colour);
void UPDRS2(const int& value);
void UPDCLP(const int& x1, const int& y1, const int& x2, const int& y2);
void UPDCLI(const int& flag);
void UPDTXB(const int& x1, const int& y1, const int& x2, const int& y2);
void UPDLOC(int& key, int& x, int& y);
void UPDIMB(const int& mode, const int& columns, const int& rows, const int& width,
            const int& height, const int& x, const int& y);
void UPDIMR(const int& x, const int& y, const int& width, const int& height, const int& columns,
            const int& rows, const std::int32_t* pixels);
void UPDDOT(const int& x, const int& y, const int& size, ClrRec colour);
void UPDEPB(const int& x, const int& y, const float& scale, const std::int32_t* box);
void UPDEPI(const int& n, const std::int32_t* words);
void UPDEPE();
void UPDESC(const int& id, const char* text, int length);
// Spare entry, never forwarded: status -1.
void UPDRS3(const int& a, const int& b, const int& c, const int& d, int& status);
