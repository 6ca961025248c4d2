// Whole processes rasterising the 95 printable ASCII glyphs of a Type 1
// font (NimbusSans-Regular) and a TrueType font (DejaVu Sans) at 12, 48 and
// 200 pixels an em: `glyph_dump bitmap` beside FreeType's monochrome
// renderer in a process of its own (ft_glyph_dump, built when FreeType is
// installed), alternating the two and keeping the best of the runs; also
// the start-up of glyph_dump and qor alone (a usage message).
//   glyph_process [--runs N] [--also GLYPH_DUMP]   (another build's
//                                                  glyph_dump, run beside)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "type1_codes.h"

extern char** environ;

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// Seconds one run of the program takes, output discarded; -1 on a failure
// (an exit status other than `expect`).
double run(const std::vector<std::string>& args, int expect = 0) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = clock_type::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != expect) return -1;
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

struct Side {
  std::string label;
  std::vector<std::string> args;
  int expect = 0;
  double best = 1e30;
};

// Runs the sides in turn, `runs` rounds, keeping each side's best.
bool race(std::vector<Side>& sides, int runs) {
  for (int r = 0; r < runs; ++r)
    for (Side& s : sides) {
      const double t = run(s.args, s.expect);
      if (t < 0) {
        std::fprintf(stderr, "glyph_process: %s failed\n", s.args[0].c_str());
        return false;
      }
      s.best = std::min(s.best, t);
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else {
      std::fprintf(stderr, "usage: glyph_process [--runs N] [--also GLYPH_DUMP]\n");
      return 2;
    }
  }
  if (runs < 1) return 2;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string own = (bin / "glyph_dump").string(), peer = (bin / "ft_glyph_dump").string();
  const bool have_peer = fs::exists(peer);
  if (!have_peer) std::printf("ft_glyph_dump not built (FreeType not installed): no peer\n");
  // The ASCII codes, and for Type 1 fonts the engine's identifiers of the
  // same glyph names.
  std::vector<std::string> codes, t1_codes;
  for (int c = 32; c <= 126; ++c) codes.push_back(std::to_string(c));
  for (const auto& glyph : ascii_type1_glyphs()) t1_codes.push_back(std::to_string(glyph.first));
  const char* const fonts[2] = {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::printf("95 glyphs a process, best of %d runs, milliseconds; ratio = FreeType time / ours\n", runs);
  std::printf("%-24s %5s %10s %10s %7s%s\n", "font", "ppem", "glyph_dump", "FreeType", "ratio",
              also.empty() ? "" : "  also");
  for (const char* font : fonts) {
    if (!fs::exists(font)) {
      std::printf("%s not installed\n", font);
      continue;
    }
    for (int ppem : {12, 48, 200}) {
      std::vector<Side> sides;
      auto side = [&](const std::string& label, const std::string& program) {
        Side s{label, {program, "bitmap", font, std::to_string(ppem)}};
        const bool type1 = fs::path(font).extension() == ".t1";
        if (program == peer) s.args.erase(s.args.begin() + 1);
        const std::vector<std::string>& c = type1 && program != peer ? t1_codes : codes;
        s.args.insert(s.args.end(), c.begin(), c.end());
        sides.push_back(s);
      };
      side("own", own);
      if (have_peer) side("peer", peer);
      if (!also.empty()) side("also", also);
      if (!race(sides, runs)) return 1;
      const double o = sides[0].best, p = have_peer ? sides[1].best : 0;
      std::printf("%-24s %5d %10.2f %10.2f %7.2f", fs::path(font).stem().c_str(), ppem, o * 1e3, p * 1e3,
                  have_peer ? p / o : 0.0);
      if (!also.empty()) std::printf("  %.2f", sides.back().best * 1e3);
      std::printf("\n");
    }
  }
  // Start-up alone: each program prints its usage and ends.
  std::vector<Side> start{{"glyph_dump", {own}, 2}, {"qor", {(bin / "qor").string()}, 5}};
  if (!also.empty()) start.push_back({"also", {also}, 2});
  if (!race(start, runs)) return 1;
  for (const Side& s : start) std::printf("start-up of %-10s %.2f ms\n", s.label.c_str(), s.best * 1e3);
  return 0;
}
