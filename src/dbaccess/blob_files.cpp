// Large-object files: locator texts, file names derived from them, the
// existence test and removal of such files, and the blob channels through
// which callers outside the system create, open, read and write them.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbaccess/blob_channels.h"
#include "dbaccess/cursors.h"
#include "vkbase/file_extensions.h"
#include "vkbase/names.h"
#include "vkbase/path_services.h"

namespace {

// Bounds a locator both ways: blob_locator_make writes at most this many bytes, terminator
// included, and blob_locator_path scans no further.
constexpr size_t kLocator = 132;

std::string expand(const std::string& name) { return blob_full_name(name); }

// A null file marks the slot free. Access 1 makes blobxfC refuse writes; no other value does.
struct BlobChannel {
  std::FILE* file = nullptr;
  int access = 0;
};
// The channel number handed to callers is the index into this array, shared by all the channel
// functions below.
std::array<BlobChannel, 10> channels;

void put_message(char* message, const std::string& text) {
  if (message) std::snprintf(message, 256, "%s", text.c_str());
}

}  // namespace

// The name is cut to 131 characters before sub_env sees it; only then does part2full make the
// result a full path.
std::string blob_full_name(const std::string& name) {
  char full[256];
  part2full(sub_env(name.substr(0, 131)).c_str(), full);
  return full;
}

// Splits at the last slash and the last dot, then writes three lines: directory, base, extension.
// Kinds 0 and 1 replace the extension, other kinds keep it. "/data/a.b.txt" with kind 2 gives
// "/data", "a.b", "txt"; with kind 0 the last line is "txb".
void blob_locator_make(char* locator, const std::string& name, int kind) {
  const size_t slash = name.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string ext;
  if (size_t dot = base.find_last_of('.'); dot != std::string::npos) {
    ext = base.substr(dot + 1);
    base = base.substr(0, dot);
  }
  if (kind == 0) ext = "txb";
  else if (kind == 1) ext = "byb";
  // A text too long for the locator is cut and so loses its last newline, which blob_locator_path
  // then answers with an empty path.
  std::snprintf(locator, kLocator, "%s\n%s\n%s\n", dir.c_str(), base.c_str(), ext.c_str());
}

// Keeps the name a single path component: no separators, no leading dot, no "..". "a.b" passes,
// "a..b" does not.
bool blob_column_name_usable(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos;
}

// Mode 1 rebuilds the name as stored; any other mode appends the first number whose file does not
// exist. The lines "/data", "map", "txb" give "/data/map.txb" in mode 1, otherwise
// "/data/map0.txb", or "/data/map1.txb" when that one exists.
void blob_locator_path(const char* locator, std::string& path, int mode) {
  path.clear();
  const std::string text(locator, strnlen(locator, kLocator));
  std::string part[3];
  size_t at = 0;
  for (std::string& p : part) {
    const size_t nl = text.find('\n', at);
    // Each part must end in a newline. If one is missing, path stays empty, as cleared above.
    if (nl == std::string::npos) return;
    p = text.substr(at, nl - at);
    at = nl + 1;
  }
  if (part[1].empty()) part[1] = "blob";
  auto build = [&](const std::string& number) {
    return (part[0].empty() ? "" : part[0] + "/") + part[1] + number + (part[2].empty() ? "" : "." + part[2]);
  };
  if (mode == 1) {
    path = build("");
    return;
  }
  for (int n = 0;; ++n) {
    std::string candidate = build(std::to_string(n));
    int exists = 0;
    blob_file_exists(candidate, exists);
    if (exists == 0) {
      path = candidate;
      return;
    }
  }
}

void blob_file_exists(const std::string& name, int& flag) {
  struct stat st;
  // A flag of -1 means the file exists. Any failure of stat, not just a missing file, reads as
  // absent.
  flag = ::stat(expand(name).c_str(), &st) == 0 ? -1 : 0;
}

int blob_file_remove(const std::string& name, int& result) {
  result = std::remove(expand(name).c_str()) == 0 ? 0 : -1;
  return result;
}

