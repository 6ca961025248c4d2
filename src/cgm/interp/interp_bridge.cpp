// Drawing bridge: the device callbacks through which the CGM interpreter
// draws a metafile with the graphics kernel's lines, panels, colours and
// pen sizes, placed at the caller's scale and offsets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"
#include "graphics/igl.h"
#include "vkbase/messages.h"

namespace {
constexpr int kRunPoints = 256;

// Points (u, v) in the device unit square to kernel coordinates.
void transform(const float* points, int n, std::vector<float>& x, std::vector<float>& y) {
  const CgxBridgeState& b = cgx_bridge();
  x.resize(n);
  y.resize(n);
  for (int k = 0; k < n; ++k) {
    x[k] = points[2 * k] * b.scale + b.x_offset;
    y[k] = points[2 * k + 1] * b.scale + b.y_offset;
  }
}

int32_t swap_halves(int16_t lo, int16_t hi) {
  // The kernel takes the two 16-bit words of each pair in swapped order.
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(lo)) << 16) |
                              static_cast<uint16_t>(hi));
}

void cmyk_from_rgb(const float* rgb, int16_t w[6]) {
  w[0] = -1;
  for (int k = 0; k < 3; ++k) w[1 + k] = static_cast<int16_t>((1 - rgb[k]) * 32000);
}
}  // namespace

CgxBridgeState& cgx_bridge() {
  static CgxBridgeState state;
  return state;
}

void cgx_bridge_reset(double scale, double x_offset, double y_offset, bool measure) {
  CgxBridgeState& b = cgx_bridge();
  b = CgxBridgeState{};
  b.measure = measure;
  b.base_scale = b.scale = static_cast<float>(scale);
  b.base_x = b.x_offset = static_cast<float>(x_offset);
  b.base_y = b.y_offset = static_cast<float>(y_offset);
}

void cgx_colour_record(int index, const float* rgb, int32_t record[3]) {
  int16_t w[6] = {};
  const CgxBridgeState& b = cgx_bridge();
  if (rgb && rgb[0] >= 0 && index <= 1)
    cmyk_from_rgb(rgb, w);
  else if (index >= 0 && index <= 255 && b.defined[index])
    cmyk_from_rgb(b.colours[index], w);
  else
    w[0] = static_cast<int16_t>(index);
  if (w[0] == -1) {
    int16_t m = std::min({w[1], w[2], w[3]});
    for (int k = 1; k <= 3; ++k) w[k] = static_cast<int16_t>(w[k] - m);
    if (w[4] + m <= 32000) w[4] = static_cast<int16_t>(w[4] + m);
  }
  for (int k = 0; k < 3; ++k) record[k] = swap_halves(w[2 * k], w[2 * k + 1]);
}

std::vector<std::pair<int, int>> cgx_polyline_runs(int n) {
  std::vector<std::pair<int, int>> runs;
  for (int s = 0;;) {
    int c = std::min(n - s, kRunPoints);
    runs.emplace_back(s, c);
    if (s + c >= n) break;
    s += c - 1;
  }
  return runs;
}

CgxTable* cgx_set_device(void*, void*, int& status) {
  static CgxTable table;
  table.fill(nullptr);
  auto put = [](int n, auto fn) { table[n] = reinterpret_cast<CgxSlot>(fn); };
  put(0, +[](void* dev, int& st) { cgx_dev_init(static_cast<CgxBridgeDevice*>(dev), st); });
  put(1, +[](void*, int& st) { st = 0; });
  put(2, +[](int& st) -> void* { return cgx_dev_create(st); });
  put(3, +[](void* dev, int& st) { cgx_dev_free(static_cast<CgxBridgeDevice*>(dev), st); });
  put(8, cgx_dev_flags);
  put(12, cgx_dev_clip);
  put(14, cgx_dev_colour);
  put(19, cgx_dev_nop);
  put(23, cgx_dev_fill);
  put(25, cgx_dev_polyline);
  put(40, cgx_dev_extent);
  put(43, cgx_dev_workstation);
  put(72, cgx_dev_picture_extent);
  put(78, cgx_dev_error);
  status = 0;
  return &table;
}

