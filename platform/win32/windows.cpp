// Window classes and the window tree: creation and destruction, rectangles
// and metrics, visibility, focus, capture, texts and window longs.
#include <algorithm>
#include <cstring>

#include "win32/internal.h"
#include "win32/win32_testing.h"

namespace w32 {

// A null result is how the rest of the code learns that a handle is unknown or already destroyed.
// The pointer leads straight into the shared table, so it must be fetched again after any call
// that can run a window procedure, since a handler may destroy the window and erase its record.
Window* window(HWND w) {
  auto& t = state().windows;
  auto it = t.find(key_of(w));
  return it == t.end() ? nullptr : &it->second;
}

Menu* menu(HMENU m) {
  auto& t = state().menus;
  auto it = t.find(key_of(m));
  return it == t.end() ? nullptr : &it->second;
}

// Gives the thickness of the non-client area on each side. Only one frame width applies, with
// WS_THICKFRAME winning over the dialog frame and that over the thin border. With a thick frame, a
// caption and a one-line menu the left, right and bottom are 4 and the top is 4 + 19 + 19 = 42.
RECT frame_insets(DWORD style, bool menu_bar, int menu_lines) {
  RECT r{0, 0, 0, 0};
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  r.left = r.top = r.right = r.bottom = frame;
  // WS_CAPTION is made of two bits (WS_BORDER and WS_DLGFRAME), so the whole mask must be
  // compared; a plain nonzero test would give a caption to any bordered window.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (menu_bar) r.top += GetSystemMetrics(SM_CYMENU) * std::max(1, menu_lines);
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

namespace {
// Child windows never have a menu bar, because the menu argument of a child carries its control id
// instead.
bool has_menu_bar(const Window& w) { return !(w.style & WS_CHILD) && w.menu != nullptr; }
}  // namespace

// The height of the menu bar depends on how many lines the menu wraps to, and that depends on the
// width inside the frame. So the insets are worked out first without the menu, and then again with
// the line count. A 400 pixel wide window with a thick frame leaves 400 - 2 * 4 = 392 pixels for
// the menu.
RECT window_insets(const Window& w) {
  if (!has_menu_bar(w)) return frame_insets(w.style, false);
  RECT bare = frame_insets(w.style, false);
  int width = w.rect.right - w.rect.left - 2 * bare.left;
  return frame_insets(w.style, true, menu_bar_lines(w.menu, width));
}

namespace {

RECT client_size(const Window& w) {
  RECT in = window_insets(w);
  // The clamp to zero keeps a window smaller than its own frame from getting a negative client
  // size, which would then reach the surface and WM_SIZE.
  RECT r{0, 0, std::max<LONG>(0, w.rect.right - w.rect.left - in.left - in.right),
         std::max<LONG>(0, w.rect.bottom - w.rect.top - in.top - in.bottom)};
  return r;
}
}  // namespace

RECT client_rect(HWND h) {
  Window* w = window(h);
  return w ? client_size(*w) : RECT{0, 0, 0, 0};
}

// Walks up the parents, adding each window's position and its left and top insets, since a rect is
// stored relative to the parent's client area. A window at (100, 50) with a thick frame and
// caption has its client at (104, 73); a frameless child at (10, 20) in it then starts at (114,
// 93). An unknown handle gives (0, 0).
POINT client_origin(HWND h) {
  POINT p{0, 0};
  for (Window* w = window(h); w; w = window(w->parent)) {
    RECT in = window_insets(*w);
    p.x += w->rect.left + in.left;
    p.y += w->rect.top + in.top;
  }
  return p;
}

COLORREF background_colour(HWND h) {
  Window* w = window(h);
  if (!w) return RGB(255, 255, 255);
  auto it = state().classes.find(lower(w->cls));
  HBRUSH b = it == state().classes.end() ? nullptr : it->second.background;
  std::uintptr_t v = key_of(b);
  // A class may give a system colour index plus one in place of a brush handle, so small values
  // are decoded here before any object lookup. COLOR_WINDOW + 1 is 6 and becomes index 5. The plus
  // one keeps index 0 apart from a null brush.
  if (v > 0 && v <= 31) return sys_colour(static_cast<int>(v - 1));
  if (GdiObject* o = object(b)) return o->colour;
  return w->dialog ? sys_colour(COLOR_BTNFACE) : RGB(255, 255, 255);
}

// Rebuilds the pixel store for the present client size. It must run whenever the client size may
// have changed, and before WM_SIZE is sent, so that a handler which draws finds a surface of the
// right size.
void resize_surface(HWND h) {
  Window* w = window(h);
  if (!w) return;
  RECT c = client_size(*w);
  Surface old = std::move(w->surface);
  w->surface = Surface{};
  w->surface.bits = state().depth;
  DeviceContext none;
  w->surface.resize(c.right, c.bottom, pixel_for(&none, state().depth, background_colour(h)));
  // Only the overlap of both sizes is carried over. Going from 100x50 to 80x60 keeps 80x50 pixels.
  // The values are copied raw, which relies on the depth staying the same for the life of the
  // window.
  for (int y = 0; y < std::min(old.height, w->surface.height); ++y)
    for (int x = 0; x < std::min(old.width, w->surface.width); ++x)
      w->surface.set(x, y, old.get(x, y));
}

}  // namespace w32

using namespace w32;

ATOM RegisterClass(const WNDCLASS* wc) {
  if (failing("RegisterClass")) return 0;
  if (!wc || !wc->lpszClassName) return fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
  register_builtin_classes();
  // Class names are compared without case, so every lookup in the class table has to go through
  // the same lower-casing. The spelling given by the caller is kept apart in the name field.
  std::string key = lower(wc->lpszClassName);
  if (state().classes.count(key)) return fail<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0);
  WindowClass c;
  c.name = wc->lpszClassName;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  state().classes[key] = c;
  // The size is read after the insertion, so the atom is at least 0xC001 and cannot be mistaken
  // for the zero that means failure.
  return static_cast<ATOM>(0xC000 + state().classes.size());
}

