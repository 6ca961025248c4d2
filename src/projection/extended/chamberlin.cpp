// Code 23: the Chamberlin trimetric projection on the sphere, placing a
// point by its true distances from three control points.
#include <cmath>
#include <cstdio>
#include <utility>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"
#include "vkbase/messages.h"

namespace {

// Per control point (A, B, C): position on the sphere and the map, the
// spherical and map side opposite it, and the direction and azimuth from it
// to the next point (A to B, B to C, C to A).
struct Cchamb {
  double lam[3], phi[3], cosphi[3], sinphi[3];
  double X[3], Y[3];
  double d[3], m[3];
  double delta[3], alpha[3];
  int dateline;
};
Cchamb cchamb;

double positive_angle(double a) { return a < 0 ? a + EXT_TWO_PI : a; }

// Each array is indexed by control point, and d[i] is the side opposite point i, so exchanging the
// same two entries everywhere keeps the record consistent.
void swap_points(Cchamb& c, int i, int j) {
  for (double* t : {c.lam, c.phi, c.cosphi, c.sinphi, c.X, c.Y, c.d, c.m, c.delta, c.alpha})
    std::swap(t[i], t[j]);
}

void map_sides(Cchamb& c) {
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // For i = 0 this is the side from A to B, stored at index 2 because C lies opposite it.
    c.m[k] = std::hypot(c.X[j] - c.X[i], c.Y[j] - c.Y[i]);
  }
}

}  // namespace

int ICHAMB(const int& source_code, const int&, const double* p) {
  const double R = compro.a;
  Cchamb c{};
  double lam[3] = {p[2], p[4], p[7]};
  const double phi[3] = {p[3], p[5], p[8]};
  // One longitude within 90 degrees of zero clears the flag. Otherwise negative longitudes gain a
  // full turn: 170, -170 and 160 degrees become 170, 190 and 160, so their mean is a sensible
  // 173.3.
  c.dateline = 1;
  for (double l : lam)
    if (l > -EXT_HALF_PI && l < EXT_HALF_PI) c.dateline = 0;
  if (c.dateline)
    for (double& l : lam)
      if (l < 0) l += EXT_TWO_PI;
  double phic = 0, lamc = 0;
  for (int i = 0; i < 3; ++i) {
    c.lam[i] = lam[i];
    c.phi[i] = phi[i];
    c.cosphi[i] = std::cos(phi[i]);
    c.sinphi[i] = std::sin(phi[i]);
    phic += phi[i] / 3;
    lamc += lam[i] / 3;
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    c.d[i] = sphere_distance(lam[j], phi[j], lam[k], phi[k]);
  }
  const double sides[3] = {R * c.d[0], R * c.d[1], R * c.d[2]};
  double T[3];
  // The callers rely on entry 0 of the result being the angle opposite side 0; here T[0] is the
  // angle at A, facing the side from B to C.
  if (!plane_triangle_angles(sides, 0.0, T))
    return ext_reject("ICHAMB", "Point configuration cannot be handled");

  if (source_code == 21) {
    // Stereographic positions about the centre, then B and C moved so that
    // the map triangle has the spherical sides.
    double sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
      const double dl = lam[i] - lamc;
      const double k = 2 * R /
                       (1 + c.sinphi[i] * std::sin(phic) + c.cosphi[i] * std::cos(dl) * std::cos(phic));
      sx[i] = k * c.cosphi[i] * std::sin(dl);
      sy[i] = k * (c.sinphi[i] * std::cos(phic) - c.cosphi[i] * std::cos(dl) * std::sin(phic));
    }
    c.X[0] = sx[0];
    c.Y[0] = sy[0];
    const double ab = std::hypot(sx[1] - sx[0], sy[1] - sy[0]);
    // B stays on the ray from A through its stereographic position but is moved to the spherical
    // distance AB.
    c.X[1] = sx[0] + sides[2] / ab * (sx[1] - sx[0]);
    c.Y[1] = sy[0] + sides[2] / ab * (sy[1] - sy[0]);
    const double theta = std::atan2(c.Y[1] - c.Y[0], c.X[1] - c.X[0]);
    // C lies at distance AC from A, at the angle T[0] on one side of AB or the other; the
    // candidate nearer to its stereographic position keeps the triangle's orientation.
    const double x1 = c.X[0] + sides[1] * std::cos(theta + T[0]);
    const double y1 = c.Y[0] + sides[1] * std::sin(theta + T[0]);
    const double x2 = c.X[0] + sides[1] * std::cos(theta - T[0]);
    const double y2 = c.Y[0] + sides[1] * std::sin(theta - T[0]);
    const double e1 = (x1 - sx[2]) * (x1 - sx[2]) + (y1 - sy[2]) * (y1 - sy[2]);
    const double e2 = (x2 - sx[2]) * (x2 - sx[2]) + (y2 - sy[2]) * (y2 - sy[2]);
    c.X[2] = e1 < e2 ? x1 : x2;
    c.Y[2] = e1 < e2 ? y1 : y2;
  } else {
    c.X[0] = p[9];
    c.Y[0] = p[10];
    c.X[1] = p[11];
    c.Y[1] = p[12];
    c.X[2] = p[13];
    c.Y[2] = p[14];
  }

  // Twice the signed area, positive for clockwise points: (0,0), (1,0), (0,1) gives -1 and leads
  // to a swap. FCHAMB and RCHAMB depend on this order when they turn azimuth differences into map
  // directions, so it is settled before alpha and delta are computed.
  const double S = (c.X[1] - c.X[0]) * (c.Y[0] + c.Y[1]) + (c.X[0] - c.X[2]) * (c.Y[0] + c.Y[2]) +
                   (c.X[2] - c.X[1]) * (c.Y[1] + c.Y[2]);
  if (S < 0) swap_points(c, 1, 2);
  map_sides(c);

  if (source_code != 21) {
    std::printf(" .ICHAMB.Discrepancies between map and points on sphere in metres:\n");
    for (int i = 0; i < 3; ++i) std::printf(" Point #%d : %10.1f\n", i + 1, c.m[i] - R * c.d[i]);
    std::fflush(stdout);
  }

  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // Azimuth from point i to the next one, clockwise from north, whereas delta below is
    // counter-clockwise from the x axis. Both describe the same side, which is what lets one be
    // converted into the other.
    c.alpha[i] = positive_angle(
        std::atan2(std::sin(c.lam[j] - c.lam[i]) * c.cosphi[j] / std::sin(c.d[k]),
                   (c.sinphi[j] - std::cos(c.d[k]) * c.sinphi[i]) / (c.cosphi[i] * std::sin(c.d[k]))));
    c.delta[i] = positive_angle(std::atan2(c.Y[j] - c.Y[i], c.X[j] - c.X[i]));
  }
  map_sides(c);
  cchamb = c;
  return 1;
}

