// The one message queue: posting and sending, the blocking get that takes
// the next scripted input (and ends the program when none is left), peek,
// dispatch, painting, timers on a virtual clock, accelerators, dialog
// messages, the default window procedures and message boxes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vkqorres/resources.h"
#include "win32/internal.h"
#include "win32/win32_testing.h"

namespace w32 {

// Carries messages to windows through one queue, filled by programs, due timers and scripted input
// steps. GetMessage looks for a quit request, then queued messages, then painting, then due
// timers; only when all are lacking does it play the next input step or advance the clock to a
// timer. DispatchMessage passes the result to SendMessage, which calls the dialog or window
// procedure, with DefWindowProc behind it for dialogs. Each queued message carries its Shift and
// Control state, which becomes current when the message is removed, so key translation and
// accelerators must run before the next one is taken. The win32_input functions only append steps,
// which play in order.
void post(HWND w, UINT msg, WPARAM wp, LPARAM lp, unsigned modifiers) {
  Queued q;
  q.msg = MSG{w, msg, wp, lp, state().clock, state().cursor_pos};
  q.modifiers = modifiers;
  state().queue.push_back(q);
}

// Messages for other windows, children included, stay in their order.
void clear_queue_for(HWND w) {
  auto& q = state().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [w](const Queued& m) { return m.msg.hwnd == w; }),
          q.end());
}

namespace {

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  // A filter window also lets through messages for its descendants.
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  // Two zeros mean no range, so all messages pass.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// A window of the tree that waits for WM_PAINT, top-level windows first.
HWND window_to_paint(HWND filter) {
  // The list is a stack, filled in reverse so that the first top-level window is popped first.
  // Children go on top of it, so a parent is offered before its children and a whole tree before
  // the next one.
  std::vector<HWND> todo(state().top_level.rbegin(), state().top_level.rend());
  while (!todo.empty()) {
    HWND h = todo.back();
    todo.pop_back();
    Window* w = window(h);
    if (!w) continue;
    // A hidden window keeps its mark and is offered once it is visible.
    if (w->needs_paint && IsWindowVisible(h) && (!filter || filter == h || IsChild(filter, h)))
      return h;
    todo.insert(todo.end(), w->children.rbegin(), w->children.rend());
  }
  return nullptr;
}

// Posts WM_TIMER for every timer due at the current clock.
void post_due_timers() {
  for (Timer& t : state().timers) {
    if (t.due <= state().clock) {
      post(t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
      // The next time counts from the clock, not from the old due time, so ticks don't pile up:
      // period 100, due at 100, clock at 350 posts one message and sets 450. At least 1 is added,
      // or a period of 0 would keep the loop in next_input from ever ending.
      t.due = state().clock + std::max(1u, t.period);
    }
  }
}

// Relies on the mouse messages being numbered in one run; the wheel message lies outside it.
bool is_mouse(UINT m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }

// Mouse input goes to the capture window while there is one, its point
// converted to that window's client pixels.
void route_mouse(MSG& m) {
  HWND cap = state().capture;
  if (!cap || cap == m.hwnd || !window(cap) || !window(m.hwnd)) return;
  POINT from = client_origin(m.hwnd), to = client_origin(cap);
  // The cast to SHORT keeps negative coordinates. For x = 10 in a window at 100 with the capture
  // window at 300, the result is 10 + 100 - 300 = -190.
  int x = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(m.lParam))) + from.x - to.x;
  int y = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(m.lParam))) + from.y - to.y;
  m.hwnd = cap;
  m.lParam = MAKELPARAM(x, y);
}

// Takes one message into `out`: a queued one, else a paint; false when none.
bool take(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  auto& q = state().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    // Routing comes before the match, since the filter has to see the window that will really get
    // the message. The queued entry itself is changed, so a second look finds it already routed.
    if (is_mouse(it->msg.message)) route_mouse(it->msg);
    if (matches(it->msg, filter, first, last)) {
      *out = it->msg;
      if (remove) {
        state().key_modifiers = it->modifiers;
        // The entry is erased before anything is sent, because a window procedure may post
        // messages and so invalidate the iterator.
        q.erase(it);
        // The window under the pointer sets the cursor before it gets the
        // pointer's message (not while the pointer is captured).
        if (is_mouse(out->message) && !state().capture && window(out->hwnd))
          SendMessage(out->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(out->hwnd),
                      MAKELPARAM(1 /* client area */, out->message));
      }
      return true;
    }
  }
  // Paint messages are made up on demand and never removed from a queue, so they come after all
  // queued messages that match. The window goes on being offered until its needs_paint mark is
  // cleared.
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
    if (HWND h = window_to_paint(filter)) {
      *out = MSG{h, WM_PAINT, 0, 0, state().clock, state().cursor_pos};
      return true;
    }
  }
  return false;
}

