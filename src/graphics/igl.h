// The graphics kernel: its one state block `iglcmn`, the error word and the
// inquiry function, the transformation from world coordinates to graphics
// device units (GDU, 100 of them span the device's short side), the device
// dispatch and the recording of kernel calls into graphics files.
//
// Every routine takes its arguments by reference and reports failure only
// through the error word (IERRNM); none returns a status. Arrays that the
// kernel documents from word 1 are 0-based here: `window[0]` is word 1.
#pragma once
#include <cstdint>

struct IglCmn {
  // Device selection and capabilities.
  int driver = 0;  // dispatch key: 0 none, 1, 2, 100-109, above 109 the screen
  int device_type = 0;
  int device_model = 0;
  int device_file[6] = {};  // six characters, one per word
  int model_small = 0;
  float dev_width = 0, dev_height = 0;          // drawing surface in GDU
  float dev_max_width = 0, dev_max_height = 0;  // largest surface in GDU
  float dev_resolution = 0;                     // device points per 100 GDU
  float dev_height_cm = 0;                      // physical height of 100 GDU
  float hw_char_default[4] = {};                // width, height, gap, line spacing
  float hw_char_ratio[4] = {};
  float hw_char[3] = {};
  float hw_char_width = 0;
  int dev_panels = 0;
  int dev_polyparts = 0;
  int dev_fill_mode = 0;
  int dev_tiles = 0;
  int dev_dashes = 0;
  int hw_char_sizes = 0;
  int dev_text_caps[2] = {};
  int dev_text_cap3 = 0;
  int dev_font_max = 0;
  int dev_clips = 0, dev_dots = 0, dev_groups = 0, dev_eps = 0;
  int dev_text_state = 0;
  float dev_x = 0, dev_y = 0;  // current point as the device knows it
  int dev_pos_stale = 0;
  int echo_on = 0;
  // Device output buffer for character terminals.
  int buf_capacity = 0;
  int buf_reserve = 0;
  int buf_limit = 0;
  int buf_count = 0;
  int buf_prefix[11] = {};  // word 1 the count k, words 2..k+1 the codes
  int buffer[132] = {};
  int buf_started = 0;
  int baud_rate = 0;
  // Terminal state of the Tektronix drivers.
  int tek_alpha = 0, tek_gin_state = 0, tek_input_ok = 0;
  float tek_gin_scale = 0;
  int gin_mode = 0, gin_wait = 0, dev_ext = 0;

  // Transformation and units.
  float window[4] = {};    // world window: xmax, xmin, ymax, ymin
  float viewport[4] = {};  // GDU: xmax, xmin, ymax, ymin
  float matrix[6] = {};    // modelling matrix a, b, c, d, e, f (X = a x + c y + e)
  float pivot[2] = {};
  float forward[6] = {};  // world to GDU
  float inverse[6] = {};  // GDU to world
  int trans_stale = 0;
  float gdu_per_unit = 0;
  float angle_factor = 0;  // radians per user angle unit
  float pi = 0;
  int model_mode = 0;
  int vec_relative = 0;
  float edge[4] = {};  // clipping window in GDU: right, left, top, bottom
  float epsilon = 0;
  int real_exp_range = 0;
  int int_max = 0;

  // Drawing attributes.
  float cur_x = 0, cur_y = 0;
  int skip_next = 0, clip_on = 0, erase_mode = 0;
  int polar_valid = 0;
  float polar_position[2] = {};
  int32_t line_colour[3] = {};
  int32_t null_colour[3] = {};
  int32_t shade_colour[3] = {};
  int32_t tile_bg_colour[3] = {};
  int fill_mode = 0, fill_flag = 0;
  int pen_quality = 0;
  int tile_on = 0, tile_number = 0;
  float tile_size[2] = {};
  float pattern_a[25] = {}, pattern_b[25] = {};
  float pen_size[2] = {};
  float pen_cap = 0, pen_join = 0;
  int pen_type = 0;
  float pen_type2 = 0;
  float grain = 0;
  int dash_pattern[11] = {};  // [0] the pattern number, then its elements
  int dash_state[10] = {};    // [0] the element being drawn, [1..9] presets
  int dash_count = 0;
  float dash_length = 0;
  int dash_phase = 0;
  int dev_polylines = 0;
  int32_t marker_colour[3] = {};
  int marker_font = 0;
  float marker_angle = 0;
  float marker_size[2] = {};
  int in_marker = 0;
  int marker_mask_mode = 0;
  float marker_mask_margin = 0;
  int32_t marker_mask_colour[3] = {};
  // Text attributes and the text environment.
  int text_font = 0;
  float text_size[2] = {};  // width, height in GDU
  int text_size_mode = 0;
  float text_angle = 0, text_slant = 0;  // radians
  float char_gap = 0, line_gap = 0;
  int text_spacing = 0;
  int text_justify = 0;
  int text_direction[10] = {};  // [0] TXTDIR's direction, [1..9] script kinds
  int32_t text_colour[3] = {};
  int text_quality[5] = {};
  int text_icursor = 0, text_fcursor = 0;
  float text_cursor[2] = {};
  int text_escape = '!';  // the escape every caller writes its typesetting controls with
  int text_world = 0;
  int text_mask_mode = 0;
  float text_mask_margin = 0;
  int32_t text_mask_colour[3] = {};
  float margin = 0;
  float margin_point[2] = {};
  float margin_start = 0;
  int device_fonts[41] = {};
  int text_dirty = 0;
  int txenv_state[3] = {};
  float txenv_sent[2] = {};
  int txenv_mode = 0;
  int typeset_active = 0;
  int typeset_buffer[321] = {};
  int typeset_count = 0;
  float typeset_scale = 0;
  float typeset_values[21] = {};
  int32_t text_save_a = 0, text_save_b = 0;

