// Scrolling canvases: an off-screen canvas drawn into a hidden drawing
// window and shown through a visible child window of a dialog, optionally
// with a vertical scroll bar (the windows are in
// widgets/scroll_canvas_window.h).
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"
#include "win32/win32.h"

namespace display {

constexpr int kScrollCanvasList = 15;
constexpr std::int16_t kScrollCanvasMark = 103;
inline constexpr const char* kBitmapScrollClass = "BITMAPSCROLLCLASS";
inline constexpr const char* kScrollCanvasClass = "SCROLLCANVASCLASS";

struct ScrollCanvasRecord {
  std::int16_t id = 0;
  HWND parent = nullptr;
  HWND visible = nullptr;
  HWND drawing = nullptr;
  HBITMAP bitmap = nullptr;
  std::int16_t x_offset = 0, position = 0;
  RECT rect{};
  std::int32_t scroll = 0;
  std::int16_t number = 0;
  std::int16_t maximum = 0;
  std::int16_t width = 0, height = 0;
  std::int16_t mark = kScrollCanvasMark;
};

DriverStatus set_scroll_canvas_bitmap(int number, HBITMAP bitmap);
DriverStatus invalidate_scroll_canvas(int number);
DriverStatus destroy_scroll_canvas(HWND parent, int id);
DriverStatus destroy_scroll_canvases_of(HWND parent);
DriverStatus scroll_canvas_number(HWND parent, int id, int* number);
DriverStatus scroll_canvas_exists(HWND parent, int id);
DriverStatus find_scroll_canvas(HWND parent, int id, ScrollCanvasRecord** record);
DriverStatus find_scroll_canvas_by_window(HWND window, ScrollCanvasRecord** record);
// The record's size and scroll range from its bitmap.
void recompute_scroll_range(ScrollCanvasRecord& r);
void free_scroll_canvas_record(ScrollCanvasRecord* r);
DriverStatus scroll_canvas_selection_text(HWND parent, int id, char* text, int length);
DriverStatus fit_scroll_canvas_drawing(HWND visible);
DriverStatus scroll_canvases_extent(HWND parent, RECT* extent);

}  // namespace display
