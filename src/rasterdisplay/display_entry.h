// Image and grid display entry in the routine style (every argument by
// reference, every text followed by its length): the scale and window of a
// transformation, display and plot of any image type, and the replay of the
// drape image recorded in a graphics file.
#pragma once

// Replay of the drape image on a graphics channel. Modes: 0 check only, 1
// display, 2 restore only, 3 display while a graphics file is written, 4
// plot, 5 picture-changed test. Status 0 done or nothing to do, -1 check or
// restore failed, -2 the records cannot be used, -3 the drawing failed.
void IMGRPL(const int& mode, const int& channel, const double* transform, const int& erase, int& status);
// Test hook: called with each replay's mode, channel and erase word.
using replay_hook = void (*)(int mode, int channel, int erase);
void set_replay_hook(replay_hook hook);

// Transformation (d0..d5: x = d0 col + d2 row + d4, y = d1 col + d3 row + d5)
// and device window (first column, first row, last column, last row) into
// the scales, start cell and clipped window; status -1 when it rotates.
void IMGSCL(const double* t, const int* window, float& xscale, float& yscale, float& start_col, float& start_row,
            int& x0, int& y0, int& cols, int& rows, int& status);
// hit 1 when the image's box meets the window.
void IMGSKP(const double* t, const int* window, const int& rows, const int& cols, int& hit);
void IMGSIZ(const int& channel, int& rows, int& cols, int& status);
void IMGCHK(const int& channel, int& status);
void IMGREC();
int drape_image_size(int channel, int& rows, int& cols);

// Display: type, name, rgb flag (1 composite), band, then mode, option 1,
// option 2 (or the red, green, blue bands), transformation, window, the two
// descriptions; status 0, -2 rotation refused, -1 the drawing failed.
#define IMAGE_ENTRY_DECL(NAME)                                                                                \
  void NAME(const int& type, const char* name, const int& length, const int& rgb, const int& band,            \
            const int& m1, const int& m2, const int& m3, const double* t, const int* window, const char* d1,   \
            const int& l1, const char* d2, const int& l2, int& status);
IMAGE_ENTRY_DECL(IMGDSP)
IMAGE_ENTRY_DECL(ROWDSP)
IMAGE_ENTRY_DECL(GRDDSP)
IMAGE_ENTRY_DECL(BLKDSP)
#undef IMAGE_ENTRY_DECL
// Plot: the same with the device height between transformation and window.
void IMGPLT(const int& type, const char* name, const int& length, const int& rgb, const int& band, const int& m1,
            const int& m2, const int& m3, const double* t, const int& device_height, const int* window,
            const char* d1, const int& l1, const char* d2, const int& l2, int& status);

// Routine-style stubs of the workers: each text as fixed text, declared
// length and length without trailing blanks (at most 128 each, else status
// -1); status -1 when the worker fails, else 0.
#define WORKER_STUB_DECL(NAME)                                                                                \
  void NAME(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,      \
            const int& nc, const int& nr, const float& xs, const float& ys, const float& sc, const float& sr, \
            const int& mode, const int& a, const int& b, const int& c, const char* d1, const int& d1l,       \
            const int& d1u, const char* d2, const int& d2l, const int& d2u, int& status);
WORKER_STUB_DECL(DISPLAY_IMAGE_ROWS_F)
WORKER_STUB_DECL(DISPLAY_IMAGE_ROWS_RGB_F)
WORKER_STUB_DECL(DISPLAY_GRID_TILES_F)
WORKER_STUB_DECL(DISPLAY_GRID_TILES_RGB_F)
WORKER_STUB_DECL(DISPLAY_IMAGINE_TILES_F)
WORKER_STUB_DECL(DISPLAY_IMAGINE_TILES_RGB_F)
WORKER_STUB_DECL(DISPLAY_ADRG_TILES_F)
WORKER_STUB_DECL(DISPLAY_ADRG_TILES_RGB_F)
#undef WORKER_STUB_DECL
void PLOT_IMAGE_F(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,
                  const int& nc, const int& nr, const float& xs, const float& ys, const float& sc, const float& sr,
                  const int& device_height, const int& mode, const int& band, const int& o1, const int& o2,
                  const char* d1, const int& d1l, const int& d1u, const char* d2, const int& d2l, const int& d2u,
                  int& status);
void PLOT_IMAGE_RGB_F(const char* n, const int& nl, const int& nu, const int& type, const int& x0, const int& y0,
                      const int& nc, const int& nr, const float& xs, const float& ys, const float& sc,
                      const float& sr, const int& device_height, const int& mode, const int& red, const int& green,
                      const int& blue, const char* d1, const int& d1l, const int& d1u, const char* d2,
                      const int& d2l, const int& d2u, int& status);
