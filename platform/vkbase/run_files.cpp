// Run files: buffered standard streams in a small unit table.
#include "vkbase/run_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vkbase/scratch.h"
#include "vkbase/text.h"
#include "vkbase/run_outputs.h"

namespace {

// Gives each open file a small number, the index of its slot in one shared table. RUNCRE and
// RUNOPN fill a slot, RUNWT and RUNRD find the stream through it, and RUNCLS empties it for reuse.
// SCRRSV reserves a base name on disk, from which RUNNAM builds the names to open.
constexpr size_t kBuffer = 64 * 1024;

// The stream works through buffer, so it must be closed while buffer still exists: members are
// destroyed after the destructor body.
struct RunFile {
  std::FILE* fp = nullptr;
  std::vector<char> buffer = std::vector<char>(kBuffer);
  ~RunFile() {
    if (fp) std::fclose(fp);
  }
};

std::vector<std::unique_ptr<RunFile>>& units() {
  static std::vector<std::unique_ptr<RunFile>> u(1);  // unit 0 is never used
  return u;
}

RunFile* get(int unit) {
  auto& u = units();
  if (unit < 1 || unit >= static_cast<int>(u.size())) return nullptr;
  return u[static_cast<size_t>(unit)].get();
}

void open_unit(int& unit, const char* name, int length, const char* mode, int& status) {
  unit = 0;
  status = -1;
  std::string path = f772c(name, length);
  if (path.empty()) return;
  auto f = std::make_unique<RunFile>();
  f->fp = std::fopen(path.c_str(), mode);
  if (!f->fp) return;
  std::setvbuf(f->fp, f->buffer.data(), _IOFBF, f->buffer.size());
  auto& u = units();
  // With units 1, 2 and 3 handed out and 2 closed since, the next file gets 2.
  size_t slot = 1;
  while (slot < u.size() && u[slot]) ++slot;
  if (slot == u.size()) u.emplace_back();
  u[slot] = std::move(f);
  unit = static_cast<int>(slot);
  status = 0;
}

}  // namespace

void SCRRSV(char* name, int length, int& status) {
  status = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    SCRNAM(name, length);
    std::string path = f772c(name, length);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      // Recorded only once the exclusive create has succeeded, so a file another run holds is not
      // listed as this command's.
      output_made(path);
      status = 0;
      return;
    }
    if (errno != EEXIST) break;
  }
  c2f77("", name, length);
}

void RUNNAM(const char* base, int baselen, const int& number, char* name, int length) {
  c2f77(f772c(base, baselen) + "." + std::to_string(number), name, length);
}

void RUNCRE(int& unit, const char* name, int length, int& status) {
  // Must come before the open: mode wb empties an older file, which this call may first move
  // aside.
  output_begun(f772c(name, length));
  open_unit(unit, name, length, "wb", status);
}

void RUNOPN(int& unit, const char* name, int length, int& status) { open_unit(unit, name, length, "rb", status); }

void RUNWT(const int& unit, const void* record, const int& nbytes, int& status) {
  RunFile* f = get(unit);
  status = f && nbytes >= 0 && std::fwrite(record, 1, static_cast<size_t>(nbytes), f->fp) == size_t(nbytes) ? 0 : -1;
}

void RUNRD(const int& unit, void* record, const int& nbytes, int& end, int& status) {
  RunFile* f = get(unit);
  end = 1;
  status = -1;
  if (!f || nbytes < 0) return;
  size_t got = std::fread(record, 1, static_cast<size_t>(nbytes), f->fp);
  if (got != static_cast<size_t>(nbytes) && std::ferror(f->fp)) return;
  // Reading 80 bytes at a time from a file of 200, the third call gets 40 and sets end to 1 with
  // status 0.
  end = got == static_cast<size_t>(nbytes) ? 0 : 1;
  status = 0;
}

void RUNCLS(const int& unit, int& status) {
  RunFile* f = get(unit);
  status = -1;
  if (!f) return;
  int rc = std::fclose(f->fp);
  // Cleared so that the destructor run by reset does not close the stream twice.
  f->fp = nullptr;
  units()[static_cast<size_t>(unit)].reset();
  status = rc == 0 ? 0 : -1;
}

void RUNDEL(const char* name, int length, int& status) {
  std::string path = f772c(name, length);
  status = !path.empty() && std::remove(path.c_str()) == 0 ? 0 : -1;
}
