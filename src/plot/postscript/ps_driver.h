// The PostScript driver: one document per open, device code 2 (the
// system's own encapsulated form, prologue from the procedure-set files)
// or 3 (the illustration-program form). All its state is one record,
// `pstcmn`, from the open (`UPDPST`) to the close (`PSTCLS`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/shared/plot_driver.h"

struct GlyphOutput;

struct PstCommon {
  // Output.
  std::string output;  // name given to the open (blank: standard output)
  std::string device_file;
  long box_position = -1, mirror_position = -1;
  bool device2 = true;

  // Options.
  std::string input, model, paper, calibr;
  float scale_option = 1, screen = -1, markdistance = 18, setpage = -1, xoffset = 0, yoffset = 0;
  int copies = 1, stepsize = 300, pass = 0, landscape = 0, registration = 0, crop = 0, bar = 0,
      information = 0, emulsion = 0, negative = 0, fitpage = 0, colorsep = 0, monothresh = 1,
      ucr = 1, compress = 1, imgbits = 8, exclusive = 0, pelk = 0, transimg = 0;
  std::string custom_pass;  // PASS S names
  float angles[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::string includes[8];

  // Geometry.
  float step = 300;
  int dev_width = 0, dev_height = 0;
  float page_width = 0, page_height = 0;
  float scale = 1;
  float extent[4] = {};
  int mx = 0, my = 0;
  int paper_area[4] = {-1, 0, 0, 0};
  int model_resolution = 0, model_colour = 0;
  float frequencies[5] = {-1, 0, 0, 0, 0}, screen_angles[5] = {};
  int box[4] = {};  // the header's box (measured mode), before the offsets

  int fixed_extent = 0;
  bool measured = false;  // decided at the open
  int current_pass = 0, close_pass = 0;
  bool opened = false;  // the open read its options to the end
  bool model_open = false;

  // Drawing state.
  int path_x = -10000, path_y = 0;
  int path_points = 0;  // points of the open path, all its subpaths
  float line_width = -1;
  int pen_width_flag = 0;
  std::int32_t line_colour[3] = {-1, -1, -1}, saved_line_colour[3] = {-1, -1, -1},
               fill_colour[3] = {-1, -1, -1};
  bool lines_suppressed = false, fills_suppressed = false;
  bool custom_lines_used = false, custom_fills_used = false;
  std::vector<std::string> spot_names;
  bool group_open = false;
  bool clip_pending = false;
  float clip_requested[4] = {}, clip_applied[4] = {-1, -1, -1, -1};
  bool tile_active = false, restore_line_colour = false;
  int tile_number = 0;
  float tile_width = 0, tile_height = 0;
  int font = 0, font_mode = -1;
  int cap = 0, join = 0;
  // The colour lines last written, written again after a clip change.
  std::string line_colour_text, fill_colour_text;
};
PstCommon& pstcmn();

// True when the document's box is that of its INPUT (blank output name, or
// the fixed-extent flag set at the open); else the box grows with what is
// drawn (not while the fixed-extent flag is set) and is patched at close.
bool pst_measured();

// The driver's entry set, filled in for device codes 2 and 3.
const UpdDriver& postscript_driver();

// Open, INI, CLS, box.
void UPDPST(const int& code, const char* name, int length);
void PSTINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17);
void PSTCLS();
void PSTBOX(const double& x, const double& y);
void PSTBBX(const int& flag);

// Document structure.
void PSTHDR(int& status);
void pst_trailer();
// The box lines and the mirror line with their numbers.
std::string pst_box_line(const char* keyword, const int box[4]);
std::string pst_mirror_line(int shift);

// Colours.
constexpr int kSpotNames = 16;
void PSTCLR(const std::int32_t* record, float& c, float& m, float& y, float& k, float& tint,
            std::string& spot, int& tint_sign, float& pen_width, std::string& pen_text,
            int& status);
void PSTCMP(const std::int32_t* record, const std::int32_t* current, int& differ);
void PSTSLC(const std::int32_t* record);
void PSTSFC(const std::int32_t* record);
void PSTSFP(const int& pattern);

