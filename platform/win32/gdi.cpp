// GDI on in-memory surfaces: device contexts, pens, brushes, bitmaps and
// palettes; the binary and ternary raster operations, the monochrome
// conversions of blits, lines, polygons, rectangles, ellipses, clipping,
// scrolling and text in the stand-in's own fixed-cell bitmap font.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "win32/internal.h"
#include "win32/win32_testing.h"

namespace w32 {

// Draws on arrays of pixel values, with handles serving as keys into the tables of state(), so a
// deleted handle simply resolves to null. A drawing call finds its device context, then that
// context's surface (the selected bitmap or the window's own), turns colours into pixel values and
// writes inside the clip rectangle. On devices of 8 bits or fewer a pixel value is an index into
// the hardware palette, except in monochrome bitmaps, so what is seen depends on that table at the
// time of reading. A logical palette has to be selected and realized before its entries have
// places of their own there. Several calls on a metafile context are recorded instead of drawn.
void Surface::resize(int w, int h, std::uint32_t fill) {
  width = std::max(0, w);
  height = std::max(0, h);
  px.assign(static_cast<size_t>(width) * height, fill);
}

// The bits a pixel value may use: 1 for monochrome, 15 at 4 bits, 255 at 8. Surfaces of 16 bits
// keep full 24-bit colours, so they share the mask of true colour. Inverting raster operations
// rely on it to stay in range.
std::uint32_t Surface::mask() const {
  return bits >= 16 ? 0xFFFFFFu : bits == 1 ? 1u : (1u << bits) - 1;
}

// The pointer leads into the table, so it must not be used after the handle is erased.
GdiObject* object(const void* h) {
  auto& t = state().objects;
  auto it = t.find(key_of(h));
  return it == t.end() ? nullptr : &it->second;
}

DeviceContext* dc(HDC d) {
  auto& t = state().dcs;
  auto it = t.find(key_of(d));
  return it == t.end() ? nullptr : &it->second;
}

// An index that is not listed gives the light grey of the button face and no error.
COLORREF sys_colour(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return RGB(192, 192, 192);
  }
}

namespace {

// The twenty static colours of a palette device: ten at each end.
const COLORREF kStatic[20] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
    RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
// The table of a 4-bit device, where a pixel value is an index into these sixteen colours.
const COLORREF kVga[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),   RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// Squared distance, which orders colours just as the real one would. The largest value is 3 * 255
// * 255 = 195075, well under the 1 << 30 that searches start from.
int distance(COLORREF a, COLORREF b) {
  int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b),
      db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

// Nearest hardware entry among the static ones and those realized.
std::uint32_t nearest_hardware(COLORREF c) {
  const auto& hw = state().hardware;
  int best = 0, best_d = 1 << 30;
  for (size_t i = 0; i < hw.size(); ++i) {
    // In a 256-entry table the slots from next_slot to 245 are unclaimed and hold filler black, so
    // they must not be matched. Smaller tables are usable throughout.
    bool usable = hw.size() != 256 || i < 10 || i >= 246 || static_cast<int>(i) < state().next_slot;
    if (!usable) continue;
    int d = distance(c, hw[i]);
    // The strict comparison gives a tie to the lowest index.
    if (d < best_d) {
      best_d = d;
      best = static_cast<int>(i);
    }
  }
  return static_cast<std::uint32_t>(best);
}

// The table owns the object from here on; it lives until DeleteObject erases it.
HGDIOBJ new_object(GdiObject o) {
  std::uintptr_t h = new_handle();
  state().objects[h] = std::move(o);
  return handle_of<HGDIOBJ>(h);
}

HGDIOBJ stock(int index);

// The DC's logical palette entries (the default palette is the static colours).
const GdiObject* palette_of(const DeviceContext* d) {
  // Accepts a null context, so pixel_for can be called without one and then falls back on the
  // static colours.
  return d ? object(d->palette) : nullptr;
}

}  // namespace

