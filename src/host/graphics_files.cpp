// Graphics files: the five channels, the header, the record forms, and the
// extent bookkeeping of the file being written.
#include "host/graphics_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/startup_records.h"
#include "vkbase/byteorder.h"
#include "vkbase/field_forms.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkbase/unit_file.h"

namespace {
// Reads and writes graphics files through a table of five channels, of which at most one is being
// written. CPOPEN or CPCREA takes a free slot and leaves the file at its first record, and CPREAD
// or CPWRIT goes on from there. Positions count 2-byte units from 1, position 0 means carry on
// where the last transfer ended, and values are big-endian in the file. CPWRIT widens the extent
// in the shared record as it writes, and CPCLOS stores it in the header, so a written file is
// complete only after that call.
constexpr int kNameLen = 128;
// Four reals take 8 units, so the extent at 44 ends where its copy starts at 52, and the copy ends
// at the page values at 60. The 48 bytes at 80 end where the state starts at 104.
constexpr int kExtentAt = 44;
constexpr int kExtentCopyAt = 52;
constexpr int kPageAt = 60;
constexpr int kHeaderAt = 64;
constexpr int kDoublesAt = 80;
constexpr int kStateAt = 104;
// An empty extent has its minimum above its maximum, so the first point widened into it sets both
// corners.
constexpr float kEmptyMin = 9.99e9f;
constexpr int kMaxCount = 32767;

// A write to the file being written failed: it is dropped at its close.
bool write_failed = false;

void message(const char* routine, const char* text, bool fatal) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  if (fatal) FATAL(text, static_cast<int>(std::strlen(text)), 0);
  NONFTL(text, static_cast<int>(std::strlen(text)), 0);
}

// The name with ".GRA" added when its extension is not that (in any case);
// false when there is no name or the result does not fit 128 characters.
bool graphics_name(const char* name, int length, std::string& out) {
  out = f772c(name, std::min(length, kNameLen));
  if (length > kNameLen && LENCHR(name, length) > kNameLen) return false;
  if (out.empty()) return false;
  char ext[32];
  EEXTSN(out.data(), static_cast<int>(out.size()), ext, 32);
  std::string e = f772c(ext, 32);
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The names "map" and "map.dat" become map.GRA and map.dat.GRA, while "map.gra" stays as it is.
  if (e != ".GRA") out += ".GRA";
  return out.size() <= static_cast<size_t>(kNameLen);
}

int xfer(int unit, int direction, int position, int count, void* buffer) {
  int status = 0;
  MXFER(unit, direction, position, count, buffer, status);
  return status;
}

// Big-endian values in and out of units.
int read_reals(int unit, int position, float* values, int count) {
  if (xfer(unit, 1, position, 2 * count, values) != 0) return -1;
  SWR4BN(values, count);
  return 0;
}
int write_reals(int unit, int position, const float* values, int count) {
  // The swap changes its buffer, so it works on a copy and the caller's values stay in host order.
  std::vector<float> v(values, values + count);
  SWR4NB(v.data(), count);
  return xfer(unit, 2, position, 2 * count, v.data());
}
int read_short(int unit, int16_t& value) {
  if (xfer(unit, 1, 0, 1, &value) != 0) return -1;
  SWI2BN(&value, 1);
  return 0;
}

struct Layout {
  int header;
  int state;
};
// Version 3 has the two page reals at 52, which moves its header and state up by 4 units. Versions
// 4 and 5 use the positions that CPCREA writes.
Layout layout_of(int version) {
  if (version <= 2) return {52, 92};
  if (version == 3) return {56, 96};
  return {kHeaderAt, kStateAt};
}

// Open by name and check the tag; 0 with the unit and the two version
// characters, -1 cannot open, -2 not a graphics file (closed again).
int open_checked(const std::string& name, int mode, int& unit, char* version) {
  int status = 0;
  MOPEN(unit, name.data(), static_cast<int>(name.size()), mode, status);
  if (status != 0) return -1;
  char tag[6];
  if (xfer(unit, 1, 1, 3, tag) != 0 || std::memcmp(tag, "CAPT", 4) != 0) {
    MCLOSE(unit);
    unit = 0;
    return -2;
  }
  version[0] = tag[4];
  version[1] = tag[5];
  return 0;
}

