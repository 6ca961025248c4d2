// Parameter prompts, listings and projection-file lines of every projection
// code, and the SHOW answers of the definition language.
#include "projection/parameters.h"

#include <cmath>
#include <cstring>
#include <string>

#include "host/lintrp.h"
#include "host/token_parse.h"
#include "projection/angles.h"
#include "projection/keywords.h"
#include "projection/prjcmn.h"
#include "vkbase/chars.h"
#include "vkbase/files.h"
#include "vkbase/lines.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
// Fallback for the sphere radius prompts, put in position 1 when the value read is not positive.
// Code 51 passes a fallback of its own.
constexpr double DEFAULT_RADIUS = 6370997.0;
// Double precision machine epsilon (2 to the power -52), used by parallel_check as the smallest
// difference that counts as nonzero.
constexpr double EPS = 2.220446049250313e-16;
constexpr double HALF_PI = 1.5707963267948966;

// Codes for which this is true keep their angle parameters in radians; the others keep them packed
// as DDDMMSS.SSS. Codes 10 and 32 are both radian codes, so switching between them in run_routine
// needs no conversion of stored angles.
bool radian_code(int code) { return code == 10 || code > 20; }

// The label reaches the PRM routines through the host's prompt text, not as an argument: set_label
// stores it and this reads it back. A caller must therefore set the label just before each PRMANG,
// PRMNUM, PRMSCL or PRMCHO.
std::string label_now() {
  char label[256];
  VRXCHS(5003, label, 256);
  return f772c(label, 256);
}

void set_label(const std::string& label) { VRXPRM(label.c_str(), static_cast<int>(label.size())); }

// Replaces %1%, %2% and so on in the template with the values pushed before the call, numbered in
// push order. The result is limited to the 256-character buffer.
std::string fill(const std::string& templ) {
  char out[256];
  MESSUB(templ.c_str(), static_cast<int>(templ.size()), out, 256);
  return f772c(out, 256);
}

// Queues one value for the next fill, so the order of pushes must match the field numbers in the
// template.
void push(const std::string& s, int width = 0) { MESCHR(s.c_str(), static_cast<int>(s.size()), width); }

// A record of `width` characters to a file unit, or a listing line.
int write_record(int unit, const std::string& text, int width) {
  // Without an open unit the write fails here, and the status stops the remaining steps of the
  // routine.
  if (unit <= 0) return -1;
  // Text past the record width is cut. The templates put the value first and the label after it,
  // so it is the label's tail that gets lost.
  std::string rec = text.substr(0, static_cast<size_t>(width));
  rec = f772c(rec.data(), static_cast<int>(rec.size()));
  return lun_write_line(unit, rec) == 0 ? 0 : -1;
}

int listing_line(const std::string& text) {
  return P23WRT(text.c_str(), static_cast<int>(text.size())) == 0 ? 0 : -1;
}

// The angle as "-DDD MM SS.SSS" (sign or blank first).
std::string format_angle(int code, double value) {
  // Works on the magnitude and pushes the sign separately, so an angle between 0 and -1 degree
  // keeps its minus: packed -3000 gives "-", 0, 30, 0. For 1234530.5 the steps give d = 123, m =
  // 45 and s = 30.5. The fabs on the seconds hides a tiny negative remainder left by rounding.
  double v = std::fabs(value);
  if (radian_code(code)) RADDMS(v);
  const double d = std::trunc(v / 10000.0);
  const double m = std::trunc((v - d * 10000.0) / 100.0);
  const double s = std::fabs(v - d * 10000.0 - m * 100.0);
  push(value < 0 ? "-" : " ", 1);
  push(chrnum(d, 0));
  push(chrnum(m, 0));
  push(chrnum(s, 3));
  return fill("%1%%2% %3,-2% %4,-6%");
}

// Puts the current value in brackets after the label, which tells the user what an empty answer
// will keep.
std::string show_prompt(const std::string& label, const std::string& value) {
  push(label);
  push(value);
  return fill("%1,49% [ %2,-13% ] ");
}

// Skip the rest of the current input line.
void skip_line() {
  // PRSCOD looks at the next token and PRSCLK consumes it, so the end-of-line token itself is
  // removed before the loop stops and the next read begins on a fresh line. The bound of 2048
  // tokens keeps a stream that reports no end from looping forever.
  for (int i = 0; i < 2048; ++i) {
    int code = 0, st = 0;
    PRSCOD(1, code, st);
    PRSCLK();
    if (st != 0 || code == TOKEN_EOL || code == TOKEN_EOF) break;
  }
}

