// Widgets of forms by numeric type: creation on the form's character grid,
// the value operations by value code, radio groups, the generated control
// ids that tie the extra controls of a radio group or slider to their
// owner, and the scroll-bar wrappers.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "display/bridge/window_wrappers.h"
#include "win32/win32.h"

namespace display {

constexpr int kGeneratedIdList = 6;
constexpr std::int16_t kGeneratedIdMark = 94;

struct GeneratedId {
  std::int32_t form = 0;
  std::int16_t owner = 0;
  std::int16_t id = 0;
  std::int16_t index = 0;
  std::int16_t mark = kGeneratedIdMark;
};

// Generated ids (601..31999, one counter for the run).
std::int16_t next_generated_id();
DriverStatus new_generated_id(int form, std::int16_t owner, int index, std::int16_t* id);
DriverStatus find_generated_id(int form, std::int16_t owner, int index, std::int16_t* id);
DriverStatus find_generated_owner(int form, int id, int* owner);
DriverStatus get_generated_range(int form, std::int16_t owner, std::int16_t* first,
                                 std::int16_t* last);
DriverStatus free_generated_ids(int form);

// Radio groups and lists filled from the host's word list.
DriverStatus create_radio_group(int form, std::int16_t id, int count, int row, int column);
DriverStatus set_radio_group(int form, std::int16_t id, int n);
int get_radio_group(int form, std::int16_t id);
DriverStatus fill_list_widget(int form, std::int16_t id, int count);

DriverStatus get_widget_value_code(int form, std::int16_t id, int* code);

// Scroll-bar wrappers of a scroll-bar control (a window's own bars are in
// bridge/window_wrappers.h).
DriverStatus set_scroll_range(HWND control, std::int16_t minimum, std::int16_t maximum);
DriverStatus set_scroll_pos(HWND control, std::int16_t position);
DriverStatus enable_scroll_arrows(HWND control, int flag);

// The widget entries; every argument by reference, results in the arguments.
void CREATEWIDGET(const int& form, const char* text, const int& text_length, const char* text2,
                  const int& length2, const int& limit, const int& width, const float& a,
                  const float& b, const float& c, const int& column, const int& row,
                  const int& type, const int& option, const int& id, int& status);
void SETWIDGETVALUE(const char* text, const int& number, const int& id, const int& form,
                    int& status);
void GETWIDGETVALUE(char* buffer, int& length, const int& id, const int& form, int& status,
                    const int& buffer_length);
void FILLLISTWIDGET(const int& form, const int& id, const char* text, const int& text_length,
                    const int& count, int& status);
void SETSYMBOLLIST(const int& form, const char* list, const int& text_length, const int& kind,
                   const int& value, const int& type, const int& id, int& status);
void GETLISTINDEX(int& index, const int& id, const int& form, int& status);
void SETLISTINDEX(int& index, const int& id, const int& form, int& status);
void ENABLEWIDGET(const int& form, const int& id, const int& flag);

}  // namespace display