// Moves the next scripted input step into the queue; false when none is left.
bool next_input() {
  auto& in = state().input;
  if (in.empty()) return false;
  // Copied because pop_front destroys the original.
  Input step = in.front();
  in.pop_front();
  if (step.wait) {
    DWORD end = state().clock + step.wait;
    // Fire the timers due on the way, one period at a time.
    while (true) {
      // Stops at the earliest due time or at the end of the wait. A wait of 250 from clock 0, with
      // a timer of period 100 due at 100, fires at 100 and 200 and ends at 250.
      DWORD next = end;
      for (const Timer& t : state().timers) next = std::min(next, t.due);
      // A timer may already be overdue; taking the larger value keeps the clock from running
      // backwards.
      state().clock = std::max(state().clock, next);
      post_due_timers();
      if (state().clock >= end) break;
    }
  }
  // A negative x marks a step that leaves the pointer where it is.
  if (step.cursor.x >= 0) state().cursor_pos = step.cursor;
  // Input without a window goes to the focus window, as keys do.
  for (Queued q : step.messages) {
    // The window is chosen when the step is played, not when it was scripted; the active window
    // stands in when there is no focus.
    if (!q.msg.hwnd) q.msg.hwnd = state().focus ? state().focus : state().active;
    state().queue.push_back(q);
  }
  return true;
}

// With no input left, time passes until the next timer is due; a program
// that goes on waiting on timers alone ends as if the input had run out.
constexpr int kIdleTimerSteps = 1000;

bool wait_for_timer() {
  // Counts idle steps in a row, as GetMessage sets the counter back to 0 when an input step is
  // played. The test for an empty list also protects the front() call below.
  if (state().timers.empty() || ++state().idle_timer_steps > kIdleTimerSteps) return false;
  DWORD next = state().timers.front().due;
  for (const Timer& t : state().timers) next = std::min(next, t.due);
  state().clock = std::max(state().clock, next);
  post_due_timers();
  return true;
}

// Standard output is flushed first so that the program's own text comes before this line. The
// process ends with status 1.
[[noreturn]] void no_more_input() {
  std::fflush(stdout);
  std::fprintf(stderr, "no more input\n");
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace

}  // namespace w32

using namespace w32;

// A null window is accepted, though DispatchMessage drops such a message unless it is a timer with
// its own procedure. The current modifiers are stored with it.
BOOL PostMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (failing("PostMessage")) return FALSE;
  if (w && !window(w)) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  post(w, msg, wp, lp, state().key_modifiers);
  return TRUE;
}

// Calls the procedure at once, past the queue, and returns its result.
LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window(h);
  if (!w) return fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
  if (w->dialog && w->dlgproc) {
    // The dialog procedure answers first; the dialog default handles the rest.
    DLGPROC dp = w->dlgproc;
    INT_PTR handled = dp(h, msg, wp, lp);
    // The answer to WM_INITDIALOG goes back as it is: neither the stored message result nor the
    // default handling applies.
    if (msg == WM_INITDIALOG) return handled;
    if (handled) {
      // The dialog procedure may have destroyed its window, so it is looked up again. A stored
      // result of 0 can't be told from none, and the procedure's own return value is used then.
      LONG_PTR result = window(h) ? GetWindowLong(h, DWL_MSGRESULT) : 0;
      return result ? result : handled;
    }
    return window(h) ? DefWindowProc(h, msg, wp, lp) : 0;
  }
  return CallWindowProc(w->proc, h, msg, wp, lp);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wp, lp) : 0;
}

BOOL GetMessage(MSG* msg, HWND filter, UINT first, UINT last) {
  if (!msg) return fail<BOOL>(ERROR_INVALID_PARAMETER, -1);
  while (true) {
    // A quit request is checked first, so it overtakes messages still queued.
    if (state().quit) {
      // Cleared on delivery, so a later message loop can run again.
      state().quit = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(state().quit_code), 0, state().clock,
                 state().cursor_pos};
      return FALSE;
    }
    if (take(msg, filter, first, last, true)) return TRUE;
    // Timers are posted only when nothing else matched, which puts them behind queued messages and
    // painting.
    post_due_timers();
    if (take(msg, filter, first, last, true)) return TRUE;
    // The next step is played only when no message matches, so the program normally finishes with
    // one step before it sees the next.
    if (next_input()) state().idle_timer_steps = 0;
    else if (!wait_for_timer()) no_more_input();
  }
}

