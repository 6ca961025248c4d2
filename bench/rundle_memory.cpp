// Peak memory of rundle (qor rundle) on generated line coverages of 10 000,
// 100 000 and 1 000 000 arcs by default (each arc 2 to 6 points, its ACODE
// row and one TYPE5 row): prints seconds, the peak of the whole run and the
// growth of the peak from one size to the next, with the machine's load;
// with --also QOR another build's qor runs beside, its files compared.
//   rundle_memory [--arcs N]... [--also QOR]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "vkfeat/fixtures.h"

namespace fs = std::filesystem;

namespace {

// The line coverage of `arcs` arcs in the fixture text form.
std::string coverage(long arcs) {
  std::string t = "COVERAGE DOUBLE\n";
  char line[256];
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ARC %ld 0 0 0 0\n", i + 1);
    t += line;
    const double x = -86.5 + (i % 1000) * 0.001, y = 32.25 + (i / 1000) * 0.001;
    for (long k = 0; k < 2 + i % 5; ++k) {
      std::snprintf(line, sizeof line, "%.7f %.7f\n", x + k * 0.0001, y + k * 0.0001);
      t += line;
    }
    t += "END\n";
  }
  t += 
      "TABLE .ACODE\n"
      "ITEM LINES-ID 4 5 5 0 1\n"
      "ITEM RT 1 1 2 0 5\n"
      "ITEM VERSION 4 4 2 0 6\n"
      "ITEM TLID 10 10 2 0 10\n"
      "ITEM SIDE1 1 1 2 0 20\n"
      "ITEM SOURCE 1 1 2 0 21\n"
      "ITEM FEDIRP 2 2 2 0 22\n"
      "ITEM FENAME 30 30 2 0 24\n"
      "ITEM FETYPE 4 4 2 0 54\n"
      "ITEM FEDIRS 2 2 2 0 58\n"
      "ITEM CFCC 3 3 2 0 60\n"
      "ITEM FRADDL 11 11 2 0 63\n"
      "ITEM TOADDL 11 11 2 0 74\n"
      "ITEM FRADDR 11 11 2 0 85\n"
      "ITEM TOADDR 11 11 2 0 96\n"
      "ITEM FRIADDL 1 1 2 0 107\n"
      "ITEM TOIADDL 1 1 2 0 108\n"
      "ITEM FRIADDR 1 1 2 0 109\n"
      "ITEM TOIADDR 1 1 2 0 110\n"
      "ITEM ZIPL 5 5 2 0 111\n"
      "ITEM ZIPR 5 5 2 0 116\n"
      "ITEM FAIRL 5 5 2 0 121\n"
      "ITEM FAIRR 5 5 2 0 126\n"
      "ITEM TRUSTL 1 1 2 0 131\n"
      "ITEM TRUSTR 1 1 2 0 132\n"
      "ITEM CENBBSEL 1 1 2 0 133\n"
      "ITEM BBSPPART 1 1 2 0 134\n"
      "ITEM STATEL 2 2 2 0 135\n"
      "ITEM STATER 2 2 2 0 137\n"
      "ITEM COUNTYL 3 3 2 0 139\n"
      "ITEM COUNTYR 3 3 2 0 142\n"
      "ITEM FMCDL 5 5 2 0 145\n"
      "ITEM FMCDR 5 5 2 0 150\n"
      "ITEM FSMCDL 5 5 2 0 155\n"
      "ITEM FSMCDR 5 5 2 0 160\n"
      "ITEM FPLL 5 5 2 0 165\n"
      "ITEM FPLR 5 5 2 0 170\n"
      "ITEM CTBNAL 6 6 2 0 175\n"
      "ITEM CTBNAR 6 6 2 0 181\n"
      "ITEM BLKL 4 4 2 0 187\n"
      "ITEM BLKR 4 4 2 0 191\n"
      "ITEM FRLONG 10 10 2 0 195\n"
      "ITEM FRLAT 9 9 2 0 205\n"
      "ITEM TOLONG 10 10 2 0 214\n"
      "ITEM TOLAT 9 9 2 0 224\n";
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ROW %ld|1|0005|%10ld||A||Main|St||A41|||||||||36104|36104|||||||01|01|101|101\n",
                  i + 1, i + 1);
    t += line;
  }
  t += 
      "TABLE .TYPE5\n"
      "ITEM RT 1 1 2 0 1\n"
      "ITEM VERSION 4 4 2 0 2\n"
      "ITEM TLID 10 10 2 0 6\n"
      "ITEM RTSQ 3 3 2 0 16\n"
      "ITEM FILE 5 5 2 0 19\n"
      "ITEM FEAT 8 8 2 0 24\n"
      "ITEM FEDIRP 2 2 2 0 32\n"
      "ITEM FENAME 30 30 2 0 34\n"
      "ITEM FETYPE 4 4 2 0 64\n"
      "ITEM FEDIRS 2 2 2 0 68\n";
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ROW 5|0005|%10ld||01101|||Main|St\n", i + 1);
    t += line;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--arcs") == 0 && i + 1 < argc) sizes.push_back(std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else {
      std::fprintf(stderr, "usage: rundle_memory [--arcs N]... [--also QOR]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("rundle_memory." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("load %s\n", bench::load().c_str());
  int rc = 0;
  double last = 0, last_also = 0;
  for (long n : sizes) {
    fs::remove_all(dir / "lines");
    std::string err;
    if (feat_load_text(coverage(n), (dir / "lines").string(), err) != 0) {
      std::fprintf(stderr, "rundle_memory: %s\n", err.c_str());
      rc = 1;
      break;
    }
    auto run = [&](const std::string& qor, const char* out) {
      return bench::measure({"sh", "-c", "cd " + dir.string() + " && exec " + qor + " rundle rundle " + out + " lines"});
    };
    const bench::Run ours = run((bin / "qor").string(), "a");
    std::printf("%8ld arcs  rundle %7.3f s  peak %7.1f MB", n, ours.seconds, ours.peak_mb);
    if (last > 0) std::printf(" (x%.2f)", ours.peak_mb / last);
    last = ours.peak_mb;
    if (ours.seconds < 0) rc = 1;
    if (!also.empty()) {
      const bench::Run other = run(also, "b");
      std::printf("  | %s %7.3f s  peak %7.1f MB", also.c_str(), other.seconds, other.peak_mb);
      if (last_also > 0) std::printf(" (x%.2f)", other.peak_mb / last_also);
      last_also = other.peak_mb;
      bool same = true;
      for (const char* t : {"1", "2", "4", "5"})
        same = same && bench::run("cmp " + (dir / "a").string() + t + " " + (dir / "b").string() + t);
      std::printf("  files %s", same ? "the same" : "DIFFERENT");
      if (!same) rc = 1;
    }
    std::printf("\n");
  }
  std::printf("load %s\n", bench::load().c_str());
  fs::remove_all(dir);
  return rc;
}
