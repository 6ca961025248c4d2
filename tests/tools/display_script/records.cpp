/*
 * Converts window sizes and placements between script arrays and the display library's structs;
 * the readers and the printers use the same field order, so a printed record can be given back as
 * an argument.
 */
#include "records.h"

#include <vector>

namespace display_script {

using display::window_placement;
using display::window_size;

Value record_value(std::initializer_list<long long> items) {
  Value v;
  v.kind = Value::Array;
  v.record = true;
  for (long long i : items) v.items.push_back(num(i));
  return v;
}

window_size size_arg(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  if (v.size() != 3) a.fail("a window size is {kind, width, height}");
  return window_size{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                     static_cast<std::int32_t>(v[2])};
}

window_placement placement_arg(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  if (v.size() != 7) a.fail("a window placement is {code, x, y, reference, anchor, dx, dy}");
  window_placement p{};
  // The pointers stand in script order, so value k lands in field k: {2, 10, 20, ...} sets code to
  // 2, x to 10 and y to 20.
  std::int32_t* f[] = {&p.code, &p.x, &p.y, &p.reference, &p.anchor, &p.dx, &p.dy};
  for (int k = 0; k < 7; ++k) *f[k] = static_cast<std::int32_t>(v[k]);
  return p;
}

Value size_value(const window_size& s) { return record_value({s.kind, s.width, s.height}); }

Value placement_value(const window_placement& p) {
  return record_value({p.code, p.x, p.y, p.reference, p.anchor, p.dx, p.dy});
}

}  // namespace display_script