// Read, show or write a numeric value with `decimals` in its prompt.
void number_step(double& value, int decimals, int mode, int unit, int& status) {
  status = 0;
  const std::string label = label_now();
  const std::string shown = chrnum(value, decimals);
  if (mode == 1) {
    const std::string prompt = show_prompt(label, shown);
    // The prompt with the value replaces the label while reading; the plain label is put back
    // below on success and on failure alike.
    set_label(prompt);
    int code = 0, st = 0;
    // An argument of 0 starts a new input line, while 1 goes on in the current one. This call only
    // classifies the first token, and PRSDBL(1, ...) then reads that same token.
    PRSCOD(0, code, st);
    if (st != 0) {
      status = -1;
    } else if (code == TOKEN_EOL) {
      // An empty line keeps the current value; the end-of-line token still has to be consumed.
      PRSCLK();
    } else {
      // Parsed into a copy, so a bad number leaves the caller's value as it was.
      double v = value;
      PRSDBL(1, v, st);
      if (st != 0) status = -1;
      else value = v;
    }
    set_label(label);
  } else if (mode == 2) {
    push(label);
    push(shown);
    status = listing_line(fill("%1,54% %2,-13%"));
  } else if (mode == 3) {
    // A projection-file line holds the value first and the label behind a comment mark, so the
    // label is there for a human reader of the file.
    push(label, 50);
    push(shown);
    status = write_record(unit, fill("%2% /* %1%"), 72);
  }
}

// PARAMETERS positions 1 to 15.
struct Positions {
  // Borrowed pointer to the caller's array, which must hold at least 15 doubles; there is no
  // bounds check. p[1] is base[0]. The operator is const yet returns a writable reference, which
  // lets run_routine store through a const Positions.
  double* base;
  double& operator[](int i) const { return base[i - 1]; }
};

// One parameter routine in progress.
struct Prm {
  // A reference to the caller's code, so a type answer that turns 10 into 32 or back is seen by
  // the caller.
  int& code;
  Positions p;
  int mode;
  int unit;
  // The first failure sticks: each later step tests ok() and returns at once. That is why the
  // routines can list their steps in a row without checking after each one.
  int status = 0;

  bool ok() const { return status == 0; }
  bool reading() const { return mode == 1; }

  // Seam meridian handling of an angle parameter, before and after the
  // conversion to radians.
  static bool seam_packed(int c) { return (c >= 1 && c <= 19) || c == 43 || c == 48 || c == 51 || c == 52; }

  // Handles one angle parameter. In read mode PRMANG hands back a packed angle whatever the code,
  // and this method converts it to the unit the code stores. With seam set, the angle also becomes
  // the central meridian in radians through PRJCMS.
  void ang(const char* label, int i, bool seam = false) {
    if (!ok()) return;
    set_label(label);
    int st = 0;
    PRMANG(0, code, p[i], mode, unit, st);
    // Leaving here on failure matters: PRMANG has not changed p[i], so for a radian code it is
    // still in radians and must not go through DMSRAD.
    if (st != 0) {
      status = -1;
      return;
    }
    // Must run before the in-place conversion below. Codes 10, 43, 48, 51 and 52 are in both
    // groups, and after that conversion DMSRAD would be applied twice. The copy leaves the stored
    // angle packed for codes such as 3.
    if (seam && seam_packed(code) && reading()) {
      double c = p[i];
      DMSRAD(c);
      PRJCMS(c);
    }
    if (reading() && radian_code(code)) DMSRAD(p[i]);
    // For the remaining codes p[i] is in radians by now, so it is passed on directly, also when
    // listing or writing.
    if (seam && !seam_packed(code)) PRJCMS(p[i]);
  }
  void num(const char* label, int i) {
    if (!ok()) return;
    set_label(label);
    int st = 0;
    PRMNUM(0, p[i], mode, unit, st);
    if (st != 0) status = -1;
  }
  void scl(const char* label, int i) {
    if (!ok()) return;
    set_label(label);
    int st = 0;
    PRMSCL(0, p[i], mode, unit, st);
    if (st != 0) status = -1;
  }
  void radius(const char* label, double fallback = DEFAULT_RADIUS) {
    num(label, 1);
    // Written as a negated comparison so that zero, negative values and NaN all take the fallback.
    // Listing and writing show the stored radius unchanged.
    if (ok() && reading() && !(p[1] > 0.0)) p[1] = fallback;
  }
  // Positions 7 and 8 are the usual places of the false origin; code 29 passes 10 and 11 instead.
  void fe(int i = 7) { num("false easting (meters)", i); }
  void fn(int i = 8) { num("false northing (meters)", i); }

  // A choice: `shown` is its current text (empty when the parameters hold
  // none of the choices; `bad` is then the message). In read mode the
  // answer is an integer from a new line. Returns the choice, or 0.
  int choice_int(const char* label, const std::string& shown, const char* bad, bool notice = false) {
    if (!ok()) return 0;
    set_label(label);
    // When reading, the text in shown is ignored and the number typed is returned unchecked; each
    // caller rejects values outside its choices.
    if (reading()) {
      int v = 0, st = 0;
      PRSINT(0, v, st);
      if (st != 0) {
        status = -1;
        return 0;
      }
      return v;
    }
    // When listing or writing, an empty text means the stored marker matches no choice, so the
    // routine stops instead of describing the wrong variant.
    if (shown.empty()) {
      if (bad) {
        if (notice) informC(bad, 0);
        else nonftlC(bad, 0);
      }
      status = -1;
      return 0;
    }
    int st = 0;
    PRMCHO(shown.c_str(), static_cast<int>(shown.size()), mode, unit, st);
    if (st != 0) status = -1;
    // Turning the shown text back into a number makes listing and writing follow the same branch
    // as the read that stored the parameters.
    return std::atoi(shown.c_str());
  }
  // A keyword choice; returns the keyword code (read) or the code of the
  // text shown.
  int choice_word(const char* label, const std::string& shown, int shown_code) {
    if (!ok()) return 0;
    set_label(label);
    if (reading()) {
      int c = 0, st = 0;
      // Returns the token's keyword code, for example 3114 for NORTHPOLE. An unexpected word is
      // returned too, and the caller has to refuse it.
      PRSTOK(0, c, st);
      if (st != 0) {
        status = -1;
        return 0;
      }
      return c;
    }
    int st = 0;
    PRMCHO(shown.c_str(), static_cast<int>(shown.size()), mode, unit, st);
    if (st != 0) status = -1;
    return shown_code;
  }
  // A null message sets the status silently. The notice flag selects informC instead of nonftlC
  // for the text.
  void fail(const char* message, bool notice = false) {
    if (message) {
      if (notice) informC(message, 0);
      else nonftlC(message, 0);
    }
    status = -1;
  }
};

