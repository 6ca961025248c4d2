// Entry routine of the grid conversion program: start of the run, the
// command number, the command's arguments and the end of the run.
#include "convert/kestrel.h"

#include "host/run.h"

namespace {
// Arguments of the ten commands in the order the host writes them (T text,
// I integer, D double, G grid environment, R relates). The commands read
// them and do nothing else until their converters are built.
const char* const kArguments[11] = {"",     "TTTII", "TTTII", "TTG", "TT",       "TTIG",
                                    "RTTG", "TTG",   "RTTG",  "TT",  "TTIDDDD"};

void read_arguments(const char* kinds) {
  char text[128];
  int i = 0;
  double d = 0.0;
  for (const char* k = kinds; *k; ++k) {
    switch (*k) {
      case 'T': ARGRCH(text, 128); break;
      case 'I': ARGRIN(i); break;
      case 'D': ARGRDB(d); break;
      case 'G': ARGRGR(); break;
      case 'R': ARGRRE(); break;
      default: break;
    }
  }
}
}  // namespace

int kestrel() {
  AENTER();
  ARGRCV();
  int command = 0;
  ARGRIN(command);
  if (command >= 1 && command <= 10) {
    read_arguments(kArguments[command]);
    ARGEND();
  }
  AEXIT();
  return 0;
}
