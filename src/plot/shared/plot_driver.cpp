// The metafile device layer's record and the choice of its driver.
#include "plot/shared/plot_driver.h"

#include <array>

namespace {
// Keeps the metafile layer's record and one replaceable driver slot per kind. The current driver
// is found in steps: the record's device code gives a kind, and the kind gives its slot or, when
// that is empty, the built-in driver.
std::array<const UpdDriver*, 3> g_drivers{};
}  // namespace

UpdCommon& updcmn() {
  static UpdCommon common;
  return common;
}

void upd_set_driver(UpdKind kind, const UpdDriver* driver) {
  g_drivers[static_cast<int>(kind)] = driver;
}

int upd_kind_of(int code) {
  if (code >= 4 && code <= 6) return static_cast<int>(UpdKind::kCgm);
  if (code == 2 || code == 3) return static_cast<int>(UpdKind::kPostScript);
  if (code == 7 || code == 8) return static_cast<int>(UpdKind::kWmf);
  return -1;
}

const UpdDriver* upd_driver_of(UpdKind kind) {
  const UpdDriver* d = g_drivers[static_cast<int>(kind)];
  return d != nullptr ? d : upd_builtin_driver(kind);
}

const UpdDriver* upd_current_driver() {
  const int kind = upd_kind_of(updcmn().device);
  // A kind of -1 must stop here, as it would index outside the slots.
  return kind < 0 ? nullptr : upd_driver_of(static_cast<UpdKind>(kind));
}
