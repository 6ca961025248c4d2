// STAND-INS until the picture buttons, icon controls, run-time menus and tool
// bar of the widget toolkit
// are built: each answers as that part does with none of its objects
// present. Each goes when the routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Picture buttons: no record, nothing drawn.
DriverStatus picture_button_load_xbm(int form, std::int16_t id, const char* file);
void picture_button_draw(HWND item, HDC dc, int enabled, int focused, int selected);
void picture_button_draw_focus(HWND item, HDC dc);
DriverStatus picture_buttons_destroy(int form);

// Icon controls: none.
DriverStatus icon_control_create_xbm(int form, std::int16_t id, const char* file, const RECT& rect);
DriverStatus icon_control_set_name(int form, std::int16_t id, const char* name);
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

}  // namespace display