void cgx_dev_workstation(void*, int, void* block, int& status) {
  status = 0;
  // The kernel's device draws finer than the default 1024 dots across: its
  // dots across its longer side, so that the thinnest line the metafile
  // can ask for is no wider than one of them.
  const IglCmn& g = iglcmn();
  const double dots = std::max(g.dev_width, g.dev_height) * static_cast<double>(g.dev_resolution) / 100.0;
  auto* ws = static_cast<CgxWorkstation*>(block);
  if (std::isfinite(dots) && dots > ws->x_pixels) ws->x_pixels = ws->y_pixels = static_cast<int>(std::min(dots, 1e8));
}

CgxBridgeDevice* cgx_dev_create(int& status) {
  auto* dev = static_cast<CgxBridgeDevice*>(cgx_alloc(sizeof(CgxBridgeDevice)));
  status = dev ? 0 : kCgxOutOfMemory;
  return dev;
}

void cgx_dev_init(CgxBridgeDevice* dev, int& status) {
  dev->flags &= ~0xFu;
  dev->out = stdout;
  status = 0;
}

void cgx_dev_select(CgxBridgeDevice*, int, const char*, const char*, int& status) { status = 0; }
void cgx_dev_close(CgxBridgeDevice*, int, int& status) { status = 0; }
void cgx_dev_end(CgxBridgeDevice*, int& status) { status = 0; }

void cgx_dev_free(CgxBridgeDevice* dev, int& status) {
  cgx_free(dev);
  status = 0;
}

void cgx_dev_flags(void* device, int flags, int value, int& status) {
  auto* dev = static_cast<CgxBridgeDevice*>(device);
  auto set = [&](uint32_t bit, bool on) { dev->flags = on ? dev->flags | bit : dev->flags & ~bit; };
  set(1u << 0, flags & 1);
  set(1u << 2, flags & 2);
  set(1u << 3, flags & 4);
  set(1u << 1, flags & 8);
  dev->value = value;
  status = 0;
}

void cgx_dev_colour(void*, int index, int, const float* rgb, int& status) {
  CgxBridgeState& b = cgx_bridge();
  if (index >= 0 && index <= 255) {
    std::memcpy(b.colours[index], rgb, sizeof b.colours[index]);
    b.defined[index] = true;
  }
  status = 0;
}

int cgx_dev_nop(void*, int, int, const float*, const float*, int, int, int& status) {
  status = 0;
  return 0;
}

void cgx_dev_extent(void*, float* extent, int& status) {
  extent[0] = extent[1] = 0;
  extent[2] = extent[3] = 1;
  status = 0;
}

int cgx_dev_picture_extent(void*, int mode, double factor, const float* extent, int& status) {
  CgxBridgeState& b = cgx_bridge();
  b.have_extent = true;
  b.mode = mode;
  b.factor = factor;
  std::memcpy(b.extent, extent, sizeof b.extent);
  double e[4] = {0, 0, 8, 8};
  if (mode == 1)
    for (int k = 0; k < 4; ++k) e[k] = extent[k] * factor / 25.4 + 0.00001;
  // Every picture is placed from the caller's scale and offsets, so one
  // picture's size never carries over into the next.
  b.x_offset = static_cast<float>(b.base_x + b.base_scale * e[0]);
  b.y_offset = static_cast<float>(b.base_y + b.base_scale * e[1]);
  double w = e[2] - e[0], h = e[3] - e[1];
  b.scale = static_cast<float>(b.base_scale * (w > h ? w : h));
  status = b.measure ? -1001 : 0;
  return 1;
}

namespace {
// Sets the kernel's clipping window to a box in device units (right, left,
// top, bottom), through the kernel's own routines so that a recording
// keeps it; false, with the window unchanged, when the box is too small
// for one.
bool kernel_window(const float* edge) {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  igl_world_point(edge[1], edge[3], x1, y1);
  igl_world_point(edge[0], edge[2], x2, y2);
  const float xmin = std::min(x1, x2), xmax = std::max(x1, x2), ymin = std::min(y1, y2), ymax = std::max(y1, y2);
  if (!(xmax - xmin >= iglcmn().epsilon && ymax - ymin >= iglcmn().epsilon)) return false;
  EDGE(xmin, xmax, ymin, ymax);
  return true;
}

// Puts the caller's clipping back after a file that set its own.
void restore_caller_clip() {
  CgxBridgeState& b = cgx_bridge();
  if (!b.clip_set) return;
  kernel_window(b.caller_edge);
  if (b.caller_clip_on)
    CLIP();
  else
    NOCLIP();
  b.clip_set = b.clip_empty = false;
}
}  // namespace