int version_of(const char* v) {
  if (v[0] != '0' || v[1] < '1' || v[1] > '5') return 0;
  return v[1] - '0';
}

CpChannel* channel_of(int channel) {
  if (channel < 1 || channel > 5) return nullptr;
  CpChannel& c = cpcmn().channel[channel - 1];
  return c.unit > 0 ? &c : nullptr;
}

// The point is first brought inside the window: with a window from 0 to 10, a point at x 15 widens
// the extent only to 10. Lower or raise alone is for a point that is one corner of a box. Setting
// drawn keeps CPCLOS from deleting the file as empty.
void widen(float x, float y, const float* window, bool lower, bool raise) {
  float cx = x, cy = y;
  if (window) CPCLIP(x, y, window, cx, cy);
  float* e = cpcmn().extent;
  if (lower) {
    e[0] = std::min(e[0], cx);
    e[1] = std::min(e[1], cy);
  }
  if (raise) {
    e[2] = std::max(e[2], cx);
    e[3] = std::max(e[3], cy);
  }
  cpcmn().drawn = 1;
}

// Values are numbered from 1. A real lies in the int32_t array as its bits, so it is copied out
// and not converted.
float real_at(const int32_t* data, int count, int value) {
  float f = 0;
  if (value >= 1 && value <= count) std::memcpy(&f, &data[value - 1], 4);
  return f;
}

// Widen by the point at data values (ix, iy) when both lie in the data.
void widen_at(const int32_t* data, int count, int ix, int iy, const float* window, bool lower, bool raise) {
  if (ix < 1 || iy < 1 || ix > count || iy > count) return;
  widen(real_at(data, count, ix), real_at(data, count, iy), window, lower, raise);
}

// A record without values is one unit holding the negated command, so 110 is stored as -110, and
// CPREAD tells the two forms apart by the sign. Otherwise the command and both counts come before
// the values: command 2 with two reals takes 14 bytes, or 7 units.
int write_record(int unit, int command, int ni, int nr, const int32_t* data) {
  if (ni <= 0 && nr <= 0) {
    int16_t v = static_cast<int16_t>(-command);
    SWI2NB(&v, 1);
    return xfer(unit, 2, 0, 1, &v);
  }
  int n = ni + nr;
  std::vector<unsigned char> rec(6 + 4 * static_cast<size_t>(n));
  int16_t head[3] = {static_cast<int16_t>(command), static_cast<int16_t>(ni), static_cast<int16_t>(nr)};
  SWI2NB(head, 3);
  std::memcpy(rec.data(), head, 6);
  std::memcpy(rec.data() + 6, data, 4 * static_cast<size_t>(n));
  SWI4NB(rec.data() + 6, n);
  return xfer(unit, 2, 0, static_cast<int>(rec.size() / 2), rec.data());
}

void end_read(int& command, int& ni, int& nr, int& status, int value) {
  command = -1;
  ni = nr = 0;
  status = value;
}
}  // namespace

// Returned by reference so that callers can set it; while it is nonzero, CPWRIT drops records and
// still gives status 0.
int& cp_plot_suspended() {
  static int suspended = 0;
  return suspended;
}

namespace {
float page_values[2] = {1.0f, 1.0f};
}  // namespace

void cp_set_page_values(float units_code, float units_factor) {
  page_values[0] = units_code;
  page_values[1] = units_factor;
}

