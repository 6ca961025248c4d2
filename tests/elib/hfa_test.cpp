// IMAGINE files: our writer and reader round trip, exchange with GDAL's
// reader and writer where gdal-bin is installed, and refusal of damaged files.
#include "elib/hfa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "support/test_support.h"

using testsupport::TempDir;

namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<double> pattern(int w, int h, int type, int seed) {
  std::vector<double> v(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < v.size(); ++i) {
    int k = static_cast<int>(i) + seed;
    switch (type) {
      case hfa::U1: v[i] = (k / 3) % 2; break;
      case hfa::U2: v[i] = k % 4; break;
      case hfa::U4: v[i] = (k / 5) % 16; break;
      case hfa::U8: v[i] = (k * 7) % 256; break;
      case hfa::S8: v[i] = (k % 200) - 100; break;
      case hfa::U16: v[i] = (k * 331) % 65536; break;
      case hfa::S16: v[i] = (k % 3000) - 1500; break;
      case hfa::U32: v[i] = static_cast<double>((static_cast<uint64_t>(k) * 2654435761u) % 4294967296u); break;
      case hfa::S32: v[i] = (k % 100000) - 50000; break;
      case hfa::F32: v[i] = static_cast<float>(k * 0.25 - 7.5); break;
      default: v[i] = k * 0.001 - 3.25; break;
    }
  }
  // Long runs make the run-length coder worth using.
  for (size_t i = 0; i < v.size() / 3; ++i) v[i] = v[0];
  return v;
}

void write_image(const std::string& path, int w, int h, int layers, int type, bool compressed, int block = 64) {
  hfa::Writer wr(path, w, h, layers, type, block, compressed);
  ASSERT_TRUE(wr.ok()) << wr.error();
  // North-up georeference, so that readers show the first row on top.
  for (int l = 0; l < layers; ++l) wr.layer(l).map_info = hfa::MapInfo{"unknown", 0.5, h - 0.5, w - 0.5, 0.5, 1, 1, "meters"};
  for (int l = 0; l < layers; ++l) {
    std::vector<double> v = pattern(w, h, type, l);
    for (int y = 0; y < h; ++y) ASSERT_TRUE(wr.write_rows(l, y, 1, v.data() + static_cast<size_t>(y) * static_cast<size_t>(w)));
  }
  ASSERT_TRUE(wr.close()) << wr.error();
}

}  // namespace

TEST(HfaRoundTrip, EveryPixelTypeWithEdgeBlocks) {
  TempDir dir("hfa");
  for (int type = hfa::U1; type <= hfa::F64; ++type)
    for (bool compressed : {false, true}) {
      std::string path = (dir / "t.img").string();
      write_image(path, 130, 70, 2, type, compressed);
      std::string err;
      auto r = hfa::Reader::open(path, err);
      ASSERT_TRUE(r) << err;
      ASSERT_EQ(r->layers().size(), 2u);
      EXPECT_EQ(r->layers()[1].name, "Layer_2");
      for (int l = 0; l < 2; ++l) {
        std::vector<double> got(130 * 70);
        ASSERT_TRUE(r->read(l, 0, 0, 130, 70, got.data(), err)) << err;
        EXPECT_EQ(got, pattern(130, 70, type, l)) << "type " << type << " compressed " << compressed;
      }
    }
}

TEST(HfaBlocks, RunLengthCodingOfAConstantBlock) {
  std::vector<double> v(64 * 64, 42.0);
  bool compressed = false;
  std::vector<uint8_t> b = hfa::encode_block(v, hfa::U8, true, compressed);
  EXPECT_TRUE(compressed);
  // min 42, one run, values at 13 + 2, 0 bits: every value equals min.
  std::vector<uint8_t> expect = {0x2A, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0x50, 0x00};
  EXPECT_EQ(b, expect);
  std::vector<double> back;
  ASSERT_TRUE(hfa::decode_block(b.data(), b.size(), true, hfa::U8, v.size(), back));
  EXPECT_EQ(back, v);
  // The facts sheet's form with an 8-bit value of 0 also decodes.
  std::vector<uint8_t> gdal = {0x2A, 0, 0, 0, 1, 0, 0, 0, 0x0F, 0, 0, 0, 8, 0x50, 0x00, 0x00};
  ASSERT_TRUE(hfa::decode_block(gdal.data(), gdal.size(), true, hfa::U8, v.size(), back));
  EXPECT_EQ(back, v);
  // Values past the block's end are refused, not read.
  std::vector<uint8_t> cut(gdal.begin(), gdal.end() - 1);
  EXPECT_FALSE(hfa::decode_block(cut.data(), cut.size(), true, hfa::U8, v.size(), back));
}

