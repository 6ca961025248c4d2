// The kernel's device requests and its device drivers: the screen canvas,
// the recording drivers and the terminal line's drivers.
#pragma once
#include <cstdint>

// --- Device selection and requests ----------------------------------------
// Select the device of type itype and model imodel (100 added: a large
// model). An unknown device leaves none selected and sets itype to 0.
void NEWDEV(int& itype, const int& imodel);
// True when the current device strokes lines of any width itself (the
// screen and the metafile device); others take only their own pen.
bool igl_device_draws_widths();
int device_table_rows();
void NEWPAG();
void HOME();
void BELL();
void HDCOPY();
void SETGIN(const int& n);
void BAUDRT(const int& rate);
void GRPBEG();
void GRPEND();
void PASSGN(const int& a, const int& b);
constexpr int IGL_ESCAPE_CHARS = 319;
// Escape n with its text for the metafile layer; a longer text is cut.
void DEVESC(const int& n, const char* text, int length);
void EPSSTR(const float& x, const float& y, const float& scale, const float* box);
void EPSDAT(const int& n, const int32_t* words);
void EPSEND();
// Replay the image recorded in the graphics file on channel ichan.
void IMGREP(const int& ichan);
// The image display's replay of a recorded image (IMGRPL) that IMGREP runs:
// filled at program start.
using ImageReplay = void (*)(const int& mode, const int& channel, const double* transform, const int& erase,
                             int& status);
void igl_set_image_replay(ImageReplay replay);
// An empty stroke-font file of nrec records for nwords words; the file
// stays open on the kernel file unit it took.
void INIFIL(const char* name, int length, const int& nrec, const int& nwords);
void CHGFIL(const int& n, const char* name, int length);

// --- Drivers ----------------------------------------------------------------
// Reset the kernel state to the device-independent defaults.
void dumtrm();
// The canvas opening of the screen and the marker recorder: dumtrm, the
// window system and the raster binding; false after error 22399.
bool igl_open_canvas();
// Install the drivers the programs use (screen 100, 106, 108, 109 ...).
void igl_install_drivers();
// The screen driver's control entry, called directly at a canvas resize.
void DXXXX(const int& op, const int& value, void* data);
constexpr int SCREEN_PANEL_POINTS = 5010;
// Text size operation: width, height, gap reals; mode 2 scales the gap.
void igl_text_size(int mode, const void* data);
// Graphics operations 46, 47, 48 and 55 on the polygon store (start, edge
// point, end, close), as the devices that fill polygons take them.
void igl_polygon_store(int op, const void* data);
// Clips the closed ring of n points in place to the box (left, right,
// bottom, top) edge by edge; the arrays have room for what clipping adds
// (up to 5000 points), n is 0 when nothing is left.
void igl_clip_ring(int& n, float* x, float* y, const float* box);
// End graphics-file capture.
void clocap();
// The Tektronix families' fill delay: baud_rate x seconds less the codes
// already sent, as SYN codes.
void tek_delay(const float& seconds, const int& sent_codes);
// Hand n codes (at most a buffer of 132) to the terminal line.
void tek_line_out(const int& n, const int* codes);
// Read up to n codes (at most 132) from the terminal line; nread the count.
void tek_line_in(const int& n, int* codes, int& nread);
// The terminal line is silent and gives no input; a sink and a source (test
// seams) receive its text and supply its answers (the source returns the
// number of characters it put, at most `length`).
using TerminalSink = void (*)(const char* text, int length);
void igl_set_terminal_sink(TerminalSink sink);
using TerminalSource = int (*)(char* text, int length);
void igl_set_terminal_source(TerminalSource source);
// The definition file name of a terminal number: "T" and four digits.
void tek_terminal_file(int number, char* name);
void igl_install_terminal_drivers();
// Load the terminal definition of type itype, model: loaded 1 on success.
void utdsys(const int& itype, const int& model, int& loaded);
