// The windows of the scrolling canvases (records in canvas/scroll_canvas.h):
// a click picks a symbol of the symbol window bound to the canvas and
// posts it to the form that holds the canvas.
#pragma once

#include "display/canvas/scroll_canvas.h"
#include "win32/win32.h"

namespace display {

HWND create_scroll_canvas(HWND parent, int id, const RECT& rect, int vertical_bar);
LRESULT ScrollCanvasWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

}  // namespace display