// Fills the table for the current depth and gives up the slots claimed so far. Depths above 8
// leave it empty, since their pixels are colours and not indices.
void init_hardware_palette() {
  auto& hw = state().hardware;
  int bits = state().depth;
  hw.clear();
  // Slots 10 to 245 are the ones RealizePalette may claim, in rising order.
  state().next_slot = 10;
  if (bits == 8) {
    hw.assign(256, RGB(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
      // The first ten static colours go to 0 to 9 and the other ten to 246 to 255, which leaves
      // one unbroken run between them. The default palette's slots in stock() follow the same
      // layout.
      hw[i] = kStatic[i];
      hw[246 + i] = kStatic[10 + i];
    }
  } else if (bits == 4) {
    hw.assign(kVga, kVga + 16);
  } else if (bits == 2) {
    hw = {RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
  }
}

std::uint32_t pixel_for(const DeviceContext* d, int bits, COLORREF c) {
  // A plain RGB colour on a true-colour surface needs no palette.
  if (bits > 8 && (c >> 24) != 1) return c & 0xFFFFFF;
  // The high byte of a COLORREF tells its form: 0 for plain RGB, 1 for an index into the logical
  // palette, 2 for an RGB to be matched through that palette.
  const GdiObject* pal = palette_of(d);
  if (bits == 1) {
    COLORREF v = c & 0xFFFFFF;
    if ((c >> 24) == 1 && pal && (c & 0xFFFF) < pal->entries.size()) {
      const auto& e = pal->entries[c & 0xFFFF];
      v = RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // The threshold is about half of 765, the sum for white: grey 128 adds up to 384 and becomes
    // 1, grey 127 adds up to 381 and becomes 0.
    return GetRValue(v) + GetGValue(v) + GetBValue(v) >= 384 ? 1u : 0u;
  }
  unsigned form = c >> 24;
  if (bits > 8) {
    // True colour needs the entry's colour, not its slot. An index outside the palette falls back
    // on the static colours, and beyond those on black.
    if (form == 1) {
      size_t i = c & 0xFFFF;
      if (pal && i < pal->entries.size())
        return RGB(pal->entries[i].peRed, pal->entries[i].peGreen, pal->entries[i].peBlue);
      return i < 20 ? kStatic[i] : RGB(0, 0, 0);
    }
    return c & 0xFFFFFF;
  }
  // Palette device.
  if (form == 1) {
    size_t i = c & 0xFFFF;
    // A realized entry gives its own slot, so later palette animation reaches the pixel. An entry
    // not yet realized has slot -1 and is matched by colour instead.
    if (pal && i < pal->entries.size())
      return pal->slots[i] >= 0 ? static_cast<std::uint32_t>(pal->slots[i])
                                : nearest_hardware(RGB(pal->entries[i].peRed, pal->entries[i].peGreen,
                                                       pal->entries[i].peBlue));
    return nearest_hardware(i < 20 ? kStatic[i] : 0);
  }
  // Matches against the logical palette first and takes the slot of the nearest entry. If that
  // entry is not realized, the colour goes straight to the hardware table below.
  if (form == 2 && pal && !pal->entries.empty()) {
    UINT i = GetNearestPaletteIndex(static_cast<HPALETTE>(reinterpret_cast<void*>(
                                        static_cast<std::uintptr_t>(key_of(d->palette)))),
                                    c & 0xFFFFFF);
    if (pal->slots[i] >= 0) return static_cast<std::uint32_t>(pal->slots[i]);
  }
  return nearest_hardware(c & 0xFFFFFF);
}

// The reverse of pixel_for. Indices are looked up in the hardware table as it is now, so a change
// of that table changes the colour reported for pixels drawn earlier.
COLORREF shown(const Surface& s, std::uint32_t v) {
  if (s.bits == 1) return v ? RGB(255, 255, 255) : RGB(0, 0, 0);
  if (s.bits > 8) return v & 0xFFFFFF;
  const auto& hw = state().hardware;
  return v < hw.size() ? hw[v] : RGB(0, 0, 0);
}

// Uses a fresh context and not a caller's, so the fill does not depend on the palette some DC has
// selected.
void fill_surface(Surface& s, COLORREF c) {
  DeviceContext none;
  std::fill(s.px.begin(), s.px.end(), pixel_for(&none, s.bits, c));
}

HBRUSH sys_brush(int index) {
  // One lasting brush per system colour, as the system keeps them.
  auto& made = state().sys_brushes;
  auto it = made.find(index);
  // The remembered handle is used only while its object still exists; otherwise a new brush is
  // made and remembered in its place.
  if (it != made.end() && object(handle_of<HBRUSH>(it->second))) return handle_of<HBRUSH>(it->second);
  GdiObject o;
  o.kind = Kind::Brush;
  // The stock mark makes DeleteObject report success and leave the brush alone, as other users
  // share the handle.
  o.stock = true;
  o.colour = sys_colour(index);
  std::uintptr_t h = new_handle();
  state().objects[h] = std::move(o);
  made[index] = h;
  return handle_of<HBRUSH>(h);
}

namespace {

// Builds the whole set at the first request and hands out the same handles afterwards. An index
// outside the table or without an object gives null.
HGDIOBJ stock(int index) {
  auto& s = state().stock;
  if (s.empty()) {
    // Sized before it is filled, because make() stores by index; an entry that stays 0 means that
    // no such object exists.
    s.assign(18, 0);
    auto make = [&](int i, GdiObject o) {
      o.stock = true;
      s[i] = key_of(new_object(std::move(o)));
    };
    auto brush = [](COLORREF c, UINT style = BS_SOLID) {
      GdiObject o;
      o.kind = Kind::Brush;
      o.colour = c;
      o.brush_style = style;
      return o;
    };
    auto pen = [](COLORREF c, int style = PS_SOLID) {
      GdiObject o;
      o.kind = Kind::Pen;
      o.colour = c;
      o.pen_style = style;
      return o;
    };
    make(WHITE_BRUSH, brush(RGB(255, 255, 255)));
    make(LTGRAY_BRUSH, brush(RGB(192, 192, 192)));
    make(GRAY_BRUSH, brush(RGB(128, 128, 128)));
    make(DKGRAY_BRUSH, brush(RGB(64, 64, 64)));
    make(BLACK_BRUSH, brush(RGB(0, 0, 0)));
    make(NULL_BRUSH, brush(0, BS_NULL));
    make(WHITE_PEN, pen(RGB(255, 255, 255)));
    make(BLACK_PEN, pen(RGB(0, 0, 0)));
    make(NULL_PEN, pen(0, PS_NULL));
    GdiObject font;
    font.kind = Kind::Font;
    font.face = "System";
    std::strcpy(font.font.lfFaceName, "System");
    font.font.lfHeight = 16;
    make(SYSTEM_FONT, font);
    font.face = "Courier";
    // make() takes its own copy, so renaming this local font does not disturb the system font
    // stored just before.
    make(SYSTEM_FIXED_FONT, font);
    GdiObject pal;
    pal.kind = Kind::Palette;
    for (COLORREF c : kStatic) pal.entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    pal.slots.resize(20);
    // Entries 0 to 9 keep their number and 10 to 19 become 246 to 255, where init_hardware_palette
    // puts the same colours. The default palette thus counts as realized from the start.
    for (int i = 0; i < 20; ++i) pal.slots[i] = i < 10 ? i : 236 + i;
    make(DEFAULT_PALETTE, pal);
    GdiObject mono;
    mono.kind = Kind::Bitmap;
    mono.bitmap.bits = 1;
    mono.bitmap.resize(1, 1, 0);
    make(17, mono);  // the 1 x 1 monochrome bitmap of a new memory DC
  }
  if (index < 0 || index >= static_cast<int>(s.size()) || !s[index]) return nullptr;
  return handle_of<HGDIOBJ>(s[index]);
}

// Overwrites pen, brush, font and palette with the stock ones, whatever the caller put in. A
// memory context also gets the shared 1 x 1 monochrome bitmap, so it has a surface from the first
// moment.
HDC new_dc(DeviceContext d) {
  d.pen = static_cast<HPEN>(stock(BLACK_PEN));
  d.brush = static_cast<HBRUSH>(stock(WHITE_BRUSH));
  d.font = static_cast<HFONT>(stock(SYSTEM_FONT));
  d.palette = static_cast<HPALETTE>(stock(DEFAULT_PALETTE));
  if (d.memory) d.bitmap = static_cast<HBITMAP>(stock(17));
  std::uintptr_t h = new_handle();
  state().dcs[h] = d;
  return handle_of<HDC>(h);
}

// Gives null when the window has gone, or for the screen's context, which belongs to no window;
// drawing calls treat that as failure.
Surface* target(DeviceContext* d) {
  if (!d) return nullptr;
  if (d->memory) {
    GdiObject* b = object(d->bitmap);
    return b ? &b->bitmap : nullptr;
  }
  Window* w = window(d->window);
  return w ? &w->surface : nullptr;
}

// The clip cut down to the surface. Writers that index px directly rely on this to stay inside the
// array, whatever rectangle the caller selected.
RECT bounds(DeviceContext* d, const Surface& s) {
  RECT r{0, 0, s.width, s.height};
  if (d->clipped) IntersectRect(&r, &r, &d->clip);
  return r;
}

// Ternary raster operation on pixel values, bit by bit.
std::uint32_t rop3(DWORD rop, std::uint32_t p, std::uint32_t s, std::uint32_t d,
                   std::uint32_t mask) {
  // The code byte is a truth table: bit i gives the result for pattern bit i & 4, source bit i & 2
  // and destination bit i & 1. SRCCOPY has 0xCC, bits 2, 3, 6 and 7, which are just the cases
  // where the source bit is set, so the result is the source.
  unsigned code = (rop >> 16) & 0xFF;
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    std::uint32_t t = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= t;
  }
  // The inverted terms set bits above the surface's depth, so they have to be cut off.
  return r & mask;
}

// Binary raster operation (R2_ codes) of a pen pixel on a destination pixel.
std::uint32_t rop2(int mode, std::uint32_t p, std::uint32_t d, std::uint32_t mask) {
  // The mode less one is the truth table, with pen bit i & 2 and destination bit i & 1. R2_XORPEN
  // is 7, so the table is 6: bits 1 and 2, where exactly one of the two is set.
  unsigned code = static_cast<unsigned>(std::clamp(mode, 1, 16) - 1);
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r & mask;
}

// Pattern pixel of the DC's brush at (x, y); false for a null brush.
bool brush_pixel(DeviceContext* d, const GdiObject* b, int bits, int x, int y,
                 std::uint32_t& out) {
  // Here out is left as it was, so callers must either test the result or preset the value.
  if (!b || b->kind != Kind::Brush || b->brush_style == BS_NULL) return false;
  if (b->brush_style == BS_PATTERN && b->pattern.width > 0 && b->pattern.height > 0) {
    // Adding the width before the second remainder keeps the index positive left of the origin: at
    // x = -1 with an 8-wide pattern it is 7, so the tiling runs on without a seam.
    int px = ((x - d->brush_origin.x) % b->pattern.width + b->pattern.width) % b->pattern.width;
    int py = ((y - d->brush_origin.y) % b->pattern.height + b->pattern.height) % b->pattern.height;
    std::uint32_t v = b->pattern.get(px, py);
    // A monochrome pattern has no colours of its own: it takes the context's background for 1 and
    // text colour for 0 at the time of drawing. A pattern in the surface's format is used as it
    // is, and one in another format is converted by colour.
    if (b->pattern.bits == 1)
      out = pixel_for(d, bits, v ? d->bk : d->text);
    else
      out = b->pattern.bits == bits ? v : pixel_for(d, bits, shown(b->pattern, v));
    return true;
  }
  out = pixel_for(d, bits, b->colour);
  return true;
}

// Values 1 to 31 are not handles but system colour numbers plus one, as window classes use them: 6
// means colour 5. They are answered from a static array and are not looked up in the object table.
const GdiObject* brush_of(DeviceContext* d, HBRUSH b) {
  std::uintptr_t v = key_of(b);
  if (v > 0 && v <= 31) {
    static GdiObject sys[31];
    sys[v - 1].kind = Kind::Brush;
    sys[v - 1].colour = sys_colour(static_cast<int>(v - 1));
    return &sys[v - 1];
  }
  (void)d;
  return object(b);
}

// A pen or brush value under a binary raster operation: bit by bit the
// result depends only on the pen bit and the destination bit, so the results
// over an all-zero and an all-one destination give every pixel's result.
struct Rop2 {
  // The results for destination bits 0 and 1. With XOR, pen value 5 and mask 255 they are 5 and
  // 250.
  std::uint32_t over0 = 0, over1 = 0, mask = 0;
  bool copy = false;  // the result is the pen value whatever the destination
  // Members are initialised in the order of their declaration, so copy must stay declared after
  // over0 and over1, which it compares.
  Rop2(int mode, std::uint32_t p, std::uint32_t m)
      : over0(rop2(mode, p, 0, m)), over1(rop2(mode, p, m, m)), mask(m), copy(over0 == over1) {}
  // Picks each bit from over0 or over1 by the destination bit. In the XOR example a destination of
  // 3 gives 4 | 2 = 6, which is 5 ^ 3.
  std::uint32_t operator()(std::uint32_t d) const { return ((over0 & ~d) | (over1 & d)) & mask; }
};

// Whether any call is set to fail: the drawing calls made most often skip
// looking their name up otherwise.
bool failing_soon() { return !state().fail_next.empty(); }

// Pixel writers through the clip and the DC's drawing mode.
struct Painter {
  // Made for a single drawing call: the clip is worked out once in the constructor, so a later
  // change to the context's clip is not seen. The surface must not be null.
  DeviceContext* d;
  Surface* s;
  RECT clip;
  // The last brush resolved: a solid brush's pixel is computed once.
  const GdiObject* ink_brush = nullptr;
  // ink_none means that the brush paints nothing; ink_pattern means that ink is not enough and the
  // pixel has to be asked for at each position.
  bool ink_none = true, ink_pattern = false;
  std::uint32_t ink = 0;
  Painter(DeviceContext* dc_, Surface* s_) : d(dc_), s(s_), clip(bounds(dc_, *s_)) {}
  // The right and bottom edges lie outside, as in RECT generally.
  bool in(int x, int y) const {
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
  }
  void pen(int x, int y, std::uint32_t v) {
    if (in(x, y)) s->set(x, y, rop2(d->rop2, v, s->get(x, y), s->mask()));
  }
  void resolve(const GdiObject* brush) {
    // The brush is recognised by its address, so its contents must not change while this painter
    // is in use. Null is resolved anew each time.
    if (brush == ink_brush && ink_brush) return;
    ink_brush = brush;
    ink_pattern = brush && brush->kind == Kind::Brush && brush->brush_style == BS_PATTERN &&
                  brush->pattern.width > 0 && brush->pattern.height > 0;
    ink_none = !brush_pixel(d, brush, s->bits, 0, 0, ink);
  }
  // Fills x0 to x1, both included, in one row. With use_rop2 false the brush value replaces the
  // pixels whatever drawing mode is set, which is what FillRect needs.
  void span(int x0, int x1, int y, const GdiObject* brush, bool use_rop2) {
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max<int>(x0, clip.left);
    x1 = std::min<int>(x1, clip.right - 1);
    if (x1 < x0) return;
    resolve(brush);
    if (ink_none) return;
    // From here on the range lies inside the clip and so inside the surface, which is why the row
    // may be written without a test per pixel.
    std::uint32_t* row = s->px.data() + static_cast<size_t>(y) * s->width;
    const std::uint32_t mask = s->mask();
    if (ink_pattern) {
      for (int x = x0; x <= x1; ++x) {
        std::uint32_t p;
        brush_pixel(d, brush, s->bits, x, y, p);
        row[x] = use_rop2 ? rop2(d->rop2, p, row[x], mask) : p;
      }
      return;
    }
    if (!use_rop2) {
      std::fill(row + x0, row + x1 + 1, ink);
      return;
    }
    const Rop2 op(d->rop2, ink, mask);
    // When the destination has no say, the row can be filled with one value.
    if (op.copy) {
      std::fill(row + x0, row + x1 + 1, op.over0);
      return;
    }
    for (int x = x0; x <= x1; ++x) row[x] = op(row[x]);
  }
};

// A null pen and a missing one look the same to callers: no outline.
const GdiObject* pen_of(DeviceContext* d) {
  const GdiObject* p = object(d->pen);
  return p && p->pen_style != PS_NULL ? p : nullptr;
}

// Gives 0 when there is no pen and at least 1 otherwise.
int pen_width(const GdiObject* p) { return p ? std::max(1, p->pen_width) : 0; }

// State of the Bresenham walk of a one-pixel line: the current pixel, the
// end (left out), the steps and the error term, and the dash counter, which
// counts every step.
struct LineWalk {
  // dy is held as a negative length, so err starts at the difference of the two lengths and one
  // variable serves both step tests.
  int x, y, x1, y1, dx, dy, sx, sy, err, n;
  LineWalk(int x0, int y0, int x1_, int y1_)
      : x(x0), y(y0), x1(x1_), y1(y1_), dx(std::abs(x1_ - x0)), dy(-std::abs(y1_ - y0)),
        sx(x0 < x1_ ? 1 : -1), sy(y0 < y1_ ? 1 : -1), err(dx + dy), n(0) {}
  // Iterations to the end: the major axis steps every time.
  long long steps() const { return std::max<long long>(dx, -static_cast<long long>(dy)); }
  // The state after k iterations from the start. On the major axis each
  // iteration steps; the minor axis has stepped floor((M + 2mk) / 2M) times
  // (M, m the major and minor lengths), which is what the error rule gives.
  LineWalk after(long long k) const {
    // For a line from (0, 0) to (10, 4), after(3) gives j = (10 + 24) / 20 = 1, so the walk stands
    // at (3, 1), and err is 10 * 2 - 4 * 4 = 4, just as after three single steps. The products are
    // taken in long long because coordinates multiplied together can exceed an int.
    LineWalk w = *this;
    const long long a = dx, b = -static_cast<long long>(dy);
    long long i = k, j = k;
    if (a >= b)
      j = (a + 2 * b * k) / (2 * a);
    else
      i = (b + 2 * a * k) / (2 * b);
    w.x = static_cast<int>(x + sx * i);
    w.y = static_cast<int>(y + sy * j);
    w.err = static_cast<int>(a * (1 + j) - b * (1 + i));
    // The dash counter moves along too, so a clipped dashed line shows the same dashes as an
    // unclipped one.
    w.n = static_cast<int>(k);
    return w;
  }
};

// Walks on from `w`, the last point left out. With `kTest` each pixel is
// tested against the clip and the walk ends once it has left it.
template <bool kTest, int kStyle, bool kCopy>
void walk(Painter& pt, const Rop2& op, LineWalk w) {
  const RECT& c = pt.clip;
  const std::ptrdiff_t width = pt.s->width;
  const int dx = w.dx, dy = w.dy, sx = w.sx, sy = w.sy, x1 = w.x1, y1 = w.y1;
  int x0 = w.x, y0 = w.y, err = w.err, n = w.n;
  const std::ptrdiff_t step_y = sy * width;
  // Without the test the pixel is tracked by pointer. With it the pointer is neither moved nor
  // used, and the index is worked out after the clip test has passed.
  std::uint32_t* at = pt.s->px.data() + (kTest ? 0 : y0 * width + x0);
  while (x0 != x1 || y0 != y1) {
    // A dot pen sets every second pixel; a dash pen sets 18 and skips 6.
    bool on = kStyle == PS_DOT ? (n % 2 == 0) : kStyle == PS_DASH ? (n % 24 < 18) : true;
    if constexpr (kTest) {
      // Leaving for good is right because x and y each move in one direction, so the line cannot
      // come back into the rectangle. The caller must start the walk inside it, or nothing is
      // drawn.
      if (!(x0 >= c.left && x0 < c.right && y0 >= c.top && y0 < c.bottom)) return;
      if (on) {
        std::uint32_t& v = pt.s->px[static_cast<size_t>(y0) * width + x0];
        v = kCopy ? op.over0 : op(v);
      }
    } else if (on) {
      *at = kCopy ? op.over0 : op(*at);
    }
    // Counts skipped pixels as well, or a dash pattern would stall at its first gap.
    if constexpr (kStyle != PS_SOLID) ++n;
    // Both tests use the error from before this step, so one iteration may move in x and in y,
    // which makes a diagonal step.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
      if constexpr (!kTest) at += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
      if constexpr (!kTest) at += step_y;
    }
  }
}

template <bool kTest, bool kCopy>
void walk_style(Painter& pt, const Rop2& op, int style, const LineWalk& w) {
  // Turns the run-time style into a template argument, so the pixel loop has no style to test.
  // Styles other than dot and dash are drawn solid.
  if (style == PS_DOT)
    walk<kTest, PS_DOT, kCopy>(pt, op, w);
  else if (style == PS_DASH)
    walk<kTest, PS_DASH, kCopy>(pt, op, w);
  else
    walk<kTest, PS_SOLID, kCopy>(pt, op, w);
}

// One-pixel line from a to b, the last point left out. The walk's x and y
// only ever move one way, so the steps inside the clip rectangle are one
// run: a line whose box misses the clip sets nothing, one whose box lies
// inside needs no test per pixel, and any other starts at the first step
// where both coordinates have reached the clip (found by bisection) and
// ends where it leaves.
void thin_line(Painter& pt, const Rop2& op, int x0, int y0, int x1, int y1, int style) {
  // With the last point left out, a line without length has no pixel at all.
  if (x0 == x1 && y0 == y1) return;
  const RECT& c = pt.clip;
  const int lx = std::min(x0, x1), hx = std::max(x0, x1), ly = std::min(y0, y1), hy = std::max(y0, y1);
  if (hx < c.left || lx >= c.right || hy < c.top || ly >= c.bottom) return;
  const LineWalk start(x0, y0, x1, y1);
  // The whole box, end point included, lies in the clip, so the walk may run without tests.
  if (!(lx < c.left || hx >= c.right || ly < c.top || hy >= c.bottom)) {
    op.copy ? walk_style<false, true>(pt, op, style, start) : walk_style<false, false>(pt, op, style, start);
    return;
  }
  // True once both coordinates have passed the edge they come from. Since they do not turn back,
  // it stays true from then on, which is what makes the bisection valid.
  auto reached = [&](const LineWalk& w) {
    return (start.sx > 0 ? w.x >= c.left : w.x < c.right) && (start.sy > 0 ? w.y >= c.top : w.y < c.bottom);
  };
  long long lo = 0, hi = start.steps();  // the first step reaching the clip lies in [lo, hi]
  while (lo < hi) {
    const long long mid = lo + (hi - lo) / 2;
    if (reached(start.after(mid)))
      hi = mid;
    else
      lo = mid + 1;
  }
  // The clip is reached at the end point, which is not drawn, or not at all.
  if (lo >= start.steps()) return;
  const LineWalk w = lo == 0 ? start : start.after(lo);
  // Both near edges are passed, but the line may already be beyond a far one, as when it cuts past
  // a corner of the clip. Then no pixel of it lies inside.
  if (!pt.in(w.x, w.y)) return;
  op.copy ? walk_style<true, true>(pt, op, style, w) : walk_style<true, false>(pt, op, style, w);
}

// Even-odd (or winding) fill of a polygon, sampled at pixel centres; only
// the rows inside the clip are scanned.
void fill_polygon(Painter& pt, std::span<const std::pair<double, double>> v, const GdiObject* brush,
                  bool use_rop2, bool winding = false) {
  if (v.size() < 3) return;
  double ymin = v[0].second, ymax = v[0].second;
  for (auto& p : v) {
    ymin = std::min(ymin, p.second);
    ymax = std::max(ymax, p.second);
  }
  if (!(ymax >= pt.clip.top && ymin < pt.clip.bottom)) return;
  // Only rows that can be seen are scanned, so a polygon reaching far outside costs no more rows
  // than the clip has.
  const int y_first = std::max<int>(static_cast<int>(std::floor(ymin)), pt.clip.top);
  const int y_last = std::min<int>(static_cast<int>(std::ceil(ymax)), pt.clip.bottom - 1);
  // Edges by their top; a row tests only the edges whose y range it has
  // reached and not yet passed.
  struct Edge {
    double top, bottom;
    size_t from;  // the edge runs from v[from] to the next vertex
  };
  // Kept between calls to save allocations, so they still hold the last polygon's data and have to
  // be cleared first. That also means that nothing called from the loop may fill another polygon.
  thread_local std::vector<Edge> edges, active;
  thread_local std::vector<std::pair<double, int>> xs;
  edges.clear();
  active.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    const double a = v[i].second, b = v[i + 1 == v.size() ? 0 : i + 1].second;
    // Horizontal edges are dropped: they cross no row centre, and the slope below would divide by
    // zero for them.
    if (a != b) edges.push_back({std::min(a, b), std::max(a, b), i});
  }
  // Sorted by top, so next moves through the list once over all rows.
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.top < q.top; });
  size_t next = 0;
  for (int y = y_first; y <= y_last; ++y) {
    double yc = y + 0.5;
    while (next < edges.size() && edges[next].top <= yc) active.push_back(edges[next++]);
    // An edge counts for top <= yc < bottom. A row that passes exactly through a vertex shared by
    // two edges of a side thus counts one of them, not both.
    std::erase_if(active, [yc](const Edge& e) { return e.bottom <= yc; });
    xs.clear();
    for (const Edge& e : active) {
      auto a = v[e.from], b = v[e.from + 1 == v.size() ? 0 : e.from + 1];
      if ((a.second <= yc && b.second > yc) || (b.second <= yc && a.second > yc)) {
        double x = a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second);
        // The sign records whether the edge runs down or up; only the winding rule uses it.
        xs.push_back({x, b.second > a.second ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // Even-odd fills from crossing 0 to 1, then 2 to 3. The winding rule fills wherever the
      // edges crossed so far do not cancel out, so overlapping parts of like direction stay
      // filled.
      bool inside = winding ? wind != 0 : (i % 2 == 0);
      if (!inside) continue;
      // Takes the columns whose centres lie from the left crossing up to, but not including, the
      // right one: 2.5 to 5.5 gives columns 2, 3 and 4. Shapes that share an edge thus do not
      // touch the same pixel twice, which matters under XOR.
      int x0 = static_cast<int>(std::ceil(xs[i].first - 0.5));
      int x1 = static_cast<int>(std::ceil(xs[i + 1].first - 0.5)) - 1;
      if (x1 >= x0) pt.span(x0, x1, y, brush, use_rop2);
    }
  }
}

// A solid brush of the pen's colour, for wide lines.
GdiObject pen_brush(const GdiObject* p) {
  // The pen must not be null. The brush is a local of the caller and is not entered in the object
  // table.
  GdiObject b;
  b.kind = Kind::Brush;
  b.colour = p->colour;
  return b;
}

void disc(Painter& pt, double cx, double cy, double r, const GdiObject* brush) {
  // Uses the same centre rule as fill_polygon, so discs and segments of a wide line meet evenly. A
  // row whose centre lies outside the radius is passed over.
  for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y) {
    double dy = y + 0.5 - cy;
    if (dy * dy > r * r) continue;
    double half = std::sqrt(r * r - dy * dy);
    int x0 = static_cast<int>(std::ceil(cx - half - 0.5)), x1 = static_cast<int>(std::ceil(cx + half - 0.5)) - 1;
    if (x1 >= x0) pt.span(x0, x1, y, brush, true);
  }
}

