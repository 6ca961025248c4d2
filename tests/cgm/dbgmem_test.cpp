// The CGM interpreter's debugging allocator: guards, release fill, leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgm/interp/dbgmem.h"

TEST(CgmDebugAllocator, GuardsLeaksAndReports) {
  testing::internal::CaptureStdout();
  auto* a = static_cast<char*>(dbg_calloc(4, 4, "here.c", 1));
  ASSERT_NE(a, nullptr);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a[k], 0);
  // The resized block is known by this call's place, so the damage report below names here.c:2 and
  // 32 bytes, not here.c:1 and 16.
  a = static_cast<char*>(dbg_realloc(a, 32, "here.c", 2));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dbg_check("here.c", 3), 0);
  a[32] = 'x';  // over the end, onto the guard
  EXPECT_EQ(dbg_check("here.c", 4), 1);
  // Putting the guard byte back clears the damage: a check judges the guard as it stands, not what
  // earlier checks found.
  a[32] = static_cast<char>(0xA5);
  EXPECT_EQ(dbg_check("here.c", 5), 0);
  void* b = dbg_malloc(8, "there.c", 7);
  dbg_free(a, "here.c", 6);
  EXPECT_EQ(dbg_leaks(), 1);
  // Reported while b is still held, since its leak line is expected below.
  dbg_exit_report();
  dbg_free(b, "there.c", 8);
  EXPECT_EQ(dbg_leaks(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("damaged block of 32 bytes from here.c:2 (checked at here.c:4)"), std::string::npos) << out;
  EXPECT_NE(out.find("leak of 8 bytes from there.c:7"), std::string::npos) << out;
  EXPECT_NE(out.find("bytes at most"), std::string::npos) << out;
}
