// Entry routine of the census writer program and its driver, which runs
// the record-type writers in order and stops at the first failure.
#include <string>

#include "census/census.h"
#include "census/census_files.h"
#include "host/run.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {

bool blank(const char* text, int length) { return LENCHR(text, length) == 0; }

// The table copies of one coverage; false when one failed (status other
// than 0 and -1, a missing source table).
bool copies(const char* types, const char* cover, int coverlen, const char* base, int baselen) {
  for (const char* t = types; *t; ++t) {
    int status = 0;
    TAVO2TIGFL(t, 1, cover, coverlen, base, baselen, status);
    if ((status != 0 && status != -1) || census_write_failed()) return false;
  }
  return true;
}

// The steps of the driver; false at the first failing one (a step whose
// file could not be written whole fails).
bool run_steps(const char* base, int blen, const char* lines, int llen, const char* polys, int plen,
               const char* landmarks, int mlen) {
  informC("  Creating basic data file and shape point file...", 0);
  int status = 0;
  TIGFL1(lines, llen, base, blen, status);
  if (status != 0 || census_write_failed()) return false;
  TIGFL4(lines, llen, base, blen, status);
  if (status != 0 || census_write_failed()) return false;
  if (!copies("6HZ", lines, llen, base, blen)) return false;

  if (!blank(landmarks, mlen)) {
    TIGFL7(landmarks, mlen, base, blen, status);
    if (status != 0 || census_write_failed()) return false;
    TIGFL8(landmarks, mlen, base, blen, status);
    if (status != 0 || census_write_failed()) return false;
    std::string file7 = census_name(base, blen, '7');
    if (sort_landmark_file(file7.c_str()) != 0) {
      meschrC(file7.c_str(), 0);
      nonftlC("Unable to sort Tiger file %1%", 0);
    }
  }

  if (!blank(polys, plen)) {
    informC("  Creating polygon location file...", 0);
    TIGFLP(polys, plen, base, blen, status);
    if (status != 0 || census_write_failed()) return false;
    TIGFLI(polys, plen, base, blen, status);
    if (status != 0 || census_write_failed()) return false;
    TIGFLA(polys, plen, base, blen, status);
    if (status != 0 || census_write_failed()) return false;
    if (!copies("9CS", polys, plen, base, blen)) return false;
  }
  return true;
}

}  // namespace

void RUNDLE(const char* base, int blen, const char* lines, int llen, const char* polys, int plen,
            const char* landmarks, int mlen) {
  // A stopped run (or one a fatal message ends) leaves none of its files.
  run_outputs_begin();
  if (run_steps(base, blen, lines, llen, polys, plen, landmarks, mlen)) run_outputs_keep();
  else run_outputs_discard();
}

int rundle() {
  AENTER();
  ARGRCV();
  char names[4][128];
  for (auto& n : names) ARGRCH(n, 128);
  ARGEND();
  RUNDLE(names[0], 128, names[1], 128, names[2], 128, names[3], 128);
  AEXIT();
  return 0;
}
