// The PostScript driver's open, INI and close, the document's box and the
// entries that have no effect.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fonts/font_interface.h"
#include "mapslots/records.h"
#include "plot/metafile/metafile.h"
#include "plot/shared/device_file.h"
#include "plot/shared/image_resolution.h"
#include "plot/shared/options.h"
#include "plot/shared/page_window.h"
#include "plot/shared/pens.h"
#include "plot/shared/plot_inputs.h"
#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"

namespace {

// Option getters that keep the default when the option is absent or has no
// value of the wanted kind.
void get(const char* keyword, std::string& value, size_t width) {
  std::string t;
  // An absent option leaves value untouched, while a present one is cut to width characters, so
  // DEVICE keeps at most 128.
  if (opt_get_text(keyword, t) == 0) value = t.substr(0, width);
}
void get(const char* keyword, int& value) {
  int v = 0;
  if (opt_get_int(keyword, v) == 0) value = v;
}
void get(const char* keyword, float& value) {
  float v = 0;
  if (opt_get_real(keyword, v) == 0) value = v;
}

// An empty string counts as blank too, since the search then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void error_opening(const std::string& name) {
  MESCHR(name.data(), static_cast<int>(name.size()), 0);
  static const char text[] = "Error opening %1%.";
  NONFTL(text, sizeof text - 1, 0);
}

// Open a name as stream slot 1; a message when it cannot be opened.
bool open_slot1(const std::string& name) {
  // Index 0 of the slot arrays stays unused, as slots are numbered from 1. After a failed open the
  // stream is -1 and the flag 0, so the line writer passes the slot over.
  PsSlots& s = ps_slots();
  s.count = 1;
  s.stream[1] = ps_open_stream(name.data(), static_cast<int>(name.size()));
  s.active[1] = s.stream[1] >= 0 ? 1 : 0;
  if (!s.active[1]) error_opening(name);
  return s.active[1] != 0;
}

// Used twice in a document's life: UPDPST opens the model to read paper and screen values and
// closes it again, then PSTINI reopens it until PSTCLS. The model_open flag tells PSTCLS whether
// there is a model to close.
void open_model(PstCommon& p) {
  int number = 0, second = 0, status = 0;
  char word[80];
  DEVOPN(p.model.data(), static_cast<int>(p.model.size()), p.model_resolution, number, word,
         sizeof word, second, status);
  p.model_open = status == 0;
  p.model_colour = number;
}

// Called from UPDPST and again from PSTINI after PSTHDR, so that drawing starts from these values
// whatever the header's writing left in the fields.
void reset_drawing(PstCommon& p) {
  std::fill(std::begin(p.line_colour), std::end(p.line_colour), -1);
  std::fill(std::begin(p.fill_colour), std::end(p.fill_colour), -1);
  p.font = 0;
  p.path_x = -10000;
  p.line_width = -1;
  p.cap = p.join = 0;
  p.line_colour_text.clear();
  p.fill_colour_text.clear();
}

// The drawing entries the driver has, and the empty ones.
void empty() {}
void empty_colour(const int&, ClrRec) {}
void empty_int(const int&) {}
void empty_loc(int&, int&, int&) {}
void empty_mrk(const int&, const int&, const int&, const float&, const float&) {}
void empty_smc(ClrRec) {}
void empty_esc(const int&, const char*, int) {}
// Passes on just the code and the name. The remaining arguments are left as they are, so the
// caller gets nothing back through them.
void open_entry(const int& code, const char* name, int length, float&, int&, char*, int) {
  UPDPST(code, name, length);
}
void pln_entry(const int& n, const std::int32_t* points) { PSTPLN(n, points); }
void pgn_entry(const int& n, const std::int32_t* points) { PSTPGN(n, points); }
void slc_entry(ClrRec c) { PSTSLC(c); }
void sfc_entry(ClrRec c) { PSTSFC(c); }
void ltl_entry(const int& tile, const int& w, const int& h, const std::int32_t* bits) { PSTLTL(tile, w, h, bits); }
void stl_entry(const int& tile, const int& a, const int& b, ClrRec fg, ClrRec bg) { PSTSTL(tile, a, b, fg, bg); }
void epb_entry(const int& x, const int& y, const float& scale, const std::int32_t* box) { PSTEPB(x, y, scale, box); }
void epi_entry(const int& n, const std::int32_t* words) { PSTEPI(n, words); }
void imb_entry(const int& type, const int& c, const int& r, const int& w, const int& h, const int& x, const int& y) {
  PSTIMB(type, c, r, w, h, x, y);
}
void imr_entry(const int& x, const int& y, const int& w, const int& h, const int& c, const int& r,
               const std::int32_t* pixels) {
  PSTIMR(x, y, w, h, c, r, pixels);
}
void txt_entry(const char* text, int length, const int& n, const int& spacing, const float& height,
               const float& width, const float& angle, const float& slant, const float& gap, ClrRec colour,
               const int& x, const int& y) {
  PSTTXT(text, length, n, spacing, height, width, angle, slant, gap, colour, x, y);
}
void dot_entry(const int& x, const int& y, const int& size, ClrRec c) { PSTDOT(x, y, size, c); }

