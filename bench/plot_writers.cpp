// One drawing (50,000 polylines of 20 points, 20,000 filled 12-point
// polygons, 10,000 short texts in a resident font) written through the
// metafile layer's entries as device-2 PostScript and as binary and
// clear-text CGM, and by libplot's PostScript and CGM plotters in the same
// forms when it is present: megabytes and primitives per second side by
// side.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "plot/metafile/metafile.h"
#include "mapcomp/layout.h"
#include "plot/shared/options.h"
#include "drawing/colour.h"

#ifdef HAVE_LIBPLOT
#include <plot.h>
#endif

namespace {

// The counts fix the shape of every primitive: a polyline holds 20 x, y pairs (40 numbers) and a
// polygon 12 (24 numbers). The writers pass these constants as point counts, so the generator must
// fill each vector to exactly that length.
constexpr int kLines = 50000, kLinePoints = 20, kPolygons = 20000, kPolygonPoints = 12, kTexts = 10000;
constexpr double kPage = 8.0;  // inches

using Clock = std::chrono::steady_clock;

struct Drawing {
  std::vector<std::vector<double>> lines, polygons;  // inches, x y pairs
  std::vector<std::pair<double, double>> texts;
};

// The fixed seed makes both writers and all three output forms draw the same picture, and repeated
// runs of one build draw it again.
Drawing make_drawing() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.5, kPage - 0.5), step(-0.05, 0.05);
  Drawing d;
  for (int i = 0; i < kLines; ++i) {
    std::vector<double> l;
    double x = at(rng), y = at(rng);
    // The point is appended before the step is added, so the first pair is the random start; the
    // step drawn after the twentieth point is discarded.
    for (int k = 0; k < kLinePoints; ++k, x += step(rng), y += step(rng)) l.insert(l.end(), {x, y});
    d.lines.push_back(std::move(l));
  }
  for (int i = 0; i < kPolygons; ++i) {
    std::vector<double> p;
    const double cx = at(rng), cy = at(rng);
    // Vertices lie 30 degrees apart on a circle of radius 0.1 inch. The first is not repeated at
    // the end, so the libplot side closes the path itself.
    for (int k = 0; k < kPolygonPoints; ++k) {
      const double a = k * 2 * M_PI / kPolygonPoints;
      p.insert(p.end(), {cx + 0.1 * std::cos(a), cy + 0.1 * std::sin(a)});
    }
    d.polygons.push_back(std::move(p));
  }
  for (int i = 0; i < kTexts; ++i) d.texts.emplace_back(at(rng), at(rng));
  return d;
}

// Needs the finished file on disk, since its size gives the megabytes (millions of bytes). The
// primitive count is fixed at 80,000, so a 2 second run prints 40000 primitives/s.
void report(const char* who, double seconds, const std::string& path) {
  const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double primitives = kLines + kPolygons + kTexts;
  std::printf("%-22s %8.3f s %8.1f MB %8.1f MB/s %10.0f primitives/s\n", who, seconds, mb, mb / seconds,
              primitives / seconds);
}

void ours(const Drawing& d, const std::string& path, int code, const char* who) {
  opt_reset();
  int status = 0;
  PGEEXT(0.0f, 0.0f, static_cast<float>(kPage), static_cast<float>(kPage));
  UPDMETA(code, path.data(), static_cast<int>(path.size()), status);
  int p[17] = {};
  float units = 0;
  UPDINI(p[0], p[1], units, p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15],
         p[16]);
  // Captures units by reference and truncates towards zero. It is usable only after UPDINI has
  // run: with units still 0, every coordinate would become 0.
  auto dev = [&](double v) { return static_cast<std::int32_t>(v * units); };
  std::int32_t line[3], fill[3];
  RGBCLR(200, 0, 0, 0, line, status);
  RGBCLR(0, 0, 200, 0, fill, status);
  int answer = 0;
  UPDFNT(0, answer);
  char text[320];
  // The buffer is blank-padded and has no terminating null; its size, 320, and the text length,
  // 10, are passed separately to UPDTXT.
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, "Label 1234", 10);
  std::vector<std::int32_t> pts;
  // Timing starts after page, font and colour setup, and covers conversion to device integers, the
  // drawing calls and UPDCLS.
  const auto t0 = Clock::now();
  UPDSLC(line);
  for (const auto& l : d.lines) {
    pts.clear();
    for (double v : l) pts.push_back(dev(v));
    UPDPLN(kLinePoints, pts.data());
  }
  for (const auto& g : d.polygons) {
    pts.clear();
    for (double v : g) pts.push_back(dev(v));
    // Set again for each polygon, so the measured time includes 20,000 fill colour calls, whereas
    // the line colour is set once.
    UPDSFC(fill);
    UPDPGN(kPolygonPoints, pts.data());
  }
  const float h = static_cast<float>(0.1 * units), zero = 0;
  for (const auto& [x, y] : d.texts) UPDTXT(text, 320, 10, 2, h, h, zero, zero, zero, line, dev(x), dev(y));
  UPDCLS();
  // The elapsed time is computed as an argument, before report runs, so the size lookup and
  // printing are not counted.
  report(who, std::chrono::duration<double>(Clock::now() - t0).count(), path);
}