int FCHAMB(const double* g, double* xy) {
  const Cchamb& c = cchamb;
  const double R = compro.a;
  double lam = g[0];
  const double phi = g[1];
  // The stored longitudes were shifted in the same way by ICHAMB.
  if (c.dateline && lam < 0) lam += EXT_TWO_PI;
  double s[3], beta[3];
  bool at[3];
  for (int i = 0; i < 3; ++i) {
    const double z = sphere_distance(lam, phi, c.lam[i], c.phi[i]);
    // Closer than about 1.3 m on the sphere of radius 6370997 the azimuth would need a division by
    // a vanishing sin(z).
    at[i] = z < 2e-7;
    s[i] = at[i] ? 0 : R * z;
    beta[i] = at[i] ? 0
                    : positive_angle(std::atan2(
                          std::sin(lam - c.lam[i]) * std::cos(phi) / std::sin(z),
                          (std::sin(phi) - std::cos(z) * c.sinphi[i]) / (c.cosphi[i] * std::sin(z))));
  }
  double sx = 0, sy = 0;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // A side ending at a control point the input coincides with gives no triangle. At point A only
    // the side from B to C is left, and it places the point from its distances to B and C.
    if (at[i] || at[j]) continue;
    const double sides[3] = {s[j], s[i], R * c.d[k]};
    double ang[3];
    if (!plane_triangle_angles(sides, 0.0, ang)) {
      // The two distances do not close a triangle, so the point goes on the side itself with the
      // gap split evenly: side 100, s[i] 30 and s[j] 60 give r = 35.
      const double r = s[i] + (R * c.d[k] - s[j] - s[i]) / 2;
      sx += c.X[i] + r * std::cos(c.delta[i]);
      sy += c.Y[i] + r * std::sin(c.delta[i]);
    } else {
      // A smaller azimuth than the side's means the point lies counter-clockwise of it on the map,
      // so the angle at point i is added to delta.
      const double dir =
          std::sin(beta[i] - c.alpha[i]) < 0 ? c.delta[i] + ang[0] : c.delta[i] - ang[0];
      sx += c.X[i] + s[i] * std::cos(dir);
      sy += c.Y[i] + s[i] * std::sin(dir);
    }
    ++n;
  }
  if (n == 0) return 0;
  xy[0] = sx / n;
  xy[1] = sy / n;
  return 1;
}

int RCHAMB(const double* xy, double* g) {
  const Cchamb& c = cchamb;
  const double R = compro.a;
  const double x = xy[0], y = xy[1];
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  // First estimates from each control point's distance and direction; a
  // direction counter-clockwise of the next point on the map is a smaller
  // azimuth on the sphere, as in the forward.
  double lon = 0, lat = 0;
  for (int i = 0; i < 3; ++i) {
    const double z = std::hypot(x - c.X[i], y - c.Y[i]) / R;
    const double theta = std::atan2(y - c.Y[i], x - c.X[i]);
    double beta = std::fmod(c.alpha[i] - (theta - c.delta[i]), EXT_TWO_PI);
    if (beta < 0) beta += EXT_TWO_PI;
    const double col =
        arccos_clamped(c.sinphi[i] * std::cos(z) + c.cosphi[i] * std::sin(z) * std::cos(beta));
    // The cosine rule gives only the size of the longitude difference; an azimuth between 0 and pi
    // puts the point east of the control point.
    const double dl = std::fabs(arccos_clamped((std::cos(z) - c.sinphi[i] * std::cos(col)) /
                                               (c.cosphi[i] * std::sin(col))));
    lon += (beta > 0 && beta < EXT_PI ? c.lam[i] + dl : c.lam[i] - dl) / 3;
    lat += (EXT_HALF_PI - col) / 3;
  }
  // Correct with the forward until both residuals are small.
  for (int count = 0;;) {
    const double start[2] = {lon, lat};
    double f[2] = {0, 0};
    FCHAMB(start, f);
    // The map residual divided by R is used directly as a correction in radians, without any
    // derivative. The tolerance of 3e-6 amounts to about 19 m at a radius of 6370997.
    const double dl = (f[0] - x) / R, dp = (f[1] - y) / R;
    if (std::fabs(dl) <= 3e-6 && std::fabs(dp) <= 3e-6) {
      g[0] = lon;
      g[1] = lat;
      return 1;
    }
    lon -= dl;
    lat -= dp;
    // Residuals that are not numbers never pass the test above, so this limit ends those runs too,
    // with g unwritten.
    if (++count > 100) {
      const char* text = "Too many iterations.";
      // 20 is the length of the text and has to follow any change to it.
      NONFTL(text, 20, -1);
      return 0;
    }
  }
}
