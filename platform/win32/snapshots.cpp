// PNG snapshots of surfaces (libpng), written to a temporary name and
// renamed, so a failed save leaves no file behind; and the reset between
// tests.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "win32/internal.h"
#include "win32/win32_testing.h"

namespace w32 {
namespace {

// An RGB picture: rows top first.
struct Picture {
  // The pixel at (x, y) is px[y * width + x], so px must hold width * height entries before
  // compose() or encode() indexes it.
  int width = 0, height = 0;
  std::vector<COLORREF> px;
};

// Runs every stored value through shown() to get its display colour and keeps the storage order,
// so the surface's own row order becomes the picture's.
Picture picture_of(const Surface& s) {
  Picture p{s.width, s.height, {}};
  p.px.reserve(s.px.size());
  for (std::uint32_t v : s.px) p.px.push_back(shown(s, v));
  return p;
}

// Encodes the picture into an open file; false when libpng reports an error.
bool encode(FILE* f, const Picture& p) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so an error jump from libpng lands where this buffer is still alive and
  // the return frees it normally.
  std::vector<png_byte> row(static_cast<size_t>(p.width) * 3);
  // libpng reports an error by jumping back here, which makes setjmp return nonzero. Don't add
  // objects with destructors below, as the jump would skip their cleanup.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      COLORREF c = p.px[static_cast<size_t>(y) * p.width + x];
      // A COLORREF takes four bytes but a PNG pixel three, so the channels are copied singly: x =
      // 2 fills bytes 6 to 8.
      row[3 * x] = GetRValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetBValue(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_png(const Picture& p, const std::string& path) {
  if (p.width <= 0 || p.height <= 0) {
    std::fprintf(stderr, "cannot save an empty surface as %s\n", path.c_str());
    return false;
  }
  std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  bool ok = encode(f, p);
  // fclose comes first in the expression so that it runs even after a failed encode. Its result
  // counts too, because buffered bytes may reach the disk only here.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Draws a window's frame (grey, a dark caption) and its client area, then
// its visible children in back-to-front order, into `out` at (ox, oy).
void compose(HWND h, Picture& out, int ox, int oy) {
  Window* w = window(h);
  if (!w || !w->visible) return;
  int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  RECT in = window_insets(*w);
  auto put = [&](int x, int y, COLORREF c) {
    // Clips to the picture, so children that reach past the frame, or sit at negative offsets,
    // need no checks of their own.
    if (x >= 0 && y >= 0 && x < out.width && y < out.height)
      out.px[static_cast<size_t>(y) * out.width + x] = c;
  };
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
  // window with only a border from getting a caption.
  int caption = (w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x) {
      bool in_caption = y >= in.left && y < in.left + caption;
      put(ox + x, oy + y, in_caption ? RGB(0, 0, 128) : sys_colour(COLOR_BTNFACE));
    }
  for (int y = 0; y < w->surface.height; ++y)
    for (int x = 0; x < w->surface.width; ++x)
      put(ox + in.left + x, oy + in.top + y, shown(w->surface, w->surface.get(x, y)));
  // The list holds the front child first. Walking it in reverse paints the front child last, over
  // its siblings.
  std::vector<HWND> kids(w->children.rbegin(), w->children.rend());
  for (HWND k : kids) {
    Window* kw = window(k);
    // A child's rect is relative to its parent's client area, hence the insets. With ox 0, an
    // inset of 4 and left 10, the child starts at x = 14.
    compose(k, out, ox + in.left + kw->rect.left, oy + in.top + kw->rect.top);
  }
}

}  // namespace
}  // namespace w32

using namespace w32;

bool win32_save_client(HWND h, const std::string& path) {
  Window* w = window(h);
  if (!w) {
    std::fprintf(stderr, "cannot save %s: no such window\n", path.c_str());
    return false;
  }
  return write_png(picture_of(w->surface), path);
}

bool win32_save_frame(HWND h, const std::string& path) {
  Window* w = window(h);
  if (!w) {
    std::fprintf(stderr, "cannot save %s: no such window\n", path.c_str());
    return false;
  }
  bool was = w->visible;
  // compose() draws nothing for a hidden window, so this one is shown for the call and put back
  // afterwards. Hidden children stay left out.
  w->visible = true;
  Picture p{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, {}};
  // Negative sizes are clamped to zero before the multiplication, and write_png() then rejects the
  // empty picture.
  p.px.assign(static_cast<size_t>(std::max(0, p.width)) * std::max(0, p.height), 0);
  compose(h, p, 0, 0);
  window(h)->visible = was;
  return write_png(p, path);
}

bool win32_save_bitmap(HBITMAP b, const std::string& path) {
  GdiObject* o = object(b);
  if (!o || o->kind != Kind::Bitmap) {
    std::fprintf(stderr, "cannot save %s: no such bitmap\n", path.c_str());
    return false;
  }
  return write_png(picture_of(o->bitmap), path);
}

void win32_reset() {
  // The depth is saved across the wipe, so a reset keeps the colour depth in use. The palette is
  // set up last because the new State would overwrite it.
  int depth = state().depth;
  state() = State{};
  state().depth = depth;
  init_hardware_palette();
}
