// The system's control classes (button, static, edit, list box, scroll
// bar), dialogs built from the resource library's templates (modal and
// modeless), and the MDI client with its frame and child defaults.
#include <algorithm>
#include <cstring>

#include "vkqorres/resources.h"
#include "win32/internal.h"

namespace w32 {
namespace {

// Runs the built-in controls, dialogs and MDI windows on top of the Window records that handles
// resolve to. One window procedure picks a handler by the lower-cased class name; handlers change
// the record first and then report to the parent with WM_COMMAND. Dialogs are built hidden, get
// their procedure once their controls exist, and are shown after WM_INITDIALOG. A modal dialog
// then runs its own message loop until its record is marked ended or is gone. Messages can destroy
// windows, so code that goes on after sending one looks the handle up again.
bool iequal(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// The message is sent, not posted, so the parent's handler has finished on return and may have
// destroyed the control. The low word of wParam carries the control id and the high word the code.
void notify_parent(HWND h, UINT code) {
  Window* w = window(h);
  if (w && w->parent) {
    HWND parent = w->parent;
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(h));
  }
}

LRESULT button_message(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD type = w.style & BS_TYPEMASK;
  switch (msg) {
    case BM_GETCHECK: return w.check;
    // Stores the state as given: no notification goes out and sibling radio buttons stay as they
    // are. CheckRadioButton therefore sets each button of its range itself.
    case BM_SETCHECK:
      w.check = static_cast<int>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      // A disabled button swallows the click: no state change and no BN_CLICKED.
      if (!w.enabled) return 0;
      if (type == BS_AUTOCHECKBOX) w.check = !w.check;
      // The sweep clears the auto radio buttons among the parent's children, this one included, so
      // its own check has to be set after the loop.
      if (type == BS_AUTORADIOBUTTON && w.parent) {
        for (HWND k : window(w.parent)->children)
          if (Window* s = window(k); s && iequal(s->cls, "button") &&
                                     (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            s->check = 0;
        w.check = 1;
      }
      // Sent after the state has changed, so a parent that asks with BM_GETCHECK while handling
      // the click gets the new value.
      notify_parent(h, BN_CLICKED);
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// Items keep the order in which they were added, and rows are 16 pixels high with the first at the
// top edge. paint_control draws by the same 16, so the two have to change together.
LRESULT listbox_message(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  int count = static_cast<int>(w.items.size());
  switch (msg) {
    case LB_ADDSTRING:
      w.items.push_back(text_of(reinterpret_cast<const char*>(lp)));
      InvalidateRect(h, nullptr, TRUE);
      // count was taken before the item was added, so it is the new item's index: the fourth
      // string returns 3.
      return count;
    case LB_RESETCONTENT:
      w.items.clear();
      w.cursel = -1;
      w.caret = 0;
      return 0;
    case LB_SETCURSEL:
      // An index of -1 is the regular way to clear the selection and returns 0. Other values out
      // of range clear it too but return LB_ERR.
      if (static_cast<int>(wp) >= count || static_cast<int>(wp) < 0) {
        w.cursel = -1;
        return static_cast<int>(wp) == -1 ? 0 : LB_ERR;
      }
      w.cursel = w.caret = static_cast<int>(wp);
      return w.cursel;
    case LB_GETCURSEL: return w.cursel < 0 ? LB_ERR : w.cursel;
    case LB_GETCARETINDEX: return w.caret;
    case LB_GETCOUNT: return count;
    case LB_GETTEXTLEN:
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return LB_ERR;
      return static_cast<LRESULT>(w.items[wp].size());
    case LB_GETTEXT: {
      if (static_cast<int>(wp) < 0 || static_cast<int>(wp) >= count) return LB_ERR;
      // The caller's buffer must hold LB_GETTEXTLEN + 1 characters.
      char* out = reinterpret_cast<char*>(lp);
      if (!out) return LB_ERR;
      // The extra byte is the terminating zero; the returned length leaves it out.
      std::memcpy(out, w.items[wp].c_str(), w.items[wp].size() + 1);
      return static_cast<LRESULT>(w.items[wp].size());
    }
    case LB_FINDSTRINGEXACT: {
      // Searches after the start index, wrapping; letters compared without case.
      std::string want = text_of(reinterpret_cast<const char*>(lp));
      // An index of -1 searches from the top.
      int start = static_cast<int>(static_cast<std::intptr_t>(wp));
      for (int n = 0; n < count; ++n) {
        // With start 1 and four items the order is 2, 3, 0, 1, so the start item is tried last. An
        // empty list never enters the loop, so there is no division by zero.
        int i = ((start < 0 ? 0 : start + 1) + n) % count;
        if (iequal(w.items[i], want)) return i;
      }
      return LB_ERR;
    }
    case LB_SETHORIZONTALEXTENT: return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The high word of lParam is y: a click at y = 35 falls in row 2. Clicks below the last item
      // change nothing.
      int row = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp))) / 16;
      if (row >= 0 && row < count) {
        w.cursel = w.caret = row;
        // The selection is stored first, so the parent can ask for it while it handles the
        // notification, which goes out only for a list with LBS_NOTIFY.
        if (w.style & LBS_NOTIFY) notify_parent(h, msg == WM_LBUTTONDOWN ? LBN_SELCHANGE : LBN_DBLCLK);
      }
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// Editing happens at the end of the text alone: a character is appended, backspace takes off the
// last one.
LRESULT edit_message(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case EM_LIMITTEXT:
      w.limit = static_cast<int>(wp);
      return 0;
    case WM_CHAR:
      if (wp == VK_BACK) {
        if (!w.text.empty()) w.text.pop_back();
      } else if (wp >= 32 && (w.limit == 0 || static_cast<int>(w.text.size()) < w.limit)) {
        w.text += static_cast<char>(wp);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

LRESULT mdi_client_message(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace

// Class names are matched in lower case because windows may be created with them in any case.
// Classes without a handler here, such as Static or the dialog class, get the default procedure.
LRESULT control_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = window(h);
  if (!w) return 0;
  std::string c = lower(w->cls);
  if (c == "button") return button_message(h, *w, msg, wp, lp);
  if (c == "listbox") return listbox_message(h, *w, msg, wp, lp);
  if (c == "edit") return edit_message(h, *w, msg, wp, lp);
  if (c == "mdiclient") return mdi_client_message(h, *w, msg, wp, lp);
  return DefWindowProc(h, msg, wp, lp);
}

// Controls draw a face, a frame and their text in the system font.
void paint_control(HWND h, HDC d) {
  Window* w = window(h);
  if (!w) return;
  RECT r;
  r = client_rect(h);
  std::string c = lower(w->cls);
  // An owner-drawn button is painted wholly by its parent. The structure lives on this stack
  // frame, so the parent may use it only while it handles the message.
  if (c == "button" && (w->style & BS_TYPEMASK) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di{ODT_BUTTON, static_cast<UINT>(w->id), 0, ODA_DRAWENTIRE, 0, h, d, r, 0};
    if (w->parent) SendMessage(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&di));
    return;
  }
  SetBkMode(d, TRANSPARENT);
  SetTextColor(d, sys_colour(w->enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  std::string text = w->text;
  // Works on a copy, so the window keeps its real text; one star stands for each byte.
  if (c == "edit" && (w->style & ES_PASSWORD)) text.assign(text.size(), '*');
  if (c == "button" || c == "edit" || c == "listbox") FrameRect(d, &r, sys_brush(COLOR_WINDOWFRAME));
  if (c == "button" && ((w->style & BS_TYPEMASK) == BS_CHECKBOX ||
                        (w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX ||
                        (w->style & BS_TYPEMASK) == BS_RADIOBUTTON ||
                        (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) && w->check) {
    RECT mark{2, 2, 10, 10};
    FillRect(d, &mark, sys_brush(COLOR_BTNTEXT));
  }
  // Item i starts at y = 16 * i. The selection bar is filled before the text is drawn, and the
  // transparent background mode keeps the bar visible behind the letters.
  if (c == "listbox") {
    for (size_t i = 0; i < w->items.size(); ++i) {
      if (static_cast<int>(i) == w->cursel) {
        RECT sel{1, static_cast<LONG>(i) * 16, r.right - 1, static_cast<LONG>(i + 1) * 16};
        FillRect(d, &sel, sys_brush(COLOR_BTNSHADOW));
      }
      TextOut(d, 2, static_cast<int>(i) * 16, w->items[i].c_str(),
              static_cast<int>(w->items[i].size()));
    }
    return;
  }
  TextOut(d, 2, 2, text.c_str(), static_cast<int>(text.size()));
}

void register_builtin_classes() {
  auto& classes = state().classes;
  // The classes are registered together, so finding one is taken as proof that the rest are there;
  // a second call does nothing.
  if (classes.count("button")) return;
  // Named as the system reports them (GetClassName); found without case.
  for (const char* name : {"Button", "Static", "Edit", "ListBox", "ScrollBar", "MDIClient",
                           "#32770"}) {
    WindowClass c;
    c.name = name;
    c.proc = control_proc;
    // Without CS_DBLCLKS a list box would get no WM_LBUTTONDBLCLK and could not report LBN_DBLCLK.
    c.style = std::string(name) == "ListBox" ? CS_DBLCLKS : 0;
    c.background = sys_brush(std::string(name) == "MDIClient" ? COLOR_BTNSHADOW
                             : std::string(name) == "Edit" || std::string(name) == "ListBox"
                                 ? COLOR_WINDOW
                                 : COLOR_BTNFACE);
    classes[lower(name)] = c;
  }
}

namespace {

// Dialog units to pixels by the base units of the template's font.
int base_x(const vkqorres::Dialog&) { return 8; }
// GetDialogBaseUnits and MapDialogRect use the same 8 and 16 as literals, so a change here has to
// be made there as well.
int base_y(const vkqorres::Dialog&) { return 16; }

HWND build_dialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param,
                  bool modal) {
  // Templates are known by number, passed in the pointer itself. A value above 0xFFFF is a real
  // string and finds no template.
  std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  const vkqorres::Dialog* t =
      is_resource_module(instance) && id <= 0xFFFF ? vkqorres::dialog(static_cast<int>(id)) : nullptr;
  if (!t) return fail<HWND>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  int bx = base_x(*t), by = base_y(*t);
  // A template of 200 by 100 units gives a client area of 400 by 200 pixels. AdjustWindowRect then
  // adds the frame, so the outer size w by h is larger.
  RECT r{0, 0, t->cx * bx / 4, t->cy * by / 8};
  AdjustWindowRect(&r, t->style, FALSE);
  int w = r.right - r.left, h = r.bottom - r.top;
  // WS_VISIBLE is held back so that the dialog does not show before its controls are made and
  // initialised. It is centred on the 1024 by 768 screen that GetDeviceCaps reports.
  HWND d = CreateWindowEx(0, "#32770", t->caption.c_str(), t->style & ~WS_VISIBLE,
                          (1024 - w) / 2, (768 - h) / 2, w, h, nullptr, nullptr, instance,
                          nullptr);
  if (!d) return nullptr;
  Window* dw = window(d);
  dw->dialog = true;
  dw->modal = modal;
  dw->longs[-8 /* owner */] = reinterpret_cast<LONG_PTR>(parent);
  // One font is made for the dialog and handed to its controls by WM_SETFONT.
  HFONT font = CreateFont(-t->font_size * 2, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                          t->font.c_str());
  for (const auto& item : t->items) {
    HWND c = CreateWindowEx(0, item.cls.c_str(), item.text.c_str(), item.style | WS_CHILD,
                            item.x * bx / 4, item.y * by / 8, item.cx * bx / 4, item.cy * by / 8,
                            d, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)),
                            instance, nullptr);
    if (c) SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  // Attached after the controls are made, so when WM_INITDIALOG reaches the procedure, GetDlgItem
  // can already find them.
  window(d)->dlgproc = proc;
  HWND first = nullptr;
  for (HWND k : window(d)->children)
    if (window(k)->style & WS_TABSTOP) {
      first = k;
      break;
    }
  // A result of zero means that the procedure has placed the focus itself, so it is left alone.
  if (SendMessage(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first)
    SetFocus(first);
  // The procedure may have destroyed the dialog during WM_INITDIALOG; its handle must then not be
  // handed out.
  if (!window(d)) return nullptr;
  // A modal dialog is shown whatever its template says, since its caller waits on it. A modeless
  // one without WS_VISIBLE stays hidden until the caller shows it.
  if (modal || (t->style & WS_VISIBLE)) ShowWindow(d, SW_SHOW);
  return d;
}

// The front of the child list is the topmost child and counts as the active one, so WM_MDIACTIVATE
// needs only to raise a window.
HWND mdi_active(Window& client) {
  return client.children.empty() ? nullptr : client.children.front();
}

LRESULT mdi_client_message(HWND h, Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MDICREATE: {
      auto* mc = reinterpret_cast<MDICREATESTRUCT*>(lp);
      if (!mc) return 0;
      // These styles are added to whatever the caller asked for, so an MDI child cannot be created
      // hidden or without a caption.
      DWORD style = mc->style | WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;
      HWND child = CreateWindowEx(WS_EX_MDICHILD, mc->szClass, mc->szTitle, style, mc->x, mc->y,
                                  mc->cx, mc->cy, h, nullptr, nullptr,
                                  reinterpret_cast<void*>(mc->lParam));
      if (child) SetFocus(child);
      return reinterpret_cast<LRESULT>(child);
    }
    case WM_MDIDESTROY: DestroyWindow(reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(wp);
      if (window(child)) SetWindowPos(child, HWND_TOP(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return 0;
    }
    case WM_MDIGETACTIVE: return reinterpret_cast<LRESULT>(mdi_active(w));
    case WM_MDICASCADE: {
      // Back to front, each 22 pixels below and right of the one behind.
      RECT c;
      c = client_rect(h);
      // The list runs from front to back, so the copy is reversed. With three children the offsets
      // are 0, 22 and 44, and the topmost gets 44, which keeps the captions behind it in view.
      std::vector<HWND> kids(w.children.rbegin(), w.children.rend());
      int step = 0;
      for (HWND k : kids) {
        SetWindowPos(k, nullptr, 22 * step, 22 * step, c.right * 2 / 3, c.bottom * 2 / 3,
                     SWP_NOZORDER);
        ++step;
      }
      return 1;
    }
    case WM_MDITILE: {
      // Stacked as horizontal bands of equal height.
      RECT c;
      c = client_rect(h);
      std::vector<HWND> kids = window(h)->children;
      int n = static_cast<int>(kids.size());
      // Heights are differences of rounded edges, so no gap is left: three children in 100 pixels
      // start at 0, 33 and 66 and are 33, 33 and 34 high.
      for (int i = 0; i < n; ++i)
        SetWindowPos(kids[i], nullptr, 0, c.bottom * i / n, c.right,
                     c.bottom * (i + 1) / n - c.bottom * i / n, SWP_NOZORDER);
      return 1;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace
}  // namespace w32

using namespace w32;

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return FALSE;
  SendMessage(b, BM_SETCHECK, check, 0);
  return TRUE;
}

// A control that does not exist reads as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b ? static_cast<UINT>(SendMessage(b, BM_GETCHECK, 0, 0)) : 0;
}

// Ids without a control are skipped, and an id outside first to last leaves the whole range
// unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int id) {
  for (int i = first; i <= last; ++i)
    if (HWND b = GetDlgItem(dialog, i)) SendMessage(b, BM_SETCHECK, i == id, 0);
  return TRUE;
}

// Returns -1 when no dialog could be built, the value given to EndDialog when it ended that way,
// and 0 when the dialog was destroyed without it.
INT_PTR DialogBoxParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc,
                       LPARAM param) {
  if (failing("DialogBox")) return -1;
  HWND d = build_dialog(instance, name, parent, proc, param, true);
  if (!d) return -1;
  // A parent that was already disabled, for instance by an outer dialog, is left alone here and is
  // not enabled by mistake at the end.
  bool parent_enabled = parent && IsWindowEnabled(parent);
  if (parent_enabled) EnableWindow(parent, FALSE);
  MSG m;
  // The handle is resolved on each turn because a dispatched message may have destroyed the
  // dialog.
  while (window(d) && !window(d)->ended) {
    GetMessage(&m, nullptr, 0, 0);
    // Keyboard handling of the dialog comes first; a message it has used must not be dispatched a
    // second time.
    if (!IsDialogMessage(d, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Read before DestroyWindow, which takes the record away.
  INT_PTR result = window(d) ? window(d)->result : 0;
  // The parent is enabled before the dialog is destroyed, so that it can take the activation back.
  if (parent_enabled && window(parent)) EnableWindow(parent, TRUE);
  if (window(d)) DestroyWindow(d);
  return result;
}

INT_PTR DialogBox(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc) {
  return DialogBoxParam(instance, name, parent, proc, 0);
}

// Runs no message loop and leaves the parent enabled; the caller's own loop serves the dialog.
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc,
                       LPARAM param) {
  if (failing("CreateDialog")) return nullptr;
  return build_dialog(instance, name, parent, proc, param, false);
}

HWND CreateDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc) {
  return CreateDialogParam(instance, name, parent, proc, 0);
}

// Marks and hides the dialog but does not destroy it: DialogBoxParam sees the mark once the
// current message returns, then destroys the window. Called from WM_INITDIALOG, it keeps the modal
// loop from starting. A modeless dialog is just hidden and remains the caller's to destroy.
BOOL EndDialog(HWND d, INT_PTR result) {
  Window* w = window(d);
  if (!w || !w->dialog) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  w->ended = true;
  w->result = result;
  ShowWindow(d, SW_HIDE);
  return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELPARAM(8, 16); }

// Ten units become 20 pixels in either direction, the same scale that build_dialog uses.
BOOL MapDialogRect(HWND d, RECT* r) {
  if (!window(d) || !r) return FALSE;
  r->left = r->left * 8 / 4;
  r->right = r->right * 8 / 4;
  r->top = r->top * 16 / 8;
  r->bottom = r->bottom * 16 / 8;
  return TRUE;
}

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The client window fills the frame's client area at every size change.
    case WM_SIZE:
      if (window(client)) {
        RECT c;
        c = client_rect(frame);
        MoveWindow(client, 0, 0, c.right, c.bottom, TRUE);
      }
      return 0;
    case WM_COMMAND:
      if (Window* cw = window(client))
        if (HWND active = mdi_active(*cw); active && LOWORD(wp) >= 0xF000)
          return SendMessage(active, WM_SYSCOMMAND, wp, lp);
      return 0;
    default: return DefWindowProc(frame, msg, wp, lp);
  }
}

// Closing goes through the client window as WM_MDIDESTROY, so the client is the one that destroys
// its child. A window without a parent falls back to the default.
LRESULT DefMDIChildProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    if (Window* win = window(w); win && win->parent) {
      SendMessage(win->parent, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
      return 0;
    }
  }
  return DefWindowProc(w, msg, wp, lp);
}

BOOL TranslateMDISysAccel(HWND, MSG*) { return FALSE; }
