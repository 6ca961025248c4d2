// Census line record files: a small table of open files (units), record
// writing with line feeds, line reading that accepts CRLF, appending, and
// the integer and coordinate field encodings.
#include "census/census_files.h"

#include <stdio_ext.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/text_files.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkbase/run_outputs.h"

namespace fs = std::filesystem;

namespace {

bool is_plain_file(const std::string& name) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(name, ec);
}

struct Created {
  fs::path path;
  bool directory;
};
struct RunOutputs {
  bool active = false;
  bool write_failed = false;
  std::vector<Created> created;
};
RunOutputs& run_outputs() {
  static RunOutputs r;
  return r;
}

// A fatal message ends the program through exit(): what the unfinished run
// created goes then.
void discard_at_exit() { run_outputs_discard(); }

}  // namespace

std::string census_name(const char* base, int baselen, char type) {
  return f772c(base, baselen) + static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
}

void run_outputs_begin() {
  RunOutputs& r = run_outputs();  // made before the handler is registered, so it outlives it
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(discard_at_exit);
  }
  r = RunOutputs{true, false, {}};
}

void run_output_created(const std::string& path, bool directory) {
  RunOutputs& r = run_outputs();
  if (!r.active || path.empty()) return;
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  r.created.push_back({ec ? fs::path(path) : full, directory});
}

void run_output_write_failed() { run_outputs().write_failed = true; }

void run_outputs_keep() {
  if (run_outputs().write_failed) run_outputs_discard();
  else run_outputs() = RunOutputs{};
}

void run_outputs_discard() {
  RunOutputs& r = run_outputs();
  std::error_code ec;
  for (auto it = r.created.rbegin(); it != r.created.rend(); ++it) {
    if (it->directory && fs::is_directory(it->path, ec)) fs::remove_all(it->path, ec);
    else if (!it->directory && fs::is_regular_file(it->path, ec)) fs::remove(it->path, ec);
  }
  r = RunOutputs{};
}

static int& create_error() {
  static int err = 0;
  return err;
}

void census_create_failed(const char* message, const std::string& name) {
  std::string text = message;
  if (create_error() != 0) text += std::string(": ") + std::strerror(create_error());
  meschrC(name.c_str(), 0);
  nonftlC(text.c_str(), 0);
}

int census_create(const std::string& name, int& unit) {
  unit = 0;
  int status = -1;
  create_error() = ENAMETOOLONG;
  if (name.empty() || name.size() > 128) return -1;
  // A folder of the name is the user's: refused, never replaced.
  std::error_code ec;
  if (fs::is_directory(name, ec)) {
    errno = EISDIR;
    return -1;
  }
  // An older file of the name is kept aside until the run has ended well
  // (the run reads and appends to its files by name meanwhile).
  output_begun(name);
  errno = 0;
  ACREAT(unit, name.c_str(), static_cast<int>(name.size()), status);
  create_error() = status == 0 ? 0 : errno != 0 ? errno : EIO;
  if (status != 0) unit = 0;
  if (status == 0) run_output_created(lun_name(unit), false);
  return status == 0 ? 0 : -1;
}

int census_open(const std::string& name, int& unit) {
  unit = 0;
  int status = -1;
  if (name.empty() || name.size() > 128) return -1;
  AOPEN(unit, name.c_str(), static_cast<int>(name.size()), status);
  if (status != 0) unit = 0;
  return status == 0 ? 0 : -1;
}

// The first write or close of a record file that fails in a run is
// reported, naming the file and the system's reason; the run's files go
// at its end.
static void write_failed(int unit) {
  const int err = errno != 0 ? errno : EIO;
  RunOutputs& r = run_outputs();
  if (r.write_failed) return;
  r.write_failed = true;
  meschrC(lun_name(unit).c_str(), 0);
  nonftlC((std::string("Error writing TIGER file %1%: ") + std::strerror(err)).c_str(), 0);
}

bool census_write_failed() { return run_outputs().write_failed; }

int census_write(int unit, const char* record, int length) {
  FILE* f = unit > 0 ? lun_file(unit) : nullptr;
  if (!f || length < 0) return -1;
  errno = 0;
  if (std::fwrite(record, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length) ||
      std::fputc('\n', f) == EOF) {
    write_failed(unit);
    return -1;
  }
  return 0;
}

