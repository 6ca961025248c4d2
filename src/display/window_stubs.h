// STAND-INS until the pointer interaction, the driver entries, the canvas
// windows and the scrolling canvases are built: each answers as that part
// does in its initial state (no overlay active, input ignored, canvas
// numbers unchanged, titles from the parent window, no scrolling canvas).
// Each goes when the routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Pointer interaction: no overlay is ever active, so there is nothing to
// erase, query or reactivate, and pointer and key input are ignored.
DriverStatus erase_canvas_overlays(HWND window);
DriverStatus erase_rubber_lines(int number);
DriverStatus query_overlays(int number, std::int32_t* flags, double* value);
DriverStatus drop_overlays(std::int32_t flags);
DriverStatus activate_overlays(std::int32_t flags, double value);
DriverStatus end_brush(int code);
DriverStatus canvas_mouse_move(HWND window, WPARAM wp, LPARAM lp);
DriverStatus canvas_button_event(HWND window, UINT message, WPARAM wp, LPARAM lp);
DriverStatus canvas_button_up(HWND window, WPARAM wp, LPARAM lp);
DriverStatus canvas_key_event(HWND window, WPARAM character);

// Driver entries: the default canvas is not known yet, numbers pass unchanged.
int canvas_to_driver_number(int number);
int driver_to_canvas_number(int number);

// Canvas windows: the frame of a drawing window is its parent.
HWND canvas_window_frame(int number);

// Scrolling canvases: none exists, so nothing is refreshed or attached.
DriverStatus scroll_canvas_exists(int number);
DriverStatus invalidate_scroll_canvas(int number);
DriverStatus set_scroll_canvas_bitmap(int number, HBITMAP bitmap);

}  // namespace display
