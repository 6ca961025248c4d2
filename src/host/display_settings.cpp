// The display-settings record and the small services of the host library:
// workspace creation and query, message switching, the spatial bin file
// test and the canvas notices.
#include "host/display_settings.h"

#include <cstring>
#include <string>

#include "vkbase/basesys.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkbase/workspace.h"
#include "vkfeat/coverage.h"

namespace {
// Keeps three pieces of process-wide state, the settings record, the message switch and the canvas
// lookup, and offers small services around them. DVIBD fills the record that DVISIZ, DVIPOS and
// DVICLR read by word index; until it has run, the record holds zeros. MESSAG saves the message
// state when it switches output off and restores it when it switches on again.
struct MessageSwitch {
  int state = 1;  // 1 on, 2 switched off
  int level2 = 0;
  int watching = 0;
  char watch_name[128];
};
MessageSwitch& mswitch() {
  static MessageSwitch m = [] {
    MessageSwitch s;
    std::memset(s.watch_name, ' ', sizeof s.watch_name);
    return s;
  }();
  return m;
}

CanvasClassFn canvas_class = nullptr;
int redraws = 0;

// Copies the bytes, because a pair of 32-bit words need not be aligned for a double.
void put_double(int32_t* words, double v) { std::memcpy(words, &v, sizeof v); }
}  // namespace

DviSys& dvisys() {
  static DviSys d{};
  return d;
}

void DVIBD() {
  DviSys& d = dvisys();
  std::memset(d.words, 0, sizeof d.words);
  const double doubles[6] = {1, 0, 0, 1, 0, 0};
  // Double i takes words 2i and 2i + 1, so the fourth value, 1, lands in words 6 and 7.
  for (int i = 0; i < 6; ++i) put_double(&d.words[2 * i], doubles[i]);
  const int32_t w17[6] = {1, 0, 1, 2, 1, 1};
  for (int i = 0; i < 6; ++i) d.words[17 + i] = w17[i];
  d.words[23] = 1;
  d.words[27] = -1;
  d.words[28] = -1;
  d.words[31] = -99999;
  std::memset(d.text, ' ', sizeof d.text);
}

void DVISIZ(int* size, int& fourth) {
  const DviSys& d = dvisys();
  size[0] = d.words[23];
  size[1] = d.words[24];
  size[2] = d.words[25];
  fourth = d.words[26];
}

void DVIPOS(int* position) {
  const DviSys& d = dvisys();
  const int order[7] = {31, 29, 30, 32, 33, 34, 35};
  for (int i = 0; i < 7; ++i) position[i] = d.words[order[i]];
}

void DVICLR(int& first, int& second) {
  first = dvisys().words[27];
  second = dvisys().words[28];
}

void WRKCRE(const char* name, int length, int& status) {
  char expanded[128];
  ANAME(name, length, expanded, 128, 0);
  WRKEXI(expanded, 128, status);
  if (status == 0) {
    status = -1;
    return;
  }
  DEXIST(expanded, 128, status);
  if (status != 0) {
    DCREAT(expanded, 128, status);
    if (status != 0) return;
  }
  DPUSH(expanded, 128, status);
  if (status != 0) return;
  char dummy[128];
  ANAME("DUMMY", 5, dummy, 128, 0);
  CREIFT(dummy, 128, status);
  // The pop reports into its own variable, so that it cannot hide a failed CREIFT from the caller.
  int st = 0;
  DPOP(st);
}

void WRKGET(char* name, int length) { DGET(name, length); }

void MESSAG(const int& on) {
  MessageSwitch& m = mswitch();
  // The state test makes a repeated "off" do nothing; a second save would record the silenced
  // settings, and the next "on" would restore those.
  if (on == 0 && m.state == 1) {
    m.level2 = VALMES(2) == 1;
    m.watching = VALMES(9) != -1;
    if (m.watching) VALMESCHR(1, m.watch_name, 128);
    MESONF(0, 0, 0);
    if (m.watching) MESWAT(1, "  ", 2);
    m.state = 2;
  } else if (on != 0 && m.state == 2) {
    MESONF(1, m.level2, 1);
    if (m.watching) MESWAT(3, m.watch_name, 128);
    m.state = 1;
  }
}

void BINEX2(const char* cover, int length, const char* name, int namelen, const int& type, int& exists,
            int& status) {
  double box[4];
  int st = 0;
  BNDGET(cover, length, box, st);
  if (st != 0) {
    MESCHR(cover, length, 0);
    const char text[] = "Coverage %1% does not exist.";
    NONFTL(text, static_cast<int>(sizeof text - 1), -1);
    status = -1;
    return;
  }
  // The type is checked after the coverage, so a bad type on a missing coverage gives -1, not -2.
  if (type < 1 || type > 5) {
    exists = 0;
    status = -2;
    return;
  }
  // The bin file of each type lives in the coverage directory, its name
  // part (when given) ahead of the type's suffix.
  static const char* const suffix[5] = {"arc.bin", "lab.bin", "pal.bin", "ann.bin", "reg.bin"};
  std::string part = f772c(name, namelen);
  // Cover "roads" with type 2 gives roads/lab.bin for a blank name and roads/x.lab.bin for the
  // name "x".
  std::string file = f772c(cover, length) + "/" + (part.empty() ? "" : part + ".") + suffix[type - 1];
  std::FILE* f = std::fopen(file.c_str(), "rb");
  exists = f != nullptr;
  if (f) std::fclose(f);
  status = 0;
}

void BINEXI(const char* cover, int length, const int& type, int& exists, int& status) {
  BINEX2(cover, length, " ", 1, type, exists, status);
}

void REDRAW(const int&) { ++redraws; }

void RDWCAN(const int& canvas) {
  // No lookup is installed at the start, so the pointer is tested before the call; the close and
  // reopen below run in either case.
  if (canvas > 0 && canvas_class && canvas_class(canvas) == 1) REDRAW(canvas);
  CMCLOS();
  CMOPEN();
}

void CNVFOC(const int&) {}
void CNVMOV(const double&, const double&) {}
void CNVDRG(const int&, const double&, const double&) {}
void CNVPNT(const int&, const double&, const double&, int&) {}

void set_canvas_class_source(CanvasClassFn fn) { canvas_class = fn; }
int redraw_count() { return redraws; }
