/*
 * In-memory versions of the layer, shading and list calls, which the gap routines reach through
 * their call table. install() empties the recorded state and registers them. lyrshp loads a
 * feature into the one shared cache and lyrpts pages through it, so lyrpts serves whichever
 * feature was loaded last. lgpsta must run before segments are fetched: it takes the box from
 * lyrshp and hands it to gap_begin. segments() then reads joined segments through the table, while
 * raw_segments() reads GAPNXT directly, both until the status is nonzero.
 */
#include "symbols/gap_layer_fake.h"

#include <algorithm>
#include <cmath>

#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"

namespace gapfake {
namespace {
// A handle is a position here plus one. The two kinds are numbered separately, so an int list and
// a double list can both have handle 1.
std::vector<std::vector<double>> dbles;
std::vector<std::vector<int>> ints;
int limit = 0;
std::vector<double> cache;

template <class T>
void create(std::vector<std::vector<T>>& lists, int& handle, int& status) {
  lists.emplace_back();
  // The size after appending is the handle, so the first list gets 1 and 0 never names a list.
  handle = static_cast<int>(lists.size());
  status = 0;
}
template <class T>
void put(std::vector<std::vector<T>>& lists, int handle, int index, T value, int& status) {
  status = -1;
  if (handle < 1 || handle > static_cast<int>(lists.size()) || index < 1) return;
  // The limit counts single elements, not pairs: with a limit of 3, index 3 is stored and index 4
  // fails with the list unchanged.
  if (limit > 0 && index > limit) return;
  std::vector<T>& l = lists[handle - 1];
  // Writing past the end fills the skipped elements with zeros, which get() then reads as ordinary
  // values.
  if (static_cast<size_t>(index) > l.size()) l.resize(static_cast<size_t>(index));
  l[index - 1] = value;
  status = 0;
}
template <class T>
void get(std::vector<std::vector<T>>& lists, int handle, int index, T& value, int& status) {
  status = -1;
  if (handle < 1 || handle > static_cast<int>(lists.size()) || index < 1) return;
  const std::vector<T>& l = lists[handle - 1];
  if (static_cast<size_t>(index) > l.size()) return;
  value = l[index - 1];
  status = 0;
}

void lyrshp(const int& feature, const int& capacity, int& type, const double&, double* box, int& parts,
            int& count, double* xy, int& status) {
  // Emptied before the lookup, so after an unknown feature lyrpts has no points left from the
  // previous one.
  cache.clear();
  const auto f = features().find(feature);
  if (f == features().end()) {
    status = -3;
    return;
  }
  cache = f->second;
  type = 3, parts = 1;
  count = static_cast<int>(cache.size() / 2);
  box[0] = box[2] = count > 0 ? cache[0] : 0;
  box[1] = box[3] = count > 0 ? cache[1] : 0;
  for (int i = 0; i < count; ++i) {
    box[0] = std::min(box[0], cache[2 * i]), box[2] = std::max(box[2], cache[2 * i]);
    box[1] = std::min(box[1], cache[2 * i + 1]), box[3] = std::max(box[3], cache[2 * i + 1]);
  }
  // count reports the whole stream even when fewer points fit in xy; the caller fetches the rest
  // with lyrpts.
  std::copy(cache.begin(), cache.begin() + 2 * std::min(count, capacity), xy);
  status = 0;
}
void lyrpts(const int& capacity, const int& first, double* xy, int& status) {
  const int count = static_cast<int>(cache.size() / 2);
  status = first < 1 || first > count ? -1 : 0;
  if (status != 0) return;
  // The number copied is not returned. With 5 points cached, first 4 and capacity 10, n is 2 and
  // elements 6 to 9 are copied.
  const int n = std::min(capacity, count - first + 1);
  std::copy(cache.begin() + 2 * (first - 1), cache.begin() + 2 * (first - 1 + n), xy);
}

bool ahead = false;
// The segment (u1, u2, v) read from GAPNXT but not yet handed out; it counts only while ahead is
// true.
double ahead_seg[3];
void lgpsta(const int& feature, const double& width, const double& separation, const double& angle,
            const double& offset, const float& pen_width, double& first, int& status) {
  ahead = false;
  // Recorded before the feature is looked up, so a start that fails is listed too.
  starts().push_back(separation);
  double box[4], xy[4];
  int type = 0, parts = 0, count = 0;
  lyrshp(feature, 2, type, 0.0, box, parts, count, xy, status);
  if (status != 0) return;
  gapcmn().ring_mode = 0;
  gap_begin(box, width, separation, angle, offset, pen_width, 1.0f, first, status);
}
void lgpnxt(const int& feature, double& u1, double& u2, double& v, int& status) {
  if (!ahead) {
    GAPNXT(feature, ahead_seg[0], ahead_seg[1], ahead_seg[2], status);
    if (status != 0) return;
    ahead = true;
  }
  u1 = ahead_seg[0], u2 = ahead_seg[1], v = ahead_seg[2];
  for (;;) {
    GAPNXT(feature, ahead_seg[0], ahead_seg[1], ahead_seg[2], status);
    if (status != 0) {
      // The joined segment is still returned with status 0. The next call finds nothing held, asks
      // GAPNXT again and passes on its end status.
      ahead = false;
      break;
    }
    // Pieces join only on exactly the same line and when their ends meet: (0, 4) and (4, 10) at v
    // = 2 come out as (0, 10). Otherwise the piece just read stays in ahead_seg for the next call.
    if (ahead_seg[2] != v || std::fabs(ahead_seg[0] - u2) > 5e-11) break;
    u2 = ahead_seg[1];
  }
  status = 0;
}
}  // namespace

std::map<int, std::vector<double>>& features() {
  static std::map<int, std::vector<double>> f;
  return f;
}
std::vector<double>& starts() {
  static std::vector<double> s;
  return s;
}
void set_list_limit(int elements) { limit = elements; }

void install() {
  features().clear();
  starts().clear();
  limit = 0;
  dbles.clear(), ints.clear();
  GapCalls c;
  c.lyrshp = lyrshp;
  c.lyrpts = lyrpts;
  c.lgpsta = lgpsta;
  c.lgpnxt = lgpnxt;
  c.arraycreint = [](int& h, int& s) { create(ints, h, s); };
  c.arraycredble = [](int& h, int& s) { create(dbles, h, s); };
  c.arrayputint = [](const int& h, const int& i, const int& v, int& s) { put(ints, h, i, v, s); };
  c.arrayputdble = [](const int& h, const int& i, const double& v, int& s) { put(dbles, h, i, v, s); };
  c.arraygetint = [](const int& h, const int& i, int& v, int& s) { get(ints, h, i, v, s); };
  c.arraygetdble = [](const int& h, const int& i, double& v, int& s) { get(dbles, h, i, v, s); };
  c.arraycloseint = [](const int& h) {
    // The slot is emptied but not erased, since erasing it would shift the handles of later lists.
    if (h >= 1 && h <= static_cast<int>(ints.size())) ints[h - 1] = {};
  };
  c.arrayclosedble = [](const int& h) {
    if (h >= 1 && h <= static_cast<int>(dbles.size())) dbles[h - 1] = {};
  };
  gap_register_calls(c);
}

std::vector<std::vector<double>> segments(int feature, double width, double separation, double angle,
                                          double offset) {
  std::vector<std::vector<double>> out;
  double first = 0;
  int st = 0;
  gap_calls().lgpsta(feature, width, separation, angle, offset, 0.0f, first, st);
  while (st == 0) {
    double u1 = 0, u2 = 0, v = 0;
    gap_calls().lgpnxt(feature, u1, u2, v, st);
    if (st == 0) out.push_back({u1, u2, v});
  }
  return out;
}

std::vector<std::vector<double>> raw_segments(int feature, double separation, double angle, double offset) {
  std::vector<std::vector<double>> out;
  double first = 0;
  int st = 0;
  lgpsta(feature, 0.0, separation, angle, offset, 0.0f, first, st);
  while (st == 0) {
    double u1 = 0, u2 = 0, v = 0;
    GAPNXT(feature, u1, u2, v, st);
    if (st == 0) out.push_back({u1, u2, v});
  }
  return out;
}

}  // namespace gapfake
