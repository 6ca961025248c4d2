// Process error mode (remembered only) and the debugger break (SIGTRAP).
#include "win32/error_mode.h"

#include <csignal>

namespace {
unsigned current_mode = 0;
}

unsigned SetErrorMode(unsigned mode) {
  unsigned previous = current_mode;
  current_mode = mode;
  return previous;
}

void DebugBreak() { std::raise(SIGTRAP); }

unsigned win32_error_mode() { return current_mode; }
