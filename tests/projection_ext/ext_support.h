// Test helpers for the extended projections: one projected side run through
// the package entry, and the independent map projection tool as an oracle.
#pragma once
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "projection/extended/egctp.h"

namespace exttest {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180;

// One extended projection with its parameters; every side gets a zone of
// its own so that the package initialises it on first use.
struct Side {
  int code;
  std::array<double, 15> p{};
  int spheroid = 19;
  int zone;
  int key = 0;
  explicit Side(int c, int sph = 19) : code(c), spheroid(sph) {
    static int next_zone = 1000;
    zone = ++next_zone;
  }
  int fwd(double lon, double lat, double& x, double& y) {
    const double in[2] = {lon, lat};
    double out[2] = {x, y};
    std::array<double, 15> geo{};
    int gzone = 0, status = -1;
    EGCTP(key, in, 21, gzone, geo.data(), 0, spheroid, out, code, zone, p.data(), 2, spheroid,
          status);
    x = out[0];
    y = out[1];
    return status;
  }
  int inv(double x, double y, double& lon, double& lat) {
    const double in[2] = {x, y};
    double out[2] = {lon, lat};
    std::array<double, 15> geo{};
    int status = -1;
    EGCTP(key, in, code, zone, p.data(), 2, spheroid, out, 21, 0, geo.data(), 0, spheroid,
          status);
    lon = out[0];
    lat = out[1];
    return status;
  }
};

// The oracle tool, when installed: "proj ARGS" on one pair in degrees (or
// metres with -I); nothing when the tool is absent or the point fails.
inline bool have_proj() { return std::system("command -v proj >/dev/null 2>&1") == 0; }

inline std::optional<std::array<double, 2>> proj_run(const std::string& args, double a, double b) {
  char cmd[512];
  std::snprintf(cmd, sizeof cmd, "echo '%.12f %.12f' | proj -f %%.6f %s 2>/dev/null", a, b,
                args.c_str());
  FILE* f = popen(cmd, "r");
  if (!f) return std::nullopt;
  char line[256] = {0};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  pclose(f);
  double u, v;
  if (!got || std::sscanf(line, "%lf %lf", &u, &v) != 2) return std::nullopt;
  return std::array<double, 2>{u, v};
}

}  // namespace exttest