// Entries whose signature fits are stored directly, the others through the small adapters above.
// Operations without an effect get a function that does nothing instead of a null pointer, so they
// can be called without a test.
UpdDriver make_driver() {
  UpdDriver d;
  d.open = open_entry;
  d.ini = PSTINI;
  d.cls = PSTCLS;
  d.npg = empty;
  d.rs1 = empty;
  d.hcp = empty;
  d.ctb = empty_colour;
  d.gbg = PSTGBG;
  d.gnd = PSTGND;
  d.pln = pln_entry;
  d.slc = slc_entry;
  d.dsh = empty_int;
  d.slw = PSTSLW;
  d.cap = PSTCAP;
  d.jon = PSTJON;
  d.pgn = pgn_entry;
  d.ped = PSTPED;
  d.sfc = sfc_entry;
  d.sfp = PSTSFP;
  d.ltl = ltl_entry;
  d.stl = stl_entry;
  d.epb = epb_entry;
  d.epi = epi_entry;
  d.epe = PSTEPE;
  d.txt = txt_entry;
  d.fnt = PSTFNT;
  d.txb = PSTTXB;
  d.imb = imb_entry;
  d.imr = imr_entry;
  d.mrk = empty_mrk;
  d.smc = empty_smc;
  d.rs2 = empty_int;
  d.clp = PSTCLP;
  d.cli = empty_int;
  d.loc = empty_loc;
  d.dot = dot_entry;
  d.esc = empty_esc;
  d.bbx = PSTBBX;
  return d;
}

}  // namespace

// The one state object behind all the entries here, created at the first call. Everything that
// UPDPST works out reaches PSTINI, PSTBOX and PSTCLS through it.
PstCommon& pstcmn() {
  static PstCommon common;
  return common;
}

bool pst_measured() { return pstcmn().measured; }

const UpdDriver& postscript_driver() {
  static const UpdDriver driver = make_driver();
  return driver;
}

