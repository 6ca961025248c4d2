// Canvas records: one per drawing window, in driver list 11, holding the
// window's backing bitmap, drawing attributes, coordinate model, rubber
// shapes and the application's callbacks; lookups, the current canvas, the
// replacement window procedure and its paint, resize, focus and redraw.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kCanvasList = 11;
constexpr std::int16_t kCanvasMark = 99;

// The coordinate model of a canvas (copied whole by the conversions).
struct WindowUnits {
  std::int32_t units = 0;  // 1 map units, else page units
  float factor = 0;        // pixels per drawing unit
  std::int16_t height = 0; // client height in pixels
  float k[6]{};            // kernel forward, stored as given by IGLTRANS
  float ki[6]{};
  double m[6]{};           // map forward, row by row
  double mi[6]{};
};

// The rubber shapes of a canvas: each has its active flag, its world and
// pixel anchors and the geometry now drawn (all zero when nothing is drawn).
struct WorldXY {
  double x = 0, y = 0;
};
struct CanvasOverlays {
  struct {
    std::int32_t active = 0;
    POINT vertical[2]{}, horizontal[2]{};
  } crosshair;
  struct {
    std::int32_t active = 0;
    WorldXY anchor;
    POINT anchor_px{};
    RECT drawn{};
  } circle;
  struct {
    std::int32_t active = 0;
    std::int16_t radius = 0;
    RECT drawn{};
  } cursor;
  struct {
    std::int32_t active = 0;
    std::int32_t fixed_ratio = 0;
    double ratio = 0;
    WorldXY anchor;
    POINT anchor_px{};
    POINT drawn[4]{};
  } box;
  struct {
    std::int32_t active = 0;
    WorldXY first, current;
    POINT first_px{}, current_px{};
    POINT drawn[5]{};
    std::int32_t started = 0;
  } para;
  struct {
    std::int32_t active = 0;
    WorldXY anchor;
    POINT anchor_px{};
    std::int16_t drawn[4]{};
  } line;
  struct {
    std::int32_t active = 0;
    std::int32_t started = 0;
    WorldXY first, last;
    POINT first_px{}, last_px{};
    POINT drawn[3]{};
  } polygon;
};

using MotionCallback = void (*)(HWND, double, double, int);
using AnchorCallback = void (*)(double, double);
using CursorCallback = int (*)(HWND);
using RedrawCallback = void (*)(const int&);

struct CanvasRecord {
  HWND window = nullptr;
  std::int16_t number = 0;
  std::int32_t window_type = 0;
  std::int32_t backing_store = 0;
  HBITMAP backing = nullptr;
  HPEN pen = nullptr;
  HBRUSH fill_brush = nullptr;
  HBRUSH tile_brush = nullptr;
  COLORREF line_color = 0, fill_color = 0, tile_color1 = 0, tile_color2 = 0;
  std::int32_t line_cap = 0, line_join = 0;
  std::int16_t line_width = 0;
  WindowUnits units;
  CanvasOverlays overlays;
  WNDPROC old_proc = nullptr;
  MotionCallback motion = nullptr;
  AnchorCallback anchor = nullptr;
  CursorCallback cursor = nullptr;
  RedrawCallback redraw = nullptr;
  std::int16_t rubber_line_count = 0;
  std::int16_t rubber_lines[511]{};
  std::int16_t symbol_box[4]{};
  std::int32_t symbol_box_drawn = 0;
  std::int16_t mark = 0;
};

// Lookup and life.
DriverStatus create_canvas_object(HWND window, int number, int window_type, int units);
int make_canvas_object(HWND window, int number, int window_type, int units);
DriverStatus find_canvas_by_window(HWND window, CanvasRecord** record);
DriverStatus find_canvas_by_number(int number, CanvasRecord** record);
DriverStatus destroy_canvas_object(HWND window);
DriverStatus canvas_window_of(int number, HWND* window);
WNDPROC get_old_window_proc(HWND window);
// Visits every valid canvas record, newest first.
template <class F>
void for_each_canvas(F&& f) {
  for (ListItem* i = list_first(kCanvasList) == 1 ? list_head(kCanvasList) : nullptr; i; i = i->next) {
    auto* r = static_cast<CanvasRecord*>(i->object);
    if (r && r->mark == kCanvasMark) f(*r);
  }
}

// The current canvas.
void select_canvas(int number);
DriverStatus get_current_window(HWND* window);
DriverStatus set_current_window(HWND window);
DriverStatus get_current_canvas_number(int* number);
// The current canvas's record: 1 and the record, else the lookup status.
DriverStatus current_canvas(CanvasRecord** record);
// The number the kernel and the notices know the canvas by.
int kernel_canvas_number(const CanvasRecord& record);

// Callbacks.
DriverStatus set_motion_callback(HWND window, MotionCallback f);
DriverStatus set_anchor_callback(HWND window, AnchorCallback f);
DriverStatus set_cursor_callback(HWND window, CursorCallback f);
DriverStatus set_redraw_callback(int number, RedrawCallback f);
RedrawCallback get_redraw_callback(int number);

// Attributes of the current canvas.
DriverStatus set_line_width(std::int16_t width);
DriverStatus set_line_cap(std::int32_t cap);
DriverStatus set_line_join(std::int32_t join);
DriverStatus make_canvas_pen(CanvasRecord& record);
DriverStatus make_fill_brush(CanvasRecord& record);
DriverStatus make_tile_brush(CanvasRecord& record, HBITMAP bitmap);
DriverStatus get_line_color(int number, COLORREF* colour);
DriverStatus get_fill_color(int number, COLORREF* colour);
DriverStatus get_line_width(int number, std::int16_t* width);
DriverStatus get_line_cap(int number, std::int32_t* cap);
DriverStatus get_line_join(int number, std::int32_t* join);
DriverStatus get_pixel_factor(float* factor);

// Coordinates and size.
DriverStatus set_window_units(int units, int window_type);
DriverStatus world_to_pixels(int number, double x, double y, std::int16_t* px, std::int16_t* py);
DriverStatus pixels_to_world(HWND window, std::int16_t px, std::int16_t py, double* x, double* y);
DriverStatus canvas_height_pixels(int number, float height, std::int16_t* pixels);
DriverStatus set_drawing_window_height(int number, std::int16_t pixels);
DriverStatus get_backing_bitmap(HWND window, HBITMAP* bitmap);
DriverStatus backing_bitmap_of(HWND window, HBITMAP* bitmap);
DriverStatus get_current_backing_bitmap(HBITMAP* bitmap);
// A bitmap of the window's client size (three times each way with dynamic
// pan), cleared to the canvas colour.
HBITMAP create_backing_bitmap(HWND window);
// The offset of the window's client area in its backing bitmap: with
// dynamic pan a third of the bitmap's size (the client size before the
// canvas has one), else (0, 0).
POINT backing_offset(HWND window);

LRESULT CanvasSubclassProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
DriverStatus resize_canvas(HWND window);
DriverStatus paint_canvas(HWND window);
DriverStatus redraw_canvas(int number);
DriverStatus canvas_focus_gained(HWND window);
DriverStatus canvas_focus_lost();

}  // namespace display
