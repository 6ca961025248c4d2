// Fonts, dialog units, monochrome bitmap readers and the form font settings
// of the widget toolkit.
#include "display/widgets/widget_fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "vkbase/settings.h"

namespace display {

// Builds a new font from the description of the stock font. The caller owns the result and gives
// it back through delete_font, which would be wrong for the shared stock object itself.
DriverStatus create_fixed_font(HFONT* font) {
  LOGFONT lf{};
  GetObject(GetStockObject(SYSTEM_FIXED_FONT), sizeof lf, &lf);
  *font = CreateFontIndirect(&lf);
  return *font ? 1 : 0;
}

DriverStatus set_window_font(HWND window, const HFONT* font) {
  // FALSE asks for no redraw at once, while set_item_font passes TRUE. The window does not take
  // over the font, so it must outlive its use there.
  SendMessage(window, WM_SETFONT, reinterpret_cast<WPARAM>(*font), FALSE);
  return 1;
}

LRESULT set_item_font(HWND dialog, const HFONT* font, std::int16_t item) {
  return SendDlgItemMessage(dialog, item, WM_SETFONT, reinterpret_cast<WPARAM>(*font), TRUE);
}

BOOL delete_font(const HFONT* font) { return DeleteObject(*font); }

DriverStatus get_font_units(HWND window, HFONT font, std::int16_t* cw, std::int16_t* ch) {
  HDC dc = GetDC(window);
  // Without a font the device context keeps its own and `old` stays null, so there is nothing to
  // put back at the end.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // The pitch bit is set for variable-pitch fonts.
  if (tm.tmPitchAndFamily & 1) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    SIZE extent{};
    // The count must match the 52 letters above. The average is rounded to the nearest pixel: an
    // extent of 390 gives 390 / 26 = 15 and (15 + 1) / 2 = 8, for a true average of 7.5.
    GetTextExtentPoint32(dc, letters, 52, &extent);
    *cw = static_cast<std::int16_t>((extent.cx / 26 + 1) / 2);
  } else {
    *cw = static_cast<std::int16_t>(tm.tmAveCharWidth);
  }
  *ch = static_cast<std::int16_t>(tm.tmHeight);
  // The earlier font goes back in before the context is released, so the caller's font is no
  // longer selected and can be deleted.
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  return 1;
}

// MulDiv rounds to the nearest unit: with cw 8 and ch 16, the pixel position (100, 40) becomes
// (50, 20). Both cell sizes must be nonzero, since MulDiv answers -1 for a zero divisor.
void pixels_to_units(std::int16_t cw, std::int16_t ch, const RECT& p, RECT* u) {
  *u = RECT{MulDiv(p.left, 4, cw), MulDiv(p.top, 8, ch), MulDiv(p.right, 4, cw),
            MulDiv(p.bottom, 8, ch)};
}

void units_to_pixels(std::int16_t cw, std::int16_t ch, const RECT& u, RECT* p) {
  *p = RECT{MulDiv(u.left, cw, 4), MulDiv(u.top, ch, 8), MulDiv(u.right, cw, 4),
            MulDiv(u.bottom, ch, 8)};
}

// Bit 0 moves to bit 7 and so on: 0xB0 becomes 0x0D.
std::uint8_t reverse_byte_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r = static_cast<std::uint8_t>(r | (0x80 >> i));
  return r;
}