  // Errors and recording.
  int error_word = 0;
  int error_fatal = 0;
  int error_converted = 0;
  int pending_op = 0;
  int capture_on = 0, capture_open = 0;
  int replay_level = 0;
};

// The kernel's state block (zero at program start).
IglCmn& iglcmn();

// --- State, inquiry and errors ---------------------------------------------
float VALOF(const int& kind);
void VALOFS(const int& kind, float& value);
// Hands the current device code and the size of one device point in page
// units (VALOF 1 and 6) down to the drawing slots' record, which the slots
// and the plot file read: called wherever the kernel changes its device,
// the device's resolution or the page unit for longer than one of its own
// calls.
void igl_hand_down_device();
// Set the error word from a routine number and a code; the caller stores
// error_fatal first.
void IGLERR(const int& routine, const int& code);
// Shorthand: store error_fatal (1 abandoned call, 0 warning), then IGLERR.
void igl_fail(int fatal, int routine, int code);
int IERRNM(const int& clear);
void ERRCNV(const int& from, const int& to);
// The 80-character message of error number err from the error file
// "IGLERR" into text (length characters, blank-padded).
void REPORT(const int& err, char* text, int length);

// --- Transformations and units --------------------------------------------
void WINDOW(const float& xmin, const float& xmax, const float& ymin, const float& ymax);
void VWPORT(const float& xmin, const float& xmax, const float& ymin, const float& ymax);
void PIVOT(const float& x, const float& y);
void MTRAN(const float* m, const int& mode);
void SCALE(const float& sx, const float& sy);
void TRANSL(const float& tx, const float& ty);
void ROTATE(const float& ax, const float& ay);
void IGLPGU(const float& f);
void TRIDNT(const int& flag);
void MODELT();
void VIEWT();
void VECABS();
void VECREL();
void GDUNIT();
void IGL_RASTER();
void INCHES();
void MILLIM();
void RADIAN();
void DEGREE();
void PIRAD();
void GRADS();
void HOSTVW();
void ASPECT();
void NEWTRN();
void TRAN2(const float& x, const float& y, float& gx, float& gy);
void tran3(const int& n, const float* xs, const float* ys, float* out);
void tran4(const int& n, const float* xy, float* out);
void REVTRN(const float& gx, const float& gy, float& x, float& y);
void WHERE(float& x, float& y);
// A GDU point in world coordinates as an absolute point, whatever the
// relative mode.
void igl_world_point(const float& gx, const float& gy, float& x, float& y);
void DS2GDU(const float& d, float& g);
void GETTRN(float* t, int* box);
void GETTRR(float* t, int& h, int* box);
// Text size between world units and GDU: direction 1 world to GDU, 0 back.
void TX2GDU(const int& direction, const float& w, const float& h, const float& angle, const float& slant,
            float& wo, float& ho, float& angleo, float& slanto);
// --- Lines, clipping and dashes --------------------------------------------
// Clipping window from world coordinates.
void EDGE(const float& xmin, const float& xmax, const float& ymin, const float& ymax);
void CLIP();
void NOCLIP();
void DASHPT(const int& n);
void SKIP();
void MOVE(const float& x, const float& y);
void DRAW(const float& x, const float& y);
// Polylines of at most 500 points; a larger n is cut to 500 in place.
void LINE(int& n, const float* x, const float* y);
void LINE2(int& n, const float* xy);
constexpr int IGL_LINE_POINTS = 500;
// Clip a GDU segment against the clipping window in place.
void clip2(float& x1, float& y1, float& x2, float& y2, int& start_moved, int& end_moved, int& rejected);
// Draw a visible GDU segment as dashes of the current pattern.
void emdash(const float& x1, const float& y1, const float& x2, const float& y2);

