// Pen definition files and CMYKB calibration.
#include "plot/shared/pens.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/colour.h"
#include "vkbase/names.h"
#include "vkbase/text.h"

namespace {

// Keeps two process-wide tables of 8192 pens and four ink transfer curves. A definition file fills
// the first table through pen_store, and the lookups turn a pen record into a CMYK record from it.
// The pending table is filled through pen_store_pending and emptied of work by the send functions,
// which mark an entry so that its colour goes out once. Reading a definition file clears both
// tables, so pending pens must be stored after it. Calibration stands apart: cmykb_read fills the
// curves and cmykb_apply interpolates in them.
struct Pen {
  int defined = 0;
  int r = 0, g = 0, b = 0;
};

std::vector<Pen>& pens() {
  static std::vector<Pen> table(kPenCount);
  return table;
}

std::vector<PendingPen>& pending() {
  static std::vector<PendingPen> table(kPenCount);
  return table;
}

constexpr size_t kLineLimit = 256;
constexpr int kCurvePoints = 100;
std::array<std::vector<float>, 4> g_curves;  // x, y pairs of C, M, Y, K

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Check and convert one pen's values to R, G, B; false when out of range.
bool pen_rgb(int kind, int a, int b, int c, int rgb[3], int& status) {
  if (a < 0 || b < 0 || c < 0) {
    status = 3;
    return false;
  }
  int limit = kind == 1 ? 100 : 255;
  if (a > limit || b > limit || c > limit) {
    status = 3;
    return false;
  }
  int v[3] = {a, b, c};
  // Ink runs opposite to light, and the cast drops the fraction: 0 percent gives 255, 50 gives 127
  // and 100 gives 0.
  for (int i = 0; i < 3; ++i) rgb[i] = kind == 1 ? static_cast<int>(255 - v[i] * 2.55) : v[i];
  return true;
}

bool in_range(int pen) { return pen >= 0 && pen < kPenCount; }

void lookup(int first, const std::int32_t* in, std::int32_t* out, bool keep_low) {
  clrvalues v = clr_unpack(in);
  if (v.pen < 0 || first < 0 || (keep_low && v.pen <= 7)) {
    std::copy(in, in + 3, out);
    return;
  }
  clrvalues o;
  o.pen = -1;
  if (in_range(v.pen) && pens()[static_cast<size_t>(v.pen)].defined) {
    const Pen& p = pens()[static_cast<size_t>(v.pen)];
    // Full ink is 32000, which still fits 16 bits: a red of 153 leaves 102 / 255, so cyan becomes
    // 12800.
    auto ink = [](int x) { return static_cast<std::int16_t>((255 - x) / 255.0 * 32000.0); };
    o.c = ink(p.r), o.m = ink(p.g), o.y = ink(p.b);
    // Equal inks are a grey and move to black alone: R, G, B of 0, 0, 0 gives K 32000 with C, M
    // and Y at 0.
    if (o.c == o.m && o.m == o.y) {
      o.k = o.c;
      o.c = o.m = o.y = 0;
    }
  } else {
    o.k = 32000;
  }
  clr_pack(o, out);
}

}  // namespace

void pen_store(int kind, int pen, int a, int b, int c, int& status) {
  status = 0;
  if (!in_range(pen)) {
    status = 1;
    return;
  }
  int rgb[3];
  if (!pen_rgb(kind, a, b, c, rgb, status)) return;
  pens()[static_cast<size_t>(pen)] = {1, rgb[0], rgb[1], rgb[2]};
}

void pen_store_pending(int kind, int pen, int a, int b, int c, int& status) {
  status = 0;
  if (!in_range(pen)) {
    status = 1;
    return;
  }
  PendingPen& p = pending()[static_cast<size_t>(pen)];
  // An entry stays defined after it is sent, so a pen cannot be stored again until pen_read_named
  // clears the table. This test comes before the value check, so status 2 wins over 3.
  if (p.defined) {
    status = 2;
    return;
  }
  int rgb[3];
  if (!pen_rgb(kind, a, b, c, rgb, status)) return;
  p = {1, 0, rgb[0], rgb[1], rgb[2]};
}

void pen_send_one(int pen, PenColourFn colour, PenFinishFn finish) {
  if (!in_range(pen)) return;
  PendingPen& p = pending()[static_cast<size_t>(pen)];
  if (p.defined && !p.sent) {
    if (colour) colour(pen, p.r, p.g, p.b);
    p.sent = 1;
  }
  // The finish callback runs on every call for a pen in range, also when the pen is undefined or
  // was sent earlier.
  if (finish) finish(pen, p);
}

void pen_send_list(int n, const int* list, PenColourFn colour) {
  for (int i = 0; i < n; ++i) {
    int pen = list[i];
    if (!in_range(pen)) continue;
    PendingPen& p = pending()[static_cast<size_t>(pen)];
    if (!p.defined || p.sent) continue;
    if (colour) colour(pen, p.r, p.g, p.b);
    p.sent = 1;
  }
}

