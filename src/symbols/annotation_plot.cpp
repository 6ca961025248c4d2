// The annotation plotters: one record's leader (a curve through its points,
// an arrowhead at its end) and its text pieces, each set at a point or
// along its line by the piece's position code, on every drawing canvas.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/igl.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "symbols/annotation.h"
#include "symbols/line_symbols.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "symbols/text_symbols_internal.h"
#include "vkbase/chars.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/annotation_services.h"
#include "vkfeat/offset_lines.h"
#include "vkfeat/spline.h"
#include "mapcomp/layout.h"

namespace {

constexpr double kDegrees = 57.29578;
// Cosine and sine of 27 degrees, the angle each arrowhead barb makes with the leader.
constexpr double kBarbCos = 0.8910065, kBarbSin = 0.4539905;
constexpr int kCurvePoints = 500;
constexpr int kLeaderLine = 1001;

using Line = std::vector<double>;  // interleaved x, y

int count_of(const Line& l) { return static_cast<int>(l.size() / 2); }

double length_of(const Line& l) {
  double d = 0;
  for (size_t i = 2; i + 1 < l.size(); i += 2) d += std::hypot(l[i] - l[i - 2], l[i + 1] - l[i - 1]);
  return d;
}

// Rotates the points counterclockwise about (ax, ay) for a positive angle.
void turn(Line& l, double ax, double ay, double degrees) {
  if (degrees == 0.0) return;
  const double r = degrees / kDegrees, c = std::cos(r), s = std::sin(r);
  for (size_t i = 0; i + 1 < l.size(); i += 2) {
    const double x = l[i] - ax, y = l[i + 1] - ay;
    l[i] = ax + x * c - y * s;
    l[i + 1] = ay + x * s + y * c;
  }
}

// The points after the first that equal the point before them dropped.
void drop_repeats(Line& l, size_t keep_from) {
  Line out(l.begin(), l.begin() + static_cast<long>(std::min(keep_from, l.size())));
  for (size_t i = keep_from; i + 1 < l.size(); i += 2) {
    if (out.size() >= 2 && out[out.size() - 2] == l[i] && out.back() == l[i + 1]) continue;
    out.push_back(l[i]), out.push_back(l[i + 1]);
  }
  l.swap(out);
}

// The rest of a line from the point at `distance` along it.
Line from_distance(const Line& e, double distance) {
  // ALONG returns the point at the distance and, in index, how many points of e lie before the
  // rest of the line. That many are skipped, and the interpolated point takes their place.
  int index = 1;
  double x = 0, y = 0;
  ALONG(count_of(e), e.data(), distance, index, x, y);
  Line out = {x, y};
  out.insert(out.end(), e.begin() + 2 * index, e.end());
  return out;
}

// Reading direction of a segment in degrees, as single precision.
float segment_direction(double dx, double dy) {
  if (dx == 0.0 && dy == 0.0) return 0.0f;
  // The angle is found in the first quadrant and then mirrored: dx = -1, dy = -1 gives 45, then
  // 135, then 225. Results run from 0 to 360.
  float t = static_cast<float>(std::atan2(std::fabs(dy), std::fabs(dx)) * kDegrees);
  if (dx < 0) t = 180.0f - t;
  if (dy < 0) t = 360.0f - t;
  return t;
}

// Each segment votes on whether it runs more than 90 degrees away from the reference. Segment
// length carries no weight, and a tie counts as not reversed.
bool reads_reversed(const Line& l, float reference) {
  const int n = count_of(l);
  if (n < 2) return false;
  const auto against = [&](int i) {
    const float t = segment_direction(l[2 * i + 2] - l[2 * i], l[2 * i + 3] - l[2 * i + 1]);
    return t > reference + 90.0f && t < reference + 270.0f;
  };
  if (n == 2) return against(0);
  int votes = 0;
  for (int i = 0; i + 1 < n; ++i) votes += against(i) ? 1 : -1;
  return votes > 0;
}

// Holds the state of one plot call. run unpacks the record and saves the current symbols, pass
// sets up a scratch text symbol for one canvas, and leader and piece do the drawing. The record is
// a private copy, so filling in missing values leaves the caller's record alone.
struct Plotter {
  bool spline_form;  // SANPLT
  float reference;
  int mode;
  int recolour;
  const int32_t* colour;
  annrec rec;
  std::string text;
  // The height as the record gave it. Every canvas pass starts from this value, because pass
  // overwrites rec.height when that is zero or negative.
  double kept_height = 0;
  // The first is how many pieces have text to draw, the second how many the record stores. They
  // differ when the text splits into fewer tokens than there are stored pieces.
  int pieces = 1, stored_pieces = 0;
  std::vector<std::string> piece_text;
  bool arrow = false;
  int leaders = 0;

