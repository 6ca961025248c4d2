// STAND-INS until the scrolling canvases and the run-time dialogs are
// built: each answers as that part does in its initial state (no scrolling
// canvas; IAC polling off; no form open, so form events are dropped and a
// form never serves as a placement reference; no fonts of the widget
// toolkit, so status lines keep the default font). Each goes when the
// routine itself is built.
#pragma once
#include <cstdint>

#include "display/driver_lists.h"
#include "win32/win32.h"

namespace display {

// Scrolling canvases: none exists, so nothing is refreshed or attached.
DriverStatus scroll_canvas_exists(int number);
DriverStatus invalidate_scroll_canvas(int number);
DriverStatus set_scroll_canvas_bitmap(int number, HBITMAP bitmap);

// IAC hooks: polling is off and no reply is ever pending.
void iac_service_pending_reply();
int iac_polling();
// 1 when a message was received on the IAC port.
int iac_poll();

// Form events: no widget modal loop runs, so a posted event is dropped.
void post_form_event(int form, int value, int kind);
// The window of the form with that id; null: no form is open.
HWND form_window_of(int form);
// Centres a dialog on the screen (nothing to do without forms).
void center_window(HWND window);
// A bold font of the face at the point size; null: the face is not offered.
HFONT create_bold_font(const char* face, int points);

}  // namespace display