TEST(HfaRoundTrip, StatisticsNoDataColoursAndGeoreference) {
  TempDir dir("hfa");
  std::string path = (dir / "g.img").string();
  {
    hfa::Writer wr(path, 100, 70, 1, hfa::U8, 64, true);
    std::vector<double> v(100 * 70);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 4);
    v[0] = 9;  // the no-data value, left out of the statistics
    ASSERT_TRUE(wr.write_rows(0, 0, 70, v.data()));
    hfa::Layer& l = wr.layer(0);
    l.nodata = 9;
    l.colours = hfa::ColourTable{{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {}};
    l.map_info = hfa::MapInfo{"UTM Zone 17", 500015, 3999985, 502985, 3997915, 30, 30, "meters"};
    hfa::ProParameters pp;
    pp.number = 1;
    pp.name = "UTM";
    pp.zone = 17;
    pp.params.assign(15, 0.0);
    pp.params[3] = 1;
    pp.spheroid = hfa::Spheroid{"GRS 1980", 6378137.0, 6356752.31414, 0.00669438002290, 6378137.0};
    l.projection = pp;
    l.datum = hfa::Datum{"NAD83", 0, {0, 0, 0, 0, 0, 0, 0}, ""};
    ASSERT_TRUE(wr.close()) << wr.error();
  }
  std::string err;
  auto r = hfa::Reader::open(path, err);
  ASSERT_TRUE(r) << err;
  const hfa::Layer& l = r->layers()[0];
  ASSERT_TRUE(l.statistics);
  EXPECT_EQ(l.statistics->minimum, 0);
  EXPECT_EQ(l.statistics->maximum, 3);
  ASSERT_TRUE(l.nodata);
  EXPECT_EQ(*l.nodata, 9);
  ASSERT_TRUE(l.colours);
  EXPECT_EQ(l.colours->green[2], 1);
  ASSERT_TRUE(l.map_info);
  EXPECT_EQ(l.map_info->ulx, 500015);
  EXPECT_EQ(l.map_info->units, "meters");
  ASSERT_TRUE(l.projection);
  EXPECT_EQ(l.projection->zone, 17);
  ASSERT_TRUE(l.datum);
  EXPECT_EQ(l.datum->name, "NAD83");

  if (!have("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  auto g = testsupport::run({"/bin/sh", "-c", "gdalinfo g.img"}, dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_NE(g.out.find("Origin = (500000.000000000000000,4000000.000000000000000)"), std::string::npos) << g.out;
  EXPECT_NE(g.out.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos);
  EXPECT_NE(g.out.find("NoData Value=9"), std::string::npos);
  EXPECT_NE(g.out.find("Color Table"), std::string::npos);
  EXPECT_NE(g.out.find("1: 255,0,0,255"), std::string::npos);
  EXPECT_NE(g.out.find("26917"), std::string::npos) << "NAD83 / UTM 17N expected";
}

TEST(HfaGdal, GdalReadsOurPixels) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("hfa");
  struct Case { int type; const char* gdal; };
  for (Case c : {Case{hfa::U8, "Byte"}, Case{hfa::S16, "Int16"}, Case{hfa::U32, "UInt32"}, Case{hfa::F32, "Float32"}, Case{hfa::U4, "Byte"}})
    for (bool compressed : {false, true}) {
      write_image((dir / "o.img").string(), 70, 65, 1, c.type, compressed, 32);
      auto g = testsupport::run({"/bin/sh", "-c", "gdal_translate -q -of AAIGrid o.img o.asc"}, dir.path());
      ASSERT_EQ(g.exit_code, 0) << g.err;
      std::istringstream in(testsupport::read_file(dir / "o.asc"));
      std::string word;
      for (int i = 0; i < 5; ++i) std::getline(in, word);  // header lines
      std::vector<double> got;
      std::string line;
      while (in >> word) {
        if (word == "NODATA_value" || word == "dx" || word == "dy") { in >> word; continue; }
        got.push_back(std::stod(word));
      }
      std::vector<double> expect = pattern(70, 65, c.type, 0);
      ASSERT_EQ(got.size(), expect.size()) << c.gdal;
      for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], expect[i], 1e-6) << c.gdal << " at " << i;
    }
}

