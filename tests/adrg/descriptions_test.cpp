// Image descriptions by name: the JFIF size query answers a second query of
// an unchanged file from its header cache and reads a changed file again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "adrg/adrg_fixtures.h"
#include "image/georef.h"
#include "image/image.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

bool jpeg(const fs::path& dir, const std::string& name, int cols, int rows) {
  testsupport::write_file(dir / "g.bil", std::string(static_cast<size_t>(cols) * rows, '\x40'));
  testsupport::write_file(dir / "g.hdr", "NROWS " + std::to_string(rows) + "\nNCOLS " + std::to_string(cols) +
                                              "\nNBANDS 1\nNBITS 8\n");
  return testsupport::run({testsupport::tool_path("gdal_translate"), "-q", "-of", "JPEG", "g.bil", name}, dir)
             .exit_code == 0;
}

TEST(Descriptions, JfifSizeQueriesUseTheHeaderCacheOfAnUnchangedFile) {
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir t("desc");
  ASSERT_TRUE(jpeg(t.path(), "a.jpg", 40, 30));
  ASSERT_TRUE(jpeg(t.path(), "b.jpg", 48, 20));
  const std::string a = (t / "a.jpg").string();
  int rows = 0, cols = 0;
  ASSERT_EQ(img_size_get(IMG_JFIF, a.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(cols, 40);

  // Same size and time: the cached header answers without reading.
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  std::string other = testsupport::read_file(t / "b.jpg");
  other.resize(static_cast<size_t>(st.st_size), '\0');
  testsupport::write_file(a, other);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  ASSERT_EQ(img_size_get(IMG_JFIF, a.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 30);

  // A new modification time: the file is read again.
  const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
  ASSERT_EQ(img_size_get(IMG_JFIF, a.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 20);
  EXPECT_EQ(cols, 48);
}

}  // namespace
