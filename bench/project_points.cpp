// Point-transformation tool for benchmarks: --count N transforms N generated
// points in process through the engine entry and prints points per second
// for each transformation; with two projection files it reads pairs from
// standard input and writes the transformed pairs (%.17g, "* *" for a pair
// that fails).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <charconv>

#include "projection/engine.h"
#include "projection/prjcmn.h"
#include "projection/projection_file.h"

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

// Geographic points over the conterminous United States (125 W to 65 W,
// 20 N to 60 N).
std::vector<double> generated_conus(long n) {
  std::vector<double> pts(2 * static_cast<size_t>(n));
  uint64_t state = 987654321;
  auto next = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (long i = 0; i < n; ++i) {
    pts[2 * i] = -125.0 + 60.0 * next();
    pts[2 * i + 1] = 20.0 + 40.0 * next();
  }
  return pts;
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
  std::vector<double> conus = generated_conus(n);
  std::vector<double> projected, back, lcc, lcc_back, aea, aea_back;
  struct Step {
    const char* name;
    System s, t;
    const std::vector<double>* in;
    std::vector<double>* out;
  };
  const Step steps[] = {
      {"geographic->utm", geographic(), utm14(), &geo, &projected},
      {"utm->geographic", utm14(), geographic(), &projected, &back},
      {"geographic->lambert", geographic(), conic(4), &conus, &lcc},
      {"lambert->geographic", conic(4), geographic(), &lcc, &lcc_back},
      {"geographic->albers", geographic(), conic(3), &conus, &aea},
      {"albers->geographic", conic(3), geographic(), &aea, &aea_back},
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
  auto worst = [](const std::vector<double>& a, const std::vector<double>& b) {
    double w = 0;
    for (size_t i = 0; i < a.size(); ++i) w = std::fmax(w, std::fabs(a[i] - b[i]));
    return w;
  };
  std::printf("round trip worst difference: utm %.3g, lambert %.3g, albers %.3g degrees\n",
              worst(geo, back), worst(conus, lcc_back), worst(conus, aea_back));
  return 0;
}

// A system from a projection file: "NAME.prj" or a data set directory.
bool read_system(const char* arg, System& s) {
  std::string name(arg);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".prj") == 0) name.resize(name.size() - 4);
  int flip, quadrant, zunits, densify, generalize, status = 0;
  double xshift, yshift, zfactor, ddist, gdist;
  char zname[40], format[80];
  PRJGET(name.c_str(), static_cast<int>(name.size()), 0, flip, xshift, yshift, quadrant, s.code, s.zone,
         s.unit, s.factor, zunits, zfactor, zname, 40, s.spheroid, s.params, format, 80, densify, ddist,
         generalize, gdist, s.datum, status);
  if (status != 0 || s.code == 45) {
    std::fprintf(stderr, "project_points: no usable projection in %s\n", arg);
    return false;
  }
  if (s.datum == 0) s.datum = -10;
  return true;
}

// Pairs from standard input, transformed pairs to standard output.
int file_mode(const char* in_file, const char* out_file) {
  System s, t;
  if (!read_system(in_file, s) || !read_system(out_file, t)) return 1;
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const char* p = text.c_str();
  const char* end = p + text.size();
  PRJSDY(1, 0);
  PRJSDY(2, 0);
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    std::string line(p, eol);
    p = eol + 1;
    char* q;
    double in[2];
    in[0] = std::strtod(line.c_str(), &q);
    char* r;
    in[1] = std::strtod(q, &r);
    if (q == line.c_str() || r == q) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) out += "* *\n";
      continue;
    }
    double res[2];
    int status = 0;
    GTRNZ0(in, s.code, s.zone, s.params, s.unit, s.factor, s.spheroid, res, t.code, t.zone, t.params, t.unit,
           t.factor, t.spheroid, s.datum, t.datum, status);
    if (status != 0) {
      out += "* *\n";
      continue;
    }
    char num[64];
    auto put = [&](double v) {
      auto [ptr, ec] = std::to_chars(num, num + sizeof num, v, std::chars_format::general, 17);
      out.append(num, ptr);
    };
    put(res[0]);
    out += ' ';
    put(res[1]);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

void usage() {
  std::fprintf(stderr, "usage: project_points --count N\n       project_points IN.prj OUT.prj < pairs\n");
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
  if (argc == 3 && argv[1][0] != '-') return file_mode(argv[1], argv[2]);
  usage();
  return 2;
}
