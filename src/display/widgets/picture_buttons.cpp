// Picture buttons and icon controls.
#include "display/widgets/picture_buttons.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "display/bridge/bitmaps.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/bridge/list_buttons.h"
#include "display/canvas/palette.h"
#include "display/widgets/widget_fonts.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// These two paths are passed to report_api_error with a number for the failing call, so a report
// says whether the button or the icon code raised it.
constexpr const char* kPictureModule = "graphics/win32/widgets/picbtn";
constexpr const char* kIconModule = "graphics/win32/widgets/iconctrl";

// Deletes the record's bitmap, removes the record from its list and frees it.
template <class T>
void free_picture_record(int list, T* r) {
  if (r->bitmap) DeleteObject(r->bitmap);
  // The record has to leave the list before it is freed, or the list would keep a dangling
  // pointer. The unique_ptr below takes ownership back and deletes the record on return, so the
  // caller's r is dead afterwards.
  list_remove_object(list, r);
  std::unique_ptr<T> owned(r);
}

// Shrinks a rectangle by the same margin on all four sides: {0,0,38,22} by 3 gives {3,3,35,19}.
// There is no check for size, so a side shorter than twice the margin comes out inverted.
RECT inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void release(const char* module, HWND w, HDC dc, int line) {
  if (!ReleaseDC(w, dc)) report_api_error(module, line, "ReleaseDC", GetLastError());
}

// A missing list gives 0, while a search of an existing list that ends with 0 is turned into
// kEndOfList. Only 1 means that record was set, which is what the callers test for.
template <class Match>
DriverStatus find_button(Match match, PictureButtonRecord** record) {
  if (!list_find(kPictureButtonList)) return 0;
  DriverStatus s = find_list_object(kPictureButtonList, &PictureButtonRecord::tag,
                                    kPictureButtonTag, match, record);
  return s == 0 ? kEndOfList : s;
}

template <class Match>
DriverStatus find_icon(Match match, IconControlRecord** record) {
  return find_list_object(kIconControlList, &IconControlRecord::tag, kIconControlTag, match, record);
}

// Draws the icon record's picture on its form window.
void draw_icon_picture(IconControlRecord& r, HDC dc) {
  // GDI shows the set bits of a monochrome bitmap in the DC's background colour, so the button
  // face colour lets such a picture blend into the form. The old colour is put back at the end.
  const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  if (r.kind == 0) {
    // DrawIcon uses only the top left corner and draws at the system icon size; the right and
    // bottom of the rectangle matter for bitmaps alone.
    DrawIcon(dc, r.rect.left, r.rect.top, r.icon);
  } else {
    blit_bitmap(dc, r.bitmap, r.rect);
  }
  SetBkColor(dc, old);
}

// Erases by drawing a filled rectangle whose outline and interior both have the button face
// colour. A record with an empty name is skipped, so the call must come before the name is
// replaced.
void clear_icon_rect(IconControlRecord& r, const RECT& rect) {
  if (r.name.empty()) return;
  HDC dc = nullptr;
  if (get_window_dc(r.form_window, &dc) != 1) return;
  HPALETTE old_palette = nullptr;
  select_palette(dc, &old_palette);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Rectangle outlines with the current pen, so without a pen in the face colour a visible border
  // would stay behind.
  HPEN pen = CreatePen(PS_SOLID, 1, face);
  if (!pen) report_api_error(kIconModule, 719, "CreatePen", GetLastError());
  HBRUSH brush = CreateSolidBrush(face);
  if (!brush) report_api_error(kIconModule, 721, "CreateSolidBrush", GetLastError());
  HPEN old_pen = nullptr;
  HBRUSH old_brush = nullptr;
  if (pen) select_pen(dc, pen, &old_pen);
  if (brush) select_brush(dc, brush, &old_brush);
  if (!Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom))
    report_api_error(kIconModule, 731, "Rectangle", GetLastError());
  if (pen) {
    // The old pen goes back into the DC first because GDI objects must not be deleted while
    // selected; the brush below follows the same order.
    restore_pen(dc, old_pen);
    DeleteObject(pen);
  }
  if (brush) {
    restore_brush(dc, old_brush);
    DeleteObject(brush);
  }
  release_window_dc(r.form_window, dc);
}