std::string choice_text(int n) { return std::to_string(n); }

void parallel_check(Prm& r) {
  if (!r.ok()) return;
  // Positions 5 and 6 must already be in radians and position 15 already set, since it tells
  // whether there are one or two parallels.
  const double a = std::fabs(r.p[5]), b = std::fabs(r.p[6]);
  bool valid;
  // A single parallel must lie strictly between the equator and a pole.
  if (r.p[15] == 0.0) valid = a < HALF_PI && a > EPS;
  else valid = a < HALF_PI && b < HALF_PI && std::fabs(a - b) > EPS;
  if (!valid) r.fail("Invalid standard parallel(s).", true);
}

// Number of parallels of codes 54 and 55, from P15.
int parallels_choice(Prm& r) {
  const std::string shown = r.p[15] == 0.0 ? "1" : r.p[15] == 1.0 ? "2" : "";
  return r.choice_int("Number of standard parallels < 1 | 2 >", shown,
                      "Invalid number of standard parallels.", true);
}

// The two standard parallels, central meridian, origin and false origin of
// the conic codes 3 and 4 (and 8 with two parallels).
void conic_parameters(Prm& r) {
  r.ang("1st standard parallel", 3);
  r.ang("2nd standard parallel", 4);
  r.ang("central meridian", 5, true);
  r.ang("latitude of projection's origin", 6);
  r.fe();
  r.fn();
}

// Sphere, centre and false origin of the azimuthal codes 11 to 14 (and 10
// of type 1).
void sphere_centre_parameters(Prm& r) {
  r.radius("radius of the sphere of reference");
  r.ang("longitude of center of projection", 5, true);
  r.ang("latitude of center of projection", 6);
  r.fe();
  r.fn();
}

