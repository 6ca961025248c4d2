// The table of the graphics kernel's routines reached from below the kernel.
#include "drawing/kernel_entries.h"

namespace {
KernelEntries entries;
}  // namespace

void set_kernel_entries(const KernelEntries& e) { entries = e; }

void kernel_save(int size, float* save) {
  if (entries.SVEALL) entries.SVEALL(size, save);
}
void kernel_restore(const float* save, int size) {
  if (entries.RESTOR) entries.RESTOR(save, size);
}
void kernel_emulated_text(int n, const int* codes) {
  if (entries.EMTEXT) entries.EMTEXT(n, codes);
}