BOOL GetClassInfo(HINSTANCE, const char* name, WNDCLASS* wc) {
  register_builtin_classes();
  if (!name) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  auto it = state().classes.find(lower(name));
  if (it == state().classes.end()) return fail<BOOL>(ERROR_CANNOT_FIND_WND_CLASS, FALSE);
  // A null structure is allowed and turns the call into a plain test for whether the class exists.
  if (wc) {
    *wc = WNDCLASS{};
    wc->style = it->second.style;
    wc->lpfnWndProc = it->second.proc;
    wc->hIcon = it->second.icon;
    wc->hCursor = it->second.cursor;
    wc->hbrBackground = it->second.background;
    // This points into the class table's own string and is good only until the class is
    // unregistered.
    wc->lpszClassName = it->second.name.c_str();
  }
  return TRUE;
}

BOOL UnregisterClass(const char* name, HINSTANCE) {
  if (!name) return FALSE;
  // Existing windows keep their own copy of the class name and procedure. After the class is gone,
  // background_colour uses its defaults for them and GetClassName reports the copied name.
  return state().classes.erase(lower(name)) ? TRUE : fail<BOOL>(ERROR_CANNOT_FIND_WND_CLASS, FALSE);
}

// Builds the window record, links it into the tree and gives it a surface before the first
// message, so the WM_CREATE handler can already use the handle. The messages then go out in the
// order WM_CREATE, WM_SIZE, WM_MOVE, and showing comes last.
HWND CreateWindowEx(DWORD exstyle, const char* cls, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
  // CreateWindow forwards to this function, so a failure injected under either name takes effect
  // here.
  if (failing("CreateWindowEx") || failing("CreateWindow")) return nullptr;
  register_builtin_classes();
  auto it = cls ? state().classes.find(lower(cls)) : state().classes.end();
  if (it == state().classes.end()) return fail<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
  if (parent && !window(parent)) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  if ((style & WS_CHILD) && !parent) return fail<HWND>(1406, nullptr);
  // The default x also replaces y. Windows step by 22 pixels and start over after ten: the first
  // is at (0, 0), the tenth at (198, 198) and the eleventh at (0, 0) again.
  if (x == CW_USEDEFAULT) {
    int n = state().cascade++ % 10;
    x = 22 * n;
    y = 22 * n;
  }
  // The default width replaces the height as well, giving 768 x 576 on the 1024 x 768 screen.
  if (width == CW_USEDEFAULT) {
    width = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    height = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  HWND h = handle_of<HWND>(new_handle());
  Window& w = state().windows[key_of(h)];
  w.cls = it->second.name;
  w.text = text_of(title);
  // Visibility lives in its own field, so the bit is held back here. ShowWindow at the end then
  // sees a real change from hidden to shown and sends its message; GetWindowLong adds the bit
  // again when the style is read.
  w.style = style & ~WS_VISIBLE;
  w.exstyle = exstyle;
  w.topmost = exstyle & WS_EX_TOPMOST;
  w.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w.parent = parent;
  w.proc = it->second.proc;
  w.enabled = !(style & WS_DISABLED);
  if (style & WS_CHILD)
    w.id = static_cast<int>(key_of(menu));
  else if (menu)
    w.menu = menu;
  // Any window created with a parent is listed there, with or without WS_CHILD, and so is
  // destroyed along with it. The front of a list is the top of the z-order.
  if (parent)
    window(parent)->children.insert(window(parent)->children.begin(), h);
  else
    state().top_level.insert(state().top_level.begin(), h);
  resize_surface(h);
  CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x,
                  static_cast<LONG>(style), title, cls};
  // A result of -1 from the handler refuses the creation; the half-made window is then taken down
  // by the normal path, including its destroy messages.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return fail<HWND>(1400, nullptr);
  }
  // The WM_CREATE handler may have destroyed the window itself, in which case the handle must not
  // be returned.
  if (!window(h)) return nullptr;
  RECT c;
  // Measured only now because the WM_CREATE handler may have resized the window.
  c = client_rect(h);
  SendMessage(h, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

HWND CreateWindow(const char* cls, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, cls, title, style, x, y, width, height, parent, menu, instance,
                        param);
}

