// Point-transformation tool for benchmarks.
//
// --count N [--repeat R] [--peer] transforms N generated points in process
// through the engine entry for each of six transformations and prints the
// best of R passes in points per second; with --peer the same points also
// go through PROJ in the same run, and the ratio of the two rates is
// printed beside them.
//
// With two projection files it reads pairs from standard input and writes
// the transformed pairs (%.17g, "* *" for a pair that fails or gives no
// finite result, for a text that is not two finite decimal numbers, and
// for a geographic pair out of range: see in_range). The files
// define the two sides of the display projection the way the system does
// (zone and unit rules included), and every pair takes the display
// projection's point path.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <charconv>

#include "projection/datum_shift.h"
#include "projection/engine.h"
#include "projection/keywords.h"
#include "projection/language.h"
#include "projection/prjcmn.h"
#include "projection/project_shapes.h"
#include "projection/projection_file.h"
#include "support/tool_usage.h"

#ifdef HAVE_PROJ
#include <proj.h>
#endif

namespace {

struct System {
  int code = 0, zone = 0, unit = 4, spheroid = 0, datum = -10;
  double factor = 0.0;
  double params[15] = {};
};

System geographic() { return System{}; }

System utm14() {
  System s;
  s.code = 1;
  s.zone = 14;
  s.unit = 2;
  s.spheroid = -8;
  return s;
}

System conic(int code) {
  System s;
  s.code = code;
  s.zone = 62;
  s.unit = 2;
  s.spheroid = -8;
  const double lambert[8] = {0, 0, 330000, 450000, -960000, 230000, 0, 0};
  const double albers[8] = {0, 0, 293000, 453000, -960000, 230000, 0, 0};
  for (int i = 0; i < 8; ++i) s.params[i] = code == 4 ? lambert[i] : albers[i];
  return s;
}

// The same systems as PROJ pipelines from degrees (longitude, latitude) to
// metres on GRS 1980.
const char* const kUtm14 = "+proj=utm +zone=14 +ellps=GRS80";
const char* const kLambert =
    "+proj=lcc +lat_1=33 +lat_2=45 +lon_0=-96 +lat_0=23 +x_0=0 +y_0=0 +ellps=GRS80";
const char* const kAlbers =
    "+proj=aea +lat_1=29.5 +lat_2=45.5 +lon_0=-96 +lat_0=23 +x_0=0 +y_0=0 +ellps=GRS80";

// Uniform points in [x0, x0 + dx] x [y0, y0 + dy] from a fixed seed.
std::vector<double> generated(long n, uint64_t seed, double x0, double dx, double y0, double dy) {
  std::vector<double> pts(2 * static_cast<size_t>(n));
  uint64_t state = seed;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (long i = 0; i < n; ++i) {
    pts[2 * i] = x0 + dx * next();
    pts[2 * i + 1] = y0 + dy * next();
  }
  return pts;
}

// Transform every pair of `in` into `out`; returns the number that failed.
long run(const System& s, const System& t, const std::vector<double>& in, std::vector<double>& out) {
  out.resize(in.size());
  System src = s, tgt = t;
  long failed = 0;
  size_t n = in.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int status = 0;
    GTRNZ0(&in[2 * i], src.code, src.zone, src.params, src.unit, src.factor, src.spheroid, &out[2 * i],
           tgt.code, tgt.zone, tgt.params, tgt.unit, tgt.factor, tgt.spheroid, src.datum, tgt.datum,
           status);
    if (status != 0) ++failed;
  }
  return failed;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

#ifdef HAVE_PROJ
// One PROJ transformation between degrees and a projection, forward or
// inverse, applied in place to interleaved pairs.
class Peer {
 public:
  Peer(const char* projection, bool inverse) {
    ctx_ = proj_context_create();
    std::string def = std::string("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step ") +
                      projection;
    pj_ = proj_create(ctx_, def.c_str());
    inverse_ = inverse;
  }
  ~Peer() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ok() const { return pj_ != nullptr; }
  void run(const std::vector<double>& in, std::vector<double>& out) const {
    out = in;
    size_t n = out.size() / 2;
    proj_trans_generic(pj_, inverse_ ? PJ_INV : PJ_FWD, out.data(), 2 * sizeof(double), n,
                       out.data() + 1, 2 * sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
  }

 private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* pj_ = nullptr;
  bool inverse_ = false;
};
#endif

double worst_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double w = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) w = std::fmax(w, std::fabs(a[i] - b[i]));
  return w;
}

