// User break over SIGINT.
#include "vkbase/user_break.h"

#include <csignal>

#include "vkbase/run_outputs.h"

namespace {

// The handler does nothing but set this flag; volatile sig_atomic_t is the type C++ lets a signal
// handler write.
volatile std::sig_atomic_t g_break = 0;
int g_depth = 0;
int g_countdown = 0;
struct sigaction g_previous;

void on_interrupt(int) { g_break = 1; }

}  // namespace

void BRKSET() {
  if (g_depth++ > 0) return;
  g_break = 0;
  // A program that watches for stops takes SIGINT itself.
  if (interrupts_watched()) return;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &g_previous);
}

bool QBREAK() { return g_break != 0; }

void BRKCLR() {
  // A BRKCLR without a matching BRKSET is ignored, so the depth cannot go below 0.
  if (g_depth == 0 || --g_depth > 0) return;
  if (!interrupts_watched()) sigaction(SIGINT, &g_previous, nullptr);
  g_break = 0;
}

void brksetC() { BRKSET(); }

int qbreakC() {
  // After user_break_after(3), two polls only count down and the third raises the flag before it
  // is read.
  if (g_countdown > 0 && --g_countdown == 0) g_break = 1;
  return QBREAK() ? 1 : 0;
}

void brkclrC() { BRKCLR(); }

void user_break_after(int polls) { g_countdown = polls > 0 ? polls : 0; }
