// Image and grid display entry: the routine-style routines through which a
// picture asks for an image or grid to be drawn or plotted, the scale and
// window arithmetic they share, the choice between row and tile drawing,
// the routine-style stubs of the workers, and the replay of a graphics
// file's drape image.
#include "rasterdisplay/display_entry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "host/graphics_files.h"
#include "image/drape_records.h"
#include "image/image.h"
#include "mapslots/units.h"
#include "rasterdisplay/image_display.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "mapcomp/transform.h"

namespace {

// Takes a picture's request to display or plot an image and turns its transformation and device
// window into scales, a start cell and a clipped window through IMGSCL, refusing rotation with
// status -2. IMGDSP sends grid, IMAGINE and ADRG types through GRDDSP, which picks tiles or rows
// by scale, and other types straight to ROWDSP; IMGPLT leads to the plot workers. Texts go out as
// blank-padded fixed fields and come back as terminated strings in the stubs, which call the
// workers. IMGRPL composes the drape image's transformation and enters the same display and plot
// routines with the graphics channel in the band argument.
constexpr int kText = 128;  // fixed texts handed to the stubs

// A fixed text of kText characters, blank padded (cut to the field).
struct fixed_text {
  // Holds no terminator, so it must travel with its length; used is the length LENCHR finds after
  // padding.
  char text[kText];
  int used = 0;
  fixed_text(const char* in, int length) {
    const int n = std::clamp(length, 0, kText);
    std::memset(text, ' ', sizeof text);
    if (in && n > 0) std::memcpy(text, in, static_cast<size_t>(n));
    used = LENCHR(text, kText);
  }
};

// A terminated copy of a fixed text; false when its lengths exceed the bound.
struct c_text {
  // One character longer than the largest accepted text, leaving room for the terminator.
  char text[kText + 1] = {};
  // Takes the shorter of the declared and used lengths, and rejects a negative or over-long length
  // before anything is copied.
  bool take(const char* in, int declared, int used) {
    if (declared > kText || used > kText || declared < 0 || used < 0) return false;
    f772cee(in ? in : "", std::min(declared, used), text, sizeof text);
    return true;
  }
};

// The name is handed over before the message is issued, because the message text carries the %1%
// placeholder for it. The name length is held to 0..128, as in fixed_text.
void refuse_rotation(const char* message, const char* name, int length) {
  MESCHR(name, std::clamp(length, 0, kText), 0);
  NONFTL(message, static_cast<int>(std::strlen(message)), -1);
}

void nonfatal(const char* routine, const char* message) {
  MESRTN(routine, static_cast<int>(std::strlen(routine)));
  NONFTL(message, static_cast<int>(std::strlen(message)), -1);
}

// What IMGSCL gives the workers.
struct scaled {
  float xscale = 0, yscale = 0, start_col = 0, start_row = 0;
  int x0 = 0, y0 = 0, cols = 0, rows = 0;
};

// IMGSCL, or status -2 and the refusal `message` when the transformation rotates.
bool scale_of(const double* t, const int* window, scaled& s, const char* message, const char* name, int length,
              int& status) {
  int st = 0;
  IMGSCL(t, window, s.xscale, s.yscale, s.start_col, s.start_row, s.x0, s.y0, s.cols, s.rows, st);
  if (st == 0) return true;
  status = -2;
  refuse_rotation(message, name, length);
  return false;
}

const char* const kRotatedImage = "Cannot display image %1% because the map transformation involves rotation.";

// The worker stubs, called with the name in a fixed text.
using one_band_stub = void (*)(const char*, const int&, const int&, const int&, const int&, const int&,
                               const int&, const int&, const float&, const float&, const float&, const float&,
                               const int&, const int&, const int&, const int&, const char*, const int&,
                               const int&, const char*, const int&, const int&, int&);

// Gathers the scaled values into the long stub argument list and measures both descriptions with
// LENCHR. The four values after the scales are mode, band and two options; call_composite reuses
// the last three of these slots.
int call_one_band(one_band_stub stub, const fixed_text& name, int type, const scaled& s, int mode, int band,
                  int option1, int option2, const char* d1, int l1, const char* d2, int l2) {
  int status = 0;
  stub(name.text, kText, name.used, type, s.x0, s.y0, s.cols, s.rows, s.xscale, s.yscale, s.start_col,
       s.start_row, mode, band, option1, option2, d1, l1, LENCHR(d1, l1), d2, l2, LENCHR(d2, l2), status);
  return status;
}

// Passes mode 0 and puts red, green and blue where a one-band call has band, option 1 and option
// 2. This works because both kinds of stub share one signature.
int call_composite(one_band_stub stub, const fixed_text& name, int type, const scaled& s, int red, int green,
                   int blue, const char* d1, int l1, const char* d2, int l2) {
  return call_one_band(stub, name, type, s, 0, red, green, blue, d1, l1, d2, l2);
}

// Gives nullptr for a type without a tile worker, which the caller must test before calling. The
// one-band and composite choices cover the same three types, so a type that has one also has the
// other.
one_band_stub tile_stub(int type, bool rgb) {
  switch (type) {
    case IMG_GRID: return rgb ? DISPLAY_GRID_TILES_RGB_F : DISPLAY_GRID_TILES_F;
    case IMG_IMAGINE: return rgb ? DISPLAY_IMAGINE_TILES_RGB_F : DISPLAY_IMAGINE_TILES_F;
    case IMG_ADRG: return rgb ? DISPLAY_ADRG_TILES_RGB_F : DISPLAY_ADRG_TILES_F;
  }
  return nullptr;
}

// Types of the tile workers; the one-band worker functions by stub.
using one_band_worker = int (*)(const char*, int, int, int, int, int, double, double, double, double, int, int,
                                int, int, const char*, const char*);

void run_stub(one_band_worker worker, const char* n, int nl, int nu, int type, int x0, int y0, int nc, int nr,
              float xs, float ys, float sc, float sr, int mode, int a, int b, int c, const char* d1, int d1l,
              int d1u, const char* d2, int d2l, int d2u, int& status) {
  // Failure is set first, so a text that take() rejects leaves -1 without the worker being called.
  status = -1;
  c_text name, desc1, desc2;
  if (!name.take(n, nl, nu) || !desc1.take(d1, d1l, d1u) || !desc2.take(d2, d2l, d2u)) return;
  const int r = worker(name.text, type, x0, y0, nc, nr, xs, ys, sc, sr, mode, a, b, c, desc1.text, desc2.text);
  // Workers return 1 for drawn or nothing to draw; the routine-style status turns that into 0 and
  // any negative result into -1.
  status = r < 0 ? -1 : 0;
}

}  // namespace

