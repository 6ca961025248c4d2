// The MDI frame and the two status-line kinds, which share their layout,
// painting and window procedure and differ in how they are found.
#include "display/mdi/mdi_frame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "display/bridge/modal_events.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Keeps one process-wide MDI frame with its client window, and draws one-line status bars along
// the bottom of owner windows. The public status functions first look up a record in the list of
// their kind, by owner window or form number, and hand the result to a shared operation. Creation
// puts the record into its list, makes the window, then measures the font and places the bar,
// because the bar's height comes from the font. The window procedures go the other way, from
// window handle to record. Frame menu commands go to the form that owns the menu, or to built-in
// handling when none does.
constexpr const char* kModule = "graphics/win32/widgets/mdiframe";
constexpr DWORD kMdisAllChildStyles = 0x0001;
constexpr UINT kHelpContents = 3;

// ---- MDI frame ---------------------------------------------------------------------

struct Frame {
  // Set together with `client` once both windows exist; create_mdi_frame treats a non-null value
  // as already created.
  HWND frame = nullptr;
  HWND client = nullptr;
  // Form whose menu the frame shows and which receives its commands; 0 means the default menu is
  // in charge.
  int owner = 0;
  HMENU default_menu = nullptr;
};
Frame& fr() {
  static Frame f;
  return f;
}

std::int32_t mdi_app = 0;  // QORMDIAPP: canvas windows live in the MDI frame

HINSTANCE resources() { return GetModuleHandle("vkqorres"); }

// ---- status lines --------------------------------------------------------------------

struct StatusKind {
  // Each kind has its own list, so an owner window or form number is only compared with records of
  // the same kind.
  int list;
  // Copied into each record at creation; a lookup that meets a different value returns this mark
  // as its error status.
  std::int16_t mark;
  const char* cls;
  WNDPROC proc;
  // Selects the key for the duplicate check in create_status: form number when true, owner window
  // when false.
  bool form;
};

// Allocated by create_status and held as a raw pointer in the kind's list; remove_record unlinks
// and frees it.
struct StatusRecord {
  int form = 0;           // key of a form status line
  std::int16_t child_id = 0;
  HWND owner = nullptr;   // key of a drawing status line; the form's window otherwise
  HWND window = nullptr;
  HFONT font = nullptr;
  std::int16_t char_width = 0, text_height = 0;
  std::int16_t mark = 0;
};

const StatusKind& drawing_kind() {
  static const StatusKind k{kDrawingStatusList, kDrawingStatusMark, "DrawingStatusLine",
                            DrawingStatusLineWndProc, false};
  return k;
}
const StatusKind& form_kind() {
  static const StatusKind k{kFormStatusList, kFormStatusMark, "StatusLine", StatusLineWndProc, true};
  return k;
}

// Answers 1 with the record in `out`, 0 when nothing matches, or the kind's mark when the matching
// record carries a wrong one. `out` is null in every case but the first, so callers must compare
// with 1 and not just test for non-zero.
template <class Match>
DriverStatus find_status(const StatusKind& k, Match match, StatusRecord** out) {
  *out = nullptr;
  if (list_first(k.list) != 1) return 0;
  for (ListItem* i = list_head(k.list); i; i = i->next) {
    auto* r = static_cast<StatusRecord*>(i->object);
    if (!r || !match(*r)) continue;
    if (r->mark != k.mark) return k.mark;
    *out = r;
    return 1;
  }
  return 0;
}
DriverStatus by_owner(HWND owner, StatusRecord** out) {
  return find_status(drawing_kind(), [owner](const StatusRecord& r) { return r.owner == owner; }, out);
}
DriverStatus by_form(int form, StatusRecord** out) {
  return find_status(form_kind(), [form](const StatusRecord& r) { return r.form == form; }, out);
}
// The record of a status window, of either kind.
StatusRecord* by_window(HWND w, const StatusKind** kind) {
  // A record found with a wrong mark counts as not found here, and the search moves on to the next
  // kind.
  for (const StatusKind* k : {&drawing_kind(), &form_kind()}) {
    StatusRecord* r = nullptr;
    if (find_status(*k, [w](const StatusRecord& s) { return s.window == w; }, &r) == 1) {
      if (kind) *kind = k;
      return r;
    }
  }
  return nullptr;
}