void run_routine(Prm& r) {
  // In the branches with variants, the marker position is set after the steps and only if they
  // succeeded, so an aborted read keeps the old marker. The same branches serve reading, listing
  // and writing.
  const Positions& p = r.p;
  switch (r.code) {
    case 3: case 4:
      conic_parameters(r);
      break;
    case 5: case 6:
      r.ang("longitude of central meridian", 5, true);
      r.ang("latitude of true scale", 6);
      r.fe();
      r.fn();
      break;
    case 7:
      r.ang("longitude of central meridian", 5, true);
      r.ang("latitude of projection's origin", 6);
      r.fe();
      r.fn();
      break;
    case 8: {
      // Position 9 holds the number of parallels less one: 0 for one, 1 for two. Another value
      // gives an empty text and fails when listing or writing.
      const std::string shown = p[9] == 0.0 ? "1" : p[9] == 1.0 ? "2" : "";
      const int n = r.choice_int("Number of standard Parallels (1 | 2)", shown, "Illegal number of parallels");
      if (!r.ok()) break;
      if (n == 1) {
        r.ang("Latitude of standard parallel", 3);
        r.ang("Central meridian", 5, true);
        r.ang("Latitude of projection's origin", 6);
        r.fe();
        r.fn();
        if (r.ok()) p[9] = 0.0;
      } else if (n == 2) {
        conic_parameters(r);
        if (r.ok()) p[9] = 1.0;
      } else {
        r.fail("Illegal number of parallels");
      }
      break;
    }
    case 9:
      // Preset so that an empty answer to the scale prompt means 1 and not a value left from an
      // earlier definition.
      if (r.reading()) p[3] = 1.0;
      r.scl("scale factor at central meridian", 3);
      r.ang("longitude of central meridian", 5, true);
      r.ang("latitude of origin", 6);
      r.fe();
      r.fn();
      break;
    case 10: case 32: {
      // The type shown comes from the code itself and not from a parameter: 10 is type 1 and 32 is
      // type 2.
      const int t = r.choice_int("Projection type < 1 | 2 >", r.code == 10 ? "1" : "2", nullptr);
      if (!r.ok()) break;
      // The code must change before the angle steps below, because ang uses it to decide how the
      // seam meridian is derived.
      if (t == 1) r.code = 10;
      else if (t == 2) r.code = 32;
      else {
        r.fail("Bad projection type.");
        break;
      }
      if (t == 1) {
        sphere_centre_parameters(r);
      } else {
        r.ang("Longitude of central meridian", 3, true);
        r.ang("Latitude of projection's center", 4);
        // In type 2, position 5 holds the view and not a longitude: 1 is the north pole, 0
        // equatorial, and other values count as the south pole.
        const int shown_code = p[5] == 1.0 ? 3114 : p[5] == 0.0 ? 3116 : 3115;
        const char* shown = shown_code == 3114 ? "NORTHPOLE" : shown_code == 3116 ? "EQUATORIAL" : "SOUTHPOLE";
        const int v = r.choice_word("View <EQUATORIAL | NORTHPOLE | SOUTHPOLE>", shown, shown_code);
        if (!r.ok()) break;
        if (v == 3114) p[5] = 1.0;
        else if (v == 3116) p[5] = 0.0;
        else if (v == 3115) p[5] = -1.0;
        else {
          r.fail(nullptr);
          break;
        }
        if (v == 3116) {
          // The equatorial view asks for no standard parallel and takes the centre latitude
          // instead, then asks for a scale. The polar views do the reverse: they ask for the
          // parallel and fix the scale at 1.
          p[6] = p[4];
          if (r.reading()) p[7] = 1.0;
          r.scl("Scale factor", 7);
        } else {
          r.ang("Latitude of standard parallel", 6);
          if (r.ok()) p[7] = 1.0;
        }
      }
      break;
    }
    case 11: case 12: case 13: case 14:
      sphere_centre_parameters(r);
      break;
    case 15:
      r.radius("radius of the sphere of reference");
      r.num("height of perspective point above sphere", 3);
      r.ang("longitude of center of projection", 5, true);
      r.ang("latitude of center of projection", 6);
      r.fe();
      r.fn();
      break;
    case 16: case 18: case 19:
      r.radius("radius of the sphere of reference");
      r.ang("longitude of central meridian", 5, true);
      r.fe();
      r.fn();
      break;
    case 17:
      r.radius("radius of the sphere of reference");
      r.ang("longitude of central meridian", 5, true);
      r.ang("latitude of standard parallel", 6);
      r.fe();
      r.fn();
      break;
    case 20: {
      // Position 13 tells the variants apart: 0 for a central line given by two points, 1 for a
      // point and an azimuth. The variants use different positions, so the marker decides which
      // ones are meaningful.
      const std::string shown = p[13] == 0.0 ? "1" : p[13] == 1.0 ? "2" : "";
      const int t = r.choice_int("Projection type < 1 | 2 >", shown, "Illegal projection type.");
      if (!r.ok()) break;
      if (t == 1) {
        r.scl("Scale factor at center of projection", 3);
        r.ang("Latitude of origin of projection", 6);
        r.ang("Longitude of 1st point of central line ofprojection", 9);
        r.ang("Latitude of 1st point of central line ofprojection", 10);
        r.ang("Longitude of 2nd point of central line ofprojection", 11);
        r.ang("Latitude of 2nd point of central line ofprojection", 12);
        r.fe();
        r.fn();
        if (r.ok()) p[13] = 0.0;
      } else if (t == 2) {
        r.scl("Scale factor at center of projection", 3);
        r.ang("Angle of azimuth east of north for centralline of projection", 4);
        r.ang("Longitude of point along central line ofprojection at which angle of azimuthis measured", 5);
        r.ang("Latitude of projection's origin", 6);
        r.fe();
        r.num("False northing (meters)", 8);
        if (r.ok()) p[13] = 1.0;
      } else {
        r.fail("Illegal projection type.");
      }
      break;
    }
    case 22: {
      // A marker of 0 counts as not yet set and becomes type 1. The stored values are 1 and -1
      // here, unlike the 0 and 1 of code 20.
      if (p[15] == 0.0) p[15] = 1.0;
      const std::string shown = p[15] == 1.0 ? "1" : p[15] == -1.0 ? "2" : "";
      const int t = r.choice_int("Projection type < 1 | 2 >", shown, "Illegal projection type.");
      if (!r.ok()) break;
      if (t == 1) {
        r.scl("Scale factor at center of projection", 7);
        r.ang("Latitude of origin of projection", 9);
        r.ang("Longitude of 1st point of central line of projection", 3);
        r.ang("Latitude of 1st point of central line of projection", 4);
        r.ang("Longitude of 2nd point of central line of projection", 5);
        r.ang("Latitude of 2nd point of central line of projection", 6);
        r.num("False easting (meters)", 10);
        r.num("False northing (meters)", 11);
        if (r.ok()) p[15] = 1.0;
      } else if (t == 2) {
        r.scl("Scale factor at center of projection", 7);
        r.ang("Longitude of projection's origin", 8);
        r.ang("Latitude of projection's origin", 9);
        // Read with num, so the azimuth is stored as the plain number typed, while the angles
        // around it are converted to radians.
        r.num("Azimuth at center of projection", 12);
        r.num("False easting (meters)", 10);
        r.num("False northing (meters)", 11);
        if (r.ok()) p[15] = -1.0;
      } else {
        r.fail("Illegal projection type.");
      }
      break;
    }
    case 23:
      r.ang("Longitude of point A", 3);
      r.ang("Latitude of point A", 4);
      r.ang("Longitude of point B", 5);
      r.ang("Latitude of point B", 6);
      r.ang("Longitude of point C", 8);
      r.ang("Latitude of point C", 9);
      // The coordinates of the three points take part only when PRJ_GET_CMD1 returns 1; otherwise
      // positions 10 to 15 stay as they were.
      if (PRJ_GET_CMD1() == 1) {
        r.num("X coordinate of point A", 10);
        r.num("Y coordiante of point A", 11);
        r.num("X coordinate of point B", 12);
        r.num("Y coordinate of point B", 13);
        r.num("X coordinate of point C", 14);
        r.num("Y coordinate of point C", 15);
      }
      break;
    case 25:
      r.ang("Longitude of point A", 3);
      r.ang("Latitude of point A", 4);
      r.ang("Longitude of point B", 5);
      r.ang("Latitude of point B", 6);
      break;
    case 26: case 28: case 31: case 33: case 34: case 35: case 37:
      r.ang("Longitude of projection center", 3, true);
      break;
    case 29:
      r.ang("Longitude of central meridian", 3, true);
      r.fe(10);
      r.fn(11);
      break;
    case 30: {
      if (p[7] == 0.0) p[7] = 1.0;
      // Type 1 needs both position 15 at 0 and a scale of exactly 1. With position 15 at 0 and a
      // scale of 0.9 no choice matches, and listing or writing fails with the message.
      const std::string shown = (p[7] == 1.0 && p[15] == 0.0) ? "1" : p[15] == 1.0 ? "2" : p[15] == -1.0 ? "3" : "";
      const int t = r.choice_int("Projection type < 1 | 2 | 3 >", shown, "Bad projection type.");
      if (!r.ok()) break;
      if (t == 1) {
        r.ang("Longitude of central meridian", 3, true);
        r.ang("Latitude of standard parallel", 4);
        if (r.ok()) {
          p[7] = 1.0;
          p[15] = 0.0;
        }
      } else if (t == 2) {
        r.ang("Longitude of 1st point", 3);
        r.ang("Latitude of 1st point", 4);
        r.ang("Longitude of 2nd point", 5);
        r.ang("Latitude of 2nd point", 6);
        r.scl("Scale factor", 7);
        if (r.ok()) p[15] = 1.0;
      } else if (t == 3) {
        r.ang("Longitude of the center of projection", 8, true);
        r.ang("Latitude of the center of projection", 9);
        r.num("Azimuth", 12);
        r.scl("Scale factor", 7);
        if (r.ok()) p[15] = -1.0;
      } else {
        r.fail("Bad projection type.");
      }
      break;
    }
    case 36: {
      // Here 1 stands for one parallel and -1 for two; an unset 0 is taken as one.
      if (p[15] == 0.0) p[15] = 1.0;
      const std::string shown = p[15] == 1.0 ? "1" : p[15] == -1.0 ? "2" : "";
      const int n = r.choice_int("Number of standard parallels < 1 | 2 >", shown, "Illegal number of parallels.");
      if (!r.ok()) break;
      if (n == 1) {
        r.ang("Longitude of projection center", 3, true);
        r.ang("Latitude of standard parallel", 4);
        if (r.ok()) p[15] = 1.0;
      } else if (n == 2) {
        r.ang("Longitude of projection center", 3, true);
        r.ang("Latitude of 1st standard parallel", 4);
        r.ang("Latitude of 2nd standard parallel", 6);
        if (r.ok()) p[15] = -1.0;
      } else {
        r.fail("Illegal number of parallels.");
      }
      break;
    }
    case 38: {
      // The pole is recorded as the sign of position 6. Zero is not positive, so unset parameters
      // are shown as SOUTHPOLE.
      const bool north = p[6] > 0.0;
      const int v = r.choice_word("Pole < NORTHPOLE | SOUTHPOLE > ", north ? "NORTHPOLE" : "SOUTHPOLE",
                                  north ? 3114 : 3115);
      if (!r.ok()) break;
      if (v == 3114) p[6] = 810652.3;
      else if (v == 3115) p[6] = -810652.3;
      else {
        r.fail("Illegal Pole.");
        break;
      }
      // These positions are not asked for; they are set to fixed values whenever the pole is
      // accepted, also when listing or writing.
      p[5] = 0.0;
      p[7] = 2000000.0;
      p[8] = 2000000.0;
      break;
    }
    case 39: {
      // Unset vehicle and path become 1, so a listing of fresh parameters shows values inside the
      // accepted ranges.
      if (p[3] == 0.0) p[3] = 1.0;
      if (p[4] == 0.0) p[4] = 1.0;
      const int vehicle = r.choice_int("LANDSAT vehicle ID (1,2,3,4,5)",
                                       choice_text(static_cast<int>(p[3])).substr(0, 3), nullptr);
      if (!r.ok()) break;
      if (vehicle < 1 || vehicle > 5) {
        // Queues the number for %1% in the message, so it has to come before fail.
        mesintC(vehicle);
        r.fail("%1% is an illegal vehicle ID.");
        break;
      }
      // The path limit depends on the vehicle just chosen: path 240 is accepted for vehicle 3 but
      // refused for vehicle 4.
      const int last = vehicle >= 4 ? 233 : 251;
      const int path = r.choice_int(vehicle >= 4 ? "Orbital path number (1-233)" : "Orbital path number (1-251)",
                                    choice_text(static_cast<int>(p[4])).substr(0, 3), nullptr);
      if (!r.ok()) break;
      if (path < 1 || path > last) {
        mesintC(path);
        r.fail("Path %1% is out of range.");
        break;
      }
      // Stored together once both answers have passed, so a bad path does not leave a new vehicle
      // paired with an old path.
      p[3] = vehicle;
      p[4] = path;
      break;
    }
    case 40:
      r.radius("Radius of the sphere of reference in meters");
      r.ang("Longitude of projection center", 3, true);
      r.num("False easting (meters)", 10);
      r.num("False northing (meters)", 11);
      break;
    case 41: case 46:
      r.ang("Longitude of projection center", 3, true);
      r.ang("Latitude of projection center", 4);
      r.num("False easting (meters)", 10);
      r.num("False northing (meters)", 11);
      break;
    case 42: {
      // Nothing is asked; the seam meridian is fixed. The packed 1730000.0 is 173 degrees, about
      // 3.0194 radians after DMSRAD, and it is set in every mode.
      double seam = 1730000.0;
      DMSRAD(seam);
      PRJCMS(seam);
      break;
    }
    case 43: {
      // All parameters are fixed and rewritten in every mode. The angles in positions 5 and 6 stay
      // packed although code 43 counts as a radian code; only the copy used for the seam, -2
      // degrees, is converted.
      p[3] = 0.9996012449264526;
      p[5] = -20000.0;
      p[6] = 490000.0;
      p[7] = 400000.0;
      p[8] = -100000.0;
      if (r.reading()) {
        double seam = p[5];
        DMSRAD(seam);
        PRJCMS(seam);
      }
      break;
    }
    case 47: {
      const std::string shown = p[15] == 1.0 ? "1" : p[15] == 2.0 ? "2" : "";
      const int v = r.choice_int("Enter: Brunei (1) or Malaysia (2) > ", shown, nullptr);
      // A failed read stops here. When listing or writing an unset choice, control goes on to the
      // last branch, which clears position 15 and issues the message, since choice_int was given
      // none.
      if (!r.ok() && r.reading()) break;
      if (v == 1 || v == 2) {
        p[15] = v;
      } else {
        p[15] = 0.0;
        r.status = 0;
        r.fail("Illegal option, must be 1 or 2");
      }
      break;
    }
    case 48:
      // Already in radians, -150 degrees, so it goes to PRJCMS without DMSRAD.
      if (r.reading()) PRJCMS(-2.6179938779914944);
      break;
    case 50:
      r.ang("Longitude of the Origin (D M S)", 8);
      r.ang("Latitude  of the Origin (D M S)", 9);
      break;
    case 51:
      r.radius("Radius of the Reference Sphere (Meters)", 6370997.2);
      r.ang("Longitude of Central Meridian (D M S)", 5, true);
      r.num("False Easting  (Meters)", 10);
      r.num("False Northing (Meters)", 11);
      break;
    case 52:
      r.ang("Longitude of Central Meridian (D M S)", 5, true);
      break;
    case 53: {
      const std::string shown = p[13] == 0.0 ? "1" : p[13] == 1.0 ? "2" : "";
      const int t = r.choice_int("Projection type < 1 | 2 >", shown, "Illegal projection type.", true);
      if (!r.ok()) break;
      if (t == 1) {
        if (r.reading()) p[3] = 1.0;
        r.scl("Scale factor at the projection's center", 3);
        r.ang("Latitude  of the projection's center (DMS)", 6);
        r.ang("Longitude of 1st point on the central line (DMS)", 9);
        r.ang("Latitude  of 1st point on the central line (DMS)", 10);
        r.ang("Longitude of 2nd point on the central line (DMS)", 11);
        r.ang("Latitude  of 2nd point on the central line (DMS)", 12);
        r.num("False easting  (meters)", 7);
        r.num("False northing (meters)", 8);
        if (r.ok()) p[13] = 0.0;
      } else if (t == 2) {
        if (r.reading()) p[3] = 1.0;
        r.num("Scale factor at the projection's center", 3);
        r.ang("Longitude of the projection's center (DMS)", 5);
        r.ang("Latitude  of the projection's center (DMS)", 6);
        r.num("Azimuth at the projection's center", 4);
        r.num("False easting  (meters)", 7);
        r.num("False northing (meters)", 8);
        if (r.ok()) p[13] = 1.0;
      } else {
        r.fail("Illegal projection type.", true);
      }
      break;
    }
    case 54: {
      const int n = parallels_choice(r);
      if (!r.ok()) break;
      if (n != 1 && n != 2) {
        r.fail("Invalid number of standard parallels.", true);
        break;
      }
      r.ang("Longitude of the central meridian (DMS)", 3, true);
      r.ang("Latitude  of the origin (DMS)", 4);
      if (n == 1) {
        r.ang("Latitude  of the standard parallel (DMS)", 5);
        if (r.ok()) p[15] = 0.0;
      } else {
        r.ang("Latitude  of the 1st standard parallel (DMS)", 5);
        r.ang("Latitude  of the 2nd standard parallel (DMS)", 6);
        if (r.ok()) p[15] = 1.0;
      }
      // Runs in each mode and after position 15 has been set, because the check depends on it.
      parallel_check(r);
      break;
    }
    case 55: {
      const int n = parallels_choice(r);
      if (!r.ok()) break;
      if (n == 1) {
        r.ang("Latitude  of the standard parallel (DMS)", 5);
        if (r.ok()) p[15] = 0.0;
      } else if (n == 2) {
        r.ang("Latitude  of the 1st standard parallel (DMS)", 5);
        r.ang("Latitude  of the 2nd standard parallel (DMS)", 6);
        if (r.ok()) p[15] = 1.0;
      } else {
        r.fail("Invalid number of standard parallels.", true);
        break;
      }
      // Placed before the remaining prompts so that bad parallels end the routine at once: the
      // later steps see the failed status and ask nothing.
      if (r.reading()) parallel_check(r);
      r.ang("Longitude of the central meridian (DMS)", 3, true);
      r.ang("Latitude  of the origin (DMS)", 4);
      r.num("False easting  (meters)", 7);
      r.num("False northing (meters)", 8);
      break;
    }
    default:
      break;
  }
}
}  // namespace