// On status -1 only status has been written; the scales and window keep the caller's values. The
// clipped window can come out with zero columns or rows, which callers must expect.
void IMGSCL(const double* t, const int* window, float& xscale, float& yscale, float& start_col, float& start_row,
            int& x0, int& y0, int& cols, int& rows, int& status) {
  status = 0;
  const double d0 = t[0], d1 = t[1], d2 = t[2], d3 = t[3], d4 = t[4], d5 = t[5];
  const double small = 0.001f, ratio = 0.006f;
  // With a zero divisor there is no ratio, so any nonzero cross term counts as over the limit.
  auto above = [](double a, double b, double limit) { return b != 0 ? std::fabs(a / b) > limit : a != 0; };
  // A cross term must exceed both the absolute and the relative limit to count as rotation. With
  // d0 = 100, d1 = 0.5 gives a ratio of 0.005 and is accepted, while d1 = 1 gives 0.01 and is
  // refused. With d0 = 0.01, d1 = 0.0005 is accepted in spite of its ratio of 0.05, as it stays
  // under 0.001.
  if ((std::fabs(d2) > small || std::fabs(d1) > small) && (above(d1, d0, ratio) || above(d2, d3, ratio))) {
    status = -1;
    return;
  }
  xscale = static_cast<float>(d0);
  // The row scale loses its sign here, but start_row below still divides by the signed d3, so the
  // sign matters there.
  yscale = static_cast<float>(std::fabs(d3));
  x0 = window[0];
  y0 = window[1];
  if (d0 == 0 || d3 == 0) {
    // A transformation without extent shows nothing.
    start_col = start_row = 0;
    cols = rows = 0;
    return;
  }
  // Inverts x = d0 col + d4 for the window's first column; the cross terms are dropped, having
  // passed the rotation test.
  start_col = static_cast<float>((static_cast<float>(window[0]) - d4) / d0);
  start_row = static_cast<float>((static_cast<float>(window[1]) - d5) / d3);
  // Cell centres lie on whole numbers, so the image begins at -0.5. With d0 = 2, d4 = 10 and a
  // window of 0..99 the start is -5: it becomes -0.5, the edge is -1 + 10 + 0.5 = 9.5, the first
  // column 9 and the width 91. With d4 = 200 the edge lies beyond the window, so first becomes 100
  // and the width 0.
  auto clip = [](float& start, double d, double off, int last, int& first) {
    if (start >= -0.5f) return;
    start = -0.5f;
    const double edge = d * -0.5 + off + 0.5;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined.
    first = last >= edge ? static_cast<int>(std::clamp(std::trunc(edge), -2147483647.0, 2147483647.0)) : last + 1;
  };
  clip(start_col, d0, d4, window[2], x0);
  clip(start_row, d3, d5, window[3], y0);
  cols = window[2] - x0 + 1;
  rows = window[3] - y0 + 1;
}