// Frees the record even if it was not in the list, so `r` must not be used after the call.
void remove_record(const StatusKind& k, StatusRecord* r) {
  for (ListItem* i = list_first(k.list) == 1 ? list_head(k.list) : nullptr; i; i = i->next)
    if (i->object == r) {
      list_set_current(k.list, i);
      list_remove_current(k.list);
      // Leaving at once matters: the loop's step would otherwise read `next` from an item that has
      // just been removed.
      break;
    }
  std::unique_ptr<StatusRecord> owner(r);
}

// Without a font of its own the record gets the metrics of the device context's default font,
// which paint then also draws with. If no context is available the earlier measurements stay.
void measure_font(StatusRecord& r) {
  HDC dc = GetDC(r.window);
  if (!dc) return;
  HGDIOBJ old = r.font ? SelectObject(dc, r.font) : nullptr;
  TEXTMETRIC tm{};
  if (GetTextMetrics(dc, &tm)) {
    r.char_width = static_cast<std::int16_t>(tm.tmAveCharWidth);
    r.text_height = static_cast<std::int16_t>(tm.tmHeight);
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(r.window, dc);
}

// Uses the text height measured earlier, so measure_font has to run first. With an owner client
// area 600 high and text 16 high, the bar is 19 high and starts at 581.
DriverStatus layout(StatusRecord& r) {
  RECT c{};
  GetClientRect(r.owner, &c);
  const int h = r.text_height + 3;
  MoveWindow(r.window, 0, c.bottom - h, c.right - c.left, h, TRUE);
  return 1;
}

// An empty face or zero points keeps the current font and only measures again, without moving the
// bar. A real change also lays the bar out anew, since its height follows the font.
DriverStatus set_font(StatusRecord& r, const char* face, int points) {
  if (!face || !*face || points == 0) {
    measure_font(r);
    return 1;
  }
  HFONT f = create_bold_font(r.window, face, static_cast<std::int16_t>(points));
  // The old font is deleted only after the new one exists, so a failure leaves the record with a
  // font it can still use.
  if (!f) return 0;
  if (r.font) DeleteObject(r.font);
  r.font = f;
  SendMessage(r.window, WM_SETFONT, reinterpret_cast<WPARAM>(f), 0);
  measure_font(r);
  return layout(r);
}

// Answers 0 when the form or owner already has a bar. The record comes in by value as a template
// carrying key, owner and child id; mark, window and font are filled in here.
DriverStatus create_status(const StatusKind& k, StatusRecord proto, const char* face, int points,
                           const char* text) {
  register_class_once(kModule, k.cls, k.proc, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                GetSysColorBrush(COLOR_BTNFACE), nullptr);
  StatusRecord* existing = nullptr;
  if (k.form ? by_form(proto.form, &existing) == 1 : by_owner(proto.owner, &existing) == 1) return 0;
  if (list_first(k.list) != 1) {
    DriverStatus s = list_create(k.list);
    if (s != 1) return s;
  }
  std::unique_ptr<StatusRecord> rec(new (std::nothrow) StatusRecord(proto));
  if (!rec) return kNoMemory;
  rec->mark = k.mark;
  // Until the insert succeeds the unique_ptr owns the record and frees it on the early return;
  // afterwards the list's raw pointer keeps it reachable.
  DriverStatus s = list_insert(k.list, 1, rec.get());
  if (s != 1) return s;
  StatusRecord* r = rec.release();
  // Created with zero size, since the height is unknown until the font is measured. Messages sent
  // during this call find no record by window, because `window` is assigned only on return.
  r->window = CreateWindowEx(0, k.cls, text ? text : "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                             r->owner, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(r->child_id)),
                             GetModuleHandle(nullptr), nullptr);
  if (!r->window) {
    remove_record(k, r);
    return 0;
  }
  // The result is ignored on purpose of going on: if the font cannot be made, the next two lines
  // still measure the default font and place the bar.
  set_font(*r, face, points);
  measure_font(*r);
  return layout(*r);
}

// Also works without a record, which then means default font and a text height of 0. The whole
// client area is filled first because WM_ERASEBKGND paints nothing.
void paint(HWND w) {
  const StatusKind* kind = nullptr;
  StatusRecord* r = by_window(w, &kind);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(w, &ps);
  if (!dc) return;
  RECT c{};
  GetClientRect(w, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old_pen = SelectObject(dc, frame);
  MoveToEx(dc, c.left, c.top, nullptr);
  LineTo(dc, c.right, c.top);
  // Two rows above and one below the inner area are the 3 that layout adds to the text height. For
  // a bar 19 high, `in` runs from 2 to 18, exactly 16 for the text.
  RECT in{c.left + 1, c.top + 2, c.right - 1, c.bottom - 1};
  // Shadow on the left and top, highlight on the right and bottom, makes the field look sunken.
  SelectObject(dc, shadow);
  MoveToEx(dc, in.left, in.bottom, nullptr);
  LineTo(dc, in.left, in.top);
  LineTo(dc, in.right, in.top);
  SelectObject(dc, light);
  MoveToEx(dc, in.right, in.top + 1, nullptr);
  LineTo(dc, in.right, in.bottom);
  LineTo(dc, in.left + 1, in.bottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(w) ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
  HGDIOBJ old_font = nullptr;
  if (r && r->font && (!kind->form || r->font)) old_font = SelectObject(dc, r->font);
  const int h = r ? r->text_height : 0;
  int diff = in.bottom - in.top - h;
  // Centres the text vertically; when it is taller than the field, the clamp below pins it to the
  // top so that the bottom is cut and not the top.
  int y = in.top + (diff >= 0 ? diff / 2 : (diff - 1) / 2);
  if (y < in.top) y = in.top;
  char text[kMaxStatusText + 1] = {};
  // The size includes the terminator, so longer text is cut to kMaxStatusText characters; `n` does
  // not count the terminator.
  const int n = GetWindowText(w, text, sizeof text);
  TextOut(dc, 4, y, text, n);
  if (old_font) SelectObject(dc, old_font);
  // The pens must be out of the device context before they are deleted, since GDI does not delete
  // a selected pen.
  SelectObject(dc, old_pen);
  DeleteObject(frame);
  DeleteObject(shadow);
  DeleteObject(light);
  EndPaint(w, &ps);
}

LRESULT status_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_SETTEXT:
      // The default handler stores the text that paint later reads back with GetWindowText, so it
      // has to run before the repaint.
      DefWindowProc(w, message, wp, lp);
      [[fallthrough]];
    case WM_ENABLE:
      // Enabling changes the text colour, so both messages repaint at once. No erase is requested,
      // as paint covers the whole area.
      InvalidateRect(w, nullptr, FALSE);
      UpdateWindow(w);
      return 0;
    case WM_DESTROY:
    case WM_ERASEBKGND: return 0;
    case WM_PAINT: paint(w); return 0;
    case WM_GETFONT: {
      StatusRecord* r = by_window(w, nullptr);
      // WM_SETFONT is left to the default handler, so the record is the only place the font can be
      // answered from.
      return reinterpret_cast<LRESULT>(r ? r->font : nullptr);
    }
    default: return DefWindowProc(w, message, wp, lp);
  }
}

}  // namespace

