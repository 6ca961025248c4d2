// The page window from the PAGX1, PAGY1, PAGX2, PAGY2 options.
#include <gtest/gtest.h>

#include <vector>

#include "plot/shared/options.h"
#include "plot/shared/page_window.h"

namespace {

TEST(PageWindow, SizeAndClip) {
  opt_reset();
  opt_add_line("PAGX1 1");
  opt_add_line("PAGY1 1");
  opt_add_line("PAGX2 5");
  float w = 0, h = 0;
  GRPPGS(0.0f, w, h, 1.0f);  // three of four: no window
  EXPECT_EQ(w, 99999.0f);
  EXPECT_EQ(h, 99999.0f);
  float e[4] = {-1, -2, 30, 40};
  GRPPGC(e[0], e[1], e[2], e[3], 1.0f);
  EXPECT_EQ((std::vector<float>(e, e + 4)), (std::vector<float>{-1, -2, 30, 40}));

  opt_add_line("PAGY2 -3");  // upside down: put in order
  GRPPGS(2.0f, w, h, 1.0f);
  EXPECT_EQ(w, 8.0f);
  EXPECT_EQ(h, 8.0f);
  GRPPGS(0.0f, w, h, 2.0f);  // the far corner in units of half an inch
  EXPECT_EQ(w, 2.0f);
  EXPECT_EQ(h, 2.0f);
  float c[4] = {2, -10, 30, 0.5f};
  GRPPGC(c[0], c[1], c[2], c[3], 1.0f);
  EXPECT_EQ((std::vector<float>(c, c + 4)), (std::vector<float>{0, 0, 3, 3.5f}));
  opt_reset();
}

}  // namespace
