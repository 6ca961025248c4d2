// STAND-INS until the scrolling canvases and the run-time dialogs are built.
#include "display/window_stubs.h"

namespace display {

DriverStatus scroll_canvas_exists(int) { return 0; }
DriverStatus invalidate_scroll_canvas(int) { return 0; }
DriverStatus set_scroll_canvas_bitmap(int, HBITMAP) { return 0; }

void iac_service_pending_reply() {}
int iac_polling() { return 0; }
int iac_poll() { return 0; }

void post_form_event(int, int, int) {}
HWND form_window_of(int) { return nullptr; }
void center_window(HWND) {}
HFONT create_bold_font(const char*, int) { return nullptr; }

}  // namespace display
