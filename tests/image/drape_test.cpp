// Drape images in graphics files: groups written with the record writers,
// read back through the grafile driver (placement, box, size, colours and
// the rows through the drape image type), copied group by group into a new
// file, damaged groups refused; and the compressed-row coding.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "image/drape_records.h"
#include "support/test_support.h"
#include "vkgridio/row_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Describes one drape group for write_group. The -1 defaults of cols, declared_rows and
// colour_count mean "take it from the data", so a test damages a group by overriding one of them
// while the rows and colours stay as they are.
struct Group {
  // A marked group opens with a marker record in place of the placement and gets two strip records
  // after every row.
  bool marked = false;
  double world[6] = {2.5, 0, 0, -2.5, 1234567.891, 4000.25};
  double box[4] = {10, 20, 300, 400};
  // Zero writes the rows as plain values and no colour table; any other value writes the colours
  // and compresses the rows.
  int kind = 0;
  // The length of red is used as the colour count, so green and blue must be at least as long.
  std::vector<uint8_t> red, green, blue;
  std::vector<std::vector<int32_t>> rows;
  int cols = -1;         // the size record's columns (-1: the rows' length)
  int declared_rows = -1;  // the size record's rows (-1: as many as given)
  int colour_count = -1;   // the colour-kind record's count (-1: the table's)
  bool box_record = true;
};

// The group's records through the writers.
void write_group(const Group& g) {
  // A failed ASSERT here leaves just this helper: the test is marked as failed, but the caller
  // goes on with the next record or group.
  ASSERT_EQ(g.marked ? drape_marker_write() : drape_world_write(g.world), 1);
  if (g.box_record) {
    ASSERT_EQ(drape_box_write(g.box), 1);
  }
  // Without an override the first row sets the column count. A longer second row therefore
  // disagrees with the size record, which one of the damaged cases relies on.
  const int cols = g.cols >= 0 ? g.cols : g.rows.empty() ? 0 : int(g.rows[0].size());
  ASSERT_EQ(drape_size_write(g.declared_rows >= 0 ? g.declared_rows : int(g.rows.size()), cols), 1);
  ASSERT_EQ(drape_colour_kind_write(g.kind, g.colour_count >= 0 ? g.colour_count : int(g.red.size())), 1);
  if (g.kind != 0) {
    ASSERT_EQ(drape_colours_write(int(g.red.size()), g.red.data(), g.green.data(), g.blue.data()), 1);
  }
  for (const std::vector<int32_t>& r : g.rows) {
    if (g.kind == 0) {
      ASSERT_EQ(drape_row_write(r.data(), int(r.size())), 1);
    } else {
      // Two words per value plus four leave room for coding that comes out longer than the row.
      // CompressRow sets n to the words used, and just those go into the record.
      std::vector<int32_t> words(2 * r.size() + 4);
      int n = 0;
      ASSERT_EQ(CompressRow(r.data(), int(r.size()), words.data(), int(words.size()), n), 0);
      ASSERT_EQ(drape_row_write(words.data(), n), 1);
    }
    if (g.marked) {
      // Four floats are the two points of the first strip; the strip after it carries no points
      // and closes the series.
      const float pts[4] = {1, 2, 3, 4};
      ASSERT_EQ(drape_strip_write(0, 2, pts), 1);
      ASSERT_EQ(drape_strip_write(-1, 0, nullptr), 1);
    }
  }
  ASSERT_EQ(drape_end_write(), 1);
}

// A graphics file: a point record, then what `body` writes, then a second point.
void write_file_with(const fs::path& path, const std::function<void()>& body) {
  CPINI();
  const float state[2] = {0, 2};
  int channel = 0, status = 0;
  const std::string name = path.string();
  CPCREA(channel, name.data(), int(name.size()), nullptr, state, status);
  ASSERT_EQ(status, 0);
  const float window[4] = {0, 0, 1000, 1000};
  const float p1[2] = {5, 6}, p2[2] = {7, 8};
  int32_t w[2];
  // CPWRIT takes 32-bit words, so the bits of the two floats are copied over unchanged; a cast to
  // int32_t would convert 5.0 to the integer 5.
  std::memcpy(w, p1, 8);
  CPWRIT(2, 0, 2, w, window, status);
  body();
  std::memcpy(w, p2, 8);
  // This point follows the last group, so a reader that stops at the wrong record after a group
  // fails to show it.
  CPWRIT(2, 0, 2, w, window, status);
  CPCLOS(0);
}

