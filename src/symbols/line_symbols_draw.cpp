// Drawing a polyline with the current line symbol: projection into pieces,
// weeding, canvases, the direct road of plain symbols and layer drawing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "display/driver/drawing_entries.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "mapslots/records.h"
#include "mapslots/units.h"
#include "plot/shared/plot_file.h"
#include "projection/project_shapes.h"
#include "symbols/drape_hooks.h"
#include "symbols/generated_lines.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/band_weeding.h"
#include "vkfeat/coverage.h"
#include "mapcomp/canvases.h"

namespace {

constexpr int kMaxPoints = 500;  // points of one line in every work buffer
// Layout shared by layer_words, which fills words 0 to 20, and CLNDRW, which reads them back, so
// the two must change together.
constexpr int kRecWords = 21;

float as_float(int32_t w) { return std::bit_cast<float>(w); }
int32_t as_word(float f) { return std::bit_cast<int32_t>(f); }

// The first record of the current line symbol, 0 when there is none.
int first_record() {
  // index[s] says where to begin looking, so the scan goes on to the end of the table until a
  // record owned by s turns up. Positions count from 1, which leaves 0 free to mean none.
  const clncmn_t& t = clncmn();
  const int s = t.cursym;
  if (s < 1 || s > SYM_MAXSYM || t.index[s] <= 0) return 0;
  for (int p = t.index[s]; p <= t.count; ++p)
    if (t.rec[p].owner == s) return p;
  return 0;
}

// The 21-word layer record handed to CLNDRW.
void layer_words(const clnrec& r, float factor, int32_t* w) {
  float pen = r.pen;
  // A layer without a pen of its own takes the current pen value. The pen is stored unscaled,
  // unlike the lengths below.
  if (pen <= 0) PENGET(pen);
  w[0] = r.type;
  std::copy(r.colour, r.colour + 3, w + 1);
  w[4] = as_word(r.offset * factor);
  w[5] = as_word(r.width * factor);
  w[6] = as_word(r.inner * factor);
  w[7] = as_word(r.interval * factor);
  CHRSTR(r.pattern, 16, w + 8);
  w[12] = r.param;
  w[13] = as_word(r.second[0] * factor);
  w[14] = as_word(r.second[1] * factor);
  w[15] = as_word(pen);
  w[16] = r.cap;
  w[17] = r.join;
  w[18] = as_word(r.angle);
  w[19] = as_word(r.offparam);
  w[20] = as_word(r.adjust);
}

std::vector<float> to_float(const std::vector<double>& xy) { return {xy.begin(), xy.end()}; }

// What a line leaves as it found it on every road out: the current canvas,
// plot output and the graphic group.
struct LineScope {
  bool group = false;
  int canvas = 0;  // canvas to make current again, 0 none
  bool suspended = false;
  // Runs on each return from draw_on_canvases, so an early failure restores things too. The group
  // was opened first and is closed last, after the caller's canvas and plot output are back.
  ~LineScope() {
    if (canvas > 0) {
      int st = 0;
      CANKUR(canvas, st);
    }
    if (suspended) {
      PLTSUS(0);
      clncmn().plot_flag = 1;
    }
    if (group) GRPEND();
  }
};

// Draw one piece (page conversion, weeding, symbol) on the current canvas.
int draw_piece(std::vector<double> piece) {
  clncmn_t& t = clncmn();
  int count = static_cast<int>(piece.size() / 2);
  if (t.weed && count > 2) {
    float tol = t.tolerance;
    // A negative tolerance asks for the current pen value instead; zero leaves the line unweeded.
    if (tol < 0) PENGET(tol);
    if (tol > 0) {
      const double d = TRNDIS(tol);
      int kept = count;
      if (gencmn_weed_method() == 2) {
        REDBND(piece.data(), count, d, kept);
        piece.resize(2 * static_cast<size_t>(kept));
      } else {
        std::vector<int> list(static_cast<size_t>(count));
        REDUCE(piece.data(), count, d, list.data(), kept);
        if (kept < count) {
          std::vector<double> w;
          // REDUCE numbers the kept points from 1, so a list of 1, 4 copies the values at 0, 1 and
          // 6, 7.
          for (int k = 0; k < kept; ++k)
            w.insert(w.end(), {piece[2 * (list[k] - 1)], piece[2 * (list[k] - 1) + 1]});
          piece = std::move(w);
        }
      }
      count = static_cast<int>(piece.size() / 2);
    }
  }
  // During a batch the units stored by CLNBAT are used, so a change of units before the batch ends
  // is not seen here.
  const int units = t.batch ? t.units : static_cast<int>(VALMAP(5));
  const int first = first_record();
  if (first == 0) return -1;
  const clnrec& r = t.rec[first];
  const float factor = SYMSCL(t.scale);
  std::vector<double> page(piece.size());
  if (units == 1)
    page = piece;
  else
    TRNPGS(count, piece.data(), page.data(), 0);
  // A next record with another owner shows that the symbol has a single layer, since the records
  // of a symbol are read side by side. Only such a symbol may take the short road to LINE2.
  const bool only = first == t.count || t.rec[first + 1].owner != t.cursym;
  if (only && r.type == 8 && r.offset == 0.0f && r.interval == 0.0f) {
    std::vector<float> pts = to_float(page);
    float cur = 0;
    PENGET(cur);
    if (r.pen <= 0) {
      const float w = factor * std::max(r.width, cur);
      PENSIZ(w, w);
    }
    const float w = factor * std::max(r.width, r.pen);
    // Within a batch the dash, cap and join are sent once per symbol; pensent and pensym remember
    // for which. Outside a batch they are sent for each line.
    if (t.batch == 0 || t.pensent == 0 || t.pensym != t.cursym) {
      DASHPT(r.param);
      if (r.pen > 0) PENSIZ(w, w);
      PENCAP(r.cap);
      PENLJN(r.join);
      t.pensent = 1;
      t.pensym = t.cursym;
    }
    LINCLR(r.colour);
    // Something else may have changed the kernel's pen during the batch, so the size is compared
    // with what the kernel reports. With factor 2, width 0.02 and pen 0.05, w is 0.1.
    if (r.pen > 0 && !(VALOF(116) == w && VALOF(117) == w)) PENSIZ(w, w);
    LINE2(count, pts.data());
    return 0;
  }
  if (count == 2) {
    DASHPT(0);
    // A line of zero length goes straight to the kernel, once, and skips the layers.
    if (page[0] == page[2] && page[1] == page[3]) {
      std::vector<float> pts = to_float(page);
      int two = 2;
      LINE2(two, pts.data());
      return 0;
    }
  }
  // CLNDRW sets its own dash, pen, cap and join, so the attributes remembered for the short road
  // no longer hold.
  t.pensent = 0;
  int32_t words[kRecWords];
  for (int p = first; p <= t.count && t.rec[p].owner == t.cursym; ++p) {
    layer_words(t.rec[p], factor, words);
    int st = 0;
    CLNDRW(count, page.data(), words, st);
  }
  return 0;
}

// Draw one piece on the current canvas or on every open canvas of class 1.
int draw_on_canvases(const std::vector<double>& piece) {
  clncmn_t& t = clncmn();
  LineScope scope;
  if (t.group) {
    GRPBEG();
    scope.group = true;
  }
  const bool through = (t.allcan || t.batch == 0) && VALCAN(3) != 0 && VALCAN(4) != 1;
  if (!through) return draw_piece(piece);
  scope.canvas = VALCAN(2);
  int visited = 0;
  for (int c = 1; c <= VALCAN(1); ++c) {
    int st = 0;
    CANKUR(c, st);
    if (st != 0 || VALCAN(6) != 1) continue;
    // The second canvas drawn turns plot output off, so the line is plotted once. If canvas 2 is
    // skipped, canvases 1 and 3 count as visits 1 and 2.
    if (++visited == 2 && !scope.suspended) {
      PLTSUS(1);
      scope.suspended = true;
      t.plot_flag = 0;
    }
    if (draw_piece(piece) != 0) return -1;
  }
  return 0;
}

}  // namespace

