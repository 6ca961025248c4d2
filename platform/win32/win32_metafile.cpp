// Metafile device contexts: Windows metafiles (16-bit records behind the
// metafile header) and enhanced metafiles (32-bit records behind the
// enhanced header), recorded call by call and written when closed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win32/internal.h"

namespace w32 {
namespace {

// Windows metafile record functions.
enum : std::uint16_t {
  kMetaEof = 0x0000,
  kMetaSetBkColor = 0x0201,
  kMetaSetMapMode = 0x0103,
  kMetaSetRop2 = 0x0104,
  kMetaSetTextColor = 0x0209,
  kMetaSetWindowExt = 0x020C,
  kMetaSetViewportExt = 0x020E,
  kMetaLineTo = 0x0213,
  kMetaMoveTo = 0x0214,
  kMetaEllipse = 0x0418,
  kMetaSetPixel = 0x041F,
  kMetaPolygon = 0x0324,
  kMetaPolyline = 0x0325,
  kMetaSelectClipRegion = 0x012C,
  kMetaSelectObject = 0x012D,
  kMetaDibCreatePatternBrush = 0x0142,
  kMetaDeleteObject = 0x01F0,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaCreateRegion = 0x06FF,
  kMetaStretchDib = 0x0F43,
};

// Enhanced metafile record types.
enum : std::uint32_t {
  kEmrHeader = 1,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrSetWindowExtEx = 9,
  kEmrSetViewportExtEx = 11,
  kEmrEof = 14,
  kEmrSetPixelV = 15,
  kEmrSetMapMode = 17,
  kEmrSetRop2 = 20,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrEllipse = 42,
  kEmrLineTo = 54,
  kEmrExtSelectClipRgn = 75,
  kEmrStretchDibits = 81,
  kEmrCreateMonoBrush = 93,
  kEmrExtCreatePen = 95,
};

// Little-endian record bytes.
struct Bytes {
  std::vector<std::uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  // Low byte first whatever the host's byte order: u16(0x0142) appends 42 then 01. u32 builds on
  // this, low half first.
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Keeps only the low 16 bits, so a coordinate outside -32768..32767 wraps: 70000 is written as
  // 4464. Windows metafile parameters go through here; enhanced ones use i32 and keep the full
  // value.
  void i16(int v) { u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void append(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
  void pad4() {
    while (b.size() % 4) u8(0);
  }
};

// State of one open recording, held beside its DeviceContext under the same key. The drawing calls
// append to records; the header can only be written at close, because it needs the totals gathered
// here. CloseMetaFile and CloseEnhMetaFile erase both entries.
struct Recorder {
  bool enhanced = false;
  std::string file;      // empty: kept in memory
  // Complete records in call order. Every append goes through wmf_record or emf_record, which keep
  // count (and largest) in step; bytes added directly would make the header totals wrong.
  Bytes records;         // after the header
  std::uint32_t count = 0;    // records written
  std::uint32_t largest = 0;  // largest record, in 16-bit words (metafiles)
  // An entry here means the object's creation record has already been written. slots and used must
  // change together: slot_of sets both and meta::deleted clears both.
  std::map<std::uintptr_t, int> slots;  // object handle -> table index
  std::vector<bool> used;               // table indexes in use
  // High-water mark of the table size. used never shrinks, so deleting objects does not lower it,
  // and a player can size its handle table from it.
  int most_objects = 0;
  // Enhanced metafiles.
  RECT frame{0, 0, 0, 0};
  bool frame_given = false;
  std::u16string description;
  // Device pixels, both edges inclusive. right < left means nothing has been drawn yet; widen and
  // CloseEnhMetaFile both test for that.
  RECT bounds{0, 0, -1, -1};
  int ref_pixels[2] = {1024, 768}, ref_mm[2] = {271, 203};
};

// A std::map keeps its elements in place when others are added, so a Recorder pointer stays good
// until its own entry is erased at close.
std::map<std::uintptr_t, Recorder>& recorders() {
  static std::map<std::uintptr_t, Recorder> r;
  return r;
}
// Closed metafiles kept in memory, by handle.
std::map<std::uintptr_t, std::vector<std::uint8_t>>& closed() {
  static std::map<std::uintptr_t, std::vector<std::uint8_t>> c;
  return c;
}

// Null for a context that is not being recorded, including one already closed. SetMapMode and
// set_extent rely on this to serve ordinary contexts with the same code.
Recorder* recorder(HDC d) {
  auto it = recorders().find(key_of(d));
  return it == recorders().end() ? nullptr : &it->second;
}

// One record of a metafile: its size in words, its function, parameters.
void wmf_record(Recorder& r, std::uint16_t function, const Bytes& params) {
  Bytes rec;
  // The three extra words are the record's own size (2) and function (1). A line_to has two 16-bit
  // parameters, so its size is 5. Parameters must come to an even number of bytes, as the division
  // would drop an odd one.
  const std::uint32_t words = 3 + static_cast<std::uint32_t>(params.b.size() / 2);
  rec.u32(words);
  rec.u16(function);
  rec.append(params);
  r.records.append(rec);
  r.largest = std::max(r.largest, words);
  ++r.count;
}

// Takes params by value so that padding does not touch the caller's copy. The size is in bytes and
// covers the type and size fields: a pixel's 12 parameter bytes give 20. Padding comes first so
// that the size includes it and the next record starts on a 4-byte boundary.
void emf_record(Recorder& r, std::uint32_t type, Bytes params) {
  params.pad4();
  Bytes rec;
  rec.u32(type);
  rec.u32(8 + static_cast<std::uint32_t>(params.b.size()));
  rec.append(params);
  r.records.append(rec);
  ++r.count;
}

// A colour is written as 32 bits with the top byte cleared, so flag bits a COLORREF may carry
// there never reach the record.
void put_colour(Bytes& b, COLORREF c) { b.u32(c & 0x00FFFFFF); }

// Drawing bounds in device pixels (enhanced metafiles).
void widen(Recorder& r, HDC d, int x, int y) {
  // Uses the extents in force at the time of the call, so each point must be passed in as it is
  // drawn, not at close. With a window extent of 100 and a viewport extent of 400, x = 25 becomes
  // pixel 100. Zero window extents skip the scaling, which avoids dividing by zero.
  const DeviceContext* c = dc(d);
  long long px = x, py = y;
  if (c && c->map_mode == MM_ANISOTROPIC && c->window_ext.cx && c->window_ext.cy) {
    px = static_cast<long long>(x) * c->viewport_ext.cx / c->window_ext.cx;
    py = static_cast<long long>(y) * c->viewport_ext.cy / c->window_ext.cy;
  }
  RECT& b = r.bounds;
  // The first point replaces the empty marker outright; taking the minimum and maximum against 0
  // and -1 would pull the origin into the bounds.
  if (b.right < b.left) {
    b = RECT{static_cast<LONG>(px), static_cast<LONG>(py), static_cast<LONG>(px), static_cast<LONG>(py)};
    return;
  }
  b.left = std::min<LONG>(b.left, static_cast<LONG>(px));
  b.top = std::min<LONG>(b.top, static_cast<LONG>(py));
  b.right = std::max<LONG>(b.right, static_cast<LONG>(px));
  b.bottom = std::max<LONG>(b.bottom, static_cast<LONG>(py));
}

void put_rectl(Bytes& b, const RECT& r) {
  b.i32(r.left);
  b.i32(r.top);
  b.i32(r.right);
  b.i32(r.bottom);
}

// A bitmap's device-independent form: the header, its colour table and the
// rows bottom up, each padded to 4 bytes.
struct Dib {
  Bytes info;
  Bytes bits;
};

Dib mono_dib(const Surface& s) {
  Dib d;
  // Rows are rounded up to whole 32-bit units: a width of 8 takes 4 bytes, a width of 33 takes 8.
  const int stride = ((s.width + 31) / 32) * 4;
  d.info.u32(40);
  d.info.i32(s.width);
  // A positive height declares the rows bottom up, which is why the loop below starts at the last
  // row.
  d.info.i32(s.height);
  d.info.u16(1);
  d.info.u16(1);
  d.info.u32(0);
  d.info.u32(static_cast<std::uint32_t>(stride * s.height));
  d.info.u32(0);
  d.info.u32(0);
  d.info.u32(2);
  d.info.u32(2);
  d.info.u32(0x00000000);  // 0 bits: the text colour where the brush is used
  d.info.u32(0x00FFFFFF);  // 1 bits: the background colour
  for (int y = s.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<size_t>(stride), 0);
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only bit 0 of the
    // surface's pixel value counts.
    for (int x = 0; x < s.width; ++x)
      if (s.get(x, y) & 1) row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    d.bits.b.insert(d.bits.b.end(), row.begin(), row.end());
  }
  return d;
}

// A 24-bit DIB as given, bottom up whatever its row order.
bool rgb_dib(const BITMAPINFO* info, const void* bits, Dib& out) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed 24-bit bitmaps are accepted, so no colour table has to be copied. A negative
  // height is allowed and means the rows are given top down.
  if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return false;
  const int w = h.biWidth, rows = std::abs(h.biHeight);
  // Three bytes a pixel, rounded up to 4: a width of 5 needs 15 bytes and takes 16. The source
  // rows are read with the same stride.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  out.info.u32(40);
  out.info.i32(w);
  out.info.i32(rows);
  out.info.u16(1);
  out.info.u16(24);
  out.info.u32(0);
  out.info.u32(static_cast<std::uint32_t>(stride * static_cast<size_t>(rows)));
  out.info.u32(0);
  out.info.u32(0);
  out.info.u32(0);
  out.info.u32(0);
  const auto* p = static_cast<const std::uint8_t*>(bits);
  for (int i = 0; i < rows; ++i) {
    // Top-down input is read from its last row backwards: with 3 rows, i = 0 copies row 2. The
    // header written above has the positive row count to match.
    const int src = h.biHeight < 0 ? rows - 1 - i : i;
    const std::uint8_t* row = p + static_cast<size_t>(src) * stride;
    out.bits.b.insert(out.bits.b.end(), row, row + stride);
  }
  return true;
}

// The table index of an object selected into the recorder, making its
// creation record the first time.
int slot_of(Recorder& r, HGDIOBJ h, bool& created) {
  // The caller must write the creation record when created comes back true, before any record that
  // uses the index; otherwise the index would name an object the player never made.
  created = false;
  auto it = r.slots.find(key_of(h));
  if (it != r.slots.end()) return it->second;
  // Enhanced metafiles keep index 0 for the metafile itself.
  size_t i = r.enhanced ? 1 : 0;
  // Marks index 0 as taken before the search, so the first object of an enhanced metafile gets 1
  // and most_objects becomes 2.
  if (r.used.size() < i) r.used.resize(i, true);
  while (i < r.used.size() && r.used[i]) ++i;
  // The search takes the lowest free index and extends the table only when there is none. Windows
  // metafile creation records carry no index, and a player puts each new object in its lowest free
  // slot, so any other choice here would make later selections name the wrong object.
  if (i == r.used.size()) r.used.push_back(false);
  r.used[i] = true;
  r.slots[key_of(h)] = static_cast<int>(i);
  r.most_objects = std::max(r.most_objects, static_cast<int>(r.used.size()));
  created = true;
  return static_cast<int>(i);
}

// Writes the object's present attributes, so the record does not follow changes made to it
// afterwards. index is used for enhanced metafiles only; in a Windows metafile the position is
// implied by the order of creations and deletions.
void record_creation(Recorder& r, const GdiObject& o, int index) {
  if (!r.enhanced) {
    Bytes p;
    if (o.kind == Kind::Pen) {
      // The mask leaves the line style alone; cap, join and pen type bits are dropped for this
      // record.
      p.u16(static_cast<unsigned>(o.pen_style & PS_STYLE_MASK));
      p.i16(o.pen_width);
      // The width is stored as a point, and its y half is not used.
      p.i16(0);
      put_colour(p, o.colour);
      wmf_record(r, kMetaCreatePenIndirect, p);
    } else if (o.brush_style == BS_PATTERN) {
      Dib d = mono_dib(o.pattern);
      p.u16(BS_PATTERN);
      p.u16(DIB_RGB_COLORS);
      p.append(d.info);
      p.append(d.bits);
      wmf_record(r, kMetaDibCreatePatternBrush, p);
    } else {
      // Every brush that is neither a pattern nor null is recorded as solid in its colour.
      p.u16(o.brush_style == BS_NULL ? BS_NULL : BS_SOLID);
      put_colour(p, o.colour);
      p.u16(0);
      wmf_record(r, kMetaCreateBrushIndirect, p);
    }
    return;
  }
  Bytes p;
  p.u32(static_cast<std::uint32_t>(index));
  if (o.kind == Kind::Pen && o.geometric) {
    p.u32(0);  // no brush bitmap
    p.u32(0);
    p.u32(0);
    p.u32(0);
    // Geometric pens need the extended record because it keeps the full style, with its cap and
    // join bits. The pen is described as a solid brush, and the two closing zeros are the hatch
    // and the number of custom dash entries.
    p.u32(static_cast<std::uint32_t>(o.pen_style) | PS_GEOMETRIC);
    p.u32(static_cast<std::uint32_t>(o.pen_width));
    p.u32(BS_SOLID);
    put_colour(p, o.colour);
    p.u32(0);
    p.u32(0);
    emf_record(r, kEmrExtCreatePen, p);
  } else if (o.kind == Kind::Pen) {
    p.u32(static_cast<std::uint32_t>(o.pen_style));
    p.i32(o.pen_width);
    p.i32(0);
    put_colour(p, o.colour);
    emf_record(r, kEmrCreatePen, p);
  } else if (o.brush_style == BS_PATTERN) {
    Dib d = mono_dib(o.pattern);
    const std::uint32_t head = 4 * 7;  // type, size and the five fields before the bitmap
    p.u32(DIB_RGB_COLORS);
    p.u32(head);
    p.u32(static_cast<std::uint32_t>(d.info.b.size()));
    p.u32(head + static_cast<std::uint32_t>(d.info.b.size()));
    p.u32(static_cast<std::uint32_t>(d.bits.b.size()));
    p.append(d.info);
    p.append(d.bits);
    emf_record(r, kEmrCreateMonoBrush, p);
  } else {
    p.u32(o.brush_style == BS_NULL ? BS_NULL : BS_SOLID);
    put_colour(p, o.colour);
    p.u32(0);
    emf_record(r, kEmrCreateBrushIndirect, p);
  }
}

bool write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may only reach the disk, and fail, at that point.
  return std::fclose(f) == 0 && ok;
}

// Both kinds of metafile share this table, each under a handle fresh from new_handle.
std::uintptr_t keep_closed(std::vector<std::uint8_t> bytes) {
  const std::uintptr_t h = new_handle();
  closed()[h] = std::move(bytes);
  return h;
}

HDC new_recorder(bool enhanced, const char* file) {
  DeviceContext d;
  // Nonzero marks the context as a recording one, which is what meta::recording tests: 1 for a
  // Windows metafile, 2 for an enhanced one.
  d.metafile = enhanced ? 2 : 1;
  HDC h = make_dc(d);
  Recorder& r = recorders()[key_of(h)];
  r.enhanced = enhanced;
  if (file) r.file = file;
  return h;
}

}  // namespace

