// Fixtures of the ADRG tests: ADRG sets written by GDAL from generated
// rasters, hand-made record files, and small file helpers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace adrgtest {

namespace fs = std::filesystem;

// One record: a leader, a one-entry directory and the field area as given.
inline std::string record(const std::string& area) {
  char entry[16];
  std::snprintf(entry, sizeof entry, "001%05zu0000", area.size());
  const std::string dir = std::string(entry) + "\x1e";
  char leader[40];
  std::snprintf(leader, sizeof leader, "%05zu D     %05zu   5403", 24 + dir.size() + area.size(), 24 + dir.size());
  return std::string(leader, 24) + dir + area;
}

inline std::string pad(std::string s, size_t n, char c = ' ') {
  s.resize(n, c);
  return s;
}

// Pixel value of band b at (row, col) of the generated rasters.
inline uint8_t pixel(int b, int r, int c) { return static_cast<uint8_t>((c * 7 + r * 3 + b * 50) % 256); }

// A 3-band byte raster (.bsq and .hdr) of rows x cols in EPSG:4326 with the
// upper-left corner at (lon, lat) and the given pixel sizes in degrees.
inline void write_raster(const fs::path& dir, int rows, int cols, double lon, double lat, double dx, double dy) {
  std::string b;
  for (int band = 0; band < 3; ++band)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) b.push_back(static_cast<char>(pixel(band, r, c)));
  testsupport::write_file(dir / "src.bsq", b);
  char hdr[512];
  std::snprintf(hdr, sizeof hdr,
                "BYTEORDER I\nLAYOUT BSQ\nNROWS %d\nNCOLS %d\nNBANDS 3\nNBITS 8\nULXMAP %.12f\nULYMAP %.12f\n"
                "XDIM %.12f\nYDIM %.12f\n",
                rows, cols, lon + dx / 2, lat - dy / 2, dx, dy);
  testsupport::write_file(dir / "src.hdr", hdr);
}

// GDAL's ADRG set ABCDEF01.GEN / ABCDEF01.IMG / TRANSH01.THF of that raster.
inline bool gdal_adrg(const fs::path& dir, int rows, int cols, double lon, double lat, double dx, double dy) {
  write_raster(dir, rows, cols, lon, lat, dx, dy);
  const auto r = testsupport::run({testsupport::tool_path("gdal_translate"), "-q", "-a_srs", "EPSG:4326", "-of",
                                   "ADRG", "src.bsq", "ABCDEF01.GEN"},
                                  dir);
  return r.exit_code == 0 && fs::exists(dir / "ABCDEF01.IMG");
}

// gdalinfo's per-band checksums of a file.
inline std::vector<std::string> checksums(const fs::path& file) {
  const auto r = testsupport::run({testsupport::tool_path("gdalinfo"), "-checksum", file.string()}, file.parent_path());
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = r.out.find("Checksum=", at)) != std::string::npos) {
    const size_t end = r.out.find('\n', at);
    out.push_back(r.out.substr(at, end - at));
    at = end;
  }
  return out;
}

}  // namespace adrgtest
