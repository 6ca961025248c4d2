// One slot of a call table through which a lower floor reaches a routine of
// a higher one. The slot knows its table's name and its own: calling a slot
// that was never filled ends the run with a fatal message naming both,
// rather than jumping to address 0.
#pragma once
#include <string>
#include <type_traits>
#include <utility>

#include "vkbase/messages.h"

// Out of line and cold: the slots' calls stay a test and a jump.
[[noreturn, gnu::noinline, gnu::cold]] inline void call_slot_unfilled(const char* table, const char* slot) {
  const std::string text = std::string("Call table ") + table + ": slot " + slot + " was never filled";
  FATAL(text.data(), static_cast<int>(text.size()), 0);
}

template <class Signature>
class TableSlot;

template <class R, class... Args>
class TableSlot<R(Args...)> {
 public:
  using Routine = R (*)(Args...);
  constexpr TableSlot(const char* table, const char* slot, Routine routine = nullptr)
      : routine_(routine), table_(table), slot_(slot) {}
  TableSlot(const TableSlot&) = default;
  // Copying a table copies its routines; the names stay those of the slot.
  TableSlot& operator=(const TableSlot& other) {
    routine_ = other.routine_;
    return *this;
  }
  TableSlot& operator=(Routine routine) {
    routine_ = routine;
    return *this;
  }
  explicit operator bool() const { return routine_ != nullptr; }
  Routine routine() const { return routine_; }
  R operator()(Args... args) const {
    if (routine_ == nullptr) call_slot_unfilled(table_, slot_);
    return routine_(std::forward<Args>(args)...);
  }

 private:
  Routine routine_;
  const char* table_;
  const char* slot_;
};

// The slot of a routine pointer type.
template <class Pointer>
using TableSlotOf = TableSlot<std::remove_pointer_t<Pointer>>;

// Declares slot NAME of table TABLE with the routine type given last.
#define CALL_SLOT(TABLE, NAME, ...) TableSlot<__VA_ARGS__> NAME{#TABLE, #NAME}
