// Main routine of the rundle program: it watches for the stop signals, then
// everything happens in its entry routine.
#include "census/census.h"
#include "vkbase/run_outputs.h"

int main() {
  watch_interrupts("rundle");
  return rundle();
}
