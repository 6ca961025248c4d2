// Random-access files of 16-bit units over standard streams.
#include "vkbase/unit_file.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "vkbase/text.h"

namespace {
constexpr int kUnits = 64;

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// One slot of the table; a null stream marks it free, and unit number u lives at index u-1.
struct UnitFile {
  std::unique_ptr<std::FILE, Closer> stream;
  bool writable = false;
  long position = 1;  // next unit
};
std::array<UnitFile, kUnits> files;

UnitFile* unit_of(int unit) {
  if (unit < 1 || unit > kUnits || !files[unit - 1].stream) return nullptr;
  return &files[unit - 1];
}
}  // namespace

// Takes the lowest free slot. The outputs are set to failure first, so a bad mode, an empty name,
// a failed fopen or a full table can simply return.
void MOPEN(int& unit, const char* name, int length, const int& mode, int& status) {
  unit = 0;
  status = -1;
  std::string path = f772c(name, length);
  const char* how = mode == 1 ? "rb" : mode == 2 ? "r+b" : mode == 3 ? "w+b" : nullptr;
  if (path.empty() || !how) return;
  for (int u = 1; u <= kUnits; ++u) {
    UnitFile& f = files[u - 1];
    if (f.stream) continue;
    // A failed fopen leaves the stream null, so the slot stays free.
    f.stream.reset(std::fopen(path.c_str(), how));
    if (!f.stream) return;
    f.writable = mode != 1;
    f.position = 1;
    unit = u;
    status = 0;
    return;
  }
}

void MXFER(const int& unit, const int& direction, const int& position, const int& count, void* buffer,
           int& status) {
  status = -1;
  UnitFile* f = unit_of(unit);
  if (!f || count < 0 || position < 0 || (count > 0 && !buffer)) return;
  if (direction != 1 && !(direction == 2 && f->writable)) return;
  long at = position == 0 ? f->position : position;
  // Unit 5 starts at byte 8. Seeking before each transfer also meets the C rule that an update
  // stream be repositioned between reading and writing.
  if (std::fseek(f->stream.get(), (at - 1) * 2, SEEK_SET) != 0) return;
  size_t bytes = static_cast<size_t>(count) * 2;
  if (direction == 1) {
    if (std::fread(buffer, 1, bytes, f->stream.get()) != bytes) return;
  } else {
    // Flushing here makes a failed write show up in this call's status rather than at close.
    if (std::fwrite(buffer, 1, bytes, f->stream.get()) != bytes || std::fflush(f->stream.get()) != 0) return;
  }
  // Reached only after a full transfer, so a failed one leaves the position where it was.
  f->position = at + count;
  status = 0;
}

void MPOS(const int& unit, int& position, int& status) {
  UnitFile* f = unit_of(unit);
  position = f ? static_cast<int>(f->position) : 0;
  status = f ? 0 : -1;
}

void MCLOSE(const int& unit) {
  // Resetting the stream closes the file and frees the slot, so a later MOPEN may give out the
  // same unit number.
  if (UnitFile* f = unit_of(unit)) f->stream.reset();
}

void MDELET(const char* name, int length, int& status) {
  std::string path = f772c(name, length);
  status = !path.empty() && std::remove(path.c_str()) == 0 ? 0 : -1;
}
