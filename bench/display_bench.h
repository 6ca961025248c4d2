// Shared parts of the display benchmarks: a colour-mapped TIFF written by
// gdal_translate, a timed drawing on a 24-bit canvas, gdal_translate's
// expansion of the TIFF to RGB at the same size, and the report by scale.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "win32/win32_testing.h"

namespace display_bench {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// pal.tif in `dir`: n x n 8-bit values with a 256-entry colour map; with
// `georef` placed at (0, n) - (n, 0).
inline bool make_image(const fs::path& dir, int n, bool georef) {
  const fs::path pgm = dir / "idx.pgm";
  std::FILE* f = std::fopen(pgm.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%d %d\n255\n", n, n);
  std::vector<unsigned char> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = static_cast<unsigned char>((r / 9 + c / 13 + ((r * c) & 3)) & 0xFF);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  std::FILE* v = std::fopen((dir / "pal.vrt").c_str(), "w");
  if (!v) return false;
  std::fprintf(v, "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
               "<ColorInterp>Palette</ColorInterp><ColorTable>", n, n);
  for (int i = 0; i < 256; ++i)
    std::fprintf(v, "<Entry c1=\"%d\" c2=\"%d\" c3=\"%d\" c4=\"255\"/>", i, (i * 7) & 255, 255 - i);
  std::fprintf(v, "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"1\">idx.pgm</SourceFilename>"
               "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n");
  std::fclose(v);
  const std::string place = georef ? " -a_ullr 0 " + std::to_string(n) + " " + std::to_string(n) + " 0" : "";
  const std::string cmd = "cd '" + dir.string() + "' && gdal_translate -q -of GTiff" + place + " pal.vrt pal.tif";
  return std::system(cmd.c_str()) == 0;
}

// Seconds of draw(w) on a w x w 24-bit canvas, or -1 when it did not give 1.
inline double draw_seconds(int w, const std::function<int(int)>& draw) {
  WNDCLASS wc{};
  wc.lpszClassName = "DisplayBench";
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
  RegisterClass(&wc);
  HWND win = CreateWindowEx(0, "DisplayBench", "Image", WS_POPUP | WS_VISIBLE, 0, 0, w, w, nullptr, nullptr,
                            nullptr, nullptr);
  display::set_display_depth(24);
  display::create_canvas_object(win, 1, 0, 0);
  display::select_canvas(1);
  display::set_color_device(display::kScreenColorDevice);
  const auto t0 = clock_type::now();
  const int r = draw(w);
  const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
  display::destroy_canvas_object(win);
  return r == 1 ? s : -1;
}

inline double peer_seconds(const fs::path& dir, int w) {
  const std::string cmd = "cd '" + dir.string() + "' && gdal_translate -q -of ENVI -expand rgb -r near -outsize " +
                          std::to_string(w) + " " + std::to_string(w) + " pal.tif peer.raw";
  const auto t0 = clock_type::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
  return rc == 0 ? s : -1;
}

// The benchmark's main: size from argv[1] (default 4000), a fresh directory
// prepared by `make`, then per scale our drawing beside the peer's.
inline int run(const char* name, int argc, char** argv, std::initializer_list<double> scales,
               const std::function<bool(const fs::path&, int)>& make,
               const std::function<int(const fs::path&, int, double)>& draw) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  if (n < 16 || n > 20000) {
    std::fprintf(stderr, "%s: the size must be 16 to 20000\n", name);
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / (std::string(name) + "_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  if (!make(dir, n)) {
    std::fprintf(stderr, "%s: cannot make the image (gdal_translate needed)\n", name);
    fs::remove_all(dir);
    return 1;
  }
  int status = 0;
  for (double scale : scales) {
    const int w = static_cast<int>(n * scale + 0.5);
    const double ours = draw_seconds(w, [&](int width) { return draw(dir, width, scale); });
    const double peer = peer_seconds(dir, w);
    if (ours <= 0 || peer <= 0) {
      std::fprintf(stderr, "%s: a run failed at scale %g\n", name, scale);
      status = 1;
      continue;
    }
    const double px = static_cast<double>(w) * w;
    std::printf("scale %-5g %8.1f Mpixel/s drawn, gdal_translate %8.1f Mpixel/s, ratio %.2f\n", scale, px / ours / 1e6,
                px / peer / 1e6, peer / ours);
  }
  fs::remove_all(dir);
  return status;
}

}  // namespace display_bench
