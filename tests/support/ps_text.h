// Reading back the strings of the map drawing driver's PostScript pages:
// each drawn string with its origin and angle, and Ghostscript's text of an
// EPS page.
#pragma once
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

// One string as the page shows it: origin in inches, angle in degrees.
struct Shown {
  std::string text;
  double x = 0, y = 0, angle = 0;
};

// The strings of the page, from its "[a b c d x y] e n (text) t T" lines.
inline std::vector<Shown> shown(const TempDir& dir, const std::string& file) {
  std::vector<Shown> out;
  std::istringstream in(read_file(dir / file));
  for (std::string line; std::getline(in, line);) {
    double a, b, c, d, x, y;
    int n = 0, used = 0;
    if (line.empty() || line[0] != '[' ||
        std::sscanf(line.c_str(), "[ %lf %lf %lf %lf %lf %lf ] e %d (%n", &a, &b, &c, &d, &x, &y, &n, &used) != 7 ||
        used == 0)
      continue;
    const size_t close = line.rfind(") t T");
    if (close == std::string::npos) continue;
    std::string text;
    for (size_t i = static_cast<size_t>(used); i < close; ++i) {
      if (line[i] == '\\' && i + 3 < close && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
        text += static_cast<char>(std::stoi(line.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else if (line[i] == '\\' && i + 1 < close) {
        text += line[++i];
      } else {
        text += line[i];
      }
    }
    double angle = std::atan2(b, a) * 180 / M_PI;
    if (angle < -0.001) angle += 360;
    out.push_back({text, x / 72, y / 72, angle});
  }
  return out;
}

// Ghostscript's text of an EPS page, one line a row of the page. The
// document names the illustration program's procedure sets without
// carrying them: the test prolog of their painting operators stands in,
// with the text operators as the PostScript form of the driver defines them.
inline std::string page_text(const TempDir& dir, const std::string& file) {
  write_file(dir / "prolog.ps", read_file(data("plot/ai88_prolog.ps")) +
                                    "/_Times-Roman /Times-Roman findfont definefont pop\n"
                                    "/z {pop pop pop exch findfont exch scalefont setfont} def\n"
                                    "/e {/_tm exch def} def\n"
                                    "/t {/_ts exch def pop} def\n"
                                    "/T {gsave _tm concat 0 0 moveto _fc _ts show grestore} def\n");
  RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-",
                     "prolog.ps", file},
                    dir.path());
  return r.exit_code == 0 ? r.out : "";
}

inline std::string without_blanks(std::string s) {
  std::erase(s, ' ');
  std::erase(s, '\r');
  return s;
}

}  // namespace testsupport