namespace meta {

bool recording(HDC d) {
  const DeviceContext* c = dc(d);
  return c && c->metafile;
}

// Records a selection, preceded by the object's creation the first time this recorder sees it.
// Selecting the same pen twice gives one creation and two selections. Stock objects are treated
// this way too in Windows metafiles, which have no way of naming them.
void selected(HDC d, HGDIOBJ h) {
  Recorder* r = recorder(d);
  const GdiObject* o = object(h);
  if (!r || !o) return;
  bool created = false;
  int index = 0;
  if (r->enhanced && o->stock) {
    // Stock objects are named, not created.
    int stock_index = -1;
    for (size_t i = 0; i < state().stock.size(); ++i)
      if (state().stock[i] == key_of(h)) stock_index = static_cast<int>(i);
    Bytes p;
    // The high bit tells a player that the rest is a stock object number rather than a table
    // index. No table slot is used.
    p.u32(0x80000000u | static_cast<std::uint32_t>(stock_index));
    emf_record(*r, kEmrSelectObject, p);
    return;
  }
  index = slot_of(*r, h, created);
  if (created) record_creation(*r, *o, index);
  Bytes p;
  if (r->enhanced) {
    p.u32(static_cast<std::uint32_t>(index));
    emf_record(*r, kEmrSelectObject, p);
  } else {
    p.u16(static_cast<unsigned>(index));
    wmf_record(*r, kMetaSelectObject, p);
  }
}

// An object may have been selected into several recordings, so each open one that knows it gets a
// delete record with its own index. Only the handle is needed, not the object's data.
void deleted(HGDIOBJ h) {
  for (auto& [k, r] : recorders()) {
    auto it = r.slots.find(key_of(h));
    if (it == r.slots.end()) continue;
    Bytes p;
    if (r.enhanced) {
      p.u32(static_cast<std::uint32_t>(it->second));
      emf_record(r, kEmrDeleteObject, p);
    } else {
      p.u16(static_cast<unsigned>(it->second));
      wmf_record(r, kMetaDeleteObject, p);
    }
    // Frees the index for the next object: with pens at 0 and 1, deleting the first lets a new
    // brush take 0, just as the player will. The slots entry must go as well, or a later use of
    // the handle would select the freed index without a creation record.
    r.used[static_cast<size_t>(it->second)] = false;
    r.slots.erase(it);
  }
}

BOOL poly(HDC d, const POINT* pts, int n, bool polygon) {
  Recorder* r = recorder(d);
  if (!r || !pts || n < 2) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  Bytes p;
  if (!r->enhanced) {
    // The point count is a signed 16-bit field in this record, hence the limit of 32767.
    if (n > 0x7FFF) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    p.u16(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) {
      p.i16(pts[i].x);
      p.i16(pts[i].y);
    }
    wmf_record(*r, polygon ? kMetaPolygon : kMetaPolyline, p);
    return TRUE;
  }
  // b is the record's own rectangle, in the units of the points. widen separately adds each point,
  // scaled to device pixels, to the bounds of the whole drawing.
  RECT b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (int i = 0; i < n; ++i) {
    b.left = std::min(b.left, pts[i].x);
    b.top = std::min(b.top, pts[i].y);
    b.right = std::max(b.right, pts[i].x);
    b.bottom = std::max(b.bottom, pts[i].y);
    widen(*r, d, pts[i].x, pts[i].y);
  }
  put_rectl(p, b);
  p.u32(static_cast<std::uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    p.i32(pts[i].x);
    p.i32(pts[i].y);
  }
  emf_record(*r, polygon ? kEmrPolygon : kEmrPolyline, p);
  return TRUE;
}

BOOL ellipse(HDC d, int left, int top, int right, int bottom) {
  Recorder* r = recorder(d);
  if (!r) return FALSE;
  Bytes p;
  if (!r->enhanced) {
    // Windows metafile records hold their parameters last to first, so the arguments go in as
    // bottom, right, top, left. The pixel, move, line, extent and bitmap records follow the same
    // rule.
    p.i16(bottom);
    p.i16(right);
    p.i16(top);
    p.i16(left);
    wmf_record(*r, kMetaEllipse, p);
    return TRUE;
  }
  put_rectl(p, RECT{left, top, right, bottom});
  // Two opposite corners are enough, and in either order, because widen takes the minimum and
  // maximum of each axis.
  widen(*r, d, left, top);
  widen(*r, d, right, bottom);
  emf_record(*r, kEmrEllipse, p);
  return TRUE;
}

COLORREF set_pixel(HDC d, int x, int y, COLORREF colour) {
  Recorder* r = recorder(d);
  if (!r) return CLR_INVALID;
  Bytes p;
  if (!r->enhanced) {
    put_colour(p, colour);
    p.i16(y);
    p.i16(x);
    wmf_record(*r, kMetaSetPixel, p);
  } else {
    p.i32(x);
    p.i32(y);
    put_colour(p, colour);
    widen(*r, d, x, y);
    emf_record(*r, kEmrSetPixelV, p);
  }
  // Returns the colour as recorded, without its top byte; there is no surface to read a nearest
  // match from.
  return colour & 0x00FFFFFF;
}

BOOL move_to(HDC d, int x, int y) {
  Recorder* r = recorder(d);
  if (!r) return FALSE;
  Bytes p;
  if (!r->enhanced) {
    p.i16(y);
    p.i16(x);
    wmf_record(*r, kMetaMoveTo, p);
  } else {
    // A move draws nothing, so the bounds are left alone. line_to adds its starting point itself
    // when a line is really drawn.
    p.i32(x);
    p.i32(y);
    emf_record(*r, kEmrMoveToEx, p);
  }
  return TRUE;
}

BOOL line_to(HDC d, int x, int y) {
  Recorder* r = recorder(d);
  DeviceContext* c = dc(d);
  if (!r || !c) return FALSE;
  Bytes p;
  if (!r->enhanced) {
    p.i16(y);
    p.i16(x);
    wmf_record(*r, kMetaLineTo, p);
  } else {
    p.i32(x);
    p.i32(y);
    // The line starts at the context's current position, so this must be read before c->pos is
    // moved to the end point below.
    widen(*r, d, c->pos.x, c->pos.y);
    widen(*r, d, x, y);
    emf_record(*r, kEmrLineTo, p);
  }
  c->pos = POINT{x, y};
  return TRUE;
}

void rop2(HDC d, int mode) {
  Recorder* r = recorder(d);
  if (!r) return;
  Bytes p;
  if (!r->enhanced) {
    p.u16(static_cast<unsigned>(mode));
    p.u16(0);
    wmf_record(*r, kMetaSetRop2, p);
  } else {
    p.u32(static_cast<std::uint32_t>(mode));
    emf_record(*r, kEmrSetRop2, p);
  }
}

void text_colour(HDC d, COLORREF colour) {
  Recorder* r = recorder(d);
  if (!r) return;
  Bytes p;
  put_colour(p, colour);
  if (r->enhanced) emf_record(*r, kEmrSetTextColor, p);
  else wmf_record(*r, kMetaSetTextColor, p);
}

void bk_colour(HDC d, COLORREF colour) {
  Recorder* r = recorder(d);
  if (!r) return;
  Bytes p;
  put_colour(p, colour);
  if (r->enhanced) emf_record(*r, kEmrSetBkColor, p);
  else wmf_record(*r, kMetaSetBkColor, p);
}

int stretch_dib(HDC d, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                const BITMAPINFO* info, UINT usage, DWORD rop) {
  Recorder* r = recorder(d);
  Dib dib;
  // The bitmap is converted before anything is recorded, so a rejected format leaves the metafile
  // as it was.
  if (!r || !bits || !rgb_dib(info, bits, dib)) return fail<int>(ERROR_INVALID_PARAMETER, 0);
  Bytes p;
  if (!r->enhanced) {
    p.u32(rop);
    p.u16(usage);
    p.i16(sh);
    p.i16(sw);
    p.i16(sy);
    p.i16(sx);
    p.i16(h);
    p.i16(w);
    p.i16(y);
    p.i16(x);
    p.append(dib.info);
    p.append(dib.bits);
    wmf_record(*r, kMetaStretchDib, p);
    return std::abs(sh);
  }
  // The 72 bytes are the rectangle (16), six source and position fields (24), four offsets and
  // sizes (16), usage and raster operation (8) and the target size (8). Offsets count from the
  // start of the record, so adding a field means changing this figure.
  const std::uint32_t head = 8 + 72;  // type, size and the fields before the bitmap
  // The rectangle includes its right and bottom edges, hence the -1: x = 10 with w = 5 covers 10
  // to 14.
  put_rectl(p, RECT{x, y, x + w - 1, y + h - 1});
  p.i32(x);
  p.i32(y);
  p.i32(sx);
  p.i32(sy);
  p.i32(sw);
  p.i32(sh);
  p.u32(head);
  p.u32(static_cast<std::uint32_t>(dib.info.b.size()));
  p.u32(head + static_cast<std::uint32_t>(dib.info.b.size()));
  p.u32(static_cast<std::uint32_t>(dib.bits.b.size()));
  p.u32(usage);
  p.u32(rop);
  p.i32(w);
  p.i32(h);
  p.append(dib.info);
  p.append(dib.bits);
  widen(*r, d, x, y);
  widen(*r, d, x + w - 1, y + h - 1);
  emf_record(*r, kEmrStretchDibits, p);
  return std::abs(sh);
}

// The rectangle is copied into the context as well as recorded, so the context's clip does not
// depend on the region object afterwards. Both checks come before any change, so an invalid region
// leaves context and recording untouched.
int select_clip(HDC d, HRGN region) {
  Recorder* r = recorder(d);
  DeviceContext* c = dc(d);
  GdiObject* o = object(region);
  if (!r || !c) return ERROR_REGION;
  if (!o || o->kind != Kind::Region) return ERROR_REGION;
  const RECT& rc = o->rect;
  c->clipped = true;
  c->clip = rc;
  if (!r->enhanced) {
    // A rectangle as a region of one scan, made and selected.
    bool created = false;
    // Regions share the object table with pens and brushes, so they take an index from slot_of and
    // are released by meta::deleted in the same way.
    const int index = slot_of(*r, region, created);
    Bytes p;
    p.u16(0);       // next in chain
    p.u16(6);       // object type: region
    p.u32(0);       // object count
    p.i16(34);      // region size in bytes
    p.i16(1);       // scans
    p.i16(2);       // most points in a scan
    p.i16(rc.left);
    p.i16(rc.top);
    p.i16(rc.right);
    p.i16(rc.bottom);
    // The scan: its number of x values, top, bottom, the left and right pair, then the count again
    // at the end.
    p.u16(2);
    p.i16(rc.top);
    p.i16(rc.bottom);
    p.i16(rc.left);
    p.i16(rc.right);
    p.u16(2);
    // The region is created only once; selecting it again writes just the selection below with the
    // same index.
    if (created) wmf_record(*r, kMetaCreateRegion, p);
    Bytes s;
    s.u16(static_cast<unsigned>(index));
    wmf_record(*r, kMetaSelectClipRegion, s);
    return SIMPLEREGION;
  }
  // Enhanced metafiles put the region's data in the clip record itself, so no table index is used.
  Bytes data;
  data.u32(32);  // header size
  data.u32(1);   // rectangles
  data.u32(1);   // one of them
  data.u32(16);  // their bytes
  // The first copy completes the 32-byte header as the region's bounding box, the second is its
  // only rectangle. For a single rectangle they are the same, and data comes to 48 bytes.
  put_rectl(data, rc);
  put_rectl(data, rc);
  Bytes p;
  p.u32(static_cast<std::uint32_t>(data.b.size()));
  p.u32(RGN_COPY);
  p.append(data);
  emf_record(*r, kEmrExtSelectClipRgn, p);
  return SIMPLEREGION;
}

}  // namespace meta
}  // namespace w32