// Keeps the seam meridian, in radians, in the shared projection record. There is a single value,
// so the latest call replaces the earlier one.
void PRJCMS(const double& angle) { prjcmn.CENMER = angle; }

void PRMANG(const int& line_mode, const int& projection, double& value, const int& mode,
            const int& unit, int& status) {
  // On a successful read the value returned is packed DDDMMSS.SSS even for radian codes, and the
  // caller converts it. The value passed in, and the one listed or written, is in the unit of the
  // code.
  status = 0;
  const std::string label = label_now();
  const std::string shown = format_angle(projection, value);
  if (mode == 2) {
    push(label);
    push(shown);
    status = listing_line(fill("%1,54% %2,-13%"));
    return;
  }
  if (mode == 3) {
    push(label, 40);
    push(f772c(shown.data(), static_cast<int>(shown.size())));
    status = write_record(unit, fill("%2% /* %1%"), 80);
    return;
  }
  if (mode != 1) return;
  set_label(show_prompt(label, shown));
  int code = 0, st = 0;
  PRSCOD(line_mode, code, st);
  double v = value;
  if (st != 0) {
    status = -1;
  } else if (code == TOKEN_EOL) {
    // An empty answer keeps the angle, but a radian value still has to be packed, because the
    // caller converts every successful read back.
    if (radian_code(projection)) RADDMS(v);
    PRSCLK();
  } else if (code == TOKEN_REAL) {
    // A number with a decimal point is taken as decimal degrees: 45.5 becomes about 0.79412
    // radians and then 453000 packed.
    double deg = 0;
    PRSDBL(1, deg, st);
    if (st != 0) {
      status = -1;
    } else {
      v = deg / 57.29577951308;
      RADDMS(v);
    }
  } else {
    char text[32];
    int len = 0, d = 0, m = 0;
    float s = 0;
    // Degrees are read as text and not as an integer so that the sign of "-0" survives; minutes
    // and seconds follow on the same line.
    PRSSTR(1, text, 32, 32, len, st);
    if (st == 0) DECINT(text, len, d, st);
    if (st != 0) {
      nonftlC("Error parsing degrees", 0);
      status = -1;
    } else {
      PRSINT(1, m, st);
      if (st != 0 || m < 0 || m > 60) {
        nonftlC("Error parsing minutes of degree", 0);
        status = -1;
      } else {
        PRSRL(1, s, st);
        if (st != 0 || s < 0 || s > 60) {
          nonftlC("Error parsing seconds of degree", 0);
          status = -1;
        } else {
          // The sign is applied after packing the magnitudes: -75 30 15 gives 753015 and then
          // -753015, and -0 30 0 gives -3000 thanks to the test on the first character.
          v = s + std::abs(d) * 10000.0 + m * 100.0;
          if (d < 0 || (len > 0 && text[0] == '-')) v = -v;
        }
      }
    }
  }
  set_label(label);
  // The caller's value changes only after a complete, valid answer.
  if (status == 0) value = v;
}

