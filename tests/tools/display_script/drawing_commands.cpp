// Drawing entries of the driver interface by their own names (SETLINECOLOR,
// DRAWLINE ...): colour records as c[v1, v2, v3, v4, v5, v6] (the values in
// order; the command stores them with each word's halves exchanged, as the
// routine layer does), point lists as [x, y, ...].
#include <cstdio>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "capture/capture.h"
#include "display/driver/drawing_entries.h"
#include "display/canvas/driver_state.h"
#include "display_script.h"

namespace display_script {
namespace {

using namespace display;

std::vector<Value> none() { return {}; }
std::vector<Value> ok(long long v) { return {num(v)}; }
int i32(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }

// Three 32-bit words carry the six values of a colour record, two 16-bit halves to a word. The
// entries get the words array itself, so a change they make to it is seen by the command.
struct Record {
  std::int32_t words[3];
};
// The first value of each pair goes to the high half and the second to the low half, so c[1, 2,
// ...] makes words[0] 0x00010002. The mask keeps 16 bits of each value; without it the sign bits
// of a negative low value would overwrite the high half.
Record color_arg(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  if (v.size() != 6) a.fail("a colour record is c[v1, v2, v3, v4, v5, v6]");
  Record r{};
  for (int k = 0; k < 3; ++k)
    r.words[k] = static_cast<std::int32_t>((static_cast<std::uint32_t>(v[2 * k] & 0xFFFF) << 16) |
                                           static_cast<std::uint32_t>(v[2 * k + 1] & 0xFFFF));
  return r;
}
// Undoes color_arg, reading each half as signed: 0xFFFF prints as -1, so a value given as 65535
// comes back as -1.
Value color_value(const Record& r) {
  Value v;
  v.kind = Value::Array;
  v.text = "c";
  for (std::int32_t w : r.words) {
    v.items.push_back(num(static_cast<std::int16_t>((w >> 16) & 0xFFFF)));
    v.items.push_back(num(static_cast<std::int16_t>(w & 0xFFFF)));
  }
  return v;
}
// The numbers come through nums, which drops fractions: 1.5 becomes 1. An empty array passes and
// means no points.
std::vector<float> points(const Args& a, size_t i) {
  std::vector<float> xy;
  for (long long v : a.nums(i)) xy.push_back(static_cast<float>(v));
  if (xy.size() % 2) a.fail("points come in x, y pairs");
  return xy;
}

// The current canvas's attributes: line colour, fill colour, width, cap, join.
std::vector<Value> attributes() {
  // The record is read only after current_canvas answers 1; otherwise a single -1 takes the place
  // of the five values.
  CanvasRecord* r = nullptr;
  if (current_canvas(&r) != 1) return {num(-1)};
  return {num(r->line_color), num(r->fill_color), num(r->line_width), num(r->line_cap),
          num(r->line_join)};
}

// A pattern table whose patterns are 300 x 200 bits at their own size, rows
// of bytes 0xF0 and 0x0F in turn; it prints what it is asked for.
int fake_pattab_get(int number, int flags, int* width, int* height, unsigned char* bits) {
  // Printed before the size is filled in, so the line shows the width and height as the caller
  // sent them.
  std::printf("  pattab_get %d %d %d %d\n", number, flags, *width, *height);
  // Only 0 x 0 asks for the pattern's own size; other sizes are filled as given. The bits are
  // written in either case, so the buffer must already have room for them.
  if (*width == 0 && *height == 0) {
    *width = 300;
    *height = 200;
  }
  // Rows are padded to whole 32-bit words: 300 bits need 10 words, so 40 bytes a row and 8000
  // bytes for 200 rows.
  const int row = (*width + 31) / 32 * 4;
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < row; ++x) bits[y * row + x] = (y % 2) ? 0x0F : 0xF0;
  return 0;
}

// Wraps an entry that takes a colour record. The record is printed after the call, behind the
// canvas attributes, so both show what the entry did.
template <class F>
std::pair<const std::string, Command> with_color(const char* name, F f) {
  return {name, [f](const Args& a) {
            Record r = color_arg(a, 0);
            f(r.words);
            std::vector<Value> out = attributes();
            out.push_back(color_value(r));
            return out;
          }};
}
// Wraps an entry that takes one integer by address. The integer is not printed again; the effect
// is seen through the attributes.
template <class F>
std::pair<const std::string, Command> with_int(const char* name, F f) {
  return {name, [f](const Args& a) {
            int v = i32(a, 0);
            f(&v);
            return attributes();
          }};
}
// Wraps an entry that takes a point count and coordinates. The count is half the number of floats:
// [0, 0, 10, 0, 10, 5] gives n = 3.
template <class F>
std::pair<const std::string, Command> with_points(const char* name, F f) {
  return {name, [f](const Args& a) {
            std::vector<float> xy = points(a, 0);
            int n = static_cast<int>(xy.size() / 2);
            f(&n, xy.data());
            return none();
          }};
}

// The constructor of this object fills the shared table before main runs; nothing else refers to
// it.
const Commands commands({
    with_color("SETLINECOLOR", SETLINECOLOR),
    with_color("SETFILLCOLOR", SETFILLCOLOR),
    with_color("SETBRUSHCOLOR", SETBRUSHCOLOR),
    with_int("SETFILLPAT", SETFILLPAT),
    with_int("SETLINEWIDTH", SETLINEWIDTH),
    with_int("SETVKLINECAP", SETVKLINECAP),
    with_int("SETVKLINEJOIN", SETVKLINEJOIN),
    with_int("DRAGMODE", DRAGMODE),
    with_int("DRAWBATCHING", DRAWBATCHING),
    with_points("DRAWLINES", DRAWLINES),
    with_points("FILLPOLYGON", FILLPOLYGON),
    with_points("TILEPOLYGON", TILEPOLYGON),
    {"SETFILLPIXEL", [](const Args& a) {
       SETFILLPIXEL(static_cast<std::uint32_t>(a.num(0)));
       return attributes();
     }},
    {"RESETFILLPIXEL", [](const Args&) {
       RESETFILLPIXEL();
       return attributes();
     }},
    {"GETDRAGMODE", [](const Args&) {
       // The start value -7 is printed unchanged if the entry writes nothing.
       int f = -7;
       GETDRAGMODE(&f);
       return ok(f);
     }},
    {"GETBWID", [](const Args& a) {
       double w = a.real(0);
       int status = -7;
       GETBWID(&w, &status);
       return std::vector<Value>{num(status), num(get_brush_width())};
     }},
    {"SETTILEFILLLCOLOR", [](const Args& a) {
       // The argument order matters: the first record is passed as one and the second as zero. The
       // answer is read back from the canvas record, not from the arguments.
       Record one = color_arg(a, 0), zero = color_arg(a, 1);
       SETTILEFILLLCOLOR(one.words, zero.words);
       CanvasRecord* r = nullptr;
       if (current_canvas(&r) != 1) return ok(-1);
       return std::vector<Value>{num(r->tile_color1), num(r->tile_color2)};
     }},
    {"SETTILEPAT", [](const Args& a) {
       int p = i32(a, 0), h = i32(a, 1), w = i32(a, 2);
       int s = SETTILEPAT(&p, &h, &w);
       return std::vector<Value>{num(s), num(get_tile_transparent())};
     }},
    {"GRACONTEXTRESET", [](const Args&) { GRACONTEXTRESET(); return none(); }},
    {"SETCLIPEDGE", [](const Args& a) {
       // The order here is x1, x2, y1, y2, unlike DRAWLINE, which takes x1, y1, x2, y2.
       int x1 = i32(a, 0), x2 = i32(a, 1), y1 = i32(a, 2), y2 = i32(a, 3);
       SETCLIPEDGE(&x1, &x2, &y1, &y2);
       return none();
     }},
    {"RESETCMAP", [](const Args& a) {
       int slot = i32(a, 0);
       Record r = color_arg(a, 1);
       RESETCMAP(&slot, r.words);
       return none();
     }},
    {"DRAWLINE", [](const Args& a) {
       int x1 = i32(a, 0), y1 = i32(a, 1), x2 = i32(a, 2), y2 = i32(a, 3);
       DRAWLINE(&x1, &y1, &x2, &y2);
       // The answer is the capture flag as it stands after the call, not a status of the line.
       return std::vector<Value>{num(get_capture_active())};
     }},
    {"DRAWBOX", [](const Args& a) {
       DRAWBOX(i32(a, 0), i32(a, 1), i32(a, 2), i32(a, 3));
       return none();
     }},
    {"DRAWDOT", [](const Args& a) {
       int x = i32(a, 0), y = i32(a, 1), size = i32(a, 2);
       Record r = color_arg(a, 3);
       DRAWDOT(&x, &y, &size, r.words);
       return none();
     }},
    {"CLEARVIEW", [](const Args&) { CLEARVIEW(); return none(); }},
    {"MAKECURRENT", [](const Args&) { MAKECURRENT(); return none(); }},
    {"GETDYNPAN", [](const Args&) { return ok(GETDYNPAN()); }},
    {"IGLTRANS", [](const Args& a) {
       // points is reused for its pair check and float conversion, so these coefficients are whole
       // numbers. MAPTRANS reads its own with real and keeps fractions.
       std::vector<float> f = points(a, 0), i = points(a, 1);
       if (f.size() != 6 || i.size() != 6) a.fail("six coefficients each");
       IGLTRANS(f.data(), i.data());
       return none();
     }},
    {"MAPTRANS", [](const Args& a) {
       // Twelve separate arguments, not an array; a missing one ends the command before MAPTRANS
       // is called.
       double v[12];
       for (int k = 0; k < 12; ++k) v[k] = a.real(static_cast<size_t>(k));
       MAPTRANS(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
       return none();
     }},
    {"display.set_capture_active", [](const Args& a) {
       // One argument sets both the active flag and the pending attributes flag, so a script
       // cannot set them apart with this command.
       set_capture_active(i32(a, 0));
       set_capture_attrs_pending(i32(a, 0));
       return ok(get_capture_active());
     }},
    {"display.fake_patterns", [](const Args&) {
       // Replaces the entry in the shared call table for the rest of the run; no command here puts
       // the former one back.
       display_calls().pattab_get = fake_pattab_get;
       return ok(1);
     }},
});

}  // namespace
}  // namespace display_script
