#include "symbols/generated_lines.h"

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
