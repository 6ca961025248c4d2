// Helpers of the census tests: the sample coverages loaded into a scratch
// directory and the records of a census file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace censustest {

// Load a coverage given as text (the fixture format) into `target`.
inline void load(const std::string& text, const std::filesystem::path& target) {
  std::string err;
  ASSERT_EQ(feat_load_text(text, target.string(), err), 0) << err;
}

// A sample coverage text from tests/data/census.
inline std::string sample(const std::string& name) {
  return testsupport::read_file(testsupport::data("census/" + name));
}

// The records of a census file, one a line; every record must end in a
// line feed.
inline std::vector<std::string> records(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::string all = testsupport::read_file(p);
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) {
      ADD_FAILURE() << "record without line feed in " << p;
      break;
    }
    out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace censustest
