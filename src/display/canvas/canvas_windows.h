// Canvas windows: the frame window (top-level, or an MDI child inside the
// MDI frame) that holds one canvas's drawing window and, with the window
// statistics setting, its drawing status line; their numbers, the Pan/Zoom
// menu and its commands, "Always On &Top", the measurement text and the
// pointer shape of the current cursor mode.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kCanvasWindowList = 13;
constexpr std::int16_t kCanvasWindowMark = 101;
constexpr int kMaxCanvasWindows = 99;

struct CanvasWindowRecord {
  HWND frame = nullptr;
  HWND drawing = nullptr;
  std::int32_t window_type = 0;  // 0, 1 or 9
  std::int16_t number = 0;       // 0 to 98
  std::int16_t mark = 0;
};

// Pan/Zoom menu commands and the system-menu command.
enum : UINT {
  kCmdCreate = 1001, kCmdPan, kCmdZoomIn, kCmdZoomOut, kCmdZoomInCenter, kCmdZoomOutCenter,
  kCmdExtent, kCmdGetExtent, kCmdFullview, kCmdScale11, kCmdRedisplay, kCmdQuit,
  kCmdAlwaysOnTop = 9999
};

// Creates the frame and drawing window in the outer rectangle, titled by the
// label, "View N" when it is empty, untitled without one; `number`
// receives the new canvas-window number. 1 on success; 0 when a window
// cannot be made or all 99 numbers are in use; 999 without memory.
DriverStatus create_canvas_window(const char* label, const RECT& rect, int window_type,
                                  int units, int zoom_flag, int* number);
// 0 (and the window kept) for the default canvas window.
DriverStatus close_canvas_window(HWND frame);
DriverStatus close_all_canvas_windows();

// The next free canvas-window number from the counter (-1 when none).
int next_canvas_window_number();
HWND canvas_window_frame(int number);
DriverStatus find_canvas_window_by_number(int number, CanvasWindowRecord** record);
DriverStatus find_canvas_window_by_frame(HWND frame, CanvasWindowRecord** record);
// The outer size of the canvas window of a driver number (9999 the default
// canvas); width and height stay as they are when there is none.
void get_window_size(int driver_number, int* width, int* height);

DriverStatus show_canvas_window(int number, int flag);
DriverStatus raise_canvas_window(int number);
DriverStatus protect_first_canvas_window(int number);
DriverStatus set_zoom_menu_by_type(int window_type, int zoom_flag);
DriverStatus enable_zoom_popup_by_type(int window_type, int flag);
void reset_canvas_window_numbers();
void set_next_canvas_on_top(int flag);
void set_cursor_mode(std::int32_t mode);
std::int32_t get_cursor_mode();
HWND get_focused_canvas_frame();
DriverStatus set_canvas_window_height(int number, int height);

LRESULT CanvasWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

// The measurement text's state after the last report (for tests).
struct Measurement {
  float x0, y0, dx, dy, distance, radius, area;
  std::int16_t vertices;
  bool polygon;
};
Measurement get_measurement();

}  // namespace display
