// The display projection record and the routines that switch off, query,
// name, save, restore and dump its two sides.
#include "projection/prjcmn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {

// Holds the process-wide display projection record and the routines that change, query and copy
// it. Sides arrive as 1 or 2; checked_side turns them into array indexes and ends the program on
// anything else. PRJDIR, PRJCLR and PRJRST zero keys in DIRTY[1] and DIRTY[2] so that the engine
// initialises again, while DIRTY[0] is a separate pending flag. PRJSAV and PRJRST share one fixed
// word layout and must be changed together. The record starts with blank text fields, built at
// compile time.
constexpr PrjCmn initial_record() {
  PrjCmn r{};
  for (char& c : r.datum_name) c = ' ';
  for (int s = 0; s < 2; ++s) {
    for (char& c : r.FORMAT[s]) c = ' ';
    for (char& c : r.CZUNIT[s]) c = ' ';
    for (char& c : r.NAMFIL[s]) c = ' ';
  }
  return r;
}

[[noreturn]] void fatal(const char* text) { fatalC(text, 0); }

// The fatal call does not return, so a caller may index with the result straight away.
int checked_side(int side, const char* message) {
  if (side != 1 && side != 2) fatal(message);
  return side - 1;
}

// Doubles take two words in memory order.
void put_double(int32_t* save, int word, double v) { std::memcpy(save + word - 1, &v, sizeof v); }
// Copying bytes avoids a misaligned read, since an array of 32-bit words need not be aligned for a
// double. The word number counts from 1, so word 25 starts at save[24].
double get_double(const int32_t* save, int word) {
  double v;
  std::memcpy(&v, save + word - 1, sizeof v);
  return v;
}

// Pack `count` characters (a multiple of four) into exactly count/4 words.
void pack_text(const char* text, int count, int32_t* words) {
  // The scratch has room for 160 characters, more than the longest field packed here (128
  // characters, 32 words). Only count/4 words are passed on, so the next field of the save area is
  // not overwritten.
  int32_t tmp[40];
  CHRSTR(text, count, tmp);
  std::memcpy(words, tmp, sizeof(int32_t) * (count / 4));
}

std::string trimmed(const char* text, int length) { return f772c(text, length); }

}  // namespace

// With constinit the record needs no run-time initialisation, so static constructors elsewhere can
// use it in any order. Both sides start with code 0, which prj_display_off does not count as off.
constinit PrjCmn prjcmn = initial_record();

// One side is enough to switch the whole display projection off. The name is tested as well as the
// code because PRJSET can store "OFF" without touching SYS.
bool prj_display_off() {
  for (int s = 0; s < 2; ++s) {
    if (prjcmn.SYS[s] == -1 || prjcmn.SYS[s] == 45) return true;
    if (trimmed(prjcmn.NAMFIL[s], 128) == "OFF") return true;
  }
  return false;
}

// Besides its own side this resets state that both sides share: the direction, the seam meridian
// and the pending flag.
void PRJCLR(const int& side) {
  int s = checked_side(side, "Must be 1 or 2 (PRJCLR)");
  PrjCmn& p = prjcmn;
  p.SYS[s] = -1;
  p.IDAT[s] = p.ZONE[s] = p.QUADRANT[s] = p.IUNIT[s] = p.SPHERE[s] = 0;
  p.IDENI[s] = p.IGENER[s] = p.IZUNIT[s] = 0;
  p.DENSIF[s] = p.GENER[s] = p.RUNIT[s] = p.RZUNIT[s] = p.XSHIFT[s] = p.YSHIFT[s] = 0.0;
  std::memset(p.CZUNIT[s], ' ', sizeof p.CZUNIT[s]);
  std::memset(p.FORMAT[s], ' ', sizeof p.FORMAT[s]);
  cee2f77("OFF", p.NAMFIL[s], 128);
  for (double& t : p.affine[s]) t = 0.0;
  for (double& v : p.PPARM[s]) v = 0.0;
  // Must follow the loop, which would otherwise set this parameter back to zero.
  p.PPARM[s][2] = 1.0;
  p.DIRTY[side] = 0;
  p.DIRTY[0] = 0;
  p.FLIP = 1;
  p.CENMER = 0.0;
}

