// The events that window procedures post and the two modal loops wait for
// (the input loop of canvases and the form loop of the widget toolkit), and
// the hooks through which both loops poll the inter-application port.
#pragma once
#include <cstdint>

#include "display/bridge/driver_lists.h"

namespace display {

// The input event: waiting is 1 until a window procedure posts one.
struct InputEvent {
  std::int16_t waiting = 1;
  std::int16_t canvas = 0, key = 0, x = 0, y = 0;
};
InputEvent& input_event();
void post_input_event(std::int16_t canvas, std::int16_t key, std::int16_t x, std::int16_t y);

// The form event: waiting is non-zero until a window procedure posts one.
struct FormEvent {
  std::int16_t waiting = 0;
  std::int32_t form = 0;
  std::int16_t item = 0;
  std::int16_t code = 0;
};
FormEvent& form_event();
void post_form_event(int form, int item, int code);

// IAC hooks of both modal loops. The poller gets a 1024-byte buffer and
// answers non-zero when a message arrived.
using IacPortPoller = int (*)(char* buffer);
using IacReplyHandler = void (*)();
void check_iac_reply();
int iac_polling_enabled();
// Refused (0) until both handlers are installed.
DriverStatus set_iac_polling_on();
void set_iac_polling_off();
int poll_iac_port();
void set_iac_handlers(IacPortPoller poller, IacReplyHandler reply);
int get_iac_reply();

}  // namespace display
