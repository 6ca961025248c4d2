// Bitmap reading, copying and the button looks drawn from bitmaps.
#include "display/bridge/bitmaps.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/bridge/xlib.h"

namespace display {
namespace {

constexpr const char* kModule = "graphics/win32/xlib/bitmap";

// Reads a little-endian number from the highest byte down: the bytes 0x18, 0x00 give 24. The
// caller must have checked that the range lies inside the vector.
std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | b[at + static_cast<std::size_t>(k)];
  return v;
}

// A memory context holding `bitmap` for the life of the object.
class MemoryDc {
 public:
  // SelectObject returns the context's initial bitmap, which is kept for the destructor. A bitmap
  // can be selected into only one context at a time, so two live objects must not share one.
  MemoryDc(HDC dc, HBITMAP bitmap) : dc_(CreateCompatibleDC(dc)) {
    if (!dc_) report_api_error(kModule, 0, "CreateCompatibleDC", GetLastError());
    else old_ = SelectObject(dc_, bitmap);
  }
  ~MemoryDc() {
    if (!dc_) return;
    // Putting the old object back releases the bitmap, which can then be selected elsewhere or
    // deleted. The bitmap itself is not deleted here.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  // A copy would delete the same context twice.
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// The rectangle gives the target position and the size, the point where reading starts. A failure
// is reported but not returned, so callers still answer 1.
void blit(HDC to, const RECT& rect, HDC from, POINT source, DWORD rop) {
  if (!BitBlt(to, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, from,
              source.x, source.y, rop))
    report_api_error(kModule, 0, "BitBlt", GetLastError());
}

}  // namespace

// Returns 0 for a file it cannot use, with the bitmap set to null and the sizes untouched. On
// success the caller owns the bitmap and must delete it.
DriverStatus load_bmp_file(HDC dc, const char* file, HBITMAP* bitmap, int* width, int* height) {
  if (bitmap) *bitmap = nullptr;
  std::ifstream in(file ? file : "", std::ios::binary);
  if (!in) return 0;
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
  constexpr std::size_t kFileHeader = 14, kInfoHeader = 40;
  // The minimum of 54 bytes covers the fixed header reads below, the last of which ends at byte
  // 49.
  if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M') return 0;
  const std::uint32_t offset = le(b, 10, 4), header_size = le(b, 14, 4);
  if (header_size < kInfoHeader || kFileHeader + header_size > b.size()) return 0;
  BITMAPINFOHEADER h{};
  // Longer headers are accepted, but only the first 40 bytes are used, so the size is set to 40
  // instead of the file's value. The colour table is still looked for after the full header.
  h.biSize = static_cast<DWORD>(kInfoHeader);
  h.biWidth = static_cast<std::int32_t>(le(b, 18, 4));
  h.biHeight = static_cast<std::int32_t>(le(b, 22, 4));
  h.biPlanes = static_cast<WORD>(le(b, 26, 2));
  h.biBitCount = static_cast<WORD>(le(b, 28, 2));
  h.biCompression = le(b, 30, 4);
  h.biClrUsed = le(b, 46, 4);
  const int bits = h.biBitCount;
  // A negative height marks rows stored top down. Widening before negating avoids overflow for the
  // smallest 32-bit value.
  const long long w = h.biWidth, rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (w <= 0 || rows <= 0 || w > 32767 || rows > 32767 || h.biCompression != BI_RGB ||
      !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
    return 0;
  // The colour table: the used-colour count, else every colour of the bit
  // count; none above 8 bits.
  const std::size_t colours = bits <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << bits) : 0;
  // A 4-bit image may have at most 16 colours; a larger count is refused before it is used to size
  // anything.
  if (colours > (1u << (bits <= 8 ? bits : 0)) && bits <= 8) return 0;
  const std::size_t table_at = kFileHeader + header_size;
  if (table_at + colours * 4 > b.size()) return 0;
  // Rows are padded to a multiple of four bytes: 10 pixels of 24 bits need 30 bytes and take (240
  // + 31) / 32 * 4 = 32.
  const std::size_t stride = static_cast<std::size_t>((w * bits + 31) / 32 * 4);
  const std::size_t pixels = stride * static_cast<std::size_t>(rows);
  // The offset is compared with the file size before the subtraction, which would otherwise wrap
  // around in unsigned arithmetic.
  if (offset < table_at + colours * 4 || offset > b.size() || b.size() - offset < pixels) return 0;
  // BITMAPINFO declares one colour entry, so room for one is kept even when the image has no
  // table.
  std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + (colours ? colours : 1) * 4, 0);
  std::memcpy(info.data(), &h, sizeof h);
  std::memcpy(info.data() + sizeof h, b.data() + table_at, colours * 4);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
  // CBM_INIT fills the new bitmap from the file's pixels, converted to the format of the given
  // context.
  HBITMAP made = CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, b.data() + offset, bi, DIB_RGB_COLORS);
  if (!made) {
    report_api_error(kModule, 0, "CreateDIBitmap", GetLastError());
    return 0;
  }
  if (bitmap) *bitmap = made;
  if (width) *width = static_cast<int>(w);
  // The height handed out is positive, also for images stored top down.
  if (height) *height = static_cast<int>(rows);
  return 1;
}

