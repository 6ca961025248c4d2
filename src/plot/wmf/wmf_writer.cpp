// The GDI metafile writer: state, file handling, pens and brushes, and the
// primitives (polylines and dots, polygon fills, images, glyphs).
#include "plot/wmf/wmf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/bridge/xlib.h"
#include "vkbase/basesys.h"

namespace {

// Records a picture into a Windows metafile through a GDI device context kept, with its pens,
// brushes and page size, in one shared state record. Opening creates the context; the primitives
// flip y against the page height and do nothing without a context. Closing frees the objects and
// completes the file. A placeable metafile gets its header written ahead of the scratch file's
// records, while an enhanced one has the frame in its header rewritten and is then left in place
// or copied to standard output.
constexpr const char* kWriterModule = "wmf/wmf";
constexpr const char* kLineModule = "wmf/line";
constexpr const char* kPolygonModule = "wmf/polygon";
constexpr int kPolylinePoints = 510;
// A polygon with more points is not drawn at all, since a fill cannot be cut into pieces as a line
// can.
constexpr int kPolygonPoints = 5010;
constexpr size_t kCopyBlock = 16384;

void failed(const char* module, int line, const char* call) {
  display::report_api_error(module, line, call, GetLastError());
}

int frame_of(int extent, int resolution) {
  // Hundredths of a millimetre, as GDI wants a frame: 4250 units at 500 are 8.5 inches, or 21590.
  // The resolution must not be zero; wmf_open sees to that.
  return static_cast<int>(std::trunc(static_cast<double>(extent) / resolution * 2540.0));
}

// The pen of the current width, colour, cap and join, selected; the pen it
// replaces is deleted.
void new_pen() {
  WmfState& s = wmf_state();
  HPEN pen = nullptr;
  if (s.device == 7) {
    // This kind of pen takes no cap or join, so those settings show on device 8 alone.
    pen = CreatePen(PS_SOLID, s.width, s.pen_colour);
    if (!pen) failed(kWriterModule, __LINE__, "CreatePen");
  } else {
    LOGBRUSH b{BS_SOLID, s.pen_colour, 0};
    pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | s.cap | s.join, static_cast<DWORD>(s.width), &b, 0, nullptr);
    if (!pen) failed(kWriterModule, __LINE__, "ExtCreatePen");
  }
  // When no pen could be made, the one in use stays selected.
  if (!pen) return;
  HPEN previous = nullptr;
  display::select_pen(s.dc, pen, &previous);
  // The new pen is selected first because GDI objects must not be deleted while selected. The
  // first time round, the replaced pen is the context's own, which is kept for wmf_close to put
  // back.
  if (s.pen) DeleteObject(s.pen);
  else s.old_pen = previous;
  s.pen = pen;
}

void new_brush() {
  WmfState& s = wmf_state();
  // Works as new_pen does: if creation fails the old brush stays, and an old brush is deleted
  // after it has been replaced.
  HBRUSH brush = CreateSolidBrush(s.fill_colour);
  if (!brush) return;
  HBRUSH previous = nullptr;
  display::select_brush(s.dc, brush, &previous);
  if (s.brush) DeleteObject(s.brush);
  else s.old_brush = previous;
  s.brush = brush;
}

// A logical coordinate as the metafile holds it: a WMF's are 16-bit, so
// one beyond that range is held at its edge rather than wrapped round to
// the other side; an EMF's 32 bits hold every point the layer sends.
int logical(long long v) {
  const long long limit = wmf_state().device == 7 ? 32767 : 2147483647;
  return static_cast<int>(std::clamp(v, -limit - 1, limit));
}
// The flipped y of a point.
int flipped_y(std::int32_t y) { return logical(static_cast<long long>(wmf_state().page_height) - y); }

// Flipped points into a buffer.
std::vector<POINT> flipped(int n, const std::int32_t* points) {
  // points holds x and y in turn, so it needs 2 * n values. On a page 5500 high the point (100,
  // 500) becomes (100, 5000), because y grows downwards in the metafile.
  std::vector<POINT> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    out[static_cast<size_t>(i)] = POINT{logical(points[2 * i]), flipped_y(points[2 * i + 1])};
  return out;
}