// A negative n draws the |n| points in reverse order. Symbol 0 draws nothing and is no error.
void CLINE2(const int& n, const double* xy, int& status) {
  clncmn_t& t = clncmn();
  status = 0;
  if (t.cursym == 0) return;
  const int m = std::abs(n);
  if (m > kMaxPoints) {
    // Longer lines go as consecutive pieces sharing their joints.
    std::vector<double> all(xy, xy + 2 * static_cast<size_t>(m));
    if (n < 0)
      for (int k = 0; k < m / 2; ++k) {
        std::swap(all[2 * k], all[2 * (m - 1 - k)]);
        std::swap(all[2 * k + 1], all[2 * (m - 1 - k) + 1]);
      }
    // The step of 499 repeats each joint point: 1000 points go as 500 from 0, 500 from 499 and 2
    // from 998. Stopping before m - 1 keeps a lone last point from becoming a piece.
    for (int s = 0; s < m - 1; s += kMaxPoints - 1) {
      const int len = std::min(kMaxPoints, m - s);
      CLINE2(len, all.data() + 2 * s, status);
      if (status != 0) return;
    }
    return;
  }
  std::vector<double> line(2 * static_cast<size_t>(m));
  for (int k = 0; k < m; ++k) {
    const int from = n < 0 ? m - 1 - k : k;
    line[2 * k] = xy[2 * from];
    line[2 * k + 1] = xy[2 * from + 1];
  }
  int parts = 1;
  // Pairs of first point, counted from 1, and point count. Without projection the whole line is
  // the one part, so a line of fewer than two points fails the check below.
  int span[2 * PRJARC_MAXPARTS] = {1, m};
  if (t.project) {
    int st = 0;
    TRNPRJ(line.data(), m, 1, 1, parts, span, st);
  }
  for (int p = 0; p < parts; ++p) {
    const int first = span[2 * p], count = span[2 * p + 1];
    if (count < 2 || first < 1 || first + count - 1 > m) {
      status = -1;
      return;
    }
    std::vector<double> piece(line.begin() + 2 * (first - 1), line.begin() + 2 * (first - 1 + count));
    if (draw_on_canvases(piece) != 0) {
      status = -1;
      return;
    }
  }
  status = 0;
}

