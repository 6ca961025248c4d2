// STAND-INS until the kernel draws stored plot files and replays graphics
// files.
#include "graphics/plot_stubs.h"

#include <cstdio>

#include "vkbase/text.h"

namespace {

// Turns each FDWPLT call into one line of text in a shared log instead of drawing, and sets the
// call's status to zero.
void note(const char* routine, const char* name, int length, float scale, float x, float y) {
  char line[64];
  std::snprintf(line, sizeof line, " %g %g %g", scale, x, y);
  plot_stub_log().push_back(std::string(routine) + " " + f772c(name, length) + line);
}

}  // namespace

std::vector<std::string>& plot_stub_log() {
  // Built on first use and returned by reference, so a test that clears it clears it for everyone.
  static std::vector<std::string> log;
  return log;
}

void FDWPLT(const char* name, int length, const float& scale, const float& x_offset,
            const float& y_offset, const float&, int& status) {
  note("FDWPLT", name, length, scale, x_offset, y_offset);
  status = 0;
}
