// Main routine of the kestrel program: it watches for the stop signals, then
// everything happens in its entry routine.
#include <cstdio>

#include "convert/kestrel.h"
#include "host/run.h"
#include "vkbase/run_outputs.h"

int main(int argc, char** argv) {
  if (program_help(argc, argv, "kestrel")) return std::fflush(stdout) == 0 ? 0 : 1;
  watch_interrupts("kestrel");
  return kestrel();
}