void CLINE(const int& n, const double* xy, int& status) {
  clncmn_t& t = clncmn();
  if (t.drape == 0) return CLINE2(n, xy, status);
  status = std::abs(n) >= 2 ? 0 : -1;
  if (t.drape_pending) {
    DRPSET(1, status);
    if (status != 0) FATAL("Unable to set for draping. (CLINE)", 34, -1);
    t.drape_pending = 0;
  }
  DRPLIN(xy, n, 1, 0);
}

void CLNDRW(const int& n, const double* xy, const int32_t* rec, int&) {
  LINCLR(rec + 1);
  DASHPT(0);
  const float width = as_float(rec[5]), pen = as_float(rec[15]);
  const int type = rec[0];
  float interval = as_float(rec[7]);
  if (type == 4 || type == 9 || type == 10) interval /= 2;
  char pattern[16];
  STRCH(rec + 8, 16, pattern, 16);
  // Degrees become radians and the sign is dropped: -90 gives about 1.571.
  const float angle = std::fabs(as_float(rec[18]) / 57.29577951f);
  const float offset = as_float(rec[4]), inner = as_float(rec[6]);
  const float p20 = as_float(rec[19]), p21 = as_float(rec[20]);
  const float param = static_cast<float>(rec[12]);
  // A plain band (no gap between its rails, no offset, pattern, casing or
  // end angles) on a device that strokes widths itself: one stroke of the
  // band's width instead of pen strokes filling it.
  const bool one_stroke = type == 1 && inner == 0.0f && offset == 0.0f && interval == 0.0f &&
                          std::lround(param) != 1 && angle == 0.0f && p20 == 0.0f && p21 == 0.0f && width > pen &&
                          igl_device_draws_widths();
  PENSIZ(width, one_stroke ? width : pen);
  PENCAP(rec[16]);
  PENLJN(rec[17]);
  switch (type) {
    case 1: {
      if (one_stroke) {
        WRKOUT(n, xy);
        break;
      }
      const float v[] = {width, inner, offset, interval, param, angle, p20, p21};
      dbllin(v, pattern, 16, pen, n, xy);
      break;
    }
    case 2: case 3: case 4: case 5: case 9: case 10: {
      // Indexed by layer type to give the first value for hzdlin: type 3 passes 4, type 9 passes
      // 5. The zeros belong to types that do not reach this case.
      static const float code[] = {0, 0, 1, 4, 3, 2, 0, 0, 0, 5, 6};
      const float v[] = {code[type], width, offset, interval, param, type == 10 ? inner : 0.0f, angle, p20, p21};
      hzdlin(v, pattern, 16, pen, n, xy);
      break;
    }
    case 6: {
      const float v[] = {width, inner, offset, interval, angle, p20, p21};
      dotlin(v, pattern, 16, pen, n, xy);
      break;
    }
    case 7: case 11: {
      MRKCLR(rec + 1);
      const float v[] = {as_float(rec[12]), width, offset, type == 11 ? -1.0f : interval, width - pen,
                         as_float(rec[13]), as_float(rec[14]), angle, p20, p21};
      mrklin(v, pattern, 16, pen, n, xy);
      break;
    }
    case 8: {
      // Replaces the pen size set above, so the stroke is at least as wide as the pen.
      const float w = std::max(width, pen);
      PENSIZ(w, w);
      const float v[] = {offset, interval, angle, p20, p21};
      hrdlin(v, pattern, 16, pen, rec[12], n, xy);
      break;
    }
    default: break;
  }
}