void draw_polygon(const std::vector<POINT>& pts) {
  if (!Polygon(wmf_state().dc, pts.data(), static_cast<int>(pts.size()))) failed(kPolygonModule, __LINE__, "Polygon");
}

// Copies the rest of an open file to a stream in blocks; false when a block
// is not written whole.
bool copy_rest(std::FILE* in, std::FILE* out) {
  void* block = nullptr;
  display::local_alloc(&block, kCopyBlock);
  // Without a block nothing can be copied, and the result is false. A stream with nothing left to
  // read gives true.
  bool ok = block != nullptr;
  while (ok) {
    const size_t n = std::fread(block, 1, kCopyBlock, in);
    if (n == 0) break;
    if (std::fwrite(block, 1, n, out) != n) ok = false;
  }
  if (block) display::local_free(block);
  return ok;
}

// Copies the scratch file to a stream.
bool copy_file(const char* scratch, std::FILE* out) {
  std::FILE* in = std::fopen(scratch, "rb");
  if (!in) return false;
  const bool ok = copy_rest(in, out);
  std::fclose(in);
  return ok;
}

// A metafile's records that set up state and draw nothing.
bool sets_up(std::uint16_t function) {
  // A function number not listed here ends the leading run that copy_metafile examines.
  switch (function) {
    case 0x0102: case 0x0103: case 0x0104: case 0x0106: case 0x0201: case 0x0209: case 0x020C:
    case 0x012D: case 0x01F0: case 0x02FA: case 0x02FC: case 0x0142: case 0x01F9:
      return true;
    default:
      return false;
  }
}

// Copies a placeable metafile's scratch file (its 18-byte header and its
// records) to a stream. The window extents set before anything is drawn
// (the page sized at the open, then by the map's page) all take the last
// of them, so a reader that looks only at the first one sees the page the
// picture is drawn on. False when the file cannot be read or written whole.
bool copy_metafile(const char* scratch, std::FILE* out) {
  std::FILE* in = std::fopen(scratch, "rb");
  if (!in) return false;
  std::vector<std::uint8_t> lead(18);
  bool ok = std::fread(lead.data(), 1, lead.size(), in) == lead.size();
  std::vector<size_t> extents;  // offsets of the leading window extents in lead
  // A record opens with its length in 16-bit words, four bytes, and its function number, two
  // bytes, both low byte first. The bytes 05 00 00 00 0C 02 give 5 words and function 0x020C.
  for (std::uint8_t head[6]; ok && std::fread(head, 1, 6, in) == 6;) {
    const std::uint32_t words = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    const std::uint16_t function = static_cast<std::uint16_t>(head[4] | head[5] << 8);
    // Three words are the record's own head, so a smaller length cannot be real. The upper bound
    // keeps a large record from being read into memory.
    if (!sets_up(function) || words < 3 || words > 64) {
      // Steps back over the head just read, so that copy_rest starts at the beginning of this
      // record.
      std::fseek(in, -6, SEEK_CUR);
      break;
    }
    const size_t at = lead.size();
    lead.insert(lead.end(), head, head + 6);
    lead.resize(at + 2 * words);
    // The length includes the 6 bytes already read: a record of 5 words has 10 bytes, so 4 remain.
    // They are the two 16-bit extents that start at offset 6.
    ok = std::fread(lead.data() + at + 6, 1, 2 * words - 6, in) == 2 * words - 6;
    if (function == 0x020C && words == 5) extents.push_back(at + 6);
  }
  // Four bytes replace four bytes, so record lengths and the sizes in the header stay valid.
  // Offsets are kept instead of pointers because lead moves as it grows.
  if (ok && !extents.empty())
    for (size_t at : extents) std::memcpy(lead.data() + at, lead.data() + extents.back(), 4);
  // The chain stops at the first failure, which can leave out partly written; the caller learns of
  // it from the result.
  ok = ok && std::fwrite(lead.data(), 1, lead.size(), out) == lead.size() && copy_rest(in, out);
  std::fclose(in);
  return ok;
}

