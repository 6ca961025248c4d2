// .bmp files read through display_script and saved as PNG, against netpbm's
// and GDAL's writing and netpbm's reading of the same files; files whose
// sizes disagree with their headers are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// Runs in the temporary directory, so scripts can name their files without a path. Each call
// overwrites s.txt.
RunResult run_script(const TempDir& dir, const std::string& script) {
  write_file(dir / "s.txt", script);
  return run({bin("display_script").string(), "s.txt"}, dir.path());
}

// The image as plain PPM text; empty when the pipe fails.
std::string plain_ppm(const TempDir& dir, const std::string& command) {
  // ppmtoppm turns bitmaps and gray maps into PPM first, so two files with the same pixels compare
  // equal even if their tools chose different formats.
  RunResult r = run({"/bin/sh", "-c", command + " | ppmtoppm | pnmtoplainpnm"}, dir.path());
  return r.exit_code == 0 ? r.out : std::string();
}

// Appends the lowest byte first, as BMP headers need on any machine: 0x1234 in 2 bytes becomes 34
// 12.
void put(std::string& s, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
}

// A 3 x 2 8-bit file with a table of two used colours and a gap before the
// pixels; `cut` bytes are taken off its end.
std::string short_table_bmp(std::size_t cut = 0) {
  // The pixels begin at 14 + 40 + 8 + 6 = 68. A row of 3 one-byte pixels is padded to 4, so two
  // rows take 8 bytes and the whole file 76.
  const std::uint32_t gap = 6, offset = 14 + 40 + 2 * 4 + gap, pixels = 2 * 4;
  std::string s = "BM";
  put(s, offset + pixels, 4);
  put(s, 0, 4);
  put(s, offset, 4);
  for (std::uint32_t v : {40u, 3u, 2u}) put(s, v, 4);
  put(s, 1, 2);
  put(s, 8, 2);
  // No compression, 8 bytes of pixels, the resolution both ways, then 2 used colours. That 2 is
  // what tells a reader that the table is not the full 256 entries of an 8-bit file.
  for (std::uint32_t v : {0u, pixels, 2835u, 2835u, 2u, 0u}) put(s, v, 4);
  // The explicit length keeps the zero bytes, which would otherwise end the string. Entries are
  // stored blue, green, red, so 00 00 ff is red.
  s += std::string("\x00\x00\x00\x00\x00\x00\xff\x00", 8);  // black, red
  // Filled with 55 so that a reader that ignores the offset and starts right after the table gets
  // indices the table does not have.
  s += std::string(gap, '\x55');
  // Rows are stored from the bottom up: the lower one is red, black, red and the upper one black,
  // red, black, each with one byte of padding.
  s += std::string("\x01\x00\x01\x00\x00\x01\x00\x00", 8);
  // With cut = 3 the file has 73 bytes while its header still claims 76.
  return s.substr(0, s.size() - cut);
}

}  // namespace

TEST(WidgetScripts, WidgetValuesThroughAWholeRun) {
  TempDir dir("widgets");
  // The lines depend on each other. The words are set before the list (type 10, id 5) is created
  // from them; the slider (type 6, id 6) steps by 0.1, so "0.3" reads back as "0.300". Type 11
  // does not exist and gives status 10 without ending the run. Filling the list with no words
  // empties it, and its index then reports -2, nothing selected.
  RunResult r = run_script(dir,
                           "widget.create_form 3 \"W\" \"Courier New\" 10 0 {0, 0, 300, 200}\n"
                           "widgets.words \"Roads\" \"Rivers\"\n"
                           "widgets.create 3 \"\" 10 2 3 0 1 1 10 0 5 0\n"
                           "widgets.set \"Rivers\" 0 5 3\n"
                           "widgets.get 5 3 20\n"
                           "widgets.create 3 \"\" 20 0 1 0.1 1 3 6 0 6 0\n"
                           "widgets.set \"0.3\" 0 6 3\n"
                           "widgets.get 6 3 20\n"
                           "widgets.slider_text 3 6\n"
                           "widgets.create 3 \"\" 0 0 0 0 1 1 11 0 7 0\n"
                           "widgets.fill_list 3 5 0\n"
                           "widgets.list_index 5 3\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_EQ(r.out,
            "widget.create_form: 1\nwidgets.words: 2\nwidgets.create: 0\nwidgets.set: 0\n"
            "widgets.get: 0 6 \"Rivers\"\nwidgets.create: 0\nwidgets.set: 0\n"
            "widgets.get: 0 5 \"0.300\"\nwidgets.slider_text: 1 \"0.300\"\nwidgets.create: 10\n"
            "widgets.fill_list: 0\nwidgets.list_index: -2 0\n");
}