  // Erase first for modes other than 1, draw for modes other than 2.
  template <class F>
  void by_mode(F&& draw) const {
    if (mode != 1) {
      REMOVE();
      draw();
      APPEAR();
    }
    if (mode != 2) draw();
  }

  void leader(double ps, double m, double angle, double ax, double ay) {
    Line l(rec.leader, rec.leader + 2 * leaders);
    drop_repeats(l, 2);
    turn(l, ax, ay, angle);
    if (count_of(l) < 2) return;
    const double len = length_of(l);
    Line curve = l;
    if (count_of(l) >= 3) {
      Line out(2 * kCurvePoints);
      int n = 0, st = 0;
      SPLINE(count_of(l), l.data(), len / 250.0, kCurvePoints, n, out.data(), st);
      // A failed spline is not an error: the curve stays the straight-segment line.
      if (st == 0 && n >= 2) curve.assign(out.begin(), out.begin() + 2 * n);
    }
    bool head = false;
    double b1[2] = {}, b2[2] = {};
    const int last = count_of(l) - 1;
    const double lx = l[2 * last], ly = l[2 * last + 1];
    if (arrow) {
      // A barb is never longer than a quarter of the leader, so a short leader is not swamped by
      // its arrowhead.
      const double size = std::min(0.1 / (ps * m), len / 4.0);
      // Walks back from the end to the first point that is clearly apart from it, since a
      // near-zero segment would give no usable direction.
      for (int j = last - 1; j >= 0 && !head; --j) {
        const double dx = l[2 * j] - lx, dy = l[2 * j + 1] - ly, d = std::hypot(dx, dy);
        if (d < 1e-8) continue;
        head = true;
        const double ux = dx / d * size, uy = dy / d * size;
        // The barbs are the backward direction turned 27 degrees either way. For a leader ending
        // eastward with size 1, they end at (-0.891, 0.454) and (-0.891, -0.454) from the tip.
        b1[0] = lx + ux * kBarbCos + uy * kBarbSin, b1[1] = ly - ux * kBarbSin + uy * kBarbCos;
        b2[0] = lx + ux * kBarbCos - uy * kBarbSin, b2[1] = ly + ux * kBarbSin + uy * kBarbCos;
      }
    }
    CLNSYM(kLeaderLine);
    int32_t c[3] = {};
    if (recolour != 0) std::copy(colour, colour + 3, c);
    else CTXGCL(c);
    CLNTRU(c);
    by_mode([&] {
      int st = 0;
      CLINE(count_of(curve), curve.data(), st);
      if (head) {
        CMOVE(b1[0], b1[1]);
        CDRAW(lx, ly);
        CDRAW(b2[0], b2[1]);
      }
    });
  }