void put16(std::uint8_t* p, std::uint16_t v) {
  // Low byte first, whatever the byte order of the machine.
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

WmfState& wmf_state() {
  static WmfState s;
  return s;
}

std::uint16_t wmf_checksum(const WmfState& s) {
  // The ten words stand in the order of the header's first 20 bytes, and the checksum is their
  // exclusive or. The corners must have their final values before this is called.
  const std::uint16_t words[10] = {static_cast<std::uint16_t>(s.key & 0xFFFF),
                                   static_cast<std::uint16_t>(s.key >> 16),
                                   static_cast<std::uint16_t>(s.handle),
                                   static_cast<std::uint16_t>(s.left),
                                   static_cast<std::uint16_t>(s.top),
                                   static_cast<std::uint16_t>(s.right),
                                   static_cast<std::uint16_t>(s.bottom),
                                   static_cast<std::uint16_t>(s.inch),
                                   static_cast<std::uint16_t>(s.reserved & 0xFFFF),
                                   static_cast<std::uint16_t>(s.reserved >> 16)};
  std::uint16_t sum = 0;
  for (std::uint16_t w : words) sum ^= w;
  return sum;
}

int wmf_open(const char* file, int device, int resolution, int, int, int x2, int y2) {
  WmfState& s = wmf_state();
  // The old state is overwritten, not released, so an open metafile has to go through wmf_close
  // first.
  s = WmfState{};
  s.device = static_cast<std::int16_t>(device);
  // A resolution of zero or less becomes 500, since frame_of and the viewport sums divide by it.
  s.resolution = resolution > 0 ? resolution : 500;
  s.inch = static_cast<std::int16_t>(s.resolution);
  s.extent[0] = x2;
  s.extent[1] = y2;
  // Needed before the first primitive, because the y flip subtracts from it.
  s.page_height = y2;
  if (device == 7) {
    s.dc = CreateMetaFile(file);
    if (!s.dc) failed(kWriterModule, __LINE__, "CreateMetaFile");
  } else {
    // Application name and release, no picture title, two NULs.
    std::string description = "Qor/Tavo " + vkbase_release();
    // Pushed singly, since a C string literal would be cut at its first NUL.
    description.push_back('\0');
    description.push_back('\0');
    const RECT frame{0, 0, frame_of(x2, s.resolution), frame_of(y2, s.resolution)};
    // The screen serves as the reference device for the enhanced metafile and is released once the
    // context exists.
    HDC screen = GetDC(nullptr);
    s.dc = CreateEnhMetaFile(screen, file, &frame, description.c_str());
    if (!s.dc) failed(kWriterModule, __LINE__, "CreateEnhMetaFile");
    if (screen) ReleaseDC(nullptr, screen);
  }
  if (!s.dc) return 0;
  // This mode has to be set first: the fixed mapping modes ignore window extents. A failure here
  // is reported, but the open goes on.
  if (!SetMapMode(s.dc, MM_ANISOTROPIC)) failed(kWriterModule, __LINE__, "SetMapMode");
  if (!SetWindowExtEx(s.dc, x2, y2, nullptr)) failed(kWriterModule, __LINE__, "SetWindowExtEx");
  if (device == 8) wmf_set_extent(x2, y2);
  s.brush = CreateSolidBrush(s.fill_colour);
  if (!s.brush) return 0;
  // The context's original brush is kept so that wmf_close can select it again before deleting
  // ours.
  display::select_brush(s.dc, s.brush, &s.old_brush);
  new_pen();
  return 1;
}

void wmf_set_extent(int x, int y) {
  WmfState& s = wmf_state();
  if (s.device == 7) {
    // A placeable metafile's coordinates are 16-bit: a clip to the whole
    // device surface (100 inches) stops at the largest of them instead of
    // wrapping around; an extent that does not change writes nothing.
    x = std::min(x, 32767), y = std::min(y, 32767);
    if (s.dc && x == s.extent[0] && y == s.extent[1]) return;
  }
  s.extent[0] = x;
  s.extent[1] = y;
  // Later points are flipped against the new height; those already recorded keep their place.
  s.page_height = y;
  if (!s.dc) return;
  if (!SetWindowExtEx(s.dc, x, y, nullptr)) failed(kWriterModule, __LINE__, "SetWindowExtEx");
  if (s.device != 8) return;
  // The viewport keeps the picture's physical size on the screen's device.
  HDC screen = GetDC(nullptr);
  const double hres = GetDeviceCaps(screen, HORZRES), vres = GetDeviceCaps(screen, VERTRES);
  const double hsize = GetDeviceCaps(screen, HORZSIZE), vsize = GetDeviceCaps(screen, VERTSIZE);
  if (screen) ReleaseDC(nullptr, screen);
  // For 4250 units at 500, 8.5 inches are 215.9 mm; on a screen of 1920 pixels over 480 mm that
  // makes 863 pixels. If the screen reports no size, the logical extent is used as it is.
  const int vx = hsize > 0 ? static_cast<int>(std::trunc(hres * (static_cast<double>(x) / s.resolution) * 25.4 / hsize)) : x;
  const int vy = vsize > 0 ? static_cast<int>(std::trunc(vres * (static_cast<double>(y) / s.resolution) * 25.4 / vsize)) : y;
  if (!SetViewportExtEx(s.dc, vx, vy, nullptr)) failed(kWriterModule, __LINE__, "SetViewportExtEx");
}

// Returns 1 when the output is complete, and 0 when nothing was open or a step failed.
int wmf_close(const char* output, const char* scratch, int no_name) {
  WmfState& s = wmf_state();
  if (!s.dc) return 0;
  // The original brush and pen go back in first, because ours cannot be deleted while the context
  // still has them selected.
  display::restore_brush(s.dc, s.old_brush);
  display::restore_pen(s.dc, s.old_pen);
  if (s.pen) DeleteObject(s.pen);
  if (s.brush) DeleteObject(s.brush);
  if (s.pattern) DeleteObject(s.pattern);
  s.pen = nullptr;
  s.brush = s.pattern = nullptr;
  const bool to_stdout = output && std::strcmp(output, "stdout") == 0;
  if (s.device == 7) {
    HMETAFILE m = CloseMetaFile(s.dc);
    // Cleared before the result is tested, so even after a failed close the primitives find no
    // context to draw on.
    s.dc = nullptr;
    if (!m) return 0;
    // Frees the handle; the file on disk stays and is read below.
    DeleteMetaFile(m);
  } else {
    HENHMETAFILE m = CloseEnhMetaFile(s.dc);
    s.dc = nullptr;
    if (!m) return 0;
    DeleteEnhMetaFile(m);
    // This must name the file that was given to wmf_open: the scratch file when the output had no
    // name.
    const char* written = to_stdout || no_name ? scratch : output;
    if (std::FILE* f = written ? std::fopen(written, "r+b") : nullptr) {
      // The extent may have changed since the open, so the frame stored then is replaced with one
      // worked out from the last extent.
      std::int32_t frame[4] = {0, 0, frame_of(s.extent[0], s.resolution), frame_of(s.extent[1], s.resolution)};
      std::uint8_t bytes[16];
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(frame[i]) >> (8 * k));
      // In an enhanced metafile's header the frame's four 32-bit values start at byte 24.
      const bool ok = std::fseek(f, 24, SEEK_SET) == 0 && std::fwrite(bytes, 1, 16, f) == 16;
      // The close is tested too, since buffered bytes may not reach the disk until then.
      if (std::fclose(f) != 0 || !ok) return 0;
    } else {
      return 0;
    }
  }
  // A named enhanced metafile is finished by now and returns below. A placeable one, or a picture
  // for standard output, still has to be copied from the scratch file.
  std::FILE* out = nullptr;
  if (to_stdout) out = stdout;
  else if (!no_name && s.device == 7) out = output ? std::fopen(output, "wb") : nullptr;
  else if (s.device == 8 && !no_name) return 1;
  if (!out) return 0;
  bool ok = true;
  if (s.device == 7) {
    s.left = s.top = 0;
    s.right = static_cast<std::int16_t>(s.extent[0]);
    s.bottom = static_cast<std::int16_t>(s.extent[1]);
    std::uint8_t h[22] = {};
    put16(h, static_cast<std::uint16_t>(s.key & 0xFFFF));
    put16(h + 2, static_cast<std::uint16_t>(s.key >> 16));
    put16(h + 4, static_cast<std::uint16_t>(s.handle));
    put16(h + 6, static_cast<std::uint16_t>(s.left));
    put16(h + 8, static_cast<std::uint16_t>(s.top));
    put16(h + 10, static_cast<std::uint16_t>(s.right));
    put16(h + 12, static_cast<std::uint16_t>(s.bottom));
    put16(h + 14, static_cast<std::uint16_t>(s.inch));
    // Written last because it covers the fields before it, the corners set just above included.
    put16(h + 20, wmf_checksum(s));
    ok = std::fwrite(h, 1, sizeof h, out) == sizeof h;
  }
  ok = ok && (s.device == 7 ? copy_metafile(scratch, out) : copy_file(scratch, out));
  // Standard output is flushed but left open. The flush stands first in the test so that it runs
  // even after an error.
  if (to_stdout) ok = std::fflush(stdout) == 0 && ok;
  else if (std::fclose(out) != 0) ok = false;
  // On failure the scratch file is left on disk; it is removed once the output is whole.
  if (!ok) return 0;
  std::remove(scratch);
  return 1;
}

