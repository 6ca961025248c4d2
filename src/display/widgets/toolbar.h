// The tool bar of a form: a child window of the class "Toolbar" along the
// top of the form's client area at a fixed height, as wide as the form,
// painted in the button-face colour with a dark line along its bottom.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kToolbarList = 10;
constexpr std::int16_t kToolbarMark = 98;

struct ToolbarRecord {
  std::int32_t form = 0;
  std::int16_t id = 0;
  std::int16_t height = 0;
  HWND form_window = nullptr;
  HWND window = nullptr;
  std::int16_t mark = kToolbarMark;
};

// 0 for a second tool bar of the form or when the window cannot be made.
DriverStatus toolbar_create(int form, std::int16_t id, std::int16_t height);
DriverStatus toolbar_layout(int form);
// -1 when the form has no tool bar.
DriverStatus toolbar_get_id(int form, std::int16_t* id);
DriverStatus toolbar_get_window(int form, HWND* window);
DriverStatus toolbar_check(int form, int flag);
DriverStatus toolbar_destroy(int form);
LRESULT ToolbarWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

}  // namespace display
