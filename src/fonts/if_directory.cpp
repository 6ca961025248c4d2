// Intellifont font directory: reads each library file an INTELLIFONT font
// names (once per file), finds the fonts' typefaces in its typeface table
// and lays out the directory the outline engine uses.
#include "fonts/if_directory.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fonts/font_index.h"
#include "vkbase/messages.h"

namespace {

// Packs the Intellifont entries of the font index into one byte block: a count, a 16-byte record
// per font, then the zero-terminated library paths. if_directory_build takes each distinct path,
// has read_library parse the file through File, and copies matching table rows into the fonts
// before writing the records. A library that cannot be read is reported and the build goes on. The
// block lives in this vector, so a returned pointer holds only until the next build replaces or
// clears it.
std::vector<uint8_t> directory;

// Owns the handle and closes it on scope exit, so the early continues in the build need no
// cleanup. Copying is deleted because two owners would close one handle twice. The readers do not
// test f, so the caller must do so first.
struct File {
  std::FILE* f = nullptr;
  explicit File(const char* path) : f(std::fopen(path, "rb")) {}
  ~File() {
    if (f) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Little-endian integers; false on a short read.
  bool i16(int16_t& v) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    v = static_cast<int16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool i32(int32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    // Widened to unsigned before shifting, as a top byte of 128 or more would not fit a signed
    // int.
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool skip(long n) { return std::fseek(f, n, SEEK_CUR) == 0; }
};

struct Typeface {
  int32_t number;
  int32_t offset;
  int16_t size;
};

// The format bits and typeface table of a library file; false when it is
// not a library file (bad order mark, no table, a short read).
bool read_library(File& file, int16_t& format, std::vector<Typeface>& table) {
  int16_t mark = 0;
  if (!file.i16(mark)) return false;
  if (mark == 68) format = 0;
  else if (mark == 83) format = 0x1000;
  else if (mark == 85) format = 0x2000;
  else return false;
  int32_t table_offset = -1;
  for (;;) {
    int16_t tag = 0;
    int32_t value = 0;
    if (!file.i16(tag) || !file.i32(value)) return false;
    // A negative tag ends the list, but its value has already been read and must be present. Other
    // entries take 8 bytes: tag, value and two bytes skipped.
    if (tag < 0) break;
    if (tag == 2) table_offset = value;
    uint8_t pad[2];
    if (std::fread(pad, 1, 2, file.f) != 2) return false;
  }
  // Still -1 when no entry had tag 2. The offset counts from the start of the file.
  if (table_offset < 0 || std::fseek(file.f, table_offset, SEEK_SET) != 0) return false;
  for (;;) {
    Typeface t{};
    if (!file.i32(t.number)) return false;
    // A negative number closes the table; a file that ends before one is rejected.
    if (t.number < 0) return true;
    if (!file.i32(t.offset) || !file.i16(t.size)) return false;
    table.push_back(t);
  }
}

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

void if_directory_message(int kind, const char* path) {
  const char* text = kind == 0 ? "FONTINDEX: UNABLE TO OPEN " : "FONTINDEX: INVALID FONT FILE ";
  // The path is the user's text: shown as it stands.
  prmstrC((std::string(text) + (path ? path : "")).c_str(), 0);
}

// Compares byte by byte, so paths that differ in case count as separate libraries.
int path_compare_nocase(const char* a, const char* b) { return std::strcmp(a, b); }

// Returns null with size 0 when the names outgrow their area or the final block cannot be
// allocated. With no Intellifont fonts the result is 4 bytes holding a zero count.
const uint8_t* if_directory_build(int& size) {
  size = 0;
  std::vector<IndexFont*> fonts;
  for (auto& f : fontindex_fonts())
    if (f->type == FONT_INTELLIFONT) {
      // Clears an earlier build's results, so a typeface not found this time ends with zero offset
      // and size.
      f->directory_offset = 0;
      f->directory_size = 0;
      f->byte_order = 0;
      f->name_offset = 0;
      fonts.push_back(f.get());
    }
  std::vector<char> names;
  names.reserve(kIfNameArea);
  std::vector<std::string> read_paths;
  for (IndexFont* f : fonts) {
    bool seen = false;
    for (const auto& p : read_paths)
      if (path_compare_nocase(p.c_str(), f->path.c_str()) == 0) seen = true;
    if (seen) continue;
    // The 1 is for the terminating zero.
    if (names.size() + f->path.size() + 1 > static_cast<size_t>(kIfNameArea)) {
      directory.clear();
      return nullptr;
    }
    const auto name_offset = static_cast<int16_t>(names.size());
    names.insert(names.end(), f->path.begin(), f->path.end());
    names.push_back('\0');
    // Recorded before the file is opened, so a bad library is reported once, not once per font.
    read_paths.push_back(f->path);
    // Every font of this library shares its name, also when it cannot be read.
    for (IndexFont* g : fonts)
      if (path_compare_nocase(g->path.c_str(), f->path.c_str()) == 0) g->name_offset = name_offset;
    File file(f->path.c_str());
    if (!file.f) {
      if_directory_message(0, f->path.c_str());
      continue;
    }
    int16_t format = 0;
    std::vector<Typeface> table;
    try {
      if (!read_library(file, format, table)) {
        if_directory_message(1, f->path.c_str());
        continue;
      }
    } catch (const std::bad_alloc&) {
      // A table too big for memory counts as an invalid file and costs only this library.
      if_directory_message(1, f->path.c_str());
      continue;
    }
    for (IndexFont* g : fonts) {
      if (path_compare_nocase(g->path.c_str(), f->path.c_str()) != 0) continue;
      g->byte_order = format;
      for (const Typeface& t : table)
        if (t.number == g->number) {
          g->directory_offset = t.offset;
          g->directory_size = t.size;
          // The first row wins when a number appears twice.
          break;
        }
    }
  }
  try {
    // Two fonts and 20 bytes of names take 4 + 32 + 20 = 56 bytes. The zero fill also sets bytes 6
    // and 7 of each record, which are not written below.
    std::vector<uint8_t> out(4 + fonts.size() * 16 + names.size(), 0);
    put32(out.data(), static_cast<int32_t>(fonts.size()));
    uint8_t* e = out.data() + 4;
    for (const IndexFont* f : fonts) {
      put32(e, f->number);
      put16(e + 4, f->name_offset);
      put32(e + 8, f->directory_offset);
      put16(e + 12, f->directory_size);
      put16(e + 14, f->byte_order);
      e += 16;
    }
    // Here e is just past the last record, the point name offsets count from.
    if (!names.empty()) std::memcpy(e, names.data(), names.size());
    directory = std::move(out);
  } catch (const std::bad_alloc&) {
    directory.clear();
    return nullptr;
  }
  size = static_cast<int>(directory.size());
  return directory.data();
}
