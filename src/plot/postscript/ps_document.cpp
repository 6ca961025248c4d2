// The PostScript document outside its drawing: comment header with the
// box, prologue with the procedure sets, setup (screen, separation pass,
// placement, printer-model lines, marks) and trailer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "plot/shared/device_file.h"
#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "vkbase/names.h"

namespace {

void out(const std::string& line) { ps_put_line(0, line); }

// A real as the message library writes it: the shortest plain form.
std::string real(double v) {
  // The %g form keeps six significant digits and drops trailing zeros, so 80.0 is written as 80.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string ints(std::initializer_list<int> values) {
  std::string s;
  // The blank goes before every number but the first, so 3 and 4 give "3 4".
  for (int v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
  return s;
}

void procset_lines(bool device2) {
  if (device2) {
    static const char* const sets[] = {"encapsulate", "illustrator_emulate", "film_marks", "image", "separate"};
    for (const char* head : {"%%DocumentProcSets: ", "%%DocumentSuppliedProcSets: "}) {
      // Reset for each keyword, so each list opens with its own keyword and goes on with the "%%+"
      // continuation mark.
      bool first = true;
      for (const char* s : sets) {
        out(std::string(first ? head : "%%+ ") + "QOR/TAVO_7.1.1_" + s + " 0 0");
        first = false;
      }
    }
    return;
  }
  out("%%DocumentProcessColors: Cyan Magenta Yellow Black");
  for (const char* s : {"Adobe_packedarray 1.0 0", "Adobe_cmykcolor 1.1 0", "Adobe_cshow 1.1 0",
                        "Adobe_customcolor 1.0 0", "Adobe_Illustrator88 1.19 0"})
    out(std::string("%%DocumentProcSets: ") + s);
}

// The box of a measured document, before the page offsets.
void measured_box(PstCommon& p) {
  // Scale times 72 gives points. The lower corner is cut to whole points, while the upper one
  // gains both margins and is rounded: an extent of 5 at scale 1 with a margin of 18 gives 5 * 72
  // + 36 = 396.
  const float k = p.scale * 72.0f;
  int* b = p.box;
  b[0] = static_cast<int>(p.extent[0] * k);
  b[1] = static_cast<int>(p.extent[1] * k);
  b[2] = static_cast<int>(p.extent[2] * k + 2.0f * static_cast<float>(p.mx) + 0.5f);
  b[3] = static_cast<int>(p.extent[3] * k + 2.0f * static_cast<float>(p.my) + 0.5f);
  // The same condition decides the translate by paper_area in setup_device2. The two must stay
  // alike, or the box would no longer match the drawing.
  if (p.scale_option == 0.0f && p.paper_area[0] != -1) {
    b[0] += p.paper_area[0], b[2] += p.paper_area[0];
    b[1] += p.paper_area[1], b[3] += p.paper_area[1];
  }
}

// Lines of a section of the MODEL file, written unchanged; the count.
int model_section(const std::string& key) {
  char line[256];
  int position = 0, status = 0, n = 0;
  for (;;) {
    // DEVSEC gets the same position variable each time, so it must not be reset inside the loop.
    // Any status other than 0 ends the section.
    DEVSEC(key.data(), static_cast<int>(key.size()), position, line, sizeof line, status);
    if (status != 0) break;
    ps_put_line(0, std::string(line, sizeof line));
    ++n;
  }
  // A count of 0 tells setup_device2 that the section gave no lines, which selects its own
  // negative transfer.
  return n;
}

// The pass number the screen, pass procedure and label are chosen by.
int pass_number(const PstCommon& p) { return std::min(p.pass >= 0 ? p.pass : p.current_pass, 5); }

// The marks sit around the box without its margins, moved outwards by markdistance. With a box
// from 0 to 396, a margin of 18 and a distance of 6, L is 12 and R is 384. The box must have been
// worked out by measured_box first.
void marks(const PstCommon& p) {
  const int L = static_cast<int>(static_cast<float>(p.mx + p.box[0]) - p.markdistance);
  const int B = static_cast<int>(static_cast<float>(p.my + p.box[1]) - p.markdistance);
  const int R = static_cast<int>(static_cast<float>(p.box[2] - p.mx) + p.markdistance);
  const int T = static_cast<int>(static_cast<float>(p.box[3] - p.my) + p.markdistance);
  if (p.registration) {
    // Two marks for each corner, 14 points outside one edge and 36 points in from the corner along
    // it.
    const int at[8][2] = {{L - 14, B + 36}, {L + 36, B - 14}, {L - 14, T - 36}, {L + 36, T + 14},
                          {R + 14, T - 36}, {R - 36, T + 14}, {R + 14, B + 36}, {R - 36, B - 14}};
    for (const auto& a : at) out(ints({a[0], a[1]}) + " regmrk");
  }
  if (p.crop) {
    out(ints({L - 1, B - 1}) + " crpmrk_ll");
    out(ints({L - 1, T + 1}) + " crpmrk_ul");
    out(ints({R + 1, T + 1}) + " crpmrk_ur");
    out(ints({R + 1, B - 1}) + " crpmrk_lr");
  }
  if (p.bar) out(ints({L - 20, (T + B) / 2 - 88}) + " barmrk");
  if (p.information) {
    static const char* const names[] = {" (Color Comp)", " (Cyan)", " (Magenta)", " (Yellow)", " (Black)", " (Spot)"};
    // The pass is raised to at least 0 and pass_number caps it at 5, which keeps the index within
    // the six names.
    const int e = std::max(pass_number(p), 0);
    const std::string label = p.input + names[e];
    // Counted before escaping, because added backslashes take no room in print.
    const int n = static_cast<int>(label.size());
    out("gsave 0 setgray /Courier findfont 7 scalefont setfont");
    // The matrix turns the text to read downwards at the right of the box. It starts above the
    // middle by 2.5 points a character, so 20 characters start 50 points up.
    out("[0 -1 1 0 " + ints({R + 20, (T + B) / 2 + n * 5 / 2}) + "] concat");
    // The file name is escaped; the pass's balanced parentheses stay.
    out("0 0 moveto (" + ps_escape(p.input) + names[e] + ") show grestore");
  }
}

// The paper in whole points: the page window, upright (a landscape page is
// turned on it); false for no page or one beyond 200 inches a side.
bool paper_points(const PstCommon& p, int paper[2]) {
  const int w = p.landscape ? p.dev_height : p.dev_width, h = p.landscape ? p.dev_width : p.dev_height;
  // The negated test also rejects a NaN step. A width of 2550 at 300 steps gives 612 points, and
  // the limit of 14400 is 200 times 72.
  if (!(p.step > 0) || w <= 0 || h <= 0) return false;
  paper[0] = static_cast<int>(std::lround(w / p.step * 72.0));
  paper[1] = static_cast<int>(std::lround(h / p.step * 72.0));
  return paper[0] >= 1 && paper[1] >= 1 && paper[0] <= 14400 && paper[1] <= 14400;
}

void setup_device2(PstCommon& p, int& status) {
  out("%%BeginSetup");
  // The paper, for a viewer or printer that would take its own default:
  // only when the document is the job itself (systemdict, globaldict and
  // userdict on the dictionary stack), never when a program includes it
  // as an illustration, and only where the interpreter has the operator.
  int paper[2] = {};
  if (paper_points(p, paper)) {
    out("%%BeginFeature: *PageSize Plain");
    // The where operator leaves a dictionary on the stack when it finds the name, hence the pop.
    // Both tests leave a boolean for the final "and".
    out("countdictstack 3 eq /setpagedevice where {pop true} {false} ifelse and");
    // The open bracket is the mark that cleartomark goes back to, so if setpagedevice fails,
    // stopped catches the error, the leftovers are cleared and the job goes on.
    out("{[{2 dict dup /PageSize [" + ints({paper[0], paper[1]}) + "] put setpagedevice} stopped cleartomark} if");
    out("%%EndFeature");
  }
  // The trailer restores this save by name. It comes after the page size, which the restore would
  // otherwise undo.
  out("/PSSAVE save def");
  if (!p.includes[0].empty()) PSTFIL(p.includes[0].data(), static_cast<int>(p.includes[0].size()), 0, status);
  const int e = pass_number(p);
  if ((p.screen != -1.0f || p.angles[0] != -1.0f) && p.pass != 0) {
    // A missing general frequency becomes 80 and a missing angle 0. A frequency given for the
    // plate replaces the general one.
    float frequency = p.screen == -1.0f ? 80.0f : p.screen;
    float angle = e >= 1 && e <= 8 ? p.angles[e - 1] : -1.0f;
    if (angle == -1.0f) angle = 0.0f;
    if (p.frequencies[0] != -1.0f && e >= 1) frequency = p.frequencies[e - 1];
    // The procedure computes 1 - (x*x + y*y), which grows a round dot from the centre of the cell.
    out(real(frequency) + " " + real(angle) + " { dup mul exch dup mul add 1 exch sub } setscreen");
  }
  out("newpath");
  if (p.pass != 0) {
    switch (e) {
      case 1: out("CynPass"); break;
      case 2: out("MagPass"); break;
      case 3: out("YelPass"); break;
      case 4: out("BlkPass"); break;
      case 5: {
        std::string names = p.custom_pass;
        // When current_pass picks the plate, pass 5 takes the first gathered spot name and pass 6
        // the second; a number past the list gives an empty name. Otherwise custom_pass is used.
        if (p.pass == -1 && p.current_pass > 4) {
          size_t i = static_cast<size_t>(p.current_pass - 5);
          names = i < p.spot_names.size() ? p.spot_names[i] : std::string();
        }
        out("(" + ps_escape(names) + ") CustPass");
        break;
      }
      default: break;
    }
  }
  if (p.scale_option == 0.0f && p.paper_area[0] != -1) out(ints({p.paper_area[0], p.paper_area[1]}) + " translate");
  if (p.xoffset != 0.0f || p.yoffset != 0.0f) out(real(p.xoffset) + " " + real(p.yoffset) + " translate");
  if (p.measured && p.setpage >= 0.0f) {
    // A setting of 0 takes the height of the box, and a positive one is turned into points, so 11
    // gives 792. A negative setting leaves the line out.
    int first = p.setpage == 0.0f ? p.box[3] : static_cast<int>(p.setpage * 72.0f);
    out("statusdict begin " + ints({first, p.box[2]}) + " 0 0 setpageparams end");
  }
  // The pathbbox operator leaves four numbers. The first pop drops the top edge, the right edge
  // becomes the new origin, and the last two pops clear the rest before the turn.
  if (p.landscape) out("clippath pathbbox pop 0 translate pop pop 90 rotate newpath");
  if (p.emulsion) {
    if (p.measured) {
      // Mirroring maps x to box[0] + box[2] - x, so the drawing stays within its box. For a box
      // from 10 to 110 the shift is -120, and 10 goes to 110.
      out(pst_mirror_line(-(p.box[2] + p.box[0])));
    } else {
      PsSlots& s = ps_slots();
      // The position is taken just before the placeholder line is written, so it marks the start
      // of that line. No output may come between the two.
      p.mirror_position = ps_tell_stream(s.stream[1]);
      out("-1 1 scale ####### 0 translate");
    }
  }
  int written = 0;
  if (p.model_open) written = model_section(p.negative ? "*NEGATIVE" : "*POSITIVE");
  // The built-in inversion is used only when the MODEL file supplied no lines for a negative, so
  // the two do not both apply.
  if (p.negative && written == 0) out("{ 1 exch sub } settransfer");
  if (p.model_open && p.model_resolution != p.stepsize) model_section("*DPI " + std::to_string(p.stepsize));
  out("%%EndSetup");
  // The trailer's "end" closes this dictionary. The ucrem definition below has to follow it to
  // land in it.
  out("512 dict begin");
  if (!p.ucr) out("/ucrem {} def");
  // Paints the whole clip area before anything else is drawn; after the marks it would cover them.
  if (p.negative) out("gsave 1 setgray clippath fill grestore");
  if (p.measured) marks(p);
  // The line state goes before the saved state, so that every clip, which
  // goes back to that state, keeps it.
  for (const char* l : {"0 j", "0 J", "3.85 M", "0.72 w", "gsave"}) out(l);
}

}  // namespace

std::string pst_box_line(const char* keyword, const int box[4]) {
  return std::string(keyword) + " " + ints({box[0], box[1], box[2], box[3]});
}

std::string pst_mirror_line(int shift) { return "-1 1 scale " + std::to_string(shift) + " 0 translate"; }

// Writes the comments, prologue and setup in file order. For device2 the setup comes from
// setup_device2, which relies on the box measured here.
void PSTHDR(int& status) {
  PstCommon& p = pstcmn();
  status = 0;
  out("%!PS-Adobe-2.0 EPSF-1.2");
  out(p.pelk ? "%%Creator: QOR/TAVO Version 7.1.1 API" : "%%Creator: QOR/TAVO Version 7.1.1");
  char date[64];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
  out(std::string("%%CreationDate: ") + date);
  procset_lines(p.device2);
  out("%%ColorUsage: Color");
  int paper[2] = {};
  if (p.device2 && paper_points(p, paper)) out("%%DocumentMedia: Plain " + ints({paper[0], paper[1]}) + " 0 () ()");
  if (p.measured) {
    // Must run before the box is read, both here and for the mirror line, page size and marks of
    // the setup.
    measured_box(p);
    const int xo = static_cast<int>(p.xoffset), yo = static_cast<int>(p.yoffset);
    const int* b = p.box;
    int shown[4] = {xo + b[0], yo + b[1], xo + b[2], yo + b[3]};
    // A landscape page swaps x and y in the comment only: a box of 0 0 396 612 is shown as 0 0 612
    // 396, while p.box stays as measured.
    if (p.landscape) {
      shown[0] = xo + b[1], shown[1] = yo + b[0], shown[2] = xo + b[3], shown[3] = yo + b[2];
    }
    out(pst_box_line("%%BoundingBox:", shown));
    out(pst_box_line("%%TemplateBox:", shown));
  } else {
    PsSlots& s = ps_slots();
    // The extent is not known yet, so the start of the placeholder lines is noted before they are
    // written. A tell placed after them would point past them.
    p.box_position = ps_tell_stream(s.stream[1]);
    out("%%BoundingBox: ###### ###### ###### ###### %");
    out("%%TemplateBox: ###### ###### ###### ###### %");
  }
  out("%%EndComments");
  out("%%BeginProlog");
  // Redefines image so that 1-bit images are painted as a black mask, which leaves their 1 samples
  // transparent. For other depths the operands are put back in order and the system operator runs.
  if (p.transimg) {
    out("/image{3 -1 roll dup 1 eq");
    out("{pop false 3 1 roll 0 setgray imagemask}");
    out("{3 1 roll systemdict /image get exec}ifelse}bind def");
  }
  if (p.device2) {
    for (const char* set : {"encapsul.pps", "illustr.pps", "filmmrks.pps", "image.pps", "separate.pps"}) {
      char full[256];
      anameC(set, full, -23);
      std::string name = full;
      PSTFIL(name.data(), static_cast<int>(name.size()), 0, status);
    }
  }
  out("%%EndProlog");
  // Without device2 the setup only initializes the procedure sets and ends here, so no screen,
  // pass, mirror or mark lines are written.
  if (!p.device2) {
    out("%%BeginSetup");
    for (const char* s : {"Adobe_packedarray", "Adobe_cmykcolor", "Adobe_cshow", "Adobe_customcolor", "Adobe_Illustrator88"})
      out(std::string(s) + " /initialize get exec");
    out("%%EndSetup");
    return;
  }
  setup_device2(p, status);
}

// Undoes what the header opened and so must match it. For device2, "end" closes the 512-entry
// dictionary before PSSAVE is restored; otherwise the procedure sets are terminated in the reverse
// of the order in which they were initialized.
void pst_trailer() {
  if (pstcmn().device2) {
    for (const char* l : {"showpage", "end", "PSSAVE restore", "%%PageTrailer", "%%Trailer", "%%EOF"}) out(l);
    return;
  }
  out("%%Trailer");
  for (const char* s : {"Adobe_Illustrator88", "Adobe_customcolor", "Adobe_cshow", "Adobe_cmykcolor", "Adobe_packedarray"})
    out(std::string(s) + " /terminate get exec");
  out("%%EOF");
}
