// Wrappers of the button and list-box messages used by the widget toolkit,
// and rectangle intersection and icon extraction and drawing.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

BOOL intersect_rect(const RECT& a, const RECT& b, RECT* out);
void check_dlg_button(HWND dialog, std::int16_t item, UINT state);
LRESULT set_button_check(HWND button, UINT state);
UINT is_button_checked(HWND dialog, std::int16_t item);

LRESULT reset_list(HWND dialog, std::int16_t item);
// Selects the item whose text matches without regard to case; 0 when none.
int select_list_item_text(HWND dialog, std::int16_t item, const char* text);
int get_list_selection(HWND dialog, std::int16_t item);
// The caret item's text: at most `length` characters and a terminator at
// position `length` (the buffer holds length + 1); -1 for an empty list.
int get_list_caret_text(HWND dialog, std::int16_t item, char* buffer, int length);
LRESULT set_list_selection(HWND dialog, std::int16_t item, std::int16_t index);
int add_list_string(HWND dialog, std::int16_t item, const char* text);
LRESULT set_list_extent(HWND dialog, std::int16_t item, std::int16_t pixels);

DriverStatus extract_window_icon(HWND window, const char* file, HICON* icon);
DriverStatus draw_window_icon(HWND window, HICON icon, POINT at);

}  // namespace display