// --- Device dispatch -------------------------------------------------------
// The five entries of one device driver. Data arrays are 32-bit words:
// reals for coordinates, raw words for colour records and the like.
struct IglDriver {
  void (*control)(const int& op, const int& value, void* data) = nullptr;
  void (*input)(const int& op, const int& count, int& nout, int* keys, float* xy, int& flag) = nullptr;
  void (*graphics)(const int& op, const int& count, void* data) = nullptr;
  void (*output)(const int& op, const int& value, int* codes, void* data) = nullptr;
  void (*send)() = nullptr;
};
constexpr int IGL_DRIVER_MAX = 109;
// Install the entries of driver `number` (0..109; driver 0's output entry
// is the terminal line). Empty entries do nothing.
void igl_set_driver(int number, const IglDriver& entries);
const IglDriver& igl_driver(int number);
// Observer of every operation reaching the dispatch ('C', 'G', 'O' or 'S'),
// for test drivers; nullptr switches it off.
using IglDispatchObserver = void (*)(char kind, int op, int value, const void* data, const int* codes);
void igl_set_dispatch_observer(IglDispatchObserver observer);

void DDCNTL(const int& op, const int& value, void* data);
void DDGRPH(const int& op, const int& value, void* data);
void ddout(const int& op, const int& value, int* codes, void* data);
void DDSEND();
void ddbuff(const int& n, const int* codes, const int& flush);
void GFLUSH();
void CLRNUL();

// Clears relative mode for the life of the object and restores it after:
// the arc and panel routines work in absolute coordinates.
class IglAbsolute {
 public:
  IglAbsolute() : saved_(iglcmn().vec_relative) { iglcmn().vec_relative = 0; }
  ~IglAbsolute() { iglcmn().vec_relative = saved_; }
  IglAbsolute(const IglAbsolute&) = delete;
  IglAbsolute& operator=(const IglAbsolute&) = delete;
  bool was_relative() const { return saved_ != 0; }

 private:
  int saved_;
};

// --- Arcs -------------------------------------------------------------------
void ARC(const float& r, const float& a1, const float& a2);
void ARC3PT(const float& x2, const float& y2, const float& x3, const float& y3);
void DPOLAR(const float& r, const float& theta);
void EMARC(const float& a0, const float& r0, const float& a1, const float& r1, const float& cx, const float& cy);
void GRAIN(const float& g);
// The most chords one arc is drawn with.
constexpr int IGL_ARC_CHORDS = 100000;

// --- Polygons and panels ---------------------------------------------------
constexpr int IGL_PANEL_POINTS = 5000;
void POLY(const int& n, const float* x, const float* y);
void PANEL(const int& n, const float* x, const float* y);
void POLSTR();
void POLEDG(const float& x, const float& y);
void POLCHK();
void POLEND();
void PATERN(const int& n, const float& angle, const float& spacing);
// A thick polyline as a bundle of strokes through DRAW.
void FATLIN(const int& n, const float* x, const float* y, const int& nstep, const float& step, const int& pentype);

// --- Colours, pens, drawing modes and panel attributes ----------------------
void LINCLR(const int32_t* clr);
void MRKCLR(const int32_t* clr);
void SHDCLR(const int32_t* clr);
void TILBCL(const int32_t* clr);
void BKGCLR(const int& iclr);
void CLRMAP(const int& index, const int32_t* clr);
void CLRNUL2();
void PENSIZ(const float& w, const float& h);
void PENCAP(const int& icap);
void PENLJN(const int& ijoin);
void PENTYP(const int& itype, const float& weight);
void APPEAR();
void REMOVE();
void GRANUL();
void DRWDOT(const float& x, const float& y, const float& size, const int32_t* clr);
void FILPAN(const int& ipat, const int& iflag);
void PNQUAL(const int& q);
void TILPAN(const int& itile, const int& iflag);
void TILSIZ(const float& w, const float& h);

// --- Recording -------------------------------------------------------------
// Words in a record's work area: ni + nr must not exceed it.
constexpr int IGL_RECORD_WORDS = 10002;
void PSCAP(const int& op, const int& ni, const int32_t* ints, const int& nr, const float* reals);
// Start recording the kernel calls into a new graphics file: the file is
// created as an unplaced drawing and becomes the current write channel.
// status 0; the creating routine's status otherwise (-1 cannot create, -3
// a file is already being written); 1 when recording is already on.
void OPNCAP(const char* name, int length, int& status);
// End a routine's recorded call: clears pending_op when it holds `op`.
void igl_done(int op);