void PRJSET(const char* name, int length, const int& side) {
  int s = checked_side(side, "Must be 1 or 2 (PRJSET)");
  std::string n(name, length > 0 ? static_cast<size_t>(length) : 0u);
  c2f77(n, prjcmn.NAMFIL[s], 128);
}

void PRJNAM(char* name, int length, const int& side) {
  int s = checked_side(side, "Must be 1 or 2 (PRJNAM)");
  c2f77(trimmed(prjcmn.NAMFIL[s], 128), name, length);
}

int VALPRJ(const int& side, const int& kinfo) {
  int s = checked_side(side, "BAD IDIR (VALPRJ)");
  switch (kinfo) {
    // Kind 1 depends on both sides: it gives -1 when either is off, even if the requested side has
    // a valid code. Kind 5 returns the side's own code without that test.
    case 1: return prj_display_off() ? -1 : prjcmn.SYS[s];
    case 2: return prjcmn.ZONE[s];
    case 3: return prjcmn.IUNIT[s];
    case 4: return prjcmn.SPHERE[s];
    case 5: return prjcmn.SYS[s];
    default: fatal("BAD KINFO (VALPRJ)");
  }
}

void PRJDIR(const int& direction) {
  // The keys describe the source and target slots, which trade sides when the direction changes,
  // so both become stale. Setting the same direction again keeps them and spares the engine a new
  // initialisation.
  if (direction != prjcmn.FLIP) {
    prjcmn.FLIP = direction;
    prjcmn.DIRTY[1] = 0;
    prjcmn.DIRTY[2] = 0;
  }
}

void PRJSCF(const int& value) { prjcmn.DIRTY[0] = value; }
void PRJGCF(int& value) { value = prjcmn.DIRTY[0]; }

void PRJGDY(const int& slot, int& key) {
  if (slot != 1 && slot != 2) fatal("Must be 1 or 2 (PRJGDY)");
  key = prjcmn.DIRTY[slot];
}

void PRJSDY(const int& slot, const int& key) {
  // Slot 0 is refused because it holds the pending flag, which goes through PRJSCF and PRJGCF.
  if (slot != 1 && slot != 2) fatal("Must be 1 or 2 (PRJSDY)");
  prjcmn.DIRTY[slot] = key;
}

void PRJGCM(double& meridian) { meridian = prjcmn.CENMER; }

void PRJSAV(const int& side, int32_t* save) {
  int s = checked_side(side, "Must be 1 or 2 (PRJSAV)");
  const PrjCmn& p = prjcmn;
  // The last field, NAMFIL, takes 32 words from index 106, so the words from index 138 on stay
  // zero.
  std::memset(save, 0, sizeof(int32_t) * PRJSAVE_WORDS);
  for (int i = 0; i < 6; ++i) put_double(save, 1 + 2 * i, p.affine[s][i]);
  for (int i = 0; i < 6; ++i) put_double(save, 13 + 2 * i, p.affine[s + 2][i]);
  for (int i = 0; i < 15; ++i) put_double(save, 25 + 2 * i, p.PPARM[s][i]);
  put_double(save, 55, p.DENSIF[s]);
  put_double(save, 57, p.GENER[s]);
  put_double(save, 59, p.RUNIT[s]);
  put_double(save, 61, p.RZUNIT[s]);
  put_double(save, 63, p.XSHIFT[s]);
  put_double(save, 65, p.YSHIFT[s]);
  // Indexes count from 0 from here on, whereas put_double counts words from 1. YSHIFT fills words
  // 65 and 66, that is save[64] and save[65], so the next free element is save[66].
  save[66] = p.SYS[s];
  save[67] = p.ZONE[s];
  save[68] = p.IUNIT[s];
  save[69] = p.SPHERE[s];
  save[70] = p.IDENI[s];
  save[71] = p.IGENER[s];
  save[72] = p.DIRTY[side];
  save[73] = p.IDAT[s];
  save[74] = p.IZUNIT[s];
  save[75] = p.QUADRANT[s];
  pack_text(p.FORMAT[s], 80, save + 76);
  pack_text(p.CZUNIT[s], 40, save + 96);
  pack_text(p.NAMFIL[s], 128, save + 106);
}

