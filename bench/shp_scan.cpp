// Scans a shape file of square polygons through a shape-file layer, once
// with a query and once with a box search, and prints features per second
// beside `ogrinfo -q -al -geom=NO -fields=NO` with the same -where and -spat
// on the same file when ogrinfo is installed. Then the box search as whole
// processes: layerscript listing the selected features beside ogrinfo,
// alternating, best of the runs (and another build's layerscript with
// --also).
//   shp_scan [--count N] [--runs R] [--also LAYERSCRIPT]
//                          (200 000 polygons and 5 runs by default)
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

#include "layers/dispatch.h"
#include "layers/layer_table.h"
#include "shape_squares.h"
#include "vkshape/shapeio.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// Features of one scan of layer P, and the seconds it took.
long scan(double& seconds) {
  auto t0 = clock_type::now();
  int cursor = -1, feature = 0;
  long n = 0;
  if (lyr_open("P", {}, cursor) != 0) return -1;
  for (int rc = lyr_first(cursor, feature); rc == 0; rc = lyr_next(cursor, feature)) ++n;
  lyr_close(cursor);
  seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
  return n;
}

// Seconds a program takes with the given arguments (output discarded), or
// -1 when it fails.
double peer(const std::vector<std::string>& args) {
  std::fflush(stdout);
  auto t0 = clock_type::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void report(const char* what, long count, long selected, double own, double other) {
  std::printf("%-12s %ld features (%ld selected)  %.3f s  %.0f features/s", what, count, selected, own, count / own);
  if (other > 0) std::printf("  | ogrinfo %.3f s  %.0f features/s  ratio %.2f", other, count / other, other / own);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  long count = 200000;
  int runs = 5;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) count = std::atol(argv[++i]);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else {
      std::fprintf(stderr, "usage: shp_scan [--count N] [--runs R] [--also LAYERSCRIPT]\n");
      return 2;
    }
  }
  if (count < 1 || runs < 1) return 2;
  const fs::path dir = fs::temp_directory_path() / ("shp_scan." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "squares.shp").string();
  if (!bench::square_shapes(path, count)) {
    std::fprintf(stderr, "shp_scan: cannot write %s\n", path.c_str());
    fs::remove_all(dir);
    return 1;
  }
  lyr_init();
  int rc = lyr_define("P", SOURCE_SHAPE, path.c_str(), "", "POLYGON");
  double own = 0;
  lyr_set_query("P", "AREA GT 1000");
  const long queried = rc == 0 ? scan(own) : -1;
  const double q_peer = peer({"ogrinfo", "-q", "-al", "-geom=NO", "-fields=NO", "-where", "AREA > 1000", path});
  if (queried >= 0) report("query", count, queried, own, q_peer);
  lyr_set_query("P", "");
  // A box over a quarter of the rows.
  const double ymax = static_cast<double>(count / 1000) * 2.5;
  const double box[4] = {0, 0, 5000, ymax};
  lyr_set_search_shape("P", 7, 0, shape_make(4, 2, box));
  double own_box = 0;
  const long boxed = rc == 0 ? scan(own_box) : -1;
  const double b_peer = peer({"ogrinfo", "-q", "-al", "-geom=NO", "-fields=NO", "-spat", "0", "0", "5000",
                              std::to_string(ymax), path});
  if (boxed >= 0) report("box search", count, boxed, own_box, b_peer);
  lyr_term();
  // The box search as whole processes.
  const std::string script = (dir / "box.txt").string();
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fprintf(f, "define P 2 %s POLYGON\nsearch P 7 0 box 0 0 5000 %.17g\nscan P\n", path.c_str(), ymax);
    std::fclose(f);
  }
  const std::string own_program = (fs::read_symlink("/proc/self/exe").parent_path() / "layerscript").string();
  const std::vector<std::string> ogr = {"ogrinfo", "-q", "-al", "-geom=NO", "-fields=NO", "-spat", "0", "0", "5000",
                                        std::to_string(ymax), path};
  double own_best = 1e30, peer_best = 1e30, also_best = 1e30;
  bool processes_ran = true;
  auto keep = [&](double& best, double t) {
    if (t < 0) processes_ran = false;
    else best = std::min(best, t);
  };
  for (int r = 0; r < runs && processes_ran; ++r) {
    keep(own_best, peer({own_program, script}));
    if (b_peer > 0) keep(peer_best, peer(ogr));
    if (!also.empty()) keep(also_best, peer({also, script}));
  }
  if (!processes_ran) {
    std::fprintf(stderr, "shp_scan: a whole-process run failed\n");
    fs::remove_all(dir);
    return 1;
  }
  std::printf("box search, whole process: layerscript %.3f s", own_best);
  if (b_peer > 0) std::printf("  | ogrinfo -spat %.3f s  ratio %.2f", peer_best, peer_best / own_best);
  if (!also.empty()) std::printf("  | %s %.3f s", also.c_str(), also_best);
  std::printf("\n");
  fs::remove_all(dir);
  return queried >= 0 && boxed >= 0 ? 0 : 1;
}
