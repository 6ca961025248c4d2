// Tiled library layers for the tests: every layer of a tiled library
// written over given tiles, each feature with its OBJECT__ID and CODE, the
// tiles' OBJECT__ID indexes and the layer's cross-tile index.
#pragma once
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/placeholders.h"
#include "maplib/core/cross_tile.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/library_fixture.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "support/test_support.h"
#include "vkbase/calltable.h"

namespace libfix {

// The layer-scan library as the scan tests start it: the library-name
// parser in the feature call table, fresh scans and selection sets, and
// cross-tile index waits that return at once.
inline void start_layer_scans() {
  register_slot(CallTable::Feature, 1, MR_PARSE_F);
  lslinitC();
  SELINI();
  cti_set_pause([](int) {});
}

struct Feature {
  int key;
  int code;
};
using Tiles = std::vector<std::vector<Feature>>;  // features of tiles 1, 2, ...

inline void write_keys_index(const fs::path& file, std::vector<std::pair<int, int>> entries) {
  std::sort(entries.begin(), entries.end());
  std::vector<IndexEntry> e;
  for (const auto& p : entries) e.push_back({static_cast<double>(p.first), "", p.second});
  write_index(file, 6, 1, e);
}

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A coverage of arcs (or of polygons, the first the outside one) with
// OBJECT__ID and CODE, its OBJECT__ID index when asked.
inline void write_arcs(const fs::path& cover, const std::vector<Feature>& features, bool indexed, int cls = 2) {
  std::string text = "COVERAGE\n";
  for (size_t k = 0; k < features.size(); ++k) {
    std::string n = std::to_string(k + 1), x = std::to_string(k * 2);
    if (cls == 3)
      text += k == 0 ? "PAL 0 0 100 100\nEND\n" : "PAL " + x + " 0 " + x + " 1\n" + n + " 0 0\nEND\n";
    else
      text += "ARC " + n + " 0 0 0 0\n0 0\n1 1\nEND\n";
  }
  text += std::string("TABLE ") + (cls == 3 ? ".PAT" : ".AAT") + "\nITEM OBJECT__ID 8 12 6 0\nITEM CODE 4 5 5 0\n";
  std::vector<std::pair<int, int>> entries;
  for (size_t k = 0; k < features.size(); ++k) {
    text += "ROW " + std::to_string(features[k].key) + "|" + std::to_string(features[k].code) + "\n";
    entries.push_back({features[k].key, static_cast<int>(k) + 1});
  }
  fs::remove_all(cover);
  fs::create_directories(cover.parent_path());
  load(text, cover);
  std::string table = upper(cover.filename().string()) + (cls == 3 ? ".PAT" : ".AAT");
  if (indexed) write_keys_index(cover / table / "x1.idx", entries);
}

// Tiled library LIBRARY of MIRREN database DATABASE with the given layers
// over the tiles (INDEX records 2 onward are tiles 1 onward), each layer
// with its cross-tile index.
inline fs::path make_tiled_layers(Libraries& libs, const std::string& database, const std::string& library,
                           const std::vector<std::string>& layers, const Tiles& tiles, int cls = 2) {
  fs::path lib = libs.tiled(database, library, layers);
  std::string index =
      "COVERAGE\nBND 0 0 100 50\nLAB 1 2 25 12\nTABLE .PAT\nITEM AREA 8 18 6 5\nITEM LOCATION 64 64 2 0\n"
      "ITEM INDEX-ID 8 12 4 0\n";
  for (const std::string& l : layers) index += "ITEM " + l + " 1 1 2 0\n";
  index += "ROW 0||0" + std::string(layers.size(), '|') + "\n";
  std::vector<std::pair<int, int>> all;
  for (size_t t = 0; t < tiles.size(); ++t) {
    std::string n = std::to_string(t + 1), flags;
    for (size_t k = 0; k < layers.size(); ++k) flags += "|P";
    index += "ROW 1|" + (lib / ("tile_" + n)).string() + "|" + n + flags + "\n";
    for (const std::string& l : layers) write_arcs(lib / ("tile_" + n) / l, tiles[t], true, cls);
    for (const Feature& f : tiles[t]) all.push_back({f.key, static_cast<int>(t) + 2});
  }
  fs::remove_all(lib / "index");
  load(index, lib / "index");
  for (const std::string& l : layers) {
    write_arcs(lib / l, {{1, 0}}, false, cls);
    write_keys_index(lib / l / (upper(l) + (cls == 3 ? ".PAT" : ".AAT")) / "x1.idx", all);
  }
  return lib;
}

// A lock service of a MIRREN database that grants every lock and counts
// those held.
struct TableLocks : MirrenLockService {
  int held = 0, next = 0;
  int connect(const std::string&) override { return 0; }
  int disconnect(const std::string&) override { return 0; }
  int lock(const std::string&, int, const std::string&, const std::string&, int& channel) override {
    ++held;
    channel = ++next;
    return 0;
  }
  int query(int, std::string& database, int& mode, std::string& path, std::string& layer) override {
    database = "mdb", mode = 0, path.clear(), layer.clear();
    return 0;
  }
  int release(int) override {
    --held;
    return 0;
  }
};

// The single table PARCELS of MIRREN database "mdb" (library "mlib",
// workspace "base"), keys 30, 10, 20, 10 in records 1 to 4 with their
// OBJECT__ID index: its locator path.
inline std::string make_parcels(Libraries& libs) {
  fs::path loc = libs.root.path() / "mdb-location";
  testsupport::write_file(libs.root.path() / "home" / "mirren" / "mdb",
                          "LOCATION " + loc.string() + "\nNODE here\nDATABASE# 1\n");
  fs::path ws = loc / "mlib" / "tavotabs" / "1" / "base";
  fs::create_directories(ws);
  load("TABLE PARCELS\nITEM OBJECT__ID 8 12 6 0\nITEM CODE 4 5 5 0\nROW 30|1\nROW 10|2\nROW 20|3\nROW 10|4\n", ws);
  write_keys_index(ws / "PARCELS" / "x1.idx", {{30, 1}, {10, 2}, {20, 3}, {10, 4}});
  return "mdb@mlib@base!qor!parcels";
}

}  // namespace libfix
