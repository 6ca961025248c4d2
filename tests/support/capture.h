// Message capture for tests: the lines sent to the message sink while one lives.
#pragma once
#include <string>
#include <vector>

#include "vkbase/messages.h"

struct Capture {
  std::vector<std::string> lines;
  Capture() {
    mes_set_sink([this](int, const std::string& l) { lines.push_back(l); });
  }
  ~Capture() { mes_set_sink(nullptr); }
  bool has(const std::string& s) const {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string a;
    for (const auto& l : lines) a += l + "\n";
    return a;
  }
};
