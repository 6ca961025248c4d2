// The graphics kernel's routines that floors below the kernel call: saving
// and restoring its state, and its emulated text. The table is filled at
// program start; until then the entries do nothing.
#pragma once

#include "host/call_slot.h"

struct KernelEntries {
  CALL_SLOT(KernelEntries, SVEALL, void(const int& size, float* save));
  CALL_SLOT(KernelEntries, RESTOR, void(const float* save, int size));
  CALL_SLOT(KernelEntries, EMTEXT, void(const int& n, const int* codes));
};
void set_kernel_entries(const KernelEntries& entries);

// Calls through the table.
void kernel_save(int size, float* save);
void kernel_restore(const float* save, int size);
void kernel_emulated_text(int n, const int* codes);
