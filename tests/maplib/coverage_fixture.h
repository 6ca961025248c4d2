// Coverages for selection tests: fixture text loaded into a directory, with
// the bin index of one class written by featfix when asked for.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace covfix {

inline std::string load(const testsupport::TempDir& dir, const std::string& leaf, const std::string& text,
                        int bins = 0) {
  std::string c = (dir / leaf).string(), error;
  EXPECT_EQ(feat_load_text(text, c, error), 0) << error;
  if (bins) {
    auto r = testsupport::run({testsupport::bin("featfix").string(), "bin", c, std::to_string(bins)}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  return c;
}

}  // namespace covfix
