// The MDI frame that holds canvas windows when QORMDIAPP is on, and the two
// status-line kinds: the drawing status line along a canvas window's bottom
// edge (keyed by its owner window) and the form status line of a form of
// the widget toolkit (keyed by the form id).
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kDrawingStatusList = 14;
constexpr std::int16_t kDrawingStatusMark = 102;
constexpr int kFormStatusList = 5;
constexpr std::int16_t kFormStatusMark = 93;
constexpr int kMaxStatusText = 512;

// MDI frame; it is made only when the MDI setting (QORMDIAPP) is on.
std::int32_t get_mdi_app();
DriverStatus set_mdi_app(std::int32_t on);
DriverStatus create_mdi_frame();
DriverStatus close_mdi_frame();
DriverStatus set_frame_menu(int form, HMENU menu);
DriverStatus restore_frame_menu();
HWND get_mdi_frame();
HWND get_mdi_client();
int get_menu_owner();
void set_mdi_frame(HWND frame);
void set_mdi_client(HWND client);
void set_menu_owner(int form);
LRESULT MDIFrameWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
INT_PTR SimpleDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// Drawing status line.
DriverStatus create_drawing_status_line(HWND owner, int child_id, const char* face, int points,
                                        const char* text);
DriverStatus set_drawing_status_font(HWND owner, const char* face, int points);
DriverStatus layout_drawing_status_line(HWND owner);
DriverStatus set_drawing_status_text(HWND owner, const char* text);
int drawing_status_height(HWND owner);
DriverStatus destroy_drawing_status_line(HWND owner);
HWND drawing_status_window(HWND owner);
LRESULT DrawingStatusLineWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// Form status line.
// The status line of the form whose window is owner (forms.h's
// create_status_line finds the window).
DriverStatus create_form_status_line(HWND owner, int form, int child_id, const char* face,
                                     int points, const char* text);
DriverStatus set_status_font(int form, const char* face, int points);
DriverStatus layout_status_line(int form);
DriverStatus set_status_text(int form, const char* text);
int status_line_height(int form);
int status_line_control_id(int form);
DriverStatus destroy_status_line(int form);
LRESULT StatusLineWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// The value a frame menu command reaches its owning form with: above 25000
// it becomes 25000 minus the command.
int frame_command_value(int command);

}  // namespace display