// Reads the options, then settles extent, page size, model, paper and scale in that order, since
// each step uses the ones before it. The opened flag is set at the very end, so the early returns
// for a missing INPUT or a model that does not open skip it, and PSTINI tests it before it writes
// anything.
void UPDPST(const int& code, const char* name, int length) {
  PstCommon& p = pstcmn();
  // Every option back to its default; the passes and the box flag carry on.
  PstCommon fresh;
  fresh.current_pass = p.current_pass;
  fresh.close_pass = p.close_pass;
  fresh.fixed_extent = p.fixed_extent;
  p = std::move(fresh);
  // Code 3 starts with 500 steps to the unit, any other code with 300. STEPSIZE may replace either
  // further down.
  p.device2 = code != 3;
  p.stepsize = p.device2 ? 300 : 500;
  p.output = f772c(name, length);
  // A measured document takes its extent from the INPUT file before drawing. Otherwise PSTBOX
  // gathers the extent while drawing and PSTCLS writes the box afterwards, which needs an output
  // that can be repositioned. A blank name means standard output, which cannot be, so it is
  // measured.
  p.measured = blank(p.output) || p.fixed_extent == 1;
  p.markdistance = 0.25f;
  UpdCommon& u = updcmn();
  ps_slots() = PsSlots{};

  if (pst_measured()) {
    std::string input;
    if (opt_get_text("INPUT", input) != 0) {
      // Nothing can be written without the extent the document is sized
      // to: say so instead of ending without a word.
      static const char text[] = "No INPUT option for the PostScript output: nothing is written.";
      NONFTL(text, sizeof text - 1, 0);
      return;
    }
    char full[256];
    anameC(input.substr(0, 128).c_str(), full, -35);
    p.input = full;
    c2f77(p.input, u.input, sizeof u.input);
  }

  get("DEVICE", p.device_file, 128);
  get("SCALE", p.scale_option);
  get("MODEL", p.model, 128);
  get("COPIES", p.copies);
  get("PAPER", p.paper, 80);
  get("STEPSIZE", p.stepsize);
  opt_get_passes(p.pass, p.custom_pass, p.angles, p.includes);
  get("SCREEN", p.screen);
  get("LANDSCAPE", p.landscape);
  get("REGISTRATION", p.registration);
  get("CROP", p.crop);
  get("BAR", p.bar);
  get("INFORMATION", p.information);
  get("MARKDISTANCE", p.markdistance);
  get("EMULSION", p.emulsion);
  get("NEGATIVE", p.negative);
  get("FITPAGE", p.fitpage);
  get("COLORSEP", p.colorsep);
  get("MONOTHRESH", p.monothresh);
  get("CALIBR", p.calibr, 128);
  get("SETPAGE", p.setpage);
  get("XOFFSET", p.xoffset);
  get("YOFFSET", p.yoffset);
  get("UCR", p.ucr);
  get("COMPRESS", p.compress);
  get("IMGBITS", p.imgbits);
  get("EXCLUSIVE", p.exclusive);
  get("PELK", p.pelk);
  get("TRANSIMG", p.transimg);
  // PELK overrides LANDSCAPE, so this has to come after both options are read and before the sizes
  // are swapped below.
  if (p.pelk) p.landscape = 0;
  // Inches become PostScript points, 72 to the inch: the default mark distance of 0.25 turns into
  // 18.
  p.markdistance *= 72.0f;
  p.xoffset *= 72.0f;
  p.yoffset *= 72.0f;
  u.scale = p.scale_option;
  u.pass = p.pass;

  float units = 1.0f;
  if (pst_measured()) {
    float record[2] = {1, 1};
    int status = 0;
    graext(p.input.data(), static_cast<int>(p.input.size()), p.extent[0], p.extent[1],
           p.extent[2], p.extent[3], record, status);
    // A zero divisor is replaced by 1, so that the extent can be divided by it.
    units = record[1] != 0.0f ? record[1] : 1.0f;
    for (float& e : p.extent) e /= units;
  } else {
    units = VALPGE(4);
  }

  p.step = static_cast<float>(p.stepsize);
  float width = 0, height = 0;
  GRPPGS(p.scale_option, width, height, units);
  if (pst_measured()) GRPPGC(p.extent[0], p.extent[1], p.extent[2], p.extent[3], units);
  // The page is held to 1000 units a side, which also keeps the conversion to int in range. With a
  // step of 300, a width of 8.5 gives 2550 steps, and anything over 1000 stops at 300000.
  const double limit = std::trunc(static_cast<double>(p.step) * 1000.0);
  p.dev_width = static_cast<int>(std::min(std::trunc(static_cast<double>(p.step) * width), limit));
  p.dev_height = static_cast<int>(std::min(std::trunc(static_cast<double>(p.step) * height), limit));

  reset_drawing(p);
  p.pen_width_flag = 0;
  p.paper_area[0] = -1;
  // A pass of 0 or more is a single document, so a pass number carried over from an earlier open
  // is dropped. PSTINI recognises the case by this -1.
  if (p.pass >= 0) p.current_pass = -1;
  p.spot_names.clear();
  // Any of the four marks reserves a margin: the default distance of 18 points plus 24 makes 42.
  if (p.registration || p.crop || p.bar || p.information)
    p.mx = p.my = static_cast<int>(p.markdistance + 24.0f);
  // The extent starts inside out, so that the first point PSTBOX gets, say (100, 200), becomes
  // both its lower and its upper corner. PSTCLS takes an extent that is still inside out as an
  // empty drawing.
  if (!pst_measured()) {
    p.extent[0] = p.extent[1] = 1e9f;
    p.extent[2] = p.extent[3] = 0.0f;
  }

  if (!blank(p.model)) {
    open_model(p);
    if (!p.model_open) {
      error_opening(p.model);
      p.model.clear();
      p.paper.clear();
      return;
    }
    // The paper is looked up through the open model. If that fails, the name is cleared and -1 in
    // paper_area[0] again stands for no paper.
    if (!blank(p.paper)) {
      int st = 0;
      DEVPAP(p.paper.data(), static_cast<int>(p.paper.size()), p.paper_area[0], p.paper_area[1],
             p.paper_area[2], p.paper_area[3], st);
      if (st != 0) {
        p.paper.clear();
        p.paper_area[0] = -1;
      } else if (p.scale_option == 0.0f) {
        // The paper's corners are inclusive points, hence the 1: from 0 to 611 is 612 points,
        // which at a step of 300 makes 2550 steps. This replaces the size from GRPPGS when the
        // scale is to be fitted; a fixed scale keeps that size.
        p.dev_width = static_cast<int>((p.paper_area[2] - p.paper_area[0] + 1) * p.step / 72.0f);
        p.dev_height = static_cast<int>((p.paper_area[3] - p.paper_area[1] + 1) * p.step / 72.0f);
      }
    }
    if (p.screen > 0.0f) {
      int st = 0;
      const int screen = static_cast<int>(p.screen);
      DEVSCR(p.stepsize, screen, p.frequencies, p.screen_angles, st);
      // A first frequency of -1 marks that there are no screen values, and the copy of the angles
      // below tests for it.
      if (st != 0) p.frequencies[0] = -1;
    }
    // The model's five angles serve as a fallback: they are taken while the first angle is still
    // -1, so angles given by option win.
    if (p.frequencies[0] != -1 && p.angles[0] == -1)
      std::copy(p.screen_angles, p.screen_angles + 5, p.angles);
    DEVCLS();
    p.model_open = false;
  } else {
    // Without a model there is nothing to look the paper up in, so its name is dropped.
    p.paper.clear();
  }

  // The usable page is a little smaller than the device page, which keeps a fitted drawing inside
  // the edge: 2550 steps at 300 give 8.5 - 0.013 = 8.487.
  p.page_width = static_cast<float>(p.dev_width) / p.step - 0.013f;
  p.page_height = static_cast<float>(p.dev_height) / p.step - 0.013f;
  // Swapped before the fit, so that the scale suits the turned page. From here on dev_height holds
  // the paper's width, which pst_place_box relies on.
  if (p.landscape) {
    std::swap(p.page_width, p.page_height);
    std::swap(p.dev_width, p.dev_height);
  }

  if (p.scale_option == 0.0f) {
    // Fit the extent to the page; a side without extent does not limit it.
    float fit = 0.0f;
    // The smaller ratio wins, so that both sides fit. A page of 8.487 by 10.987 and an extent of 4
    // by 10 give about 2.12 and 1.0987, and the scale becomes 1.0987. An extent not yet measured
    // is 0 on both sides and leaves the scale at 1.
    if (p.extent[2] > 0.0f) fit = p.page_width / p.extent[2];
    if (p.extent[3] > 0.0f) fit = fit > 0.0f ? std::min(fit, p.page_height / p.extent[3])
                                             : p.page_height / p.extent[3];
    p.scale = fit > 0.0f ? fit : 1.0f;
  } else {
    p.scale = p.scale_option;
  }

  if (!blank(p.calibr)) cmykb_read(p.calibr.c_str());
  // With DEVICE given the file is opened here already, and PSTINI then leaves the output name
  // alone. An old file of that name is removed first.
  if (!blank(p.device_file)) {
    std::remove(p.device_file.c_str());
    open_slot1(p.device_file);
  }
  p.opened = true;
}

