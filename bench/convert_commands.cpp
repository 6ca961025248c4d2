// Runs GRIDASCII, ASCIIGRID, GRIDFLOAT and FLOATGRID on generated float and
// integer grids (4000 x 4000 by default) and prints cells per second, next
// to gdal_translate doing the same conversion when it is installed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// Runs a conversion between two clock readings and passes its return code back through rc. For
// each cell type, main has make_grid write a source grid, then walks a table of four steps, timing
// our call and, where gdal_translate is found, its command line. The steps depend on their order:
// the first and third write the text and float files that the second and fourth read, on both
// sides. A failure of ours ends the program with 1.
double seconds(const std::function<int()>& f, int& rc) {
  auto t0 = clock_type::now();
  rc = f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Writes an n x n grid of 10-unit cells row by row, integers for type 1 and floats otherwise. Any
// failing call gives false.
bool make_grid(const std::string& name, int type, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(type);
  double cs[2] = {10, 10}, box[4] = {0, 0, 10.0 * n, 10.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  // One buffer of 32-bit words serves both cell types.
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // A repeating pattern within 0 to 4999: row 2, column 5 gives 14 + 15 = 29.
      if (type == 1) row[static_cast<size_t>(c)] = static_cast<uint32_t>((r * 7 + c * 3) % 5000);
      else {
        float v = static_cast<float>(r) * 0.37f + static_cast<float>(c) * 1.13f;
        // Copies the float's bits unchanged; an assignment would convert the value to an integer.
        std::memcpy(&row[static_cast<size_t>(c)], &v, 4);
      }
    }
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 4000;
  // The process id keeps runs at the same time in separate folders.
  fs::path dir = fs::temp_directory_path() / ("convert_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool gdal = std::system("command -v gdal_translate >/dev/null 2>&1") == 0;
  // Multiplied as doubles because an int product would overflow for large n, such as 50000 x
  // 50000.
  const double cells = double(n) * n;
  const double none[4] = {0, 0, 0, 0};
  GridIOInit();
  std::printf("%d x %d cells; cells per second (millions)\n", n, n);
  std::printf("%-6s %-10s %10s %14s\n", "grid", "command", "kestrel", "gdal_translate");
  for (int type : {2, 1}) {
    const std::string tag = type == 1 ? "int" : "float";
    const std::string g = (dir / ("g" + tag)).string();
    if (!make_grid(g, type, n)) return 1;
    const std::string asc = g + ".asc", flt = g + ".flt";
    struct Step {
      const char* name;
      std::function<int()> ours;
      std::string theirs;
    } steps[] = {
        {"GRIDASCII", [&] { return GridToAscii(g.c_str(), asc.c_str(), 0, none, ""); },
         "gdal_translate -q -of AAIGrid " + g + "/value.bil " + g + "_gdal.asc"},
        {"ASCIIGRID", [&] { return AsciiToGrid(asc.c_str(), (g + "_a").c_str(), type, 0, none, ""); },
         "gdal_translate -q -of EHdr " + asc + " " + g + "_gdal_a.bil"},
        {"GRIDFLOAT", [&] { return GridToFloat(g.c_str(), flt.c_str(), 0, none, ""); },
         "gdal_translate -q -of EHdr -ot Float32 " + g + "/value.bil " + g + "_gdal.flt"},
        {"FLOATGRID", [&] { return FloatToGrid(flt.c_str(), (g + "_f").c_str(), 0, none, ""); },
         "gdal_translate -q -of EHdr " + flt + " " + g + "_gdal_f.bil"},
    };
    // The lambdas hold references to this pass's strings and type, so they must be run before the
    // pass ends.
    for (auto& s : steps) {
      int rc = 0;
      double t = seconds(s.ours, rc);
      if (rc != 0) {
        std::printf("%s failed: %d\n", s.name, rc);
        return 1;
      }
      double tg = 0;
      // rc now takes the peer's exit status. A failure there only prints a dash in its column and
      // the run goes on.
      if (gdal) tg = seconds([&] { return std::system(s.theirs.c_str()); }, rc);
      // With 16 million cells, half a second prints as 32.00.
      if (gdal && rc == 0) std::printf("%-6s %-10s %10.2f %14.2f\n", tag.c_str(), s.name, cells / t / 1e6, cells / tg / 1e6);
      else std::printf("%-6s %-10s %10.2f %14s\n", tag.c_str(), s.name, cells / t / 1e6, "-");
    }
  }
  fs::remove_all(dir);
  return 0;
}
