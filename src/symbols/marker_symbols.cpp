#include "symbols/marker_symbols.h"

#include <bit>

#include "fonts/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "mapcomp/mapcomp.h"
#include "symbols/line_symbols.h"

namespace {
float real(const int32_t* rec, int word) { return std::bit_cast<float>(rec[word - 1]); }
}  // namespace

void CMKDRW(const double& xp, const double& yp, const int32_t* rec, int&) {
  int font = rec[0];
  if (font < 0) return;
  FNTGET(font, 1);
  MRKFNT(font);
  MRKCLR(rec + 2);
  const cmkcmn_t& t = cmkcmn();
  const float fx = SYMSCL(t.xscale), fy = SYMSCL(t.yscale);
  MRKSIZ(real(rec, 6) * fx, real(rec, 7) * fy);
  MRKANG(t.angle + real(rec, 8));
  const float pen = real(rec, 11);
  PENSIZ(pen, pen);
  PENCAP(rec[11]);
  PENLJN(rec[12]);
  MRKMSK(rec[13], real(rec, 15) / VALPGE(4), rec + 15);
  const float grain = VALOF(34);
  GRAIN(0.0f);
  const float x = static_cast<float>(xp + fx * real(rec, 9));
  const float y = static_cast<float>(yp + fy * real(rec, 10));
  MARKER(x, y, rec[1]);
  GRAIN(grain);
}