// Never plays input or moves the clock, so it can't block or end the program.
BOOL PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  if (state().quit) {
    // Without PM_REMOVE the quit request stays for the next call.
    if (remove & PM_REMOVE) state().quit = false;
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(state().quit_code), 0, state().clock,
               state().cursor_pos};
    return TRUE;
  }
  if (take(msg, filter, first, last, remove & PM_REMOVE)) return TRUE;
  post_due_timers();
  return take(msg, filter, first, last, remove & PM_REMOVE) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MSG m;
  // Only peeks, so the message is still there for the call that fetches it.
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  if (!next_input()) no_more_input();
  return TRUE;
}

// Turns a key press into a character using the modifiers of the message last removed. Letters
// follow Shift, and Control gives control codes, so Ctrl+C becomes 67 - 65 + 1 = 3. Keys without a
// character return FALSE and queue nothing.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  int ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (state().key_modifiers & MK_CONTROL)
      ch = vk - 'A' + 1;
    else
      ch = (state().key_modifiers & MK_SHIFT) ? vk : vk - 'A' + 'a';
  } else if ((vk >= '0' && vk <= '9') || vk == ' ' || vk == VK_RETURN || vk == VK_BACK ||
             vk == VK_TAB || vk == VK_ESCAPE) {
    ch = vk;
  }
  if (!ch) return FALSE;
  // The character comes next, before anything queued after the key.
  Queued q;
  q.msg = MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt};
  q.modifiers = state().key_modifiers;
  state().queue.push_front(q);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // For a timer with its own procedure, lParam holds that procedure. This comes before the window
  // check because such a timer may have no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, state().clock);
    return 0;
  }
  if (!msg->hwnd || !window(msg->hwnd)) return 0;
  // With no procedure to call, the mark is cleared here; otherwise the same window would be
  // offered for painting again and again.
  if (msg->message == WM_PAINT && !window(msg->hwnd)->proc && !window(msg->hwnd)->dlgproc) {
    window(msg->hwnd)->needs_paint = false;
    return 0;
  }
  LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // A window that does not paint must not be offered WM_PAINT forever.
  if (msg->message == WM_PAINT)
    if (Window* w = window(msg->hwnd)) w->needs_paint = false;
  return r;
}

// Sets a flag and queues nothing; a second call before delivery replaces the exit code.
void PostQuitMessage(int code) {
  state().quit = true;
  state().quit_code = code;
}

UINT_PTR SetTimer(HWND w, UINT_PTR id, UINT ms, TIMERPROC proc) {
  if (failing("SetTimer")) return 0;
  if (w && !window(w)) return fail<UINT_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
  auto& t = state().timers;
  // Without a window the caller's id is replaced, so only the returned value is good for
  // KillTimer.
  if (!w) id = 0x7F00 + t.size();
  // Setting an existing timer again restarts it with the new period and procedure and adds no
  // second one.
  for (Timer& x : t)
    if (x.window == w && x.id == id) {
      x.period = ms;
      x.due = state().clock + std::max(1u, ms);
      x.proc = proc;
      return w ? 1 : id;
    }
  t.push_back(Timer{w, id, ms, state().clock + std::max(1u, ms), proc});
  return w ? 1 : id;
}

BOOL KillTimer(HWND w, UINT_PTR id) {
  auto& t = state().timers;
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const Timer& x) { return x.window == w && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  // Ticks already posted are removed too, so none arrives after the timer is killed.
  auto& q = state().queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const Queued& m) {
                           return m.msg.hwnd == w && m.msg.message == WM_TIMER &&
                                  m.msg.wParam == id;
                         }),
          q.end());
  return TRUE;
}

