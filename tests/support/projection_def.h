// A projection definition's fields as the definition language fills them,
// and a run of the language in file mode over a text.
#pragma once
#include <string>

#include "host/token_parse.h"
#include "projection/language.h"
#include "vkbase/lines.h"
#include "vkbase/text.h"

struct Def {
  int flip = 2;
  double xshift = 0, yshift = 0;
  int quadrant = 1, projection = 45, zone = 0, units = 2;
  double ufactor = 0;
  int zunits = 0;
  double zfactor = 0;
  char zname[40];
  int spheroid = 0;
  double p[15] = {};
  char format[80];
  int densify = 0;
  double ddist = 0;
  int generalize = 0;
  double gdist = 0;
  int datum = 0;
  Def() {
    c2f77("", zname, 40);
    c2f77("", format, 80);
  }
};

// Run the language over a text (mode 1: file mode); the status it returns.
inline int parse(const std::string& text, Def& d, int mode = 1) {
  rdline_reset();
  rdline_push_text(text);
  PRSCLK();
  int st = 0;
  PRJPRS(d.flip, d.xshift, d.yshift, d.quadrant, d.projection, d.zone, d.units, d.ufactor, d.zunits,
         d.zfactor, d.zname, 40, d.spheroid, d.p, d.format, 80, d.densify, d.ddist, d.generalize,
         d.gdist, mode, d.datum, st);
  rdline_reset();
  return st;
}