// Loads the picture named in the record, fits the rectangle and the control to it, and draws it.
// An empty name succeeds without doing anything. If loading fails the record itself is destroyed
// and 0 returned, so callers must not touch r after a result other than 1.
DriverStatus load_and_draw(IconControlRecord& r) {
  if (r.name.empty()) return 1;
  HDC dc = nullptr;
  DriverStatus s = get_window_dc(r.form_window, &dc);
  if (s != 1) return s;
  if (r.bitmap) {
    DeleteObject(r.bitmap);
    // Cleared so that a failed load, which ends in icon_control_destroy, does not delete the same
    // bitmap twice.
    r.bitmap = nullptr;
  }
  HWND control = nullptr;
  get_control_window(r.form, r.id, &control);
  get_child_window_rect(control, &r.rect);
  int w = 0, h = 0;
  if (r.kind == 0) s = extract_window_icon(r.form_window, r.name.c_str(), &r.icon);
  else if (r.kind == 1) s = load_bmp_file(dc, r.name.c_str(), &r.bitmap, &w, &h);
  else s = read_bitmap_file(r.name.c_str(), &r.bitmap, &w, &h);
  if (s != 1) {
    // The DC is released first because the window handle is read from r, which the next call
    // frees.
    release_window_dc(r.form_window, dc);
    icon_control_destroy(r.form, r.id);
    return 0;
  }
  // Bitmaps set the size: a 64 by 48 picture in a control at (100,50) gives {100,50,164,98}. An
  // icon keeps the control's current rectangle.
  if (r.kind != 0) {
    r.rect.right = r.rect.left + w;
    r.rect.bottom = r.rect.top + h;
  }
  draw_icon_picture(r, dc);
  release_window_dc(r.form_window, dc);
  // r.rect already holds the new size here, so icon_control_relayout sees no change if the control
  // ends up exactly there.
  if (control) move_window(control, r.rect);
  return 1;
}

}  // namespace

// Loads the picture, works out the face and picture rectangles, and puts a new record in the list.
// Both the form window and the control must already exist, since the record keeps their handles.
DriverStatus picture_button_load(int form, std::int16_t id, const char* file, int format) {
  if (!list_find(kPictureButtonList) && list_create(kPictureButtonList) != 1) return kNoMemory;
  HWND fw = nullptr, button = nullptr;
  DriverStatus s = get_form_window(form, &fw);
  if (s != 1) return s;
  if ((s = get_control_window(form, id, &button)) != 1) return s;
  HDC dc = GetDC(fw);
  if (!dc) report_api_error(kPictureModule, 268, "GetDC", GetLastError());
  HBITMAP bitmap = nullptr;
  int w = 0, h = 0;
  s = format == 0 ? load_bmp_file(dc, file, &bitmap, &w, &h) : read_bitmap_file(file, &bitmap, &w, &h);
  if (s != 1) {
    if (dc) release(kPictureModule, fw, dc, 305);
    return s;
  }
  auto r = std::make_unique<PictureButtonRecord>();
  get_client_rect(button, &r->face);
  // A .bmp picture is given the button's face less a 3 pixel margin, whatever its own size; the
  // other formats keep their size, and the button is changed to suit them below.
  r->picture = format == 0 ? inset(r->face, 3)
                           : RECT{r->face.left + 3, r->face.top + 3, r->face.left + 3 + w,
                                  r->face.top + 3 + h};
  if (dc) release(kPictureModule, fw, dc, 305);
  if (format != 0) {
    RECT at{};
    get_child_window_rect(button, &at);
    // The margin of 3 on both sides adds 6: a 32 by 16 picture makes a 38 by 22 button. The face
    // is then read again, because the resize made the earlier rectangles stale.
    MoveWindow(button, at.left, at.top, w + 6, h + 6, TRUE);
    get_client_rect(button, &r->face);
    r->picture = inset(r->face, 3);
  }
  r->id = id;
  r->form = form;
  r->bitmap = bitmap;
  r->form_window = fw;
  r->window = button;
  if ((s = list_insert(kPictureButtonList, 1, r.get())) != 1) {
    // The record holds a plain handle, so its destructor would not delete the bitmap; the record
    // itself is freed by the unique_ptr.
    DeleteObject(bitmap);
    return s;
  }
  // From here the list holds the record, until free_picture_record takes it back.
  r.release();
  return 1;
}

DriverStatus picture_button_load_bmp(int form, std::int16_t id, const char* file) {
  return picture_button_load(form, id, file, 0);
}