TEST(HfaGdal, WeReadGdalFiles) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("hfa");
  // A small ASCII grid with runs and a ramp.
  std::ostringstream asc;
  asc << "ncols 90\nnrows 70\nxllcorner 400000\nyllcorner 4000000\ncellsize 30\n";
  std::vector<double> src;
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 90; ++x) {
      double v = y < 20 ? 7 : (x * 3 + y) % 250;
      src.push_back(v);
      asc << v << ' ';
    }
    asc << '\n';
  }
  testsupport::write_file(dir / "src.asc", asc.str());
  struct Case { const char* ot; const char* co; };
  for (Case c : {Case{"Byte", ""}, Case{"Byte", "-co COMPRESSED=YES"}, Case{"Int16", "-co COMPRESSED=YES"},
                 Case{"Float32", ""}, Case{"Float64", ""}, Case{"UInt16", "-co COMPRESSED=YES"}}) {
    std::string cmd = std::string("gdal_translate -q -of HFA -ot ") + c.ot + " " + c.co +
                      " -a_srs EPSG:32617 src.asc in.img && rm -f in.img.aux.xml";
    std::remove((dir / "in.img").c_str());
    auto g = testsupport::run({"/bin/sh", "-c", cmd}, dir.path());
    ASSERT_EQ(g.exit_code, 0) << g.err;
    std::string err;
    auto r = hfa::Reader::open((dir / "in.img").string(), err);
    ASSERT_TRUE(r) << c.ot << ": " << err;
    const hfa::Layer& l = r->layers()[0];
    std::vector<double> got(90 * 70);
    ASSERT_TRUE(r->read(0, 0, 0, 90, 70, got.data(), err)) << err;
    EXPECT_EQ(got, src) << c.ot << " " << c.co;
    ASSERT_TRUE(l.map_info) << c.ot;
    EXPECT_DOUBLE_EQ(l.map_info->ulx, 400015);
    EXPECT_DOUBLE_EQ(l.map_info->uly, 4000000 + 70 * 30 - 15);
    ASSERT_TRUE(l.projection);
    EXPECT_EQ(l.projection->number, 1);
    EXPECT_EQ(l.projection->zone, 17);
  }
}

TEST(HfaDamaged, RefusedWithAMessage) {
  TempDir dir("hfa");
  std::string path = (dir / "d.img").string();
  write_image(path, 40, 40, 1, hfa::U8, false);
  std::string good = testsupport::read_file(path);
  std::string err;
  auto try_open = [&](const std::string& bytes) {
    testsupport::write_file(dir / "bad.img", bytes);
    err.clear();
    auto r = hfa::Reader::open((dir / "bad.img").string(), err);
    if (r) {
      std::vector<double> v(40 * 40);
      if (!r->read(0, 0, 0, 40, 40, v.data(), err)) return false;
      return true;
    }
    return false;
  };
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  auto get32 = [](const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
  };
  EXPECT_TRUE(try_open(good));
  EXPECT_FALSE(try_open(good.substr(0, good.size() / 2)));  // truncated: the tree is lost
  EXPECT_FALSE(err.empty());
  // Root pointer past the end.
  std::string b1 = good;
  put32(b1, 28, static_cast<uint32_t>(good.size() + 1000));
  EXPECT_FALSE(try_open(b1));
  // The root's first child pointing back at the root: a cycle.
  std::string b2 = good;
  uint32_t root = get32(good, 28);
  uint32_t layer = get32(good, root + 12);
  put32(b2, layer, root);  // the layer's next sibling is the root
  EXPECT_FALSE(try_open(b2));
  EXPECT_NE(err.find("cycle"), std::string::npos) << err;
  // Not an IMAGINE file at all.
  EXPECT_FALSE(try_open("hello world, this is not an image"));
}