  void piece(int k, double H, double o, double a, double angle, double ax, double ay) {
    const int first = rec.piece_start[k];
    // A start below 1 hides the piece, yet its absolute value still ends the piece before it. With
    // starts 1, -4, 7 and 9 points, the first piece has points 1 to 3, the second is not drawn and
    // the third has points 7 to 9.
    if (first < 1) return;
    const int last = k + 1 < stored_pieces ? std::abs(rec.piece_start[k + 1]) - 1 : rec.npts;
    // A piece needs its anchor and at least one more point.
    if (first > rec.npts || last > rec.npts || last - first < 1) return;
    const std::string& t = piece_text[static_cast<size_t>(k)];
    const int nt = static_cast<int>(t.size());
    const int code = rec.piece_code[k];
    double xoff = rec.offset_along, yoff = rec.offset_across;
    // A negative code drops the record's offsets. The line branch then uses its absolute value,
    // while the single-point branch falls back to lower left.
    if (code < 0) xoff = yoff = 0.0;
    // The text is measured at angle 0, so that w and h are its plain width and height.
    CTXANG(0.0f);
    CTXIGL();
    double box[4];
    if (spline_form) CTXENT(nt, t.data(), nt, box);
    else CTXENTBLK(nt, t.data(), nt, box);
    const double w = box[2] - box[0], h = box[3] - box[1];
    const double anchor[2] = {rec.xy[2 * first - 2], rec.xy[2 * first - 1]};
    Line l(rec.xy + 2 * first, rec.xy + 2 * last);  // the piece's line, after its anchor
    drop_repeats(l, 2);
    Line result;
    bool at_end = false;
    if (count_of(l) == 1) {
      int col = 1, row = 0;
      // Codes 1 to 9 form a grid: the column is left, centre or right (remainder 1, 2, 0) and the
      // row bottom, middle or top. Code 6 with w = 4, h = 2, no offsets and a point at (10, 10)
      // starts the text at (6, 9).
      if (code >= 1 && code <= 9) col = code % 3, row = (code - 1) / 3;
      else if (code >= 10 && code <= 12) row = code - 10;
      const double sx = col == 1 ? -xoff : col == 2 ? w / 2 : w + xoff;
      const double sy = row == 0 ? -yoff : row == 1 ? h / 2 : h + yoff;
      result = {l[0] - sx, l[1] - sy};
    } else {
      const int s = std::abs(code);
      // Here across is the shift to the left of the line's direction and along the distance from
      // its start. The centred rule does not use along.
      double across = yoff, along = xoff;
      enum { Start, Centre, End } rule = Start;
      switch (s) {
        case 2: rule = Centre; break;
        case 3: across = H + yoff, rule = End; break;
        case 4: across = -(o / 2); break;
        case 5: across = -(o / 2), rule = Centre; break;
        case 6: across = o / 2 + a, rule = End; break;
        case 7: across = -(yoff + o); break;
        case 8: across = -(yoff + o), rule = Centre; break;
        case 9: across = a - yoff, rule = End; break;
        case 10: along = 0; break;
        case 11: across = -(o / 2), along = 0; break;
        case 12: across = -(yoff + o), along = 0; break;
        default: break;
      }
      Line e(l.size());
      int ne = 0;
      if (s < 10) {
        ANNFLP(anchor[0], anchor[1], l.data(), count_of(l), e.data(), ne);
      } else {
        int st = 0;
        ANNPLA(l.data(), count_of(l), anchor[0], anchor[1], t.data(), nt, e.data(), ne, st);
      }
      // The returned count is held within the buffer, which has room for as many points as went
      // in.
      e.resize(2 * static_cast<size_t>(std::clamp(ne, 0, count_of(l))));
      if (count_of(e) < 2) return;
      const bool shift = std::fabs(along) > 0.01;
      if (rule == Start) {
        result = shift ? from_distance(e, along) : e;
      } else if (rule == Centre) {
        const double len = length_of(e), K = (len - w) / 2;
        // The text is longer than the line, so the first point is pushed outward to share the
        // overhang. With length 6 and width 10, K is -2 and the line starts 2 units earlier.
        if (K < 0) {
          result = e;
          const double r = AZMUTH(e[2], e[3], e[0], e[1]) / kDegrees;
          result[0] += -K * std::cos(r);
          result[1] += -K * std::sin(r);
        } else if (K > len) {
          result = e;
        } else {
          result = from_distance(e, K);
        }
      } else {
        at_end = true;
        // The line is reversed below, which swaps left and right, so the sign must change to keep
        // the text on the same side.
        across = -across;
        int index = count_of(e);
        if (shift) {
          double x = 0, y = 0;
          ALONG(count_of(e), e.data(), -along, index, x, y);
          result = {x, y};
        }
        for (int i = index; i >= 1; --i) result.push_back(e[2 * i - 2]), result.push_back(e[2 * i - 1]);
      }
      if (std::fabs(across) > 0.01) {
        // A positive offset moves the line to the left of its direction.
        const int n = count_of(result);
        Line moved(4 * static_cast<size_t>(n));
        std::vector<int> map(static_cast<size_t>(n));
        int nm = 0;
        OFFGEN(n, result.data(), -1.0, -across, 0.01, moved.data(), nm, map.data());
        // If the offset line collapses below two points, the unshifted line is kept.
        if (nm >= 2) result.assign(moved.begin(), moved.begin() + 2 * nm);
      }
    }
    // pass sets the map angle to 0 while drawing, so the rotation is applied to the points here.
    turn(result, ax, ay, angle);
    // A lone point carries no direction, so the text itself must be given the map angle.
    if (rec.npts == 2 && static_cast<float>(angle) != 0.0f) {
      CTXANG(static_cast<float>(angle));
      CTXIGL();
    }
    const bool backward = spline_form ? reads_reversed(result, reference) != at_end : at_end;
    const int n = count_of(result);
    by_mode([&] {
      if (backward) BTXPLT(t.data(), nt, n, result.data());
      else TXTPLT(t.data(), nt, n, result.data());
    });
  }

