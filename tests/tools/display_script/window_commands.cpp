// Window entries of the driver interface by their own names (VKWININIT,
// CREATECANVAS ...) with their arguments in order: records as {...},
// outputs as ?. Beside them the modal loop, placement, canvas windows,
// status lines, and fakes of the map routines that print what they get.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/input_loop.h"
#include "display/mdi/mdi_frame.h"
#include "display/widgets/forms.h"
#include "display/canvas/pointer.h"
#include "display/driver/window_entries.h"
#include "display_script.h"
#include "records.h"

namespace display_script {
namespace {

using namespace display;

std::vector<Value> none() { return {}; }
// Wraps one number, mostly a status or canvas number, as the result; none() serves the entries
// that return nothing.
std::vector<Value> ok(long long v) { return {num(v)}; }
// Floating-point results need their own wrapper because num() carries whole numbers.
Value real(double v) { return script::number(v); }

// The entries take their arguments by address, so the handlers below copy each one into a local
// int, float or double of exactly the type the entry expects.
int i32(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }

// Redraw callback given to canvases by scripts. The indented line in the output shows when a
// redraw happened and for which canvas.
void print_redraw(const int& canvas) { std::printf("  redraw %d\n", canvas); }
// Any nonzero argument selects the printing callback; 0 passes a null callback.
RedrawCallback callback_arg(const Args& a, size_t i) { return a.num(i) ? print_redraw : nullptr; }

// Flushes after each line, so the trace of a call is already written out if something after it
// crashes.
void say(const std::string& line) {
  std::printf("  %s\n", line.c_str());
  std::fflush(stdout);
}
// Six significant digits without trailing zeros: 0.5 prints as 0.5, where std::to_string would
// give 0.500000, and 1234567 prints as 1.23457e+06.
std::string g(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Fakes of the routines the window layer calls, printing their arguments.
void fake_CANSP2(const char*, int, const int& name_length, void* placement, void* size,
                 const double& x1, const double& y1, const double& x2, const double& y2,
                 const int& type, void* redraw, int* status) {
  // The table's signature has untyped pointers here, so the casts rely on callers passing exactly
  // these records. Both are read without a null check.
  auto* p = static_cast<window_placement*>(placement);
  auto* s = static_cast<window_size*>(size);
  // Only one field of each record is printed. The callback appears as present or absent, since its
  // address would differ between builds and runs.
  say("CANSP2 " + std::to_string(name_length) + " " + std::to_string(p->code) + " " +
      std::to_string(s->width) + " " + g(x1) + " " + g(y1) + " " + g(x2) + " " + g(y2) + " " +
      std::to_string(type) + (redraw ? " callback" : " none"));
  // Reports success, so the calling code carries on as if the map routine had done its work. The
  // status pointer may be null.
  if (status) *status = 0;
}
void fake_CANPN2(const int& w, const double& x, const double& y) {
  say("CANPN2 " + std::to_string(w) + " " + g(x) + " " + g(y));
}
void fake_CANZM2(const int& w, const int& mode, const double& x1, const double& y1,
                 const double& x2, const double& y2) {
  say("CANZM2 " + std::to_string(w) + " " + std::to_string(mode) + " " + g(x1) + " " + g(y1) +
      " " + g(x2) + " " + g(y2));
}
void fake_CANS12(const int& w, const int& flag, const double& x, const double& y) {
  say("CANS12 " + std::to_string(w) + " " + std::to_string(flag) + " " + g(x) + " " + g(y));
}
void fake_CANINF(const int& w, const char* text, int length) {
  // The text comes with a length and need not be terminated, so the string is built from exactly
  // that many characters.
  say("CANINF " + std::to_string(w) + " \"" + std::string(text, static_cast<size_t>(length)) + "\"");
}
void fake_GTOBND(const int& cls, double* x1, double* y1, double* x2, double* y2) {
  // The outputs are fixed and all different, 1, 2, 30 and 40, so a later printed call shows which
  // bound ended up in which argument.
  say("GTOBND " + std::to_string(cls));
  *x1 = 1;
  *y1 = 2;
  *x2 = 30;
  *y2 = 40;
}
void fake_CNVPNT(const int& canvas, const double& dx, const double& dy, int& status) {
  // Status is printed as it came in and left unchanged, so the caller goes on with its own value.
  say("CNVPNT " + std::to_string(canvas) + " " + g(dx) + " " + g(dy) + " " + std::to_string(status));
}
void fake_CNVDRG(const int& mode, const double& dx, const double& dy) {
  say("CNVDRG " + std::to_string(mode) + " " + g(dx) + " " + g(dy));
}
void fake_CNVMOV(const double& x, const double& y) { say("CNVMOV " + g(x) + " " + g(y)); }
void fake_CANCLR(const int& w) { say("CANCLR " + std::to_string(w)); }

// Turns the number a script uses into the canvas window's frame. Scripts count canvases as the
// driver does, so the number is converted before the lookup. An unknown number ends in a script
// error, and callers can use the handle without testing it.
HWND frame_of(const Args& a, size_t i) {
  HWND f = canvas_window_frame(driver_to_canvas_number(i32(a, i)));
  if (!f) a.fail("no canvas window numbered " + std::to_string(a.num(i)));
  return f;
}

// Most handlers follow one pattern: copy the inputs to locals, preset the outputs, call the entry,
// return the outputs in the entry's own order. Outputs are not passed by the script, though the
// notes on argument order list them with a question mark.
const Commands commands({
    // ---- window system and canvases
    {"VKWININIT", [](const Args& a) {
       // Outputs are preset to -7 here and in many handlers below. If the entry returns without
       // writing its status, the script gets the -7 back and can tell that from a status of 0.
       int code = i32(a, 0), status = -7;
       VKWININIT(&code, &status);
       return ok(status);
     }},
    {"VKWINCLOSE", [](const Args& a) {
       int flag = i32(a, 0);
       VKWINCLOSE(&flag);
       return none();
     }},
    {"CREATECANVAS", [](const Args& a) {
       // label, unused, {placement}, {size}, type, units, callback 0/1, ?canvas, ?status
       window_placement p = placement_arg(a, 2);
       // The size is a local copy passed by address and returned after the call, so the script
       // sees any change the entry makes to it.
       window_size s = size_arg(a, 3);
       int unused = i32(a, 1), type = i32(a, 4), units = i32(a, 5), canvas = -1, status = -7;
       // The label's temporary string lives until the end of this call, so the pointer is good
       // only while the entry runs.
       CREATECANVAS(a.text(0).c_str(), &unused, &p, &s, &type, &units, callback_arg(a, 6), &canvas,
                    &status);
       return std::vector<Value>{num(canvas), num(status), size_value(s)};
     }},
    {"CREATEPIXMAP", [](const Args& a) {
       window_placement p = placement_arg(a, 2);
       window_size s = size_arg(a, 3);
       int unused = i32(a, 1), type = i32(a, 4), units = i32(a, 5), canvas = -1, status = -7;
       // Takes the same arguments in the same order as CREATECANVAS, so a script line can be
       // switched from one to the other by its name alone.
       CREATEPIXMAP(a.text(0).c_str(), &unused, &p, &s, &type, &units, callback_arg(a, 6), &canvas,
                    &status);
       return std::vector<Value>{num(canvas), num(status), size_value(s)};
     }},
    {"DESTROYCANVAS", [](const Args& a) {
       int canvas = i32(a, 0), status = -7;
       DESTROYCANVAS(&canvas, &status);
       return ok(status);
     }},
    {"SELECTCANVAS", [](const Args& a) {
       int canvas = i32(a, 0), status = -7;
       SELECTCANVAS(&canvas, &status);
       return ok(status);
     }},
    {"SETWINDOWHEIGHT", [](const Args& a) {
       int canvas = i32(a, 0);
       // The entry reads a float through the pointer, so the value has to be narrowed from double
       // first.
       float h = static_cast<float>(a.real(1));
       SETWINDOWHEIGHT(&canvas, &h);
       return none();
     }},
    {"SETCANVASHEIGHT", [](const Args& a) {
       int canvas = i32(a, 0);
       float h = static_cast<float>(a.real(1));
       SETCANVASHEIGHT(&canvas, &h);
       return none();
     }},
    {"REDRAWCANVAS", [](const Args& a) {
       int canvas = i32(a, 0);
       return ok(REDRAWCANVAS(&canvas));
     }},
    {"SETCALLBACK", [](const Args& a) {
       int canvas = i32(a, 0), unused = i32(a, 1), status = -7;
       SETCALLBACK(&canvas, &unused, callback_arg(a, 2), &status);
       return ok(status);
     }},
    {"DISABLEZOOM", [](const Args& a) {
       int type = i32(a, 0), flag = i32(a, 1);
       return ok(DISABLEZOOM(&type, &flag));
     }},
    {"ZOOMMENU", [](const Args& a) {
       int type = i32(a, 0), flag = i32(a, 1);
       return ok(ZOOMMENU(&type, &flag));
     }},
    {"set_visible_display", [](const Args& a) {
       set_visible_display(i32(a, 0));
       return none();
     }},
    {"VKWINSTATS", [](const Args& a) {
       int x = i32(a, 0), y = i32(a, 1);
       VKWINSTATS(&x, &y);
       return none();
     }},
    {"set_next_canvas_on_top", [](const Args& a) {
       int flag = i32(a, 0);
       f77_set_next_canvas_on_top(flag);
       return none();
     }},
    // ---- geometry and queries
    {"GETWINLABEL", [](const Args& a) {
       int canvas = i32(a, 0);
       char label[64];
       // The label goes out as a fixed-length field, not a C string. Filling it with blanks first
       // gives every position a defined value.
       std::memset(label, ' ', sizeof label);
       f77_GETWINLABEL(canvas, label, sizeof label);
       // All 64 characters are returned, trailing blanks included, so a script that checks the
       // label has to allow for the padding.
       return std::vector<Value>{text(std::string(label, sizeof label))};
     }},
    {"GETFRAME4LABEL", [](const Args& a) {
       int unused = i32(a, 1), canvas = -7;
       GETFRAME4LABEL(a.text(0).c_str(), &unused, &canvas);
       return ok(canvas);
     }},
    {"GETXWINID", [](const Args& a) {
       int canvas = i32(a, 0);
       // The preset text comes back if the entry writes nothing, which tells that case from an
       // empty id.
       char id[32] = "untouched";
       GETXWINID(&canvas, id, sizeof id);
       return std::vector<Value>{text(id)};
     }},
    {"GETWINSIZE", [](const Args& a) {
       int canvas = i32(a, 0), w = -7, h = -7;
       // Width and height are preset separately, so a script can see if only one of them was
       // written.
       GETWINSIZE(&canvas, &w, &h);
       return std::vector<Value>{num(w), num(h)};
     }},
    {"GETWINPOS", [](const Args& a) {
       int canvas = i32(a, 0), l = -7, t = -7;
       GETWINPOS(&canvas, &l, &t);
       return std::vector<Value>{num(l), num(t)};
     }},
    {"GETTITLEBAR", [](const Args&) {
       int h = 0;
       GETTITLEBAR(&h);
       return ok(h);
     }},
    {"GETBORDERWIDTH", [](const Args&) {
       int w = 0;
       GETBORDERWIDTH(&w);
       return ok(w);
     }},
    {"SCRSIZ", [](const Args&) {
       int w = 0, h = 0;
       SCRSIZ(&w, &h);
       return std::vector<Value>{num(w), num(h)};
     }},
    {"GETGFAC", [](const Args&) {
       float f = 0;
       GETGFAC(&f);
       return std::vector<Value>{real(f)};
     }},
    {"GETZRAST", [](const Args& a) {
       int canvas = i32(a, 0);
       float s = -7;
       GETZRAST(&canvas, &s);
       return std::vector<Value>{real(s)};
     }},
    {"GEVTHN", [](const Args&) {
       int canvas = -7;
       GEVTHN(&canvas);
       return ok(canvas);
     }},
    // ---- interaction
    {"STARTPOSITION", [](const Args& a) {
       // Positions are passed as doubles in this group; SETSYMBOLBOX below is the exception and
       // takes floats.
       double x = a.real(0), y = a.real(1);
       STARTPOSITION(&x, &y);
       return none();
     }},
    {"UPDATEPOSITION", [](const Args& a) {
       double x = a.real(0), y = a.real(1);
       UPDATEPOSITION(&x, &y);
       return none();
     }},
    {"ENDPOSITION", [](const Args&) { ENDPOSITION(); return none(); }},
    {"WINDOWBEGIN", [](const Args& a) {
       double x = a.real(0), y = a.real(1);
       WINDOWBEGIN(&x, &y);
       return none();
     }},
    {"WINDOWDONE", [](const Args&) { WINDOWDONE(); return none(); }},
    {"WINDOWCIRCLE", [](const Args&) { WINDOWCIRCLE(); return none(); }},
    {"WINDOWBOXES", [](const Args&) { WINDOWBOXES(); return none(); }},
    {"WINDOWLINES", [](const Args&) { WINDOWLINES(); return none(); }},
    {"WINDOWPOLY", [](const Args& a) {
       double x1 = a.real(0), y1 = a.real(1), x2 = a.real(2), y2 = a.real(3);
       WINDOWPOLY(&x1, &y1, &x2, &y2);
       return none();
     }},
    {"WINDOWPARA", [](const Args& a) {
       double x1 = a.real(0), y1 = a.real(1), x2 = a.real(2), y2 = a.real(3);
       WINDOWPARA(&x1, &y1, &x2, &y2);
       return none();
     }},
    {"WINDOWRATIO", [](const Args& a) {
       double x = a.real(0), y = a.real(1), r = a.real(2);
       WINDOWRATIO(&x, &y, &r);
       return none();
     }},
    {"WINDOWLINE", [](const Args& a) {
       double x1 = a.real(0), y1 = a.real(1), x2 = a.real(2), y2 = a.real(3);
       WINDOWLINE(&x1, &y1, &x2, &y2);
       return none();
     }},
    {"CURSORCIRCLE", [](const Args& a) {
       int flag = i32(a, 0);
       double r = a.real(1);
       CURSORCIRCLE(&flag, &r);
       return none();
     }},
    {"WINDOWUNITS", [](const Args& a) {
       int type = i32(a, 0), units = i32(a, 1);
       WINDOWUNITS(&type, &units);
       return none();
     }},
    {"WINDOWCURSOR", [](const Args& a) {
       int shape = i32(a, 0);
       WINDOWCURSOR(&shape);
       return none();
     }},
    {"SETSYMBOLBOX", [](const Args& a) {
       int show = i32(a, 0), canvas = i32(a, 1);
       // These four have to be floats: passing the address of a double would make the entry read
       // the wrong bytes.
       float x1 = static_cast<float>(a.real(2)), y1 = static_cast<float>(a.real(3)),
             x2 = static_cast<float>(a.real(4)), y2 = static_cast<float>(a.real(5));
       SETSYMBOLBOX(&show, &canvas, &x1, &y1, &x2, &y2);
       return none();
     }},
    {"TRACKCD", [](const Args& a) {
       int flag = i32(a, 0);
       TRACKCD(&flag);
       return none();
     }},
    {"DRAGCD", [](const Args&) { DRAGCD(); return none(); }},
    {"PANCD", [](const Args&) { PANCD(); return none(); }},
    {"SETBRUSH", [](const Args&) { SETBRUSH(); return none(); }},
    {"DOBRUSH", [](const Args& a) {
       // capacity (at most 64), ?count, ?xs, ?ys, ?key
       static double xs[64], ys[64];
       // The capacity is held to the size of the two arrays, so a script asking for 100 points
       // gets at most 64. This keeps the entry from being told of more room than there is.
       int capacity = std::min(i32(a, 0), 64), count = -7, key = -7;
       DOBRUSH(&capacity, &count, xs, ys, &key);
       Value vx, vy;
       vx.kind = vy.kind = Value::Array;
       // The count comes from the entry, so it is bounded again before the arrays are read. If it
       // is still -7 the loop does not run and both lists come back empty.
       for (int i = 0; i < count && i < 64; ++i) {
         vx.items.push_back(real(xs[i]));
         vy.items.push_back(real(ys[i]));
       }
       return std::vector<Value>{num(count), vx, vy, num(key)};
     }},
    {"GETPICKLOCATION", [](const Args&) {
       int key = -7, canvas = -7;
       float x = -7, y = -7;
       // The key and canvas are ints but the position is two floats, so these locals cannot share
       // one type.
       GETPICKLOCATION(&key, &x, &y, &canvas);
       return std::vector<Value>{num(key), real(x), real(y), num(canvas)};
     }},
    {"FLUSHPOINTSBUFFER", [](const Args&) { FLUSHPOINTSBUFFER(); return none(); }},
    {"DISPLAYSYNC", [](const Args&) { DISPLAYSYNC(); return none(); }},
    {"run_alarm_timer", [](const Args&) { run_alarm_timer(); return none(); }},
    {"SCROLLFIRSTDRAW", [](const Args& a) {
       int canvas = i32(a, 0);
       SCROLLFIRSTDRAW(&canvas);
       return none();
     }},
    // ---- modal loop and placement
    {"wait_for_input", [](const Args&) {
       // The event's four parts are 16-bit values, so the locals must have that width for the
       // entry to fill them through the pointers.
       std::int16_t c = 0, k = 0, x = 0, y = 0;
       wait_for_input(&c, &k, &x, &y);
       return std::vector<Value>{num(c), num(k), num(x), num(y)};
     }},
    {"post_input_event", [](const Args& a) {
       // Each number is cut to 16 bits: 70000 would arrive as 70000 - 65536 = 4464.
       post_input_event(static_cast<std::int16_t>(a.num(0)), static_cast<std::int16_t>(a.num(1)),
                        static_cast<std::int16_t>(a.num(2)), static_cast<std::int16_t>(a.num(3)));
       return none();
     }},
    {"initial_window_rect", [](const Args& a) {
       // Size comes before placement here, the reverse of CREATECANVAS. It is returned after the
       // call along with the rectangle, so changes to it are visible.
       window_size s = size_arg(a, 0);
       window_placement p = placement_arg(a, 1);
       RECT r{};
       DriverStatus st = initial_window_rect(&s, &p, &r);
       return std::vector<Value>{num(st), size_value(s),
                                 record_value({r.left, r.top, r.right, r.bottom})};
     }},
    {"default_window_size", [](const Args& a) {
       // All three fields start at -7, so any field the call leaves alone can be recognised in the
       // result.
       window_size s{-7, -7, -7};
       DriverStatus st = default_window_size(i32(a, 0), &s);
       return std::vector<Value>{num(st), size_value(s)};
     }},
    // ---- canvas windows and status lines
    {"display.canvas_frame", [](const Args& a) { return std::vector<Value>{handle(frame_of(a, 0))}; }},
    {"display.drawing_window", [](const Args& a) {
       HWND w = nullptr;
       // Does not go through frame_of, so an unknown canvas is no script error: the handle starts
       // as null and is returned that way if the lookup stores nothing.
       canvas_window_of(driver_to_canvas_number(i32(a, 0)), &w);
       return std::vector<Value>{handle(w)};
     }},
    {"display.menu_state", [](const Args& a) {
       // canvas number, command: -1 no menu bar, else the item's state flags
       HMENU m = GetMenu(frame_of(a, 0));
       // GetMenuState returns an unsigned -1 for a command the menu lacks, which widens to
       // 4294967295. A missing item can therefore be told from a missing menu bar, which gives a
       // plain -1.
       return ok(m ? static_cast<long long>(GetMenuState(m, static_cast<UINT>(a.num(1)), MF_BYCOMMAND))
                   : -1);
     }},
    {"display.cursor_mode", [](const Args&) { return ok(get_cursor_mode()); }},
    {"display.query_overlays", [](const Args& a) {
       std::int32_t flags = 0;
       double value = 0;
       DriverStatus s = query_overlays(driver_to_canvas_number(i32(a, 0)), &flags, &value);
       return std::vector<Value>{num(s), num(flags), real(value)};
     }},
    {"display.unit_transforms", [](const Args&) {
       // Every canvas: kernel and map transformations the identity.
       for_each_canvas([](CanvasRecord& r) {
         // The two arrays are laid out differently: the ones sit at positions 0 and 3 in the
         // floats but at 0 and 4 in the doubles. One array cannot serve for both.
         const float k[6] = {1, 0, 0, 1, 0, 0};
         const double m[6] = {1, 0, 0, 0, 1, 0};
         // The records are changed in place, and only for canvases that exist now. Run the command
         // again after creating another one.
         std::copy(k, k + 6, r.units.k);
         std::copy(k, k + 6, r.units.ki);
         std::copy(m, m + 6, r.units.m);
         std::copy(m, m + 6, r.units.mi);
       });
       return ok(1);
     }},
    {"display.status_text", [](const Args& a) {
       // canvas number: the text of its drawing status line
       HWND s = drawing_status_window(frame_of(a, 0));
       char t[1100] = {};
       // Without a status window the length stays 0, giving a null handle and an empty text. An
       // existing but empty line gives the same text with a real handle.
       int n = s ? GetWindowText(s, t, sizeof t) : 0;
       return std::vector<Value>{handle(s), text(std::string(t, static_cast<size_t>(n)))};
     }},
    {"display.set_drawing_status_text", [](const Args& a) {
       return ok(set_drawing_status_text(frame_of(a, 0), a.text(1).c_str()));
     }},
    {"display.drawing_status_height", [](const Args& a) { return ok(drawing_status_height(frame_of(a, 0))); }},
    {"display.create_status_line", [](const Args& a) {
       // The fourth argument is fixed at 0 and the third at null; the script chooses only the
       // first two numbers and the text.
       return ok(create_status_line(i32(a, 0), i32(a, 1), nullptr, 0, a.text(2).c_str()));
     }},
    {"display.status_line_control_id", [](const Args& a) { return ok(status_line_control_id(i32(a, 0))); }},
    {"display.mdi_frame", [](const Args&) {
       // Returns two handles, the frame first and then its client window, which the w32 commands
       // accept as window arguments.
       return std::vector<Value>{handle(get_mdi_frame()), handle(get_mdi_client())};
     }},
    {"display.record_map_calls", [](const Args&) {
       // The table is taken by reference, so these assignments change the one that the window
       // layer calls through. Run this before the commands whose map calls should be printed. The
       // fakes stay in place afterwards; no command here puts the earlier routines back.
       DisplayCalls& t = display_calls();
       t.CANSP2 = fake_CANSP2;
       t.CANPN2 = fake_CANPN2;
       t.CANZM2 = fake_CANZM2;
       t.CANS12 = fake_CANS12;
       t.CANINF = fake_CANINF;
       t.GTOBND = fake_GTOBND;
       t.CNVPNT = fake_CNVPNT;
       t.CNVDRG = fake_CNVDRG;
       t.CNVMOV = fake_CNVMOV;
       t.CANCLR = fake_CANCLR;
       return ok(1);
     }},
});

}  // namespace
}  // namespace display_script