// Runs the tool with the temporary directory as its working directory, so the tests can pass bare
// names such as in.gra and find the same name in the messages.
RunResult grafile(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> argv{bin("grafile").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, dir.path());
}

// The record lines of a dump (version, extent and page lines left out).
std::string records(const std::string& dump) {
  std::istringstream in(dump);
  std::string line, out;
  for (int i = 0; std::getline(in, line); ++i)
    if (i >= 3) out += line + "\n";
  return out;
}

// An undamaged group of kind 0 with two rows of three values; the damaged cases start from it and
// change one thing or a few.
Group plain() {
  Group g;
  g.rows = {{1, 2, 3}, {4, 5, -6}};
  return g;
}

// An undamaged group with three colours, whose row values 0 to 2 index them. The rows mix runs
// with single values, and the box is moved to 500..900 so that it lies apart from the box of
// plain().
Group compressed(bool marked) {
  Group g;
  g.marked = marked;
  g.kind = 2;
  g.red = {255, 0, 9};
  g.green = {0, 255, 8};
  g.blue = {7, 7, 7};
  g.box[0] = 500;
  g.box[2] = 900;
  g.rows = {{0, 0, 0, 0, 1, 2, 2}, {2, 1, 0, 1, 2, 1, 0}, {1, 1, 1, 1, 1, 1, 1}};
  return g;
}