using namespace w32;

HDC CreateMetaFile(const char* file) {
  if (failing("CreateMetaFile")) return nullptr;
  return new_recorder(false, file);
}

// Ends the recording and builds the finished metafile. An enhanced context is turned away here and
// stays open for CloseEnhMetaFile.
HMETAFILE CloseMetaFile(HDC d) {
  if (failing("CloseMetaFile")) return nullptr;
  Recorder* r = recorder(d);
  if (!r || r->enhanced) return fail<HMETAFILE>(ERROR_INVALID_HANDLE, nullptr);
  // Goes through wmf_record like any other, so the end record is part of the totals read below. It
  // must be added before they are: an empty metafile has 9 + 3 = 12 words and a largest record of
  // 3.
  wmf_record(*r, kMetaEof, Bytes{});
  Bytes out;
  const std::uint32_t words = 9 + static_cast<std::uint32_t>(r->records.b.size() / 2);
  out.u16(1);  // the type readers expect of files as of memory metafiles
  // The header's size in words: the seven fields written here come to 18 bytes.
  out.u16(9);
  out.u16(0x0300);
  out.u32(words);
  out.u16(static_cast<unsigned>(r->most_objects));
  out.u32(r->largest);
  out.u16(0);
  out.append(r->records);
  // r points into the entry erased on the next line, so the name is copied out first.
  const std::string file = r->file;
  recorders().erase(key_of(d));
  state().dcs.erase(key_of(d));
  // The recorder and its context are gone by now, so a failed write still ends the recording and d
  // cannot be closed again. On success the bytes are kept in memory too, even when they went to a
  // file.
  if (!file.empty() && !write_file(file, out.b)) return fail<HMETAFILE>(ERROR_WRITE_FAULT, nullptr);
  return handle_of<HMETAFILE>(keep_closed(std::move(out.b)));
}

