// The kernel's routines reached from below the kernel, filled at program
// start.
#include "drawing/kernel_entries.h"
#include "graphics/text.h"

namespace {
KernelEntries kernel_table() {
  KernelEntries k;
  k.SVEALL = SVEALL;
  k.RESTOR = RESTOR;
  k.EMTEXT = EMTEXT;
  return k;
}

// Filled before main runs: this unit is linked into every program that draws.
const bool filled = (set_kernel_entries(kernel_table()), true);
}  // namespace
