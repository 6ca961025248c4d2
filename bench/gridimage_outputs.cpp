// Runs GRIDIMAGE on generated integer grids (1000 x 1000 and 4000 x 4000 by
// default) to TIFF, ERDAS and IMAGINE and prints megabytes of grid cells
// per second, next to gdal_translate converting the grid's cells file the
// same way when it is installed (IMAGINE with its statistics, -stats). Then
// GRIDIMAGE to IMAGINE as whole processes (qor kestrel GRIDIMAGE) beside
// gdal_translate, alternating, best and median of the runs with the peak
// memory of each side (and another build's qor with --also, its kestrel
// beside it, its output compared).
//   gridimage_outputs [N]... [--runs R] [--also QOR]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "convert/gridimage.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double seconds(const std::function<int()>& f, int& rc) {
  auto t0 = clock_type::now();
  rc = f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Cells 0 .. 4999: a 16-bit image.
bool make_grid(const std::string& name, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(1);
  double cs[2] = {10, 10}, box[4] = {0, 0, 10.0 * n, 10.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) row[static_cast<size_t>(c)] = static_cast<uint32_t>((r * 7 + c * 3) % 5000);
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

// True when the two files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  return std::system(("cmp -s " + a.string() + " " + b.string()).c_str()) == 0;
}


// The in-process conversions and the whole-process runs of one size;
// false when one failed.
bool one_size(int n, int runs, const std::string& also, const fs::path& dir) {
  const bool gdal = std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
  const double megabytes = double(n) * n * 4 / 1e6;
  const std::string g = (dir / "g").string();
  if (!make_grid(g, n)) return false;
  std::printf("%d x %d integer cells (%.0f MB); megabytes of cells per second\n", n, n, megabytes);
  std::printf("%-8s %10s %14s\n", "output", "kestrel", "gdal_translate");
  struct Step {
    const char* name;
    int type;
    std::string out;
    std::string theirs;
  } steps[] = {
      {"TIFF", 7, (dir / "g.tif").string(),
       "gdal_translate -q -ot UInt16 -of GTiff " + g + "/value.bil " + (dir / "g_gdal.tif").string()},
      {"ERDAS", 3, (dir / "g.gis").string(),
       "gdal_translate -q -ot Int16 -of LAN " + g + "/value.bil " + (dir / "g_gdal.gis").string()},
      {"IMAGINE", 12, (dir / "g.img").string(),
       "gdal_translate -q -ot UInt16 -of HFA -stats " + g + "/value.bil " + (dir / "g_gdal.img").string()},
  };
  for (auto& s : steps) {
    char out[512];
    std::snprintf(out, sizeof out, "%s", s.out.c_str());
    int rc = 0;
    const double t = seconds([&] { return CellLyrImage(g.c_str(), "", out, s.type, 0); }, rc);
    if (rc != 1) {
      std::printf("%s failed\n", s.name);
      return false;
    }
    double tg = 0;
    if (gdal) tg = seconds([&] { return std::system(s.theirs.c_str()); }, rc);
    if (gdal && rc == 0)
      std::printf("%-8s %10.1f %14.1f\n", s.name, megabytes / t, megabytes / tg);
    else
      std::printf("%-8s %10.1f %14s\n", s.name, megabytes / t, "-");
  }
  // GRIDIMAGE to IMAGINE, whole processes.
  const std::string qor = (fs::read_symlink("/proc/self/exe").parent_path() / "qor").string();
  // Run in the grid's folder, started directly as the peer is (no shell).
  auto ours = [&](const std::string& program, const char* name) {
    return std::vector<std::string>{program, "kestrel", "GRIDIMAGE", "g", "", name, "IMAGINE"};
  };
  const std::vector<std::string> theirs{"gdal_translate", "-q", "-ot", "UInt16", "-of", "HFA", "-stats",
                                        g + "/value.bil", (dir / "p_gdal.img").string()};
  bench::Side own, peer, earlier;
  for (int r = 0; r < runs; ++r) {
    fs::remove(dir / "p.img");
    fs::remove(dir / "q.img");
    fs::remove(dir / "p_gdal.img");
    fs::remove(dir / "p_gdal.img.aux.xml");
    own.add(bench::measure(ours(qor, "p.img"), "", dir.string()));
    if (gdal) peer.add(bench::measure(theirs));
    if (!also.empty()) earlier.add(bench::measure(ours(also, "q.img"), "", dir.string()));
  }
  const std::string what = std::to_string(n) + "^2 IMAGINE, process";
  if (gdal) bench::print_sides(what, own, peer);
  else std::printf("%-28s ours %8.4f s (median %8.4f, %6.1f MB)\n", what.c_str(), own.best(), own.median(), own.peak_mb);
  bool ok = !own.failed && !earlier.failed;
  if (!also.empty()) {
    if (gdal) bench::print_sides(std::to_string(n) + "^2, " + also, earlier, peer);
    const bool same = same_bytes(dir / "p.img", dir / "q.img");
    std::printf("%-28s the two builds wrote %s\n", "", same ? "the same bytes" : "DIFFERENT bytes");
    ok = ok && same;
  }
  fs::remove_all(dir / "g");
  for (const char* f : {"g.tif", "g.gis", "g.img", "g_gdal.tif", "g_gdal.gis", "g_gdal.img", "p.img", "q.img"})
    fs::remove(dir / f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int runs = 5;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else if (argv[i][0] != '-' && std::atoi(argv[i]) > 0) sizes.push_back(std::atoi(argv[i]));
    else {
      std::fprintf(stderr, "usage: gridimage_outputs [N]... [--runs R] [--also QOR]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 4000};
  if (runs < 1) return 2;
  fs::path dir = fs::temp_directory_path() / ("gridimage_bench_" + std::to_string(getpid()));
  GridIOInit();
  std::printf("load %s\n", bench::load().c_str());
  bool ok = true;
  for (int n : sizes) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    ok = one_size(n, runs, also, dir) && ok;
  }
  std::printf("load %s\n", bench::load().c_str());
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