void PRMNUM(const int&, double& value, const int& mode, const int& unit, int& status) {
  // Five decimals affect the text prompted, listed or written; a number typed in is stored without
  // rounding.
  number_step(value, 5, mode, unit, status);
}

void PRMSCL(const int&, double& value, const int& mode, const int& unit, int& status) {
  // Scale factors lie close to 1, so they are shown with eight decimals where five would hide
  // differences.
  number_step(value, 8, mode, unit, status);
}

void PRMCHO(const char* text, int length, const int& mode, const int& unit, int& status) {
  status = 0;
  const std::string label = label_now();
  const std::string t = f772c(text, length);
  // Read mode does nothing here, because choice_int and choice_word take the answer themselves;
  // this routine only lists or writes the choice.
  if (mode == 2) {
    push(label);
    push(t);
    status = listing_line(fill("%1,54% %2,-13%"));
  } else if (mode == 3) {
    push(label, 54);
    push(t, 13);
    status = write_record(unit, fill("%2,-13% /* %1,54%"), 79);
  }
}

void PRJPRM(int& projection, double* params, const int& zone, const int& mode, const int& unit,
            int& status) {
  status = 0;
  // Kept apart from projection, which run_routine may change between 10 and 32.
  const int code = projection;
  // Refused before any prompt or change to the parameters.
  if (code < 0 || code > 55 || code == 21) {
    status = -1;
    return;
  }
  Prm r{projection, Positions{params}, mode, unit};
  if (code == 1) {
    // A positive zone already fixes the definition, so longitude and latitude are asked for only
    // when zone is 0 or negative.
    if (zone <= 0) {
      r.ang("longitude", 3);
      r.ang("latitude", 4);
    }
  } else {
    run_routine(r);
  }
  status = r.status;
  // After reading, the rest of the answer line is dropped, also after a failure, so that leftover
  // words are not taken for the next input. The codes listed below are exempt.
  if (mode == 1) {
    switch (code) {
      case 0: case 1: case 2: case 42: case 43: case 44: case 45: case 48: case 49: break;
      default: skip_line(); break;
    }
  }
}