// Block counts of layers as wide or tall as an int allows round up without
// overflowing, and such a layer whose file lacks the blocks is refused.
TEST(HfaDamaged, LayerSizesNearTheLargestInt) {
  struct Case {
    int size, block, blocks;
  } cases[] = {{2147483647, 64, 33554432}, {2147483647, 1, 2147483647}, {2147483584, 64, 33554431}, {1, 64, 1}};
  for (const Case& c : cases) {
    hfa::Layer l;
    l.width = l.height = c.size;
    l.block_width = l.block_height = c.block;
    EXPECT_EQ(l.blocks_across(), c.blocks) << c.size << " / " << c.block;
    EXPECT_EQ(l.blocks_down(), c.blocks) << c.size << " / " << c.block;
  }
  TempDir dir("hfa");
  const std::string path = (dir / "w.img").string();
  write_image(path, 40, 30, 1, hfa::U8, false);
  std::string bytes = testsupport::read_file(path);
  const std::string size("\x28\0\0\0\x1e\0\0\0", 8);  // width 40, height 30 in the layer's record
  const size_t at = bytes.find(size);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 4, std::string("\xf0\xff\xff\x7f", 4));
  testsupport::write_file(path, bytes);
  std::string err;
  EXPECT_FALSE(hfa::Reader::open(path, err));
  EXPECT_NE(err.find("lacks block information"), std::string::npos) << err;
}

// An item letter the format does not have is a damaged dictionary: the file
// is refused as a whole (as GDAL refuses it), not only the type holding it.
TEST(HfaDamaged, UnknownItemLetterInTheDictionary) {
  TempDir dir("hfa");
  const std::string path = (dir / "d.img").string();
  write_image(path, 20, 10, 1, hfa::U8, false);
  std::string bytes = testsupport::read_file(path);
  const size_t at = bytes.find("1:lwidth");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2] = 'r';
  testsupport::write_file(path, bytes);
  std::string err;
  EXPECT_FALSE(hfa::Reader::open(path, err));
  EXPECT_NE(err.find("unreadable data dictionary"), std::string::npos) << err;
}

