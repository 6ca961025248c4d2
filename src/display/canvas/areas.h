// Shapes of the display driver other than plain polylines: filled polygons
// (solid, opaque tile, transparent tile), boxes, dots, the inverting
// rectangle, and the rubber shapes that follow the pointer (drawn in the
// rubber-shape XOR mode on the window only). Points are window pixels, y down.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

DriverStatus polygon_fill(HWND window, const POINT* points, int count, HPEN pen, HBRUSH brush,
                          int xor_flag, int backing, HBITMAP bitmap, int tile_flag,
                          COLORREF tile0, COLORREF tile1);
DriverStatus polygon_fill_batched(const POINT* points, int count, int tile_flag, COLORREF tile0,
                                  COLORREF tile1);
DriverStatus polygon_fill_transparent(HWND window, const POINT* points, int count, HPEN pen,
                                      HBRUSH tile_brush, int xor_flag, int backing,
                                      HBITMAP bitmap, COLORREF colour);
DriverStatus box_outline(HWND window, const RECT& rect, HPEN pen, int xor_flag, int backing,
                         HBITMAP bitmap);
DriverStatus circle_dot(HWND window, const RECT& rect, POINT centre, int size, COLORREF colour,
                        HPEN pen, int xor_flag, int backing, HBITMAP bitmap);
DriverStatus invert_rectangle(HWND window, std::int16_t left, std::int16_t top,
                              std::int16_t right, std::int16_t bottom, int backing,
                              HBITMAP bitmap);

// Rubber shapes. Each move keeps the old record, fills it with the new shape
// and redraws (old, then new); each erase draws the record once and zeroes it.
DriverStatus rubber_polygon_move(HWND window, int x, int y, POINT first, POINT last_anchor,
                                 POINT record[3]);
DriverStatus rubber_polygon_redraw(HWND window, const POINT old_record[3], const POINT record[3]);
DriverStatus rubber_polygon_erase(HWND window, POINT record[3]);
DriverStatus rubber_box_move(HWND window, int x, int y, POINT anchor, POINT record[4]);
DriverStatus rubber_ratio_box_move(HWND window, int x, int y, double ratio, POINT anchor,
                                   POINT record[4]);
DriverStatus rubber_box_redraw(HWND window, const POINT old_record[4], const POINT record[4]);
DriverStatus rubber_box_erase(HWND window, POINT record[4]);
DriverStatus rubber_circle_move(HWND window, int x, int y, POINT centre, RECT* record);
DriverStatus circle_cursor_move(HWND window, int x, int y, int radius, RECT* record);
DriverStatus rubber_circle_redraw(HWND window, const RECT& old_record, const RECT& record);
DriverStatus rubber_circle_erase(HWND window, RECT* record);
DriverStatus rubber_parallel_move(HWND window, int x, int y, const std::int16_t base[4],
                                  POINT record[5]);
DriverStatus rubber_parallel_redraw(HWND window, const POINT old_record[5], const POINT record[5]);
DriverStatus rubber_parallel_erase(HWND window, POINT record[5]);
DriverStatus crosshair_move(HWND window, int x, int y, POINT vertical[2], POINT horizontal[2]);
DriverStatus crosshair_redraw(HWND window, const POINT old_vertical[2],
                              const POINT old_horizontal[2], const POINT vertical[2],
                              const POINT horizontal[2]);
DriverStatus crosshair_erase(HWND window, POINT vertical[2], POINT horizontal[2]);

}  // namespace display
