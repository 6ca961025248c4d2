/*
 * Splits table paths into blank-padded parts and sorts fixed-length texts in place. Path parsing
 * is left to a routine fetched from the feature call table; its results land in local buffers and
 * are copied to the caller only when it reports 0. The sort is independent of this and works on
 * copies of the texts.
 */
#include "vkfeat/library_services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vkbase/calltable.h"

namespace {

constexpr int kPart = 256;

void blank(char* out, int len) {
  if (out && len > 0) std::memset(out, ' ', static_cast<size_t>(len));
}

// Trailing blanks are dropped before the cut and the padding: "ROADS " becomes "ROA" in 3
// characters, and "ROADS" plus three blanks in 8.
void copy_part(const char* part, char* out, int len) {
  if (!out || len <= 0) return;
  blank(out, len);
  size_t n = strnlen(part, kPart);
  while (n > 0 && part[n - 1] == ' ') --n;
  std::memcpy(out, part, std::min(n, static_cast<size_t>(len)));
}

}  // namespace

void MR_TAVPTH_F(const char* path, int plen, char* workspace, int wlen, char* owner, int olen, char* table,
                 int tlen, char* database, int dlen, char* library, int llen, int& status) {
  using Parse = void (*)(const char*, int, char*, int, char*, int, char*, int, char*, int, char*, int, char*, int,
                         int&);
  blank(workspace, wlen), blank(owner, olen), blank(table, tlen), blank(database, dlen), blank(library, llen);
  status = -1;
  Parse parse = call_slot<Parse>(CallTable::Feature, 1);
  if (!parse || !path || plen <= 0) return;
  char p[6][kPart];
  int st = -1;
  // The routine fills six parts; the sixth is received but not handed on.
  parse(path, plen, p[0], kPart, p[1], kPart, p[2], kPart, p[3], kPart, p[4], kPart, p[5], kPart, st);
  if (st != 0) return;
  // A part filling its whole buffer gives up its last character to the terminator.
  for (auto& part : p) part[kPart - 1] = '\0';
  copy_part(p[0], workspace, wlen);
  copy_part(p[1], owner, olen);
  copy_part(p[2], table, tlen);
  copy_part(p[3], database, dlen);
  copy_part(p[4], library, llen);
  status = 0;
}

void CHRSRT(char* texts, int elemlen, const int& count) {
  if (!texts || elemlen <= 0 || count <= 1) return;
  size_t w = static_cast<size_t>(elemlen);
  std::vector<std::string> all;
  all.reserve(static_cast<size_t>(count));
  // Copies are needed because writing back overwrites the source; each takes the full width,
  // embedded NULs included.
  for (int i = 0; i < count; ++i) all.emplace_back(texts + static_cast<size_t>(i) * w, w);
  std::sort(all.begin(), all.end());
  for (int i = 0; i < count; ++i) std::memcpy(texts + static_cast<size_t>(i) * w, all[static_cast<size_t>(i)].data(), w);
}