  void pass() {
    // All changes of size, gap, alignment and colour go to a scratch copy, which leaves the
    // record's symbol as it was. Symbol 1 stands in when that symbol does not exist.
    int scratch = 0, st = 0;
    CTXSCR(scratch, st);
    if (st != 0) FATAL("NO FREE SCRATCH TEXT SYMBOLS", 28, -1);
    int sym = rec.symbol, exists = 0;
    CTXEXI(sym, exists);
    if (exists == 0) sym = 1;
    CTXCPY(sym, scratch, st);
    if (st != 0) {
      MESINT(sym);
      static const char msg[] = "Cannot make a copy of symbol %1% ";
      NONFTL(msg, sizeof msg - 1, -1);
      CTXDEL(scratch);
      return;
    }
    CTXSYM(scratch);
    if (recolour != 0) CTXTRU(colour);
    double m = VALMAP(1);
    if (m == 0.0) m = 1.0;
    double h = kept_height, hp = 0;
    // Heights are in map units, and m converts them to the symbol's size units: 50 at m = 0.001
    // gives 0.05. The else belongs to the second test, so hp stays 0 when only the last fallback
    // supplies a height.
    if (h <= 0) h = VALCTX(4) / m;
    if (h <= 0) h = VALCTX(16) * VALOF(38) / m;
    else hp = h * m;
    const float sw = VALCTX(6), sh = VALCTX(4);
    // Width follows height in the symbol's own proportion: a 0.04 by 0.08 symbol set to height
    // 0.05 gets width 0.025.
    const float size[2] = {sw > 0 && sh > 0 ? static_cast<float>(hp * sw / sh) : 0.0f, static_cast<float>(hp)};
    CTXSIZ(size);
    if (rec.height <= 0) rec.height = h;
    const double H = spline_form ? h : h * SYMSCL(VALCTX(16));
    // Splits the height H for the vertical position codes: with H = 10 and a font number above 40,
    // o is 6.6 and a is 3.4. For other fonts o is all of H and a is 0.
    const double o = VALCTX(8) > 40 ? 0.66 * H : H, a = H - o;
    if (rec.gap > 0 && std::fabs(rec.gap - VALCTX(11)) > 0.00001f) {
      CTXSPA(0);
      CTXGAP(rec.gap, -100.0f);
    }
    CTXALN(rec.align);
    const double ps = VALPGE(1), angle = VALMAP(6), ax = VALMAP(14), ay = VALMAP(15);
    // The clip state is read before the rotation is switched off, so that it can be put back after
    // drawing.
    const int clip = VALMAP(16) > 0 ? 1 : 0;
    if (angle != 0.0) {
      MAPANG(0.0);
      if (std::fabs(angle) > 5e-8) MAPCLP(0);
    }
    leader(ps, m, angle, ax, ay);
    for (int k = 0; k < pieces; ++k) piece(k, H, o, a, angle, ax, ay);
    if (angle != 0.0) {
      MAPANG(angle);
      MAPCLP(clip);
    }
    CTXDEL(scratch);
  }

