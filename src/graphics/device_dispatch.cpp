// Device dispatch: the driver table, the four dispatch routines that pick
// the current device's entries, the terminal output buffer and the flush
// hook.
#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/igl.h"

namespace {
// One slot for each driver number from 0 up. A slot may lack some entries, so the dispatchers test
// an entry before they call it.
std::array<IglDriver, IGL_DRIVER_MAX + 1> drivers;
IglDispatchObserver observer = nullptr;
constexpr int kPlotFile = 102;
constexpr int kBufferWords = 132;

enum class Route { None, Entries, Unsupported, Terminal };

// Which entries serve the current driver, and the warning code of an
// unsupported one (30 + driver for 3-18, 30 for 103-105).
Route route(int& number, int& code) {
  const int d = iglcmn().driver;
  // A negative number can stay here, but it takes the Terminal route, whose callers do not use it
  // as an index.
  number = d;
  code = 0;
  if (d == 1 || d == 2 || (d >= 100 && d <= IGL_DRIVER_MAX && (d < 103 || d > 105))) return Route::Entries;
  // A number beyond the table is served by slot 100, which also keeps the index in range.
  if (d > IGL_DRIVER_MAX) {
    number = 100;
    return Route::Entries;
  }
  if (d >= 3 && d <= 18) {
    code = 30 + d;
    return Route::Unsupported;
  }
  if (d >= 103 && d <= 105) {
    code = 30;
    return Route::Unsupported;
  }
  return Route::Terminal;  // 0 and 19-99 (and anything below 0)
}

// While the plot file is itself the current driver the echo is off, otherwise it would receive the
// same operation twice.
bool echo() {
  const IglCmn& g = iglcmn();
  return g.echo_on && g.driver != kPlotFile;
}

// Without a limit of its own the buffer uses its capacity. The lower bound of 1 leaves room for at
// least one code, so the loop in ddbuff can advance.
int buffer_limit() {
  const IglCmn& g = iglcmn();
  const int limit = g.buf_limit > 0 ? g.buf_limit : g.buf_capacity;
  return std::clamp(limit, 1, kBufferWords);
}

// Send the buffer; a device whose send entry leaves it full loses it, so
// the buffer never grows past its words.
void send_buffer() {
  DDSEND();
  IglCmn& g = iglcmn();
  if (g.buf_count >= buffer_limit() || g.buf_count < 0) g.buf_count = 0;
}
}  // namespace

void igl_set_driver(int number, const IglDriver& entries) {
  if (number >= 0 && number <= IGL_DRIVER_MAX) drivers[static_cast<size_t>(number)] = entries;
}

// A number out of range yields a shared empty driver, so the returned reference is valid for any
// number.
const IglDriver& igl_driver(int number) {
  static const IglDriver none{};
  return number >= 0 && number <= IGL_DRIVER_MAX ? drivers[static_cast<size_t>(number)] : none;
}

void igl_set_dispatch_observer(IglDispatchObserver o) { observer = o; }

void DDCNTL(const int& op, const int& value, void* data) {
  if (observer) observer('C', op, value, data, nullptr);
  if (op > 0 && echo() && drivers[kPlotFile].control) drivers[kPlotFile].control(op, value, data);
  int number = 0, code = 0;
  switch (route(number, code)) {
    case Route::Entries:
      if (drivers[static_cast<size_t>(number)].control) drivers[static_cast<size_t>(number)].control(op, value, data);
      break;
    case Route::Unsupported: {
      igl_fail(0, 223, code);
      // Operation 17 is the open that NEWDEV sends. Falling back to driver 0 puts later calls on
      // the Terminal route, so they do not repeat the warning.
      if (op == 17) {
        IglCmn& g = iglcmn();
        g.driver = 0;
        g.device_type = 0;
        g.device_model = 1;
      }
      break;
    }
    default: break;
  }
}

void DDGRPH(const int& op, const int& value, void* data) {
  if (observer) observer('G', op, value, data, nullptr);
  IglCmn& g = iglcmn();
  if (echo() && drivers[kPlotFile].graphics) {
    // The plot file's entry may move the shared device position. It is put back afterwards so that
    // the current device goes on from its own position.
    const float x = g.dev_x, y = g.dev_y;
    const int stale = g.dev_pos_stale;
    drivers[kPlotFile].graphics(op, value, data);
    g.dev_x = x, g.dev_y = y, g.dev_pos_stale = stale;
  }
  int number = 0, code = 0;
  switch (route(number, code)) {
    case Route::Entries:
      if (drivers[static_cast<size_t>(number)].graphics)
        drivers[static_cast<size_t>(number)].graphics(op, value, data);
      break;
    case Route::Unsupported: igl_fail(0, 220, code); break;
    default: break;
  }
}

void ddout(const int& op, const int& value, int* codes, void* data) {
  if (observer) observer('O', op, value, data, codes);
  if (echo() && drivers[kPlotFile].output) drivers[kPlotFile].output(op, value, codes, data);
  int number = 0, code = 0;
  switch (route(number, code)) {
    case Route::Entries:
      if (drivers[static_cast<size_t>(number)].output)
        drivers[static_cast<size_t>(number)].output(op, value, codes, data);
      break;
    case Route::Unsupported: igl_fail(0, 222, code); break;
    case Route::Terminal:
      if (iglcmn().device_model == 1 && drivers[0].output) drivers[0].output(op, value, codes, data);
      break;
    default: break;
  }
}

void DDSEND() {
  if (observer) observer('S', 0, 0, nullptr, nullptr);
  int number = 0, code = 0;
  switch (route(number, code)) {
    case Route::Entries:
      if (drivers[static_cast<size_t>(number)].send) drivers[static_cast<size_t>(number)].send();
      break;
    case Route::Unsupported:
      if (iglcmn().driver != 13) igl_fail(0, 228, code);
      break;
    default: break;
  }
}

void ddbuff(const int& n, const int* codes, const int& flush) {
  IglCmn& g = iglcmn();
  const int limit = buffer_limit();
  g.buf_count = std::clamp(g.buf_count, 0, limit);
  if (g.buf_started == 0 && n > 0) {
    // The first element of the prefix is its length. At most 10 codes are taken, and one place
    // stays free: a length of 12 with a limit of 132 gives 10.
    const int k = std::clamp(g.buf_prefix[0], 0, std::min(10, limit - 1));
    std::copy(g.buf_prefix + 1, g.buf_prefix + 1 + k, g.buffer);
    g.buf_count = k;
    g.buf_started = 1;
  }
  // Sending early keeps a short call in one piece: with a limit of 132 and 130 codes held, a call
  // of 5 first sends the 130.
  if (limit - g.buf_count < n) send_buffer();
  // A call longer than the buffer goes out in full buffers.
  for (int i = 0; i < n; ++i) {
    if (g.buf_count >= buffer_limit()) send_buffer();
    g.buffer[g.buf_count++] = codes[i];
  }
  if (flush) DDSEND();
}

void GFLUSH() {
  const IglCmn& g = iglcmn();
  if (g.driver == 0 || g.buf_started == 0) return;
  int none[1] = {0};
  // Control 9 goes ahead of the flush, so codes a driver buffers in answer to it leave with the
  // same send.
  DDCNTL(9, 0, none);
  // With no codes, ddbuff adds neither prefix nor data and goes straight to DDSEND.
  ddbuff(0, none, 1);
}
