// Code 25: the two-point equidistant projection on the sphere about two
// base points A and B.
#include <cmath>

#include "projection/extended/extended.h"
#include "projection/extended/numeric.h"

namespace {

struct C2poin {
  double lamA, sinA, cosA, lamB, sinB, cosB;
  double z0, AzAB, AzBA;
  double r_2z0, z02, z02x4, z02x2, z04;
  double sdl_cc, cs, sc;  // sin(lamB - lamA) cosB cosA, cosA sinB, cosB sinA
  double half, neg_half;  // z0 R / 2 and its negative
};
C2poin c2poin;

}  // namespace

int I2POIN(const int&, const int&, const double* p) {
  C2poin c{};
  c.lamA = p[2];
  c.sinA = std::sin(p[3]);
  c.cosA = std::cos(p[3]);
  c.lamB = p[4];
  if (!(c.lamB > c.lamA))
    return ext_reject("I2POIN", "Base point A must be west of basepoint B");
  c.sinB = std::sin(p[5]);
  c.cosB = std::cos(p[5]);
  const double R = compro.a;
  const double d = REDANG(c.lamB - c.lamA);
  c.z0 = arccos_clamped(std::cos(d) * c.cosB * c.cosA + c.sinB * c.sinA);
  c.AzAB = arccos_clamped((c.sinB - c.sinA * std::cos(c.z0)) / (c.cosA * std::sin(c.z0)));
  c.AzBA = EXT_TWO_PI - arccos_clamped((c.sinA - c.sinB * std::cos(c.z0)) / (c.cosB * std::sin(c.z0)));
  c.r_2z0 = R / (2 * c.z0);
  c.z02 = c.z0 * c.z0;
  c.z02x4 = 4 * c.z02;
  c.z02x2 = 2 * c.z02;
  c.z04 = c.z02 * c.z02;
  c.sdl_cc = std::sin(c.lamB - c.lamA) * c.cosB * c.cosA;
  c.cs = c.cosA * c.sinB;
  c.sc = c.cosB * c.sinA;
  c.half = c.z0 * R / 2;
  c.neg_half = -c.half;
  c2poin = c;
  return 1;
}

int F2POIN(const double* g, double* xy, int& case_flag) {
  const C2poin& c = c2poin;
  const double lam = g[0], phi = g[1];
  const double dA = REDANG(lam - c.lamA), dB = REDANG(lam - c.lamB);
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double zA = arccos_clamped(c.cosA * std::cos(dA) * cp + c.sinA * sp);
  const double zB = arccos_clamped(c.cosB * std::cos(dB) * cp + c.sinB * sp);
  const double x = (zA * zA - zB * zB) * c.r_2z0;
  const double L = x > c.half ? zA - zB : x < c.neg_half ? zB - zA : zA + zB;
  double y = 0;
  if (!(std::fabs(L - c.z0) < 1e-6)) {
    const double t = c.z02 - zA * zA + zB * zB;
    const double q = c.z02x4 * zB * zB - t * t;
    if (!(q >= 0)) return 0;
    y = std::sqrt(q) * c.r_2z0;
    if ((c.sc * std::sin(dB) - c.cs * std::sin(dA)) * cp + c.sdl_cc * sp < 0) y = -y;
  }
  case_flag = 1;
  if (std::fabs(c.z0 + zA + zB - EXT_TWO_PI) <= 1e-6) {
    case_flag = 2;
    y = std::fabs(y);
  }
  xy[0] = x;
  xy[1] = y;
  return 1;
}

int R2POIN(const double* xy, double* g) {
  const C2poin& c = c2poin;
  const double X = xy[0] / c.r_2z0, Y = xy[1] / c.r_2z0;
  const double zB2 = (Y * Y - (c.z02x2 - X) * X + c.z04) / c.z02x4;
  const double zA2 = zB2 + X;
  const double zA = std::sqrt(zA2), zB = std::sqrt(zB2);
  const double sides[3] = {zA, zB, c.z0};
  double ang[3];
  if (!sphere_triangle_angles(sides, 0.0001, ang)) return 0;
  const double gB = ang[0], gA = ang[1];
  double azA, azB;
  if (Y > 0) {
    azA = c.AzAB - gA;
    azB = gB + c.AzBA;
  } else {
    azA = gA + c.AzAB;
    azB = c.AzBA - gB;
  }
  azA = REDANG(azA);
  azB = REDANG(azB);
  // The colatitude reached from a base point by distance z and azimuth az,
  // from its cosine and sine, so that it keeps its digits near the poles.
  auto colatitude = [](double s, double c, double z, double az) {
    const double north = s * std::cos(z) + c * std::sin(z) * std::cos(az);
    const double across = c * std::cos(z) - s * std::sin(z) * std::cos(az), east = std::sin(z) * std::sin(az);
    return std::atan2(std::hypot(across, east), north);
  };
  const double cA = colatitude(c.sinA, c.cosA, zA, azA);
  const double cB = colatitude(c.sinB, c.cosB, zB, azB);
  // The two colatitudes must agree either way round.
  if (!(std::fabs(cB - cA) <= 0.0001)) return 0;
  const double phi = EXT_HALF_PI - (cA + cB) / 2;
  const double sp = std::sin(phi);
  // The longitude offset from each base point, from its sine and cosine
  // (both times cos of the base latitude and of the point's): on a base
  // meridian its cosine is within rounding of 1, where an arccosine would
  // lose half the digits.
  const double dA = std::atan2(std::fabs(std::sin(azA)) * std::sin(zA) * c.cosA, std::cos(zA) - c.sinA * sp);
  const double dB = std::atan2(std::fabs(std::sin(azB)) * std::sin(zB) * c.cosB, std::cos(zB) - c.sinB * sp);
  const double a[2] = {REDANG(c.lamA - dA), REDANG(c.lamA + dA)};
  const double b[2] = {REDANG(c.lamB - dB), REDANG(c.lamB + dB)};
  double best = 1e32, lam = 0;
  for (double av : a) {
    for (double bv0 : b) {
      double bv = bv0;
      double d = std::fabs(av - bv);
      if (std::fabs(d - EXT_TWO_PI) < 0.0001 && std::fabs(std::fabs(av) - EXT_PI) < 0.0001 &&
          std::fabs(std::fabs(bv) - EXT_PI) < 0.0001) {
        bv = -bv;
        d -= EXT_TWO_PI;
      }
      if (d < best) {
        best = d;
        lam = (av + bv) / 2;
      }
    }
  }
  g[0] = lam;
  g[1] = phi;
  return 1;
}