// Tears down a window and everything below it. The window gets WM_DESTROY while its children still
// exist, the children go next, and WM_NCDESTROY follows once they have been dealt with. Each of
// these steps can run handlers that destroy this same window, so the record is looked up again
// every time, and a missing one counts as success.
BOOL DestroyWindow(HWND h) {
  if (failing("DestroyWindow")) return FALSE;
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  SendMessage(h, WM_DESTROY, 0, 0);
  w = window(h);
  if (!w) return TRUE;
  // A copy is needed because each destroyed child removes itself from the parent's list, which
  // would upset a loop over the list itself.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) DestroyWindow(k);
  w = window(h);
  if (!w) return TRUE;
  SendMessage(h, WM_NCDESTROY, 0, 0);
  w = window(h);
  if (!w) return TRUE;
  auto& siblings = w->parent && window(w->parent) ? window(w->parent)->children : state().top_level;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  // A window owns its menu bar and its system menu, so both handles are dead after this; a menu
  // must not be shared with a window that outlives this one.
  if (w->menu && !(w->style & WS_CHILD)) DestroyMenu(w->menu);
  if (w->sysmenu) DestroyMenu(w->sysmenu);
  auto& s = state();
  // Every shared reference to the handle is dropped before the record goes, so that focus,
  // activation, capture and timers do not name a window that no longer exists.
  if (s.focus == h) s.focus = nullptr;
  if (s.active == h) s.active = nullptr;
  if (s.capture == h) s.capture = nullptr;
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                [h](const Timer& t) { return t.window == h; }),
                 s.timers.end());
  clear_queue_for(h);
  // Comes last, since the steps above still read the record through w.
  s.windows.erase(key_of(h));
  return TRUE;
}

BOOL IsWindow(HWND w) { return window(w) ? TRUE : FALSE; }

// A window counts as visible only if all its parents are too, so a shown child in a hidden dialog
// gives FALSE. An unknown handle skips the loop and is caught by the final lookup.
BOOL IsWindowVisible(HWND h) {
  for (Window* w = window(h); w; w = window(w->parent))
    if (!w->visible) return FALSE;
  return window(h) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = window(h);
  return w && w->enabled ? TRUE : FALSE;
}

