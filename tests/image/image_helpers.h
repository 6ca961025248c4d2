// Fixture helpers shared by the image tests: message capture, shell commands,
// byte strings and whole-image reads through the single-image interface.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/single_image.h"
#include "support/capture.h"
#include "support/test_support.h"

namespace imagetest {

// A shell command run with its error output discarded; its exit status.
inline int sh(const std::string& cmd) { return std::system(("(" + cmd + ") 2>/dev/null").c_str()); }

inline std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s.push_back(static_cast<char>(x));
  return s;
}

// Every row of an image (one band, or all with band 0); empty when it does
// not open or a row does not read.
inline std::vector<int32_t> read_image(const std::string& path, int type, int band, int& rows, int& cols,
                                       int& bands) {
  std::vector<int32_t> out;
  if (img_open_rw(path.c_str(), 'r', type, band) != 1) return out;
  rows = img_rows();
  cols = img_cols();
  bands = band == 0 ? img_bands() : 1;
  out.resize(static_cast<size_t>(rows) * cols * bands);
  for (int r = 0; r < rows; ++r)
    if (img_read_row(r, out.data() + static_cast<size_t>(r) * cols * bands, cols * bands) != 1) {
      out.clear();
      break;
    }
  img_close_rw('r');
  return out;
}

// IMAGEGRID of a damaged image in `dir`: refused with a failing status and
// the reader's message, no grid left behind, no sanitizer report.
inline void expect_imagegrid_refuses(const testsupport::fs::path& dir, const std::string& image,
                                     const std::string& message) {
  const testsupport::RunResult r = testsupport::run_qor({"kestrel", "imagegrid", image, "g", "#", "0"}, dir);
  EXPECT_NE(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_FALSE(testsupport::fs::exists(dir / "g")) << image;
}

}  // namespace imagetest