void cgx_dev_clip(void*, const float* area, int& status) {
  status = 0;
  CgxBridgeState& b = cgx_bridge();
  if (b.measure) return;
  IglCmn& g = iglcmn();
  if (!b.clip_set) {
    b.caller_clip_on = g.clip_on != 0;
    std::copy(g.edge, g.edge + 4, b.caller_edge);
    b.clip_set = true;
  }
  // The area in device units: its corners through the placement and the
  // kernel's transformation.
  float lo_x = 9.9e9f, lo_y = 9.9e9f, hi_x = -9.9e9f, hi_y = -9.9e9f;
  for (int cx : {0, 2})
    for (int cy : {1, 3}) {
      float gx = 0, gy = 0;
      TRAN2(area[cx] * b.scale + b.x_offset, area[cy] * b.scale + b.y_offset, gx, gy);
      lo_x = std::min(lo_x, gx), hi_x = std::max(hi_x, gx);
      lo_y = std::min(lo_y, gy), hi_y = std::max(hi_y, gy);
    }
  // Within the caller's window when it clips, else within the surface.
  const float* c = b.caller_edge;
  const float bound[4] = {b.caller_clip_on ? c[0] : g.dev_width, b.caller_clip_on ? c[1] : 0.0f,
                          b.caller_clip_on ? c[2] : g.dev_height, b.caller_clip_on ? c[3] : 0.0f};
  const float edge[4] = {std::min(hi_x, bound[0]), std::max(lo_x, bound[1]), std::min(hi_y, bound[2]),
                         std::max(lo_y, bound[3])};
  // An area outside the window shows nothing.
  b.clip_empty = !(edge[0] - edge[1] >= g.epsilon && edge[2] - edge[3] >= g.epsilon) || !kernel_window(edge);
  if (!b.clip_empty) CLIP();
}

int cgx_dev_fill(void*, const CgxEdgeAttr*, const CgxFillAttr* fill, int n, const float* points, int& status) {
  status = 0;
  // Interior styles: an EMPTY area has no interior; a HOLLOW one shows its
  // boundary in the fill colour; the others are filled.
  constexpr int kHollow = 0, kEmpty = 4;
  if (cgx_bridge().clip_empty || fill->interior == kEmpty || n < 1) return 0;
  int32_t clr[3];
  cgx_colour_record(fill->colour_index, fill->rgb, clr);
  std::vector<float> x, y;
  transform(points, n, x, y);
  if (fill->interior == kHollow) {
    if (x.back() != x.front() || y.back() != y.front()) {
      x.push_back(x.front());
      y.push_back(y.front());
    }
    LINCLR(clr);
    PENSIZ(0.0f, 0.0f);
    for (auto [s, c] : cgx_polyline_runs(static_cast<int>(x.size()))) {
      int count = c;
      LINE(count, x.data() + s, y.data() + s);
    }
    return 0;
  }
  FILPAN(0, 0);
  SHDCLR(clr);
  PANEL(n, x.data(), y.data());
  status = 0;
  return 0;
}

int cgx_dev_polyline(void*, const CgxLineAttr* line, int n, const float* points, int& status) {
  status = 0;
  if (cgx_bridge().clip_empty) return 0;
  int32_t clr[3];
  cgx_colour_record(line->colour_index, line->rgb, clr);
  LINCLR(clr);
  float pen = line->width * cgx_bridge().scale;
  PENSIZ(pen, pen);
  std::vector<float> x, y;
  for (auto [s, c] : cgx_polyline_runs(n)) {
    transform(points + 2 * s, c, x, y);
    int count = c;
    LINE(count, x.data(), y.data());
  }
  status = 0;
  return 0;
}