// Needs UPDPST before it. The returned values are set before the opened flag is tested, so the
// caller gets a page size even when the open did not succeed; after that come the stream, the
// model, the header and the fresh drawing state.
void PSTINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17) {
  PstCommon& p = pstcmn();
  p1 = p.dev_width;
  p2 = p.dev_height;
  p3 = p.step;
  p4 = 0, p5 = 1, p6 = 0, p7 = p.device2 ? 1 : 0;
  p8 = p9 = p10 = p11 = 1;
  p12 = p13 = p14 = p15 = 0;
  p16 = 1400, p17 = 1;
  if (!p.opened) return;

  // The output name is opened for a single pass, for the first of all the
  // passes, and for a composite document when nothing runs the passes.
  const bool first_of_passes = p.pass == -1 && (p.current_pass == 1 || p.current_pass == 0);
  // With pass -1 and current_pass 2 both conditions are false, so a later pass opens no file under
  // the output name.
  const bool single = p.current_pass == -1 && p.pass >= 0;
  if (blank(p.device_file) && (first_of_passes || single)) {
    if (!open_slot1(p.output)) return;
  }
  PsSlots& s = ps_slots();
  // This is a copy, so it must follow the opening of the slot. Skipping index 0 puts slot 1 first,
  // where ps_data_line looks for its stream.
  ps_set_streams(s.stream + 1, kPsSlots);
  if (!blank(p.model)) open_model(p);

  p.group_open = false;
  p.font_mode = -1;
  ps_text_reset();
  p.custom_lines_used = p.custom_fills_used = false;
  int status = 0;
  PSTHDR(status);
  reset_drawing(p);
  p.clip_pending = false;
  std::fill(std::begin(p.clip_applied), std::end(p.clip_applied), -1.0f);
  p.tile_active = false;
  font_set_output(1);
  int imgres = 0;
  if (opt_get_int("IMGRES", imgres) == 0 && imgres >= 1) {
    // The division is truncated: a step of 300 with IMGRES 100 gives a factor of 3, while 200
    // gives 1 and changes nothing.
    int factor = static_cast<int>(p.step / static_cast<float>(imgres));
    if (factor > 1) SETIMR(factor);
  }
}