namespace {

constexpr int kMaxBitmapSide = 16384;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A pair of hexadecimal digits; one beginning with a blank (or no digit) is 0.
std::uint8_t hex_pair(const std::string& line, size_t at) {
  // Stops at the first character that is no digit, so "f," gives 15 and a position past the end of
  // the line gives 0.
  int v = 0;
  for (size_t i = at; i < at + 2 && i < line.size(); ++i) {
    int d = hex_digit(line[i]);
    if (d < 0) break;
    v = v * 16 + d;
  }
  return static_cast<std::uint8_t>(v);
}

// The image bytes of a file (whole bytes per row) repacked into the
// bitmap's rows of whole 16-bit words, made into a monochrome bitmap.
DriverStatus make_bitmap(const std::vector<std::uint8_t>& bytes, int width, int height,
                         HBITMAP* bitmap, int* w, int* h) {
  // A width of 17 takes 3 bytes per row in the file but 4 in the bitmap, as CreateBitmap expects
  // rows padded to 16 bits. The extra byte stays 0.
  size_t file_row = static_cast<size_t>(width + 7) / 8;
  size_t stride = static_cast<size_t>(width + 15) / 16 * 2;
  std::vector<std::uint8_t> rows(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    std::memcpy(&rows[y * stride], &bytes[y * file_row], file_row);
  HBITMAP b = CreateBitmap(width, height, 1, 1, rows.data());
  if (!b) return 0;
  *bitmap = b;
  *w = width;
  *h = height;
  return 1;
}

bool sane_size(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxBitmapSide && height <= kMaxBitmapSide;
}

size_t image_bytes(int width, int height) {
  return static_cast<size_t>(width + 7) / 8 * static_cast<size_t>(height);
}

// The integer that starts one character after the key; false without the key.
bool value_after(const std::string& line, const char* key, int* value) {
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  // Skips the key and one separator: in "#define a_width 16" the number is read right after
  // "_width ".
  at += std::strlen(key) + 1;
  *value = at < line.size() ? std::atoi(line.c_str() + at) : 0;
  return true;
}

}  // namespace

DriverStatus read_bitmap_file(const char* name, HBITMAP* bitmap, int* width, int* height) {
  if (!name) return 0;
  std::ifstream in(name);
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  // The first line is already consumed, so the file is closed and the other reader opens it again
  // from the start.
  if (line.empty() || line[0] != '#') {
    in.close();
    return read_ini_bitmap(name, bitmap, width, height);
  }
  int w = 0, h = 0;
  if (!value_after(line, "_width", &w)) return 0;
  if (!std::getline(in, line) || !value_after(line, "_height", &h)) return 0;
  if (!sane_size(w, h)) return 0;
  std::vector<std::uint8_t> bytes;
  size_t n = image_bytes(w, h);
  bytes.reserve(n);
  std::getline(in, line);  // the array declaration
  while (std::getline(in, line)) {
    // Each line after the declaration must hold a "0x"; one without it rejects the file, even when
    // all bytes have been read.
    size_t at = line.find("0x");
    if (at == std::string::npos) return 0;
    // Values must stand six characters apart, as in "0x01, 0x80". X bitmaps keep the leftmost
    // pixel in the low bit and GDI in the high bit, so each byte is inverted and then mirrored:
    // 0x01 becomes 0xFE and then 0x7F.
    for (; at < line.size() && bytes.size() < n; at += 6)
      bytes.push_back(reverse_byte_bits(static_cast<std::uint8_t>(~hex_pair(line, at + 2))));
  }
  if (bytes.size() < n) return 0;
  return make_bitmap(bytes, w, h, bitmap, width, height);
}

DriverStatus read_ini_bitmap(const char* name, HBITMAP* bitmap, int* width, int* height) {
  if (!name) return 0;
  std::ifstream in(name);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty() || line[0] != '/') return 0;
  int w = 0, h = 0;
  // Both keys must be on this first line, each followed by "=" and a number. The 999 in the format
  // leaves room for the terminator in `text`.
  for (auto [key, out] : {std::pair{"Width", &w}, std::pair{"Height", &h}}) {
    size_t at = line.find(key);
    char text[1000];
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at, "%999[^=]=%d", text, out) != 2)
      return 0;
  }
  if (!sane_size(w, h)) return 0;
  size_t n = image_bytes(w, h);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(n);
  std::getline(in, line);  // skipped
  while (bytes.size() < n && std::getline(in, line)) {
    // Each value holds four digits, that is two bytes in reading order, inverted but not mirrored:
    // "0xF00F" gives 0x0F and 0xF0. The search resumes seven characters on, behind the value and
    // its separator.
    for (size_t at = line.find("0x"); at != std::string::npos && bytes.size() < n;
         at = at + 7 < line.size() ? line.find("0x", at + 7) : std::string::npos) {
      bytes.push_back(static_cast<std::uint8_t>(~hex_pair(line, at + 2)));
      // With an odd number of image bytes the second half of the last value is left out.
      if (bytes.size() < n) bytes.push_back(static_cast<std::uint8_t>(~hex_pair(line, at + 4)));
    }
  }
  if (bytes.size() < n) return 0;
  return make_bitmap(bytes, w, h, bitmap, width, height);
}

DriverStatus set_form_font_settings(const char* face, std::int16_t size) {
  // A null or empty face changes neither setting, so a size given without a face is ignored.
  if (face && *face) {
    std::string name(face, strnlen(face, 1000));
    setenv("QORTAVOFONTNAME", name.c_str(), 1);
    setenv("QORTAVOFONTSIZE", std::to_string(size).c_str(), 1);
  }
  return 1;
}

DriverStatus get_form_font_settings(char* name, std::size_t size, std::int16_t* points) {
  const char* face = KEVO_getenv("QORTAVOFONTNAME");
  // The name is optional, but `points` must not be null. Settings that are absent read as an empty
  // name and size 0.
  if (name && size) checked_copy(name, size, face ? face : "");
  const char* p = KEVO_getenv("QORTAVOFONTSIZE");
  *points = static_cast<std::int16_t>(p ? std::atoi(p) : 0);
  return 1;
}

}  // namespace display
