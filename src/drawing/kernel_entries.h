// The graphics kernel's routines that floors below the kernel call: saving
// and restoring its state, its emulated text, and the panel, fill and
// shade colour that paint a text mask's box under PostScript text. The
// table is filled at program start; until then the entries do nothing (the
// three painting entries are called unchecked, through their slots).
#pragma once
#include <cstdint>

#include "host/call_slot.h"

struct KernelEntries {
  CALL_SLOT(KernelEntries, SVEALL, void(const int& size, float* save));
  CALL_SLOT(KernelEntries, RESTOR, void(const float* save, int size));
  CALL_SLOT(KernelEntries, EMTEXT, void(const int& n, const int* codes));
  CALL_SLOT(KernelEntries, PANEL, void(const int& n, const float* x, const float* y));
  CALL_SLOT(KernelEntries, FILPAN, void(const int& ipat, const int& iflag));
  CALL_SLOT(KernelEntries, SHDCLR, void(const int32_t* clr));
};
void set_kernel_entries(const KernelEntries& entries);

// Calls through the table.
void kernel_save(int size, float* save);
void kernel_restore(const float* save, int size);
void kernel_emulated_text(int n, const int* codes);
// With the kernel's own arguments, so they can stand in an outlet.
void kernel_panel(const int& n, const float* x, const float* y);
void kernel_fill_pattern(const int& ipat, const int& iflag);
void kernel_shade_colour(const int32_t* clr);