// ---- MDI frame -------------------------------------------------------------------------

int frame_command_value(int command) {
  // Narrowing to 16 bits makes values above 32767 negative, and those pass through unchanged:
  // 40013 gives -25523. Values from 25001 to 32767 become small negatives, so 25001 gives -1 and
  // 25010 gives -10.
  const auto v = static_cast<std::int16_t>(command);
  return v > 25000 ? 25000 - v : v;
}

// Answers 1 also when MDI mode is off or the frame already exists, so success alone does not mean
// there is a frame; get_mdi_frame tells.
DriverStatus create_mdi_frame() {
  Frame& f = fr();
  if (!get_mdi_app() || f.frame) return 1;
  f.default_menu = LoadMenu(resources(), MAKEINTRESOURCE(115));
  register_class_once(kModule, "VKMDIClass", MDIFrameWndProc, 0, LoadIcon(nullptr, IDI_APPLICATION),
                reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_SCROLLBAR + 1)), "MainMenu");
  HWND frame = CreateWindowEx(0, "VKMDIClass", "QOR/TAVO", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700,
                              nullptr, f.default_menu, GetModuleHandle(nullptr), nullptr);
  if (!frame) return 0;
  RECT c{};
  GetClientRect(frame, &c);
  // The fourth popup of the default menu receives the list of open child windows, whose command
  // ids count up from 1.
  CLIENTCREATESTRUCT cs{GetSubMenu(f.default_menu, 3), 1};
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | kMdisAllChildStyles, 0, 0,
                               c.right, c.bottom, frame, nullptr, GetModuleHandle(nullptr), &cs);
  if (!client) {
    DestroyWindow(frame);
    return 0;
  }
  // Stored only now, so messages during creation see a null client and WM_SIZE skips moving it; a
  // failure above leaves both handles null.
  f.frame = frame;
  f.client = client;
  ShowWindow(frame, SW_SHOWDEFAULT);
  return 1;
}

