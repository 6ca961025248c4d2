// Tool bars of forms: one record per form in driver list 10, the window
// class "Toolbar" and its painting.
#include "display/widgets/toolbar.h"

#include <memory>
#include <new>

#include "display/widgets/forms.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Gives a form a strip along its top edge and paints it. A ToolbarRecord links the form, its
// window and the bar's window; the functions called with a form number find the record by form,
// and the window procedure finds it by window. toolbar_create refuses a second bar for the same
// form and leaves the final width to toolbar_layout.
constexpr const char* kModule = "graphics/win32/widgets/toolbar";
constexpr const char* kClassName = "Toolbar";

// Reports 0 when the list has not been created yet, the same as when no record matches.
template <class Match>
DriverStatus find_toolbar(Match match, ToolbarRecord** out) {
  if (!list_find(kToolbarList)) return 0;
  return find_list_object<ToolbarRecord>(kToolbarList, &ToolbarRecord::mark, kToolbarMark, match,
                                         out);
}

DriverStatus find_toolbar_of(int form, ToolbarRecord** out) {
  return find_toolbar([form](const ToolbarRecord& r) { return r.form == form; }, out);
}

// Takes the record off the list before deleting it, so the list does not keep a dangling pointer.
void remove_record(ToolbarRecord* r) {
  list_remove_object(kToolbarList, r);
  std::unique_ptr<ToolbarRecord> owner(r);
}

}  // namespace

// Order matters here: the class must exist before the window is made, and the record is listed
// first so that toolbar_layout can find it by form at the end.
DriverStatus toolbar_create(int form, std::int16_t id, std::int16_t height) {
  register_class_once(kModule, kClassName, ToolbarWndProc, CS_GLOBALCLASS | CS_DBLCLKS |
                      CS_HREDRAW | CS_VREDRAW, nullptr, GetSysColorBrush(COLOR_BTNFACE), nullptr,
                      236);
  ToolbarRecord* existing = nullptr;
  if (find_toolbar_of(form, &existing) == 1) return 0;
  HWND fw = nullptr;
  DriverStatus s = get_form_window_and_list(form, &fw, nullptr);
  if (s != 1) return s;
  std::unique_ptr<ToolbarRecord> r(new (std::nothrow) ToolbarRecord);
  if (!r) return kNoMemory;
  r->form = form;
  r->id = id;
  r->height = height;
  r->form_window = fw;
  // Kept as a plain pointer because ownership moves to the list in the next call.
  ToolbarRecord* t = r.get();
  if ((s = list_append_owned(kToolbarList, std::move(r))) != 1) return s;
  // Width 0 is a placeholder that toolbar_layout replaces with the form's client width.
  t->window = CreateWindow(kClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, height, fw,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                           GetModuleHandle(nullptr), nullptr);
  if (!t->window) {
    // Without this a later toolbar_create would find the record and refuse the form.
    remove_record(t);
    return 0;
  }
  return toolbar_layout(form);
}

// Fits the bar to the form's present client width and keeps its height. It reads the size at the
// time of the call, so it has to run again after the form is resized.
DriverStatus toolbar_layout(int form) {
  ToolbarRecord* t = nullptr;
  DriverStatus s = find_toolbar_of(form, &t);
  if (s != 1) return s;
  RECT c{};
  GetClientRect(t->form_window, &c);
  MoveWindow(t->window, 0, 0, c.right - c.left, t->height, TRUE);
  return 1;
}

// Sets the id to -1 when there is no bar, whereas toolbar_get_window leaves its output unchanged.
DriverStatus toolbar_get_id(int form, std::int16_t* id) {
  ToolbarRecord* t = nullptr;
  DriverStatus s = find_toolbar_of(form, &t);
  if (id) *id = s == 1 ? t->id : -1;
  return s;
}

DriverStatus toolbar_get_window(int form, HWND* window) {
  ToolbarRecord* t = nullptr;
  DriverStatus s = find_toolbar_of(form, &t);
  if (s == 1 && window) *window = t->window;
  return s;
}

// With flag 0 the answer is 0 without a lookup; otherwise it tells whether the form has a bar.
DriverStatus toolbar_check(int form, int flag) {
  if (flag == 0) return 0;
  ToolbarRecord* t = nullptr;
  return find_toolbar_of(form, &t);
}

// Removes the record only; the window is not destroyed here.
DriverStatus toolbar_destroy(int form) {
  ToolbarRecord* t = nullptr;
  DriverStatus s = find_toolbar_of(form, &t);
  if (s == 1) remove_record(t);
  return s;
}

LRESULT ToolbarWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT: {
      ToolbarRecord* t = nullptr;
      if (find_toolbar([window](const ToolbarRecord& r) { return r.window == window; }, &t) != 1)
        return 0;
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      RECT c{};
      GetClientRect(window, &c);
      // Made anew at each paint, so the bar follows a change of the system colours.
      HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(dc, &c, face);
      DeleteObject(face);
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
      if (pen) {
        HGDIOBJ old = SelectObject(dc, pen);
        for (LONG y : {c.bottom, c.bottom - 1}) {
          MoveToEx(dc, c.left, y, nullptr);
          LineTo(dc, c.right, y);
        }
        // The old pen goes back before the new one is deleted, since a pen must not be deleted
        // while selected into a device context.
        SelectObject(dc, old);
      }
      EndPaint(window, &ps);
      if (pen) DeleteObject(pen);
      return 0;
    }
    case WM_DESTROY:
    // No erasing is done here, as WM_PAINT fills the whole client area itself; doing both would
    // add flicker.
    case WM_ERASEBKGND: return 0;
    default: return DefWindowProc(window, message, wp, lp);
  }
}

}  // namespace display