void wmf_polyline(int n, const std::int32_t* points) {
  WmfState& s = wmf_state();
  if (!s.dc || n < 2) return;
  // Long lines go out in pieces that share their end points.
  for (int start = 0; start < n - 1; start += kPolylinePoints - 1) {
    const int count = std::min(kPolylinePoints, n - start);
    std::vector<POINT> pts = flipped(count, points + 2 * start);
    if (!Polyline(s.dc, pts.data(), count)) failed(kLineModule, __LINE__, "Polyline");
  }
}

void wmf_pen_color(COLORREF colour) {
  // No comparison with the current colour is made here, so each call on an open metafile makes a
  // new pen; wmf_glyph compares first for that reason.
  wmf_state().pen_colour = colour;
  if (wmf_state().dc) new_pen();
}

void wmf_pen_width(std::int16_t width) {
  WmfState& s = wmf_state();
  // Replacing a pen adds records to the metafile, so an unchanged width is skipped.
  if (width == s.width) return;
  s.width = width;
  if (s.dc) new_pen();
}

void wmf_pen_cap(DWORD cap) {
  WmfState& s = wmf_state();
  if (cap == s.cap) return;
  s.cap = cap;
  if (s.dc) new_pen();
}

void wmf_pen_join(DWORD join) {
  WmfState& s = wmf_state();
  if (join == s.join) return;
  s.join = join;
  if (s.dc) new_pen();
}