DriverStatus close_mdi_frame() {
  Frame& f = fr();
  HWND frame = f.frame;
  // Cleared before DestroyWindow, so that code run by the destruction no longer sees the frame as
  // open.
  f.frame = f.client = nullptr;
  f.owner = 0;
  if (frame) DestroyWindow(frame);
  post_form_event(0, 0, 0);
  return 1;
}

// The form becomes command owner only once the menu is really attached; on failure the previous
// owner stays.
DriverStatus set_frame_menu(int form, HMENU menu) {
  if (!fr().frame || !SetMenu(fr().frame, menu)) return 0;
  fr().owner = form;
  return 1;
}

DriverStatus restore_frame_menu() {
  if (fr().frame) SetMenu(fr().frame, fr().default_menu);
  // With no owner, WM_COMMAND falls back to the frame's built-in commands.
  fr().owner = 0;
  return 1;
}

std::int32_t get_mdi_app() { return mdi_app; }
DriverStatus set_mdi_app(std::int32_t on) {
  mdi_app = on;
  return 1;
}

HWND get_mdi_frame() { return fr().frame; }
HWND get_mdi_client() { return fr().client; }
int get_menu_owner() { return fr().owner; }
void set_mdi_frame(HWND frame) { fr().frame = frame; }
void set_mdi_client(HWND client) { fr().client = client; }
void set_menu_owner(int form) { fr().owner = form; }

LRESULT MDIFrameWndProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  Frame& f = fr();
  switch (message) {
    case WM_DESTROY:
      // Covers a frame destroyed by some route other than close_mdi_frame, which has already
      // cleared these fields.
      if (f.frame == w) {
        f.frame = f.client = nullptr;
        f.owner = 0;
      }
      break;
    case WM_SIZE:
      if (f.client) {
        RECT c{};
        GetClientRect(w, &c);
        MoveWindow(f.client, 0, 0, c.right, c.bottom, TRUE);
      }
      // Returns without DefFrameProc, which would otherwise size the client window itself.
      return 1;
    case WM_CLOSE: close_mdi_frame(); return 0;
    case WM_COMMAND: {
      const int command = LOWORD(wp);
      if (f.owner) {
        // The form gets the converted command value, and the message still reaches DefFrameProc,
        // which handles the child window list.
        post_form_event(f.owner, frame_command_value(command), 1001);
        break;
      }
      switch (command) {
        case 1001: if (f.client) SendMessage(f.client, WM_MDICASCADE, 0, 0); break;
        case 1002: if (f.client) SendMessage(f.client, WM_MDITILE, 0, 0); break;
        case 4001: WinHelp(w, "", kHelpContents, 0); break;
        case 4002: run_dialog(w, 118, SimpleDlgProc); break;
        // Returns directly because the frame window is already destroyed and must not be passed to
        // DefFrameProc.
        case 40013: close_mdi_frame(); return 0;
        default: break;
      }
      break;
    }
    default: break;
  }
  return DefFrameProc(w, f.client, message, wp, lp);
}

INT_PTR SimpleDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  if (message == WM_INITDIALOG) {
    center_window(dialog);
    return 1;
  }
  // The system uses the low four bits of a WM_SYSCOMMAND value internally, so they are masked off
  // before comparing.
  if ((message == WM_COMMAND && LOWORD(wp) == IDOK) ||
      (message == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE)) {
    EndDialog(dialog, IDOK);
    return 1;
  }
  return 0;
}