// Maps the corners (0, 0) and (cols, rows) and sorts them, since a negative scale swaps them. For
// t = {2, 0, 0, -2, 10, 300} with 100 rows and 50 columns the box is 10..110 by 100..300.
void IMGSKP(const double* t, const int* window, const int& rows, const int& cols, int& hit) {
  const double x1 = t[0] * cols + t[2] * rows + t[4], y1 = t[1] * cols + t[3] * rows + t[5];
  const double image[4] = {std::min(t[4], x1), std::min(t[5], y1), std::max(t[4], x1), std::max(t[5], y1)};
  const double win[4] = {static_cast<double>(window[0]), static_cast<double>(window[1]),
                         static_cast<double>(window[2]), static_cast<double>(window[3])};
  double both[4];
  int status = 1;
  BOXINT(image, win, both, status);
  hit = status == 0 ? 1 : 0;
}

// Opens the drape image just to read its dimensions and closes the handle again. The channel goes
// in the band argument; when the open fails, rows and cols are left as they were.
int drape_image_size(int channel, int& rows, int& cols) {
  img_handle h;
  if (img_open(h, "GRA", IMG_DRAPE, channel, 1, " ", " ") < 0) return -1;
  rows = h.rows;
  cols = h.cols;
  img_close_free(h);
  return 1;
}

void IMGSIZ(const int& channel, int& rows, int& cols, int& status) {
  status = drape_image_size(channel, rows, cols) < 0 ? -1 : 0;
}

// Runs the checks in order and stops at the first that fails: world transformation, box, then
// image size. A positive status from DRPWLD does not stop it, and DRPBOX then replaces that
// status.
void IMGCHK(const int& channel, int& status) {
  double world[6];
  DRPWLD(channel, world, status);
  if (status < 0) return;
  double box[4];
  DRPBOX(channel, box, status);
  if (status == 0) {
    int rows = 0, cols = 0;
    IMGSIZ(channel, rows, cols, status);
  }
}

void IMGREC() {
  PSCAP(930, 0, nullptr, 0, nullptr);
  igl_done(930);
}

void ROWDSP(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int* window, const char* d1, const int& l1,
            const char* d2, const int& l2, int& status) {
  scaled s;
  if (!scale_of(t, window, s, kRotatedImage, name, length, status)) return;
  const fixed_text n(name, length);
  // Only the value 1 means composite. Otherwise m1 is the mode and m2 and m3 are the options; for
  // a composite the three are the red, green and blue bands.
  if (rgb != 1) {
    status = call_one_band(DISPLAY_IMAGE_ROWS_F, n, type, s, m1, band, m2, m3, d1, l1, d2, l2);
    return;
  }
  status = call_composite(DISPLAY_IMAGE_ROWS_RGB_F, n, type, s, m1, m2, m3, d1, l1, d2, l2);
  // When the composite fails, the single band is drawn instead with mode 0 and options 1 and 0,
  // because m1 to m3 hold band numbers here and cannot serve as mode and options.
  if (status != 0) status = call_one_band(DISPLAY_IMAGE_ROWS_F, n, type, s, 0, band, 1, 0, d1, l1, d2, l2);
}

void BLKDSP(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int* window, const char* d1, const int& l1,
            const char* d2, const int& l2, int& status) {
  scaled s;
  if (!scale_of(t, window, s, kRotatedImage, name, length, status)) return;
  const fixed_text n(name, length);
  status = 0;
  const one_band_stub one = tile_stub(type, false);
  // A type without a tile worker ends here with status 0 and nothing drawn.
  if (!one) return;
  if (rgb != 1) {
    status = call_one_band(one, n, type, s, m1, band, m2, m3, d1, l1, d2, l2);
    return;
  }
  // Falls back in steps, each tried only if the one before failed: composite tiles, composite
  // rows, then one band by tiles. The status returned is that of the last attempt.
  status = call_composite(tile_stub(type, true), n, type, s, m1, m2, m3, d1, l1, d2, l2);
  if (status != 0) status = call_composite(DISPLAY_IMAGE_ROWS_RGB_F, n, type, s, m1, m2, m3, d1, l1, d2, l2);
  if (status != 0) status = call_one_band(one, n, type, s, 0, band, 1, 0, d1, l1, d2, l2);
}