void CPOPEN(int& channel, const char* name, int length, const int& mode, float* header, float* state,
            int& status) {
  channel = 0;
  std::string path;
  if (!graphics_name(name, length, path)) {
    status = -1;
    return;
  }
  int slot = 0;
  for (int c = 1; c <= 5 && !slot; ++c)
    if (cpcmn().channel[c - 1].unit == 0) slot = c;
  if (!slot) message("CPOPEN", "No free channels.", true);
  int unit = 0;
  char v[2];
  // Graphics files are only read here: any mode but 2 opens for reading, so
  // that no mode can empty the file.
  status = open_checked(path, mode == 2 ? 2 : 1, unit, v);
  if (status != 0) return;
  int version = version_of(v);
  if (!version) {
    // No channel has been taken yet, so the unit has to be closed here; CPCLOS could not reach it.
    MCLOSE(unit);
    message("CPOPEN", "Unrecognized graphics file version.", false);
    status = -3;
    return;
  }
  Layout at = layout_of(version);
  float head[2];
  // Two state reals are read first, because the second gives the length of the whole state. The
  // rest follows at position 0, which leaves the file at the first record for CPREAD.
  bool ok = read_reals(unit, at.header, header, CP_HEADER_REALS) == 0 && read_reals(unit, at.state, head, 2) == 0;
  // The length is checked as a real first: a value far outside an int's range
  // must not be converted.
  const bool sized = ok && head[1] >= 2 && head[1] <= CP_STATE_MAX;
  const int n = sized ? static_cast<int>(head[1]) : 0;
  if (!sized || (n > 2 && read_reals(unit, 0, state + 2, n - 2) != 0)) {
    MCLOSE(unit);
    status = -2;
    return;
  }
  state[0] = head[0];
  state[1] = head[1];
  cpcmn().channel[slot - 1] = CpChannel{unit, version, mode};
  channel = slot;
  status = 0;
}

void CPREAD(const int& channel, int& command, int& ni, int& nr, int32_t* data, const int& capacity,
            int& status) {
  const CpChannel* c = channel_of(channel);
  if (!c) return end_read(command, ni, nr, status, -1);
  int16_t v = 0, counts[3] = {0, 0, 0};
  if (c->version == 1) {
    // A version 1 record starts with its data length in units, then the command and counts; with
    // two reals the length has to be 4. When no head can be read, the file counts as ended:
    // command -1 with status 0.
    int16_t head[4];
    if (xfer(c->unit, 1, 0, 4, head) != 0) return end_read(command, ni, nr, status, 0);
    SWI2BN(head, 4);
    if (head[2] < 0 || head[3] < 0 || head[0] != 2 * (head[2] + head[3]))
      return end_read(command, ni, nr, status, -2);
    v = head[1];
    counts[0] = head[2];
    counts[1] = head[3];
  } else {
    if (read_short(c->unit, v) != 0) return end_read(command, ni, nr, status, 0);
    // The zero units that CPCLOS puts at the end come back through here as command 0.
    if (v <= 0) {
      command = -v;
      ni = nr = 0;
      status = 0;
      return;
    }
    if (xfer(c->unit, 1, 0, 2, counts) != 0) return end_read(command, ni, nr, status, -2);
    SWI2BN(counts, 2);
  }
  int n = counts[0] + counts[1];
  if (counts[0] < 0 || counts[1] < 0 || n > capacity || (n > 0 && !data))
    return end_read(command, ni, nr, status, -2);
  if (n > 0) {
    if (xfer(c->unit, 1, 0, 2 * n, data) != 0) return end_read(command, ni, nr, status, -2);
    SWI4BN(data, n);
  }
  command = v;
  ni = counts[0];
  nr = counts[1];
  status = 0;
}