// Wide line with the pen's caps and joins: quads per segment, discs for
// round ends and joins, triangles for bevels and mitres.
void wide_polyline(Painter& pt, const GdiObject* p, const POINT* pts, int n) {
  GdiObject b = pen_brush(p);
  // Half the width lies on either side of the line.
  double hw = p->pen_width / 2.0;
  int cap = p->pen_style & PS_ENDCAP_MASK, join = p->pen_style & PS_JOIN_MASK;
  // A pen that is not geometric gets round caps and joins whatever its style bits say.
  if (!p->geometric) cap = PS_ENDCAP_ROUND, join = PS_JOIN_ROUND;
  for (int i = 0; i + 1 < n; ++i) {
    // Integer points stand for pixel centres, hence the half.
    double x0 = pts[i].x + 0.5, y0 = pts[i].y + 0.5, x1 = pts[i + 1].x + 0.5, y1 = pts[i + 1].y + 0.5;
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    // A repeated point gives no direction to build a segment from.
    if (len == 0) continue;
    // (ux, uy) is the unit direction; (nx, ny) is at right angles to it and half the width long,
    // so adding and subtracting it gives the two sides.
    double ux = dx / len, uy = dy / len, nx = -uy * hw, ny = ux * hw;
    // A square cap lengthens the first and the last segment by half the width. Inner segment ends
    // stay where they are and are closed by the joins.
    double e0 = (i == 0 && cap == PS_ENDCAP_SQUARE) ? hw : 0;
    double e1 = (i + 2 == n && cap == PS_ENDCAP_SQUARE) ? hw : 0;
    double ax = x0 - ux * e0, ay = y0 - uy * e0, bx = x1 + ux * e1, by = y1 + uy * e1;
    const std::pair<double, double> quad[] = {
        {ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    fill_polygon(pt, quad, &b, true);
  }
  for (int i = 0; i < n; ++i) {
    bool end = i == 0 || i == n - 1;
    double cx = pts[i].x + 0.5, cy = pts[i].y + 0.5;
    if ((end && cap == PS_ENDCAP_ROUND) || (!end && join == PS_JOIN_ROUND)) {
      disc(pt, cx, cy, hw, &b);
    } else if (!end) {
      // Directions into and out of the corner. This branch is reached only for inner points, so
      // both neighbours exist.
      double ax = pts[i].x - pts[i - 1].x, ay = pts[i].y - pts[i - 1].y;
      double bx = pts[i + 1].x - pts[i].x, by = pts[i + 1].y - pts[i].y;
      double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
      if (la == 0 || lb == 0) continue;
      double cross = ax * by - ay * bx;
      // For a line going right and then down, (10, 0) and (0, 10), cross is 100 and s is -1. The
      // offsets then point up and right, to the outside of the corner where the gap is.
      double s = cross > 0 ? -1 : 1;  // the outer side of the turn
      double n1x = -ay / la * hw * s, n1y = ax / la * hw * s, n2x = -by / lb * hw * s,
             n2y = bx / lb * hw * s;
      // The corner point and the two outer edges make the bevel; a mitre puts its tip between
      // them.
      std::pair<double, double> tri[4] = {{cx, cy}, {cx + n1x, cy + n1y}};
      size_t corners = 2;
      if (join == PS_JOIN_MITER) {
        double mx = n1x + n2x, my = n1y + n2y, ml = std::hypot(mx, my);
        // The cosine of half the turning angle, despite the name. For a right angle it is 0.707,
        // so the tip lies 1.414 half widths from the corner.
        double cosh = ml / (2 * hw);
        // Very sharp turns would throw the tip far out: at 0.1 it would be ten half widths away.
        // Beyond that the join stays a bevel, which also keeps the division away from zero.
        if (cosh > 0.1) {
          double m = hw / cosh;
          tri[corners++] = {cx + mx / ml * m, cy + my / ml * m};
        }
      }
      tri[corners++] = {cx + n2x, cy + n2y};
      fill_polygon(pt, std::span(tri, corners), &b, true);
    }
  }
}

// Pens wider than one pixel are drawn as filled shapes, others as stepped lines. Without a pen
// nothing is drawn, and callers need not check.
void stroke(DeviceContext* d, Surface* s, const POINT* pts, int n, bool closed) {
  const GdiObject* p = pen_of(d);
  if (!p || n < 1) return;
  Painter pt(d, s);
  if (pen_width(p) > 1) {
    thread_local std::vector<POINT> v;
    // Copied because closing the figure appends the first point again, and the caller's array is
    // not ours to extend.
    v.assign(pts, pts + n);
    if (closed && n > 1) v.push_back(pts[0]);
    wide_polyline(pt, p, v.data(), static_cast<int>(v.size()));
    return;
  }
  // Worked out once for the whole figure: pen, drawing mode and format do not change between
  // segments.
  const Rop2 op(d->rop2, pixel_for(d, s->bits, p->colour), s->mask());
  const int style = p->pen_style & PS_STYLE_MASK;
  // Each segment leaves out its last point and the next one sets it, so a shared point is drawn
  // once and XOR does not erase it. The final point of an open line stays unset. The dash pattern
  // starts afresh at each segment.
  for (int i = 0; i + 1 < n; ++i) thin_line(pt, op, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, style);
  if (closed && n > 1) thin_line(pt, op, pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y, style);
}

// Source pixel of a blit converted to the destination's format, with the
// monochrome rules: mono to colour takes the destination's text colour for
// 0 and its background colour for 1; colour to mono gives 1 where the
// source equals its DC's background colour.
std::uint32_t convert(DeviceContext* sd, const Surface& src, std::uint32_t v, DeviceContext* dd,
                      const Surface& dst) {
  // Equal formats pass the raw value, so on palette devices indices are copied and not matched by
  // colour again.
  if (src.bits == dst.bits) return v;
  if (src.bits == 1) return pixel_for(dd, dst.bits, v ? dd->bk : dd->text);
  // The comparison is between pixel values of the source's format, so on a palette device colours
  // that map to one index count as equal.
  if (dst.bits == 1) return v == pixel_for(sd, src.bits, sd->bk) ? 1u : 0u;
  return pixel_for(dd, dst.bits, shown(src, v));
}

bool blit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* dd = dc(dst);
  Surface* ds = target(dd);
  if (!ds) return fail<bool>(ERROR_INVALID_HANDLE, false);
  unsigned code = (rop >> 16) & 0xFF;
  // Compares the table's entries for source bit 1 with those for source bit 0; if they agree, the
  // source does not matter. For PATCOPY, 0xF0, both sides are 0x30. For SRCCOPY, 0xCC, they are
  // 0x33 and 0.
  bool uses_src = ((code >> 2) & 0x33) != (code & 0x33);
  DeviceContext* sd = src ? dc(src) : nullptr;
  Surface* ss = sd ? target(sd) : nullptr;
  // A missing source is an error only when the operation needs one, which is what lets PatBlt pass
  // null.
  if (uses_src && !ss) return fail<bool>(ERROR_INVALID_HANDLE, false);
  RECT clip = bounds(dd, *ds);
  // A plain unstretched copy between surfaces of one format moves whole rows.
  if (rop == SRCCOPY && ss && ss->bits == ds->bits && w > 0 && h > 0 && sw == w && sh == h) {
    for (int j = 0; j < h; ++j) {
      const int ty = y + j, uy = sy + j;
      if (ty < clip.top || ty >= clip.bottom || uy < 0 || uy >= ss->height) continue;
      // The range of columns that lie in both the clip and the source. With x = -3 and a clip
      // starting at 0, the copy begins at column 3 of the block.
      int i0 = std::max({0, static_cast<int>(clip.left) - x, -sx});
      int i1 = std::min({w, static_cast<int>(clip.right) - x, ss->width - sx});
      if (i1 <= i0) continue;
      const std::uint32_t* from = &ss->px[static_cast<size_t>(uy) * ss->width + (sx + i0)];
      std::uint32_t* to = &ds->px[static_cast<size_t>(ty) * ds->width + (x + i0)];
      // Source and destination may be the same surface with overlapping columns, which memcpy does
      // not allow.
      std::memmove(to, from, static_cast<size_t>(i1 - i0) * sizeof *to);
    }
    return true;
  }
  const GdiObject* brush = brush_of(dd, dd->brush);
  for (int j = 0; j < std::abs(h); ++j) {
    // A negative height runs upwards from y, and a negative width to the left from x.
    int ty = h < 0 ? y - j : y + j;
    if (ty < clip.top || ty >= clip.bottom) continue;
    for (int i = 0; i < std::abs(w); ++i) {
      int tx = w < 0 ? x - i : x + i;
      if (tx < clip.left || tx >= clip.right) continue;
      std::uint32_t s = 0, p = 0;
      if (uses_src) {
        // Nearest-pixel sampling: stretching 2 columns to 4 reads 0, 0, 1, 1. The product is taken
        // in long long, and the sign factor keeps the offset positive when w is negative.
        int ux = sx + static_cast<int>(static_cast<long long>(i) * sw / w * (w < 0 ? -1 : 1));
        int uy = sy + static_cast<int>(static_cast<long long>(j) * sh / h * (h < 0 ? -1 : 1));
        // A negative source width reads leftwards from sx and replaces the offset just computed.
        if (sw < 0) ux = sx - static_cast<int>(static_cast<long long>(i) * -sw / std::abs(w));
        if (sh < 0) uy = sy - static_cast<int>(static_cast<long long>(j) * -sh / std::abs(h));
        // Where the source has no pixel, the destination keeps its own.
        if (!ss->inside(ux, uy)) continue;
        s = convert(sd, *ss, ss->get(ux, uy), dd, *ds);
      }
      // A null brush leaves p at 0, so the operation then sees a pattern of zeros.
      brush_pixel(dd, brush, ds->bits, tx, ty, p);
      ds->set(tx, ty, rop3(rop, p, s, ds->get(tx, ty), ds->mask()));
    }
  }
  return true;
}

// Glyph cells of the stand-in's font: a 5 x 7 pattern from the character
// code, scaled to the cell; faces differ only in their cell widths.
struct FontInfo {
  int height, width;
  bool fixed;
  std::string face;
};

FontInfo font_info(DeviceContext* d) {
  const GdiObject* f = object(d->font);
  FontInfo fi{16, 8, true, "System"};
  if (!f) return fi;
  // The sign of a font height is ignored here, so -16 and 16 give the same cell; 0 means 16.
  int h = std::abs(f->font.lfHeight);
  fi.height = h ? h : 16;
  fi.face = f->face;
  fi.fixed = f->face != "MS Sans Serif";
  // Without a width of its own a font is half as wide as it is high, and at least one pixel.
  fi.width = f->font.lfWidth ? std::abs(f->font.lfWidth) : std::max(1, fi.height / 2);
  return fi;
}

// TextOut and the measuring calls share this, so text takes up just the room that was measured. In
// a 16-high variable font thin letters are 4 wide, wide ones 12, a space 5 and the rest 8.
int char_width(const FontInfo& fi, char c) {
  if (fi.fixed) return fi.width;
  // Variable pitch by a small width table.
  if (std::strchr("iIl.,;:'!|", c)) return std::max(1, fi.height / 4);
  if (std::strchr("mwMW", c)) return std::max(1, fi.height * 3 / 4);
  if (c == ' ') return std::max(1, fi.height / 3);
  return std::max(1, fi.height / 2);
}

bool glyph_bit(char c, int col, int row) {
  if (c == ' ' || c < 33) return false;
  // The pattern is computed from the character code and the row, so a character looks the same on
  // each run. The left column is always inked, and the top and bottom rows also have their right
  // column, so no printed character comes out empty.
  unsigned v = static_cast<unsigned char>(c) * 2654435761u + static_cast<unsigned>(row) * 40503u;
  unsigned bits = ((v >> 11) & 0x1F) | (row == 0 || row == 6 ? 0x11 : 0) | 0x01;
  return (bits >> col) & 1;
}

}  // namespace