void PRJRST(const int& side, const int32_t* save) {
  int s = checked_side(side, "Must be 1 or 2 (PRJRST)");
  PrjCmn& p = prjcmn;
  for (int i = 0; i < 6; ++i) p.affine[s][i] = get_double(save, 1 + 2 * i);
  for (int i = 0; i < 6; ++i) p.affine[s + 2][i] = get_double(save, 13 + 2 * i);
  for (int i = 0; i < 15; ++i) p.PPARM[s][i] = get_double(save, 25 + 2 * i);
  p.DENSIF[s] = get_double(save, 55);
  p.GENER[s] = get_double(save, 57);
  p.RUNIT[s] = get_double(save, 59);
  p.RZUNIT[s] = get_double(save, 61);
  p.XSHIFT[s] = get_double(save, 63);
  p.YSHIFT[s] = get_double(save, 65);
  p.SYS[s] = save[66];
  p.ZONE[s] = save[67];
  p.IUNIT[s] = save[68];
  p.SPHERE[s] = save[69];
  p.IDENI[s] = save[70];
  p.IGENER[s] = save[71];
  // The key saved in save[72] is skipped; the side's key is zeroed at the end instead.
  p.IDAT[s] = save[73];
  p.IZUNIT[s] = save[74];
  p.QUADRANT[s] = save[75];
  STRCH(save + 76, 80, p.FORMAT[s], 80);
  STRCH(save + 96, 40, p.CZUNIT[s], 40);
  STRCH(save + 106, 128, p.NAMFIL[s], 128);
  // The restored side must be initialised again by the engine.
  p.DIRTY[side] = 0;
}

void PRJDMP() {
  const PrjCmn& p = prjcmn;
  auto ints = [](const char* label, const int32_t* v) {
    std::printf("%-7s%12d%12d\n", label, v[0], v[1]);
  };
  auto reals = [](const char* label, const double* v) {
    std::printf("%-7s%24.15g%24.15g\n", label, v[0], v[1]);
  };
  std::printf("------------------------\n");
  std::printf("%-7s%12d\n", "Flip", p.FLIP);
  std::printf("%-7s%12d%12d\n", "Dirty", p.DIRTY[1], p.DIRTY[2]);
  std::printf("%-7s%s %s\n", "Namfil", trimmed(p.NAMFIL[0], 128).c_str(),
              trimmed(p.NAMFIL[1], 128).c_str());
  ints("Sys", p.SYS);
  ints("Sphere", p.SPHERE);
  ints("Zone", p.ZONE);
  ints("Iunit", p.IUNIT);
  reals("Runit", p.RUNIT);
  ints("Izunit", p.IZUNIT);
  reals("Rzunit", p.RZUNIT);
  std::printf("%-7s%s %s\n", "Czunit", trimmed(p.CZUNIT[0], 40).c_str(),
              trimmed(p.CZUNIT[1], 40).c_str());
  ints("Ideni", p.IDENI);
  reals("Densif", p.DENSIF);
  ints("Igener", p.IGENER);
  reals("Gener", p.GENER);
  std::printf("%-6s%12d%12d\n", "Idat", p.IDAT[0], p.IDAT[1]);
  for (int i = 0; i < 15; ++i)
    std::printf("%-6s%3d%24.15g%24.15g\n", "Pparm", i + 1, p.PPARM[0][i], p.PPARM[1][i]);
  std::printf("------------------------\n");
  std::fflush(stdout);
}

void PRJUNS() {
  if (prjcmn.SYS[1] == 0) return;
  auto near_unit = [](double t) {
    return std::fabs(t - 60.0) <= 0.01 || std::fabs(t - 0.016666666666666666) <= 0.01;
  };
  // Sets 1 and 3 are the forward and inverse terms of side 2. A term of 0.02 lies about 0.0033
  // from 1/60 and becomes 1, while a zero term is about 0.0167 away and stays zero.
  for (int set : {1, 3})
    for (double& t : prjcmn.affine[set])
      if (near_unit(t)) t = 1.0;
}