void wmf_fill_color(COLORREF colour) {
  wmf_state().fill_colour = colour;
  if (wmf_state().dc) new_brush();
}

void wmf_pattern_bitmap(HBITMAP bitmap) {
  WmfState& s = wmf_state();
  // The new brush is made before the old one is deleted, so a failure keeps the earlier pattern.
  // The caller still owns the bitmap. Deleting is possible because wmf_polygon leaves no pattern
  // selected.
  HBRUSH brush = CreatePatternBrush(bitmap);
  if (!brush) return;
  if (s.pattern) DeleteObject(s.pattern);
  s.pattern = brush;
}

void wmf_pattern_colors(COLORREF text, COLORREF background) {
  // A monochrome pattern paints its clear bits in the text colour and its set bits in the
  // background colour, the reverse of what the names suggest.
  wmf_state().pattern_text = text;
  wmf_state().pattern_bk = background;
}

void wmf_polygon(int n, const std::int32_t* points, int fill_mode, int outline) {
  WmfState& s = wmf_state();
  if (!s.dc || n < 2) return;
  if (n > kPolygonPoints) {
    display::assert_failed(kPolygonModule, __LINE__);
    return;
  }
  std::vector<POINT> pts = flipped(n, points);
  // The outline is closed if its ends differ once flipped and clamped, so pts may hold one point
  // more than n.
  if (pts.back().x != pts.front().x || pts.back().y != pts.front().y) pts.push_back(pts.front());
  HPEN old_pen = nullptr;
  if (!outline) display::select_null_pen(s.dc, &old_pen);
  HBRUSH old_brush = nullptr;
  COLORREF old_text = 0, old_bk = 0;
  // Pattern modes fall back to the solid brush when no pattern brush has been made.
  if (fill_mode == 0 || !s.pattern) {
    display::select_brush(s.dc, s.brush, &old_brush);
    draw_polygon(pts);
    display::restore_brush(s.dc, old_brush);
  } else if (fill_mode == 1) {
    display::select_brush(s.dc, s.pattern, &old_brush);
    display::set_text_color(s.dc, s.pattern_text, &old_text);
    display::set_bk_color(s.dc, s.pattern_bk, &old_bk);
    draw_polygon(pts);
    display::restore_brush(s.dc, old_brush);
    display::restore_text_color(s.dc, old_text);
    display::restore_bk_color(s.dc, old_bk);
  } else {
    // Transparent: clear the pattern's set pixels, then paint them.
    display::select_brush(s.dc, s.pattern, &old_brush);
    display::set_text_color(s.dc, RGB(255, 255, 255), &old_text);
    display::set_bk_color(s.dc, RGB(0, 0, 0), &old_bk);
    // This pass combines pen and page with AND. Clear bits are white and leave the page as it is,
    // while set bits are black and turn it black.
    SetROP2(s.dc, R2_MASKPEN);
    draw_polygon(pts);
    // The second pass uses OR. Clear bits are now black and change nothing, and set bits add the
    // pattern colour to the black left by the first pass, so that colour comes out exactly.
    SetTextColor(s.dc, RGB(0, 0, 0));
    SetBkColor(s.dc, s.pattern_bk);
    SetROP2(s.dc, R2_MERGEPEN);
    draw_polygon(pts);
    // The other primitives count on plain copying, so the mode is put back before returning.
    SetROP2(s.dc, R2_COPYPEN);
    display::restore_brush(s.dc, old_brush);
    display::restore_text_color(s.dc, old_text);
    display::restore_bk_color(s.dc, old_bk);
  }
  if (!outline) display::restore_pen(s.dc, old_pen);
}

