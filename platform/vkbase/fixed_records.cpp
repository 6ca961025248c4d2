// Fixed-length record files over stdio streams.
#include "vkbase/fixed_records.h"

#include <cstdio>
#include <map>
#include <string>

#include "vkbase/text.h"

namespace {
// Keeps each open file with its record length under an integer handle, which ICREAT or IOPEN gives
// and ICLOSE ends. IREAD and IWRITE look the handle up, let placed check the request and position
// the stream, then transfer the bytes. Every transfer names its record, so calls may come in any
// order.
struct RecordFile {
  std::FILE* stream = nullptr;
  long recbytes = 0;
  bool writable = false;
};
std::map<int, RecordFile> files;
// Counts up and is not wound back by ICLOSE, so a closed handle does not come to mean a later
// file.
int next_handle = 1;

int enter(std::FILE* f, int recbytes, bool writable) {
  int h = next_handle++;
  files[h] = RecordFile{f, recbytes, writable};
  return h;
}

RecordFile* file_of(int handle) {
  auto it = files.find(handle);
  return it == files.end() ? nullptr : &it->second;
}

// Accepts a null file so that callers can pass a lookup result directly. Record 3 of length 100
// starts at byte 200. Seeking past the end succeeds: a read there then comes up short, while a
// write extends the file. The seek also permits switching between reading and writing on one
// stream.
bool placed(RecordFile* f, int bytes, int rec) {
  return f && rec >= 1 && bytes >= 0 && bytes <= f->recbytes &&
         std::fseek(f->stream, (static_cast<long>(rec) - 1) * f->recbytes, SEEK_SET) == 0;
}
}  // namespace

void ICREAT(int& handle, const char* name, int length, const int& recbytes, int& status) {
  handle = 0;
  status = -1;
  std::string path = f772c(name, length);
  if (path.empty() || recbytes < 1) return;
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) return;
  handle = enter(f, recbytes, true);
  status = 0;
}

void IOPEN(int& handle, const char* name, int length, const int& recbytes, const int& mode, int& status) {
  handle = 0;
  status = -1;
  std::string path = f772c(name, length);
  if (path.empty() || recbytes < 1 || (mode != 1 && mode != 2)) return;
  // Neither mode creates a missing file or empties an existing one.
  std::FILE* f = std::fopen(path.c_str(), mode == 1 ? "rb" : "r+b");
  if (!f) return;
  handle = enter(f, recbytes, mode == 2);
  status = 0;
}

void IREAD(const int& handle, void* buffer, const int& bytes, const int& rec, int& status) {
  RecordFile* f = file_of(handle);
  status = -1;
  if (!placed(f, bytes, rec)) return;
  if (std::fread(buffer, 1, static_cast<size_t>(bytes), f->stream) == static_cast<size_t>(bytes)) status = 0;
}

void IWRITE(const int& handle, const void* buffer, const int& bytes, const int& rec, int& status) {
  RecordFile* f = file_of(handle);
  status = -1;
  if (!f || !f->writable || !placed(f, bytes, rec)) return;
  // The flush makes a write that fails on leaving the buffer show in this call's status. Fewer
  // bytes than the record length leave the rest of an existing record as it was.
  if (std::fwrite(buffer, 1, static_cast<size_t>(bytes), f->stream) == static_cast<size_t>(bytes) &&
      std::fflush(f->stream) == 0)
    status = 0;
}

void ICLOSE(const int& handle) {
  auto it = files.find(handle);
  if (it == files.end()) return;
  std::fclose(it->second.stream);
  files.erase(it);
}

void IDELET(const char* name, int length, int& status) {
  std::string path = f772c(name, length);
  status = !path.empty() && std::remove(path.c_str()) == 0 ? 0 : -1;
}
