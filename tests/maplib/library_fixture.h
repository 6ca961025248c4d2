// Map libraries on disk for the tests: a master LIBRARIES table, plain
// libraries registered in it, and tiled libraries of MIRREN databases whose
// locators lie under a product home of their own.
//
// A library directory holds "info" (it is a workspace), the INDEX coverage
// "index" (boundary 0 0 100 50, a polygon table with LOCATION and one flag
// item per layer; for a tiled library INDEX-ID), the "database" workspace
// with the "layers" table, the layers' template coverages, the tiles and,
// for a tiled library, "tiles.ts" of level 2 (four tiles).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maplib/core/tiling.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace libfix {

namespace fs = std::filesystem;

inline void load(const std::string& text, const fs::path& where) {
  std::string err;
  ASSERT_EQ(feat_load_text(text, where.string(), err), 0) << err;
}

// An item index file in the feature library's index layout: entries of a
// value (numeric items), a text (character items) and a number, written in
// the order given (key order).
struct IndexEntry {
  double value = 0;
  std::string text;
  int number = 0;
};
inline void write_index(const fs::path& file, int type, int width, const std::vector<IndexEntry>& entries) {
  std::string out("VKFIDX1\0", 8);
  auto i32 = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  i32(type);
  i32(width);
  i32(static_cast<int32_t>(entries.size()));
  for (const IndexEntry& e : entries) {
    out.append(reinterpret_cast<const char*>(&e.value), 8);
    i32(e.number);
    std::string k = e.text;
    k.resize(static_cast<size_t>(width), ' ');
    out += k;
  }
  std::ofstream(file, std::ios::binary) << out;
}

// A library of the given layers (each a coverage of arcs) with two tiles.
inline void make_library(const fs::path& dir, const std::vector<std::string>& layers, bool tiled) {
  fs::create_directories(dir / "info");
  fs::create_directories(dir / "t1");
  fs::create_directories(dir / "t4");
  std::string items = "TABLE layers\nITEM NAME 16 16 2 0\nITEM COVERAGE 16 16 2 0\n";
  for (const std::string& l : layers) items += "ROW " + l + "|" + l + "\n";
  load(items, dir / "database");
  std::string index =
      "COVERAGE\nBND 0 0 100 50\nLAB 1 2 25 12\nTABLE .PAT\nITEM AREA 8 18 6 5\nITEM LOCATION 64 64 2 0\n";
  if (tiled) index += "ITEM INDEX-ID 8 12 4 0\n";
  for (const std::string& l : layers) index += "ITEM " + l + " 1 1 2 0\n";
  std::string flags;
  for (size_t k = 0; k < layers.size(); ++k) flags += "|P";
  index += "ROW 0|" + std::string(tiled ? "|0" : "") + std::string(layers.size(), '|') + "\n";
  index += "ROW 1|" + (dir / "t4").string() + (tiled ? "|4" : "") + flags + "\n";
  index += "ROW 1|" + (dir / "t1").string() + (tiled ? "|1" : "") + flags + "\n";
  load(index, dir / "index");
  for (const std::string& l : layers) {
    std::string cover = "COVERAGE\nARC 1 0 0 0 0\n0 0\n1 1\nEND\nTABLE .AAT\nITEM ID 4 5 5 0\nROW 1\n";
    load(cover, dir / l);
    load(cover, dir / "t1" / l);
    load(cover, dir / "t4" / l);
  }
  if (tiled) {
    double extent[4] = {0, 0, 100, 50};
    ASSERT_EQ(Tiling_Default((dir / "tiles.ts").c_str(), "tile", extent, 2), 0);
  }
}

// Sets QORLIBRARIES and QORHOME for the test's lifetime and puts them back.
class Libraries {
 public:
  Libraries() {
    keep("QORLIBRARIES", (root / "master").string());
    keep("QORHOME", (root / "home").string());
  }
  ~Libraries() {
    for (const auto& [name, value, had] : saved) {
      if (had)
        setenv(name.c_str(), value.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // A plain library registered in LIBRARIES under each of `names`.
  fs::path plain(const std::vector<std::string>& names, const std::string& dir,
                 const std::vector<std::string>& layers) {
    fs::path d = root / dir;
    make_library(d, layers, false);
    for (const std::string& n : names) registered += "ROW " + n + "|" + d.string() + "\n";
    load("TABLE LIBRARIES\nITEM NAME 32 32 2 0\nITEM LOCATION 128 128 2 0\n" + registered, root / "scratch");
    std::error_code ec;
    fs::remove_all(root / "master", ec);
    fs::create_directories(root / "master");
    fs::rename(root / "scratch" / "LIBRARIES", root / "master" / "LIBRARIES");
    return d;
  }
  // A tiled library `library` of MIRREN database `database`.
  fs::path tiled(const std::string& database, const std::string& library, const std::vector<std::string>& layers) {
    fs::path loc = root / ("db-" + database);
    fs::create_directories(root / "home" / "mirren");
    testsupport::write_file(root / "home" / "mirren" / database,
                            "LOCATION " + loc.string() + "\nNODE here\nDATABASE# 1\n");
    make_library(loc / library, layers, true);
    return loc / library;
  }
  testsupport::TempDir root{"libraries"};

 private:
  void keep(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved.push_back({name, old ? old : "", old != nullptr});
    setenv(name.c_str(), value.c_str(), 1);
  }
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved;
  std::string registered;
};

}  // namespace libfix