void wmf_dot(const std::int32_t* point, int size) {
  WmfState& s = wmf_state();
  if (!s.dc) return;
  const int x = logical(point[0]), y = flipped_y(point[1]);
  HPEN old_pen = nullptr;
  HBRUSH old_brush = nullptr;
  display::select_pen(s.dc, s.pen, &old_pen);
  // With no brush the ellipse is drawn as an outline in the current pen.
  display::select_null_brush(s.dc, &old_brush);
  if (size >= 2) {
    // The box is exactly size wide even for odd sizes: 5 runs from x - 2 to x + 3.
    const int half = size / 2;
    Ellipse(s.dc, logical(x - half), logical(y - half), logical(x - half + size), logical(y - half + size));
  } else {
    SetPixel(s.dc, x, y, s.pen_colour);
  }
  display::restore_pen(s.dc, old_pen);
  display::restore_brush(s.dc, old_brush);
}

void wmf_image(int x, int y, int width, int height, int columns, int rows, const std::int32_t* values) {
  WmfState& s = wmf_state();
  if (!s.dc || columns <= 0 || rows <= 0 || !values) return;
  // Bitmap rows are padded to a multiple of 4 bytes: 5 columns take 15 bytes and a stride of 16.
  const size_t stride = (static_cast<size_t>(columns) * 3 + 3) / 4 * 4;
  void* block = nullptr;
  display::local_alloc(&block, stride * static_cast<size_t>(rows));
  if (!block) return;
  auto* px = static_cast<std::uint8_t*>(block);
  std::memset(px, 0, stride * static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const auto v = static_cast<std::uint32_t>(values[static_cast<size_t>(r) * columns + c]);
      std::uint8_t* p = px + static_cast<size_t>(r) * stride + 3 * static_cast<size_t>(c);
      // Bytes are stored blue, green, red and inverted, and the value's lowest byte is not used.
      // So 0 gives white, and 0xFF000000 gives no red with full green and blue.
      p[0] = static_cast<std::uint8_t>(255 - ((v >> 8) & 0xFF));
      p[1] = static_cast<std::uint8_t>(255 - ((v >> 16) & 0xFF));
      p[2] = static_cast<std::uint8_t>(255 - ((v >> 24) & 0xFF));
    }
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = columns;
  // A negative height marks the rows as running from the top down.
  info.bmiHeader.biHeight = -rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // y is the image's lower edge, while GDI wants the upper one: on a page 5500 high, y 1000 and
  // height 2000 give 2500.
  const int done = StretchDIBits(s.dc, logical(x), logical(static_cast<long long>(s.page_height) - y - height),
                                 logical(width), logical(height), 0, 0, columns, rows, px, &info, DIB_RGB_COLORS,
                                 SRCCOPY);
  if (done == static_cast<int>(GDI_ERROR) || done == 0) failed(kWriterModule, __LINE__, "StretchDIBits");
  display::local_free(block);
}

