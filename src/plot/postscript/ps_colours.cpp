// PostScript colours: colour records to process colours with spot names
// and tints, under-colour removal and calibration; the line-colour,
// fill-colour and fill-pattern entries; the EXCLUSIVE separation mode.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "plot/shared/hardcopy_colours.h"
#include "plot/shared/options.h"
#include "plot/shared/pens.h"
#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "drawing/colour.h"

namespace {

// Built-in pens 1 to 7: C, M, Y, K.
constexpr float kPens[7][4] = {{0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 0},
                               {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// Any negative percentage marks an absent component and becomes exactly -1, while 45 becomes 0.45.
float fraction(float percent) { return percent < 0.0f ? -1.0f : percent / 100.0f; }

// Holds what PSTCLR works out for one record. A tint of 0 or more means a spot colour, and -1 a
// process colour; a negative pen width means the pen sets none.
struct Colour {
  float cmyk[4] = {};
  float tint = -1;
  std::string spot, pen_text;
  int tint_sign = 1;
  float pen_width = -1;
};

enum class Target { kLines, kFills };

// Write the built colour line and remember it.
void write_colour_line(bool lines) {
  // The built line is read back at full width before it is written, then loses its trailing
  // blanks. A line of blanks alone becomes an empty string.
  char line[kPsLine];
  ps_line_get(line, kPsLine);
  std::string text(line, kPsLine);
  text.erase(text.find_last_not_of(' ') + 1);
  (lines ? pstcmn().line_colour_text : pstcmn().fill_colour_text) = text;
  ps_put_line(0, text);
}

// Build and write the colour line of a line or fill colour.
void set_colour(const std::int32_t* record, Target target) {
  PstCommon& p = pstcmn();
  const bool lines = target == Target::kLines;
  // Done before the comparison below, so setting the same fill colour again still ends the active
  // tile.
  if (!lines) p.tile_active = false;
  Colour c;
  int status = 0;
  PSTCLR(record, c.cmyk[0], c.cmyk[1], c.cmyk[2], c.cmyk[3], c.tint, c.spot, c.tint_sign, c.pen_width,
         c.pen_text, status);
  // A record that cannot be resolved leaves the current colour and the output unchanged.
  if (status == -1) return;
  std::int32_t* current = lines ? p.line_colour : p.fill_colour;
  int differ = 0;
  // The comparison comes after PSTCLR, so a spot name is still noted in pass 1 when the colour
  // repeats.
  PSTCMP(record, current, differ);
  if (!differ) return;
  // A line colour that changes ends the path drawn in the old one.
  if (lines) pst_end_path();
  // Remembered even if the EXCLUSIVE branch below then writes nothing for it.
  std::copy(record, record + 3, current);

  // Times 72 turns the pen width into points: 0.01 gives 0.72. The width is written on a line of
  // its own, ahead of the colour, and only when it differs from the current one.
  if (lines && c.pen_width >= 0.0f && c.pen_width * 72.0f != p.line_width) {
    p.line_width = c.pen_width * 72.0f;
    ps_line_reset();
    ps_line_real(p.line_width, 2);
    ps_line_text("w");
    ps_line_write();
    p.pen_width_flag = 1;
  }

  const bool spot = c.tint >= 0.0f;
  // The plate of this pass; none (a composite) when no pass is being run.
  const int e = p.pass >= 0 ? p.pass : p.current_pass;
  ps_line_reset();
  if (!p.exclusive || p.pass == 0 || e <= 0) {
    for (float v : c.cmyk) ps_line_real(v, 3);
    if (spot) {
      ps_line_text("(" + ps_escape(c.spot) + ")");
      // A tint of 0.3 is written as 0.300 for device2 and as 0.700 otherwise.
      ps_line_real(p.device2 ? c.tint : 1.0f - c.tint, 3);
      if (p.device2 && c.tint_sign == -1) ps_line_text("-1");
      ps_line_text(lines ? "X" : "x");
    } else {
      ps_line_text(lines ? "K" : "k");
    }
    write_colour_line(lines);
    return;
  }
  // EXCLUSIVE: only what the plate of this pass prints, as a grey.
  bool built = false;
  // Passes above 4 are spot plates. A tint of 0.3 is written as grey 0.700, since 1 is bare paper.
  if (e > 4) {
    if (spot) {
      ps_line_real(1.0f - c.tint, 3);
      ps_line_text("(" + ps_escape(c.spot) + ")");
      if (c.tint_sign == -1) ps_line_text("-1");
      (lines ? p.custom_lines_used : p.custom_fills_used) = true;
      built = true;
    } else if (p.custom_lines_used || p.custom_fills_used) {
      // Once a spot colour has been written, a process colour must be set to white with an empty
      // name, or the earlier spot setting would stay in force. Before that nothing is written and
      // the drawing counts as suppressed.
      ps_line_real(1.0, 3);
      ps_line_text("()");
      ps_line_text("-1");
      built = true;
    }
  } else if (e >= 1) {
    // Passes 1 to 4 pick C, M, Y and K, so pass 2 reads the magenta part, and 0.25 becomes grey
    // 0.750.
    const float v = c.cmyk[e - 1];
    if (!spot && v >= 0.0f) {
      ps_line_real(1.0f - v, 3);
      built = true;
    } else if (c.tint_sign == -1) {
      // A colour with a negative tint sign that prints nothing on this plate is written as white,
      // so it clears what lies under it.
      ps_line_real(1.0, 3);
      built = true;
    }
  }
  (lines ? p.lines_suppressed : p.fills_suppressed) = !built;
  // The suppression flag has just been set, and the remembered colour text stays that of the last
  // line written.
  if (!built) return;
  ps_line_text(lines ? "G" : "g");
  write_colour_line(lines);
}

}  // namespace

// A record is read either as a pen number, through CLRHDW, or as CMYK percentages, through
// CLRCMYK. Both ways leave fractions in v, which then go through grey removal and calibration; -1
// stands for an absent component.
void PSTCLR(const std::int32_t* record, float& c, float& m, float& y, float& k, float& tint,
            std::string& spot, int& tint_sign, float& pen_width, std::string& pen_text,
            int& status) {
  PstCommon& p = pstcmn();
  spot.clear();
  pen_text.clear();
  status = -1;
  tint_sign = 1;
  float v[4] = {};
  int index = 0;
  CLRHDW(record, index, status);
  if (index >= 0 && status != -1) {
    tint = -1;
    pen_width = -1;
    // Index 0 gives no ink at all and skips grey removal and calibration.
    if (index == 0) {
      c = m = y = k = 0.0f;
      status = 0;
      return;
    }
    {
      int pen = index, pc = 0, pm = 0, py = 0, pk = 0;
      float width = -1;
      std::string name;
      // A pen defined in the options takes precedence over the built-in table and may also bring a
      // width and a name.
      if (opt_get_pen(pen, pc, pm, py, pk, width, name) == 0) {
        v[0] = fraction(static_cast<float>(pc)), v[1] = fraction(static_cast<float>(pm));
        v[2] = fraction(static_cast<float>(py)), v[3] = fraction(static_cast<float>(pk));
        pen_width = width;
        pen_text = name;
      } else {
        // Indexes above 7 fall back to the first row, so pen 9 is black, while pen 3 takes the row
        // 1, 0, 1, 0.
        std::copy(kPens[index > 7 ? 0 : index - 1], kPens[index > 7 ? 0 : index - 1] + 4, v);
      }
    }
  } else {
    float pc = 0, pm = 0, py = 0, pk = 0, percent = 0;
    int st = 0;
    CLRCMYK(record, pc, pm, py, pk, percent, st);
    if (st != 0) {
      status = -1;
      return;
    }
    v[0] = fraction(pc), v[1] = fraction(pm), v[2] = fraction(py), v[3] = fraction(pk);
    // The sign is moved to tint_sign, so the steps below work with a positive percentage.
    if (percent < 0.0f) {
      tint_sign = -1;
      percent = -percent;
    }
    // A percentage above 100 marks a knockout: it is cut to 100 for the base colour and the tint
    // becomes 0 below.
    const bool knockout = percent > 100.0f;
    if (knockout) percent = 100.0f;
    pen_width = -1;
    tint = -1;
    // This test also guards the division. A cyan of 20 at 50 percent gives a base of 40.
    if (percent > 0.0f) {
      // The base colour at full strength, named by the colour file.
      const float base[4] = {pc * 100.0f / percent, pm * 100.0f / percent, py * 100.0f / percent,
                             pk * 100.0f / percent};
      // A copy is used because cmykclr writes its result into the array and the caller's record is
      // const.
      std::int32_t named[3] = {record[0], record[1], record[2]};
      int cs = 0;
      cmykclr(base[0], base[1], base[2], base[3], percent, named, cs);
      std::string name;
      float named_tint = 0;
      hc_color_name(named, name, named_tint);
      hc_squeeze_name(name.c_str(), spot);
      tint = knockout ? 0.0f : named_tint / 100.0f;
      // Names are gathered in pass 1 only, without repeats and up to kSpotNames. Their order
      // matters: the setup section takes the first name for pass 5, the second for pass 6, and so
      // on.
      if (p.current_pass == 1 && std::find(p.spot_names.begin(), p.spot_names.end(), spot) == p.spot_names.end() &&
          p.spot_names.size() < static_cast<size_t>(kSpotNames))
        p.spot_names.push_back(spot);
    }
  }
  // Under-colour removal of neutral greys.
  float u = 0.0f;
  // Only equal C, M and Y in a process colour qualify. With 0.3 in each and K at 0.2, the result
  // is 0, 0, 0 and 0.5.
  if (p.ucr && tint == -1.0f && v[0] == v[1] && v[1] == v[2] && v[0] >= 0.0f) u = v[0];
  float percent[4];
  for (int i = 0; i < 4; ++i) {
    if (v[i] < 0.0f) {
      percent[i] = -1.0f;
      continue;
    }
    percent[i] = i < 3 ? (v[i] - u) * 100.0f : (v[i] + u) * 100.0f;
  }
  float calibrated[4];
  cmykb_apply(percent, calibrated);
  for (int i = 0; i < 4; ++i) {
    // For device2 an absent component keeps its -1 whatever the calibration returned for it.
    float r = p.device2 && percent[i] == -1.0f ? -1.0f : calibrated[i];
    v[i] = r >= 0.0f ? r / 100.0f : r;
  }
  c = v[0], m = v[1], y = v[2], k = v[3];
  status = 0;
}

void PSTCMP(const std::int32_t* record, const std::int32_t* current, int& differ) {
  differ = std::equal(record, record + 3, current) ? 0 : 1;
}

void PSTSLC(const std::int32_t* record) { set_colour(record, Target::kLines); }
void PSTSFC(const std::int32_t* record) { set_colour(record, Target::kFills); }

// The pattern number, without its sign, is packed as a pen record and takes the same path as a
// fill colour, including the check for an unchanged one.
void PSTSFP(const int& pattern) {
  clrvalues v;
  v.pen = static_cast<std::int16_t>(std::abs(pattern));
  v.k = 32000;
  std::int32_t record[3];
  clr_pack(v, record);
  PSTSFC(record);
}
