// Alaska E (code 48, fixed constants), earth-centred coordinates (code 49,
// a packed triple of floats) and the local tangent plane (code 50).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "projection/additional/additional.h"
#include "projection/conventions.h"

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kEps = 2.220446049250313e-16;

// Treats the point as lying on the ellipsoid itself, with no height term. N is the radius of
// curvature in the prime vertical, and the factor 1 - es on Z flattens the pole: at latitude 0 and
// longitude 0 the result is (a, 0, 0), at the pole Z is a times sqrt(1 - es).
void to_geocentric(double a, double es, double lon, double lat, double& X, double& Y, double& Z) {
  double s = std::sin(lat), c = std::cos(lat);
  double N = a / std::sqrt(1.0 - es * s * s);
  X = N * c * std::cos(lon);
  Y = N * c * std::sin(lon);
  Z = N * (1.0 - es) * s;
}

// Finds the latitude in one closed step through the auxiliary angle th, with no iteration. No
// height is returned, so a point off the ellipsoid yields just the latitude and longitude of its
// normal. Needs es below 1.
void to_geodetic(double a, double es, double X, double Y, double Z, double p_zero, double& lon, double& lat) {
  double p = std::sqrt(X * X + Y * Y);
  double b = a * std::sqrt(1.0 - es);
  double th = std::atan2(a * Z, b * p);
  double st = std::sin(th), ct = std::cos(th);
  lat = std::atan2(Z + (es / (1.0 - es)) * b * st * st * st, p - es * a * ct * ct * ct);
  // On the axis the longitude is undefined and atan2 would answer 0 or pi according to the signs
  // of its zeros, so 0 is fixed here.
  lon = p <= p_zero ? 0.0 : std::atan2(Y, X);
}

// Little-endian 32-bit floats X, Y, Z and a zero word in the pair's bytes.
void pack_triple(double X, double Y, double Z, double* pair) {
  // Sixteen bytes fill exactly two doubles; the last four stay zero. The pair is a byte container
  // and its doubles mean nothing as numbers.
  unsigned char bytes[16] = {};
  // Narrowing to float costs precision: near 6378137 neighbouring floats are 0.5 apart, so a
  // coordinate can move by up to 0.25.
  const float v[3] = {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)};
  for (int i = 0; i < 3; ++i) {
    uint32_t u;
    std::memcpy(&u, &v[i], 4);
    // Shifting puts the lowest byte first whatever the byte order of the host.
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>((u >> (8 * b)) & 0xff);
  }
  std::memcpy(pair, bytes, 16);
}

// Reverses pack_triple byte by byte; the fourth word is not looked at.
void unpack_triple(const double* pair, double& X, double& Y, double& Z) {
  unsigned char bytes[16];
  std::memcpy(bytes, pair, 16);
  double out[3];
  for (int i = 0; i < 3; ++i) {
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
    float f;
    std::memcpy(&f, &u, 4);
    out[i] = f;
  }
  X = out[0];
  Y = out[1];
  Z = out[2];
}

// The local system's origin, computed again whenever the definition's
// origin or earth changes (not only at the first call of the run).
struct LocalOrigin {
  bool set = false;
  double a = 0, es = 0, lon0 = 0, lat0 = 0;
  double X0 = 0, Y0 = 0, Z0 = 0, sl = 0, cl = 1, sp = 0, cp = 1;
};
// Shared by successive PRJLOC calls. Calls that alternate between two definitions recompute it at
// each switch.
LocalOrigin origin;

const LocalOrigin& local_origin(const double* p) {
  double a = p[0], es = p[1], lon0 = p[7], lat0 = p[8];
  // The comparison is exact, so a change in the last bit already recomputes. A NaN parameter is
  // unequal to itself and therefore recomputes on each call.
  if (!origin.set || origin.a != a || origin.es != es || origin.lon0 != lon0 || origin.lat0 != lat0) {
    origin.set = true;
    origin.a = a;
    origin.es = es;
    origin.lon0 = lon0;
    origin.lat0 = lat0;
    to_geocentric(a, es, lon0, lat0, origin.X0, origin.Y0, origin.Z0);
    origin.sl = std::sin(lon0);
    origin.cl = std::cos(lon0);
    origin.sp = std::sin(lat0);
    origin.cp = std::cos(lat0);
  }
  return origin;
}

}  // namespace