int count_mode(long n, int repeat, bool peer) {
#ifndef HAVE_PROJ
  if (peer) {
    std::fprintf(stderr, "project_points: built without PROJ (libproj-dev); --peer is not available\n");
    return 2;
  }
#endif
  // Points over UTM zone 14 (102 W to 96 W, 0 to 80 N) and over the
  // conterminous United States (125 W to 65 W, 20 N to 60 N).
  std::vector<double> geo = generated(n, 12345, -102.0, 6.0, 0.0, 80.0);
  std::vector<double> conus = generated(n, 987654321, -125.0, 60.0, 20.0, 40.0);
  std::vector<double> projected, back, lcc, lcc_back, aea, aea_back;
  struct Step {
    const char* name;
    System s, t;
    const std::vector<double>* in;
    std::vector<double>* out;
    const char* peer_projection;
    bool peer_inverse;
  };
  const Step steps[] = {
      {"geographic->utm", geographic(), utm14(), &geo, &projected, kUtm14, false},
      {"utm->geographic", utm14(), geographic(), &projected, &back, kUtm14, true},
      {"geographic->lambert", geographic(), conic(4), &conus, &lcc, kLambert, false},
      {"lambert->geographic", conic(4), geographic(), &lcc, &lcc_back, kLambert, true},
      {"geographic->albers", geographic(), conic(3), &conus, &aea, kAlbers, false},
      {"albers->geographic", conic(3), geographic(), &aea, &aea_back, kAlbers, true},
  };
  if (peer)
    std::printf("%-20s %14s %14s %7s %12s\n", "transformation", "ours/s", "PROJ/s", "ratio", "worst diff");
  for (const Step& st : steps) {
    double best = INFINITY, best_peer = INFINITY;
    long failed = 0;
    std::vector<double> peer_out;
#ifdef HAVE_PROJ
    Peer other(st.peer_projection, st.peer_inverse);
    if (peer && !other.ok()) {
      std::fprintf(stderr, "project_points: PROJ refused %s\n", st.peer_projection);
      return 1;
    }
#endif
    // Passes of the two sides alternate, so that both see the same load.
    for (int r = 0; r < repeat; ++r) {
      PRJSDY(1, 0);
      PRJSDY(2, 0);
      auto t0 = std::chrono::steady_clock::now();
      failed = run(st.s, st.t, *st.in, *st.out);
      best = std::min(best, seconds_since(t0));
#ifdef HAVE_PROJ
      if (peer) {
        t0 = std::chrono::steady_clock::now();
        other.run(*st.in, peer_out);
        best_peer = std::min(best_peer, seconds_since(t0));
      }
#endif
    }
    double rate = static_cast<double>(n) / best;
    if (peer) {
      double peer_rate = static_cast<double>(n) / best_peer;
      std::printf("%-20s %14.0f %14.0f %7.2f %12.3g%s\n", st.name, rate, peer_rate, rate / peer_rate,
                  worst_difference(*st.out, peer_out), failed ? " (some failed)" : "");
    } else {
      std::printf("%-20s %ld points in %.3f s: %.0f points/s%s\n", st.name, n, best, rate,
                  failed ? " (some failed)" : "");
    }
  }
  std::printf("round trip worst difference: utm %.3g, lambert %.3g, albers %.3g degrees\n",
              worst_difference(geo, back), worst_difference(conus, lcc_back),
              worst_difference(conus, aea_back));
  return 0;
}

// A definition read from a projection file ("NAME.prj" or a data set
// directory).
struct Definition {
  int flip, quadrant, projection, zone, units, zunits, spheroid, densify, generalize, datum;
  double xshift, yshift, factor, zfactor, ddist, gdist;
  double params[15];
  char zname[40], format[80];
  std::string datum_name;  // the datum's keyword, or its name in the datum parameter file
};

bool read_definition(const char* arg, Definition& d) {
  std::string name(arg);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".prj") == 0) name.resize(name.size() - 4);
  int status = 0;
  PRJGET(name.c_str(), static_cast<int>(name.size()), 0, d.flip, d.xshift, d.yshift, d.quadrant, d.projection,
         d.zone, d.units, d.factor, d.zunits, d.zfactor, d.zname, 40, d.spheroid, d.params, d.format, 80,
         d.densify, d.ddist, d.generalize, d.gdist, d.datum, status);
  if (status != 0 || d.projection == 45) {
    std::fprintf(stderr, "project_points: no usable projection in %s\n", arg);
    return false;
  }
  if (d.datum == -8888) {
    d.datum_name = std::string(prjcmn.datum_name, sizeof prjcmn.datum_name);
    d.datum_name.erase(d.datum_name.find_last_not_of(" \0") + 1);
  } else {
    const char* k = prjkwd_text(d.datum, 6);
    d.datum_name = k && *k ? k : std::to_string(d.datum);
  }
  return true;
}

// One side of the display projection from a definition.
void define_side(const Definition& d, int side) {
  int status = 0;
  PRJINI(d.flip, d.xshift, d.yshift, d.quadrant, d.projection, d.zone, d.units, d.factor, d.zunits, d.zfactor,
         d.zname, 40, d.spheroid, d.params, d.densify, d.ddist, d.generalize, d.gdist, side, d.datum, status);
}

// A finite decimal number of a pair, ending at a blank or the line's end;
// `at` moves past it. Hexadecimal forms, infinities and NaNs are no numbers.
bool number(const char*& at, const char* end, double& v) {
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  if (at < end && *at == '+') ++at;
  auto [ptr, ec] = std::from_chars(at, end, v, std::chars_format::general);
  if (ec != std::errc() || (ptr < end && *ptr != ' ' && *ptr != '\t' && *ptr != '\r') || !std::isfinite(v))
    return false;
  at = ptr;
  return true;
}

