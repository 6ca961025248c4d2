// The modal input loop and the message pumps.
#include "display/canvas/input_loop.h"

#include "display/canvas/canvas_windows.h"
#include "display/bridge/modal_events.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

constexpr int kAcceleratorTable = 103;

HACCEL load_accelerators() {
  return LoadAccelerators(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(kAcceleratorTable));
}

// Offers a message to the accelerator table with the focused canvas frame
// as target; translates and dispatches it when the table does not take it.
void offer_and_dispatch(HACCEL table, MSG& m) {
  HWND target = get_focused_canvas_frame();
  if (table && target && TranslateAccelerator(target, table, &m)) return;
  TranslateMessage(&m);
  DispatchMessage(&m);
}

}  // namespace

void wait_for_input(std::int16_t* canvas, std::int16_t* key, std::int16_t* x, std::int16_t* y) {
  InputEvent& e = input_event();
  e = InputEvent{};
  check_iac_reply();
  HACCEL table = load_accelerators();
  while (e.waiting == 1) {
    MSG m{};
    if (!iac_polling_enabled() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      GetMessage(&m, nullptr, 0, 0);
      offer_and_dispatch(table, m);
    } else {
      if (poll_iac_port()) break;
      Sleep(250);
    }
  }
  if (canvas) *canvas = e.canvas;
  if (key) *key = e.key;
  if (x) *x = e.x;
  if (y) *y = e.y;
  e.waiting = 1;
  if (table) DestroyAcceleratorTable(table);
}

void pump_messages() {
  static HACCEL table = nullptr;
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (!table) table = load_accelerators();
    offer_and_dispatch(table, m);
  }
}

void flush_mouse_messages() {
  MSG m{};
  while (PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
  }
}

}  // namespace display
