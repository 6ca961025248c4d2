// CGM interpreter stroke fonts: the font file format (big-endian 16-bit
// words read through a 256-word buffer), finding a font's file by name in
// the font directory, and the cache of four loaded fonts reused least
// recently used first.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "cgm/interp/interp.h"

namespace {
constexpr int kNoFontFile = -64, kBadFontFile = -65, kOutOfMemory = -28;
constexpr size_t kBufferWords = 256;
constexpr const char* kFallback = "mdl03.fnt";

// Words of a font file, most significant byte first, through a buffer of
// 256 words. Words past the end of the file read as 0 and mark it short.
class WordReader {
 public:
  explicit WordReader(FILE* f) : file_(f) {}
  int16_t next() {
    if (pos_ == avail_) {
      avail_ = std::fread(buf_, 2, kBufferWords, file_);
      pos_ = 0;
      if (avail_ == 0) {
        short_ = true;
        return 0;
      }
    }
    const uint8_t* b = buf_ + 2 * pos_++;
    return static_cast<int16_t>(b[0] << 8 | b[1]);
  }
  // `n` pairs into a table.
  void pairs(std::vector<int16_t>& table, int n) {
    table.resize(2 * static_cast<size_t>(n));
    for (int16_t& w : table) w = next();
  }
  bool short_file() const { return short_; }

 private:
  FILE* file_;
  uint8_t buf_[2 * kBufferWords];
  size_t pos_ = 0, avail_ = 0;
  bool short_ = false;
};

// Every (count, first) pair of `table` stays inside a table of `size`
// pairs.
bool inside(const std::vector<int16_t>& table, int size) {
  for (size_t k = 0; k + 1 < table.size(); k += 2) {
    int count = table[k], first = table[k + 1];
    if (count < 0 || (count > 0 && (first < 0 || first + count > size))) return false;
  }
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

const char* const kCgxStrokeFontNames[20] = {
    "NCAR",
    "HERSHEY:CARTOGRAPHIC_ROMAN",
    "HERSHEY:CARTOGRAPHIC_GREEK",
    "HERSHEY:SIMPLEX_ROMAN",
    "HERSHEY:SIMPLEX_GREEK",
    "HERSHEY:SIMPLEX_SCRIPT",
    "HERSHEY:COMPLEX_ROMAN",
    "HERSHEY:COMPLEX_GREEK",
    "HERSHEY:COMPLEX_SCRIPT",
    "HERSHEY:COMPLEX_ITALIC",
    "HERSHEY:COMPLEX_CYRILLIC",
    "HERSHEY:DUPLEX_ROMAN",
    "HERSHEY:TRIPLEX_ROMAN",
    "HERSHEY:TRIPLEX_ITALIC",
    "HERSHEY:GOTHIC_GERMAN",
    "HERSHEY:GOTHIC_ENGLISH",
    "HERSHEY:GOTHIC_ITALIAN",
    "HERSHEY:MATH_SYMBOLS",
    "HERSHEY:SYMBOL_SET1",
    "HERSHEY:SYMBOL_SET2",
};

std::string cgx_font_file_name(const std::string& name) {
  // HERSHEY/SIMPLEX_ROMAN names the same font as HERSHEY:SIMPLEX_ROMAN.
  std::string n = name;
  if (n.size() > 7 && n[7] == '/') n[7] = ':';
  for (int i = 0; i < 20; ++i)
    if (n == kCgxStrokeFontNames[i]) {
      char file[16];
      std::snprintf(file, sizeof file, "%s%02d%s", "mdl", i, ".fnt");
      return file;
    }
  return kFallback;
}

std::string cgx_search_directories(const std::vector<std::string>& dirs, const std::string& file, const char* mode) {
  int bits = 0;
  for (const char* m = mode; m && *m; ++m) bits |= *m == 'r' ? R_OK : *m == 'w' ? W_OK : *m == 'x' ? X_OK : 0;
  for (const std::string& dir : dirs) {
    if (dir.empty()) break;
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += file;
    if (access(path.c_str(), bits ? bits : F_OK) == 0) return path;
  }
  return {};
}

std::string cgx_find_font_file(const CgxContext& cx, const std::string& name) {
  const std::vector<std::string> dirs = {cx.cgm_directory ? cx.cgm_directory : "", ""};
  std::string file = cgx_font_file_name(name);
  std::string path = cgx_search_directories(dirs, file, "r");
  if (path.empty() && file != kFallback) path = cgx_search_directories(dirs, kFallback, "r");
  return path;
}

int cgx_load_font_file(CgxStrokeFont& font, const std::string& path) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return kNoFontFile;
  font = CgxStrokeFont{};
  try {
    font.path = path;
    WordReader r(f.get());
    int16_t head[10];
    for (int16_t& h : head) h = r.next();
    font.first = head[0];
    font.last = head[1];
    font.width = head[2];
    font.flags = head[3];
    font.left = 0;
    font.right = head[4];
    font.top = head[5];
    font.cap = head[6];
    font.half = head[7];
    font.base = head[8];
    font.bottom = head[9];
    const int n = font.last - font.first + 1;
    if (n < 1) return kBadFontFile;
    if (font.proportional()) r.pairs(font.widths, n);
    r.pairs(font.glyphs, n);
    const int strokes = r.next();
    if (strokes < 0) return kBadFontFile;
    r.pairs(font.strokes, strokes);
    const int points = r.next();
    if (points < 0) return kBadFontFile;
    r.pairs(font.points, points);
    if (r.short_file()) return kBadFontFile;
    // Glyphs must name strokes, and strokes points, that exist: the
    // drawing follows them without further checks.
    if (!inside(font.glyphs, strokes) || !inside(font.strokes, points)) return kBadFontFile;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

void cgx_select_stroke_font(CgxContext& cx, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  ++t.uses;
  const std::string name = cx.text_rec.font_name ? cx.text_rec.font_name : "";
  if (name != t.last_name || t.slot < 0) {
    std::string path = cgx_find_font_file(cx, name);
    if (path.empty()) {
      t.last_name.clear();
      status = kNoFontFile;
      return;
    }
    t.last_name = name;
    int slot = -1;
    for (int k = 0; k < kCgxFontSlots && slot < 0; ++k)
      if (t.slots[k].path == path) slot = k;
    if (slot < 0) {
      t.valid = false;
      for (int k = 0; k < kCgxFontSlots && slot < 0; ++k)
        if (t.slots[k].path.empty()) slot = k;
      if (slot < 0) {
        slot = 0;
        for (int k = 1; k < kCgxFontSlots; ++k)
          if (t.slots[k].stamp < t.slots[slot].stamp) slot = k;
      }
      t.slots[slot] = CgxStrokeFont{};
      status = cgx_load_font_file(t.slots[slot], path);
      if (status) {
        // A font that failed to load leaves its slot free and is looked
        // for again next time.
        t.slots[slot] = CgxStrokeFont{};
        t.last_name.clear();
        if (t.slot == slot) t.slot = -1;
        return;
      }
    }
    // Another font's metrics make another transform, also for a font
    // that was loaded before.
    if (slot != t.slot) t.valid = false;
    t.slot = slot;
  }
  if (t.slot >= 0) t.slots[t.slot].stamp = t.uses;
}
