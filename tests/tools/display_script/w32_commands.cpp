// w32.* commands: windows (made, moved and sized) and bitmaps, DCs, pens, brushes and modes,
// drawing and blits, palettes, finding windows, scripted input and
// answers, injected failures, the depth and PNG snapshots.
#include <cstdio>
#include <cstring>

#include "display_script.h"
#include "win32/win32.h"
#include "win32/win32_testing.h"

namespace display_script {
namespace {

// Windows of the script's own class paint nothing themselves: what is
// drawn through their DCs stays on their surface.
LRESULT plain_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // These are the messages worth tracing; the rest, paints included, go through without a line.
  // The parameters are printed raw, so a button press at x 5, y 3 shows its last number as 3 *
  // 65536 + 5 = 196613. Double clicks arrive here only if the window's class was registered with
  // CS_DBLCLKS.
  if (msg == WM_COMMAND || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
      msg == WM_RBUTTONDOWN || msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_TIMER)
    std::printf("  message %04x to %lld: %llu %lld\n", msg,
                static_cast<long long>(reinterpret_cast<std::uintptr_t>(w)),
                static_cast<unsigned long long>(wp), static_cast<long long>(lp));
  // Traced messages still get their default handling. For WM_PAINT this matters: the default
  // handler validates the window, and without that w32.pump would be handed the same paint again
  // and never finish.
  return DefWindowProc(w, msg, wp, lp);
}

// Wraps a single number as a command's whole result. BOOLs, counts, colours and old modes all pass
// through it, widened to long long, so an unsigned 32-bit result stays positive.
std::vector<Value> ok(long long v) { return {num(v)}; }

// Reads argument i as a flat number list and pairs it up: {10, 20, 30, 40} becomes the points (10,
// 20) and (30, 40). An empty list gives no points.
std::vector<POINT> points(const Args& a, size_t i) {
  std::vector<long long> v = a.nums(i);
  // An odd count means a coordinate was left out, which would shift or drop a point, so it is
  // reported as a script error.
  if (v.size() % 2) a.fail("points come in x, y pairs");
  std::vector<POINT> p;
  // Testing k + 1 rather than k means that v[k + 1] is inside the list on every pass.
  for (size_t k = 0; k + 1 < v.size(); k += 2)
    p.push_back(POINT{static_cast<LONG>(v[k]), static_cast<LONG>(v[k + 1])});
  return p;
}

// Palette entries as [r, g, b, flags, ...].
std::vector<PALETTEENTRY> entries(const Args& a, size_t i) {
  // Works like points(), in groups of four. Each number is cut to a byte, so 256 would become 0;
  // scripts have to keep components within 0 to 255.
  std::vector<long long> v = a.nums(i);
  if (v.size() % 4) a.fail("palette entries come as r, g, b, flags");
  std::vector<PALETTEENTRY> e;
  for (size_t k = 0; k + 3 < v.size(); k += 4)
    e.push_back(PALETTEENTRY{static_cast<BYTE>(v[k]), static_cast<BYTE>(v[k + 1]),
                             static_cast<BYTE>(v[k + 2]), static_cast<BYTE>(v[k + 3])});
  return e;
}

// Gives the rectangle as one array value, not as four separate results. A client area 200 wide and
// 100 high comes back as {0, 0, 200, 100}.
std::vector<Value> rect_value(const RECT& r) {
  Value v;
  v.kind = Value::Array;
  v.items = {num(r.left), num(r.top), num(r.right), num(r.bottom)};
  return {v};
}

// Each entry pairs a command name with a lambda that captures nothing: it converts the script's
// arguments by position, makes its calls and returns the values the script sees. State therefore
// lives in the window system and in the handles the script holds, not here.
const Commands commands({
    {"w32.depth", [](const Args& a) {
       // The depth is set first and then read back, so the script sees the value in force and not
       // just its own argument.
       win32_set_depth(static_cast<int>(a.num(0)));
       return ok(win32_depth());
     }},
    {"w32.class", [](const Args& a) {
       WNDCLASS wc{};
       // The class structure only points at the name, so the string has to be a local that
       // outlives the RegisterClass call.
       std::string name = a.text(0);
       wc.lpszClassName = name.c_str();
       wc.lpfnWndProc = plain_proc;
       // Style is the third argument although it is set before the background, which is the
       // second. Left out, they default to no style bits and to white.
       wc.style = static_cast<UINT>(a.num(2, 0));
       wc.hbrBackground = CreateSolidBrush(static_cast<COLORREF>(a.num(1, RGB(255, 255, 255))));
       return ok(RegisterClass(&wc));
     }},
    {"w32.window", [](const Args& a) {
       // class, title, style, x, y, width, height [, parent, id]
       HWND w = CreateWindowEx(0, a.text(0).c_str(), a.text(1).c_str(),
                               static_cast<DWORD>(a.num(2)), static_cast<int>(a.num(3)),
                               static_cast<int>(a.num(4)), static_cast<int>(a.num(5)),
                               static_cast<int>(a.num(6)), a.has(7) ? a.handle<HWND>(7) : nullptr,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(a.num(8, 0))),
                               GetModuleHandle(nullptr), nullptr);
       // The parent is optional and becomes null when it is not given. The ninth argument travels
       // in the menu parameter because CreateWindowEx reads it as the control id for child
       // windows, and as a menu handle for others.
       return std::vector<Value>{handle(w)};
     }},
    {"w32.show", [](const Args& a) { return ok(ShowWindow(a.handle<HWND>(0), a.num(1) ? SW_SHOW : SW_HIDE)); }},
    {"w32.destroy", [](const Args& a) { return ok(DestroyWindow(a.handle<HWND>(0))); }},
    {"w32.move", [](const Args& a) {
       // window, x, y, width, height: moved and sized (WM_SIZE), repainted
       return ok(MoveWindow(a.handle<HWND>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                            static_cast<int>(a.num(3)), static_cast<int>(a.num(4)), TRUE));
     }},
    {"w32.client_rect", [](const Args& a) {
       // Client coordinates start at the window's own origin, so left and top are 0 here, whereas
       // w32.window_rect answers in screen coordinates.
       RECT r{};
       GetClientRect(a.handle<HWND>(0), &r);
       return rect_value(r);
     }},
    {"w32.window_rect", [](const Args& a) {
       RECT r{};
       GetWindowRect(a.handle<HWND>(0), &r);
       return rect_value(r);
     }},
    {"w32.text", [](const Args& a) {
       char buf[256];
       // GetWindowText cuts the title to fit, so at most 255 characters come back with the
       // terminator in the last byte. The string is built from the returned count, which is 0 for
       // an untitled window.
       int n = GetWindowText(a.handle<HWND>(0), buf, sizeof buf);
       return std::vector<Value>{num(n), text(std::string(buf, n))};
     }},
    {"w32.find", [](const Args& a) {
       return std::vector<Value>{handle(win32_find_window(a.text(0), a.text(1)))};
     }},
    {"w32.child", [](const Args& a) {
       return std::vector<Value>{handle(win32_find_child(a.handle<HWND>(0), static_cast<int>(a.num(1))))};
     }},
    {"w32.getdc", [](const Args& a) { return std::vector<Value>{handle(GetDC(a.handle<HWND>(0)))}; }},
    {"w32.releasedc", [](const Args& a) { return ok(ReleaseDC(a.handle<HWND>(0), a.handle<HDC>(1))); }},
    {"w32.memdc", [](const Args& a) { return std::vector<Value>{handle(CreateCompatibleDC(a.handle<HDC>(0)))}; }},
    {"w32.deletedc", [](const Args& a) { return ok(DeleteDC(a.handle<HDC>(0))); }},
    {"w32.bitmap", [](const Args& a) {
       // The bitmap takes its format from the DC passed in. A memory DC that has had no bitmap
       // selected yet holds a 1 by 1 monochrome one, so using it here gives a monochrome bitmap;
       // pass a window's DC to get colour.
       return std::vector<Value>{handle(CreateCompatibleBitmap(
           a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2))))};
     }},
    {"w32.monobitmap", [](const Args& a) {
       // width, height [, rows as 16-bit words, first pixel in the high bit]
       std::vector<unsigned char> bits;
       if (a.has(2))
         for (long long w : a.nums(2)) {
           // CreateBitmap wants rows padded to 16 bits, leftmost pixel in the high bit of the
           // first byte, so the high byte goes first whatever the machine's byte order. 0x8001
           // becomes 0x80, 0x01: the first and last pixels of a 16-pixel row. A row 20 pixels wide
           // needs two words, and the script must supply enough words for the full height.
           bits.push_back(static_cast<unsigned char>((w >> 8) & 0xFF));
           bits.push_back(static_cast<unsigned char>(w & 0xFF));
         }
       // With no rows given the pointer is null, which creates the bitmap without setting its
       // pixels; a script that depends on them has to draw first.
       return std::vector<Value>{handle(CreateBitmap(static_cast<int>(a.num(0)),
                                                     static_cast<int>(a.num(1)), 1, 1,
                                                     bits.empty() ? nullptr : bits.data()))};
     }},
    {"w32.select", [](const Args& a) {
       // The result is the object that was selected before. Scripts should keep it and select it
       // back before deleting their own pen, brush or bitmap, since an object should not be
       // deleted while a DC still uses it.
       return std::vector<Value>{handle(SelectObject(a.handle<HDC>(0), a.handle<HGDIOBJ>(1)))};
     }},
    {"w32.delete", [](const Args& a) { return ok(DeleteObject(a.handle<HGDIOBJ>(0))); }},
    {"w32.stock", [](const Args& a) { return std::vector<Value>{handle(GetStockObject(static_cast<int>(a.num(0))))}; }},
    {"w32.pen", [](const Args& a) {
       return std::vector<Value>{handle(CreatePen(static_cast<int>(a.num(0)),
                                                  static_cast<int>(a.num(1)),
                                                  static_cast<COLORREF>(a.num(2))))};
     }},
    {"w32.extpen", [](const Args& a) {
       // An extended pen takes its colour from a brush description, so the third argument goes in
       // here and not in the pen call. No dash array is passed, which rules out user-defined dash
       // styles.
       LOGBRUSH lb{BS_SOLID, static_cast<COLORREF>(a.num(2)), 0};
       return std::vector<Value>{handle(ExtCreatePen(static_cast<DWORD>(a.num(0)),
                                                     static_cast<DWORD>(a.num(1)), &lb, 0, nullptr))};
     }},
    {"w32.brush", [](const Args& a) {
       return std::vector<Value>{handle(CreateSolidBrush(static_cast<COLORREF>(a.num(0))))};
     }},
    {"w32.patternbrush", [](const Args& a) {
       return std::vector<Value>{handle(CreatePatternBrush(a.handle<HBITMAP>(0)))};
     }},
    {"w32.rop2", [](const Args& a) { return ok(SetROP2(a.handle<HDC>(0), static_cast<int>(a.num(1)))); }},
    {"w32.textcolor", [](const Args& a) {
       return ok(SetTextColor(a.handle<HDC>(0), static_cast<COLORREF>(a.num(1))));
     }},
    {"w32.bkcolor", [](const Args& a) {
       // Like the text colour and drawing mode setters, this returns the previous setting, so a
       // script can restore it later. Colours are numbers with red in the low byte: 255 is pure
       // red and 16711680 pure blue.
       return ok(SetBkColor(a.handle<HDC>(0), static_cast<COLORREF>(a.num(1))));
     }},
    {"w32.rectangle", [](const Args& a) {
       return ok(Rectangle(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                           static_cast<int>(a.num(3)), static_cast<int>(a.num(4))));
     }},
    {"w32.ellipse", [](const Args& a) {
       return ok(Ellipse(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                         static_cast<int>(a.num(3)), static_cast<int>(a.num(4))));
     }},
    {"w32.polyline", [](const Args& a) {
       // The points are gathered in a local first because the call takes a pointer and a count,
       // and both must describe the same list.
       std::vector<POINT> p = points(a, 1);
       return ok(Polyline(a.handle<HDC>(0), p.data(), static_cast<int>(p.size())));
     }},
    {"w32.polygon", [](const Args& a) {
       std::vector<POINT> p = points(a, 1);
       return ok(Polygon(a.handle<HDC>(0), p.data(), static_cast<int>(p.size())));
     }},
    {"w32.setpixel", [](const Args& a) {
       return ok(SetPixel(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                          static_cast<COLORREF>(a.num(3))));
     }},
    {"w32.getpixel", [](const Args& a) {
       // A point outside the DC's clipping area gives CLR_INVALID, which the script sees as
       // 4294967295 and not as -1, because the colour type is unsigned.
       return ok(GetPixel(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2))));
     }},
    {"w32.fillrect", [](const Args& a) {
       // The right and bottom edges are not painted: 0, 0, 10, 10 fills pixels 0 to 9 in each
       // direction. The brush is the last argument, after the four edges.
       RECT r{static_cast<LONG>(a.num(1)), static_cast<LONG>(a.num(2)), static_cast<LONG>(a.num(3)),
              static_cast<LONG>(a.num(4))};
       return ok(FillRect(a.handle<HDC>(0), &r, a.handle<HBRUSH>(5)));
     }},
    {"w32.focusrect", [](const Args& a) {
       RECT r{static_cast<LONG>(a.num(1)), static_cast<LONG>(a.num(2)), static_cast<LONG>(a.num(3)),
              static_cast<LONG>(a.num(4))};
       // The focus rectangle is drawn by XOR, so running the command twice with the same edges
       // removes it again.
       return ok(DrawFocusRect(a.handle<HDC>(0), &r));
     }},
    {"w32.textout", [](const Args& a) {
       std::string t = a.text(3);
       return ok(TextOut(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                         t.c_str(), static_cast<int>(t.size())));
     }},
    {"w32.font", [](const Args& a) {
       // The height follows the GDI convention: a positive number is the cell height, a negative
       // one the character height without internal leading. Weight is fixed at normal and the
       // other attributes stay at 0.
       return std::vector<Value>{handle(CreateFont(static_cast<int>(a.num(0)), 0, 0, 0, FW_NORMAL, 0,
                                                   0, 0, 0, 0, 0, 0, 0, a.text(1).c_str()))};
     }},
    {"w32.textface", [](const Args& a) {
       char face[64];
       int n = GetTextFace(a.handle<HDC>(0), sizeof face, face);
       SIZE s{};
       // Measures a fixed sample with the font now selected, so that two fonts can be told apart
       // by their metrics as well as by face name.
       GetTextExtentPoint32(a.handle<HDC>(0), "Mil", 3, &s);
       return std::vector<Value>{num(n), text(face), num(s.cx), num(s.cy)};
     }},
    {"w32.bitblt", [](const Args& a) {
       // The destination comes first and the source DC sits in the middle, at argument 5. The
       // raster operation is passed as a plain number, for example 13369376 (0xCC0020) for
       // SRCCOPY.
       return ok(BitBlt(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                        static_cast<int>(a.num(3)), static_cast<int>(a.num(4)), a.handle<HDC>(5),
                        static_cast<int>(a.num(6)), static_cast<int>(a.num(7)),
                        static_cast<DWORD>(a.num(8))));
     }},
    {"w32.stretchblt", [](const Args& a) {
       // Unlike w32.bitblt the source has its own width and height, which moves the raster
       // operation to argument 10. Source and destination sizes with opposite signs mirror the
       // image.
       return ok(StretchBlt(a.handle<HDC>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                            static_cast<int>(a.num(3)), static_cast<int>(a.num(4)), a.handle<HDC>(5),
                            static_cast<int>(a.num(6)), static_cast<int>(a.num(7)),
                            static_cast<int>(a.num(8)), static_cast<int>(a.num(9)),
                            static_cast<DWORD>(a.num(10))));
     }},
    {"w32.palette", [](const Args& a) {
       std::vector<PALETTEENTRY> e = entries(a, 0);
       // LOGPALETTE ends in an array declared with one entry, so the real size has to be allocated
       // by hand. Its 8 bytes already include one entry, which leaves one to spare: two entries
       // take 8 + 2 * 4 = 16 bytes, of which 12 are used.
       std::vector<unsigned char> raw(sizeof(LOGPALETTE) + e.size() * sizeof(PALETTEENTRY));
       auto* lp = reinterpret_cast<LOGPALETTE*>(raw.data());
       // 0x300 is the version number that GDI defines for this structure.
       lp->palVersion = 0x300;
       lp->palNumEntries = static_cast<WORD>(e.size());
       std::memcpy(lp->palPalEntry, e.data(), e.size() * sizeof(PALETTEENTRY));
       return std::vector<Value>{handle(CreatePalette(lp))};
     }},
    {"w32.selectpalette", [](const Args& a) {
       // FALSE asks for a foreground palette. The return value is the palette it replaces.
       // Selecting alone maps no colours; w32.realize has to follow.
       return std::vector<Value>{handle(SelectPalette(a.handle<HDC>(0), a.handle<HPALETTE>(1), FALSE))};
     }},
    {"w32.realize", [](const Args& a) { return ok(RealizePalette(a.handle<HDC>(0))); }},
    {"w32.animate", [](const Args& a) {
       // The entries replace those from the start index in argument 1 onwards. Only palette
       // entries created with the PC_RESERVED flag (1) change, so the palette has to be made with
       // that flag for animation to show.
       std::vector<PALETTEENTRY> e = entries(a, 2);
       return ok(AnimatePalette(a.handle<HPALETTE>(0), static_cast<UINT>(a.num(1)),
                                static_cast<UINT>(e.size()), e.data()));
     }},
    {"w32.nearest", [](const Args& a) {
       return ok(GetNearestPaletteIndex(a.handle<HPALETTE>(0), static_cast<COLORREF>(a.num(1))));
     }},
    {"w32.pixel", [](const Args& a) {
       return ok(win32_client_pixel(a.handle<HWND>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2))));
     }},
    {"w32.click", [](const Args& a) {
       win32_input_click(a.handle<HWND>(0), static_cast<int>(a.num(1)), static_cast<int>(a.num(2)),
                         static_cast<int>(a.num(3, 0)), static_cast<unsigned>(a.num(4, 0)));
       // The input commands return how much scripted input is still waiting, so a script can check
       // that its input was queued and, later, that it was used up.
       return ok(win32_pending_input());
     }},
    {"w32.mouse", [](const Args& a) {
       // window, message, x, y, key flags
       win32_input_mouse(a.handle<HWND>(0), static_cast<UINT>(a.num(1)), static_cast<int>(a.num(2)),
                         static_cast<int>(a.num(3)), static_cast<unsigned>(a.num(4, 0)));
       return ok(win32_pending_input());
     }},
    {"w32.dblclick", [](const Args& a) {
       win32_input_double_click(a.handle<HWND>(0), static_cast<int>(a.num(1)),
                                static_cast<int>(a.num(2)), static_cast<int>(a.num(3, 0)));
       return ok(win32_pending_input());
     }},
    {"w32.key", [](const Args& a) {
       win32_input_key(a.handle<HWND>(0), static_cast<int>(a.num(1)), static_cast<unsigned>(a.num(2, 0)));
       return ok(win32_pending_input());
     }},
    {"w32.command", [](const Args& a) {
       win32_input_command(a.handle<HWND>(0), static_cast<unsigned>(a.num(1)));
       return ok(win32_pending_input());
     }},
    {"w32.menu", [](const Args& a) {
       win32_input_menu(a.handle<HWND>(0), static_cast<unsigned>(a.num(1)));
       return ok(win32_pending_input());
     }},
    {"w32.wait", [](const Args& a) {
       win32_input_wait(static_cast<unsigned>(a.num(0)));
       return ok(win32_pending_input());
     }},
    {"w32.answer", [](const Args& a) {
       win32_answer_box(static_cast<int>(a.num(0)));
       return ok(1);
     }},
    {"w32.popup", [](const Args& a) {
       win32_answer_popup(static_cast<unsigned>(a.num(0)));
       return ok(1);
     }},
    {"w32.fail", [](const Args& a) {
       win32_fail_next(a.text(0), static_cast<DWORD>(a.num(1)));
       return ok(1);
     }},
    {"w32.version", [](const Args& a) {
       win32_set_version(static_cast<DWORD>(a.num(0)), static_cast<DWORD>(a.num(1)),
                         static_cast<DWORD>(a.num(2)));
       return ok(1);
     }},
    {"w32.invalidate", [](const Args& a) { return ok(InvalidateRect(a.handle<HWND>(0), nullptr, FALSE)); }},
    {"w32.pump", [](const Args&) {
       // Dispatches what the queue holds now, paints included.
       MSG m;
       int n = 0;
       // A null window takes messages for every window of the thread. The loop also picks up
       // messages posted by the handlers and by TranslateMessage, so a letter key's WM_KEYDOWN
       // adds a WM_CHAR to the count.
       while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
         TranslateMessage(&m);
         DispatchMessage(&m);
         ++n;
       }
       return ok(n);
     }},
    {"w32.get", [](const Args&) {
       // One blocking get and its dispatch; scripted input is taken when
       // the queue is empty.
       MSG m;
       BOOL r = GetMessage(&m, nullptr, 0, 0);
       TranslateMessage(&m);
       DispatchMessage(&m);
       // The first value is GetMessage's result and the second the message number, read after the
       // dispatch. WM_QUIT therefore shows as 0 and 18.
       return std::vector<Value>{num(r), num(m.message)};
     }},
    {"w32.messagebox", [](const Args& a) {
       // MessageBox is modal and returns the id of the chosen button, so any scripted answer has
       // to be set up by an earlier command.
       return ok(MessageBox(nullptr, a.text(0).c_str(), a.text(1).c_str(),
                            static_cast<UINT>(a.num(2, MB_OK))));
     }},
    {"w32.save_client", [](const Args& a) {
       // A snapshot that cannot be written is raised as a script error naming the file, where most
       // other commands hand their failure back as a number.
       if (!win32_save_client(a.handle<HWND>(0), a.text(1))) a.fail("cannot save " + a.text(1));
       return ok(1);
     }},
    {"w32.save_frame", [](const Args& a) {
       if (!win32_save_frame(a.handle<HWND>(0), a.text(1))) a.fail("cannot save " + a.text(1));
       return ok(1);
     }},
    {"w32.save_bitmap", [](const Args& a) {
       if (!win32_save_bitmap(a.handle<HBITMAP>(0), a.text(1))) a.fail("cannot save " + a.text(1));
       return ok(1);
     }},
    {"w32.last_error", [](const Args&) { return ok(GetLastError()); }},
});

}  // namespace
}  // namespace display_script
