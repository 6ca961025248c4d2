// GRASS names and element paths, the cell header as read and written,
// reclass descriptions and range files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "grass/grass_fixture.h"
#include "image/grass/grass.h"

namespace {

using grasstest::Capture;
using grasstest::Location;
using testsupport::read_file;

// Follows a map from its name to its files: paths are split and joined, then headers, reclass
// tables and ranges are read from a temporary location. The data base directory is shared state
// that the path and file functions use, so tests set it before they name a map by name and mapset.
// Header reads return 1 or -1, while reclass and range reads also use 0, for a map that is no
// reclass or has no range file. Failures are also checked through the printed message, which a
// capture must be alive to receive.
TEST(GrassNames, PathSplit) {
  char loc[GRASS_PATH_BUF], name[GRASS_PATH_BUF], mapset[GRASS_PATH_BUF];
  ASSERT_EQ(grass_path_split("/data/db1/m1/cell/soils", loc, name, mapset), 0);
  EXPECT_STREQ(loc, "/data/db1");
  EXPECT_STREQ(mapset, "m1");
  EXPECT_STREQ(name, "soils");
  EXPECT_EQ(grass_path_split("/data/db1/m1/CELL/soils", loc, name, mapset), -1);
  EXPECT_EQ(grass_path_split("/data/db1/m1/cellhd/soils", loc, name, mapset), -1);
  EXPECT_EQ(grass_path_split("soils", loc, name, mapset), -1);
  EXPECT_EQ(grass_path_split("cell/soils", loc, name, mapset), -1);
  const std::string too_long = "/" + std::string(1100, 'a') + "/m1/cell/x";
  EXPECT_EQ(grass_path_split(too_long.c_str(), loc, name, mapset), -1);
}

TEST(GrassNames, ColonSplitAndFilePath) {
  char a[GRASS_PATH_BUF], b[GRASS_PATH_BUF], c[GRASS_PATH_BUF];
  // The split works from the right, so the colon after the drive letter stays in the first part.
  // Two parts are not enough, as the next case shows.
  ASSERT_EQ(grass_colon_split("c:/gis:m1:elev", a, b, c), 1);
  EXPECT_STREQ(a, "c:/gis");
  EXPECT_STREQ(b, "m1");
  EXPECT_STREQ(c, "elev");
  EXPECT_EQ(grass_colon_split("m1:elev", a, b, c), -1);

  grass_gisdbase_set("/data/db1");
  char path[GRASS_PATH_BUF];
  ASSERT_EQ(grass_file_path("cellhd", "soils", "m1", path), 1);
  EXPECT_STREQ(path, "/data/db1/m1/cellhd/soils");
  // The element may itself contain a folder, as the secondary colour tables need.
  ASSERT_EQ(grass_file_path("colr2/m1", "soils", "m1", path), 1);
  EXPECT_STREQ(path, "/data/db1/m1/colr2/m1/soils");
  const std::string big(1100, 'x');
  EXPECT_EQ(grass_file_path("cellhd", big.c_str(), "m1", path), -1);
  // The buffer still held the path of the previous call. Emptying it on failure keeps a caller
  // from opening that old file.
  EXPECT_STREQ(path, "");
}

TEST(GrassNames, CellExists) {
  Location l;
  l.put("m1", "cell", "elev", "x");
  char path[GRASS_PATH_BUF];
  // The location is given as a full path here, so a value inherited from the shell must not take
  // part.
  unsetenv("GISDBASE");
  const std::string name = l.dir.string() + ":m1:elev";
  EXPECT_EQ(grass_cell_exists(name.c_str(), path), 1);
  EXPECT_EQ(std::string(path), l.cell_path("m1", "elev"));
  EXPECT_EQ(grass_cell_exists((l.dir.string() + ":m1:other").c_str(), path), 0);
  EXPECT_EQ(std::string(path), l.cell_path("m1", "other"));  // the path is left even when absent
  EXPECT_EQ(grass_cell_exists("elev", path), 0);

  // With the variable set, the location can be given by its bare name: loc is looked up below the
  // temporary directory and leads to the same cell file.
  setenv("GISDBASE", l.tmp.path().c_str(), 1);
  EXPECT_EQ(grass_cell_exists("loc:m1:elev", path), 1);
  EXPECT_EQ(std::string(path), l.cell_path("m1", "elev"));
  unsetenv("GISDBASE");
}

// The counts are compared only for headers that should be accepted; refused ones carry 0.
struct HeaderCase {
  const char* text;
  bool ok;
  int rows, cols;
};

TEST(GrassCellHeader, ParserCases) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  // A header may leave out a count if the resolution for that direction is there, and the reverse:
  // in the first case 100 / 10 gives 10 columns. Projection, zone and all four edges are required,
  // a key may appear once, and an unknown key refuses the header. In the last case half a degree
  // in steps of 30 seconds gives 1800 / 30 = 60 rows and columns.
  const HeaderCase cases[] = {
      {"proj: 1\nzone: 0\nnorth: 3000\nsouth: 0\neast: 100\nwest: 0\nrows: 100\nn-s resol: 30\ne-w resol: 10\n", true,
       100, 10},
      // comments, blank lines, long labels and four-letter keys
      {"# made by hand\n\n   \nprojection: 1\nzone:0\nnorthing:10\nsout: 0\neast: 10\nwest: 0\ne-w resol: 2\n"
       "n-s resol: 3\n",
       true, 3, 5},
      {"proj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nn-s resol: 1\n", false, 0, 0},  // no cols, no e-w
      {"proj:\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},
      {"proj: 1\nproj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},
      {"a bare comment\nproj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},
      {"proj: 1\nzone: 0\nnorth: 10\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},
      {"proj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\ncolour: red\n", false, 0, 0},
      {"proj: 1\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},  // no zone
      {"proj: 1\nzone: 0\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},    // no north
      {"proj: 1\nzone: 0\nnorth: 0\nsouth: 10\neast: 10\nwest: 0\nrows: 1\ncols: 1\n", false, 0, 0},  // north < south
      {"proj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 0\ncols: 1\n", false, 0, 0},
      {"proj: 3\nzone: 0\nnorth: 45:30N\nsouth: 45N\neast: 122W\nwest: 122:30W\ne-w resol: 0:00:30\n"
       "n-s resol: 0:00:30\n",
       true, 60, 60},
  };
  for (const HeaderCase& c : cases) {
    l.put("m1", "cellhd", "t", c.text);
    grass_cellhd h;
    // A new capture for each case starts empty, so a message from an earlier header cannot satisfy
    // the check below.
    Capture cap;
    const int r = grass_cellhd_get("t", "m1", h);
    EXPECT_EQ(r, c.ok ? 1 : -1) << c.text;
    if (c.ok && r == 1) {
      EXPECT_EQ(h.rows, c.rows) << c.text;
      EXPECT_EQ(h.cols, c.cols) << c.text;
      // These headers have no compressed or format line. The -1 tells a missing compressed line
      // from a written 0.
      EXPECT_EQ(h.compressed, -1);
      EXPECT_EQ(h.format, 0);
    } else if (!c.ok) {
      EXPECT_TRUE(cap.has("cell header for [t] in mapset [m1] invalid")) << cap.all();
    }
  }
  // A line longer than a header line may be is refused, never split.
  l.put("m1", "cellhd", "t",
        "proj: 1\nzone: 0\nnorth: 10\nsouth: 0\neast: 10\nwest: 0\nrows: 1\ncols: 1\n# " + std::string(2000, 'x') +
            "\n");
  grass_cellhd h;
  Capture cap;
  // Everything before the long comment line is a valid header, so its length alone causes the
  // refusal.
  EXPECT_EQ(grass_cellhd_get("t", "m1", h), -1);
}

TEST(GrassCellHeader, MissingReclassAndIllegal) {
  Location l;
  l.add_mapset("m2");
  grass_gisdbase_set(l.dir.c_str());
  l.put("m2", "cellhd", "src", grasstest::header(2, 3, 0, 0));
  // A reclass header has no box of its own; it names the map that has one. The lines after the
  // mapset are the category table.
  l.put("m1", "cellhd", "rc", "reclass\nname: src\nmapset: m2\n#1\n5\n");
  l.put("m1", "cellhd", "rcrc", "reclass\nmapset: m1\nname: rc\n");
  l.put("m1", "cellhd", "badrc", "reclass\nname: src\nfoo: m2\n");
  l.put("m1", "cellhd", "short", "reclass\nname: src\n");
  grass_cellhd h;
  {
    Capture cap;
    EXPECT_EQ(grass_cellhd_get("none", "m1", h), -1);
    EXPECT_TRUE(cap.has("cell header for [none] in mapset [m1] missing"));
  }
  // The 2 rows and 3 columns are those of src in m2, reached through the reclass.
  ASSERT_EQ(grass_cellhd_get("rc", "m1", h), 1);
  EXPECT_EQ(h.rows, 2);
  EXPECT_EQ(h.cols, 3);
  {
    Capture cap;
    // The reference is followed for one step only. Here it leads to rc, which is a reclass itself,
    // and that is refused.
    EXPECT_EQ(grass_cellhd_get("rcrc", "m1", h), -1);
    EXPECT_TRUE(cap.has("cell header for [rcrc] in mapset [m1] illegal reclass")) << cap.all();
  }
  // The first has an unknown key in place of the mapset, the second ends before it. Both are
  // called invalid, in contrast to the illegal chain above.
  for (const char* n : {"badrc", "short"}) {
    Capture cap;
    EXPECT_EQ(grass_cellhd_get(n, "m1", h), -1);
    EXPECT_TRUE(cap.has(std::string("cell header for [") + n + "] in mapset [m1] invalid reclass")) << cap.all();
  }
  {
    Capture cap;
    // The path must go through the cell element. This one names cellhd, so it fails while being
    // split, before any file is looked for.
    EXPECT_EQ(grass_cellhd_read_path("/x/m1/cellhd/t", h), -1);
    EXPECT_TRUE(cap.has("Invalid format for GRASS name"));
  }
  // The argument is the path of the cell file, but what gets read is the header of the same name.
  // No cell file was made for rc, so it need not exist.
  ASSERT_EQ(grass_cellhd_read_path(l.cell_path("m1", "rc").c_str(), h), 1);
  EXPECT_STREQ(grass_gisdbase(), l.dir.c_str());
}

TEST(GrassCellHeader, WriteTwelveLinesAndReadBack) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  const double box[4] = {1000, 250.5, 1030, 1250.5};  // west, south, east, north
  // The counts follow from the box: (1030 - 1000) / 10 = 3 columns and (1250.5 - 250.5) / 10 = 100
  // rows.
  ASSERT_EQ(grass_cellhd_put("out", "m1", 1, 12, box, 10, 10, 1, 0), 1);
  EXPECT_EQ(read_file(l.file("m1", "cellhd", "out")),
            "proj:       1\nzone:       12\nnorth:      1250.5\nsouth:      250.5\neast:       1030\n"
            "west:       1000\ncols:       3\nrows:       100\ne-w resol:  10\nn-s resol:  10\n"
            "format:     1\ncompressed: 0\n");
  grass_cellhd h;
  ASSERT_EQ(grass_cellhd_get("out", "m1", h), 1);
  EXPECT_EQ(h.rows, 100);
  EXPECT_EQ(h.cols, 3);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.compressed, 0);
  EXPECT_DOUBLE_EQ(h.north, 1250.5);

  const double ll[4] = {-122.5, 45, -122, 45.5};
  // Projection 3 writes edges and resolutions as degree texts; 1 / 120 of a degree is 30 seconds.
  // Reading them back gives 0.5 * 120 = 60 rows and columns.
  ASSERT_EQ(grass_cellhd_put("geo", "m1", 3, 0, ll, 1.0 / 120, 1.0 / 120, 0, 0), 1);
  const std::string text = read_file(l.file("m1", "cellhd", "geo"));
  EXPECT_NE(text.find("north:      45:30N\n"), std::string::npos) << text;
  EXPECT_NE(text.find("west:       122:30W\n"), std::string::npos) << text;
  EXPECT_NE(text.find("e-w resol:  0:00:30\n"), std::string::npos) << text;
  ASSERT_EQ(grass_cellhd_get("geo", "m1", h), 1);
  EXPECT_EQ(h.rows, 60);
  EXPECT_EQ(h.cols, 60);
  EXPECT_NEAR(h.west, -122.5, 1e-12);

  // The element folder is made inside an existing mapset; a missing mapset fails.
  Location bare;
  std::filesystem::remove_all(bare.dir / "m1" / "cellhd");
  grass_gisdbase_set(bare.dir.c_str());
  EXPECT_EQ(grass_cellhd_put("out", "m1", 1, 12, box, 10, 10, 1, 0), 1);
  EXPECT_EQ(grass_cellhd_put("out", "nomapset", 1, 12, box, 10, 10, 1, 0), -1);
  // The column count would need a division by the zero resolution. The call fails before a file is
  // made, which the last check confirms.
  EXPECT_EQ(grass_cellhd_put("zero", "m1", 1, 12, box, 0, 10, 1, 0), -1);  // no column count
  EXPECT_FALSE(std::filesystem::exists(bare.file("m1", "cellhd", "zero")));
}

TEST(GrassReclass, TablesAndFailures) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  l.put("m1", "cellhd", "plain", grasstest::header(1, 1, 0, 0));
  // The number after # is the category of the first table entry, so three entries cover 5 to 5 + 3
  // - 1 = 7. Mapset m2 does not exist in this location: the table is read without opening the map
  // it refers to.
  l.put("m1", "cellhd", "rc", "reclass\nname: src\nmapset: m2\n#5\n1\n1\n2\n");
  // Without a # line the table starts at category 0. Name and mapset may come in either order.
  l.put("m1", "cellhd", "rc0", "reclass\nmapset: m2\nname: src\n7\n8\n");
  l.put("m1", "cellhd", "bad", "reclass\nname: src\nmapset: m2\n#5\nx\n");
  // These two fix the limit for a name: 29 characters are accepted and 30 refused, not shortened.
  l.put("m1", "cellhd", "longname", "reclass\nname: " + std::string(30, 'n') + "\nmapset: m2\n1\n");
  l.put("m1", "cellhd", "okname", "reclass\nname: " + std::string(29, 'n') + "\nmapset: m2\n1\n");
  grass_reclass r;
  // 0 means an ordinary header, -1 a missing one.
  EXPECT_EQ(grass_reclass_get("plain", "m1", r), 0);
  EXPECT_EQ(grass_reclass_get("none", "m1", r), -1);
  ASSERT_EQ(grass_reclass_get("rc", "m1", r), 1);
  EXPECT_STREQ(r.name, "src");
  EXPECT_STREQ(r.mapset, "m2");
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.min, 5);
  EXPECT_EQ(r.max, 7);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.table, (std::vector<int32_t>{1, 1, 2}));
  ASSERT_EQ(grass_reclass_get("rc0", "m1", r), 1);
  EXPECT_EQ(r.min, 0);
  EXPECT_EQ(r.table, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(grass_reclass_get("okname", "m1", r), 1);
  for (const char* n : {"bad", "longname"}) {
    Capture cap;
    EXPECT_EQ(grass_reclass_get(n, "m1", r), -1) << n;
    EXPECT_TRUE(cap.has(std::string("Illegal reclass format in cell header for [") + n + " in m1]")) << cap.all();
  }
}

TEST(GrassRange, Files) {
  Location l;
  grass_gisdbase_set(l.dir.c_str());
  grass_range r;
  // A missing range file is no failure and gives 0. A file that is there but empty or without
  // numbers gives -1, as at the end of this test.
  EXPECT_EQ(grass_range_get("none", "m1", r), 0);
  EXPECT_EQ(r.pos_max, 0);
  // The numbers may come in any order and are sorted by sign. Zero belongs to neither side, -5 is
  // the only negative and so both ends of that range, and 3 and 12 bound the positive one.
  l.put("m1", "cell_misc", "a/range", "0 -5 12 3\n");
  ASSERT_EQ(grass_range_get("a", "m1", r), 1);
  EXPECT_EQ(r.neg_min, -5);
  EXPECT_EQ(r.neg_max, -5);
  EXPECT_EQ(r.pos_min, 3);
  EXPECT_EQ(r.pos_max, 12);
  l.put("m1", "cell_misc", "b/range", "-7 -2 1\n");
  ASSERT_EQ(grass_range_get("b", "m1", r), 1);
  EXPECT_EQ(r.neg_min, -7);
  EXPECT_EQ(r.neg_max, -2);
  EXPECT_EQ(r.pos_min, 1);
  EXPECT_EQ(r.pos_max, 1);
  l.put("m1", "cell_misc", "c/range", "none\n");
  EXPECT_EQ(grass_range_get("c", "m1", r), -1);
  l.put("m1", "cell_misc", "d/range", "");
  EXPECT_EQ(grass_range_get("d", "m1", r), -1);
}

}  // namespace