int census_read(int unit, std::string& line) {
  FILE* f = unit > 0 ? lun_file(unit) : nullptr;
  line.clear();
  if (!f) return -1;
  int c;
  bool any = false;
  // Only this thread reads the unit: the stream's buffer is taken without
  // its lock, a character at a time.
  while ((c = getc_unlocked(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (std::ferror(f)) return -1;
  if (!any) return 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

void census_close(int unit) {
  if (unit <= 0 || !lun_taken(unit)) return;
  // What the stream holds still has to reach the file.
  std::FILE* f = lun_file(unit);
  errno = 0;
  if (f && __fwritable(f) && (std::fflush(f) != 0 || std::ferror(f))) write_failed(unit);
  ACLOSE(unit);
}

bool census_exists(const std::string& name) { return is_plain_file(name); }

void census_delete(const std::string& name) {
  std::error_code ec;
  if (is_plain_file(name)) fs::remove(name, ec);
}

void AAPPEN(int& unit, const char* name, int length, int& status) {
  unit = 0;
  status = -1;
  char expanded[128];
  ANAME(name, length, expanded, 128, -17);
  std::string n = f772c(expanded, 128);
  if (!is_plain_file(n)) return;
  int u = -1;
  LUNGET(u);
  if (u < 0) return;
  if (lun_open(u, n, "r+") != 0) {
    LUNGIV(u);
    return;
  }
  // Go past the last record; a last record without its line feed gets
  // one, so that the next record starts a line of its own.
  FILE* f = lun_file(u);
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  if (ok && size > 0) {
    ok = std::fseek(f, -1, SEEK_END) == 0;
    int last = ok ? std::fgetc(f) : EOF;
    ok = ok && last != EOF && std::fseek(f, 0, SEEK_END) == 0;
    if (ok && last != '\n') ok = std::fputc('\n', f) != EOF;
  }
  if (!ok || size < 0) {
    LUNGIV(u);
    return;
  }
  ISOPENFILE("AFILE", expanded, 128, 2, 0, u);
  unit = u;
  status = 0;
}

void put_int(char* record, int column, int width, long long value, bool sign) {
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, sign ? "%+lld" : "%lld", value);
  char* p = record + column - 1;
  if (n > width) {
    for (int i = 0; i < width; ++i) p[i] = '*';
    return;
  }
  for (int i = 0; i < width - n; ++i) p[i] = ' ';
  for (int i = 0; i < n; ++i) p[width - n + i] = buf[i];
}

long long coordinate_units(double degrees) {
  double t = degrees * 1000000.0;
  if (!std::isfinite(t)) return 0;
  if (std::fabs(t) > 1e15) return t < 0 ? -1000000000000000LL : 1000000000000000LL;  // shown as asterisks
  // A value that is a whole number of millionths up to the error of its
  // binary form counts as that number; others are truncated toward zero.
  double r = std::nearbyint(t);
  return static_cast<long long>(std::fabs(t - r) < 1e-6 ? r : std::trunc(t));
}

void put_coordinate(char* record, int column, int width, double degrees) {
  put_int(record, column, width, coordinate_units(degrees), true);
}

bool read_held_int(std::string_view line, int column, int width, long long& value) {
  value = 0;
  const size_t first = static_cast<size_t>(column - 1), end = first + static_cast<size_t>(width);
  if (column < 1 || width < 1 || end > line.size()) return false;
  if (line.substr(first, static_cast<size_t>(width)).find_first_not_of(' ') == std::string_view::npos) return false;
  return read_int(line, column, width, value);
}

bool read_int(std::string_view line, int column, int width, long long& value) {
  value = 0;
  bool neg = false, digits = false, signed_ = false;
  for (int i = 0; i < width; ++i) {
    size_t k = static_cast<size_t>(column - 1 + i);
    char c = k < line.size() ? line[k] : ' ';
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !digits && !signed_) {
      signed_ = true;
      neg = c == '-';
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (value > 100000000000000000LL) return false;
      value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (neg) value = -value;
  return true;
}
