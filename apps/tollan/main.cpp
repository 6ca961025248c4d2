// Main routine of the tollan program: it watches for the stop signals, then
// everything happens in its entry routine.
#include <cstdio>

#include "census/census.h"
#include "host/run.h"
#include "vkbase/run_outputs.h"

int main(int argc, char** argv) {
  if (program_help(argc, argv, "tollan")) return std::fflush(stdout) == 0 ? 0 : 1;
  watch_interrupts("tollan");
  return tollan();
}