HDC make_dc(DeviceContext d) { return new_dc(std::move(d)); }

}  // namespace w32

using namespace w32;

// Each call makes a new context, which stays in the table until ReleaseDC or DeleteDC takes it
// out.
HDC GetDC(HWND w) {
  if (failing("GetDC")) return nullptr;
  if (w && !window(w)) return fail<HDC>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  // The hardware table is filled at the first context if no depth was set before.
  if (state().hardware.empty() && state().depth <= 8) init_hardware_palette();
  // GetDC of no window gives the screen's DC: it makes compatible objects
  // and answers the device caps, but draws nowhere.
  DeviceContext d;
  d.window = w;
  return new_dc(d);
}

// Windows have one surface here, so both calls draw in the same coordinates.
HDC GetWindowDC(HWND w) { return GetDC(w); }

int ReleaseDC(HWND, HDC d) {
  if (failing("ReleaseDC")) return 0;
  return state().dcs.erase(key_of(d)) ? 1 : 0;
}

// The argument is not used. The new context holds the 1 x 1 monochrome bitmap, so a bitmap has to
// be selected before drawing is of use.
HDC CreateCompatibleDC(HDC) {
  if (failing("CreateCompatibleDC")) return nullptr;
  if (state().hardware.empty() && state().depth <= 8) init_hardware_palette();
  DeviceContext d;
  d.memory = true;
  return new_dc(d);
}