TEST(WidgetScripts, BmpFilesOfEveryDepthReadAsTheirWritersMeant) {
  if (!have_tool("ppmtobmp") || !have_tool("bmptopnm") || !have_tool("pngtopnm"))
    GTEST_SKIP() << "netpbm is not installed";
  TempDir dir("bmp");
  // Five pixels across make each row need padding: 15 bytes to 16 at 24 bits, 5 to 8 at 8 bits, 3
  // to 4 at 4 bits. The five colours fit even the 16-entry table.
  write_file(dir / "c.ppm", "P3\n5 3\n255\n"
                            "255 0 0  0 255 0  0 0 255  255 255 255  0 0 0\n"
                            "0 0 0  255 0 0  255 0 0  0 255 0  0 0 255\n"
                            "255 255 255  255 255 255  0 0 0  0 0 255  255 0 0\n");
  // The ninth pixel of a row spills into a second byte, which tests both the bit order and the
  // padding to 4 bytes.
  write_file(dir / "b.pbm", "P1\n9 2\n1 0 1 1 0 0 1 0 1\n0 1 0 0 1 1 0 1 0\n");
  write_file(dir / "short.bmp", short_table_bmp());
  write_file(dir / "cut.bmp", short_table_bmp(3));
  std::vector<std::string> files = {"short.bmp"};
  for (int bits : {24, 8, 4}) {
    std::string f = "c" + std::to_string(bits) + ".bmp";
    ASSERT_EQ(run({"/bin/sh", "-c", "ppmtobmp -bpp " + std::to_string(bits) + " c.ppm > " + f},
                  dir.path()).exit_code, 0);
    files.push_back(f);
  }
  ASSERT_EQ(run({"/bin/sh", "-c", "ppmtobmp b.pbm > b1.bmp"}, dir.path()).exit_code, 0);
  files.push_back("b1.bmp");
  // GDAL is optional: without it the netpbm files are still compared, so its absence does not skip
  // the test.
  if (have_tool("gdal_translate")) {
    // GDAL reads binary PNM only.
    ASSERT_EQ(run({"/bin/sh", "-c",
                   "ppmtoppm < c.ppm > raw.ppm && ppmtopgm c.ppm > raw.pgm && "
                   "gdal_translate -q -of BMP raw.ppm g24.bmp && gdal_translate -q -of BMP raw.pgm g8.bmp"},
                  dir.path()).exit_code, 0);
    files.push_back("g24.bmp");
    files.push_back("g8.bmp");
  }
  std::string script;
  for (const std::string& f : files)
    script += "widgets.load_bmp \"" + f + "\" => $b\nw32.save_bitmap $b \"" + f + ".png\"\n";
  // The two refused files come last and together, so their result lines can be searched for as one
  // text. A refusal is only a status, and the script must still end with exit code 0.
  script += "widgets.load_bmp \"cut.bmp\"\nwidgets.load_bmp \"none.bmp\"\n";
  RunResult r = run_script(dir, script);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("widgets.load_bmp: 0 0 0 0\nwidgets.load_bmp: 0 0 0 0\n"), std::string::npos)
      << "a cut file and a missing one give status 0\n" << r.out;
  // Both pictures go through the same conversion to text. The check for empty comes first, because
  // two failed conversions would be equal empty strings and pass.
  for (const std::string& f : files) {
    std::string theirs = plain_ppm(dir, "bmptopnm " + f);
    ASSERT_FALSE(theirs.empty()) << f;
    EXPECT_EQ(plain_ppm(dir, "pngtopnm " + f + ".png"), theirs) << f;
  }
}
