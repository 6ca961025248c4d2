// STAND-INS until the picture buttons, icon controls, run-time menus, tool
// bar, sliders, generated ids and scrolling canvases of the widget toolkit
// are built: each answers as that part does with none of its objects
// present. Each goes when the routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Picture buttons: no record, nothing drawn.
void picture_button_draw(HWND item, HDC dc, int enabled, int focused, int selected);
void picture_button_draw_focus(HWND item, HDC dc);
DriverStatus picture_buttons_destroy(int form);

// Icon controls: none.
void icon_controls_paint(HWND form_window);
DriverStatus icon_controls_destroy(int form);
int form_has_icon_control(int form, int id);
int control_has_icon(HWND control);
void icon_control_relayout(HWND control);

// Run-time menus: no menu button and no menu is built.
int menu_button_popup(HWND control);
DriverStatus menu_buttons_destroy(int form);
DriverStatus build_form_menu_buttons(int form);
DriverStatus build_form_pulldown_buttons(int form);
HMENU build_menu_bar(int form);
HMENU build_pulldown_menu(int form, int option);
DriverStatus check_menu_item_in_bar(HMENU bar, UINT item, int flag);
DriverStatus enable_menu_bar_position(HWND window, HMENU bar, UINT position, int flag);
// A driver list id no list uses yet.
std::int16_t new_list_id();

// Tool bar: none.
DriverStatus toolbar_layout(int form);
DriverStatus toolbar_destroy(int form);

// Sliders: none.
void slider_scroll(HWND bar, int code, int position);
DriverStatus sliders_destroy(int form);
// 1 for the bar or the high-value label of a slider.
int is_slider_bar_or_high_label(int form, int control);

// Generated ids: none, so no id has an owner.
DriverStatus free_generated_ids(int form);
DriverStatus find_generated_owner(int item, int* owner);

// Scrolling canvases: none can be made.
HWND create_scroll_canvas(HWND parent, int id, const RECT& rect, int vertical_bar);
DriverStatus destroy_scroll_canvases_of(HWND window);

}  // namespace display