DriverStatus blit_bitmap(HDC dc, HBITMAP bitmap, const RECT& rect) {
  return blit_bitmap_from(dc, bitmap, rect, POINT{0, 0});
}

// Answers 0 only when no memory context could be made.
DriverStatus blit_bitmap_from(HDC dc, HBITMAP bitmap, const RECT& rect, POINT source) {
  MemoryDc m(dc, bitmap);
  if (!m.get()) return 0;
  blit(dc, rect, m.get(), source, SRCCOPY);
  return 1;
}

// Draws an embossed look through a one-bit mask: a highlight copy first, then a shadow copy over
// it. An empty rectangle counts as success.
DriverStatus draw_disabled_bitmap(HDC dc, HBITMAP bitmap, const RECT& rect) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return 1;
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  if (!mask) {
    report_api_error(kModule, 0, "CreateBitmap", GetLastError());
    return 0;
  }
  {
    // These contexts end with the inner block, which releases the mask so that it can be selected
    // again below.
    MemoryDc source(dc, bitmap), target(dc, mask);
    if (source.get() && target.get()) {
      // Light grey turns white in the mask; everything else black.
      SetBkColor(source.get(), RGB(0xC0, 0xC0, 0xC0));
      blit(target.get(), RECT{0, 0, w, h}, source.get(), POINT{0, 0}, SRCCOPY);
    }
  }
  MemoryDc m(dc, mask);
  // When a one-bit bitmap is copied to a colour context, its 0 bits take the text colour and its 1
  // bits the background colour. Black and white therefore carry the mask over unchanged; the old
  // colours are put back at the end.
  const COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
  constexpr DWORD kMaskedPattern = 0xB8074A;
  if (m.get()) {
    HGDIOBJ old = SelectObject(dc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    // The highlight lies one pixel right and down. The right and bottom edges move in by one, so
    // it stays inside the rectangle.
    blit(dc, RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, m.get(),
         POINT{0, 0}, kMaskedPattern);
    SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
    blit(dc, rect, m.get(), POINT{0, 0}, kMaskedPattern);
    SelectObject(dc, old);
  }
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  DeleteObject(mask);
  return 1;
}