void GRDDSP(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int* window, const char* d1, const int& l1,
            const char* d2, const int& l2, int& status) {
  scaled s;
  if (!scale_of(t, window, s, "Cannot display grid %1% because the map transformation involves rotation.", name, length, status)) return;
  status = 0;
  // Scales are device pixels per cell, so 0.1 means ten cells to a pixel. One axis at or above it
  // is enough to choose tiles.
  if (s.xscale >= 0.1f || s.yscale >= 0.1f) {
    BLKDSP(type, name, length, rgb, band, m1, m2, m3, t, window, d1, l1, d2, l2, status);
    return;
  }
  // More than ten cells to a device pixel both ways: rows, in strips of at
  // most kStrip source columns.
  constexpr double kStrip = 20480;
  if (!(s.xscale > 0) || s.rows < 1 || s.cols < 1) return;
  // The strip width is in device columns, while the limit is in source columns. At scale 0.05,
  // 2000 device columns need 40000 source columns, so the width is 20480 * 0.05 = 1024 and the
  // strips are 1024 and 976 wide; 800 device columns need 16000 and stay whole.
  int width = s.cols / s.xscale <= kStrip ? s.cols : static_cast<int>(std::trunc(kStrip * s.xscale));
  width = std::min(width, s.cols);
  // At a scale so small that one device column exceeds the strip limit, the width truncates to 0.
  // Returning here also keeps the loop below from stepping by zero.
  if (width < 1) return;
  // A window that fits in one strip still goes to the tile path; only a split window is drawn by
  // rows.
  if (width == s.cols) {
    BLKDSP(type, name, length, rgb, band, m1, m2, m3, t, window, d1, l1, d2, l2, status);
    return;
  }
  // Starts at the clipped column, and ROWDSP derives each strip's own start cell from its left
  // edge, so neighbouring strips line up. The first failing strip ends the loop and its status is
  // returned.
  for (int first = s.x0; first <= window[2] && status == 0; first += width) {
    const int strip[4] = {first, s.y0, std::min(first + width - 1, window[2]), window[3]};
    ROWDSP(type, name, length, rgb, band, m1, m2, m3, t, strip, d1, l1, d2, l2, status);
  }
}

void IMGDSP(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int* window, const char* d1, const int& l1,
            const char* d2, const int& l2, int& status) {
  if (type == IMG_GRID || type == IMG_IMAGINE || type == IMG_ADRG)
    GRDDSP(type, name, length, rgb, band, m1, m2, m3, t, window, d1, l1, d2, l2, status);
  else
    ROWDSP(type, name, length, rgb, band, m1, m2, m3, t, window, d1, l1, d2, l2, status);
}

void IMGPLT(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int& device_height, const int* window,
            const char* d1, const int& l1, const char* d2, const int& l2, int& status) {
  scaled s;
  if (!scale_of(t, window, s, "Cannot plot image %1% because the map transformation involves rotation.", name, length, status)) return;
  const fixed_text n(name, length);
  // One-band plot with the scales already worked out, shared by the plain path and the composite's
  // fallback.
  auto plot = [&](int mode, int b, int o1, int o2) {
    int st = 0;
    PLOT_IMAGE_F(n.text, kText, n.used, type, s.x0, s.y0, s.cols, s.rows, s.xscale, s.yscale, s.start_col,
                 s.start_row, device_height, mode, b, o1, o2, d1, l1, LENCHR(d1, l1), d2, l2, LENCHR(d2, l2), st);
    return st;
  };
  if (rgb == 1) {
    PLOT_IMAGE_RGB_F(n.text, kText, n.used, type, s.x0, s.y0, s.cols, s.rows, s.xscale, s.yscale, s.start_col,
                     s.start_row, device_height, 0, m1, m2, m3, d1, l1, LENCHR(d1, l1), d2, l2, LENCHR(d2, l2),
                     status);
    if (status != 0) status = plot(0, band, 1, 0);
    return;
  }
  int mode = m1, option2 = m3;
  // Plotting replaces mode 1 by mode 2 after telling the user. Option 2 is reset along with it,
  // while option 1 (m2) is passed on unchanged.
  if (mode == 1) {
    const char* a = "TRANSPARENT mode not supported for plotting";
    const char* b = "Plotting image in OPAQUE mode";
    INFORM(a, static_cast<int>(std::strlen(a)), -1);
    INFORM(b, static_cast<int>(std::strlen(b)), -1);
    mode = 2;
    option2 = 0;
  }
  status = plot(mode, band, m2, option2);
}