// Writes a plain, a marked and an unmarked compressed group between two points and compares the
// whole printout. The marked group shows its box and size and then "skipped", while the unmarked
// one with the same rows is decoded in full.
TEST(DrapeImages, GroupsReadBackThroughTheDrapeImageType) {
  TempDir dir("drape");
  write_file_with(dir / "in.gra", [] {
    write_group(plain());
    write_group(compressed(true));
    write_group(compressed(false));
  });
  const RunResult r = grafile({"drape", "in.gra"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The point before the first group is read again after the placement test
  // put it back; the placement comes back in single precision.
  EXPECT_EQ(r.out,
            "2 0 2 5 6\n"
            "placement 2.5 0 0 -2.5 1234567.88 4000.25\n"
            "box 10 20 300 400\n"
            "size 2 3\ncolours 0\n"
            "row 0: 1 2 3\nrow 1: 4 5 -6\nend\n"
            "marked\nbox 500 20 900 400\nsize 3 7\nskipped\nend\n"
            "placement 2.5 0 0 -2.5 1234567.88 4000.25\n"
            "box 500 20 900 400\n"
            "size 3 7\ncolours 3\ncolour 0 255 0 7\ncolour 1 0 255 7\ncolour 2 9 8 7\n"
            "row 0: 0 0 0 0 1 2 2\nrow 1: 2 1 0 1 2 1 0\nrow 2: 1 1 1 1 1 1 1\nend\n"
            "2 0 2 7 8\n");
}

TEST(DrapeImages, CopiesRecordForRecordWithAnExtentCoveringTheBoxes) {
  TempDir dir("drapecopy");
  write_file_with(dir / "in.gra", [] {
    write_group(plain());
    write_group(compressed(true));
  });
  const RunResult c = grafile({"drape-copy", "in.gra", "out.gra"}, dir);
  ASSERT_EQ(c.exit_code, 0) << c.err;
  // Both files go through the same dump, so the comparison covers the records themselves and not
  // the bytes of the files.
  const RunResult a = grafile({"dump", "in.gra"}, dir), b = grafile({"dump", "out.gra"}, dir);
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  EXPECT_EQ(records(a.out), records(b.out));
  // The strips of the marked group, the closing one included, are there.
  EXPECT_NE(records(b.out).find("938 2 0 -1 0\n938 0 0\n"), std::string::npos);
  // The lower corner comes from the first point, 5 6, and the upper from the marked group's box,
  // 900 400. An extent built from the points alone would end at 7 8.
  EXPECT_NE(b.out.find("extent 5 6 900 400"), std::string::npos) << b.out;
}

TEST(DrapeImages, DamagedGroupsAreRefused) {
  // The two flags differ because reading decodes the rows and copying passes them on. Faults in
  // the placement, box, size or colour count stop both; a wrong row length or colour kind 3 stops
  // the reader alone.
  struct Case {
    const char* name;
    std::function<void()> body;
    bool read_fails, copy_fails;
  } cases[] = {
      {"no box after the placement", [] { Group g = plain(); g.box_record = false; write_group(g); }, true, true},
      {"no rows", [] { Group g = plain(); g.declared_rows = 0; g.rows.clear(); g.cols = 3; write_group(g); }, true, true},
      {"negative columns", [] { Group g = plain(); g.cols = -4; g.rows.clear(); write_group(g); }, true, true},
      {"a row buffer too large", [] { Group g = plain(); g.cols = 1 << 30; g.rows.clear(); g.declared_rows = 1;
                                      write_group(g); }, true, true},
      {"more colours than a record holds", [] { Group g = compressed(false); g.colour_count = 40000;
                                                write_group(g); }, true, true},
      {"a row of other than columns values", [] { Group g = plain(); g.rows[1].push_back(7); write_group(g); },
       true, false},
      {"a compressed row of too few values", [] { Group g = compressed(false); g.cols = 8; write_group(g); },
       true, false},
      {"colour kind 3", [] { Group g = compressed(false); g.kind = 3; write_group(g); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for every case keeps an out.gra copied by one case from being taken for the
    // output of the next.
    TempDir dir("drapebad");
    write_file_with(dir / "in.gra", c.body);
    const RunResult r = grafile({"drape", "in.gra"}, dir);
    EXPECT_EQ(r.exit_code != 0, c.read_fails) << r.out << r.err;
    if (c.read_fails) {
      EXPECT_NE(r.err.find("drape image 1 of in.gra is damaged"), std::string::npos) << r.err;
    }
    const RunResult k = grafile({"drape-copy", "in.gra", "out.gra"}, dir);
    EXPECT_EQ(k.exit_code != 0, c.copy_fails) << k.err;
    // A refused copy must leave no output file behind, not even a partial one.
    EXPECT_EQ(fs::exists(dir / "out.gra"), !c.copy_fails);
  }
}

TEST(RowCodec, RowsRoundTripAndDamagedStreamsAreRefused) {
  std::vector<int32_t> many(300, 9), mixed;
  // Every seventh value is -1 and the rest come in threes, so the row starts -1 0 0 1 1 1 2 -1 2:
  // short runs, some of them cut in two.
  for (int i = 0; i < 400; ++i) mixed.push_back(i % 7 == 0 ? -1 : i / 3);
  const std::vector<std::vector<int32_t>> rows = {{}, {5}, {1, 2, 3, 4}, many, mixed, {-2147483647, 0, 2147483647}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size());
    const int cols = int(r.size());
    // One spare element gives the cols + 1 request below room to write, and keeps the buffer from
    // being empty for the empty row.
    std::vector<int32_t> words(2 * r.size() + 4), back(r.size() + 1);
    int n = -1;
    ASSERT_EQ(CompressRow(r.data(), cols, words.data(), int(words.size()), n), 0);
    // Sets how many words a coded row may have, and so has to come before DecompressRow.
    ASSERT_EQ(UpdateCompBuffer(int(words.size())), 0);
    ASSERT_EQ(DecompressRow(words.data(), n, cols, 1, back.data()), 0);
    EXPECT_EQ(std::vector<int32_t>(back.begin(), back.begin() + cols), r);
    if (cols > 0) {
      EXPECT_EQ(DecompressRow(words.data(), n, cols + 1, 1, back.data()), -1);  // too few values
      EXPECT_EQ(DecompressRow(words.data(), n, cols - 1, 1, back.data()), -1);  // too many
    }
  }
  // Cut short, bytes after the padding, longer than the buffer, no room.
  const int32_t cut[1] = {int32_t(0x03000000)};  // three literals announced, none there
  const int32_t trailing[2] = {int32_t(0x81000000), int32_t(0x05000001)};
  int32_t out[8];
  ASSERT_EQ(UpdateCompBuffer(1), 0);
  EXPECT_EQ(DecompressRow(cut, 1, 3, 1, out), -1);
  EXPECT_EQ(DecompressRow(trailing, 2, 1, 1, out), -1);
  // The same two words were too long for a buffer of one word; with room for eight, the refusal
  // has to come from their content.
  ASSERT_EQ(UpdateCompBuffer(8), 0);
  EXPECT_EQ(DecompressRow(trailing, 2, 1, 1, out), -1);
  int n = 0;
  // The capacity passed is one word although out has eight, so 300 values must be refused for lack
  // of room.
  EXPECT_EQ(CompressRow(many.data(), 300, out, 1, n), -1);
}

}  // namespace
