// STAND-INS until the shade tiles, the dot symbols, polygon clipping, hatch
// filling and the polygon store are built.
#include "symbols/kernel_stubs.h"

#include <cstdio>

#include "graphics/igl.h"

namespace {
void note(const std::string& line) { kernel_stub_log().push_back(line); }
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::vector<std::string>& kernel_stub_log() {
  static std::vector<std::string> log;
  return log;
}

void CSHTCL() { note("CSHTCL"); }

void GENDOT(const float& x, const float& y, float& size, const int& mode) {
  note("GENDOT " + num(x) + " " + num(y) + " " + num(size) + " " + std::to_string(mode));
}

void CSHDRW(const int& n, float*, float*, int32_t*, int& status) {
  note("CSHDRW " + std::to_string(n));
  status = 0;
}

void TILDLD(const int& tile, const int& height, const int& width, const int& n, const int32_t*) {
  note("TILDLD " + std::to_string(tile) + " " + std::to_string(height) + " " + std::to_string(width) + " " +
       std::to_string(n));
}
