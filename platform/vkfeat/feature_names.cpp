// Side-file names by kind, the coverage extent and the pseudo items.
#include "vkfeat/feature_names.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/internal.h"
#include "vkfeat/line_portions.h"

using vkfeat_detail::field;

namespace {

// Drops trailing slashes before joining, so cover "/data/roads//" with kind 46 gives
// "/data/roads/bin46". An empty cover or an unlisted kind gives an empty string, which both public
// forms pass on as an empty name.
std::string side_file(const std::string& cover, const std::string& sub, int kind) {
  if (cover.empty()) return {};
  std::string dir = cover;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string leaf;
  switch (kind) {
    case 46: case 47: case 48: leaf = "bin" + std::to_string(kind); break;
    case 49: case 93: leaf = "bin" + std::to_string(kind) + (sub.empty() ? "" : "." + sub); break;
    case 90: leaf = "pal." + sub; break;
    default: return {};
  }
  return dir + "/" + leaf;
}

}  // namespace

void FNAME(const char* cover, int length, const char* subclass, int sublen, char* name, int namelen,
           const int& kind) {
  c2f77(side_file(field(cover, length), field(subclass, sublen), kind), name, namelen);
}

void fnameC(const char* cover, const char* subclass, char* name, int size, int kind) {
  if (size < 1) return;
  std::string n = side_file(field(cover, cover ? static_cast<int>(std::strlen(cover)) : 0),
                            field(subclass, subclass ? static_cast<int>(std::strlen(subclass)) : 0), kind);
  // Cuts the name to leave room for the terminator: with size 6, "/a/bin46" becomes "/a/bi". The
  // copy of n.size() + 1 bytes then takes the terminating zero along. A size below 1 has already
  // returned, so size - 1 cannot go negative.
  n.resize(std::min(n.size(), static_cast<size_t>(size - 1)));
  std::memcpy(name, n.c_str(), n.size() + 1);
}

void BOXGET(const char* cover, int length, double* box, int& status) { BNDGET(cover, length, box, status); }

int boxcmpC(const double* a, const double* b) {
  int r = 0;
  BOXCMP(a, b, r);
  return r;
}

void PSEUDO_ITEM(const char* name, int length, int& number) {
  // Upper-casing makes the match ignore case, so "$hidden" also gives 5001.
  number = vkfeat_detail::upper(field(name, length)) == "$HIDDEN" ? PSEUDO_BASE + 1 : 0;
}

void PSEUDO_VALUE(const int& index, double& value, int& status) {
  // Index 1 is number 5001 less PSEUDO_BASE; for another index the value is still set, to 0.0,
  // along with status -1.
  status = index == 1 ? 0 : -1;
  value = index == 1 ? HIDDEN_VALUE : 0.0;
}
