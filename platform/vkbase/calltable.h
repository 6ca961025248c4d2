// Numbered call tables through which the outside libraries and the program
// call each other: the base table (slots 1..99), the feature table (1..64)
// and the projection table (0..3). A slot holds a routine of any signature;
// the caller casts it back to the signature its slot is documented with.
#pragma once

using CallFn = void (*)();

enum class CallTable { Base, Feature, Projection };

struct CallSlot {
  CallFn fn = nullptr;
};

// Table accessors: the entry of `slot` (nullptr when out of range).
CallSlot* BASE_Call(int slot, CallFn routine);
CallSlot* FEAT_Call(int slot, CallFn routine);
CallSlot* PROJECT_Call(int slot, CallFn routine);
// Store `routine` in `entry` (ignored when entry is nullptr).
void CALL_SetCall(CallSlot* entry, int slot, CallFn routine);
// The routine held by one slot, or nullptr when empty or out of range.
CallFn CALL_GetCall(CallTable table, int slot);

template <class F>
F call_slot(CallTable table, int slot) {
  return reinterpret_cast<F>(CALL_GetCall(table, slot));
}
template <class F>
void register_slot(CallTable table, int slot, F routine) {
  CallFn fn = reinterpret_cast<CallFn>(routine);
  CallSlot* entry = table == CallTable::Base      ? BASE_Call(slot, fn)
                    : table == CallTable::Feature ? FEAT_Call(slot, fn)
                                                  : PROJECT_Call(slot, fn);
  CALL_SetCall(entry, slot, fn);
}