// FALSE if the handle is not in the table, as on a second delete. A file written at close is not
// touched.
BOOL DeleteMetaFile(HMETAFILE m) { return closed().erase(key_of(m)) ? TRUE : FALSE; }

HDC CreateEnhMetaFile(HDC reference, const char* file, const RECT* frame, const char* description) {
  if (failing("CreateEnhMetaFile")) return nullptr;
  HDC h = new_recorder(true, file);
  Recorder& r = *recorder(h);
  // Without a reference context the screen stands in for it, and is released once its size in
  // pixels and millimetres has been read. CloseEnhMetaFile needs both to convert pixels to a
  // frame.
  HDC ref = reference ? reference : GetDC(nullptr);
  r.ref_pixels[0] = GetDeviceCaps(ref, HORZRES);
  r.ref_pixels[1] = GetDeviceCaps(ref, VERTRES);
  r.ref_mm[0] = GetDeviceCaps(ref, HORZSIZE);
  r.ref_mm[1] = GetDeviceCaps(ref, VERTSIZE);
  if (!reference) ReleaseDC(nullptr, ref);
  if (frame) {
    r.frame = *frame;
    r.frame_given = true;
  }
  // The description: application name, NUL, picture title, NUL, NUL.
  if (description) {
    // The text must end in two NULs. The loop stops at the first of them, and the copy runs one
    // further to keep both: "App", NUL, "Pic", NUL, NUL gives 9 characters.
    const char* p = description;
    while (*p || *(p + 1)) ++p;
    // Each byte becomes one 16-bit character. The cast to unsigned char keeps bytes from 0x80 up
    // from being sign-extended.
    for (const char* q = description; q <= p + 1; ++q) r.description.push_back(static_cast<unsigned char>(*q));
  }
  return h;
}