DriverStatus picture_button_load_xbm(int form, std::int16_t id, const char* file) {
  return picture_button_load(form, id, file, 1);
}

DriverStatus find_picture_button(HWND button, PictureButtonRecord** record) {
  return find_button([button](const PictureButtonRecord& r) { return r.window == button; }, record);
}

// Paints through its own DC for the button; the one passed in is not used. The pressed state lives
// in the record, and a toggle of 1 flips it before anything is drawn, so other calls repaint the
// state as it was.
DriverStatus picture_button_draw(HWND button, HDC, int enabled, int focused, int toggle) {
  HDC dc = GetDC(button);
  if (!dc) {
    report_api_error(kPictureModule, 67, "GetDC", GetLastError());
    return 0;
  }
  PictureButtonRecord* r = nullptr;
  DriverStatus s = find_picture_button(button, &r);
  if (s != 1) {
    release(kPictureModule, button, dc, 74);
    return s;
  }
  if (toggle == 1) r->pressed = r->pressed ? 0 : 1;
  draw_button_face(dc, r->face, r->pressed);
  // A pressed picture loses one pixel on each side: {3,3,35,19} becomes {4,4,34,18}.
  const RECT at = r->pressed ? inset(r->picture, 1) : r->picture;
  if (enabled) {
    const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    blit_bitmap(dc, r->bitmap, at);
    SetBkColor(dc, old);
  } else {
    draw_disabled_bitmap(dc, r->bitmap, at);
  }
  if (focused == 1) picture_button_draw_focus(button, dc);
  release(kPictureModule, button, dc, 149);
  return 1;
}

DriverStatus picture_button_draw_focus(HWND button, HDC dc) {
  PictureButtonRecord* r = nullptr;
  DriverStatus s = find_picture_button(button, &r);
  if (s != 1) return s;
  RECT face = r->face;
  // The frame of a pressed button moves one pixel right and down, on a copy, so the stored face
  // stays as it is.
  if (r->pressed) OffsetRect(&face, 1, 1);
  return draw_focus_frame(dc, face);
}

DriverStatus picture_button_destroy(int form, std::int16_t id) {
  PictureButtonRecord* r = nullptr;
  DriverStatus s =
      find_button([&](const PictureButtonRecord& x) { return x.form == form && x.id == id; }, &r);
  if (s != 1) return s;
  free_picture_record(kPictureButtonList, r);
  return 1;
}

DriverStatus picture_buttons_destroy(int form) {
  for (PictureButtonRecord* r : list_objects<PictureButtonRecord>(kPictureButtonList))
    if (r && r->form == form) picture_button_destroy(form, r->id);
  return 1;
}

DriverStatus icon_control_create(int form, std::int16_t id, int kind, const char* name,
                                 const RECT& rect, HWND form_window) {
  if (!list_find(kIconControlList) && list_create(kIconControlList) != 1) return kNoMemory;
  IconControlRecord* existing = nullptr;
  if (find_icon([id](const IconControlRecord& r) { return r.id == id; }, &existing) != 0) return 0;
  auto r = std::make_unique<IconControlRecord>();
  r->kind = kind;
  r->id = id;
  r->form = form;
  r->form_window = form_window;
  r->name = name ? name : "";
  // Negative coordinates become 0, so {-5,10,40,30} is stored as {0,10,40,30}. With a name given,
  // load_and_draw then replaces this with the control's actual rectangle.
  r->rect = RECT{std::max<LONG>(0, rect.left), std::max<LONG>(0, rect.top),
                 std::max<LONG>(0, rect.right), std::max<LONG>(0, rect.bottom)};
  DriverStatus s = list_insert(kIconControlList, 1, r.get());
  if (s != 1) return s;
  // The list holds the record by now, so ownership is given up before loading; a failed load
  // removes it through the list. An empty name leaves a record without a picture, which
  // icon_control_set_image can fill later.
  return load_and_draw(*r.release());
}

namespace {
DriverStatus create_of_kind(int form, std::int16_t id, int kind, const char* name, const RECT& rect) {
  HWND fw = nullptr;
  DriverStatus s = get_form_window(form, &fw);
  return s == 1 ? icon_control_create(form, id, kind, name, rect, fw) : s;
}
}  // namespace

