// STAND-INS until the remaining widget kinds are built (see the header).
#include "display/widget_stubs.h"

namespace display {

// Fixed answers stand in for menu and tool bar work here, so callers go on as if no such object
// existed.
int menu_button_popup(HWND) { return 0; }
DriverStatus menu_buttons_destroy(int) { return 1; }
DriverStatus build_form_menu_buttons(int) { return 1; }
DriverStatus build_form_pulldown_buttons(int) { return 1; }
HMENU build_menu_bar(int) { return nullptr; }
HMENU build_pulldown_menu(int, int) { return nullptr; }
DriverStatus check_menu_item_in_bar(HMENU, UINT, int) { return 0; }
DriverStatus enable_menu_bar_position(HWND, HMENU, UINT, int) { return 0; }

// The counter starts at 200, steps over ids whose list exists, and moves past the id returned.
std::int16_t new_list_id() {
  static std::int16_t next = 200;
  while (list_find(next)) ++next;
  return next++;
}

DriverStatus toolbar_layout(int) { return 1; }
DriverStatus toolbar_destroy(int) { return 1; }



}  // namespace display
