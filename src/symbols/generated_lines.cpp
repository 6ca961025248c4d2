#include "symbols/generated_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/igl.h"
#include "vkbase/text.h"

namespace {
void note(const char* name, int n) { generated_line_log().push_back(std::string(name) + " " + std::to_string(n)); }
}  // namespace

std::vector<std::string>& generated_line_log() {
  static std::vector<std::string> log;
  return log;
}

void dbllin(const float*, const char*, int, const float&, const int& n, const double*) { note("dbllin", n); }
void hzdlin(const float*, const char*, int, const float&, const int& n, const double*) { note("hzdlin", n); }
void dotlin(const float*, const char*, int, const float&, const int& n, const double*) { note("dotlin", n); }
void mrklin(const float*, const char*, int, const float&, const int& n, const double*) { note("mrklin", n); }
void hrdlin(const float*, const char*, int, const float&, const int& dash, const int& n, const double*) {
  generated_line_log().push_back("hrdlin " + std::to_string(n) + " dash " + std::to_string(dash));
}

void brkup(const char* text, int length, int* values) {
  std::fill(values, values + 16, 0);
  const int used = std::min(LENCHR(text, length), 16);
  for (int i = 0; i < used; ++i) values[i] = static_cast<unsigned char>(text[i]) - 48;
}

void intadj(double& interval, const int& count, const double& percent, const int& n, const double* xy) {
  if (percent <= 0 || interval <= 0) return;
  double length = 0;
  for (int k = 1; k < n; ++k) length += std::hypot(xy[2 * k] - xy[2 * k - 2], xy[2 * k + 1] - xy[2 * k - 1]);
  const double pattern = count * interval;
  const double k = std::trunc(length / pattern);
  const double surplus = k == 0 ? pattern : (length - k * pattern) / k;
  const double shortfall = ((k + 1) * pattern - length) / (k + 1);
  const double tol = percent * pattern / 100;
  if (shortfall >= surplus) {
    if (surplus <= tol) interval = (pattern + surplus) / count;
  } else if (shortfall <= tol) {
    interval = (pattern - shortfall) / count;
  }
}

void WRKOUT(const int& n, const double* xy) {
  const int m = std::abs(n);
  if (m < 2) return;
  constexpr int kBlock = 500;
  std::vector<float> x, y;
  auto flush = [&] {
    int len = static_cast<int>(x.size());
    if (len >= 2) LINE(len, x.data(), y.data());
  };
  for (int k = 0; k < m; ++k) {
    x.push_back(static_cast<float>(xy[2 * k]));
    y.push_back(static_cast<float>(xy[2 * k + 1]));
    if (static_cast<int>(x.size()) == kBlock && k < m - 1) {
      flush();
      const float lx = x.back(), ly = y.back();
      x.assign(1, lx);
      y.assign(1, ly);
    }
  }
  flush();
}