// An angle of a geographic side in degrees from its units: radians,
// seconds, degrees, minutes, packed degrees-minutes-seconds; NaN for a
// unit that is no angle.
double degrees(int units, double v) {
  switch (units) {
    case 0: return v * (180.0 / M_PI);
    case 3: return v / 3600.0;
    case 4: return v;
    case 5: return v / 60.0;
    case 6: {
      const double d = std::trunc(v / 10000.0), m = std::trunc((v - d * 10000.0) / 100.0);
      return d + m / 60.0 + (v - d * 10000.0 - m * 100.0) / 3600.0;
    }
    default: return NAN;
  }
}

// Whether a geographic pair (degrees) lies where the display projection
// carries it unchanged into the target: latitudes beyond the poles never;
// for a projected target the engine moves a point within its tolerance
// (1e-5 radians) of a pole off the pole, and brings longitudes back into
// range by one turn only; for a geographic target it holds longitudes
// beyond a half turn at the seam instead. Such pairs are not projected.
bool in_range(double lon, double lat, bool projected_target) {
  constexpr double pole_tolerance = 1e-5 * (180.0 / M_PI);
  if (!(std::fabs(lat) <= 90.0)) return false;
  if (!projected_target) return std::fabs(lon) <= 180.0;
  return std::fabs(lat) < 90.0 - pole_tolerance && std::fabs(lon) <= 540.0;
}

// Pairs from standard input, transformed pairs to standard output.
int file_mode(const char* in_file, const char* out_file) {
  // Reading a file fills the display projection's current side as it
  // goes, so both are read before either side is defined. A named or
  // user-defined datum's values go to the command side, which is selected
  // before each read as the display projection's own definition does.
  Definition source, target;
  PRJSSD(1);
  bool read = read_definition(in_file, source);
  PRJSSD(2);
  read = read && read_definition(out_file, target);
  PRJSSD(1);
  if (!read) return 1;
  // The engine passes positions unshifted between datums it has no shift
  // for: refused, since every pair would be off by the datums' difference.
  if (!datums_share_a_method(source.datum, target.datum)) {
    std::fprintf(stderr,
                 "project_points: no datum shift from %s to %s: the engine would leave every pair unshifted\n",
                 source.datum_name.c_str(), target.datum_name.c_str());
    return 1;
  }
  define_side(source, 1);
  define_side(target, 2);
  PRJDIR(1);
  const bool geographic_source = source.projection == 0;
  const bool projected_target = target.projection != 0;
  // One line at a time: the memory needed does not grow with the input.
  std::string line, out;
  char buf[1 << 12];
  bool more = true;
  while (more) {
    line.clear();
    more = false;
    while (std::fgets(buf, sizeof buf, stdin)) {
      line += buf;
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        more = true;
        break;
      }
    }
    if (!more && line.empty()) break;
    out.clear();
    const char* at = line.c_str();
    const char* end = at + line.size();
    double pair[2];
    if (!number(at, end, pair[0]) || !number(at, end, pair[1]) ||
        (geographic_source &&
         !in_range(degrees(source.units, pair[0]), degrees(source.units, pair[1]), projected_target))) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) std::fputs("* *\n", stdout);
      continue;
    }
    int status = 0;
    PRJPNT(pair, status);
    if (status != 0 || !std::isfinite(pair[0]) || !std::isfinite(pair[1])) {
      std::fputs("* *\n", stdout);
      continue;
    }
    char num[64];
    auto put = [&](double v) {
      auto [ptr, ec] = std::to_chars(num, num + sizeof num, v, std::chars_format::general, 17);
      out.append(num, ptr);
    };
    put(pair[0]);
    out += ' ';
    put(pair[1]);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) && !std::ferror(stdin) ? 0 : 1;
}

const char kUsage[] =
    "usage: project_points --count N [--repeat R] [--peer]\n"
    "       project_points IN.prj OUT.prj < pairs\n";

void usage() { std::fputs(kUsage, stderr); }

// A whole positive number, or 0.
long positive(const char* text) {
  long v = 0;
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, v);
  return ec == std::errc() && ptr == end && v > 0 ? v : 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  if (argc >= 3 && std::strcmp(argv[1], "--count") == 0) {
    long n = positive(argv[2]);
    long repeat = 1;
    bool peer = false;
    for (int i = 3; i < argc && n > 0; ++i) {
      if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
        repeat = positive(argv[++i]);
        if (repeat <= 0 || repeat > 1000) n = 0;
      } else if (std::strcmp(argv[i], "--peer") == 0) {
        peer = true;
      } else {
        n = 0;
      }
    }
    if (n <= 0) {
      usage();
      return 2;
    }
    return count_mode(n, static_cast<int>(repeat), peer);
  }
  if (argc == 3 && argv[1][0] != '-') return file_mode(argv[1], argv[2]);
  usage();
  return 2;
}
