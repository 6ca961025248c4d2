// Capture files (".gri"): the capture written as little-endian records
// (header, then per cover list entry its record, its cover entries with
// their features and command blocks, and end records) and read back.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/traversal.h"
#include "display/canvas/scroll_canvas.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "mapcomp/canvases.h"

namespace display {
namespace {

// Saves the capture to a file and rebuilds it from one. Both directions use the same fixed byte
// offsets through the small put and get helpers, so a change of layout must be made in cap_write()
// and cap_read() together. Writing walks the cover list entries, their cover entries and the
// features of each list's first display window. Reading checks the header, replaces the present
// capture, sets the size, extent and scale, and then hangs each entry into the capture as it
// arrives, so a failure halfway has to free the capture again.
constexpr std::int32_t kMagic = 9995;
// The fields may end before the record does: a cover list record uses 276 of its 548 bytes, a
// cover entry 260 of 268 and a feature 32 of 36. The rest is written as zeros.
constexpr std::size_t kHeader = 156, kCoverList = 548, kCoverEntry = 268, kFeature = 36;
constexpr std::size_t kMaxName = 128;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Shifting the unsigned value fixes the byte order whatever the machine's own is: 9995 is 0x270B
// and becomes 0B 27 00 00.
void put32(unsigned char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
std::int32_t get32(const unsigned char* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}
// The double travels as its bit pattern, so a value comes back exactly.
void put64(unsigned char* p, double v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
double get64(const unsigned char* p) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  double v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}
// Writes no terminator of its own: the caller's record must be zeroed beforehand. Longer text is
// cut to field - 1 characters.
void put_text(unsigned char* p, std::size_t field, const char* text) {
  const std::size_t n = std::min(std::strlen(text), field - 1);
  std::memcpy(p, text, n);
}
// Stops at field - 1 even if the file holds no zero there, so out needs room for field characters
// and is terminated in each case.
void get_text(const unsigned char* p, std::size_t field, char* out) {
  std::size_t n = 0;
  while (n < field - 1 && p[n]) ++n;
  std::memcpy(out, p, n);
  out[n] = 0;
}

void inform(const std::string& s) { informC(s.c_str(), static_cast<int>(s.size())); }

std::string entry_line(const char* verb, const gri_cover_list_entry& e) {
  std::string s = std::string(verb) + " " + std::to_string(e.id) + " " + e.cover + " " +
                  feature_class_name(e.feature_class);
  if (e.subclass[0]) s += std::string(".") + e.subclass;
  return s;
}

// The file's name: refused when too long; ".gri" added unless it occurs.
bool file_name(const char* name, int length, std::string* out) {
  std::string n = f772c(name, std::max(0, length));
  if (n.size() > kMaxName) {
    cap_error("File name too long");
    return false;
  }
  // The length was checked before this, so a name of 128 characters may grow to 132. A name such
  // as "a.gri.old" is left as it is.
  if (n.find(".gri") == std::string::npos) n += ".gri";
  *out = n;
  return true;
}

// A command block is sound when its operands lie inside it and it ends
// with a word 0 (the words after word 0, which holds the byte count).
bool block_is_sound(const std::vector<std::int32_t>& block) {
  // For an empty block this wraps round to a huge value, which is harmless only because the size
  // test below returns before end is used as an index.
  const std::size_t end = block.size() - 1;  // the terminating 0
  if (block.size() < 2 || block[end] != 0) return false;
  std::size_t i = 1;
  while (i < end) {
    const std::int32_t op = block[i];
    // Codes not listed here count as one word, as in DrawTraversedFeatures(). The two must agree
    // on the length of each command, or the replay would take operands for codes.
    std::size_t words = 1;
    if (op == 1 || op == 2 || op == 3 || op == 4 || op == 8 || op == 9) {
      words = 2;
    } else if (op == 6) {
      words = 5;
    } else if (op == 7 || op == 10) {
      // The count must itself lie before the terminator, and a negative one is refused before the
      // cast would make it huge. A count of 3 gives 2 + 6 = 8 words.
      if (i + 1 >= end || block[i + 1] < 0) return false;
      words = 2 + 2 * static_cast<std::size_t>(block[i + 1]);
    }
    // Compared by subtraction, which cannot overflow since i < end. Code 6 at i = 1 with end = 5
    // needs 5 words but has 4, so it is refused.
    if (words > end - i) return false;
    i += words;
  }
  return true;
}

}  // namespace

// With no cover list entries no file is touched. Otherwise a file of the same name is overwritten
// from the moment it is opened, and a failure while writing removes it.
void cap_write(const char* name, int length) {
  CaptureState& c = capture_state();
  if (c.covers.empty()) return;
  std::string path;
  if (!file_name(name, length, &path)) return;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    cap_error("Error creating file");
    return;
  }
  auto fail = [&](const char* message) {
    cap_error(message);
    // Closed before the removal, since some platforms refuse to remove an open file.
    f.reset();
    std::error_code ec;
    std::filesystem::remove(path, ec);
  };
  auto write = [&](const unsigned char* data, std::size_t n) {
    return std::fwrite(data, 1, n, f.get()) == n;
  };
  unsigned char header[kHeader] = {};
  put32(header, kMagic);
  if (!write(header, 100)) return fail("Error writing header");
  for (int i = 0; i < 4; ++i) put64(header + 100 + 8 * i, c.extent[i]);
  put32(header + 132, c.width);
  put32(header + 136, c.height);
  put32(header + 140, c.factor);
  put64(header + 144, c.scale);
  put32(header + 152, c.last_id);
  if (!write(header + 100, kHeader - 100)) return fail("Error writing to file");
  for (const auto& e : c.covers) {
    inform(entry_line("Writing", *e));
    unsigned char rec[kCoverList] = {};
    put32(rec, e->id);
    put_text(rec + 4, 129, e->cover);
    put_text(rec + 133, 131, e->subclass);
    put32(rec + 264, e->feature_class);
    put32(rec + 268, e->class_code);
    put32(rec + 272, e->active);
    if (!write(rec, sizeof rec)) return fail("Error writing to file");
    for (const auto& ce : e->entries) {
      unsigned char entry[kCoverEntry] = {};
      put_text(entry, 129, ce->cover);
      put_text(entry + 129, 131, ce->subclass);
      if (!write(entry, sizeof entry)) return fail("Error writing to file");
      if (!ce->list) return fail("InitTraverseFeatures: display list is NULL");
      if (ce->list->window.empty()) return fail("InitTraverseFeatures: displayWindow out of bounds");
      // The key is not written; the record number comes from the feature itself. A feature
      // numbered 0 would read back as the end of the list.
      for (const auto& [recno, feature] : ce->list->window[0].tree) {
        unsigned char fr[kFeature] = {};
        put32(fr, feature->recno);
        put32(fr + 4, feature->longest);
        put32(fr + 8, feature->selected);
        put32(fr + 12, feature->size_mode);
        put32(fr + 16, feature->box.ymin);
        put32(fr + 20, feature->box.xmin);
        put32(fr + 24, feature->box.ymax);
        put32(fr + 28, feature->box.xmax);
        // Word 0, the byte count of the words after it, goes out with the block and is what the
        // reader sizes it by. Five words after word 0 make a count of 20 and 24 bytes written.
        std::vector<unsigned char> block(feature->commands.size() * 4);
        for (std::size_t i = 0; i < feature->commands.size(); ++i) put32(&block[4 * i], feature->commands[i]);
        if (!write(fr, sizeof fr) || !write(block.data(), block.size()))
          return fail("Error writing to file");
      }
      // A record number of 0 ends the features of a cover entry.
      unsigned char end[kFeature] = {};
      if (!write(end, sizeof end)) return fail("Error writing to file");
    }
    // An empty cover name ends the cover entries. The cover list itself has no end record; the end
    // of the file closes it.
    unsigned char end[kCoverEntry] = {};
    if (!write(end, sizeof end)) return fail("Error writing to file");
  }
  // Released first so that the deleter does not close the file twice. Buffered data may fail to
  // reach the disk only here, hence the test.
  if (std::fclose(f.release()) != 0) {
    cap_error("Error writing to file");
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::fflush(stdout);
}

// Status is -1 if the file is refused before the capture is touched, 1 if reading fails later and
// the capture has been freed, and 0 on success. The factor is set only on success.
void cap_read(const char* name, int length, int& factor, int& status) {
  status = -1;
  std::string path;
  if (!file_name(name, length, &path)) return;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    cap_error("Could not open file");
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  unsigned char header[kHeader];
  // The tests run in this order so that header is looked at only after a full read.
  if (ec || std::fread(header, 1, kHeader, f.get()) != kHeader || get32(header) != kMagic ||
      get32(header + 132) <= 0 || get32(header + 136) <= 0) {
    cap_error("File not in graphic image format");
    return;
  }
  CaptureState& c = capture_state();
  if (!c.covers.empty()) cap_free_all();
  for (int i = 0; i < 4; ++i) c.extent[i] = get64(header + 100 + 8 * i);
  // Set before the loop, because each display list is made over capture_area(), which depends on
  // them.
  c.width = get32(header + 132);
  c.height = get32(header + 136);
  c.factor = get32(header + 140);
  c.scale = get64(header + 144);
  c.last_id = get32(header + 152);
  c.covers.clear();
  c.started = true;
  set_capture_size(c.width, c.height);
  SetTraverseExtent(c.extent);
  SetTraverseScale(c.scale);
  std::uintmax_t at = kHeader;
  auto read = [&](unsigned char* data, std::size_t n) {
    const std::size_t got = std::fread(data, 1, n, f.get());
    at += got;
    return got;
  };
  auto fail = [&](const char* message) {
    cap_error(message);
    f.reset();
    cap_free_all();
    status = 1;
  };
  for (;;) {
    unsigned char rec[kCoverList];
    const std::size_t got = read(rec, sizeof rec);
    // Nothing left at a record boundary is the normal end; a partial record is an error.
    if (got == 0) break;
    if (got != sizeof rec) return fail("Error reading cover list entry");
    std::unique_ptr<gri_cover_list_entry> e(new (std::nothrow) gri_cover_list_entry);
    if (!e) return fail("malloc failed for cover list entry");
    e->id = get32(rec);
    get_text(rec + 4, 129, e->cover);
    get_text(rec + 133, 131, e->subclass);
    e->feature_class = get32(rec + 264);
    e->class_code = get32(rec + 268);
    // The stored flag is not used: each entry comes back active.
    e->active = 1;
    inform(entry_line("Reading", *e));
    // Taken before the move empties e. It stays valid while covers grows, since the vector moves
    // only the pointers.
    gri_cover_list_entry& entry = *e;
    c.covers.push_back(std::move(e));
    for (;;) {
      unsigned char ce_rec[kCoverEntry];
      if (read(ce_rec, sizeof ce_rec) != sizeof ce_rec) return fail("Error reading cover entry");
      if (ce_rec[0] == 0) break;
      std::unique_ptr<gri_cover_entry> ce(new (std::nothrow) gri_cover_entry);
      if (!ce) return fail("malloc failed for cover entry");
      get_text(ce_rec, 129, ce->cover);
      get_text(ce_rec + 129, 131, ce->subclass);
      const QBox area = capture_area();
      ce->list = CreateDisplayList(&area, kCaptureDisplayWindows);
      if (!ce->list) return fail("Error creating the display list");
      DisplayList* list = ce->list.get();
      entry.entries.push_back(std::move(ce));
      for (;;) {
        unsigned char fr[kFeature];
        if (read(fr, sizeof fr) != sizeof fr) return fail("Error reading feature entry");
        const std::int32_t recno = get32(fr);
        if (recno == 0) break;
        std::unique_ptr<gri_feature_entry> feature(new (std::nothrow) gri_feature_entry);
        if (!feature) return fail("malloc failed for feature entry");
        feature->recno = recno;
        // The selected word at offset 8 is skipped, so the feature keeps its initial value.
        feature->longest = get32(fr + 4);
        feature->size_mode = get32(fr + 12);
        feature->box = QBox{get32(fr + 16), get32(fr + 20), get32(fr + 24), get32(fr + 28)};
        unsigned char count[4];
        if (read(count, 4) != 4) return fail("Error reading command entry");
        // The block's size is checked against the file before it is made.
        const std::int32_t n = get32(count);
        // The count leaves out its own 4 bytes and must cover at least the terminating 0. It is
        // known to be positive before the cast, and at already includes the count, so size - at is
        // what the block may use.
        if (recno < 0 || feature->size_mode < 0 || feature->size_mode > 2 || n < 4 || n % 4 != 0 ||
            static_cast<std::uintmax_t>(n) > size - at)
          return fail("Error reading command entry");
        std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
        if (read(bytes.data(), bytes.size()) != bytes.size()) return fail("Error reading command entry");
        try {
          feature->commands.resize(static_cast<std::size_t>(n) / 4 + 1);
        } catch (const std::bad_alloc&) {
          return fail("malloc failed for command entry");
        }
        // Puts the count back as word 0: n = 8 gives three words, the count and two from the file.
        feature->commands[0] = n;
        for (std::size_t i = 0; i < bytes.size() / 4; ++i) feature->commands[i + 1] = get32(&bytes[4 * i]);
        if (!block_is_sound(feature->commands)) return fail("Error reading command entry");
        if (!InsertFeature(list, feature)) return fail("Error inserting feature into display list");
      }
    }
  }
  f.reset();
  ResetDisplayWindows();
  factor = c.factor;
  status = 0;
  cap_resume_last();
  std::fflush(stdout);
}

}  // namespace display
