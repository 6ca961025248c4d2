// The three call tables of the stand-in base library.
#include "vkbase/calltable.h"

#include <array>
#include <cstddef>

namespace {
// Holds the three call tables as static arrays whose slots start out empty. Registration gets an
// entry from a table accessor and stores the routine through CALL_SetCall; lookup goes through the
// same accessors, so both share one range check.
std::array<CallSlot, 100> base_table;
std::array<CallSlot, 65> feat_table;
std::array<CallSlot, 4> project_table;

template <std::size_t N>
CallSlot* entry_of(std::array<CallSlot, N>& table, int slot) {
  return slot >= 0 && static_cast<std::size_t>(slot) < N ? &table[static_cast<std::size_t>(slot)] : nullptr;
}
}  // namespace

// The array has an element 0, but numbering starts at 1 here, so slot 0 is refused. The routine
// argument is ignored; storing is left to CALL_SetCall.
CallSlot* BASE_Call(int slot, CallFn) { return slot >= 1 ? entry_of(base_table, slot) : nullptr; }
CallSlot* FEAT_Call(int slot, CallFn) { return slot >= 1 ? entry_of(feat_table, slot) : nullptr; }
CallSlot* PROJECT_Call(int slot, CallFn) { return entry_of(project_table, slot); }

void CALL_SetCall(CallSlot* entry, int, CallFn routine) {
  if (entry) entry->fn = routine;
}

CallFn CALL_GetCall(CallTable table, int slot) {
  CallSlot* e = table == CallTable::Base      ? BASE_Call(slot, nullptr)
                : table == CallTable::Feature ? FEAT_Call(slot, nullptr)
                                              : PROJECT_Call(slot, nullptr);
  return e ? e->fn : nullptr;
}