// Any command but SW_HIDE simply shows the window. The result is the former visibility, not
// success, and a call that changes nothing sends no message and causes no repaint.
BOOL ShowWindow(HWND h, int cmd) {
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  BOOL was = w->visible;
  bool show = cmd != SW_HIDE;
  if (show != w->visible) {
    w->visible = show;
    SendMessage(h, WM_SHOWWINDOW, show, 0);
    if (show) InvalidateRect(h, nullptr, TRUE);
  }
  return was;
}

// Returns whether the window was disabled before, so zero is also the normal answer for a window
// that was enabled.
BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  BOOL was_disabled = !w->enabled;
  if (w->enabled != (enable != 0)) {
    w->enabled = enable != 0;
    // A disabled window may not hold the focus. It is dropped before WM_ENABLE goes out, so a
    // handler calling GetFocus already sees none.
    if (!w->enabled && state().focus == h) state().focus = nullptr;
    SendMessage(h, WM_ENABLE, enable, 0);
  }
  return was_disabled;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null second argument irrelevant and leaves the window's place among its
  // siblings alone.
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : 0x8));
}

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (failing("SetWindowPos") || failing("MoveWindow")) return FALSE;
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  // The old rectangle is kept to decide at the end which of WM_SIZE and WM_MOVE are due.
  RECT old = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    w->rect.right = x + (old.right - old.left);
    w->rect.bottom = y + (old.bottom - old.top);
    w->rect.left = x;
    w->rect.top = y;
  }
  // Sizing follows moving and builds on the new corner. A window at (10, 10) of 100 x 50, moved to
  // (30, 40) with size 50 x 20, first becomes (30, 40, 130, 90) and then (30, 40, 80, 60).
  if (!(flags & SWP_NOSIZE)) {
    w->rect.right = w->rect.left + std::max(0, cx);
    w->rect.bottom = w->rect.top + std::max(0, cy);
  }
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_TOPMOST()) w->topmost = true;
    if (after == HWND_NOTOPMOST()) w->topmost = false;
    auto& siblings = w->parent ? window(w->parent)->children : state().top_level;
    // Removed before being inserted again, so that the window stays listed exactly once.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    siblings.insert(siblings.begin(), h);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, SW_SHOW);
  bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
               (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
  // A changed style can alter the insets, and with them the client area, while the outer size
  // stays the same. SetWindowLong only stores the style, so a caller has to pass SWP_FRAMECHANGED
  // afterwards to bring the surface into line.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    resize_surface(h);
    RECT c;
    c = client_rect(h);
    SendMessage(h, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
    InvalidateRect(h, nullptr, TRUE);
  }
  // Looked up again because the WM_SIZE handler may have destroyed the window.
  if (window(h) && (old.left != window(h)->rect.left || old.top != window(h)->rect.top))
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(window(h)->rect.left, window(h)->rect.top));
  return TRUE;
}

BOOL GetWindowRect(HWND h, RECT* r) {
  if (failing("GetWindowRect")) return FALSE;
  Window* w = window(h);
  if (!w || !r) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  // The stored rectangle is relative to the parent's client area, while callers expect screen
  // coordinates.
  POINT o = w->parent ? client_origin(w->parent) : POINT{0, 0};
  *r = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* r) {
  if (failing("GetClientRect")) return FALSE;
  Window* w = window(h);
  if (!w || !r) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  *r = client_size(*w);
  return TRUE;
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu_bar) {
  if (failing("AdjustWindowRect")) return FALSE;
  if (!r) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  // Scroll bars are left out and the menu is taken as one line, so a menu that wraps leaves less
  // client height than was asked for. A client of (0, 0, 300, 200) with thick frame, caption and
  // menu becomes (-4, -42, 304, 204).
  RECT in = frame_insets(style & ~(WS_VSCROLL | WS_HSCROLL), menu_bar != 0);
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* p) {
  if (failing("ScreenToClient")) return FALSE;
  if (!window(h) || !p) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT o = client_origin(h);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* p) {
  if (failing("ClientToScreen")) return FALSE;
  if (!window(h) || !p) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  POINT o = client_origin(h);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

HWND GetParent(HWND h) {
  if (failing("GetParent")) return nullptr;
  Window* w = window(h);
  if (!w) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  return w->parent;
}

// Moves the window to the top of the new parent's list, or of the top-level list for null. The
// rectangle's numbers stay as they are and are from then on measured from the new parent. A null
// result can mean failure or that there was no parent before.
HWND SetParent(HWND h, HWND parent) {
  Window* w = window(h);
  if (!w || (parent && !window(parent))) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  HWND old = w->parent;
  auto& from = old ? window(old)->children : state().top_level;
  from.erase(std::remove(from.begin(), from.end(), h), from.end());
  auto& to = parent ? window(parent)->children : state().top_level;
  to.insert(to.begin(), h);
  w->parent = parent;
  return old;
}

HWND GetWindow(HWND h, UINT cmd) {
  Window* w = window(h);
  if (!w) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // The sibling after this one in the list is the next one down in z-order; the last one gives
  // null.
  if (cmd == GW_HWNDNEXT) {
    auto& sib = w->parent ? window(w->parent)->children : state().top_level;
    auto it = std::find(sib.begin(), sib.end(), h);
    if (it != sib.end() && ++it != sib.end()) return *it;
  }
  return nullptr;
}

// Looks at direct children only, unlike win32_find_child. The child records are used unchecked,
// which relies on DestroyWindow taking a window out of its parent's list before erasing it.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = window(dialog);
  if (!w) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  for (HWND k : w->children)
    if (window(k)->id == id) return k;
  return fail<HWND>(1421 /* control id not found */, nullptr);
}

