#include "harness.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "vkbase/calltable.h"
#include "vkbase/messages.h"

namespace fuzz {

namespace {

// Thrown by the exit handler: the run ended through a fatal message.
struct RunEnded {
  int status;
};

void throwing_exit_handler(int& status) { throw RunEnded{status}; }

bool safe_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    start = end + 1;
  }
  return true;
}

void write_bytes(const fs::path& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

const fs::path& scratch() {
  static const fs::path dir = [] {
    const char* base = std::getenv("TMPDIR");
    fs::path d = fs::path(base && *base ? base : "/tmp") / ("fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  // Hooked once the path is whole: exit hooks run in reverse order, so this
  // one runs while the path still stands (one registered while it was being
  // made ran after its destruction and removed nothing).
  static const bool hooked = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fuzz::scratch(), ec);
    });
    return true;
  }();
  (void)hooked;
  return dir;
}

namespace {
fs::path current;
}

const fs::path& here() { return current; }

std::string put(const uint8_t* data, size_t size, const std::string& name) {
  const fs::path path = current / name;
  write_bytes(path, data, size);
  return path.string();
}

std::string unpack(const uint8_t* data, size_t size) {
  size_t at = 0;
  if (size < 1) return "";
  const int count = data[at++];
  std::string first;
  for (int i = 0; i < count; ++i) {
    if (at >= size) break;
    const size_t name_len = data[at++];
    if (size - at < name_len + 4) break;
    const std::string name(reinterpret_cast<const char*>(data + at), name_len);
    at += name_len;
    const uint32_t part_size = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    at += 4;
    const size_t n = part_size < size - at ? part_size : size - at;
    if (!safe_name(name)) return "";
    write_bytes(current / name, data + at, n);
    at += n;
    if (first.empty()) first = (current / name).string();
  }
  return first;
}

void run(const std::function<void()>& reader) {
  static const bool ready = [] {
    register_slot(CallTable::Base, 65, throwing_exit_handler);
    // FUZZ_MESSAGES=1 shows the readers' messages (to check seeds and findings).
    static const bool show = std::getenv("FUZZ_MESSAGES") != nullptr;
    mes_set_sink([](int, const std::string& line) {
      if (show) std::fprintf(stderr, "%s\n", line.c_str());
    });
    return true;
  }();
  (void)ready;
  static unsigned long runs = 0;
  std::error_code ec;
  current = scratch() / std::to_string(++runs);
  fs::create_directories(current, ec);
  try {
    reader();
  } catch (const RunEnded&) {
  }
  fs::remove_all(current, ec);
}

}  // namespace fuzz

// A repeatable run (FUZZ_REPEATABLE in the environment, as the bounded runs
// set it) sees the same process id and the same "random" bytes every time:
// the scratch and temporary names the readers make of them, and so the
// paths through the code that handles those names, are the same from run
// to run.
namespace {
bool repeatable() {
  static const bool on = std::getenv("FUZZ_REPEATABLE") != nullptr;
  return on;
}
}  // namespace

extern "C" pid_t getpid() noexcept {
  return repeatable() ? 1000 : static_cast<pid_t>(syscall(SYS_getpid));
}

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (!repeatable()) return syscall(SYS_getrandom, buffer, length, flags);
  static uint64_t state = 0x9e3779b97f4a7c15ull;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (size_t i = 0; i < length; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<unsigned char>(state >> 56);
  }
  return static_cast<ssize_t>(length);
}
