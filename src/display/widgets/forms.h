// Run-time dialogs of the widget toolkit ("forms"): windows of the class
// "DialogClass" identified by a caller's form id, with a font, dialog units
// from that font and the controls laid out on a character grid. Also the
// widget modal loop that waits for the form event (bridge/modal_events.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "display/bridge/driver_lists.h"
#include "display/bridge/modal_events.h"
#include "display/bridge/window_wrappers.h"
#include "win32/win32.h"

namespace display {

constexpr int kFormList = 1;
constexpr std::int16_t kFormMark = 85;
constexpr std::int16_t kFormLayoutMark = 86;
constexpr int kMenuStates = 100;
constexpr UINT kTopmostCommand = 9999;

struct FormLayout {
  DWORD style = 0;
  std::int16_t unit_width = 0, unit_height = 0;
  RECT rect{};  // dialog units
  HWND parent = nullptr;
  HMENU menu = nullptr;
  std::int32_t enabled = 1;
  std::array<std::int32_t, kMenuStates> menu_states{};
  HWND saved_focus = nullptr;
  std::int16_t mark = kFormLayoutMark;
};

struct FormRecord {
  std::int32_t id = 0;
  HWND window = nullptr;
  HFONT font = nullptr;
  std::unique_ptr<FormLayout> layout;
  std::int16_t control_list = 0;
  std::int16_t mark = kFormMark;
};

// Form management.
DriverStatus create_form(int form, const char* title, const char* font_name,
                         std::int16_t font_size, DWORD extra_style, const RECT& units);
DriverStatus find_form(int form, FormRecord** record);
DriverStatus find_form_by_window(HWND window, FormRecord** record);
int is_form_id_free(int form);
DriverStatus get_form_window(int form, HWND* window);
DriverStatus get_form_of_window(HWND window, int* form);
DriverStatus get_form_window_and_list(int form, HWND* window, std::int16_t* list);
DriverStatus get_control_list_of_window(HWND window, std::int16_t* list);
DriverStatus get_form_units(int form, HFONT* font, std::int16_t* uw, std::int16_t* uh);
DriverStatus set_form_font(int form, const char* font_name, std::int16_t font_size);
DriverStatus set_form_rect(int form, const RECT& units);
DriverStatus get_form_rect(int form, RECT* units);
DriverStatus fit_form_window(int form);
DriverStatus get_screen_units(int form, int* width, int* height);
DriverStatus get_canvas_rect_units(int form, int canvas_window, RECT* units);
DriverStatus point_to_units(int form, int x, int y, int* ux, int* uy);
DriverStatus get_form_focus(int form, std::int16_t* control);
DriverStatus set_form_focus_item(int form, std::int16_t widget);
DriverStatus enable_form(int form, int flag);
DriverStatus enable_all_forms(int flag);
DriverStatus set_form_menu(int form, int mode);
DriverStatus set_form_pulldown(int form, int mode, int option);
DriverStatus close_form_window(HWND window);
DriverStatus free_form(FormRecord* record);
void set_topmost_default(int flag);
DriverStatus check_form_menu_item(int form, UINT item, int flag);
DriverStatus enable_form_menu_item(int form, UINT position, int flag);
LRESULT DialogClassWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// The form's status line (mdi/mdi_frame.h); 0 when the form has no window.
DriverStatus create_status_line(int form, int child_id, const char* face, int points,
                                const char* text);

// The form event and the widget modal loop.
void wait_for_form_event(int* form, std::int16_t* item, std::int16_t* code);
DriverStatus set_modeless_box(HWND box);
void clear_modeless_box();


}  // namespace display