// Drawing.
void pst_end_path();
void PSTPLN(const int& n, const std::int32_t* points);
void PSTSLW(const int& width);
void PSTCAP(const int& cap);
void PSTJON(const int& join);
// The accumulated box (points of the drawing) where the page puts it: moved
// by the offsets, turned for a landscape page.
void pst_place_box(const PstCommon& p, const int box[4], int placed[4]);
void PSTPGN(const int& n, const std::int32_t* points);
void PSTPTH(int n, const int* x, const int* y);
void PSTDOT(const int& x, const int& y, const int& size, const std::int32_t* colour);
void PSTCLP(const int& x1, const int& y1, const int& x2, const int& y2);
void PSTCLA();
void PSTGBG();
void PSTGND();
void PSTPED(const int& flag);

// Tiles: `rows` are height rows of (width + 7) / 8 bytes, each row padded
// to a multiple of 4 bytes (the words of PSTLTL in memory order).
void ps_tile_define(int tile, int width, int height, const unsigned char* rows);
void PSTLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits);
void PSTSTL(const int& tile, const int& width, const int& height, const std::int32_t* foreground,
            const std::int32_t* background);
// Included EPS: the position (device steps), scale and the file's box
// (device units from the position); one line a call, four characters a
// word; the end.
void PSTEPB(const int& x, const int& y, const float& scale, const std::int32_t* box);
void PSTEPI(const int& n, const std::int32_t* words);
void PSTEPE();

// Images: type 0 colour, above 0 grey, below 0 one-bit; sizes and position
// in device steps; rows of one pixel word a cell (R in bits 24 to 31, G,
// B, then a byte carried only into the image file), top row first.
void PSTIMB(const int& type, const int& columns, const int& rows, const int& width, const int& height,
            const int& x, const int& y);
void PSTIMR(const int& x, const int& y, const int& width, const int& height, const int& columns,
            const int& rows, const std::int32_t* pixels);
// A one-bit mask (points, integers; `bits` a row) in the fill colour.
void ps_image_mask(int x, int y, int width, int height, int bits, int rows, const std::vector<unsigned char>& bytes);
// Close the PELK image file of the document (at the driver's close).
void ps_close_image_file();
// The codings: RunLengthDecode's, and the driver's run codes over units.
std::vector<unsigned char> ps_rle_pack(const unsigned char* data, std::size_t count);
std::vector<unsigned char> ps_run_codes(const std::vector<unsigned char>& data, std::size_t unit);

// Text and fonts.
void ps_text_reset();        // a new document: no fonts written
void ps_text_forget_font();  // the next text writes its font line again
std::string ps_octal_escape(const char* text, int n);
void PSTPSN(const int& font, std::string& name, int& status);
void PSTRES(const std::string& name, int& status);
void PSTDLD(const int& font, int& status);
void PSTFNT(const int& font, int& answer);
// The advances of n codes of font 0 as the driver sets it in Times-Roman,
// as fractions of the character width; status 1 for another font, a pen
// that names another PostScript font, or a code outside blank to tilde.
// Font 0 is shown at Times' own advances, without the character gap.
void PSTTXW(const int& font, const int& n, const int* codes, const std::int32_t* colour, float* widths, int& spaced,
            int& status);
void PSTTXT(const char* text, int length, const int& n, const int& spacing, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            const std::int32_t* colour, const int& x, const int& y);
void PSTTXB(const int& x1, const int& y1, const int& x2, const int& y2);
// The font engine's glyph callbacks: n points (x, y pairs, device steps)
// and m codes (0 move, 1 line, 2 and 3 curves of two and three points).
void PSTGOL(const int& n, const std::int32_t* points, const int& m, const std::uint16_t* codes);
void PSTGBX(const int& n, const std::int32_t* points, const int& m, const std::uint16_t* codes);
void PSTGBM(const std::uint16_t* bitmap, const int& words, const int& rows, const std::int32_t* colour,
            const int& x, const int& y);
// The writers' glyph outlet: paths and bitmaps to the PostScript writer,
// bitmaps to the WMF writer while it has the text output, and a text mask's
// box painted with the areas, fill pattern and shade colour that the
// graphics kernel hands over when it opens its metafile device (until
// then a mask's box is not painted).
const GlyphOutput& ps_glyph_output();
// Takes the area, fill pattern and shade colour of the given output as the
// painting of a text mask's box.
void ps_set_mask_painting(const GlyphOutput& painting);
