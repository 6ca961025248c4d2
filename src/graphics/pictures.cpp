// Pictures and graphic files.
#include "graphics/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mapslots/records.h"
#include "host/call_slot.h"
#include "host/graphics_files.h"
#include "vkbase/base_queries.h"
#include "vkbase/field_forms.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/path_services.h"
#include "vkbase/plot_files.h"
#include "vkbase/text.h"

namespace {

constexpr size_t kMaxPictures = 1000;

// A picture file candidate: base name "E" and four characters, extension
// ".PLT" or ".GRA" (case-normalised); -1 when not a candidate, -2 when the
// number does not read.
int picture_number(const std::string& entry) {
  // Works on a copy, since chrcasC changes the text in place. "E0012.PLT" gives 12, "E00A2.GRA"
  // gives -2 and "PLOT.PLT" gives -1; blanks among the four characters are skipped, so "E  12.PLT"
  // is 12 too.
  std::string up = entry;
  chrcasC(up.data());
  size_t dot = up.find_last_of('.');
  if (dot == std::string::npos) return -1;
  std::string base = up.substr(0, dot), ext = up.substr(dot);
  if ((ext != ".PLT" && ext != ".GRA") || base.size() != 5 || base[0] != 'E') return -1;
  int n = 0;
  for (size_t i = 1; i < 5; ++i) {
    char c = base[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return -2;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Tells whether an entry speaks against a picture directory. ENV and LAYOUT are tolerated with or
// without an extension, and so is a name whose only dot comes first, because its base is empty.
bool foreign(const std::string& entry) {
  std::string up = entry;
  chrcasC(up.data());
  std::string base = up.substr(0, up.find_last_of('.'));
  return !base.empty() && base != "ENV" && base != "LAYOUT";
}

struct PictureList {
  std::vector<std::pair<int, std::string>> pictures;  // number, file name
  size_t position = 0;
  bool read = false;
  int listing = 0;  // the listing the list was read from
};
// Kept between PICENT calls, which hand out one picture each.
PictureList g_list;

}  // namespace

// Blanks mean that no directory is set: PIESTA reports it as not named until PICPLT stores one.
PicCommon::PicCommon() { std::memset(pic_dir, ' ', sizeof pic_dir); }

PicCommon& piccmn() {
  static PicCommon common;
  return common;
}

void PICMCH() { piccmn().pic_changed = 1; }

void PICPLT(const char* name, int length) {
  c2f77(f772c(name, length), piccmn().pic_dir, sizeof piccmn().pic_dir);
}

void PICNAM(char* name, int length) {
  c2f77(f772c(piccmn().pic_dir, sizeof piccmn().pic_dir), name, length);
}

float VALPIC(const int& code) {
  const PicCommon& p = piccmn();
  switch (code) {
    case 1: return static_cast<float>(p.pic_value1);
    // Codes 2 to 5 map to box elements 0 to 3.
    case 2: case 3: case 4: case 5: return p.pic_box[code - 2];
    case 6: return 999.0f;
    case 7: return p.pic_changed != 0 ? 1.0f : 0.0f;
    case 8: return p.pic_value8;
    default: {
      static const char text[] = "BAD KINFO (VALPIC)";
      // There is no return after this, so FATAL must not come back.
      FATAL(text, sizeof text - 1, 0);
    }
  }
}

// Reads the whole listing, as the highest number may stand anywhere in it. A directory that does
// not open gives status 1 and number 0.
void PICEXI(const char* name, int length, int& highest, int& status) {
  highest = 0;
  status = 1;
  char full[256];
  anameC(f772c(name, length).c_str(), full, 0);
  int listing = dopenC(full);
  if (listing < 0) return;
  char entry[256];
  int isdir = 0;
  while (dentscC(listing, entry, &isdir) == 0) {
    int n = picture_number(entry);
    if (n >= 0) {
      highest = std::max(highest, n);
      // An E name whose number does not read (-2) takes neither branch and leaves the verdict as
      // it stood.
      status = 0;
    } else if (n == -1 && foreign(entry)) {
      status = 1;
    }
  }
  dcloseC(listing);
}

void PICENT(const int& listing, char* name, int length, int& entry, int& status) {
  PictureList& l = g_list;
  // A caller that stopped before the end (a failure, a user break) leaves a
  // list behind: another listing starts over instead of continuing it.
  if (l.read && l.listing != listing) l = PictureList{};
  // The first call reads and sorts the whole listing; later calls only step position through the
  // list.
  if (!l.read) {
    l.pictures.clear();
    l.position = 0;
    l.listing = listing;
    char e[256];
    int isdir = 0;
    while (dentscC(listing, e, &isdir) == 0) {
      int n = picture_number(e);
      // Entries beyond the limit are still read but not kept, so the list holds the first 1000
      // found, not the 1000 lowest numbers.
      if (n >= 0 && l.pictures.size() < kMaxPictures) l.pictures.emplace_back(n, e);
    }
    // Stable, so two files with the same number, such as a .PLT and a .GRA, stay in listing order.
    std::stable_sort(l.pictures.begin(), l.pictures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    l.read = true;
  }
  if (l.pictures.empty()) {
    // Nothing was found, so the next call reads its listing afresh.
    l.read = false;
    status = -2;
    return;
  }
  if (l.position >= l.pictures.size()) {
    // Resets the shared list through the reference, so the call after the end starts over.
    l = PictureList{};
    status = -1;
    return;
  }
  const auto& p = l.pictures[l.position++];
  char dir[256], joined[512];
  anameC(f772c(piccmn().pic_dir, sizeof piccmn().pic_dir).c_str(), dir, 0);
  ejoinC(dir, p.second.c_str(), joined, sizeof joined);
  c2f77(joined, name, length);
  entry = p.first;
  status = 0;
}

void PIENAM(const int& kind, const int& number, char* name, int length, int& extra) {
  char digits[16];
  // Numbers outside the range are clamped, not refused: 12 gives "0012", -5 gives "0000" and 12345
  // gives "9999".
  std::snprintf(digits, sizeof digits, "%04d", std::clamp(number, 0, 9999));
  char dir[256], full[512];
  anameC(f772c(piccmn().pic_dir, sizeof piccmn().pic_dir).c_str(), dir, 0);
  PENAME(kind, dir, digits, full, sizeof full);
  c2f77(full, name, length);
  extra = 0;
}

void graphic_file_exists(const char* name, int length, int& status) {
  char buf[132];
  f772cee(name, length, buf, sizeof buf);
  status = aexistC(buf) ? 0 : -1;
}

// Tries the specific kinds first and stops at the first match. Plain existence has to come last,
// since it would also accept files that the tests before it recognise.
void GRAEXI(const char* name, int length, int& kind) {
  int highest = 0, status = 0;
  PICEXI(name, length, highest, status);
  if (status == 0) {
    kind = 3;
    return;
  }
  PTEXIS(name, length, status);
  if (status == 0) {
    kind = 1;
    return;
  }
  CPEXIS(name, length, status);
  if (status == 0) {
    kind = 2;
    return;
  }
  graphic_file_exists(name, length, status);
  kind = status == 0 ? 4 : 0;
}

// Searches a sliding window of 8192 bytes. Of a full window only the first half is scanned, then
// the second half moves down and is refilled. A key starting at 4090 thus has its numbers in the
// same window, and one at 5000 is found at 904 in the next round.
void eps_file_bbox(const char* name, int length, std::int32_t* box, int& status) {
  std::string path = sub_env(f772c(name, length));
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    status = 1;
    return;
  }
  constexpr size_t kBuf = 8192, kHalf = 4096;
  static const char key[] = "%%BoundingBox:";
  constexpr size_t kKey = sizeof key - 1;
  // One byte more than is ever read, for the terminator that sscanf needs.
  std::vector<char> buf(kBuf + 1, '\0');
  size_t n = std::fread(buf.data(), 1, kBuf, f);
  for (;;) {
    buf[n] = '\0';
    bool full = n == kBuf;
    size_t scan = full ? kHalf : n;
    for (size_t i = 0; i < scan; ++i) {
      if (buf[i] != '%' || i + kKey > n || std::memcmp(&buf[i], key, kKey) != 0) continue;
      int v[4] = {};
      int got = std::sscanf(&buf[i + kKey], "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
      // A key without numbers, such as "%%BoundingBox: (atend)", gives 0 and the search goes on to
      // the one in the trailer. With fewer than four numbers the rest of the box stays 0.
      if (got > 0) {
        std::copy(v, v + 4, box);
        status = got;
        std::fclose(f);
        return;
      }
    }
    // A short read means the end of the file, and that window has been scanned in full.
    if (!full) break;
    std::memmove(buf.data(), buf.data() + kHalf, kBuf - kHalf);
    n = kBuf - kHalf + std::fread(buf.data() + kBuf - kHalf, 1, kHalf, f);
  }
  std::fclose(f);
  box[0] = 0, box[1] = 0, box[2] = 612, box[3] = 792;
  status = 0;
}

namespace {
TableSlotOf<CgmFileDrawer> cgm_drawer{"CGM file drawer", "cgx_draw_file"};

int draw_cgm_file(const char* path, double scale, double x_offset, double y_offset, double& x1, double& y1,
                  double& x2, double& y2, int measure) {
  // With no drawer set it returns 1, which cgm_file_extent reports as status 1.
  return cgm_drawer ? cgm_drawer(path, scale, x_offset, y_offset, x1, y1, x2, y2, measure) : 1;
}
}  // namespace

void set_cgm_file_drawer(CgmFileDrawer drawer) { cgm_drawer = drawer; }

void cgm_file_draw(const char* name, int length, const float& scale, const float& x_offset,
                   const float& y_offset, const float&, int& status) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  draw_cgm_file(f772c(name, length).c_str(), scale, x_offset, y_offset, x1, y1, x2, y2, 0);
  status = 0;
}

// Runs the drawer in measuring mode at scale 1 without offsets. On failure the four extents are
// left as the caller had them.
void cgm_file_extent(const char* name, int length, float& xmin, float& ymin, float& xmax,
                     float& ymax, int& status) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (draw_cgm_file(f772c(name, length).c_str(), 1.0, 0.0, 0.0, x1, y1, x2, y2, 1) != 0) {
    status = 1;
    return;
  }
  if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0) {
    x2 = VALPGE(2);
    y2 = VALPGE(3);
  }
  xmin = static_cast<float>(x1), ymin = static_cast<float>(y1);
  xmax = static_cast<float>(x2), ymax = static_cast<float>(y2);
  status = 0;
}

void PIESTA(int& named, int& used) {
  const PicCommon& p = piccmn();
  named = LENCHR(p.pic_dir, sizeof p.pic_dir) > 0 ? 1 : 0;
  // The slots count only when a directory is named, so used is never 1 while named is 0.
  used = named && std::any_of(std::begin(p.pic_slots), std::end(p.pic_slots),
                              [](std::int32_t s) { return s != 0; })
             ? 1
             : 0;
}