int GetDlgCtrlID(HWND h) {
  Window* w = window(h);
  return w ? w->id : 0;
}

HWND FindWindow(const char* cls, const char* title) {
  return win32_find_window(text_of(cls), text_of(title));
}

// True at any depth below the parent, but a window is not its own child.
BOOL IsChild(HWND parent, HWND h) {
  for (Window* w = window(h); w; w = window(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

int GetClassName(HWND h, char* buffer, int size) {
  Window* w = window(h);
  if (!w || !buffer || size <= 0) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  auto c = state().classes.find(lower(w->cls));
  const std::string& name = c != state().classes.end() ? c->second.name : w->cls;
  // One byte is reserved for the terminator, which the result does not count. With a size of 5,
  // "Button" is cut to "Butt" and 4 is returned.
  int n = std::min<int>(size - 1, static_cast<int>(name.size()));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return n;
}

BOOL SetWindowText(HWND h, const char* text) {
  if (failing("SetWindowText")) return FALSE;
  if (!window(h)) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  // The text travels as a message so that the window procedure can react to it or handle it in its
  // own way.
  return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND h, char* buffer, int size) {
  if (!window(h)) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  if (!buffer || size <= 0) return 0;
  return static_cast<int>(SendMessage(h, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

// Reads the stored text directly, unlike GetWindowText, so the two can differ for a window that
// answers WM_GETTEXT itself.
int GetWindowTextLength(HWND h) {
  Window* w = window(h);
  return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
  if (failing("SetDlgItemText")) return FALSE;
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // The buffer is emptied so that a caller who ignores the result does not read old contents.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

LONG_PTR SetWindowLong(HWND h, int index, LONG_PTR value) {
  if (failing("SetWindowLong")) return 0;
  Window* w = window(h);
  if (!w) return fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
  // Fetched before the switch overwrites it. For GWL_WNDPROC this is the former procedure, which a
  // subclassing caller hands to CallWindowProc.
  LONG_PTR old = GetWindowLong(h, index);
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    default: w->longs[index] = value;
  }
  return old;
}

LONG_PTR GetWindowLong(HWND h, int index) {
  Window* w = window(h);
  if (!w) return fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_ID: return w->id;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(GetModuleHandle(nullptr));
    default: {
      // Indexes that were never set read as 0, the same value as for a bad handle; only the error
      // code tells them apart.
      auto it = w->longs.find(index);
      return it == w->longs.end() ? 0 : it->second;
    }
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(w, msg, wp, lp) : DefWindowProc(w, msg, wp, lp);
}

HWND SetFocus(HWND h) {
  auto& s = state();
  if (h && !window(h)) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  HWND old = s.focus;
  if (old == h) return old;
  // The state changes before either message, so GetFocus inside the WM_KILLFOCUS handler already
  // returns the new window.
  s.focus = h;
  if (old && window(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  // Checked again, since the handler for the lost focus may have destroyed the new window.
  if (h && window(h)) SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return state().focus; }

HWND SetActiveWindow(HWND h) {
  auto& s = state();
  if (h && !window(h)) return fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  HWND old = s.active;
  if (old == h) return old;
  s.active = h;
  if (old && window(old)) SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(h));
  if (h) SendMessage(h, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() { return state().active; }

BOOL SetForegroundWindow(HWND h) {
  if (!window(h)) return FALSE;
  BringWindowToTop(h);
  SetActiveWindow(h);
  return TRUE;
}

HWND GetForegroundWindow() { return state().active; }

HWND SetCapture(HWND h) {
  HWND old = state().capture;
  // An unknown handle releases the capture instead of failing, so the capture is not handed to a
  // window that does not exist.
  state().capture = window(h) ? h : nullptr;
  return old;
}

BOOL ReleaseCapture() {
  state().capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return state().capture; }

BOOL BringWindowToTop(HWND h) {
  return SetWindowPos(h, HWND_TOP(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// These fixed values also feed frame_insets, so changing a frame, caption, menu or scroll bar size
// shifts every client area and the snapshots made from it. Unlisted indexes give 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
  }
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local first, so out may be the same rectangle as a or b.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that only touch do not intersect: spans 0 to 10 and 10 to 20 give left = right =
  // 10, and out is cleared.
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL PtInRect(const RECT* r, POINT p) {
  // The right and bottom edges lie outside, so (0, 0, 10, 10) holds (9, 9) but not (10, 9).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

int SetScrollRange(HWND h, int bar, int min, int max, BOOL) {
  Window* w = window(h);
  if (!w || bar < 0 || bar > 2) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  w->scroll_min[bar] = min;
  w->scroll_max[bar] = max;
  // The position is pulled into the new range, so 80 becomes 50 when the range shrinks to 0 to 50.
  // The inner max is there because std::clamp needs its upper bound not to be below the lower one;
  // a reversed range collapses to min.
  w->scroll_pos[bar] = std::clamp(w->scroll_pos[bar], min, std::max(min, max));
  return TRUE;
}

// Returns the former position, so 0 is both a valid answer and the failure value.
int SetScrollPos(HWND h, int bar, int pos, BOOL) {
  Window* w = window(h);
  if (!w || bar < 0 || bar > 2) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  int old = w->scroll_pos[bar];
  w->scroll_pos[bar] = std::clamp(pos, w->scroll_min[bar], std::max(w->scroll_min[bar], w->scroll_max[bar]));
  return old;
}

int GetScrollPos(HWND h, int bar) {
  Window* w = window(h);
  if (!w || bar < 0 || bar > 2) return fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
  return w->scroll_pos[bar];
}

BOOL GetScrollRange(HWND h, int bar, int* min, int* max) {
  Window* w = window(h);
  if (!w || bar < 0 || bar > 2 || !min || !max) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  *min = w->scroll_min[bar];
  *max = w->scroll_max[bar];
  return TRUE;
}

HWND win32_find_window(const std::string& cls, const std::string& title) {
  // Depth first over the whole tree, top-level windows first in z-order.
  std::vector<HWND> todo(state().top_level.rbegin(), state().top_level.rend());
  // The list serves as a stack, popped from the back, which is why siblings are pushed in reverse.
  // With A in front of B, A comes off first and its whole subtree is searched before B. Class
  // names match without case, titles exactly.
  while (!todo.empty()) {
    HWND h = todo.back();
    todo.pop_back();
    Window* w = window(h);
    if (!w) continue;
    if ((cls.empty() || lower(cls) == lower(w->cls)) && (title.empty() || title == w->text))
      return h;
    todo.insert(todo.end(), w->children.rbegin(), w->children.rend());
  }
  return nullptr;
}

// Searches the whole subtree, testing each child and then everything under it before the next
// sibling. When ids repeat, the first in that order wins; the parent's own id is not tested.
HWND win32_find_child(HWND parent, int id) {
  Window* w = window(parent);
  if (!w) return nullptr;
  for (HWND k : w->children) {
    if (window(k)->id == id) return k;
    if (HWND deeper = win32_find_child(k, id)) return deeper;
  }
  return nullptr;
}
