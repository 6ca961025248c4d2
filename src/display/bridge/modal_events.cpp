// The events of the modal loops and the IAC hooks.
#include "display/bridge/modal_events.h"

#include "vkbase/iac_port.h"

namespace display {
namespace {

// Holds one input event, one form event and one set of IAC hooks, each in a function's static
// object shared by all callers. Posting overwrites the previous event and clears its waiting
// field, so there is no queue. For IAC, poll_iac_port raises the reply flag when the poller finds
// something, and check_iac_reply later runs the handler and lowers the flag.
struct IacHooks {
  int iac_polling = 0;
  IacPortPoller poller = nullptr;
  IacReplyHandler reply = nullptr;
};

IacHooks& hooks() {
  static IacHooks h;
  return h;
}

}  // namespace

InputEvent& input_event() {
  static InputEvent e;
  return e;
}

void post_input_event(std::int16_t canvas, std::int16_t key, std::int16_t x, std::int16_t y) {
  InputEvent& e = input_event();
  e.canvas = canvas;
  e.key = key;
  e.x = x;
  e.y = y;
  // Cleared last, once the other fields hold the new event.
  e.waiting = 0;
}

FormEvent& form_event() {
  static FormEvent e;
  return e;
}

void post_form_event(int form, int item, int code) {
  FormEvent& e = form_event();
  e.form = form;
  e.item = static_cast<std::int16_t>(item);
  e.code = static_cast<std::int16_t>(code);
  e.waiting = 0;
}

// ---- IAC hooks ---------------------------------------------------------------------

void check_iac_reply() {
  if (Get_IacPortReply() != 1) return;
  // While a modal thread is set the handler is not run, but the flag is still lowered below.
  if (bCCSYS_GetModalThread() == 0 && hooks().reply) hooks().reply();
  Set_IacPortReply(0);
}

int iac_polling_enabled() { return hooks().iac_polling; }

DriverStatus set_iac_polling_on() {
  // Polling needs both hooks, so set_iac_handlers has to come first.
  if (!hooks().poller || !hooks().reply) return 0;
  hooks().iac_polling = 1;
  return 1;
}

void set_iac_polling_off() { hooks().iac_polling = 0; }

int poll_iac_port() {
  if (!hooks().poller) return 0;
  // The text stays in this local buffer and is dropped; only the poller's non-zero answer is
  // passed on, as the reply flag.
  char buffer[1024] = {};
  if (hooks().poller(buffer)) {
    Set_IacPortReply(1);
    return 1;
  }
  return 0;
}

void set_iac_handlers(IacPortPoller poller, IacReplyHandler reply) {
  hooks().poller = poller;
  hooks().reply = reply;
  // Taking away either hook also turns polling off, so polling is never on without both.
  if (!poller || !reply) hooks().iac_polling = 0;
}

int get_iac_reply() { return Get_IacPortReply(); }

}  // namespace display