void PRMSTP(double* params, const int& mode, const int& unit, int& status) {
  int code = 0;  // angles stay packed
  Prm r{code, Positions{params}, mode, unit};
  r.radius("radius of the sphere of reference");
  // No seam flag is passed, so this routine leaves the central meridian of the display projection
  // alone.
  r.ang("longitude of center of projection", 5);
  r.ang("latitude of center of projection", 6);
  r.fe();
  r.fn();
  status = r.status;
}

void PRJSHOW(char* text, int length, const char* item, int item_length, int& status) {
  // Answers describe one side of the record: index 1 when FLIP is 2, otherwise index 0.
  const int s = prjcmn.FLIP == 2 ? 1 : 0;
  DINSET(item, item_length);
  int code = 0, len = 0, iv = 0;
  double rv = 0;
  char word[32];
  DINTRP(code, word, 32, len, iv, rv);
  status = 0;
  std::string out;
  // A value without a keyword sets status 1 and yields an empty text, so a caller is not given a
  // made-up name.
  auto kw = [&](int value, int kind) {
    const char* t = prjkwd_text(value, kind);
    if (!t) status = 1;
    return std::string(t ? t : "");
  };
  switch (code) {
    case 715: out = kw(prjcmn.SYS[s], 1); break;
    // Unit code 7 has no keyword of its own here; its numeric factor is the answer.
    case 200: out = prjcmn.IUNIT[s] == 7 ? chrnum(prjcmn.RUNIT[s], 5) : kw(prjcmn.IUNIT[s], 2); break;
    case 3006: {
      const int z = prjcmn.IZUNIT[s];
      // Codes 0 to 2 answer with a keyword, 7 with the factor and 9 with the stored unit name;
      // other codes fail.
      if (z >= 0 && z <= 2) out = kw(z, 5);
      else if (z == 7) out = chrnum(prjcmn.RZUNIT[s], 5);
      else if (z == 9) out = f772c(prjcmn.CZUNIT[s], 40);
      else status = 1;
      break;
    }
    case 3014: out = kw(prjcmn.SPHERE[s], 3); break;
    case 3007:
      out = (prjcmn.SYS[s] == 1 || prjcmn.SYS[s] == 2) ? std::to_string(prjcmn.ZONE[s]) : "0";
      break;
    case 3012: {
      int z = prjcmn.ZONE[s];
      // Zones above 9999 carry an offset of 10000 that is taken off for display: 10405 is shown as
      // 405. Systems other than 2 answer 0.
      if (z > 9999) z -= 10000;
      out = prjcmn.SYS[s] == 2 ? std::to_string(z) : "0";
      break;
    }
    case 3008: {
      const int d = prjcmn.IDAT[s];
      out = d == 1 ? "NAD27" : d == 2 ? "NAD83" : d == 3 ? "HPGN" : d == 0 ? "UNKNOWN" : "";
      break;
    }
    case 3005: out = kw(prjcmn.QUADRANT[s], 4); break;
    case 3015: out = prjcmn.IDENI[s] == 1 ? chrnum(prjcmn.DENSIF[s], 5) : "NO"; break;
    case 3016: out = prjcmn.IGENER[s] == 1 ? chrnum(prjcmn.GENER[s], 5) : "NO"; break;
    case 3003: out = chrnum(prjcmn.XSHIFT[s], 5); break;
    case 3004: out = chrnum(prjcmn.YSHIFT[s], 5); break;
    case 3013: out = f772c(prjcmn.FORMAT[s], 80); break;
    case 2065: out = prjcmn.FLIP == 1 ? "YES" : prjcmn.FLIP == 2 ? "NO" : ""; break;
    default: status = 1; break;
  }
  // On failure the caller's buffer is left untouched, so status must be tested before text is
  // used.
  if (status == 0) c2f77(out, text, length);
}
