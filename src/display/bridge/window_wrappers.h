// Thin wrappers of the window-system calls used by the driver and the
// widget toolkit: windows and focus, menus, dialogs and cursors of the
// resource library, metrics, rectangles and points, and text fields.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Windows, messages and focus.
BOOL enable_dialog_item(HWND dialog, int id, BOOL flag);
BOOL enable_window(HWND window, BOOL flag);
int get_dialog_item_text(HWND dialog, int id, char* buffer, int size);
int get_window_text(HWND window, char* buffer, std::int16_t size);
BOOL post_message(HWND window, UINT message, WPARAM wp, LPARAM lp);
LRESULT send_message(HWND window, UINT message, WPARAM wp, LPARAM lp);
HWND focus_dialog_item(HWND dialog, int id);
HWND set_focus(HWND window);
DriverStatus get_focus(HWND* window);
DriverStatus get_active_window(HWND* window);
WNDPROC set_window_procedure(HWND window, WNDPROC procedure);
DriverStatus set_window_text(HWND window, const char* text);
DriverStatus set_dialog_item_text(HWND dialog, int id, const char* text);
LRESULT limit_edit_text(HWND edit, int count);
BOOL show_window(HWND window, int flag);
HWND get_parent(HWND window);
DriverStatus destroy_window(HWND window);

// Menus: the window's menu bar unless the system menu is named.
DriverStatus check_menu_item(HWND window, UINT command, int flag);
DriverStatus enable_menu_item(HWND window, UINT command, int flag);
DriverStatus enable_menu_item_by_position(HWND window, UINT position, int flag);
DriverStatus set_menu_item_text(HWND window, UINT command, const char* text);
DriverStatus set_menu_item_text_by_position(HWND window, UINT position, const char* text);
DriverStatus is_menu_item_checked(HWND window, UINT command);
DriverStatus set_menu(HWND window, HMENU menu);
DriverStatus destroy_menu(HMENU menu);
DriverStatus delete_menu_item(HWND window, UINT command);
DriverStatus enable_close_command(HWND window, int flag);

// Dialogs of the resource library.
INT_PTR run_dialog(HWND parent, int template_id, DLGPROC procedure);
HWND create_dialog(HWND parent, int template_id, DLGPROC procedure);
BOOL end_dialog(HWND dialog, std::int16_t result);

// Cursors.
DriverStatus set_arrow_cursor();
DriverStatus set_wait_cursor();
DriverStatus load_resource_cursor(int id, HCURSOR* cursor);
DriverStatus set_cursor(HCURSOR cursor);
DriverStatus get_cursor_pos(POINT* point);
DriverStatus set_cursor_pos(std::int16_t x, std::int16_t y);

// System metrics and version.
struct Size16 {
  std::int16_t width, height;
};
Size16 get_screen_size();
Size16 get_dialog_frame_size();
Size16 get_frame_size();
std::int16_t get_caption_height();
std::int16_t get_menu_height();
DriverStatus windows_version_is_4x();

// Rectangles and points.
RECT* make_rect(RECT* out, int x, int y, int width, int height);
struct OriginSize {
  std::int16_t left, top, width, height;
};
OriginSize rect_origin_size(const RECT& rect);
void uncovered_strips(const RECT& client, const RECT& moved, RECT* horizontal, RECT* vertical);
POINT make_point(std::int16_t x, std::int16_t y);
void split_point(POINT point, std::int16_t* x, std::int16_t* y);

// Scroll bars of a window: bar 1 vertical, any other horizontal.
DriverStatus set_window_scroll_range(HWND window, int bar, std::int16_t minimum,
                                     std::int16_t maximum);
DriverStatus set_window_scroll_pos(HWND window, int bar, std::int16_t position);

// Centres a window on its owner, or on the screen when it would not fit.
void center_window(HWND window);

// A bold font of the face at the point size; null when the display does not
// offer exactly that face (letter case included) or the name is too long.
HFONT create_bold_font(HWND window, const char* face, std::int16_t points);

// The toolkit's "System Error" boxes; both return 0.
int show_system_error(HWND window, const char* text);
int show_system_error_at(const char* text, const char* file, int line);

// Strings: terminated strings and blank-padded fixed fields.
DriverStatus alloc_string(char** pointer, int length);
DriverStatus free_string(char** pointer);
DriverStatus fixed_to_new_string(const char* fixed, int length, char** out);
// Copies and cuts trailing blanks; the target holds `size` bytes.
void copy_trimmed(const char* source, char* target, std::size_t size);
// Copies into a field of `field` bytes and fills the rest with blanks.
void pad_string(const char* source, char* target, int field);
void checked_copy(char* target, std::size_t size, const char* source);
int trimmed_length(const char* s);
int trim_string(char* s);
void blank_string(char* buffer, int width);
// `s` holds at least field + 1 bytes; 1 for modes -1, 0 and 1.
int justify_string(char* s, int mode, int field);

}  // namespace display