// Direction 0 turns longitude and latitude in radians into x and y; other values go back. The
// parameter array is ignored, since earth size and origin are built into the constants.
void PRJAKE(int& /*key*/, const int& direction, const double* /*p*/, const double* in, double* out, int& status) {
  status = 0;
  if (direction == 0) {
    // Longitude counts from 150 W, so an input of -150 degrees enters lon_adjust as 0.
    double dl = lon_adjust((in[0] * kDegPerRad + 150.0) * kRadPerDeg);
    double theta = 0.8625111 * dl;
    double rho = 0.0064816 * std::sin(2.0 * in[1]) + (4.1320402 - 2.5449221084930462 * in[1]);
    out[0] = 2500000.0 * rho * std::sin(theta);
    // On the central meridian latitude 58 N gives a rho of about 1.561664, which makes y 0 there.
    out[1] = 2500000.0 * (1.561664 - rho * std::cos(theta));
    return;
  }
  double x = in[0] / 2500000.0, y = in[1] / 2500000.0;
  double rho = std::sqrt((1.561664 - y) * (1.561664 - y) + x * x);
  double lon_deg = std::atan2(x, 1.561664 - y) * kDegPerRad / 0.8625111 - 150.0;
  double lat_deg = 60.0;
  // Solves the forward rho formula for latitude in degrees by fixed-point steps. The sine term is
  // small, so each pass shrinks the error about 200 times and the cap of 50 is a mere backstop.
  for (int i = 0; i < 50; ++i) {
    double next = (4.1320402 + 0.0064816 * std::sin(0.03490658503988659 * lat_deg) - rho) / 0.04441727;
    if (std::fabs(lat_deg - next) < 3.9968028886505635e-14) break;
    lat_deg = next;
  }
  out[0] = lon_adjust(lon_deg * kRadPerDeg);
  out[1] = lat_deg * kRadPerDeg;
}

// The forward result is a packed triple, so out must offer two doubles and be read back through
// unpack_triple, not as x and y.
void PRJGCN(int& /*key*/, const int& direction, const double* p, const double* in, double* out, int& status) {
  double a = p[0], es = p[1];
  status = 0;
  if (direction == 0) {
    double X, Y, Z;
    to_geocentric(a, es, in[0], in[1], X, Y, Z);
    // Clears rounding residue: cos(pi/2) computes to about 6e-17, which would otherwise leave a
    // tiny X at longitude 90 degrees.
    if (std::fabs(X) < a * kEps) X = 0.0;
    if (std::fabs(Y) < a * kEps) Y = 0.0;
    if (std::fabs(Z) < a * kEps) Z = 0.0;
    pack_triple(X, Y, Z, out);
    return;
  }
  double X, Y, Z;
  unpack_triple(in, X, Y, Z);
  to_geodetic(a, es, X, Y, Z, 0.0, out[0], out[1]);
  // p < a x 2^-52 counts as the axis.
  if (std::sqrt(X * X + Y * Y) < a * kEps) out[0] = 0.0;
}

// Forward gives the east and north offsets from the origin in the units of a; the up component is
// dropped.
void PRJLOC(int& /*key*/, const int& direction, const double* p, const double* in, double* out, int& status) {
  double a = p[0], es = p[1];
  const LocalOrigin& o = local_origin(p);
  status = 0;
  if (direction == 0) {
    double X, Y, Z;
    to_geocentric(a, es, in[0], in[1], X, Y, Z);
    double dX = X - o.X0, dY = Y - o.Y0, dZ = Z - o.Z0;
    out[0] = -o.sl * dX + o.cl * dY;
    out[1] = -o.sp * o.cl * dX - o.sp * o.sl * dY + o.cp * dZ;
    return;
  }
  double e = in[0], n = in[1];
  // Applies the transposed rotation with an up component of zero, which sets the point on the
  // tangent plane before to_geodetic reduces it to latitude and longitude.
  double X = o.X0 - e * o.sl - n * o.sp * o.cl;
  double Y = o.Y0 + e * o.cl - n * o.sp * o.sl;
  double Z = o.Z0 + n * o.cp;
  to_geodetic(a, es, X, Y, Z, 0.0, out[0], out[1]);
}
