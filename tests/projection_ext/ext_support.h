// Test helpers for the extended projections: one projected side run through
// the package entry, and the independent map projection tool as an oracle.
#pragma once
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "projection/extended/egctp.h"
#include "support/test_support.h"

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

// Many pairs in one run of the tool: one result per pair, in order.
inline std::vector<std::optional<std::array<double, 2>>> proj_batch(
    const std::string& args, const std::vector<std::array<double, 2>>& pairs) {
  std::vector<std::optional<std::array<double, 2>>> out(pairs.size());
  char name[] = "/tmp/extproj_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return out;
  FILE* in = fdopen(fd, "w");
  for (const auto& p : pairs) std::fprintf(in, "%.12f %.12f\n", p[0], p[1]);
  std::fclose(in);
  const std::string cmd = "proj -f %.6f " + args + " < " + name + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (f) {
    char line[256];
    for (size_t i = 0; i < pairs.size() && std::fgets(line, sizeof line, f); ++i) {
      double u, v;
      if (std::sscanf(line, "%lf %lf", &u, &v) == 2) out[i] = std::array<double, 2>{u, v};
    }
    pclose(f);
  }
  std::remove(name);
  return out;
}

inline std::optional<std::array<double, 2>> proj_run(const std::string& args, double a, double b) {
  return proj_batch(args, {{a, b}})[0];
}

}  // namespace exttest