BOOL DeleteDC(HDC d) {
  if (failing("DeleteDC")) return FALSE;
  DeviceContext* c = dc(d);
  if (!c) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  // Without this the bitmap would still count as selected, and DeleteObject would go on refusing
  // it.
  if (GdiObject* b = object(c->bitmap)) b->selected_in = nullptr;
  state().dcs.erase(key_of(d));
  return TRUE;
}

int GetDeviceCaps(HDC d, int index) {
  if (!dc(d)) return 0;
  int bits = state().depth;
  switch (index) {
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    // A palette device reports its 20 static colours, a 4-bit one 16, and true colour -1.
    case NUMCOLORS: return bits <= 8 ? (bits == 8 ? 20 : 1 << bits) : -1;
    case RASTERCAPS: return bits == 8 ? RC_PALETTE : 0;
    case SIZEPALETTE: return bits == 8 ? 256 : 0;
    case NUMRESERVED: return bits == 8 ? 20 : 0;
    case HORZRES: return 1024;
    case VERTRES: return 768;
    // The screen's size at 96 pixels an inch, in millimetres.
    case HORZSIZE: return 271;
    case VERTSIZE: return 203;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Returns what was selected before. The caller has to put it back before deleting its own object,
// since DeleteObject refuses objects in use.
HGDIOBJ SelectObject(HDC d, HGDIOBJ h) {
  if (failing("SelectObject")) return nullptr;
  DeviceContext* c = dc(d);
  GdiObject* o = object(h);
  if (!c || !o) return fail<HGDIOBJ>(ERROR_INVALID_HANDLE, nullptr);
  // On a metafile context a new pen or brush is also passed to the recorder, after the context
  // itself has taken it.
  if (c->metafile && (o->kind == Kind::Pen || o->kind == Kind::Brush)) {
    HGDIOBJ old = o->kind == Kind::Pen ? std::exchange(c->pen, static_cast<HPEN>(h))
                                       : static_cast<HGDIOBJ>(std::exchange(c->brush, static_cast<HBRUSH>(h)));
    meta::selected(d, h);
    return old;
  }
  switch (o->kind) {
    case Kind::Pen: return std::exchange(c->pen, static_cast<HPEN>(h));
    case Kind::Brush: return std::exchange(c->brush, static_cast<HBRUSH>(h));
    case Kind::Font: return std::exchange(c->font, static_cast<HFONT>(h));
    case Kind::Bitmap: {
      // A window's context draws on the window's surface and has no bitmap to exchange.
      if (!c->memory) return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
      // A bitmap belongs to one context at a time, which is why a single selected_in is enough to
      // track it. Stock bitmaps are shared and carry no mark.
      if (o->selected_in && o->selected_in != d && !o->stock)
        return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
      // A colour bitmap goes only into a DC of the device's format.
      if (o->bitmap.bits != 1 && o->bitmap.bits != state().depth)
        return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
      // The old bitmap is released before the new one is marked. The other way round, selecting
      // the same bitmap again would wipe its mark.
      if (GdiObject* old = object(c->bitmap)) old->selected_in = nullptr;
      if (!o->stock) o->selected_in = d;
      return std::exchange(c->bitmap, static_cast<HBITMAP>(h));
    }
    case Kind::Region: {
      // The rectangle is copied, so the region may be deleted straight away. The result is a
      // region kind and not a handle to put back.
      c->clipped = true;
      c->clip = o->rect;
      return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(SIMPLEREGION));
    }
    // Palettes have a call of their own, SelectPalette.
    case Kind::Palette: return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
  }
  return nullptr;
}

// FALSE means that the object is unknown or still selected somewhere. Stock objects report success
// and stay.
BOOL DeleteObject(HGDIOBJ h) {
  GdiObject* o = object(h);
  if (!o) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  if (o->stock) return TRUE;
  if (o->selected_in) return FALSE;
  // Pens, brushes, fonts and palettes carry no mark of their selection, so the contexts have to be
  // searched.
  for (auto& [k, c] : state().dcs)
    if (c.pen == h || c.brush == h || c.font == h || c.palette == h) return FALSE;
  // Told before the erase, while the handle still resolves.
  meta::deleted(h);
  state().objects.erase(key_of(h));
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  if (failing("GetStockObject")) return nullptr;
  // The bitmap of new memory contexts is for internal use and is not handed out.
  return index == 17 ? nullptr : stock(index);
}

int GetObject(HGDIOBJ h, int size, void* out) {
  GdiObject* o = object(h);
  if (!o) return 0;
  if (o->kind == Kind::Bitmap && size >= static_cast<int>(sizeof(BITMAP)) && out) {
    // A row's byte count is rounded up to 16 bits: 10 pixels give 2 bytes at 1 bit and 30 at 24
    // bits. The last field is null, since the pixels are not reachable through this call.
    BITMAP b{0, o->bitmap.width, o->bitmap.height,
             ((o->bitmap.width * (o->bitmap.bits == 24 ? 24 : o->bitmap.bits) + 15) / 16) * 2, 1,
             static_cast<WORD>(o->bitmap.bits), nullptr};
    std::memcpy(out, &b, sizeof b);
    return sizeof b;
  }
  // For a palette only the number of entries is given, as two bytes.
  if (o->kind == Kind::Palette && size >= 2 && out) {
    WORD n = static_cast<WORD>(o->entries.size());
    std::memcpy(out, &n, 2);
    return 2;
  }
  if (o->kind == Kind::Brush && size >= static_cast<int>(sizeof(LOGBRUSH)) && out) {
    LOGBRUSH b{o->brush_style, o->colour, 0};
    std::memcpy(out, &b, sizeof b);
    return sizeof b;
  }
  if (o->kind == Kind::Font && size >= static_cast<int>(sizeof(LOGFONT)) && out) {
    std::memcpy(out, &o->font, sizeof(LOGFONT));
    return sizeof(LOGFONT);
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (failing("CreatePen")) return nullptr;
  GdiObject o;
  o.kind = Kind::Pen;
  // Cap and join bits are masked off; wide pens made here are drawn round anyway.
  o.pen_style = style & PS_STYLE_MASK;
  o.pen_width = std::max(1, width);
  o.colour = colour;
  return static_cast<HPEN>(new_object(o));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*) {
  if (failing("ExtCreatePen")) return nullptr;
  if (!brush) return fail<HPEN>(ERROR_INVALID_PARAMETER, nullptr);
  GdiObject o;
  o.kind = Kind::Pen;
  o.geometric = (style & PS_GEOMETRIC) != 0;
  // A cosmetic pen must be exactly one wide.
  if (!o.geometric && width != 1) return fail<HPEN>(ERROR_INVALID_PARAMETER, nullptr);
  // The low 16 bits keep line style, cap and join together. The geometric bit lies above them and
  // is kept as a flag of its own.
  o.pen_style = static_cast<int>(style & 0xFFFF);
  o.pen_width = static_cast<int>(std::max<DWORD>(1, width));
  o.colour = brush->lbColor;
  return static_cast<HPEN>(new_object(o));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  if (failing("CreateSolidBrush")) return nullptr;
  GdiObject o;
  o.kind = Kind::Brush;
  o.colour = colour;
  return static_cast<HBRUSH>(new_object(o));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  if (failing("CreatePatternBrush")) return nullptr;
  GdiObject* b = object(bitmap);
  if (!b || b->kind != Kind::Bitmap) return fail<HBRUSH>(ERROR_INVALID_HANDLE, nullptr);
  GdiObject o;
  o.kind = Kind::Brush;
  o.brush_style = BS_PATTERN;
  // The pixels are copied, so the bitmap may be changed or deleted without touching the brush.
  o.pattern = b->bitmap;
  return static_cast<HBRUSH>(new_object(o));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return fail<HBRUSH>(ERROR_INVALID_PARAMETER, nullptr);
  // For a pattern the hatch field carries the bitmap's handle.
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  GdiObject o;
  o.kind = Kind::Brush;
  // Whatever is neither a pattern nor null becomes solid, so hatched brushes fill with their plain
  // colour.
  o.brush_style = lb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
  o.colour = lb->lbColor;
  return static_cast<HBRUSH>(new_object(o));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data) {
  if (failing("CreateBitmap")) return nullptr;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1)
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  GdiObject o;
  o.kind = Kind::Bitmap;
  // Anything but monochrome takes the device's depth, whatever was asked for, since SelectObject
  // accepts no other colour format.
  o.bitmap.bits = bits == 1 ? 1 : state().depth;
  o.bitmap.resize(width, height, 0);
  // Data is read for 1-bit bitmaps and for 8-bit ones on an 8-bit device; in other cases the
  // pixels stay 0.
  if (data && bits == 1) {
    // Rows are padded to 16 bits; the first pixel is the high bit.
    const auto* p = static_cast<const unsigned char*>(data);
    // A width of 17 needs 4 bytes a row. Pixel 10 is then in byte 1, bit 5.
    int stride = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        o.bitmap.set(x, y, (p[y * stride + x / 8] >> (7 - x % 8)) & 1);
  } else if (data && bits == 8 && o.bitmap.bits == 8) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Rows of bytes are padded to an even length: 5 pixels take 6 bytes.
    int stride = ((width + 1) / 2) * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) o.bitmap.set(x, y, p[y * stride + x]);
  }
  return static_cast<HBITMAP>(new_object(o));
}

