// Controls of forms: the kind table, one record per control in the form's
// control list, the subclass procedure that turns keys and clicks into
// form events and moves within groups, spreading, and the operations by
// form id and control id that set and read texts, checks, focus and lists.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "display/bridge/window_wrappers.h"
#include "win32/win32.h"

namespace display {

constexpr std::int16_t kControlMark = 87;
constexpr std::int16_t kPlacementMark = 88;

enum ControlKind : std::int32_t {
  kPushButton = 0,
  kDefPushButton = 1,
  kCheckBox = 2,
  kRadioButton = 3,
  kGroupBox = 4,
  kOwnerDraw = 5,
  kLabel = 6,
  kEdit = 7,
  kListBox = 8,
  kVerticalBar = 9,
  kHorizontalBar = 10,
  kSymbolList = 11,
  kSymbolBox = 12,
};
constexpr int kControlKinds = 13;

struct ControlKindInfo {
  const char* name;
  const char* window_class;
  DWORD style;
  int width, height;  // dialog units
};
const ControlKindInfo& control_kind_info(int kind);

struct ControlPlacement {
  std::int32_t kind = 0;
  DWORD style = 0;
  RECT rect{};  // dialog units, relative to the form's client area
  std::int16_t mark = kPlacementMark;
};

struct ControlRecord {
  std::int16_t id = 0;
  HWND window = nullptr;
  std::int32_t form = 0;
  HWND parent = nullptr;
  ControlPlacement* placement = nullptr;  // owned
  std::int16_t list = 0;
  WNDPROC previous = nullptr;
  std::int32_t enabled = 1;
  std::int16_t mark = kControlMark;
};

// Control life.
DriverStatus create_control(int kind, int form, std::int16_t id, const char* text,
                            DWORD extra_style, int left, int top, int right, int bottom);
DriverStatus destroy_controls(std::int16_t list);
DriverStatus find_control(std::int16_t list, std::int16_t id, ControlRecord** record);
DriverStatus find_control_by_window(HWND window, std::int16_t list, ControlRecord** record);
LRESULT ControlWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// Queries by form id and control id.
DriverStatus get_control_window(int form, std::int16_t id, HWND* window);
DriverStatus get_control_id(int form, HWND window, std::int16_t* id);
DriverStatus get_control_rect(int form, std::int16_t id, RECT* units);
DriverStatus get_control_kind(int form, std::int16_t id, int* kind);
DriverStatus get_control_enabled(int form, std::int16_t id, int* enabled);
DriverStatus enable_control(int form, std::int16_t id, int flag);
DriverStatus enable_form_controls(int form, int flag);

// Whole lists.
DriverStatus get_controls_extent(std::int16_t list, RECT* units);
DriverStatus set_controls_font(std::int16_t list, HFONT font, std::int16_t uw, std::int16_t uh);
DriverStatus scale_controls(std::int16_t list, double x_factor, double y_factor,
                            std::int16_t uw, std::int16_t uh);
DriverStatus spread_controls(std::int16_t list, std::int16_t uw, std::int16_t uh);

// By-id operations.
DriverStatus set_edit_limit(int form, std::int16_t id, int count);
DriverStatus set_control_text(int form, std::int16_t id, const char* text);
DriverStatus get_control_text(int form, std::int16_t id, char* buffer, int size);
DriverStatus focus_control(int form, std::int16_t id);
DriverStatus set_control_check(int form, std::int16_t id, UINT state);
DriverStatus get_control_check(int form, std::int16_t id, UINT* state);
DriverStatus set_form_text(int form, const char* text);
DriverStatus show_form(int form, int flag);
DriverStatus close_form(int form);
DriverStatus focus_form(int form);
DriverStatus list_add_text(int form, std::int16_t id, const char* text);
// `size` is the buffer's size; the text is cut to size - 1 characters.
DriverStatus list_get_caret_text(int form, std::int16_t id, char* buffer, int size);
DriverStatus list_set_extent(int form, std::int16_t id, std::int16_t pixels);
DriverStatus list_select_text(int form, std::int16_t id, const char* text);
DriverStatus list_set_selection(int form, std::int16_t id, std::int16_t index);
DriverStatus list_get_selection(int form, std::int16_t id, int* index);
DriverStatus list_clear(int form, std::int16_t id);

// Posts a command of the control with notification code 1 to its form.
DriverStatus post_control_command(HWND form_window, std::int16_t id, HWND control);


}  // namespace display
