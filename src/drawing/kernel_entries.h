// The graphics kernel's routines that floors below the kernel call: its
// inquiry, saving and restoring its state, the picture segment's visibility
// and its emulated text. The table is filled at program start; until then
// the inquiry answers 0 and the other entries do nothing.
#pragma once

struct KernelEntries {
  float (*VALOF)(const int& kind) = nullptr;
  void (*SVEALL)(const int& size, float* save) = nullptr;
  void (*RESTOR)(const float* save, int size) = nullptr;
  void (*APPEAR)() = nullptr;
  void (*REMOVE)() = nullptr;
  void (*EMTEXT)(const int& n, const int* codes) = nullptr;
};
void set_kernel_entries(const KernelEntries& entries);

// Calls through the table.
float kernel_valof(int kind);
void kernel_save(int size, float* save);
void kernel_restore(const float* save, int size);
void kernel_appear();
void kernel_remove();
void kernel_emulated_text(int n, const int* codes);