DriverStatus icon_control_create_icon(int form, std::int16_t id, const char* name, const RECT& rect) {
  return create_of_kind(form, id, 0, name, rect);
}
DriverStatus icon_control_create_bmp(int form, std::int16_t id, const char* name, const RECT& rect) {
  return create_of_kind(form, id, 1, name, rect);
}
DriverStatus icon_control_create_xbm(int form, std::int16_t id, const char* name, const RECT& rect) {
  return create_of_kind(form, id, 2, name, rect);
}

DriverStatus find_icon_control(int form, std::int16_t id, IconControlRecord** record) {
  return find_icon([&](const IconControlRecord& r) { return r.form == form && r.id == id; }, record);
}

// Replaces the picture of an existing control. A null or empty name just erases it and keeps the
// record, while a name that fails to load removes the record as well.
DriverStatus icon_control_set_image(int form, std::int16_t id, const char* name) {
  IconControlRecord* r = nullptr;
  DriverStatus s = find_icon_control(form, id, &r);
  if (s != 1) return s;
  HWND control = nullptr;
  RECT now = r->rect;
  if (get_control_window(form, id, &control) == 1) get_child_window_rect(control, &now);
  // Erased while the old name is still in place, since clear_icon_rect does nothing for an empty
  // one.
  clear_icon_rect(*r, now);
  r->name = name ? name : "";
  return load_and_draw(*r);
}

void icon_controls_paint(HWND form_window) {
  for (IconControlRecord* r : list_objects<IconControlRecord>(kIconControlList)) {
    // Records with an empty name are passed over even if they still hold a bitmap from an earlier
    // picture.
    if (!r || r->tag != kIconControlTag || r->form_window != form_window || r->name.empty()) continue;
    HDC dc = nullptr;
    if (get_window_dc(form_window, &dc) != 1) continue;
    draw_icon_picture(*r, dc);
    release_window_dc(form_window, dc);
  }
}

// Compares the control's present rectangle with the one last drawn; if they differ, the picture is
// erased at the old place and drawn at the new one. Windows that are not icon controls on a form
// are ignored.
void icon_control_relayout(HWND control) {
  IconControlRecord* r = nullptr;
  int form = 0;
  std::int16_t id = 0;
  if (!control || get_form_of_window(GetParent(control), &form) != 1 ||
      get_control_id(form, control, &id) != 1 || find_icon_control(form, id, &r) != 1)
    return;
  RECT now{};
  get_child_window_rect(control, &now);
  if (now.left == r->rect.left && now.top == r->rect.top && now.right == r->rect.right &&
      now.bottom == r->rect.bottom)
    return;
  // Must run before r->rect is overwritten, as that is the only note of where the old picture
  // stands.
  clear_icon_rect(*r, r->rect);
  if (!r->bitmap && !r->icon) return;
  r->rect = now;
  HDC dc = nullptr;
  if (get_window_dc(r->form_window, &dc) != 1) return;
  draw_icon_picture(*r, dc);
  release_window_dc(r->form_window, dc);
}

// The answer is in flag; the return value is 1 either way, and a failed lookup counts as no.
DriverStatus is_icon_control(int form, std::int16_t id, int* flag) {
  IconControlRecord* r = nullptr;
  *flag = find_icon_control(form, id, &r) == 1 ? 1 : 0;
  return 1;
}

int form_has_icon_control(int form, int id) {
  int flag = 0;
  is_icon_control(form, static_cast<std::int16_t>(id), &flag);
  return flag;
}

// Goes from the control to its parent, from there to the form id and then to the control id, since
// records are found by these two ids. A null window or a failed step gives 0.
int control_has_icon(HWND control) {
  int form = 0;
  std::int16_t id = 0;
  if (!control || get_form_of_window(GetParent(control), &form) != 1 ||
      get_control_id(form, control, &id) != 1)
    return 0;
  return form_has_icon_control(form, id);
}

DriverStatus icon_control_destroy(int form, std::int16_t id) {
  IconControlRecord* r = nullptr;
  DriverStatus s = find_icon_control(form, id, &r);
  if (s != 1) return s;
  free_picture_record(kIconControlList, r);
  return 1;
}

DriverStatus icon_controls_destroy(int form) {
  for (IconControlRecord* r : list_objects<IconControlRecord>(kIconControlList))
    if (r && r->form == form) icon_control_destroy(form, r->id);
  return 1;
}

}  // namespace display
