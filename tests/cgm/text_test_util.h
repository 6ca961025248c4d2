// Helpers of the CGM text tests: the boxes of the RESTRICTED TEXT
// elements of a clear-text metafile, read as an independent account of
// where its labels belong.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace cgxtest {

struct Label {
  double x0, y0, x1, y1;  // the box in VDC
};
// The boxes of a clear-text metafile's RESTRICTED TEXT elements, placed by
// the TEXT ALIGNMENT before each (centre or right; top or half).
inline std::vector<Label> label_boxes(const std::string& clear) {
  std::vector<Label> out;
  char h[16] = "left", v[16] = "base";
  size_t at = 0;
  while (at < clear.size()) {
    size_t end = clear.find(';', at);
    if (end == std::string::npos) break;
    std::string el = clear.substr(at, end - at);
    at = end + 1;
    el.erase(0, el.find_first_not_of(" \r\n"));
    double w = 0, ht = 0, x = 0, y = 0;
    if (el.rfind("TEXTALIGN", 0) == 0) {
      std::sscanf(el.c_str(), "TEXTALIGN %15s %15s", h, v);
    } else if (std::sscanf(el.c_str(), "RESTRTEXT %lf %lf (%lf, %lf)", &w, &ht, &x, &y) == 4) {
      double hf = std::strcmp(h, "ctr") == 0 ? 0.5 : std::strcmp(h, "right") == 0 ? 1 : 0;
      double vf = std::strcmp(v, "top") == 0 ? 1 : std::strcmp(v, "half") == 0 ? 0.5 : 0;
      out.push_back({x - hf * w, y - vf * ht, x + (1 - hf) * w, y + (1 - vf) * ht});
    }
  }
  return out;
}

// An independent producer's plot of four points (axes, ticks and their
// labels) as a metafile in its binary or clear-text encoding ("binary",
// "clear_text"); the run's result.
inline testsupport::RunResult plot_metafile(const testsupport::fs::path& dir, const std::string& encoding,
                                            const std::string& out) {
  testsupport::write_file(dir / "data.txt", "0 0\n1 1\n2 0.5\n3 2\n");
  return testsupport::run({"/bin/sh", "-c",
                           "CGM_MAX_VERSION=1 CGM_ENCODING=" + encoding + " graph -T cgm --page-size letter data.txt > " +
                               out},
                          dir);
}

}  // namespace cgxtest
