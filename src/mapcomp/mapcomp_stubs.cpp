// STAND-INS until map composition is built: start values of the page record
// and no line weeding.
#include "mapcomp/mapcomp_stubs.h"

#include "vkbase/messages.h"

float VALPGE(const int& kind) {
  if (kind < 1 || kind > 21) {
    static const char text[] = "BAD KINFO (VALPGE)";
    FATAL(text, sizeof text - 1, 0);
  }
  return kind == 1 || kind == 4 || kind == 6 ? 1.0f : 0.0f;
}

void WEDPTS(double*, int&) {}
