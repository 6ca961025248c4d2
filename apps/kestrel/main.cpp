// Main routine of the kestrel program: it watches for the stop signals, then
// everything happens in its entry routine.
#include "convert/kestrel.h"
#include "vkbase/run_outputs.h"

int main() {
  watch_interrupts("kestrel");
  return kestrel();
}
