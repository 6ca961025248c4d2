// The kernel's text: saving and restoring the kernel state, the text
// attributes and the text environment negotiated with the device, measuring
// text, drawing it, and markers.
//
// Character codes are one 32-bit word each, at most IGL_TEXT_CODES a call.
#pragma once
#include <cstdint>

struct GlyphOutput;

constexpr int IGL_TEXT_CODES = 320;

// --- Saving and restoring kernel state --------------------------------------
// A save array is made of blocks of reals: kind (2 graphics, 3
// transformation, 4 text), length n, the values, -9999 at word n. The whole
// state (kind 1) is the three blocks behind a word giving the index of its
// final -9999.
constexpr int IGL_SAVE_ALL = 119;
constexpr int IGL_SAVE_GRAPHICS = 42;
constexpr int IGL_SAVE_TRANSFORM = 11;
constexpr int IGL_SAVE_TEXT = 63;
// Longest array RESTOR reads when the caller gives no size: the longest
// state list a graphics file may carry.
constexpr int IGL_SAVE_MAX = 228;
void SVEALL(const int& size, float* save);
void SVEGRA(const int& size, float* q);
void svetrn(const int& size, float* q);
void svetxt(const int& size, float* q);
// Restore from a whole-state array or one block; no word at or beyond size
// is read.
void RESTOR(const float* save, int size = IGL_SAVE_MAX);

// --- Text attributes and the text environment -------------------------------
void TXSIZE(const int& mode, const float& width, const float& height);
void TXANGL(const float& angle);
void TXSLNT(const float& slant);
void TXGAP(const float& char_gap, const float& line_gap);
void TXFONT(const int& font);
void TXTCLR(const int32_t* clr);
void TXCONS();
void TXPROP();
void TXKRN1();
void TXKRN2();
void TXICUR(const int& mode);
void TXFCUR(const int& mode);
void TXTDIR(const int& direction);
void TXTMSK(const int& mode, const float& margin, const int32_t* clr);
void TXQUAL(const int& quality);
void MARGIN(const float& margin);
void TXESC(const char* character, int length);
void ATXESC(const int& code);
void TXWORL();
void TXSCRN();
void DEVFNT(const int& font, const int& device_font);
// Send the text environment to the device and choose the production mode
// (txenv_mode: 1 device string, 2 device characters, 3 kernel).
void txenvt();

// --- Text extents and justification -----------------------------------------
void linsiz(const int& n, const int* codes, const float& limit, int& count, float& length);
void linsiz2(const int& n, const int* codes, const float& limit, int& count, float& length);
void TXTENT2(const int& n, const char* text, int text_length, const int& mode, float& x1, float& y1, float& x2,
             float& y2);
void txtent(const int& n, const char* text, int text_length, float& x1, float& y1, float& x2, float& y2);
void TXBOX(const int& n, const char* text, int text_length, float* box, float* xs, float* ys);
void txleft();
void txrite();
void txcent();
void txboth();
void CVA2R(const int& n, const int* codes, float& value, int& next);

// --- Drawing text ---------------------------------------------------------------
// Where the font interface puts the kernel's outline glyphs: the kernel's
// panels, lines, fill and shade colour, and the writers' glyph entries.
const GlyphOutput& kernel_glyph_output();
void TEXT(const int& n, const char* text, int text_length);
void ATEXT(const int& n, const int* codes);
void EMTEXT(const int& n, const int* codes);
// Whether EMTEXT is drawing characters as the kernel's lines and panels
// (so that a device can give its glyphs the text's pen).
bool emtext_drawing();

// --- Markers ----------------------------------------------------------------------
void MARKER(const float& x, const float& y, const int& n);
void MRKFNT(const int& font);
void MRKSIZ(const float& w, const float& h);
void MRKANG(const float& angle);
void MRKMSK(const int& mode, const float& margin, const int32_t* clr);
void MRKCPON(int& save_type, int& save_driver);
void MRKCPOF(const int& save_type, const int& save_driver);
