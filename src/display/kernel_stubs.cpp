// STAND-INS until the canvas table is built.
#include "display/kernel_stubs.h"

#include "vkbase/messages.h"

namespace {
// Answers canvas table queries from one number that tests can set, and counts the calls of RGLEND.
int current_canvas = 1;
}

int VALCAN(const int& item) {
  if (item < 1 || item > 7) {
    // The length passed on leaves out the terminating zero.
    static const char text[] = "BAD KINFO (VALCAN)";
    FATAL(text, sizeof text - 1, 0);
  }
  return item == 2 ? current_canvas : 0;
}

void kernel_stub_select_canvas(int canvas) { current_canvas = canvas; }

namespace {
int rglend_calls = 0;
}
void RGLEND() { ++rglend_calls; }
int kernel_stub_rglend_calls() { return rglend_calls; }