void pst_place_box(const PstCommon& p, const int box[4], int placed[4]) {
  // The set-up moves the drawing by the offsets; a landscape page turns it
  // a quarter about the paper's right edge, so that (x, y) lands at
  // (paper width - y, y offset + x).
  const double xo = p.xoffset, yo = p.yoffset;
  double b[4] = {xo + box[0], yo + box[1], xo + box[2], yo + box[3]};
  if (p.landscape) {
    // UPDPST has swapped the sizes of a landscape page, so dev_height is the paper's width here.
    // Without offsets, a width of 612 turns the box 10 20 110 220 into 392 10 592 110, still lower
    // corner first.
    const double width = (p.step > 0 ? p.dev_height / p.step : 0) * 72.0;
    b[0] = width - box[3], b[1] = yo + box[0], b[2] = width - box[1], b[3] = yo + box[2];
  }
  // Rounded down at the lower corner and up at the upper one, so that the placed box does not cut
  // into the drawing.
  placed[0] = static_cast<int>(std::floor(b[0])), placed[1] = static_cast<int>(std::floor(b[1]));
  placed[2] = static_cast<int>(std::ceil(b[2])), placed[3] = static_cast<int>(std::ceil(b[3]));
}

// Finishes the drawing, works out the box, writes the trailer and then goes back to fill in the
// lines near the start whose values are known just now. Closing the streams has to wait until that
// is done.
void PSTCLS() {
  PstCommon& p = pstcmn();
  pst_end_path();
  PSTGND();
  PsSlots& s = ps_slots();
  // A slot switched off during the drawing is switched on again if it holds a stream, so that the
  // trailer and the box reach its file too.
  for (int i = 1; i <= s.count; ++i) s.active[i] = s.stream[i] >= 0 ? 1 : 0;

  int box[4] = {};
  if (!pst_measured()) {
    // The page window is converted to points, the unit of the gathered extent, so that the two can
    // be intersected: an extent from 10.2 to 99.1 inside the page becomes 10 to 100.
    float page[4] = {};
    UPDPAG(page[0], page[1], page[2], page[3]);
    const float units = VALPGE(4);
    for (float& v : page) v = v / units * 72.0f;
    if (p.extent[0] > p.extent[2] || p.extent[1] > p.extent[3]) {
      // Nothing was drawn: an empty box instead of one turned inside out.
      std::fill(std::begin(box), std::end(box), 0);
    } else {
      // Whole points outwards, so that the box holds all that is drawn.
      box[0] = static_cast<int>(std::floor(std::max(p.extent[0], page[0])));
      box[1] = static_cast<int>(std::floor(std::max(p.extent[1], page[1])));
      box[2] = static_cast<int>(std::ceil(std::min(p.extent[2], page[2])));
      box[3] = static_cast<int>(std::ceil(std::min(p.extent[3], page[3])));
      // A drawing wholly off the page leaves nothing on it.
      if (box[0] > box[2] || box[1] > box[3]) std::fill(std::begin(box), std::end(box), 0);
    }
  }
  pst_trailer();

  if (!pst_measured()) {
    const int* shown = box;
    int placed[4] = {};
    // An empty box stays at four zeros. Placing it would move it by the offsets.
    if (box[2] > box[0] || box[3] > box[1]) {
      pst_place_box(p, box, placed);
      shown = placed;
    }
    const std::string lines[2] = {pst_box_line("%%BoundingBox:", shown),
                                  pst_box_line("%%TemplateBox:", shown)};
    for (int i = 1; i <= s.count; ++i) {
      if (!s.active[i] || p.box_position < 0) continue;
      // The lines go over existing bytes in the file, so their length is fixed: each is padded or
      // cut to 44 characters plus the line feed. Another width would run into what follows or
      // leave old text behind.
      ps_seek_stream(s.stream[i], p.box_position, SEEK_SET);
      for (const std::string& l : lines) ps_write_line(s.stream[i], l.data(), static_cast<int>(l.size()), 44);
      if (p.emulsion && p.mirror_position >= 0) {
        // The value is the negated sum of the left and right edges, taken from the box before it
        // is placed: 10 and 110 give -120.
        std::string m = pst_mirror_line(-(box[2] + box[0]));
        ps_seek_stream(s.stream[i], p.mirror_position, SEEK_SET);
        ps_write_line(s.stream[i], m.data(), static_cast<int>(m.size()), 30);
      }
      // Back to the end, so that a further pass writing to this stream adds to the file and does
      // not overwrite its start.
      ps_seek_stream(s.stream[i], 0, SEEK_END);
    }
  }

  // The streams stay open between passes. They are closed after the pass numbered close_pass, or
  // at once when no passes are run, which is close_pass 0 with current_pass -1.
  if (p.current_pass == p.close_pass || (p.close_pass == 0 && p.current_pass == -1)) {
    for (int i = 1; i <= s.count; ++i) {
      ps_close_stream(s.stream[i]);
      s.stream[i] = -1;
      s.active[i] = 0;
    }
  }
  ps_close_image_file();
  if (p.model_open) DEVCLS();
  p.model_open = false;
  // PSTINI writes nothing more until another UPDPST has succeeded.
  p.opened = false;
  font_set_output(0);
}

// Widens the extent to take in a point given in points. The second test is not covered by the
// first: PSTBBX can set fixed_extent after UPDPST has worked out measured.
void PSTBOX(const double& x, const double& y) {
  PstCommon& p = pstcmn();
  if (p.measured || p.fixed_extent == 1) return;
  p.extent[0] = std::min(p.extent[0], static_cast<float>(x));
  p.extent[1] = std::min(p.extent[1], static_cast<float>(y));
  p.extent[2] = std::max(p.extent[2], static_cast<float>(x));
  p.extent[3] = std::max(p.extent[3], static_cast<float>(y));
}

// A flag of 1 stops PSTBOX at once. UPDPST carries the flag over its reset, so the next document
// opened is a measured one.
void PSTBBX(const int& flag) { pstcmn().fixed_extent = flag; }