// Knows Shift and Control alone and reports them as of the message last removed. The top bit makes
// the SHORT negative, which is what callers test for.
SHORT GetKeyState(int key) {
  unsigned m = state().key_modifiers;
  bool down = (key == VK_SHIFT && (m & MK_SHIFT)) || (key == VK_CONTROL && (m & MK_CONTROL));
  return static_cast<SHORT>(down ? 0x8000 : 0);
}

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  RECT& u = w->invalid;
  // A window waiting for paint with an empty rectangle means that its whole client area is
  // invalid. Once that holds, a smaller rectangle must not narrow it.
  const bool whole_already = w->needs_paint && u.right <= u.left;
  if (!rect || whole_already || rect->right <= rect->left || rect->bottom <= rect->top) {
    if (!rect || whole_already) u = RECT{0, 0, 0, 0};
  } else if (!w->needs_paint) {
    u = *rect;
  } else {
    // Keeps one bounding rectangle: (0, 0, 10, 10) joined with (20, 5, 30, 15) gives (0, 0, 30,
    // 15), including the space between.
    u = RECT{std::min(u.left, rect->left), std::min(u.top, rect->top),
             std::max(u.right, rect->right), std::max(u.bottom, rect->bottom)};
  }
  w->needs_paint = true;
  if (erase) w->needs_erase = true;
  return TRUE;
}

