// The level prefix of messages: added once, and left out where the
// message's own words already begin with its level.
#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"
#include "host/say.h"

// Sends texts through the level routines and compares the captured line with the expected one. The
// opening word counts as a level only when it is whole, in either case: "Warnings" and "Erroneous"
// still get a prefix.
TEST(Messages, LevelPrefixAppearsOnce) {
  struct Case {
    void (*level)(const char*, int, int);
    std::string text, line;
  };
  const Case cases[] = {
      {WARN, "Pagesize exceeds device limits", "Warning: Pagesize exceeds device limits"},
      {WARN, "Warning: Pagesize exceeds device limits, scaling down",
       "Warning: Pagesize exceeds device limits, scaling down"},
      {WARN, "WARNING graph limits exceeds pagesize, clipping graph limits to pagesize",
       "WARNING graph limits exceeds pagesize, clipping graph limits to pagesize"},
      {WARN, "Warnings follow", "Warning: Warnings follow"},
      {NONFTL, "Error in CGM: Incorrect metafile version.", "Error in CGM: Incorrect metafile version."},
      {NONFTL, "Cannot open file", "Error: Cannot open file"},
      {ERROR, "ERROR: Input and output datums differ", "ERROR: Input and output datums differ"},
      {ERROR, "Erroneous input", "ERROR: Erroneous input"},
      {INFORM, "WARNING: SurfaceLimits exceeds Pagesize.", "WARNING: SurfaceLimits exceeds Pagesize."},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of one line covers this message alone.
    Capture cap;
    say(c.level, c.text);
    ASSERT_EQ(cap.lines.size(), 1u) << c.text;
    EXPECT_EQ(cap.lines[0], c.line);
  }
}
