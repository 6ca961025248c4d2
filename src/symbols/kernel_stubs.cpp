// STAND-INS until overflow text is built.
#include "symbols/kernel_stubs.h"

std::vector<std::string>& kernel_stub_log() {
  static std::vector<std::string> log;
  return log;
}

namespace {
float overflow_mode = 0.0f;
}
float VALOVF(const int& item) { return item == 7 ? overflow_mode : 0.0f; }
void overflow_stub_set_mode(float mode) { overflow_mode = mode; }