HENHMETAFILE CloseEnhMetaFile(HDC d) {
  if (failing("CloseEnhMetaFile")) return nullptr;
  Recorder* r = recorder(d);
  if (!r || !r->enhanced) return fail<HENHMETAFILE>(ERROR_INVALID_HANDLE, nullptr);
  Bytes eof;
  eof.u32(0);   // no palette
  eof.u32(16);  // where it would start
  eof.u32(20);  // this record's size
  // Twelve parameter bytes plus the 8 of type and size make the 20 stated in the record itself,
  // which lets a reader find its start from the end of the file.
  emf_record(*r, kEmrEof, eof);
  Bytes desc;
  for (char16_t ch : r->description) desc.u16(ch);
  desc.pad4();
  // The fixed header is 108 bytes and the description follows it, padded so that the first record
  // is aligned. Nine characters take 18 bytes, padded to 20, giving 128.
  const std::uint32_t header_size = 108 + static_cast<std::uint32_t>(desc.b.size());
  RECT frame = r->frame;
  // With nothing drawn and no frame given, the frame stays all zeros.
  if (!r->frame_given && r->bounds.right >= r->bounds.left) {
    // No frame given: the drawing's bounds in hundredths of a millimetre.
    frame.left = r->bounds.left * r->ref_mm[0] * 100 / r->ref_pixels[0];
    frame.top = r->bounds.top * r->ref_mm[1] * 100 / r->ref_pixels[1];
    frame.right = r->bounds.right * r->ref_mm[0] * 100 / r->ref_pixels[0];
    frame.bottom = r->bounds.bottom * r->ref_mm[1] * 100 / r->ref_pixels[1];
  }
  Bytes out;
  out.u32(kEmrHeader);
  out.u32(header_size);
  put_rectl(out, r->bounds);
  put_rectl(out, frame);
  out.u32(0x464D4520);  // " EMF"
  out.u32(0x00010000);
  out.u32(header_size + static_cast<std::uint32_t>(r->records.b.size()));
  // The header is itself a record but did not pass through emf_record, hence the extra one.
  out.u32(r->count + 1);
  // Index 0 belongs to the metafile, so the table has at least one entry even if no object was
  // selected.
  out.u16(static_cast<unsigned>(std::max(1, r->most_objects)));
  out.u16(0);
  // Counted in characters with the NULs but without the padding, unlike header_size.
  out.u32(static_cast<std::uint32_t>(r->description.size()));
  out.u32(r->description.empty() ? 0 : 108);
  out.u32(0);  // palette entries
  out.i32(r->ref_pixels[0]);
  out.i32(r->ref_pixels[1]);
  out.i32(r->ref_mm[0]);
  out.i32(r->ref_mm[1]);
  out.u32(0);  // no pixel format
  out.u32(0);
  out.u32(0);  // not OpenGL
  // The device size once more, in micrometres.
  out.i32(r->ref_mm[0] * 1000);
  out.i32(r->ref_mm[1] * 1000);
  out.append(desc);
  out.append(r->records);
  const std::string file = r->file;
  recorders().erase(key_of(d));
  state().dcs.erase(key_of(d));
  if (!file.empty() && !write_file(file, out.b)) return fail<HENHMETAFILE>(ERROR_WRITE_FAULT, nullptr);
  return handle_of<HENHMETAFILE>(keep_closed(std::move(out.b)));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE m) { return closed().erase(key_of(m)) ? TRUE : FALSE; }

