// Display projections for the shape tests, set straight into the record:
// side 1 geographic degrees, side 2 as each test asks, identity affine sets.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "vkbase/messages.h"

namespace shapes {

inline void side(int s, int sys, int zone, int unit, const std::vector<double>& params = {}) {
  PrjCmn& p = prjcmn;
  int i = s - 1;
  p.SYS[i] = sys;
  p.ZONE[i] = zone;
  p.IUNIT[i] = unit;
  p.RUNIT[i] = 0;
  p.SPHERE[i] = 0;
  p.IDAT[i] = -10;
  p.IDENI[i] = p.IGENER[i] = 0;
  p.DENSIF[i] = p.GENER[i] = 0;
  for (int k = 0; k < 15; ++k) p.PPARM[i][k] = k < static_cast<int>(params.size()) ? params[k] : 0.0;
  std::memset(p.NAMFIL[i], ' ', 128);
  std::memcpy(p.NAMFIL[i], "TEST", 4);
}

// Side 1 geographic degrees; side 2 geographic degrees under another
// identity (the full path, an identity transformation).
inline void identity() {
  for (auto& set : prjcmn.affine) {
    const double id[6] = {1, 0, 0, 0, 1, 0};
    std::memcpy(set, id, sizeof id);
  }
  prjcmn.FLIP = 1;
  prjcmn.CENMER = 0;
  prjcmn.DIRTY[0] = prjcmn.DIRTY[1] = prjcmn.DIRTY[2] = 0;
  side(1, 0, 61, 4);
  side(2, 0, 62, 4);
}

// Side 2 a spherical Mercator in metres (central meridian 0).
inline void mercator() {
  identity();
  side(2, 5, 62, 2, {6370997.0, -1.0});
}

// Side 2 an oblique Mercator on the sphere whose central line runs due
// east through (10 E, 45 N): (-170, 45) is one of its poles.
inline void oblique() {
  identity();
  side(2, 20, 62, 2, {6370997.0, -1.0, 1.0, 900000.0, 100000.0, 450000.0, 0, 0, 0, 0, 0, 0, 1.0});
}

struct Capture {
  std::vector<std::string> lines;
  Capture() {
    mes_set_sink([this](int, const std::string& l) { lines.push_back(l); });
  }
  ~Capture() { mes_set_sink(nullptr); }
  int count(const std::string& s) const {
    int n = 0;
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace shapes
