// GRIDFLOAT and GRIDASCII of a float grid (4000 x 4000 by default) to a new
// output, run through qor as a user runs them (the output staged under a
// hidden name and renamed when whole), side by side with gdal_translate
// writing the same grid's cells as an EHdr float file and as an ASCII grid
// and, when a second build is named, with that build's commands. The runs
// alternate, one process at a time; each output is removed before its next
// run, so that every run writes a new one. Prints the best and median
// seconds of each side, gdal_translate's time over ours, and the machine's
// load; checks that GRIDFLOAT's cells are gdal_translate's.
// Usage: staged_outputs [N] [RUNS] [OTHER_BUILD_BIN]
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

namespace {

// A float grid of elevations with fractions, a few cells missing.
bool make_grid(const std::string& name, int n) {
  CellLyrDescription d = CellLyrDescriptionMake(2);
  double cs[2] = {30, 30}, box[4] = {500000, 4000000, 500000 + 30.0 * n, 4000000 + 30.0 * n};
  int h = CellLyrCreate(name.c_str(), 3, 1, &d, cs, box);
  if (h < 0 || PrivateWindowSet(h, box, cs, nullptr) != 0) return false;
  std::vector<uint32_t> row(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const uint64_t k = (static_cast<uint64_t>(r) << 32 | static_cast<uint32_t>(c)) * 0x9E3779B97F4A7C15ULL;
      const float v = k % 211 == 0 ? MISSINGFLOAT : static_cast<float>(static_cast<double>(k >> 44) / 97.0 - 2000.0);
      row[static_cast<size_t>(c)] = std::bit_cast<uint32_t>(v);
    }
    if (PutWindowRow(h, r, row.data()) != 0) return false;
  }
  return CellLyrClose(h) == 0;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cells of two float files, each in the byte order its header names;
// a cell missing in both (each file's own NODATA) is the same.
bool same_floats(const fs::path& a, const fs::path& b) {
  struct Cells {
    std::vector<float> v;
    float nodata = 0;
  };
  auto read = [](const fs::path& flt) {
    Cells c;
    std::string bytes = slurp(flt);
    fs::path hdr = flt;
    hdr.replace_extension(".hdr");
    std::string head = slurp(hdr);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // The value after a keyword (its first word at the start of a line).
    auto value = [&](const std::string& key) {
      for (size_t at = head.find(key); at != std::string::npos; at = head.find(key, at + 1)) {
        if (at > 0 && head[at - 1] != '\n') continue;
        const size_t end = head.find_first_of(" \t", at);
        if (end == std::string::npos) break;
        const size_t word = head.find_first_not_of(" \t", end);
        if (word != std::string::npos) return head.substr(word, head.find_first_of(" \t\r\n", word) - word);
      }
      return std::string();
    };
    // BYTEORDER M or MSBFIRST: most significant byte first.
    const bool msb = value("byteorder").rfind('m', 0) == 0;
    if (msb != (std::endian::native == std::endian::big))
      for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
      }
    c.v.resize(bytes.size() / 4);
    std::memcpy(c.v.data(), bytes.data(), c.v.size() * 4);
    c.nodata = std::strtof(value("nodata").c_str(), nullptr);
    return c;
  };
  const Cells x = read(a), y = read(b);
  if (x.v.empty() || x.v.size() != y.v.size()) return false;
  for (size_t i = 0; i < x.v.size(); ++i)
    if (std::bit_cast<uint32_t>(x.v[i]) != std::bit_cast<uint32_t>(y.v[i]) &&
        !(x.v[i] == x.nodata && y.v[i] == y.nodata))
      return false;
  return true;
}

// One work of one side: its command line and the outputs it writes.
struct Work {
  std::string work, name;
  std::vector<std::string> argv;
  std::vector<std::string> outputs;  // removed before each run
  bool ours;
  bench::Side runs;
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string own_bin = fs::canonical(fs::path("/proc/self/exe")).parent_path().string();
  const std::string other_bin = argc > 3 ? argv[3] : "";
  if (!bench::run("command -v gdal_translate")) {
    std::printf("gdal_translate (gdal-bin) is the peer of this benchmark: not installed\n");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("staged_outputs_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string grid = (dir / "elev").string(), cells = grid + "/value.bil";
  GridIOInit();
  if (!make_grid(grid, n)) {
    std::fprintf(stderr, "staged_outputs: cannot make the grid\n");
    return 1;
  }
  auto at = [&](const std::string& f) { return (dir / f).string(); };
  std::vector<Work> works;
  auto commands = [&](const std::string& bin, const std::string& name, const std::string& tag) {
    works.push_back({"GRIDFLOAT", name, {bin + "/qor", "kestrel", "gridfloat", grid, at(tag + ".flt")},
                     {at(tag + ".flt"), at(tag + ".hdr")}, true, {}});
    works.push_back({"GRIDASCII", name, {bin + "/qor", "kestrel", "gridascii", grid, at(tag + ".asc")},
                     {at(tag + ".asc")}, true, {}});
  };
  commands(own_bin, "kestrel", "ours");
  if (!other_bin.empty()) commands(other_bin, "other build", "other");
  works.push_back({"GRIDFLOAT", "gdal_translate",
                   {"gdal_translate", "-q", "-of", "EHdr", "-ot", "Float32", cells, at("gdal.flt")},
                   {at("gdal.flt"), at("gdal.hdr"), at("gdal.prj"), at("gdal.flt.aux.xml")}, false, {}});
  works.push_back({"GRIDASCII", "gdal_translate", {"gdal_translate", "-q", "-of", "AAIGrid", cells, at("gdal.asc")},
                   {at("gdal.asc"), at("gdal.prj"), at("gdal.asc.aux.xml")}, false, {}});

  const std::string load_before = bench::load();
  for (int k = 0; k < runs; ++k)
    for (Work& w : works) {
      std::error_code ec;
      for (const std::string& f : w.outputs) fs::remove(f, ec);
      w.runs.add(bench::measure(w.argv, "", dir.string()));
    }
  const bool same = same_floats(at("ours.flt"), at("gdal.flt"));

  std::printf("%d x %d float cells to a new output, %d alternating runs; load before %s, after %s\n", n, n, runs,
              load_before.c_str(), bench::load().c_str());
  bool failed = !same;
  for (const char* name : {"GRIDFLOAT", "GRIDASCII"}) {
    const Work* peer = nullptr;
    for (const Work& w : works)
      if (w.work == name && !w.ours) peer = &w;
    for (const Work& w : works)
      if (w.work == name && w.ours) {
        bench::print_sides(std::string(name) + ", " + w.name, w.runs, peer->runs);
        failed = failed || w.runs.failed || peer->runs.failed;
      }
  }
  std::printf("(peer: gdal_translate; ratio: its time over ours, the goal 2 or more)\n");
  std::printf("GRIDFLOAT cells %s gdal_translate's\n", same ? "same as" : "DIFFER from");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failed ? 1 : 0;
}
