// Line drawing of the display driver: polylines on a canvas window and its
// backing bitmap, the draw buffer that collects ordinary polylines and draws
// them in one go, batched drawing that keeps one canvas's device contexts
// open between primitives, the rubber line and inverting lines, and the
// pending refresh of a scrolling view. Points are window pixels, y down.
#pragma once
#include <cstdint>
#include <functional>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

DriverStatus line_polyline(HWND window, POINT* points, int count, HPEN pen, COLORREF colour,
                           int xor_flag, int backing, HBITMAP bitmap, int scrolling, int canvas);
DriverStatus line_polyline_direct(HWND window, POINT* points, int count, HPEN pen, int xor_flag,
                                  int backing, HBITMAP bitmap, int scrolling, int canvas);
DriverStatus line_polyline_batched(const POINT* points, int count);
void flush_line_buffer();
void discard_line_buffer();
void free_line_buffer();
// Buffered polylines and points (for tests of the buffer).
int buffered_polylines();
int buffered_points();
DriverStatus draw_points(HDC dc, const POINT* points, int count);

// Draws on the window with the rubber pen (solid, width 1, crosshair colour),
// the null brush and the rubber-shape XOR mode.
DriverStatus rubber_draw(HWND window, const std::function<void(HDC)>& draw);

// Rubber line: segments are x1, y1, x2, y2.
DriverStatus rubber_line_move(HWND window, std::int16_t x, std::int16_t y, POINT anchor,
                              std::int16_t segment[4]);
DriverStatus rubber_line_redraw(HWND window, const std::int16_t old_segment[4],
                                const std::int16_t new_segment[4]);
DriverStatus rubber_line_erase(HWND window, std::int16_t segment[4]);
DriverStatus invert_line(HWND window, int x1, int y1, int x2, int y2, int backing, HBITMAP bitmap);

// Batched drawing.
DriverStatus begin_batch(HWND window, HPEN pen, int backing, HBITMAP bitmap, HBRUSH brush);
DriverStatus end_batch();
int get_batching();
// The open batch's window, its device context and, with a backing store,
// the memory context holding the backing bitmap (null otherwise).
HWND batch_window();
HDC batch_window_dc();
HDC batch_memory_dc();

// Refresh of a scrolling view after drawing into its canvas.
void set_pending_scroll_refresh(int flag, int canvas);
void do_pending_scroll_refresh();

// Copies the drawn-points bounding rectangle, widened by one pixel right and
// below, from the backing bitmap in `memory` to the window, then empties it.
void copy_draw_bounds(HDC window_dc, HDC memory, POINT offset);

}  // namespace display