void CPWRIT(const int& command, const int& ni, const int& nr, const int32_t* data, const float* window,
            int& status) {
  status = 0;
  CpCmn& r = cpcmn();
  const CpChannel* c = r.write_channel > 0 ? channel_of(r.write_channel) : nullptr;
  if (!c || cp_plot_suspended() != 0) return;
  if (ni < 0 || nr < 0 || ni > kMaxCount || nr > kMaxCount || (ni + nr > 0 && !data)) {
    status = -2;
    return;
  }
  int count = ni + nr;
  // Writes no record: it only widens the extent, by a low corner in values 1 and 2 and a high
  // corner in 3 and 4.
  if (command == -9999) {
    widen_at(data, count, 1, 2, window, true, false);
    widen_at(data, count, 3, 4, window, false, true);
    r.drawn = 1;
    return;
  }
  if (command < 1 || command > kMaxCount) {
    status = -2;
    return;
  }
  auto put = [&](int cmd, int i, int n, const int32_t* d) {
    int st = write_record(c->unit, cmd, i, n, d);
    if (st != 0) {
      // The flag outlasts this call, so CPCLOS deletes the file even when later records are
      // written without error.
      write_failed = true;
      status = st;
    }
    return st;
  };
  // Until something is drawn, a 110 and the 2 after it are held back, and a new pair replaces the
  // held point. After 110, 2 at (1,1), 110, 2 at (4,3) and 1 at (6,3), the file holds 110, 2 at
  // (4,3) and 1 at (6,3), and the point (1,1) has not widened the extent.
  if (!r.drawn) {
    if (command == 926) {
      widen_at(data, count, 4, 5, window, true, true);
      widen_at(data, count, 6, 7, window, true, true);
      r.drawn = 1;
    } else if (command == 110) {
      r.pending_skip = 1;
      return;
    } else if (command == 2 && r.pending_skip) {
      r.point[0] = real_at(data, count, 1);
      r.point[1] = real_at(data, count, 2);
      r.pending_point = 1;
      r.pending_skip = 0;
      return;
    } else if (r.pending_point) {
      widen(r.point[0], r.point[1], window, true, true);
      int32_t p[2];
      std::memcpy(p, r.point, sizeof p);
      r.pending_point = 0;
      if (put(110, 0, 0, nullptr) != 0 || put(2, 0, 2, p) != 0) return;
    }
  }
  if (put(command, ni, nr, data) != 0) return;
  switch (command) {
    case 1:
    case 2:
    case 921: widen_at(data, count, 1, 2, window, true, true); break;
    case 27: widen_at(data, count, 2, 3, window, true, true); break;
    case 914: widen_at(data, count, 4, 5, window, true, true); break;
    case 932:
      widen_at(data, count, 1, 2, window, true, false);
      widen_at(data, count, 3, 4, window, false, true);
      break;
    case 7:
    case 3:
    case 900:
      // The x values come first, then the y values: six reals give the points from values (1,4),
      // (2,5) and (3,6).
      for (int k = 1; k <= nr / 2; ++k) widen_at(data, count, k, nr / 2 + k, window, true, true);
      break;
    default: break;
  }
}

void CPCLOS(const int& channel) {
  CpCmn& r = cpcmn();
  // The channel of the file being written closes as the write side does, so
  // that the file gets its end and header fields.
  if (channel > 0 && channel != r.write_channel) {
    if (CpChannel* c = channel_of(channel)) {
      MCLOSE(c->unit);
      *c = CpChannel{0, 0, 0};
    }
    return;
  }
  if (channel < 0 || r.write_channel < 1) return;
  CpChannel& c = r.channel[r.write_channel - 1];
  if (c.unit > 0) {
    int16_t end[4] = {0, 0, 0, 0};
    float page[2] = {page_values[0], page_values[1]};
    unsigned char doubles[48] = {};
    // The four zero units have to go first, while position 0 still means the end of the last
    // record; the header writes after them move the position.
    bool ok = xfer(c.unit, 2, 0, 4, end) == 0 && write_reals(c.unit, kExtentAt, r.extent, 4) == 0 &&
              write_reals(c.unit, kExtentCopyAt, r.extent, 4) == 0 && write_reals(c.unit, kPageAt, page, 2) == 0 &&
              xfer(c.unit, 2, kDoublesAt, 24, doubles) == 0;
    MCLOSE(c.unit);
    std::string name = f772c(r.name, kNameLen);
    if (!ok || write_failed) {
      MESCHR(name.data(), static_cast<int>(name.size()), 0);
      message("CPCLOS", "Cannot write graphics file %1%", false);
    }
    // A file in which nothing was drawn is deleted too, but without a message.
    if (!ok || write_failed || !r.drawn) {
      int st = 0;
      MDELET(name.data(), static_cast<int>(name.size()), st);
    }
  }
  c = CpChannel{0, 0, 0};
  r.write_channel = -1;
  r.drawn = 0;
  r.pending_skip = r.pending_point = 0;
  std::memset(r.name, ' ', sizeof r.name);
  write_failed = false;
}