void wmf_glyph(const std::uint16_t* bits, int words_per_row, int rows, int x, int y, COLORREF colour) {
  WmfState& s = wmf_state();
  if (!s.dc || !bits || words_per_row <= 0 || rows <= 0) return;
  const COLORREF previous = s.pen_colour;
  // The pen is changed just for a different colour and changed back at the end, so the line colour
  // outlives the glyph.
  const bool recolour = colour != previous;
  if (recolour) wmf_pen_color(colour);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bits);
  const int row_bytes = 2 * words_per_row, pixels = 8 * row_bytes;
  for (int i = 0; i < rows; ++i) {
    // y is the top row; later rows go one unit further down the page.
    const int ly = logical(static_cast<long long>(s.page_height) - y + i);
    const std::uint8_t* row = bytes + static_cast<size_t>(i) * row_bytes;
    // The highest bit of a byte is its leftmost pixel.
    auto set = [&](int k) { return (row[k / 8] >> (7 - k % 8)) & 1; };
    for (int k = 0; k < pixels;) {
      if (!set(k)) {
        ++k;
        continue;
      }
      // A run of set pixels becomes one line: in a first byte of 0x3C, pixels 2 to 5 are set, and
      // the line goes from x + 2 to x + 5.
      const int first = k;
      while (k < pixels && set(k)) ++k;
      if (!MoveToEx(s.dc, logical(static_cast<long long>(x) + first), ly, nullptr))
        failed(kWriterModule, __LINE__, "MoveToEx");
      LineTo(s.dc, logical(static_cast<long long>(x) + k - 1), ly);
    }
  }
  if (recolour) wmf_pen_color(previous);
}

void wmf_clip_rect(const RECT& rect) {
  WmfState& s = wmf_state();
  if (!s.dc) return;
  // The flip exchanges the edges: on a page 5500 high, top 1000 and bottom 3000 become 4500 and
  // 2500, so bottom supplies the new top.
  const RECT r{logical(rect.left), flipped_y(rect.bottom), logical(rect.right), flipped_y(rect.top)};
  HRGN region = CreateRectRgnIndirect(&r);
  if (!region) {
    failed(kWriterModule, __LINE__, "CreateRectRgnIndirect");
    return;
  }
  SelectClipRgn(s.dc, region);
  // Selecting a clip region copies it, so ours can be deleted straight away.
  DeleteObject(region);
}
