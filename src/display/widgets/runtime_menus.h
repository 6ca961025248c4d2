// Menus of forms assembled at run time. The pull-down builder asks the
// host's provider routines for entries and items one at a time and makes a
// menu whose items carry command ids from 3001 on. The run-time builder
// collects top-level entries and their items from explicit calls and makes
// a menu bar, or a column of push buttons that each pop up their entry's
// menu. Also the ids of driver lists made at run time.
#pragma once
#include <cstdint>
#include <string>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kMenuEntryList = 7;
constexpr int kMenuButtonList = 17;
constexpr std::int16_t kMenuEntryMark = 95;
constexpr std::int16_t kMenuItemMark = 96;
constexpr std::int16_t kMenuButtonMark = 105;
constexpr int kProviderTextSize = 512;

// Pull-down builder. Provider flag 0 asks PDTOP1 and PDSUB1, any other
// PDTOP2 and PDSUB2; pop-up flag 0 makes a menu bar, any other a pop-up.
// 0 when the build fails (no menu).
DriverStatus build_pulldown_menu(int popup, HMENU* menu, int provider);
// Enables (flag 1) or greys the item with that running number; 0 when no
// item has it.
DriverStatus enable_pulldown_item(HMENU bar, int number, int flag);
// Enables (flag 1) or greys the top-level pop-up at the position (from 0).
DriverStatus enable_pulldown_top(HMENU bar, UINT position, int flag);
// Checks (flag 1) or unchecks the item with the command id in any pop-up.
DriverStatus check_pulldown_item(HMENU bar, UINT command, int flag);

// Run-time builder.
struct MenuEntry {
  std::string title;
  std::int32_t kind = 1;
  std::int16_t item_list = 0;
  std::int16_t first = 0;  // -1: a plain command without items
  std::int16_t last = 0;
  std::int16_t mark = kMenuEntryMark;
};

struct MenuItemRecord {
  std::int16_t command = 0;
  std::string text;
  std::int32_t separator = 0;
  std::string text2, text3;
  std::int32_t enabled = 1;
  std::int32_t checked = 0;
  std::int16_t nested = -1;
  std::int16_t mark = kMenuItemMark;
};

struct MenuButton {
  std::int32_t form = 0;
  std::int16_t id = 0;
  HWND window = nullptr;
  HMENU menu = nullptr;
  std::int16_t mark = kMenuButtonMark;
};

DriverStatus menu_add_entry(const char* title, int kind, int first, int last);
// 0 when no entry covers the number.
DriverStatus menu_add_item(int number, const char* text, int separator, const char* text2,
                           const char* text3, int enabled, int checked, int nested);
// The flag must be 0. The builder is cleared afterwards, also on failure.
DriverStatus menu_build_bar(int popup, HMENU* menu);
DriverStatus menu_build_buttons(int form);
// 1 when the window is a menu button (its pop-up was opened).
int menu_button_popup(HWND button);
DriverStatus menu_buttons_destroy(int form);
void menu_clear();

// The next free driver list id for lists made at run time (1000 to 31999).
std::int16_t new_list_id();

}  // namespace display