void CPPOS(const int& channel, int& position, int& status) {
  const CpChannel* c = channel_of(channel);
  position = 0;
  status = -1;
  if (c) MPOS(c->unit, position, status);
}

void CPREW(const int& channel, const int& position, int& status) {
  const CpChannel* c = channel_of(channel);
  int16_t two[2];
  // Reading the two units before the target leaves the file at the target: for 200 it reads 198
  // and 199. A position of 2 is refused because it would turn into 0, which means carry on.
  status = c && position > 2 ? xfer(c->unit, 1, position - 2, 2, two) : -1;
}

void CPEXIS(const char* name, int length, int& status) {
  std::string path;
  int unit = 0;
  char v[2];
  status = graphics_name(name, length, path) ? open_checked(path, 1, unit, v) : -1;
  if (status == 0) MCLOSE(unit);
}

void CPDELE(const char* name, int length, int& status) {
  std::string path;
  int unit = 0;
  char v[2];
  // Opening the file first ensures that only one with the right tag is deleted; it is closed again
  // before the deletion.
  status = graphics_name(name, length, path) ? open_checked(path, 1, unit, v) : -1;
  if (status != 0) return;
  MCLOSE(unit);
  int st = 0;
  MDELET(path.data(), static_cast<int>(path.size()), st);
  status = st == 0 ? 0 : -3;
}

void CPBNDR(const char* name, int length, float& xmin, float& ymin, float& xmax, float& ymax, float* page,
            int& status) {
  std::string path;
  int unit = 0;
  char v[2];
  status = graphics_name(name, length, path) ? open_checked(path, 1, unit, v) : -1;
  if (status != 0) return;
  int version = version_of(v);
  float e[4], p[2] = {1.0f, 1.0f};
  bool ok = read_reals(unit, kExtentAt, e, 4) == 0 &&
            (version == 1 || version == 2 || read_reals(unit, version == 3 ? 52 : kPageAt, p, 2) == 0);
  MCLOSE(unit);
  if (!ok) {
    status = -3;
    return;
  }
  xmin = e[0];
  ymin = e[1];
  xmax = e[2];
  ymax = e[3];
  page[0] = p[0];
  page[1] = p[1];
}

void CPBNDN(const float& xmin, const float& ymin, const float& xmax, const float& ymax) {
  CpCmn& r = cpcmn();
  // The new extent does not count as drawing. Later records widen it further, and CPCLOS stores
  // the result.
  if (r.write_channel < 1) return;
  r.extent[0] = xmin;
  r.extent[1] = ymin;
  r.extent[2] = xmax;
  r.extent[3] = ymax;
}

void CPBNDC(float& xmin, float& ymin, float& xmax, float& ymax) {
  const CpCmn& r = cpcmn();
  bool current = r.write_channel > 0;
  xmin = current ? r.extent[0] : kEmptyMin;
  ymin = current ? r.extent[1] : kEmptyMin;
  xmax = current ? r.extent[2] : -kEmptyMin;
  ymax = current ? r.extent[3] : -kEmptyMin;
}

void CPCHN(int& channel) { channel = cpcmn().write_channel; }

void CPCLIP(const float& x, const float& y, const float* window, float& xo, float& yo) {
  xo = std::min(window[2], std::max(x, window[0]));
  yo = std::min(window[3], std::max(y, window[1]));
}

