// The log of stand-in calls that tests of the kernel read.
#include "symbols/kernel_stubs.h"

std::vector<std::string>& kernel_stub_log() {
  static std::vector<std::string> log;
  return log;
}