void pen_read_named(const char* name) {
  std::fill(pens().begin(), pens().end(), Pen{});
  std::fill(pending().begin(), pending().end(), PendingPen{});
  char path[256];
  anameC(name ? name : "", path, -23);
  std::ifstream in(path);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    // Each buffer has room for the 256 characters that the scan widths allow, plus the terminator.
    char keyword[257], model[257];
    int pen = 0;
    float v[4] = {0, 0, 0, 0};
    int items = std::sscanf(line.c_str(), "%256s %d %256s %f %f %f %f", keyword, &pen, model,
                            &v[0], &v[1], &v[2], &v[3]);
    // The item count is tested first because keyword and model are filled only when the scan got
    // that far.
    if (items < 6 || upper(keyword) != "PEN" || !in_range(pen)) continue;
    std::string m = upper(model);
    int kind = 1, a = 0, b = 0, c = 0, status = 0;
    if (m == "CMYK") {
      if (items < 7) continue;
      // Black is added to each of the other inks: 20, 30, 0 with K 10 becomes 30, 40, 10. A sum of
      // 101 or more is refused by pen_store, which leaves the pen as it was.
      for (int i = 0; i < 3; ++i) v[i] += v[3];
      m = "CMY";
    }
    if (m == "CMY" || m == "RGB") {
      kind = m == "RGB" ? 0 : 1;
      a = static_cast<int>(v[0]), b = static_cast<int>(v[1]), c = static_cast<int>(v[2]);
    } else if (m == "HLS") {
      float fc = 0, fm = 0, fy = 0;
      hsvcmyC(v[0], v[1] / 100.0, v[2] / 100.0, &fc, &fm, &fy);
      a = static_cast<int>(fc * 100), b = static_cast<int>(fm * 100), c = static_cast<int>(fy * 100);
    } else {
      continue;
    }
    // A later valid line for the same pen replaces the earlier one.
    pen_store(kind, pen, a, b, c, status);
  }
}

void pen_read(const char* name, int length) { pen_read_named(f772c(name, length).c_str()); }

void pen_lookup(int first, const std::int32_t* in, std::int32_t* out) {
  lookup(first, in, out, false);
}

bool pen_defined(int pen) { return in_range(pen) && pens()[static_cast<size_t>(pen)].defined; }

void pen_lookup_keep(int first, const std::int32_t* in, std::int32_t* out) {
  lookup(first, in, out, true);
}

int cmykb_read(const char* name) {
  char path[256];
  anameC(name ? name : "", path, -17);
  std::ifstream in(path);
  if (!in) return 1;
  std::vector<float>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    if (line.empty() || line[0] == '#' || line[0] == ' ') continue;
    static const std::string letters = "CMYKB";
    size_t which = letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(line[0]))));
    if (which != std::string::npos) {
      // K and B share the last curve, since index 4 is cut to 3. A letter line empties its curve,
      // while curves the file does not name keep their points.
      current = &g_curves[std::min<size_t>(which, 3)];
      current->clear();
      continue;
    }
    if (current == nullptr || static_cast<int>(current->size() / 2) >= kCurvePoints) continue;
    float x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%f %f", &x, &y) != 2) continue;
    x = std::clamp(x, 0.0f, 100.0f);
    y = std::clamp(y, 0.0f, 100.0f);
    // A curve must start at x = 0, so a first line of "10 15" stores 0, 0 and then 10, 15.
    if (current->empty() && x != 0.0f) current->insert(current->end(), {0.0f, 0.0f});
    // Points that do not rise in both x and y are dropped, which keeps x1 - x0 in cmykb_curve
    // above zero for curves read here.
    if (current->empty() ||
        (x > (*current)[current->size() - 2] && y > (*current)[current->size() - 1])) {
      if (static_cast<int>(current->size() / 2) < kCurvePoints) current->insert(current->end(), {x, y});
    }
  }
  return 0;
}

float cmykb_curve(const float* points, int count, float x) {
  x = std::clamp(x, 0.0f, 100.0f);
  if (count < 2) return x;
  if (x == 0.0f) return points[1];
  for (int i = 0; i < count; ++i) {
    if (points[2 * i] >= x) {
      if (i == 0) return points[1];
      float x0 = points[2 * i - 2], y0 = points[2 * i - 1];
      float x1 = points[2 * i], y1 = points[2 * i + 1];
      // Between 0, 0 and 50, 60 an x of 25 gives 30.
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  }
  // Past the last point the curve runs straight to 100, 100: from 50, 60 an x of 75 gives 80. The
  // divisor is not zero, because x is at most 100 and lies above x0.
  float x0 = points[2 * count - 2], y0 = points[2 * count - 1];
  return y0 + (100.0f - y0) * (x - x0) / (100.0f - x0);
}

// A curve that was never read has no points, so its ink passes through unchanged apart from the
// clamp to 0..100.
void cmykb_apply(const float in[4], float out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = cmykb_curve(g_curves[static_cast<size_t>(i)].data(),
                         static_cast<int>(g_curves[static_cast<size_t>(i)].size() / 2), in[i]);
}