void CPCREA(int& channel, const char* name, int length, const float* header, const float* state, int& status) {
  channel = 0;
  CpCmn& r = cpcmn();
  std::string path;
  if (!graphics_name(name, length, path)) {
    status = -1;
    return;
  }
  // The test is negated so that a NaN length is refused as well; it also keeps the conversion to
  // int below in range.
  if (!state || !(state[1] >= 2 && state[1] <= CP_STATE_MAX)) {
    status = -2;
    return;
  }
  int slot = 0;
  for (int c = 1; c <= 5 && !slot; ++c)
    if (r.channel[c - 1].unit == 0) slot = c;
  // This refusal comes before the open, so a file that already has this name is left alone.
  if (r.write_channel > 0 || !slot) {
    status = -3;
    return;
  }
  int unit = 0, st = 0;
  MOPEN(unit, path.data(), static_cast<int>(path.size()), 3, st);
  if (st != 0) {
    status = -1;
    return;
  }
  int n = static_cast<int>(state[1]);
  std::vector<unsigned char> lead(2 * (kHeaderAt - 1), 0);
  std::memcpy(lead.data(), "CAPT05", 6);
  const float empty[4] = {kEmptyMin, kEmptyMin, -kEmptyMin, -kEmptyMin};
  const float zero[CP_HEADER_REALS] = {};
  unsigned char doubles[48] = {};
  // The state goes last, so that the file then stands where CPWRIT puts the first record. Ten
  // state reals take units 104 to 123, and records start at 124.
  bool ok = xfer(unit, 2, 1, kHeaderAt - 1, lead.data()) == 0 && write_reals(unit, kExtentAt, empty, 4) == 0 &&
            write_reals(unit, kExtentCopyAt, empty, 4) == 0 &&
            write_reals(unit, kHeaderAt, header ? header : zero, CP_HEADER_REALS) == 0 &&
            xfer(unit, 2, kDoublesAt, 24, doubles) == 0 && write_reals(unit, kStateAt, state, n) == 0;
  if (!ok) {
    MCLOSE(unit);
    MDELET(path.data(), static_cast<int>(path.size()), st);
    status = -1;
    return;
  }
  r.channel[slot - 1] = CpChannel{unit, 5, 3};
  r.write_channel = slot;
  c2f77(path, r.name, kNameLen);
  std::copy(empty, empty + 4, r.extent);
  r.drawn = 0;
  r.pending_skip = r.pending_point = 0;
  r.point[0] = r.point[1] = 0.0f;
  write_failed = false;
  channel = slot;
  status = 0;
}

namespace {
int c_length(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
}  // namespace

int cpopenC(int* channel, const char* name, int mode, float* header, float* state) {
  int ch = 0, status = 0;
  // A null name becomes an empty one, which CPOPEN refuses with -1.
  CPOPEN(ch, name ? name : "", c_length(name), mode, header, state, status);
  if (channel) *channel = ch;
  return status;
}

void cpclosC(int channel) { CPCLOS(channel); }

int cpreadC(int channel, int* command, int* ni, int* nr, int32_t* data, int capacity) {
  int c = 0, i = 0, n = 0, status = 0;
  // Results go to locals first, so the caller may pass null for those it does not need.
  CPREAD(channel, c, i, n, data, capacity, status);
  if (command) *command = c;
  if (ni) *ni = i;
  if (nr) *nr = n;
  return status;
}

int cpwritC(int command, int ni, int nr, const int32_t* data, const float* window) {
  int status = 0;
  CPWRIT(command, ni, nr, data, window, status);
  return status;
}

int cpposC(int channel, int* position) {
  int p = 0, status = 0;
  CPPOS(channel, p, status);
  if (position) *position = p;
  return status;
}

int cprewC(int channel, int position) {
  int status = 0;
  CPREW(channel, position, status);
  return status;
}

int cpcreaC(int* channel, const char* name, const float* header, const float* state) {
  int ch = 0, status = 0;
  CPCREA(ch, name ? name : "", c_length(name), header, state, status);
  if (channel) *channel = ch;
  return status;
}