// Takes the lowest free slot and sets channel only on success. Status -1 means that all ten are in
// use, -2 that the file could not be created.
void blobcrC(int& channel, const char* name, int binary, int& status, char* message) {
  int k = 0;
  while (k < 10 && channels[static_cast<size_t>(k)].file) ++k;
  if (k == 10) {
    status = -1;
    put_message(message, "No free channels (blobcrC)");
    return;
  }
  const std::string full = expand(name ? name : "");
  // Both modes empty a file that already exists.
  std::FILE* f = std::fopen(full.c_str(), binary ? "wb" : "w");
  if (!f) {
    status = -2;
    put_message(message, "Error creating file: " + full + " (blobcrC)");
    return;
  }
  // Access 2 lets blobxfC write to the new file.
  channels[static_cast<size_t>(k)] = {f, 2};
  channel = k;
  status = 0;
}

void blobopC(int& channel, const char* name, int access, int binary, int& status, char* message) {
  int k = 0;
  while (k < 10 && channels[static_cast<size_t>(k)].file) ++k;
  if (k == 10) {
    status = -1;
    put_message(message, "No free channels (blobopC)");
    return;
  }
  const std::string full = expand(name ? name : "");
  // Access 1 opens for reading only, any other value for update. Both need an existing file and
  // leave its contents alone.
  std::string mode = access == 1 ? "r" : "r+";
  if (binary == 1) mode += "b";
  std::FILE* f = std::fopen(full.c_str(), mode.c_str());
  if (!f) {
    status = -3;
    put_message(message, "Error opening blob: " + full + " (blobopC)");
    return;
  }
  channels[static_cast<size_t>(k)] = {f, access};
  channel = k;
  status = 0;
}

// Action 1 writes from buffer, action 2 reads into it. The checks run before any byte moves, so a
// refused call reports a count of 0.
void blobxfC(int channel, long offset, int action, char* buffer, int length, int& count, int& status,
             char* message) {
  count = 0;
  if (channel < 0 || channel > 9) {
    status = -2;
    put_message(message, "Invalid Blob channel number (blobxfC)");
    return;
  }
  BlobChannel& c = channels[static_cast<size_t>(channel)];
  if (!c.file) {
    status = -3;
    put_message(message, "Blob channel not open (blobxfC)");
    return;
  }
  if (action == 1 && c.access == 1) {
    status = -4;
    put_message(message, "Attempt to write to a read only Blob (blobxfC)");
    return;
  }
  // An offset of 0 or less does not move the file: the transfer goes on where the last one ended.
  // Sequential callers pass 0; bloblnC is what returns to the start.
  if (offset > 0 && std::fseek(c.file, offset, SEEK_SET) != 0) {
    status = -5;
    put_message(message, "Error positioning within Blob (blobxfC)");
    return;
  }
  status = 0;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  if (action == 1) {
    count = static_cast<int>(std::fwrite(buffer, 1, n, c.file));
    if (static_cast<size_t>(count) < n) {
      status = -6;
      put_message(message, "Error writing to Blob (blobxfC)");
    }
  } else if (action == 2) {
    count = static_cast<int>(std::fread(buffer, 1, n, c.file));
    // A short read sets -1 without a message, and count still holds what arrived: asking for 100
    // bytes with 40 left gives count 40.
    if (static_cast<size_t>(count) < n) status = -1;
  } else {
    status = -7;
    put_message(message, "Invalid action code (blobxfC)");
  }
}

void bloblnC(int channel, long& size, int& status, char* message) {
  BlobChannel* c = channel >= 0 && channel <= 9 ? &channels[static_cast<size_t>(channel)] : nullptr;
  long end = -1;
  // end stays -1 for a bad channel, a slot without a file or a failed seek, so one test below
  // covers them all.
  if (c && c->file && std::fseek(c->file, 0, SEEK_END) == 0) end = std::ftell(c->file);
  if (end < 0) {
    status = -1;
    size = 0;
    put_message(message, "Unable to get size of blob file (bloblnC)\n");
    return;
  }
  size = end;
  // Measuring left the position at the end; after this the next transfer with offset 0 starts at
  // the first byte.
  std::rewind(c->file);
  status = 0;
}

void blob_close(int channel) {
  if (channel < 0 || channel > 9) return;
  BlobChannel& c = channels[static_cast<size_t>(channel)];
  if (c.file) std::fclose(c.file);
  // Clearing the slot makes it free for blobcrC and blobopC again.
  c = BlobChannel{};
}

// The path is made full first, so the directory is also found for a bare file name.
void dbi_path_parts(const char* path, char* directory, char* name, char* extension) {
  char full[256];
  anameC(path, full, -17);
  edirC(full, directory);
  enameC(full, name);
  eextsnC(full, extension);
}
