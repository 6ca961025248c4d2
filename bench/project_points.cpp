// Point-transformation tool for benchmarks: --count N transforms N generated
// points in process through the engine entry and prints points per second
// for each transformation; with two projection files it reads pairs from
// standard input and writes the transformed pairs.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "projection/engine.h"
#include "projection/prjcmn.h"

namespace {

struct System {
  int code = 0, zone = 0, unit = 4, spheroid = 0, datum = -10;
  double factor = 0.0;
  double params[15] = {};
};

struct Case {
  const char* name;
  System source, target;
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

// Geographic points spread over UTM zone 14 (102 W to 96 W, 0 to 80 N).
std::vector<double> generated_geographic(long n) {
  std::vector<double> pts(2 * static_cast<size_t>(n));
  uint64_t state = 12345;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (long i = 0; i < n; ++i) {
    pts[2 * i] = -102.0 + 6.0 * next();
    pts[2 * i + 1] = 80.0 * next();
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

int count_mode(long n) {
  std::vector<double> geo = generated_geographic(n);
  std::vector<double> projected, back;
  struct Step {
    const char* name;
    System s, t;
    const std::vector<double>* in;
    std::vector<double>* out;
  };
  const Step steps[] = {
      {"geographic->utm", geographic(), utm14(), &geo, &projected},
      {"utm->geographic", utm14(), geographic(), &projected, &back},
  };
  for (const Step& st : steps) {
    PRJSDY(1, 0);
    PRJSDY(2, 0);
    auto t0 = std::chrono::steady_clock::now();
    long failed = run(st.s, st.t, *st.in, *st.out);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-20s %ld points in %.3f s: %.0f points/s%s\n", st.name, n, secs,
                static_cast<double>(n) / secs, failed ? " (some failed)" : "");
  }
  double worst = 0;
  for (size_t i = 0; i < geo.size(); ++i) worst = std::fmax(worst, std::fabs(geo[i] - back[i]));
  std::printf("round trip worst difference: %.3g degrees\n", worst);
  return 0;
}

void usage() {
  std::fprintf(stderr, "usage: project_points --count N\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    long n = std::atol(argv[2]);
    if (n <= 0) {
      usage();
      return 2;
    }
    return count_mode(n);
  }
  usage();
  return 2;
}