// Paints from the outside in: the frame fills everything, the face covers all but a one-pixel
// border, and the edge bands go on top. Only the value 1 selects the pressed look.
DriverStatus draw_button_face(HDC dc, const RECT& r, int pressed) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  FillRect(dc, &in, GetSysColorBrush(COLOR_BTNFACE));
  auto band = [dc](int l, int t, int rr, int b, int colour) {
    RECT e{l, t, rr, b};
    FillRect(dc, &e, GetSysColorBrush(colour));
  };
  if (pressed == 1) {
    band(in.left, in.top, in.left + 1, in.bottom, COLOR_BTNSHADOW);
    band(in.left, in.top, in.right, in.top + 1, COLOR_BTNSHADOW);
  } else {
    band(in.left, in.top, in.left + 2, in.bottom, COLOR_BTNHIGHLIGHT);
    band(in.left, in.top, in.right, in.top + 2, COLOR_BTNHIGHLIGHT);
    // The shadow bands come after the highlight, so they win in the corners where both overlap.
    band(in.right - 2, in.top, in.right, in.bottom, COLOR_BTNSHADOW);
    band(in.left, in.bottom - 2, in.right, in.bottom, COLOR_BTNSHADOW);
  }
  return 1;
}

DriverStatus fill_rect_color(HDC dc, const RECT& rect, COLORREF colour) {
  // Unlike the system brushes used above, this brush is owned here and must be deleted after use.
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) {
    report_api_error(kModule, 0, "CreateSolidBrush", GetLastError());
    return 0;
  }
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  return 1;
}

// Scales the width by height area at the source's origin to the size of the rectangle, whose
// position is ignored. If the stretch fails, the new bitmap is still returned; the caller owns it.
HBITMAP stretch_bitmap(HDC dc, int width, int height, const RECT& rect, HBITMAP bitmap) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  HBITMAP made = create_compatible_bitmap(w, h, dc);
  if (!made) return nullptr;
  MemoryDc from(dc, bitmap), to(dc, made);
  if (from.get() && to.get() &&
      !StretchBlt(to.get(), 0, 0, w, h, from.get(), 0, 0, width, height, SRCCOPY))
    report_api_error(kModule, 0, "StretchBlt", GetLastError());
  return made;
}

// DrawFocusRect works by XOR, so a second call with the same rectangle removes the frame.
DriverStatus draw_focus_frame(HDC dc, const RECT& rect) {
  RECT r{rect.left + 5, rect.top + 5, rect.right - 5, rect.bottom - 5};
  DrawFocusRect(dc, &r);
  return 1;
}

DriverStatus save_screen_area(HDC dc, HBITMAP bitmap, const RECT& rect) {
  MemoryDc m(dc, bitmap);
  if (!m.get()) return 0;
  blit(m.get(), rect, dc, POINT{0, 0}, SRCCOPY);
  return 1;
}

DriverStatus get_bitmap_size(HBITMAP bitmap, int* height, int* width) {
  BITMAP b{};
  // A null or unreadable bitmap gives 0 by 0, and the result is still 1.
  if (!bitmap || !GetObject(bitmap, sizeof b, &b)) b = BITMAP{};
  if (height) *height = b.bmHeight;
  if (width) *width = b.bmWidth;
  return 1;
}

HBITMAP create_mono_bitmap(int width, int height, const void* bits) {
  return CreateBitmap(width, height, 1, 1, bits);
}

HBITMAP create_compatible_bitmap(int width, int height, HDC dc) {
  HBITMAP b = CreateCompatibleBitmap(dc, width, height);
  if (!b) report_api_error(kModule, 0, "CreateCompatiableBitmap", GetLastError());
  return b;
}

// The rectangle picks the area in the source, which lands at the target's origin: (10, 20, 30, 50)
// copies 20 by 30 pixels to (0, 0).
DriverStatus copy_bitmap_area(HDC dc, HBITMAP source, HBITMAP target, const RECT& rect) {
  MemoryDc from(dc, source), to(dc, target);
  if (!from.get() || !to.get()) return 0;
  blit(to.get(), RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, from.get(),
       POINT{rect.left, rect.top}, SRCCOPY);
  return 1;
}

// Here the rectangle is the place in the target, and reading starts at the source's origin.
DriverStatus copy_bitmap_into(HDC dc, HBITMAP source, HBITMAP target, const RECT& rect) {
  MemoryDc from(dc, source), to(dc, target);
  if (!from.get() || !to.get()) return 0;
  blit(to.get(), rect, from.get(), POINT{0, 0}, SRCCOPY);
  return 1;
}

}  // namespace display