HBITMAP CreateCompatibleBitmap(HDC d, int width, int height) {
  if (failing("CreateCompatibleBitmap")) return nullptr;
  DeviceContext* c = dc(d);
  if (!c) return fail<HBITMAP>(ERROR_INVALID_HANDLE, nullptr);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  GdiObject o;
  o.kind = Kind::Bitmap;
  // A memory DC's compatible bitmap has the format of the bitmap it holds.
  Surface* s = target(c);
  // A fresh memory context holds a monochrome bitmap, so asking it for a compatible one gives
  // monochrome again. For a colour bitmap pass the window's context.
  o.bitmap.bits = c->memory && s ? s->bits : state().depth;
  o.bitmap.resize(width, height, 0);
  return static_cast<HBITMAP>(new_object(o));
}

namespace {
// Reads a device-independent bitmap into `s` (already sized), colours taken
// through `d`'s palette for DIB_PAL_COLORS.
bool read_dib(DeviceContext* d, Surface& s, const void* bits, const BITMAPINFO* info, UINT usage,
              UINT start, UINT lines) {
  if (!bits || !info) return false;
  const BITMAPINFOHEADER& hd = info->bmiHeader;
  // A negative height marks a top-down image; its size is the absolute value.
  int bpp = hd.biBitCount, w = hd.biWidth, h = std::abs(hd.biHeight);
  if (w <= 0 || h <= 0 || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32) ||
      hd.biCompression != BI_RGB)
    return false;
  // A count of 0 in the header means a full table, 2 to the power of the depth. Images above 8
  // bits carry no table that is used here.
  size_t colours = bpp <= 8 ? (hd.biClrUsed ? hd.biClrUsed : 1u << bpp) : 0;
  if (colours > 256) return false;
  std::vector<COLORREF> table(colours);
  const auto* raw = reinterpret_cast<const unsigned char*>(info->bmiColors);
  for (size_t i = 0; i < colours; ++i) {
    // The table holds 16-bit palette indices in this usage, otherwise four-byte entries in the
    // order blue, green, red and an unused byte.
    if (usage == DIB_PAL_COLORS) {
      WORD idx;
      std::memcpy(&idx, raw + 2 * i, 2);
      table[i] = PALETTEINDEX(idx);
    } else {
      table[i] = RGB(raw[4 * i + 2], raw[4 * i + 1], raw[4 * i]);
    }
  }
  const auto* p = static_cast<const unsigned char*>(bits);
  // Rows are padded to 32 bits: 5 pixels of 24 bits are 15 bytes and take up 16.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  for (UINT line = 0; line < lines; ++line) {
    int row = static_cast<int>(start + line);  // DIB scan line, bottom-up when height > 0
    if (row >= h) break;
    int y = hd.biHeight > 0 ? h - 1 - row : row;
    // The buffer begins with scan line start, so it is addressed by line and not by row.
    const unsigned char* r = p + stride * line;
    for (int x = 0; x < std::min(w, s.width); ++x) {
      COLORREF c;
      if (bpp <= 8) {
        size_t bit = static_cast<size_t>(x) * bpp;
        // Pixels are packed from the high bits down: at 4 bits, pixel 0 is the upper half of the
        // byte and pixel 1 the lower.
        unsigned v = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // An index past the end of a short table reads as black instead of running over it.
        c = v < colours ? table[v] : 0;
      } else {
        const unsigned char* q = r + static_cast<size_t>(x) * (bpp / 8);
        c = RGB(q[2], q[1], q[0]);
      }
      if (y < s.height) s.set(x, y, pixel_for(d, s.bits, c));
    }
  }
  return true;
}
}  // namespace

HBITMAP CreateDIBitmap(HDC d, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (failing("CreateDIBitmap")) return nullptr;
  if (!header || !dc(d)) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  // The size comes from header, while the layout and colours of the data come from info. Without
  // CBM_INIT the bitmap is returned with its pixels at 0.
  HBITMAP b = CreateCompatibleBitmap(d, header->biWidth, std::abs(header->biHeight));
  if (!b) return nullptr;
  if ((init & CBM_INIT) &&
      !SetDIBits(d, b, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage)) {
    // The caller gets no handle on failure, so the bitmap has to be removed here.
    DeleteObject(b);
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  }
  return b;
}

int SetDIBits(HDC d, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  if (failing("SetDIBits")) return 0;
  GdiObject* b = object(bitmap);
  if (!b || b->kind != Kind::Bitmap) return fail<int>(ERROR_INVALID_HANDLE, 0);
  DeviceContext none;
  // The context is needed only for its palette; without a valid one a default context takes its
  // place.
  if (!read_dib(dc(d) ? dc(d) : &none, b->bitmap, bits, info, usage, start, lines))
    return fail<int>(ERROR_INVALID_PARAMETER, 0);
  return static_cast<int>(lines);
}

// Converts the image into a temporary bitmap of the context's format and stretches from there, so
// clipping and raster operations are those of StretchBlt. Returns the number of source rows, or 0
// on failure.
int StretchDIBits(HDC d, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (failing("StretchDIBits")) return 0;
  DeviceContext* c = dc(d);
  if (!c || !info) return fail<int>(ERROR_INVALID_PARAMETER, 0);
  if (c->metafile) return meta::stretch_dib(d, x, y, w, h, sx, sy, sw, sh, bits, info, usage, rop);
  HDC mem = CreateCompatibleDC(d);
  BITMAPINFOHEADER hd = info->bmiHeader;
  HBITMAP b = CreateCompatibleBitmap(d, hd.biWidth, std::abs(hd.biHeight));
  int done = 0;
  if (b && SetDIBits(d, b, 0, static_cast<UINT>(std::abs(hd.biHeight)), bits, info, usage)) {
    SelectObject(mem, b);
    // Source rows count from the bottom of a bottom-up DIB.
    int top = hd.biHeight > 0 ? std::abs(hd.biHeight) - sy - sh : sy;
    if (StretchBlt(d, x, y, w, h, mem, sx, top, sw, sh, rop)) done = std::abs(sh);
  }
  // The context goes first, because DeleteObject refuses a bitmap that is still selected.
  DeleteDC(mem);
  if (b) DeleteObject(b);
  return done;
}

// The two scan-line arguments are not used: the data must hold the whole image described by info.
int SetDIBitsToDevice(HDC d, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT, UINT,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  return StretchDIBits(d, x, y, static_cast<int>(w), static_cast<int>(h), sx, sy,
                       static_cast<int>(w), static_cast<int>(h), bits, info, usage, SRCCOPY);
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  if (failing("BitBlt")) return FALSE;
  return blit(dst, x, y, w, h, src, sx, sy, w, h, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  if (failing("StretchBlt")) return FALSE;
  // An empty target is a success with nothing to draw, before any handle is looked at.
  if (w == 0 || h == 0) return TRUE;
  return blit(dst, x, y, w, h, src, sx, sy, sw, sh, rop) ? TRUE : FALSE;
}

// There is no source here, so an operation that depends on one fails in blit.
BOOL PatBlt(HDC d, int x, int y, int w, int h, DWORD rop) {
  if (failing("PatBlt")) return FALSE;
  return blit(d, x, y, w, h, nullptr, 0, 0, w, h, rop) ? TRUE : FALSE;
}

// Returns the previous mode. Modes start at 1, so 0 can stand for failure.
int SetROP2(HDC d, int mode) {
  if (failing("SetROP2")) return 0;
  DeviceContext* c = dc(d);
  if (!c || mode < 1 || mode > 16) return fail<int>(ERROR_INVALID_PARAMETER, 0);
  if (c->metafile) meta::rop2(d, mode);
  return std::exchange(c->rop2, mode);
}

int GetROP2(HDC d) {
  DeviceContext* c = dc(d);
  return c ? c->rop2 : 0;
}

// Besides text, this colour paints the 0 pixels of monochrome bitmaps and pattern brushes on a
// colour surface.
COLORREF SetTextColor(HDC d, COLORREF colour) {
  if (failing("SetTextColor")) return CLR_INVALID;
  DeviceContext* c = dc(d);
  if (!c) return fail<COLORREF>(ERROR_INVALID_HANDLE, CLR_INVALID);
  if (c->metafile) meta::text_colour(d, colour);
  return std::exchange(c->text, colour);
}

COLORREF GetTextColor(HDC d) {
  DeviceContext* c = dc(d);
  return c ? c->text : CLR_INVALID;
}

// Also paints the 1 pixels of monochrome sources and patterns, and decides which colour becomes 1
// in a blit from colour to monochrome.
COLORREF SetBkColor(HDC d, COLORREF colour) {
  if (failing("SetBkColor")) return CLR_INVALID;
  DeviceContext* c = dc(d);
  if (!c) return fail<COLORREF>(ERROR_INVALID_HANDLE, CLR_INVALID);
  if (c->metafile) meta::bk_colour(d, colour);
  return std::exchange(c->bk, colour);
}

COLORREF GetBkColor(HDC d) {
  DeviceContext* c = dc(d);
  return c ? c->bk : CLR_INVALID;
}

// Decides whether TextOut paints the cell behind the letters. A result of 0 means that there is no
// such context.
int SetBkMode(HDC d, int mode) {
  DeviceContext* c = dc(d);
  return c ? std::exchange(c->bk_mode, mode) : 0;
}

int SetPolyFillMode(HDC d, int mode) {
  DeviceContext* c = dc(d);
  return c ? std::exchange(c->fill_mode, mode) : 0;
}

// Shifts where pattern brushes start their tiling; solid brushes are not affected.
BOOL SetBrushOrgEx(HDC d, int x, int y, POINT* old) {
  DeviceContext* c = dc(d);
  if (!c) return FALSE;
  if (old) *old = c->brush_origin;
  c->brush_origin = POINT{x, y};
  return TRUE;
}

BOOL MoveToEx(HDC d, int x, int y, POINT* old) {
  if (failing("MoveToEx")) return FALSE;
  DeviceContext* c = dc(d);
  if (!c) return FALSE;
  // If the recorder refuses the move, the position stays as it was.
  if (c->metafile && !meta::move_to(d, x, y)) return FALSE;
  if (old) *old = c->pos;
  c->pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC d, int x, int y) {
  DeviceContext* c = dc(d);
  if (c && c->metafile) return meta::line_to(d, x, y);
  Surface* s = target(c);
  if (!s) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  POINT pts[2] = {c->pos, POINT{x, y}};
  stroke(c, s, pts, 2, false);
  // The position moves to the end point although that pixel was not set; the next LineTo starts
  // there and draws it.
  c->pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC d, const POINT* points, int count) {
  // Drawn lines are frequent, so the name is looked up only when some failure is pending.
  if (failing_soon() && failing("Polyline")) return FALSE;
  DeviceContext* c = dc(d);
  if (c && c->metafile) return meta::poly(d, points, count, false);
  Surface* s = target(c);
  if (!s || !points || count < 2) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  // Takes its points as given and neither uses nor moves the current position.
  stroke(c, s, points, count, false);
  return TRUE;
}

BOOL Polygon(HDC d, const POINT* points, int count) {
  if (failing_soon() && failing("Polygon")) return FALSE;
  DeviceContext* c = dc(d);
  if (c && c->metafile) return meta::poly(d, points, count, true);
  Surface* s = target(c);
  if (!s || !points || count < 2) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  Painter pt(c, s);
  thread_local std::vector<std::pair<double, double>> v;
  v.clear();
  // The half puts the corners on pixel centres, where the outline runs.
  for (int i = 0; i < count; ++i) v.push_back({points[i].x + 0.5, points[i].y + 0.5});
  // The interior comes first so that the outline lies over it. Two points have no interior and
  // give only a line there and back.
  fill_polygon(pt, v, brush_of(c, c->brush), true, c->fill_mode == WINDING);
  stroke(c, s, points, count, true);
  return TRUE;
}

BOOL Rectangle(HDC d, int left, int top, int right, int bottom) {
  if (failing("Rectangle")) return FALSE;
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The right and bottom edges are left out: the figure covers
  // left..right-1 and top..bottom-1; a null pen leaves one pixel less.
  Painter pt(c, s);
  const GdiObject* p = pen_of(c);
  int inset = p ? pen_width(p) : 0;
  const GdiObject* b = brush_of(c, c->brush);
  // For 0 to 10 with a one-pixel pen the outline takes 0 and 9 and the fill 1 to 8. With a null
  // pen the fill is 0 to 8.
  int fill_right = p ? right - 1 - inset : right - 2, fill_bottom = p ? bottom - 1 - inset : bottom - 2;
  for (int y = top + inset; y <= fill_bottom; ++y) pt.span(left + inset, fill_right, y, b, true);
  if (p) {
    std::uint32_t v = pixel_for(c, s->bits, p->colour);
    // A wide pen is drawn as nested frames going inwards, one for each pixel of width, and stops
    // when they meet in the middle.
    for (int k = 0; k < inset; ++k) {
      int l = left + k, t = top + k, r = right - 1 - k, bt = bottom - 1 - k;
      if (l > r || t > bt) break;
      for (int x = l; x <= r; ++x) {
        pt.pen(x, t, v);
        // In a frame one row high, top and bottom are the same pixels; setting them twice would
        // undo an XOR. The test for one column below does the same.
        if (bt != t) pt.pen(x, bt, v);
      }
      for (int y = t + 1; y < bt; ++y) {
        pt.pen(l, y, v);
        if (r != l) pt.pen(r, y, v);
      }
    }
  }
  return TRUE;
}

BOOL Ellipse(HDC d, int left, int top, int right, int bottom) {
  if (failing("Ellipse")) return FALSE;
  if (meta::recording(d)) return meta::ellipse(d, left, top, right, bottom);
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return TRUE;
  double cx = left + w / 2.0, cy = top + h / 2.0, a = w / 2.0, bb = h / 2.0;
  // Tests the pixel's centre against the ellipse, in units of the half axes.
  auto inside = [&](int x, int y) {
    double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / bb;
    return dx * dx + dy * dy <= 1.0;
  };
  Painter pt(c, s);
  const GdiObject* p = pen_of(c);
  const GdiObject* b = brush_of(c, c->brush);
  std::uint32_t pv = p ? pixel_for(c, s->bits, p->colour) : 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (!inside(x, y)) continue;
      // An edge pixel is inside with a neighbour above, below, left or right that is outside. The
      // outline is therefore one pixel wide, whatever the pen's width.
      bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      if (edge && p)
        pt.pen(x, y, pv);
      else
        pt.span(x, x, y, b, true);
    }
  return TRUE;
}

