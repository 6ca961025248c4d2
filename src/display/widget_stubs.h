// STAND-INS until the run-time menus and tool bar of the widget toolkit
// are built: each answers as that part does with none of its objects
// present. Each goes when the routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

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
