// Canvas drawing operations behind the drawing entries: transformations,
// attributes of every canvas, polylines, polygons, boxes, dots, clearing,
// rasters of text, batches, lookups by title, the damage rectangle and the
// saved area. Each draws into the current canvas's window and, with its
// backing-store flag, into its backing bitmap.
#pragma once
#include <cstdint>

#include "display/canvas/canvas_records.h"

namespace display {

constexpr int kMaxPolylinePoints = 510;
constexpr int kMaxPolygonPoints = 5010;

DriverStatus set_kernel_transform(const float forward[6], const float inverse[6]);
DriverStatus set_map_transform(const double forward[6], const double inverse[6]);

DriverStatus set_line_color_all(COLORREF colour);
DriverStatus set_fill_color_all(COLORREF colour);
DriverStatus set_tile_colors_all(COLORREF colour1, COLORREF colour2);
DriverStatus set_tile_pattern_all(HBITMAP bitmap);

// Coordinates x0, y0, x1, y1 ... in drawing units (pixel flag 0) or pixels
// (pixel flag 1), y up.
DriverStatus canvas_polyline(int n, const float* xy, int pixel_flag);
// Coordinates in pixels, y up; kind 0 solid, 1 opaque tile, 2 transparent tile.
DriverStatus canvas_fill_polygon(int n, const float* xy, int kind);
DriverStatus canvas_box(RECT* rect);
DriverStatus canvas_dot(POINT* point, int size);
DriverStatus clear_canvas();
DriverStatus clear_canvas_rect(int x1, int y1, int x2, int y2);
DriverStatus draw_raster_bitmap(const std::uint16_t* rows, int width_words, int height, int x,
                                int y, COLORREF colour);
DriverStatus canvas_blit_bitmap(HBITMAP bitmap, int x, int y, int width, int height, int sx,
                                int sy, DWORD rop);
DriverStatus set_clip_rect(const RECT& rect);
DriverStatus begin_draw_batch();
DriverStatus end_draw_batch();

DriverStatus enable_canvas_windows(BOOL enable);
DriverStatus find_canvas_by_label(const char* title, int* number);

void reset_draw_bounds();
void extend_draw_bounds(int x, int y);
RECT get_draw_bounds();

DriverStatus save_area(const double box[4], SIZE* size);
DriverStatus restore_area(double x, double y);
DriverStatus point_and_margins(double x, double y, POINT* point, SIZE* margins);
DriverStatus save_canvas_area(int number, int whole, const double box[4], HBITMAP* bitmap);
DriverStatus canvas_length_to_pixels(double length, std::int16_t* pixels);
DriverStatus copy_area_to_bitmap(const CanvasRecord& record, const RECT& rect, HBITMAP* bitmap);

}  // namespace display