namespace {
// Null means no hook; IMGRPL tests it on each replay, so setting nullptr turns the hook off.
replay_hook g_replay_hook = nullptr;
}

void set_replay_hook(replay_hook hook) { g_replay_hook = hook; }

void IMGRPL(const int& mode, const int& channel, const double* transform, const int& erase, int& status) {
  if (g_replay_hook) g_replay_hook(mode, channel, erase);
  status = 0;
  char desc1[kText], desc2[kText];
  std::memset(desc1, ' ', sizeof desc1);
  std::memset(desc2, ' ', sizeof desc2);
  if (mode == 0) {
    // Any nonzero result of the check, positive or negative, is reported as -1.
    IMGCHK(channel, status);
    if (status != 0) status = -1;
    return;
  }
  if (mode == 2 || mode == 3) {
    IMGREC();
    int position = 0, st = 0;
    // Mode 3 notes the channel's position before the restore and rewinds to it afterwards, so the
    // restore's reading does not shift the channel for the file being written. Each step runs only
    // while st is still 0.
    if (mode == 3) CPPOS(channel, position, st);
    if (st == 0) DRPRST(channel, st);
    if (mode == 3 && st == 0) CPREW(channel, position, st);
    if (st != 0) {
      status = -1;
      return;
    }
    if (mode == 2) return;
  }
  // Only the display call uses this; plotting passes mode 0 whatever erase says.
  const int drawing_mode = erase != 0 ? 3 : 0;
  double world[6] = {1, 0, 0, 1, 0, 0}, box[4];
  int st = 0;
  DRPWLD(channel, world, st);
  if (st == -2) {
    status = -2;
    return;
  }
  // With world status 1 nothing is drawn in any mode that gets this far. The image size is still
  // read, and failing to read it gives -1.
  if (st == 1) {
    DRPBOX(channel, box, st);
    int rows = 0, cols = 0;
    IMGSIZ(channel, rows, cols, st);
    if (st != 0) status = -1;
    return;
  }
  if (st == 0) DRPBOX(channel, box, st);
  if (st != 0) {
    status = -2;
    nonfatal("IMGRPL", "Unable to determine image to world transformation");
    return;
  }
  double page[6] = {1, 0, 0, 1, 0, 0}, placed[6] = {0, 0, 0, 0, 0, 0}, composed[6] = {0, 0, 0, 0, 0, 0};
  double kernel[6] = {1, 0, 0, 1, 0, 0};
  int device_height = 0;
  // Starts as an empty window, last before first, which gives zero columns and rows until TRNRST
  // supplies the real one.
  int window[4] = {0, 0, -1, -1};
  TRNRST(kernel, page, device_height, window);
  // The order matters: image to world first, then the caller's transform, then the page. The
  // result takes image cells directly to device coordinates, as IMGSCL and IMGSKP expect.
  MMULT(world, transform, placed);
  MMULT(placed, page, composed);
  if (mode == 5) {
    int rows = 0, cols = 0;
    IMGSIZ(channel, rows, cols, st);
    if (st != 0) {
      status = -2;
      nonfatal("IMGRPL", "Unable to determine image size");
      return;
    }
    int hit = 0;
    IMGSKP(composed, window, rows, cols, hit);
    // The picture is marked only if the image's box meets the window; status remains 0 either way.
    if (hit) PICMCH();
    return;
  }
  static const char gra[] = "GRA";
  if (mode == 1 || mode == 3) {
    IMGDSP(IMG_DRAPE, gra, 3, 0, channel, drawing_mode, 0, 0, composed, window, desc1, kText, desc2, kText, st);
  } else if (mode == 4) {
    IMGPLT(IMG_DRAPE, gra, 3, 0, channel, 0, 0, 0, composed, device_height, window, desc1, kText, desc2, kText, st);
  } else {
    return;
  }
  // Any drawing failure becomes -3, including the -2 that the display and plot routines give for
  // rotation.
  status = st != 0 ? -3 : 0;
}