// Works on any context and records the change only if the context is being recorded. The stored
// mode matters to recording as well, since widen scales points only under MM_ANISOTROPIC.
int SetMapMode(HDC d, int mode) {
  if (failing("SetMapMode")) return 0;
  DeviceContext* c = w32::dc(d);
  if (!c) return fail<int>(ERROR_INVALID_HANDLE, 0);
  if (Recorder* r = recorder(d)) {
    Bytes p;
    if (r->enhanced) {
      p.u32(static_cast<std::uint32_t>(mode));
      emf_record(*r, kEmrSetMapMode, p);
    } else {
      p.u16(static_cast<unsigned>(mode));
      wmf_record(*r, kMetaSetMapMode, p);
    }
  }
  // Returns the mode that was in force before; 0 is the failure value.
  return std::exchange(c->map_mode, mode);
}

namespace {
// Shared by the window and viewport calls. The extents are stored in the context whether or not it
// is recorded, and widen uses them for the points drawn afterwards.
BOOL set_extent(HDC d, int x, int y, SIZE* old, bool viewport) {
  DeviceContext* c = w32::dc(d);
  if (!c) return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  SIZE& e = viewport ? c->viewport_ext : c->window_ext;
  // The previous extent has to be handed back before e, a reference into the context, is
  // overwritten.
  if (old) *old = e;
  e = SIZE{x, y};
  if (Recorder* r = recorder(d)) {
    Bytes p;
    if (r->enhanced) {
      p.i32(x);
      p.i32(y);
      emf_record(*r, viewport ? kEmrSetViewportExtEx : kEmrSetWindowExtEx, p);
    } else {
      p.i16(y);
      p.i16(x);
      wmf_record(*r, viewport ? kMetaSetViewportExt : kMetaSetWindowExt, p);
    }
  }
  return TRUE;
}
}  // namespace

BOOL SetWindowExtEx(HDC d, int x, int y, SIZE* old) {
  if (failing("SetWindowExtEx")) return FALSE;
  return set_extent(d, x, y, old, false);
}

BOOL SetViewportExtEx(HDC d, int x, int y, SIZE* old) {
  if (failing("SetViewportExtEx")) return FALSE;
  return set_extent(d, x, y, old, true);
}