// Ignores the drawing mode. The result is the colour really shown, which on a palette device may
// be just the nearest one; outside the clip it is -1.
COLORREF SetPixel(HDC d, int x, int y, COLORREF colour) {
  if (meta::recording(d)) return meta::set_pixel(d, x, y, colour);
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s) return static_cast<COLORREF>(-1);
  RECT r = bounds(c, *s);
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return static_cast<COLORREF>(-1);
  std::uint32_t v = pixel_for(c, s->bits, colour);
  s->set(x, y, v);
  return shown(*s, v);
}

COLORREF GetPixel(HDC d, int x, int y) {
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  // Only the surface's bounds matter; pixels outside the clip can be read.
  if (!s || !s->inside(x, y)) return CLR_INVALID;
  return shown(*s, s->get(x, y));
}

// The right and bottom edges are left out and the drawing mode is ignored. A null brush counts as
// success but paints nothing.
int FillRect(HDC d, const RECT* r, HBRUSH brush) {
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  const GdiObject* b = brush_of(c, brush);
  if (!s || !r || !b) return 0;
  Painter pt(c, s);
  for (int y = r->top; y < r->bottom; ++y) pt.span(r->left, r->right - 1, y, b, false);
  return 1;
}

int FrameRect(HDC d, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  RECT edges[4] = {{r->left, r->top, r->right, r->top + 1},
                   {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top, r->left + 1, r->bottom},
                   {r->right - 1, r->top, r->right, r->bottom}};
  // The strips overlap in the corners, which does no harm because FillRect replaces pixels instead
  // of combining them.
  for (const RECT& e : edges)
    if (!FillRect(d, &e, brush)) return 0;
  return 1;
}

BOOL DrawFocusRect(HDC d, const RECT* r) {
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s || !r) return FALSE;
  // Every other pixel of the border inverted, so drawing it twice restores.
  Painter pt(c, s);
  auto inv = [&](int x, int y) {
    if (pt.in(x, y)) s->set(x, y, ~s->get(x, y) & s->mask());
  };
  for (int x = r->left; x < r->right; x += 2) {
    inv(x, r->top);
    // In a rectangle one row high, a second inversion would bring the pixels back.
    if (r->bottom - 1 != r->top) inv(x, r->bottom - 1);
  }
  // Starts at top + 2 because the corner belongs to the top row and has been inverted already.
  for (int y = r->top + 2; y < r->bottom - 1; y += 2) {
    inv(r->left, y);
    if (r->right - 1 != r->left) inv(r->right - 1, y);
  }
  return TRUE;
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (failing("CreateRectRgnIndirect")) return nullptr;
  if (!r) return fail<HRGN>(ERROR_INVALID_PARAMETER, nullptr);
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  GdiObject o;
  o.kind = Kind::Region;
  // The corners may be given in any order.
  o.rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
  return static_cast<HRGN>(new_object(o));
}

int SelectClipRgn(HDC d, HRGN region) {
  DeviceContext* c = dc(d);
  if (!c) return ERROR_REGION;
  if (c->metafile) return meta::select_clip(d, region);
  // No region means no clip; the surface's own bounds still hold.
  if (!region) {
    c->clipped = false;
    return NULLREGION;
  }
  GdiObject* o = object(region);
  if (!o || o->kind != Kind::Region) return ERROR_REGION;
  c->clipped = true;
  // Copied, so the region may be deleted or reused afterwards.
  c->clip = o->rect;
  return SIMPLEREGION;
}

int IntersectClipRect(HDC d, int left, int top, int right, int bottom) {
  DeviceContext* c = dc(d);
  if (!c) return ERROR_REGION;
  RECT r{left, top, right, bottom};
  if (c->clipped) {
    IntersectRect(&c->clip, &c->clip, &r);
  } else {
    c->clipped = true;
    // Without a clip so far, the rectangle itself becomes the clip; bounds() limits it to the
    // surface when drawing.
    c->clip = r;
  }
  return c->clip.right > c->clip.left ? SIMPLEREGION : NULLREGION;
}

int GetClipBox(HDC d, RECT* r) {
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s || !r) return ERROR_REGION;
  *r = bounds(c, *s);
  return SIMPLEREGION;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (failing("CreatePalette")) return nullptr;
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 256)
    return fail<HPALETTE>(ERROR_INVALID_PARAMETER, nullptr);
  GdiObject o;
  o.kind = Kind::Palette;
  o.entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  // A slot of -1 marks an entry not yet realized.
  o.slots.assign(lp->palNumEntries, -1);
  return static_cast<HPALETTE>(new_object(o));
}

// Only makes the palette current; its entries get hardware slots in RealizePalette. The third
// argument is not used.
HPALETTE SelectPalette(HDC d, HPALETTE palette, BOOL) {
  if (failing("SelectPalette")) return nullptr;
  DeviceContext* c = dc(d);
  GdiObject* o = object(palette);
  if (!c || !o || o->kind != Kind::Palette) return fail<HPALETTE>(ERROR_INVALID_HANDLE, nullptr);
  return std::exchange(c->palette, palette);
}

UINT RealizePalette(HDC d) {
  if (failing("RealizePalette")) return GDI_ERROR;
  DeviceContext* c = dc(d);
  GdiObject* o = c ? object(c->palette) : nullptr;
  if (!o) return fail<UINT>(ERROR_INVALID_HANDLE, GDI_ERROR);
  // Only an 8-bit device has slots to claim, and the default palette already has its own.
  if (state().depth != 8 || o->stock) return 0;
  // Reserved entries get slots of their own (so they can be animated);
  // others share an equal colour already in the device palette.
  auto& hw = state().hardware;
  UINT mapped = 0;
  for (size_t i = 0; i < o->entries.size(); ++i) {
    // Entries keep their slot from an earlier call, so realizing the same palette again returns 0.
    if (o->slots[i] >= 0) continue;
    const PALETTEENTRY& e = o->entries[i];
    COLORREF col = RGB(e.peRed, e.peGreen, e.peBlue);
    int slot = -1;
    if (!(e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE)))
      for (int k = 0; k < 256 && slot < 0; ++k)
        if ((k < 10 || k >= 246 || k < state().next_slot) && hw[k] == col) slot = k;
    // Claims the next free slot up to 245 and counts it. A palette of black and one new colour
    // gets slots 0 and 10, on a fresh table, and returns 1.
    if (slot < 0 && state().next_slot < 246) {
      slot = state().next_slot++;
      hw[slot] = col;
      ++mapped;
    }
    // Once the table is full, the entry shares the nearest colour and is not counted.
    if (slot < 0) slot = static_cast<int>(nearest_hardware(col));
    o->slots[i] = slot;
  }
  return mapped;
}

BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  if (failing("AnimatePalette")) return FALSE;
  GdiObject* o = object(palette);
  if (!o || o->kind != Kind::Palette || !entries) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  // Only reserved entries change; a realized one changes what is shown at once.
  for (UINT k = 0; k < count && start + k < o->entries.size(); ++k) {
    PALETTEENTRY& e = o->entries[start + k];
    if (!(e.peFlags & PC_RESERVED)) continue;
    e.peRed = entries[k].peRed;
    e.peGreen = entries[k].peGreen;
    e.peBlue = entries[k].peBlue;
    int slot = o->slots[start + k];
    // Slots outside 10 to 245 hold the static colours and must not change. Pixels store the slot,
    // so a new colour there shows without redrawing.
    if (state().depth == 8 && slot >= 10 && slot < 246)
      state().hardware[slot] = RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return TRUE;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
  GdiObject* o = object(palette);
  if (!o || o->kind != Kind::Palette) return 0;
  // Without a buffer the call tells how many entries there are.
  if (!out) return static_cast<UINT>(o->entries.size());
  UINT n = 0;
  for (; n < count && start + n < o->entries.size(); ++n) out[n] = o->entries[start + n];
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiObject* o = object(palette);
  if (!o || o->kind != Kind::Palette || !entries) return 0;
  UINT n = 0;
  for (; n < count && start + n < o->entries.size(); ++n) {
    o->entries[start + n] = entries[n];
    // The old slot holds the old colour, so the entry has to be realized again. Until then
    // pixel_for matches it by colour.
    o->slots[start + n] = -1;
  }
  return n;
}

// A tie goes to the lowest index. CLR_INVALID stands for a bad handle or an empty palette.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
  GdiObject* o = object(palette);
  if (!o || o->kind != Kind::Palette || o->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  int best_d = 1 << 30;
  for (size_t i = 0; i < o->entries.size(); ++i) {
    const auto& e = o->entries[i];
    int dd = distance(colour & 0xFFFFFF, RGB(e.peRed, e.peGreen, e.peBlue));
    if (dd < best_d) {
      best_d = dd;
      best = static_cast<UINT>(i);
    }
  }
  return best;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* out) {
  const auto& hw = state().hardware;
  // Without a buffer the size of the table is given, which is 0 before it is filled and at depths
  // above 8.
  if (!out) return static_cast<UINT>(hw.size());
  UINT n = 0;
  for (; n < count && start + n < hw.size(); ++n)
    out[n] = PALETTEENTRY{GetRValue(hw[start + n]), GetGValue(hw[start + n]), GetBValue(hw[start + n]), 0};
  return n;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision,
                 DWORD clip_precision, DWORD quality, DWORD pitch, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeout);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  // One byte less than the field is copied into a zeroed structure, so a long name is cut and
  // still terminated.
  std::strncpy(lf.lfFaceName, face ? face : "", sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (failing("CreateFont")) return nullptr;
  if (!lf) return fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
  GdiObject o;
  o.kind = Kind::Font;
  o.font = *lf;
  // The caller's structure may hold a name that fills the whole field; the string made from it
  // below needs an end.
  o.font.lfFaceName[sizeof o.font.lfFaceName - 1] = 0;
  // The faces the stand-in has; any other is substituted by pitch, except
  // faces named in a multibyte code set, which it has none of.
  std::string f = o.font.lfFaceName;
  if (std::any_of(f.begin(), f.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
  static const char* known[] = {"Courier New", "Courier", "System", "MS Sans Serif"};
  o.face.clear();
  for (const char* k : known)
    if (lower(f) == lower(k)) o.face = k;
  // An unknown name such as "Arial" becomes MS Sans Serif, or Courier New if the pitch bits ask
  // for fixed pitch. The name asked for stays in the LOGFONT, and GetTextFace reports the one
  // really used.
  if (o.face.empty())
    o.face = (lf->lfPitchAndFamily & 3) == FIXED_PITCH ? "Courier New" : "MS Sans Serif";
  return static_cast<HFONT>(new_object(o));
}

// (x, y) is the top left corner of the first cell. Pixels are set directly, without the drawing
// mode, and the current position plays no part.
BOOL TextOut(HDC d, int x, int y, const char* text, int count) {
  if (failing("TextOut")) return FALSE;
  DeviceContext* c = dc(d);
  Surface* s = target(c);
  if (!s || !text || count < 0) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  FontInfo fi = font_info(c);
  std::uint32_t fg = pixel_for(c, s->bits, c->text), bg = pixel_for(c, s->bits, c->bk);
  RECT clip = bounds(c, *s);
  int pen_x = x;
  for (int i = 0; i < count; ++i) {
    int cw = char_width(fi, text[i]);
    for (int yy = 0; yy < fi.height; ++yy)
      for (int xx = 0; xx < cw; ++xx) {
        int tx = pen_x + xx, ty = y + yy;
        if (tx < clip.left || tx >= clip.right || ty < clip.top || ty >= clip.bottom) continue;
        // The glyph's 5 x 7 pattern fills the cell less a one-pixel margin.
        int gw = std::max(1, cw - 2), gh = std::max(1, fi.height - 4);
        // Scales the cell back to the pattern: a cell 8 by 16 has 6 by 12 pixels of glyph, so xx =
        // 3 falls in column 1 and yy = 2 in row 0.
        int col = (xx - 1) * 5 / gw, row = (yy - 2) * 7 / gh;
        bool ink = xx >= 1 && yy >= 2 && col < 5 && row < 7 && glyph_bit(text[i], col, row);
        if (ink)
          s->set(tx, ty, fg);
        else if (c->bk_mode == OPAQUE)
          s->set(tx, ty, bg);
      }
    pen_x += cw;
  }
  return TRUE;
}

// Adds up the same widths that TextOut advances by; the height is one cell, as text is a single
// line.
BOOL GetTextExtentPoint32(HDC d, const char* text, int count, SIZE* size) {
  DeviceContext* c = dc(d);
  if (!c || !size || (!text && count > 0)) return FALSE;
  FontInfo fi = font_info(c);
  LONG w = 0;
  for (int i = 0; i < count; ++i) w += char_width(fi, text[i]);
  *size = SIZE{w, fi.height};
  return TRUE;
}

BOOL GetTextMetrics(HDC d, TEXTMETRIC* tm) {
  DeviceContext* c = dc(d);
  if (!c || !tm) return FALSE;
  FontInfo fi = font_info(c);
  const GdiObject* f = object(c->font);
  *tm = TEXTMETRIC{};
  tm->tmHeight = fi.height;
  // A cell of 16 has an ascent of 12 and a descent of 4; taking the rest as descent makes the two
  // add up to the height after rounding.
  tm->tmAscent = fi.height * 3 / 4;
  tm->tmDescent = fi.height - tm->tmAscent;
  tm->tmInternalLeading = fi.height / 8;
  tm->tmAveCharWidth = fi.fixed ? fi.width : std::max(1, fi.height / 2);
  tm->tmMaxCharWidth = fi.fixed ? fi.width : std::max(1, fi.height * 3 / 4);
  tm->tmWeight = f && f->font.lfWeight ? f->font.lfWeight : FW_NORMAL;
  // As the system reports it: the low bit is set for variable pitch.
  tm->tmPitchAndFamily = fi.fixed ? 0 : 1;
  return TRUE;
}

int GetTextFace(HDC d, int size, char* face) {
  DeviceContext* c = dc(d);
  if (!c) return 0;
  std::string f = font_info(c).face;
  // Without a buffer the result counts the terminating zero, as the room needed. With one it is
  // the number of characters copied, without the zero.
  if (!face || size <= 0) return static_cast<int>(f.size()) + 1;
  int n = std::min<int>(size - 1, static_cast<int>(f.size()));
  std::memcpy(face, f.data(), n);
  face[n] = 0;
  return n;
}

int ScrollWindowEx(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                   RECT* updated, UINT flags) {
  if (failing("ScrollWindowEx")) return ERROR_REGION;
  Window* w = window(h);
  if (!w) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, ERROR_REGION);
  Surface& s = w->surface;
  RECT area{0, 0, s.width, s.height};
  if (scroll) IntersectRect(&area, &area, scroll);
  // area is where pixels may come from and limit is where they may go; a clip narrows only the
  // second.
  RECT limit = area;
  if (clip) IntersectRect(&limit, &limit, clip);
  // Pixels are read from a copy, since the loop overwrites places that later pixels still have to
  // be taken from.
  Surface old = s;
  std::uint32_t bg = pixel_for(nullptr, s.bits, background_colour(h));
  for (int y = limit.top; y < limit.bottom; ++y)
    for (int x = limit.left; x < limit.right; ++x) {
      // Each target pixel looks back to where its content was before the scroll.
      int fx = x - dx, fy = y - dy;
      bool from_inside = fx >= area.left && fx < area.right && fy >= area.top && fy < area.bottom;
      // A bared pixel gets the background only with SW_ERASE; otherwise it keeps its old content
      // until it is repainted.
      s.set(x, y, from_inside ? old.get(fx, fy) : ((flags & SW_ERASE) ? bg : old.get(x, y)));
    }
  // The bare strips: their bounding box is the update rectangle.
  RECT bare{0, 0, 0, 0};
  // Scrolling right by 5 bares the 5 leftmost columns. The limit stops the strip from growing
  // wider than the scrolled part.
  if (dx > 0) bare = RECT{limit.left, limit.top, std::min<LONG>(limit.left + dx, limit.right), limit.bottom};
  if (dx < 0) bare = RECT{std::max<LONG>(limit.right + dx, limit.left), limit.top, limit.right, limit.bottom};
  if (dy > 0) {
    RECT r{limit.left, limit.top, limit.right, std::min<LONG>(limit.top + dy, limit.bottom)};
    // A move in both directions bares an L-shape, whose bounding box is the whole area.
    bare = dx ? RECT{limit.left, limit.top, limit.right, limit.bottom} : r;
  }
  if (dy < 0) {
    RECT r{limit.left, std::max<LONG>(limit.bottom + dy, limit.top), limit.right, limit.bottom};
    bare = dx ? RECT{limit.left, limit.top, limit.right, limit.bottom} : r;
  }
  if (updated) *updated = bare;
  if (flags & SW_INVALIDATE) InvalidateRect(h, &bare, (flags & SW_ERASE) != 0);
  if (flags & SW_SCROLLCHILDREN)
    for (HWND k : w->children) {
      Window* kw = window(k);
      OffsetRect(&kw->rect, dx, dy);
    }
  return bare.right > bare.left ? SIMPLEREGION : NULLREGION;
}

void win32_set_depth(int bits) {
  // Depths other than 2, 4, 8 and 16 become 24. Set the depth before making bitmaps: SelectObject
  // takes no colour bitmap of another depth.
  state().depth = (bits == 8 || bits == 4 || bits == 2 || bits == 16) ? bits : 24;
  init_hardware_palette();
}

int win32_depth() { return state().depth; }

// Reads the window's surface without a context, so no clip applies and nothing has to be released.
COLORREF win32_client_pixel(HWND h, int x, int y) {
  Window* w = window(h);
  if (!w || !w->surface.inside(x, y)) return CLR_INVALID;
  return shown(w->surface, w->surface.get(x, y));
}

DWORD GetSysColor(int index) { return sys_colour(index); }

// The brush is shared and lasting; DeleteObject on it succeeds without effect.
HBRUSH GetSysColorBrush(int index) { return sys_brush(index); }
