// The display table: empty until the program's start fills it.
#include "display/bridge/display_calls.h"

namespace display {
namespace {
DisplayCalls& defaults() {
  static DisplayCalls table{};
  return table;
}
}  // namespace

DisplayCalls& display_calls() {
  static DisplayCalls table{};
  return table;
}

DisplayCalls default_display_calls() { return defaults(); }

void set_default_display_calls(const DisplayCalls& table) {
  defaults() = table;
  display_calls() = table;
}

}  // namespace display
