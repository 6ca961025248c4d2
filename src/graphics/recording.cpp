// Recording of kernel calls into the graphics file being written: only the
// outermost call of a nest is recorded, extent records always.
#include <algorithm>
#include <array>
#include <cstring>

#include "mapslots/records.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "host/graphics_files.h"

namespace {
constexpr int kExtentOnly = -9999;
std::array<int32_t, IGL_RECORD_WORDS> work;
}  // namespace

void PSCAP(const int& op, const int& ni, const int32_t* ints, const int& nr, const float* reals) {
  IglCmn& g = iglcmn();
  if (g.capture_on && !g.capture_open) return igl_fail(1, 307, 21);
  int channel = 0;
  CPCHN(channel);
  const int canvas = VALCAN(2);
  if (g.pending_op != 0 && op != kExtentOnly) return;
  if (!(g.capture_on && canvas == 1 && channel > 0)) return;
  if (ni < 0 || nr < 0 || ni > IGL_RECORD_WORDS - nr) {
    // A record larger than the work area is not written; the call still
    // counts as the one being recorded.
    igl_fail(0, 307, 22);
  } else {
    if (ni > 0) std::copy(ints, ints + ni, work.begin());
    if (nr > 0) std::memcpy(work.data() + ni, reals, sizeof(float) * static_cast<size_t>(nr));
    const float page[4] = {0.0f, 0.0f, VALPGE(2), VALPGE(3)};
    int status = 0;
    CPWRIT(op, ni, nr, work.data(), page, status);
  }
  if (op != kExtentOnly) g.pending_op = op;
}

void igl_done(int op) {
  if (iglcmn().pending_op == op) iglcmn().pending_op = 0;
}

void OPNCAP(const char* name, int length, int& status) {
  IglCmn& g = iglcmn();
  if (g.capture_on) {
    status = 1;
    return;
  }
  // An unplaced drawing: unit scales, no rotation, translation or pivot.
  const float placement[CP_HEADER_REALS] = {1, 0, 0, 0, 1, 0, 0, 0};
  // The header carries the kernel state at the start of the recording.
  float state[IGL_SAVE_ALL];
  SVEALL(IGL_SAVE_ALL, state);
  int channel = 0;
  CPCREA(channel, name, length, placement, state, status);
  if (status != 0) return;
  g.capture_on = 1;
  g.capture_open = 1;
}