// The rectangle is ignored: the whole window becomes valid and a pending erase is dropped.
BOOL ValidateRect(HWND h, const RECT*) {
  Window* w = window(h);
  if (!w) return FALSE;
  w->needs_paint = false;
  w->needs_erase = false;
  w->invalid = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* r, HRGN, UINT flags) {
  // Invalidating comes first, so that an update asked for in the same call has something to paint.
  if (flags & RDW_INVALIDATE) InvalidateRect(h, r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow(h);
  return TRUE;
}

BOOL UpdateWindow(HWND h) {
  if (failing("UpdateWindow")) return FALSE;
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  if (w->needs_paint && IsWindowVisible(h)) {
    // Sent directly, so painting is done before this call returns and does not wait behind queued
    // messages.
    SendMessage(h, WM_PAINT, 0, 0);
    // Looked up again because the window may have been destroyed while painting.
    if (Window* again = window(h)) again->needs_paint = false;
  }
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Window* w = window(h);
  if (!w || !ps) return fail<HDC>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  // Saved before the mark is cleared; the erase is sent further down, once the device context
  // exists.
  bool erase = w->needs_erase;
  w->needs_paint = false;
  w->needs_erase = false;
  HDC d = GetDC(h);
  ps->hdc = d;
  ps->fErase = FALSE;
  ps->rcPaint = client_rect(h);
  // An empty invalid rectangle stands for the whole client area, so rcPaint is narrowed only when
  // there is a real one.
  if (w->invalid.right > w->invalid.left) IntersectRect(&ps->rcPaint, &ps->rcPaint, &w->invalid);
  w->invalid = RECT{0, 0, 0, 0};
  // fErase tells the caller to paint the background itself; it is TRUE only when an erase was due
  // and the window returned 0 for it.
  if (erase) ps->fErase = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(d), 0) ? FALSE : TRUE;
  return d;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(h, ps->hdc);
  return TRUE;
}

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window(h);
  if (!w) return 0;
  switch (msg) {
    case WM_SETTEXT:
      w->text = text_of(reinterpret_cast<const char*>(lp));
      return TRUE;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lp);
      int size = static_cast<int>(wp);
      if (!out || size <= 0) return 0;
      // One place is kept for the terminator and a longer text is cut.
      int n = std::min<int>(size - 1, static_cast<int>(w->text.size()));
      std::memcpy(out, w->text.data(), n);
      out[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF063 still counts as SC_CLOSE, 0xF060.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessage(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND: {
      HDC d = reinterpret_cast<HDC>(wp);
      RECT r;
      r = client_rect(h);
      HBRUSH b = CreateSolidBrush(background_colour(h));
      FillRect(d, &r, b);
      DeleteObject(b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      BeginPaint(h, &ps);
      // The built-in control classes are drawn here. For other classes BeginPaint and EndPaint
      // still run, which erases the background if needed and marks the window as painted.
      if (std::string c = lower(w->cls); c == "button" || c == "static" || c == "edit" || c == "listbox")
        paint_control(h, ps.hdc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETCURSOR: {
      // Classes are keyed by lower-case name, so the window's class name is converted before the
      // lookup.
      auto it = state().classes.find(lower(w->cls));
      if (it != state().classes.end() && it->second.cursor) SetCursor(it->second.cursor);
      return TRUE;
    }
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_CONTEXTMENU:
      // Passes the request up from parent to parent until a window handles it or none is left.
      if (w->parent) return SendMessage(w->parent, msg, wp, lp);
      return 0;
    case WM_KEYDOWN:
      if (w->dialog && (wp == VK_RETURN || wp == VK_ESCAPE)) {
        // Sent as a command so that the dialog procedure gets the first say on Enter and Escape.
        SendMessage(h, WM_COMMAND, wp == VK_RETURN ? IDOK : IDCANCEL, 0);
      }
      return 0;
    case WM_COMMAND:
      // Only a dialog without a procedure closes itself here; one with a procedure has to call
      // EndDialog.
      if (w->dialog && !w->dlgproc && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL))
        EndDialog(h, LOWORD(wp));
      return 0;
    default: return 0;
  }
}

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
  if (failing("LoadAccelerators")) return nullptr;
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  if (!is_resource_module(instance) || id > 0xFFFF)
    return fail<HACCEL>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  const auto* table = vkqorres::accelerators(static_cast<int>(id));
  if (!table) return fail<HACCEL>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  std::vector<ACCEL> entries;
  for (const auto& a : *table) entries.push_back(ACCEL{a.flags, a.key, a.command});
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return fail<HACCEL>(ERROR_INVALID_PARAMETER, nullptr);
  HACCEL h = handle_of<HACCEL>(new_handle());
  // The entries are copied, so the caller may release its array afterwards.
  state().accelerators[key_of(h)].entries.assign(entries, entries + count);
  return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  return state().accelerators.erase(key_of(table)) ? TRUE : FALSE;
}

// Returns 1 when a command was sent; the caller must then not translate or dispatch the key as
// well.
int TranslateAccelerator(HWND w, HACCEL table, MSG* msg) {
  auto it = state().accelerators.find(key_of(table));
  if (it == state().accelerators.end() || !msg || !window(w)) return 0;
  if (msg->message != WM_KEYDOWN) return 0;
  unsigned m = state().key_modifiers;
  for (const ACCEL& a : it->second.entries) {
    bool ctrl = (a.fVirt & FCONTROL) != 0, shift = (a.fVirt & FSHIFT) != 0;
    // Both modifiers must match exactly, so Ctrl+Shift+S does not trigger an entry for Ctrl+S.
    if (a.key == msg->wParam && ctrl == ((m & MK_CONTROL) != 0) &&
        shift == ((m & MK_SHIFT) != 0)) {
      // A high word of 1 marks the command as coming from an accelerator; menu choices carry 0.
      SendMessage(w, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
      return 1;
    }
  }
  return 0;
}

// TRUE means the message has been dealt with completely, so the caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  Window* d = window(dialog);
  if (!d || !msg) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    int id = msg->wParam == VK_RETURN ? IDOK : IDCANCEL;
    // Enter presses the default push button when there is one.
    if (msg->wParam == VK_RETURN)
      for (HWND k : d->children)
        if (Window* c = window(k); c && lower(c->cls) == "button" &&
                                   (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          id = c->id;
    // The command goes out under the chosen button's id: with a default button of id 7, Enter
    // sends 7 instead of IDOK.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// Never waits: it takes the next scripted answer, or else Yes for boxes with Yes and No buttons
// and OK for the rest. The box is reported on the error stream.
int MessageBox(HWND, const char* text, const char* caption, UINT type) {
  if (failing("MessageBox")) return 0;
  int answer;
  auto& a = state().box_answers;
  if (!a.empty()) {
    answer = a.front();
    a.pop_front();
  } else {
    UINT buttons = type & 0xF;
    answer = (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
  }
  static const char* names[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  std::fflush(stdout);
  std::fprintf(stderr, "message box \"%s\": %s -> %s\n", caption ? caption : "Error",
               text ? text : "", answer >= 1 && answer <= 7 ? names[answer] : "?");
  std::fflush(stderr);
  return answer;
}

BOOL TrackPopupMenu(HMENU m, UINT flags, int, int, int, HWND w, const RECT*) {
  if (failing("TrackPopupMenu")) return FALSE;
  if (!menu(m)) return fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
  // 0 stands for a menu closed without a choice, which is also the result when no answer was
  // scripted.
  unsigned choice = 0;
  auto& a = state().popup_answers;
  if (!a.empty()) {
    choice = a.front();
    a.pop_front();
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  // Posted, not sent, so the command arrives through the message loop after this call has
  // returned.
  if (choice && window(w)) post(w, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
  return TRUE;
}

// ---- test hooks -----------------------------------------------------------------

namespace {
// All messages given form one step and enter the queue together. The default cursor of -1 leaves
// the pointer alone.
void add_input(HWND w, std::initializer_list<std::pair<UINT, WPARAM>> msgs, LPARAM lp,
               unsigned modifiers, POINT cursor = {-1, -1}) {
  Input in;
  in.cursor = cursor;
  for (auto [m, wp] : msgs) {
    Queued q;
    q.msg = MSG{w, m, wp, lp, 0, cursor};
    q.modifiers = modifiers;
    in.messages.push_back(q);
  }
  state().input.push_back(in);
}

struct Buttons {
  UINT down, up, dbl;
  WPARAM flag;
};
// 1 is the right button and 2 the middle one; other numbers mean the left.
Buttons buttons_of(int button) {
  if (button == 1) return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON};
  if (button == 2) return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON};
  return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON};
}

// Worked out when the step is scripted, so moving the window before the step plays does not move
// the point.
POINT screen_point(HWND w, int x, int y) {
  POINT p{x, y};
  POINT o = client_origin(w);
  p.x += o.x;
  p.y += o.y;
  return p;
}

// Double-click messages go only to windows whose class has CS_DBLCLKS.
bool double_clicks(HWND w) {
  Window* win = window(w);
  if (!win) return false;
  auto it = state().classes.find(lower(win->cls));
  return it != state().classes.end() && (it->second.style & CS_DBLCLKS);
}
}  // namespace

// Each message box uses up one answer, in the order given.
void win32_answer_box(int answer) { state().box_answers.push_back(answer); }
void win32_answer_popup(unsigned command) { state().popup_answers.push_back(command); }

void win32_input_click(HWND w, int x, int y, int button, unsigned modifiers) {
  Buttons b = buttons_of(button);
  // The button's own flag is set on the press and absent on the release: a left click with Control
  // sends 9, then 8.
  const WPARAM held = modifiers & (MK_SHIFT | MK_CONTROL);
  add_input(w, {{WM_MOUSEMOVE, held}, {b.down, b.flag | held}, {b.up, held}}, MAKELPARAM(x, y),
            modifiers, screen_point(w, x, y));
}

void win32_input_mouse(HWND w, UINT message, int x, int y, unsigned keys) {
  add_input(w, {{message, keys}}, MAKELPARAM(x, y), keys & (MK_SHIFT | MK_CONTROL),
            screen_point(w, x, y));
}

void win32_input_double_click(HWND w, int x, int y, int button) {
  Buttons b = buttons_of(button);
  // A class that doesn't ask for double clicks sees two ordinary presses.
  UINT second = double_clicks(w) ? b.dbl : b.down;
  add_input(w, {{b.down, b.flag}, {b.up, 0}, {second, b.flag}, {b.up, 0}}, MAKELPARAM(x, y), 0,
            screen_point(w, x, y));
}

void win32_input_move(HWND w, int x, int y) {
  add_input(w, {{WM_MOUSEMOVE, 0}}, MAKELPARAM(x, y), 0, screen_point(w, x, y));
}

// No character is scripted, since TranslateMessage makes it from the key press. A null window
// means the focus window at the time the step plays.
void win32_input_key(HWND w, int vk, unsigned modifiers) {
  add_input(w, {{WM_KEYDOWN, static_cast<WPARAM>(vk)}, {WM_KEYUP, static_cast<WPARAM>(vk)}}, 1,
            modifiers);
}

void win32_input_command(HWND w, unsigned command) {
  add_input(w, {{WM_COMMAND, MAKEWPARAM(command, 1)}}, 0, 0);
}

void win32_input_menu(HWND w, unsigned command) {
  add_input(w, {{WM_COMMAND, MAKEWPARAM(command, 0)}}, 0, 0);
}

// This step carries no messages; playing it moves the clock and fires the timers due on the way.
void win32_input_wait(unsigned ms) {
  Input in;
  in.wait = ms;
  state().input.push_back(in);
}

// Counts steps, not messages; a step already moved to the queue is no longer included.
int win32_pending_input() { return static_cast<int>(state().input.size()); }

// The name must be spelled as in the function's failing() call. It stays armed until that call is
// made, and arming it again replaces the code.
void win32_fail_next(const std::string& function, DWORD code) {
  state().fail_next[function] = code;
}