// Routine-style stubs of the workers.
#define ONE_BAND_STUB(NAME, WORKER)                                                                             \
  void NAME(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,       \
            const int& nc, const int& nr, const float& xs, const float& ys, const float& sc, const float& sr,  \
            const int& mode, const int& a, const int& b, const int& c, const char* d1, const int& d1l,        \
            const int& d1u, const char* d2, const int& d2l, const int& d2u, int& status) {                    \
    run_stub(WORKER, n, nl, nu, type, x0, y0, nc, nr, xs, ys, sc, sr, mode, a, b, c, d1, d1l, d1u, d2, d2l,    \
             d2u, status);                                                                                     \
  }

// Each generated function has exactly the one_band_stub signature, so ROWDSP, BLKDSP and tile_stub
// can pass them around as pointers. In the composite stubs a, b and c carry red, green and blue.
ONE_BAND_STUB(DISPLAY_IMAGE_ROWS_F, display_image_rows)
ONE_BAND_STUB(DISPLAY_IMAGE_ROWS_RGB_F, display_image_rows_rgb)
ONE_BAND_STUB(DISPLAY_GRID_TILES_F, display_grid_tiles)
ONE_BAND_STUB(DISPLAY_GRID_TILES_RGB_F, display_grid_tiles_rgb)
ONE_BAND_STUB(DISPLAY_IMAGINE_TILES_F, display_imagine_tiles)
ONE_BAND_STUB(DISPLAY_IMAGINE_TILES_RGB_F, display_imagine_tiles_rgb)
ONE_BAND_STUB(DISPLAY_ADRG_TILES_F, display_adrg_tiles)
ONE_BAND_STUB(DISPLAY_ADRG_TILES_RGB_F, display_adrg_tiles_rgb)

namespace {
int plot_one(const char* name, int type, int x0, int y0, int nc, int nr, double xs, double ys, double sc,
             double sr, int device_height, int mode, int a, int b, int c, const char* d1, const char* d2, bool rgb) {
  return rgb ? plot_image_rgb(name, type, x0, y0, nc, nr, xs, ys, sc, sr, device_height, mode, a, b, c, d1, d2)
             : plot_image(name, type, x0, y0, nc, nr, xs, ys, sc, sr, device_height, mode, a, b, c, d1, d2);
}
// Same contract as run_stub, with the device height added: -1 stands until the texts are accepted
// and the worker has returned.
void plot_stub(bool rgb, const char* n, int nl, int nu, int type, int x0, int y0, int nc, int nr, float xs, float ys,
               float sc, float sr, int device_height, int mode, int a, int b, int c, const char* d1, int d1l,
               int d1u, const char* d2, int d2l, int d2u, int& status) {
  status = -1;
  c_text name, desc1, desc2;
  if (!name.take(n, nl, nu) || !desc1.take(d1, d1l, d1u) || !desc2.take(d2, d2l, d2u)) return;
  const int r = plot_one(name.text, type, x0, y0, nc, nr, xs, ys, sc, sr, device_height, mode, a, b, c,
                         desc1.text, desc2.text, rgb);
  status = r < 0 ? -1 : 0;
}
}  // namespace

void PLOT_IMAGE_F(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,
                  const int& nc, const int& nr, const float& xs, const float& ys, const float& sc, const float& sr,
                  const int& device_height, const int& mode, const int& band, const int& o1, const int& o2,
                  const char* d1, const int& d1l, const int& d1u, const char* d2, const int& d2l, const int& d2u,
                  int& status) {
  plot_stub(false, n, nl, nu, type, x0, y0, nc, nr, xs, ys, sc, sr, device_height, mode, band, o1, o2, d1, d1l, d1u,
            d2, d2l, d2u, status);
}

void PLOT_IMAGE_RGB_F(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,
                      const int& nc, const int& nr, const float& xs, const float& ys, const float& sc,
                      const float& sr, const int& device_height, const int& mode, const int& red, const int& green,
                      const int& blue, const char* d1, const int& d1l, const int& d1u, const char* d2,
                      const int& d2l, const int& d2u, int& status) {
  plot_stub(true, n, nl, nu, type, x0, y0, nc, nr, xs, ys, sc, sr, device_height, mode, red, green, blue, d1, d1l,
            d1u, d2, d2l, d2u, status);
}