void cgx_dev_error(void*, int code, int, int, long, long) {
  // A broken file is reported once, as one non-fatal message; what was
  // drawn before the fault stays drawn.
  CgxBridgeState& b = cgx_bridge();
  if (b.reported || code == 0) return;
  int sev = cgx_severity(nullptr, code);
  if (sev < 3) return;
  b.reported = true;
  // A version left out is named before the interpreter's message.
  if (code == -4 && b.cx && b.cx->refused_version > 3 && b.path) {
    const std::string note = "%1% is a CGM version " + std::to_string(b.cx->refused_version) + " file: not supported";
    meschrC(b.path, 0);
    nonftlC(note.c_str(), 0);
  }
  std::string text = cgx_message_text(nullptr, code);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  nonftlC(text.c_str(), 0);
}

namespace {
// What one cgx_draw_file call has made, released in order on every path.
struct DrawRun {
  CgxContext* cx = nullptr;
  CgxBridgeDevice* dev = nullptr;
  bool device_open = false;
  FILE* file = nullptr;
  ~DrawRun() {
    cgx_bridge().cx = nullptr;
    cgx_bridge().path = nullptr;
    int st = 0;
    restore_caller_clip();
    if (file) std::fclose(file);
    if (device_open) {
      cgx_dev_close(dev, 1, st);
      cgx_dev_end(dev, st);
    }
    if (dev) cgx_dev_free(dev, st);
    if (cx) {
      CgxCell cell{};
      cell.p = stderr;
      cgx_call(cx, 6, 1, &cell, st);
    }
  }
};
}  // namespace

int cgx_draw_file(const char* path, double scale, double x_offset, double y_offset, double& x1, double& y1,
                  double& x2, double& y2, int measure) {
  x1 = y1 = x2 = y2 = 0;
  cgx_bridge_reset(scale, x_offset, y_offset, measure != 0);
  int st = 0;
  DrawRun run;
  {
    CgxCell cells[2] = {};
    cells[0].p = stderr;
    cgx_call(nullptr, 0, 2, cells, st);
    run.cx = static_cast<CgxContext*>(cells[1].p);
    if (st || !run.cx) return 1;
  }
  cgx_bridge().path = path;
  cgx_bridge().cx = run.cx;
  std::string version;
  cgx_version(nullptr, version, st);
  if (st) return 2;
  run.dev = cgx_dev_create(st);
  if (st || !run.dev) return 3;
  cgx_dev_init(run.dev, st);
  if (st) return 4;
  CgxTable* table = cgx_set_device(run.dev, nullptr, st);
  if (st) return 5;
  run.device_open = true;
  cgx_dev_select(run.dev, 1, "Default", "", st);
  if (st) return 6;
  {
    CgxCell cells[5] = {};
    cells[0].p = version.data();
    cells[1].p = table;
    cells[2].p = run.dev;
    cells[3].i = 1;
    cells[4].i = 1;
    cgx_call(run.cx, 2, 5, cells, st);
    if (st) return 7;
  }
  int encoding = 0;
  if (cgx_detect_encoding(run.cx, path, encoding, run.file) != 0) {
    return 8;
  }
  {
    CgxCell cells[3] = {};
    cells[0].p = run.file;
    cells[1].i = encoding;
    cells[2].i = 80;
    cgx_call(run.cx, 1, 3, cells, st);
    if (cgx_severity(run.cx, st) == 4) return 9;
  }
  {
    CgxCell cells[2] = {};
    cells[0].i = 1;
    cells[1].i = 0;
    cgx_call(run.cx, 3, 2, cells, st);
    if (st == -22) st = 0;
    if (cgx_severity(run.cx, st) == 4) return 10;
  }
  cgx_call(run.cx, 4, 0, nullptr, st);
  if (st) return 11;
  const CgxBridgeState& b = cgx_bridge();
  if (b.have_extent && b.mode == 1) {
    x1 = b.extent[0] * b.factor / 25.4 + 0.00001;
    y1 = b.extent[1] * b.factor / 25.4 + 0.00001;
    x2 = b.extent[2] * b.factor / 25.4 + 0.00001;
    y2 = b.extent[3] * b.factor / 25.4 + 0.00001;
  }
  return 0;
}
