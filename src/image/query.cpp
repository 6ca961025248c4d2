// Routine-style image queries by type code and file name (extent, rotation,
// bands, cell size, transformation, size) and the program-wide georeference
// table through which callers can give image names their own placement.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/georef.h"
#include "image/image.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"

// Answers queries about an image's placement and shape, letting a table of caller-supplied
// placements override what the image itself gives. IMGEPP stores or re-enables an entry, IMGEPD
// disables it, IMGEPX removes it and IMGEPH looks up an enabled one. IMGWLD tries this table
// before the image, and the extent and cell size queries build on its result. The table is shared
// by the whole program and starts zeroed on first use. The functions ending in C wrap the others
// for terminated strings.
imgcmn_t& imgcmn() {
  static imgcmn_t table{};
  return table;
}

namespace {

// The name as a 128-character blank-padded field.
void field_of(const char* name, int length, char* out) {
  // Padding gives every key the same form for same_name. A negative length yields an all-blank
  // key, and names are cut at 128 characters.
  std::memset(out, ' ', 128);
  const int n = std::min(std::max(length, 0), 128);
  std::memcpy(out, name, static_cast<size_t>(n));
}

bool same_name(const char* a, const char* b) {
  return LENCHR(a, 128) == LENCHR(b, 128) && std::memcmp(a, b, static_cast<size_t>(LENCHR(a, 128))) == 0;
}

// Disabled entries are found too unless enabled_only is set, which lets IMGEPP reuse the slot of a
// disabled name instead of adding a duplicate.
int find(const char* name, int length, bool enabled_only) {
  char f[128];
  field_of(name, length, f);
  imgcmn_t& t = imgcmn();
  for (int i = 0; i < t.count; ++i)
    if (same_name(t.names[i], f) && (!enabled_only || t.enabled[i])) return i;
  return -1;
}

void terminated(const char* name, int length, char* out) { f772cee(name, std::min(length, 128), out, 129); }

}  // namespace

void IMGEPH(const char* name, const int& length, double* world, int& found) {
  const int i = find(name, length, true);
  found = i >= 0 ? 1 : 0;
  // world is left untouched when nothing is found. The table is indexed by coefficient first and
  // image second.
  if (i >= 0)
    for (int k = 0; k < 6; ++k) world[k] = imgcmn().values[k][i];
}

void IMGEPP(const char* name, const int& length, const double* world, int& status) {
  status = 0;
  imgcmn_t& t = imgcmn();
  int i = find(name, length, false);
  if (i < 0) {
    // The limit of 30 applies to new names only; a name already listed can still be updated when
    // the table is full.
    if (t.count >= 30) {
      status = 1;
      return;
    }
    i = t.count++;
    field_of(name, length, t.names[i]);
  }
  t.enabled[i] = 1;
  for (int k = 0; k < 6; ++k) t.values[k][i] = world[k];
}

void IMGEPD(const char* name, const int& length) {
  const int i = find(name, length, false);
  if (i >= 0) imgcmn().enabled[i] = 0;
}

void IMGEPX(const char* name, const int& length) {
  const int i = find(name, length, false);
  if (i < 0) return;
  imgcmn_t& t = imgcmn();
  // Later entries move down one place because find searches 0 to count - 1 and expects no gaps.
  for (int j = i; j + 1 < t.count; ++j) {
    std::memcpy(t.names[j], t.names[j + 1], 128);
    t.enabled[j] = t.enabled[j + 1];
    for (int k = 0; k < 6; ++k) t.values[k][j] = t.values[k][j + 1];
  }
  --t.count;
}

void IMGWRD(const int& type, const char* name, const int& length, double* world, int& status) {
  img_world_get_f(type, name, length, world, status);
}

void IMGWLD(const int& type, const char* name, const int& length, double* world, int& status) {
  status = 0;
  int found = 0;
  IMGEPH(name, length, world, found);
  if (!found) IMGWRD(type, name, length, world, status);
}

void IMGWWR(const int& type, const char* name, const int& length, const double* world, int& status) {
  img_world_write_f(type, name, length, world, status);
}

void IMGSIZ(const int& type, const char* name, const int& length, int& rows, int& cols, int& status) {
  img_size_get_f(type, name, length, rows, cols, status);
}

void IMGBOX(const int& type, const char* name, const int& length, double* box, int& status) {
  if (type < 0) {
    status = -1;
    return;
  }
  int rows = 0, cols = 0;
  IMGSIZ(type, name, length, rows, cols, status);
  if (status != 0) return;
  double w[6];
  IMGWLD(type, name, length, w, status);
  if (status != 0) return;
  // Whole numbers are pixel centres, so the outer edges lie half a pixel further out. With 100
  // columns, w[0] = 10, w[2] = 0 and w[4] = 1005, x runs from 10 * -0.5 + 1005 = 1000 to 10 * 99.5
  // + 1005 = 2000.
  const double corners[4][2] = {{-0.5, -0.5}, {cols - 0.5, -0.5}, {cols - 0.5, rows - 0.5}, {-0.5, rows - 0.5}};
  double xy[8];
  for (int i = 0; i < 4; ++i) {
    xy[2 * i] = w[0] * corners[i][0] + w[2] * corners[i][1] + w[4];
    xy[2 * i + 1] = w[1] * corners[i][0] + w[3] * corners[i][1] + w[5];
  }
  BOXFND(xy, 4, box);
}

void IMGISR(const double* w, int& status) {
  // The single-precision constant is slightly above 0.001, so a cross term of exactly 0.001 still
  // counts as unrotated.
  const double limit = static_cast<double>(0.001f);
  status = (std::fabs(w[2]) > limit || std::fabs(w[1]) > limit) ? 1 : 0;
}

void IMGNBN(const int& type, const char* name, const int& length, int& bands, int& status) {
  if (LENCHR(name, length) > 128) {
    status = -1;
    return;
  }
  char n[129];
  terminated(name, length, n);
  // img_band_count reports success as 1, while callers here expect status 0.
  status = img_band_count(type, n, bands) == 1 ? 0 : -1;
}

void IMGCEL(const int& type, const char* name, const int& length, double& xsize, double& ysize, int& status) {
  if (type < 0) {
    status = -1;
    return;
  }
  double w[6];
  IMGWLD(type, name, length, w, status);
  if (status != 0) return;
  // Only the diagonal terms are used, without their sign: w[3] = -10 gives a ysize of 10.
  xsize = std::fabs(w[0]);
  ysize = std::fabs(w[3]);
}

int imgboxC(int type, const char* name, double* box) {
  int status = 0;
  IMGBOX(type, name, static_cast<int>(std::strlen(name)), box, status);
  // Success is 1 here and in imgcelC, whereas imgnbnC and imgwldC return the status itself, where
  // success is 0.
  return status == 0 ? 1 : -1;
}

int imgisrC(const double* world) {
  int status = 0;
  IMGISR(world, status);
  return status;
}

int imgnbnC(int type, const char* name, int* bands) {
  int status = 0;
  IMGNBN(type, name, static_cast<int>(std::strlen(name)), *bands, status);
  return status;
}

int imgcelC(int type, const char* name, double* xsize, double* ysize) {
  int status = 0;
  IMGCEL(type, name, static_cast<int>(std::strlen(name)), *xsize, *ysize, status);
  return status == 0 ? 1 : -1;
}

int imgwldC(int type, const char* name, double* world) {
  int status = 0;
  IMGWLD(type, name, static_cast<int>(std::strlen(name)), world, status);
  return status;
}