// Layer and block records a damaged file leaves incomplete or oversized:
// refused instead of read as 1-bit pixels, empty blocks or stray bytes.
TEST(HfaDamaged, LayerAndBlockRecordsThatDoNotDescribeThePixels) {
  struct Case {
    std::string find;  // bytes of the written file
    size_t at;         // offset inside them
    std::string put;
    const char* error;
  } cases[] = {
      {"pixelType,", 3, "E", "unreadable layer"},                 // the layer's pixel type unnamed
      {"logvalid,", 0, "L", "lacks block information"},           // a block's valid flag unnamed
      {std::string("\x00\x10\x00\x00\x01\x00\x00\x00", 8), 0, std::string("\x04\x10", 2),
       "block of the wrong size"},                                 // 4100 bytes for a block of 4096
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir("hfa");
    const std::string path = (dir / "p.img").string();
    write_image(path, 20, 10, 1, hfa::U8, false);
    std::string bytes = testsupport::read_file(path);
    const size_t at = bytes.find(c.find);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + c.at, c.put.size(), c.put);
    testsupport::write_file(path, bytes);
    std::string err;
    EXPECT_FALSE(hfa::Reader::open(path, err));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

namespace {

// The statistics of values in the plain way: sums in doubles, median and
// mode from the sorted value counts (integer types only; types of at most
// 16 bits count a fraction with the whole number below it, as their
// histogram does).
hfa::Statistics plain_statistics(const std::vector<double>& v, int type, std::optional<double> nodata) {
  hfa::Statistics s;
  double sum = 0, sq = 0;
  std::map<double, uint64_t> counts;
  uint64_t n = 0;
  s.minimum = 1e300;
  s.maximum = -1e300;
  for (double x : v) {
    if (nodata && x == *nodata) continue;
    s.minimum = std::min(s.minimum, x);
    s.maximum = std::max(s.maximum, x);
    sum += x;
    sq += x * x;
    const double offset = type == hfa::S8 || type == hfa::S16 ? 32768 : 0;
    ++counts[type <= hfa::S16 ? std::trunc(x + offset) - offset : x];
    ++n;
  }
  s.mean = sum / static_cast<double>(n);
  s.stddev = std::sqrt(std::max(0.0, sq / static_cast<double>(n) - s.mean * s.mean));
  if (type > hfa::S32) return s;
  uint64_t best = 0, acc = 0;
  bool median_set = false;
  for (auto& [x, c] : counts) {
    if (c > best) best = c, s.mode = x;
    acc += c;
    if (!median_set && acc * 2 >= n) s.median = x, median_set = true;
  }
  return s;
}

// Values as the stored pixels of a whole-byte integer type; false when a
// value is not one of the type or the type is not stored so.
bool stored_pixels(const std::vector<double>& values, int type, std::vector<uint8_t>& bytes) {
  if (!hfa::Writer::stores_natively(type)) return false;
  const int bits = hfa::pixel_bits(type);
  const bool is_signed = type == hfa::S8 || type == hfa::S16 || type == hfa::S32;
  const double lo = is_signed ? -std::ldexp(1.0, bits - 1) : 0, hi = std::ldexp(1.0, is_signed ? bits - 1 : bits);
  bytes.clear();
  for (double v : values) {
    if (v != std::trunc(v) || v < lo || v >= hi) return false;
    const auto w = static_cast<uint64_t>(static_cast<int64_t>(v));
    for (int b = 0; b < bits / 8; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
  }
  return true;
}

}  // namespace

// Statistics as the writer gathers them, a block row of 64 values at a time:
// whole numbers of an integer type, values an integer layer cannot hold as
// they are (a fraction, numbers outside the type), no-data values and floats.
TEST(HfaStatistics, SameValuesWhateverTheValuesAre) {
  auto series = [](size_t n, auto f) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = f(static_cast<long>(i));
    return v;
  };
  struct Case {
    const char* what;
    int type;
    std::vector<double> values;
    std::optional<double> nodata;
  } cases[] = {
      {"U8 with no-data", hfa::U8, series(5000, [](long i) { return static_cast<double>((i * 7) % 256); }), 9.0},
      {"S8", hfa::S8, series(3000, [](long i) { return static_cast<double>(i % 256 - 128); }), std::nullopt},
      {"S16 negatives", hfa::S16, series(7000, [](long i) { return static_cast<double>(i % 3000 - 1500); }),
       std::nullopt},
      {"U16 to the top", hfa::U16, series(40000, [](long i) { return static_cast<double>((i * 331) % 65536); }),
       std::nullopt},
      {"S32", hfa::S32, series(9000, [](long i) { return static_cast<double>(i * 37 % 100000 - 50000); }),
       -50000.0},
      {"U32 large values", hfa::U32, {60000000, 60000000, 1, 7}, std::nullopt},
      {"U8 with a fraction past the first piece", hfa::U8,
       series(2000, [](long i) { return i == 700 ? 2.5 : static_cast<double>(i % 200); }), std::nullopt},
      {"U8 with a fraction first", hfa::U8,
       series(300, [](long i) { return i == 0 ? 0.25 : static_cast<double>(i % 5); }), std::nullopt},
      {"F32", hfa::F32, series(1000, [](long i) { return static_cast<double>(i) * 0.25 - 7.5; }), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As doubles, and (the writer's way) as whole numbers where they are.
    hfa::StatisticsAccumulator as_doubles(c.type, c.nodata), as_wholes(c.type, c.nodata);
    for (size_t at = 0; at < c.values.size(); at += 64) {
      const size_t n = std::min<size_t>(64, c.values.size() - at);
      as_doubles.add(c.values.data() + at, n);
      std::vector<int64_t> w(c.values.begin() + static_cast<long>(at), c.values.begin() + static_cast<long>(at + n));
      const bool whole = std::equal(w.begin(), w.end(), c.values.begin() + static_cast<long>(at),
                                    [](int64_t a, double b) { return static_cast<double>(a) == b; });
      if (!whole || !as_wholes.add_whole_numbers(w.data(), n)) as_wholes.add(c.values.data() + at, n);
    }
    // And as stored pixels, where every value is one of the type.
    std::vector<hfa::Statistics> results = {as_doubles.result(), as_wholes.result()};
    if (std::vector<uint8_t> bytes; stored_pixels(c.values, c.type, bytes)) {
      hfa::StatisticsAccumulator as_stored(c.type, c.nodata);
      const size_t size = static_cast<size_t>(hfa::pixel_bits(c.type) / 8);
      for (size_t at = 0; at < c.values.size(); at += 64)
        as_stored.add_stored(c.type, bytes.data() + at * size, std::min<size_t>(64, c.values.size() - at));
      results.push_back(as_stored.result());
    }
    const hfa::Statistics want = plain_statistics(c.values, c.type, c.nodata);
    for (const hfa::Statistics& got : results) {
      EXPECT_EQ(got.minimum, want.minimum);
      EXPECT_EQ(got.maximum, want.maximum);
      EXPECT_EQ(got.mean, want.mean);
      EXPECT_EQ(got.stddev, want.stddev);
      EXPECT_EQ(got.median, want.median);
      EXPECT_EQ(got.mode, want.mode);
    }
  }
  // Values a 16-bit layer cannot hold have no place in its histogram: the
  // median and mode are left out, the rest is gathered.
  hfa::StatisticsAccumulator acc(hfa::U16, std::nullopt);
  const double odd[] = {70000, -5, 3, 3};
  const int64_t odd_wholes[] = {70000, -5, 3, 3};
  EXPECT_FALSE(acc.add_whole_numbers(odd_wholes, 4));
  acc.add(odd, 4);
  const hfa::Statistics s = acc.result();
  EXPECT_EQ(s.minimum, -5);
  EXPECT_EQ(s.maximum, 70000);
  EXPECT_EQ(s.mean, 70001.0 / 4);
  EXPECT_EQ(s.median, 0);
  EXPECT_EQ(s.mode, 0);
}

// Rectangles that leave parts of a block row unwritten, after a block row
// full of values: what no write reached reads back as 0, not as the values
// of the rows before.
TEST(HfaRoundTrip, UnwrittenCellsOfABlockRowAreZero) {
  TempDir dir("hfa");
  const std::string path = (dir / "p.img").string();
  const int w = 100, h = 70;  // two block rows of 64, the second of 6 rows
  std::vector<double> expect(static_cast<size_t>(w) * h, 0.0);
  {
    hfa::Writer wr(path, w, h, 1, hfa::U16, 64, false);
    ASSERT_TRUE(wr.ok()) << wr.error();
    std::vector<double> full(static_cast<size_t>(w) * 64, 7.0);
    ASSERT_TRUE(wr.write_rows(0, 0, 64, full.data()));
    std::fill(expect.begin(), expect.begin() + static_cast<long>(full.size()), 7.0);
    // Rows 64..69: a 10-cell piece of row 65 and all of row 68; the others
    // never written.
    std::vector<double> piece(10, 3.0);
    ASSERT_TRUE(wr.write_rect(0, 40, 65, 10, 1, piece.data()));
    for (int x = 40; x < 50; ++x) expect[static_cast<size_t>(65 * w + x)] = 3.0;
    std::vector<double> row(static_cast<size_t>(w), 5.0);
    ASSERT_TRUE(wr.write_rows(0, 68, 1, row.data()));
    std::fill(expect.begin() + 68 * w, expect.begin() + 69 * w, 5.0);
    ASSERT_TRUE(wr.close()) << wr.error();
  }
  std::string err;
  auto r = hfa::Reader::open(path, err);
  ASSERT_TRUE(r) << err;
  std::vector<double> got(expect.size());
  ASSERT_TRUE(r->read(0, 0, 0, w, h, got.data(), err)) << err;
  EXPECT_EQ(got, expect);
}

// Pixels handed over in the layer's own type make the same file as the same
// pixels as doubles: rectangles across block rows and edge blocks, a row
// stride wider than the rectangle, rows left unwritten, and doubles and
// stored pixels meeting in one block row, in both orders.
TEST(HfaRoundTrip, StoredPixelsWriteTheSameFileAsDoubles) {
  TempDir dir("hfa");
  const int w = 130, h = 150;  // blocks of 64: 3 x 3, the last ones partial
  struct Piece {
    int x0, y0, pw, ph;
    bool stored;
  };
  const std::vector<Piece> pieces = {
      {0, 0, w, 40, true},     // begins block row 0 as stored pixels
      {0, 40, w, 10, false},   // doubles into it
      {10, 50, 100, 30, true}, // into block row 1 as well; rows 50..63 of row 0 partly unwritten
      {0, 90, w, 10, false},   // block row 1 goes on as doubles ...
      {0, 100, w, 28, true},   // ... and takes stored pixels after them
      {0, 128, w, 22, true},   // the last block row, 22 rows
  };
  for (int type : {hfa::U8, hfa::S8, hfa::U16, hfa::S16, hfa::U32, hfa::S32})
    for (bool compressed : {false, true}) {
      SCOPED_TRACE("type " + std::to_string(type) + (compressed ? " compressed" : ""));
      const std::vector<double> values = pattern(w, h, type, 3);
      const size_t size = static_cast<size_t>(hfa::pixel_bits(type) / 8);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(stored_pixels(values, type, bytes));
      const std::string as_doubles = (dir / "d.img").string(), mixed = (dir / "m.img").string();
      for (const std::string& path : {as_doubles, mixed}) {
        hfa::Writer wr(path, w, h, 1, type, 64, compressed);
        ASSERT_TRUE(wr.ok()) << wr.error();
        for (const Piece& p : pieces) {
          std::vector<double> d;
          for (int y = p.y0; y < p.y0 + p.ph; ++y)
            for (int x = p.x0; x < p.x0 + p.pw; ++x) d.push_back(values[static_cast<size_t>(y * w + x)]);
          if (path == mixed && p.stored) {
            // Rows of the whole image width: a stride past the rectangle.
            const uint8_t* first = bytes.data() + (static_cast<size_t>(p.y0) * w + static_cast<size_t>(p.x0)) * size;
            ASSERT_TRUE(wr.write_rect_stored(0, p.x0, p.y0, p.pw, p.ph, first, w)) << wr.error();
          } else {
            ASSERT_TRUE(wr.write_rect(0, p.x0, p.y0, p.pw, p.ph, d.data())) << wr.error();
          }
        }
        ASSERT_TRUE(wr.close()) << wr.error();
      }
      std::ifstream a(as_doubles, std::ios::binary), b(mixed, std::ios::binary);
      const std::string da((std::istreambuf_iterator<char>(a)), {}), db((std::istreambuf_iterator<char>(b)), {});
      EXPECT_EQ(da.size(), db.size());
      EXPECT_TRUE(da == db);
      std::string err;
      auto r = hfa::Reader::open(mixed, err);
      ASSERT_TRUE(r) << err;
      std::vector<double> got(values.size());
      ASSERT_TRUE(r->read(0, 0, 0, w, h, got.data(), err)) << err;
      EXPECT_EQ(got[0], values[0]);
      EXPECT_EQ(got[static_cast<size_t>(149 * w + 129)], values[static_cast<size_t>(149 * w + 129)]);
      EXPECT_EQ(got[static_cast<size_t>(55 * w + 5)], 0);  // never written
    }
  // Types held otherwise are refused by the stored way.
  hfa::Writer wr((dir / "f.img").string(), 10, 10, 1, hfa::F32, 64, false);
  const float f[10] = {};
  EXPECT_FALSE(wr.write_rect_stored(0, 0, 0, 10, 1, f, 10));
}