// ---- status line operations ------------------------------------------------------------

namespace {
// `record` may be read only when `status` is 1; otherwise it is null.
struct Found {
  DriverStatus status;
  StatusRecord* record;
};
Found owner_line(HWND owner) {
  StatusRecord* r = nullptr;
  DriverStatus s = by_owner(owner, &r);
  return {s, r};
}
Found form_line(int form) {
  StatusRecord* r = nullptr;
  DriverStatus s = by_form(form, &r);
  return {s, r};
}
DriverStatus font_op(Found f, const char* face, int points) {
  return f.status == 1 ? set_font(*f.record, face, points) : f.status;
}
// A missing bar counts as success here, unlike in font_op and text_op, so an owner without one can
// still ask for layout.
DriverStatus layout_op(Found f) { return f.status == 1 ? layout(*f.record) : 1; }
DriverStatus text_op(Found f, const char* text) {
  if (f.status != 1) return f.status;
  if (!text) return 0;
  SetWindowText(f.record->window, text);
  return 1;
}
// The drawing status line destroys its window; a form's goes with the form.
DriverStatus destroy_op(const StatusKind& kind, Found f, bool destroy_window) {
  if (f.status != 1) return f.status;
  if (f.record->font) DeleteObject(f.record->font);
  // The handle is copied because remove_record frees the record. Removing it first also means that
  // messages sent during DestroyWindow find no record with the deleted font.
  HWND w = f.record->window;
  remove_record(kind, f.record);
  if (destroy_window && w) DestroyWindow(w);
  return 1;
}
StatusRecord proto_of(int form, HWND owner, int child_id) {
  StatusRecord p;
  p.form = form;
  p.owner = owner;
  p.child_id = static_cast<std::int16_t>(child_id);
  return p;
}
}  // namespace

DriverStatus create_drawing_status_line(HWND owner, int child_id, const char* face, int points,
                                        const char* text) {
  return create_status(drawing_kind(), proto_of(0, owner, child_id), face, points, text);
}
DriverStatus set_drawing_status_font(HWND owner, const char* face, int points) {
  return font_op(owner_line(owner), face, points);
}
DriverStatus layout_drawing_status_line(HWND owner) { return layout_op(owner_line(owner)); }
DriverStatus set_drawing_status_text(HWND owner, const char* text) {
  return text_op(owner_line(owner), text);
}
// Computed from the font with the same sum as layout, and 0 without a bar, so it can be subtracted
// from the owner's client height directly.
int drawing_status_height(HWND owner) {
  Found f = owner_line(owner);
  return f.status == 1 ? f.record->text_height + 3 : 0;
}
HWND drawing_status_window(HWND owner) {
  Found f = owner_line(owner);
  return f.status == 1 ? f.record->window : nullptr;
}
DriverStatus destroy_drawing_status_line(HWND owner) {
  return destroy_op(drawing_kind(), owner_line(owner), true);
}
LRESULT DrawingStatusLineWndProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  return status_proc(w, message, wp, lp);
}

DriverStatus create_form_status_line(HWND owner, int form, int child_id, const char* face,
                                     int points, const char* text) {
  return create_status(form_kind(), proto_of(form, owner, child_id), face, points, text);
}
DriverStatus set_status_font(int form, const char* face, int points) {
  return font_op(form_line(form), face, points);
}
DriverStatus layout_status_line(int form) { return layout_op(form_line(form)); }
DriverStatus set_status_text(int form, const char* text) { return text_op(form_line(form), text); }
// Measures the actual window, unlike the drawing variant, and answers 0 if the bar or its window
// is gone.
int status_line_height(int form) {
  Found f = form_line(form);
  RECT w{};
  if (f.status != 1 || !GetWindowRect(f.record->window, &w)) return 0;
  return w.bottom - w.top;
}
int status_line_control_id(int form) {
  Found f = form_line(form);
  return f.status == 1 ? f.record->child_id : -1;
}
DriverStatus destroy_status_line(int form) { return destroy_op(form_kind(), form_line(form), false); }
LRESULT StatusLineWndProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  return status_proc(w, message, wp, lp);
}

}  // namespace display