  void run(const annrec& source, int length) {
    // The counts are checked before anything uses them to index the record's arrays.
    if (length < 1 || !ann_record_usable(source, length)) return;
    rec = source;
    text.assign(static_cast<size_t>(ANN_MAX_CHARS), ' ');
    STRCH(rec.text, rec.nchars, text.data(), ANN_MAX_CHARS);
    text.resize(static_cast<size_t>(std::max(rec.nchars, 0)));
    // Blank text ends the call, so a leader is not drawn without text.
    if (LENCHR(text.data(), static_cast<int>(text.size())) == 0) return;
    kept_height = rec.height;
    stored_pieces = rec.npieces;
    if (stored_pieces == 0) {
      // A record without stored pieces is drawn as one piece that owns the whole text and every
      // point.
      rec.piece_start[0] = 1;
      stored_pieces = 1;
      piece_text = {text};
    } else {
      int starts[ANN_MAX_PIECES], ends[ANN_MAX_PIECES], n = 0, st = 0;
      std::string padded = text;
      padded.resize(ANN_MAX_CHARS, ' ');
      CHRTKN(padded.data(), ANN_MAX_CHARS, -ANN_MAX_PIECES, starts, ends, n, st);
      // Only pieces that have both a token and a stored start are drawn; extra ones on either side
      // are ignored.
      pieces = std::min(n, stored_pieces);
      for (int k = 0; k < pieces; ++k)
        piece_text.push_back(padded.substr(static_cast<size_t>(starts[k] - 1),
                                           static_cast<size_t>(ends[k] - starts[k] + 1)));
    }
    // The sign of nleader selects the arrowhead: 4 means four points with one, -4 the same points
    // without.
    arrow = rec.nleader > 0;
    leaders = std::abs(rec.nleader);
    // Saved before the passes, because leader and pass change the current line symbol, text symbol
    // and alignment.
    const int line = static_cast<int>(VALCLN(3)), textsym = static_cast<int>(VALCTX(5));
    const int align = static_cast<int>(VALCTX(30));
    CtxCmn& t = ctxcmn();
    const bool passes = text_canvas_passes([&](int n, int) {
      // CTXPLT tests this same flag and records text through ANNPUT only while it is 0, so it must
      // return to 0 after the passes.
      t.canvas_pass = 1;
      if (n >= 2) PLTSUS(1);
      pass();
      if (n >= 2) PLTSUS(0);
    });
    t.canvas_pass = 0;
    // Without canvas passes the record is still drawn once.
    if (!passes) pass();
    CTXSYM(textsym);
    CLNSYM(line);
    CTXALN(align);
  }
};

}  // namespace

// Each point takes four words, two coordinates of two words each, so the length must cover the
// header and all npts points.
bool ann_record_usable(const annrec& r, int length) {
  return r.npieces >= 0 && r.npieces <= ANN_MAX_PIECES && std::abs(r.nleader) <= ANN_MAX_LEADER &&
         r.nchars >= 0 && r.nchars <= ANN_MAX_CHARS && r.npts >= 0 && r.npts <= ANN_MAX_POINTS &&
         length >= ANN_HEADER_WORDS + 4 * r.npts;
}

// Text is measured with CTXENTBLK and its height scaled by SYMSCL. The colour array is read only
// when recolour is nonzero and must then hold three values.
void ANNPLT(const int& mode, const annrec& rec, const int& length, const int& recolour, const int32_t* colour) {
  Plotter{false, 0.0f, mode, recolour, colour, {}, {}, 0, 1, 0, {}, false, 0}.run(rec, length);
}

void SANPLT(const int& mode, const annrec& rec, const int& length, const float& reference, const int& recolour,
            const int32_t* colour) {
  // The initialisers are positional, so a field added to or moved within Plotter must be matched
  // here and in ANNPLT.
  Plotter{true, reference, mode, recolour, colour, {}, {}, 0, 1, 0, {}, false, 0}.run(rec, length);
}
