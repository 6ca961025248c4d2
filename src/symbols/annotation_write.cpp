// Recording drawn text as annotation: each string drawn in map units
// becomes one record of the open annotation file (with a row of its
// attribute table) and/or of the layer being loaded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/igl.h"
#include "graphics/text.h"
#include "layers/layer_entries.h"
#include "mapslots/records.h"
#include "symbols/annotation.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_services.h"
#include "vkfeat/tables.h"
#include "mapcomp/transform.h"

namespace {

constexpr double kDegrees = 57.29578;
constexpr int kRowWords = 1024;

AnnCmn& settings() {
  static AnnCmn a;
  return a;
}

void say(const char* text) { NONFTL(text, static_cast<int>(std::strlen(text)), -1); }

// The record's points: the start of a string placed at its reference point
// (twice, then its end along the text angle), or the points it was set along
// after a copy of the first.
bool place(annrec& r, int count, const char* text, int mode, const double* points, double angle) {
  if (mode < 2) {
    double box[4];
    CTXENT(count, text, count, box);
    const int c = static_cast<int>(std::lround(VALOF(7)));
    const int col = c % 3, row = (c - 1) / 3;
    const double dx = col == 1 ? 0.0 : col == 2 ? (box[2] - box[0]) / 2 : box[2];
    const double dy = row == 0 ? 0.0 : row == 1 ? (box[3] - box[1]) / 2 : box[3];
    const double a = angle / kDegrees, ca = std::cos(a), sa = std::sin(a);
    const double sx = points[0] - dx * ca + dy * sa, sy = points[1] - dx * sa - dy * ca;
    const double w = box[2] - box[0];
    const double xy[6] = {sx, sy, sx, sy, sx + w * ca, sy + w * sa};
    std::copy(xy, xy + 6, r.xy);
    r.npts = 3;
    return true;
  }
  if (mode + 1 > ANN_MAX_POINTS) return false;
  r.xy[0] = points[0], r.xy[1] = points[1];
  std::copy(points, points + 2 * mode, r.xy + 2);
  r.npts = mode + 1;
  return true;
}

}  // namespace

const AnnCmn& anncmn() { return settings(); }

void ann_set_level(int level) { settings().level = level; }
void ann_set_symbol(int symbol) { settings().symbol = symbol; }
void ann_set_file(int file) { settings().file = file; }
void ann_set_table(int table) { settings().table = table; }
void ann_set_layer(int flag, const std::string& name) {
  settings().layer_flag = flag;
  settings().layer = name.substr(0, 128);
}

void ANNZZZ(const int& flag) { settings().suppress = flag; }

void ANNPUT(const int& count, const char* text, int length, const int& mode, const double* points) {
  const AnnCmn& s = settings();
  if (s.level == 0 || (s.file == 0 && s.layer_flag == 0) || s.suppress != 0) return;
  // A text longer than a record holds is recorded as far as it fits.
  const int n = std::clamp(std::min(count, length), 0, ANN_MAX_CHARS);
  if (n == 0 || LENCHR(text, n) == 0) return;
  const int units = static_cast<int>(std::lround(VALMAP(5)));
  if (units != 2 && units != 3) return;
  CTXIGL();
  double px = 0, py = 0;
  CWHERE(px, py);
  const float angle = VALOF(35);
  int st = 0;
  CUNITS(2, st);
  TXANGL(0.0f);
  double m[4];
  CTXENT(1, "M", 1, m);
  annrec r;
  if (place(r, n, text, mode, points, angle)) {
    r.level = s.level;
    r.gap = VALCTX(11);
    r.symbol = s.symbol;
    r.npieces = 0;
    r.nchars = n;
    r.nleader = 0;
    r.piece_code[0] = 1;
    r.height = m[3] - m[1];
    r.offset_across = r.offset_along = 0.0;
    int32_t words[ANN_MAX_CHARS / 4 + 1];
    CHRSTR(text, n, words);
    std::memcpy(r.text, words, sizeof r.text);
    r.align = static_cast<int32_t>(VALCTX(30));
    bool stored = true;
    if (s.file != 0) {
      int rec = 0;
      ANNWT(s.file, rec, r);
      if (rec <= 0) {
        say("Cannot write annotation record");
        stored = false;
      } else if (s.table != 0) {
        int row[kRowWords];
        TAVIBF(s.table, row, kRowWords, st);
        if (st != 0) FATAL("Initializing annotation buffer", 30, -1);
        row[0] = rec;
        row[1] = r.id;
        TAVPUT(s.table, rec, reinterpret_cast<const char*>(row), st);
        if (st != 0) FATAL("Writing annotation attributes", 29, -1);
      }
    }
    if (stored && s.layer_flag != 0) {
      int feature = 0;
      const int words_used = ANN_HEADER_WORDS + 4 * r.npts;
      LYRANN(s.layer.data(), static_cast<int>(s.layer.size()), r, words_used, feature, st);
      if (st != 0) {
        MESCHR(s.layer.data(), static_cast<int>(s.layer.size()), 0);
        say("Cannot store annotation into layer %1%");
      }
    }
  }
  CUNITS(units, st);
  CMOVE(px, py);
  TXANGL(angle);
}