#ifdef HAVE_LIBPLOT
// libplot's plotter of a type ("ps", "cgm"), with its CGM_ENCODING when given.
void libplot(const Drawing& d, const std::string& path, const char* type, const char* encoding, const char* who) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return;
  plPlotterParams* params = pl_newplparams();
  // Parameters must be set before pl_newpl_r, because a plotter takes them when it is created.
  pl_setplparam(params, "PAGESIZE", const_cast<char*>("letter"));
  if (encoding != nullptr) pl_setplparam(params, "CGM_ENCODING", const_cast<char*>(encoding));
  plPlotter* pl = pl_newpl_r(type, nullptr, out, stderr, params);
  const auto t0 = Clock::now();
  pl_openpl_r(pl);
  // Maps the 8 inch square to the plotter's display area, so coordinates go in as inches without
  // conversion.
  pl_fspace_r(pl, 0, 0, kPage, kPage);
  pl_pencolorname_r(pl, "red");
  pl_fontname_r(pl, "Times-Roman");
  pl_ffontsize_r(pl, 0.1);
  for (const auto& l : d.lines) {
    pl_fmove_r(pl, l[0], l[1]);
    for (size_t i = 2; i < l.size(); i += 2) pl_fcont_r(pl, l[i], l[i + 1]);
    pl_endpath_r(pl);
  }
  // Filling is switched on only after the polylines; otherwise those open paths would be filled
  // too.
  pl_filltype_r(pl, 1);
  pl_fillcolorname_r(pl, "blue");
  for (const auto& g : d.polygons) {
    pl_fmove_r(pl, g[0], g[1]);
    for (size_t i = 2; i < g.size(); i += 2) pl_fcont_r(pl, g[i], g[i + 1]);
    pl_closepath_r(pl);
    pl_endpath_r(pl);
  }
  pl_filltype_r(pl, 0);
  for (const auto& [x, y] : d.texts) {
    pl_fmove_r(pl, x, y);
    pl_alabel_r(pl, 'l', 'b', "Label 1234");
  }
  pl_closepl_r(pl);
  // The plotter is deleted before the stream is closed because it may still write output on
  // deletion; only after fclose is the file size final.
  pl_deletepl_r(pl);
  pl_deleteplparams(params);
  std::fclose(out);
  report(who, std::chrono::duration<double>(Clock::now() - t0).count(), path);
}
#endif

}  // namespace

int main() {
  const Drawing d = make_drawing();
  const std::string dir = std::filesystem::temp_directory_path().string();
  struct Form {
    int code;
    const char *ours, *type, *encoding, *peer, *suffix;
  } forms[] = {
      {2, "metafile layer (PS)", "ps", nullptr, "libplot PostScript", ".ps"},
      {6, "CGM driver (binary)", "cgm", "binary", "libplot CGM (binary)", ".cgm"},
      {5, "CGM driver (clear)", "cgm", "clear_text", "libplot CGM (clear)", ".txt"},
  };
  for (const Form& f : forms) {
    const std::string mine = dir + "/plot_writers_ours" + f.suffix, peer = dir + "/plot_writers_libplot" + f.suffix;
    ours(d, mine, f.code, f.ours);
#ifdef HAVE_LIBPLOT
    libplot(d, peer, f.type, f.encoding, f.peer);
#else
    // Tied to the first form's code, so the notice appears once and not three times.
    if (f.code == 2) std::printf("libplot not found (package libplot-dev): no peer run\n");
#endif
    std::filesystem::remove(mine);
    // Without libplot this file was not written by this run; remove simply returns false for a
    // path that does not exist.
    std::filesystem::remove(peer);
  }
  return 0;
}
