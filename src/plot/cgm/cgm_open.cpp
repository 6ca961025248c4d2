// The CGM driver's open, initialisation, metafile header and close, its
// colours and its entry set.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cgm/writer/cgm_writer.h"
#include "mapslots/records.h"
#include "plot/metafile/metafile.h"
#include "plot/cgm/cgm_driver.h"
#include "plot/shared/hardcopy_colours.h"
#include "plot/shared/image_resolution.h"
#include "plot/shared/options.h"
#include "plot/shared/page_window.h"
#include "plot/shared/pens.h"
#include "plot/shared/plot_inputs.h"
#include "drawing/patterns.h"
#include "drawing/colour.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"

namespace {

constexpr double kUnitsPerInch = 400.0;

void message(const char* text) { NONFTL(text, static_cast<int>(std::char_traits<char>::length(text)), 0); }

// Four extent values in 1/400 inch: trunc(v * factor) each; false when one
// does not fit a VDC integer.
bool to_vdc(const float v[4], double factor, std::int32_t out[4]) {
  for (int i = 0; i < 4; ++i) {
    const double t = std::trunc(static_cast<double>(v[i]) * factor);
    // The range is tested before the cast, since converting a NaN or a value outside the integer
    // range is undefined. When this fails, earlier elements of out may already be filled.
    if (!std::isfinite(t) || std::fabs(t) > 2147483647.0) return false;
    out[i] = static_cast<std::int32_t>(t);
  }
  return true;
}

// No real height or width equals -1, so the first text of a new metafile writes its size again
// instead of relying on what the previous metafile held.
void reset_text_cache(CgdCommon& d) {
  d.text_height = d.text_width = d.text_angle = d.text_slant = d.text_gap = -1.0f;
  std::fill(std::begin(d.text_colour), std::end(d.text_colour), -1);
}

// The three forms of one precision: bits in binary and character, the
// smallest and largest value in clear text.
struct Precision {
  int binary, character, low, high;
  // The result points into the caller's buffer, so another call with the same buffer overwrites
  // it. Clear text fills both elements; the other encodings need only the first.
  const int* form(int encoding, int (&buffer)[2]) const {
    if (encoding == 4) {
      buffer[0] = low, buffer[1] = high;
    } else {
      buffer[0] = encoding == 0 ? binary : character, buffer[1] = 0;
    }
    return buffer;
  }
};

constexpr Precision kInt32{32, 32, -2147483647, 2147483647};
constexpr Precision kInt16{16, 16, -32767, 32767};
constexpr Precision kIndex{16, 10, 0, 255};

// Entries that leave no trace in a CGM.
void empty() {}
void empty_int(const int&) {}
void empty_loc(int&, int&, int&) {}
void empty_imb(const int&, const int&, const int&, const int&, const int&, const int&, const int&) {}
void empty_dot(const int&, const int&, const int&, ClrRec) {}
void empty_epb(const int&, const int&, const float&, const std::int32_t*) {}
void empty_epi(const int&, const std::int32_t*) {}

// Entries with no effect in a CGM get empty functions of the matching signature, so they can be
// called through the table like the others.
UpdDriver make_driver() {
  UpdDriver d;
  d.open = CGDOPN;
  d.ini = CGDINI;
  d.cls = CGDCLS;
  d.npg = empty;
  d.rs1 = empty;
  d.hcp = empty;
  d.ctb = CGDCTB;
  d.gbg = empty;
  d.gnd = empty;
  d.pln = CGDPLN;
  d.slc = CGDSLC;
  d.dsh = empty_int;
  d.slw = CGDSLW;
  d.cap = empty_int;
  d.jon = empty_int;
  d.pgn = CGDPGN;
  d.ped = CGDPED;
  d.sfc = CGDSFC;
  d.sfp = CGDSFP;
  d.ltl = CGDLTL;
  d.stl = CGDSTL;
  d.txt = CGDTXT;
  d.fnt = CGDFNT;
  d.txw = CGDTXW;
  d.mrk = CGDMRK;
  d.smc = CGDSMC;
  d.rs2 = empty_int;
  d.clp = CGDCLP;
  d.cli = CGDCLI;
  d.loc = empty_loc;
  d.imb = empty_imb;
  d.imr = CGDIMR;
  d.dot = empty_dot;
  d.epb = empty_epb;
  d.epi = empty_epi;
  d.epe = empty;
  d.esc = CGDESC;
  return d;
}

}  // namespace

// One state object serves all driver entries, so only one CGM output can be active at a time.
CgdCommon& cgdcmn() {
  static CgdCommon common;
  return common;
}

const UpdDriver& cgm_driver() {
  static const UpdDriver driver = make_driver();
  return driver;
}

// Collects options and sizes but writes nothing. The flag ready is cleared first and set only at
// the end, so each early return leaves a driver whose drawing entries do nothing.
void CGDOPN(const int& code, const char* name, int length, float& scale, int&, char* input,
            int input_length) {
  CgdCommon& d = cgdcmn();
  // Every open starts from direct colour and 32-bit integers.
  d.ready = d.open = false;
  d.direct = d.bits32 = true;
  d.opaque = 0;
  d.scale = d.units = 1.0f;
  scale = 1.0f;
  // The selector numbers are those of the ENCODING option: 0 character, 1 binary, 2 clear text.
  // Device code 5 gives selector 2, which becomes writer code 4 further down.
  int selector = code == 4 ? 0 : code == 5 ? 2 : 1;
  int indexed = 0, bits16 = 0, opaque = 0, value = 0;
  std::string calibr;
  d.conversion = LENCHR(name, length) == 0;
  if (!d.conversion) {
    d.units = VALPGE(4);
    // A named output accepts only positive option values, while a conversion takes any non-zero
    // one. INDEXED is read only for a conversion, so a named output is always in direct colour.
    if (opt_get_int("16BIT", value) == 0 && value > 0) bits16 = value;
    if (opt_get_int("OPAQUE", value) == 0 && value > 0) opaque = value;
  } else {
    std::string in;
    if (opt_get_text("INPUT", in) != 0) {
      c2f77("", input, input_length);
      message("No INPUT option for the CGM output: nothing is written.");
      return;
    }
    char full[256];
    // The name is cut to 128 characters before it is expanded into the 256-character buffer.
    anameC(in.substr(0, 128).c_str(), full, -35);
    c2f77(full, input, input_length);
    float real = 0.0f;
    if (opt_get_real("SCALE", real) == 0) scale = real;
    if (opt_get_int("ENCODING", value) == 0) selector = value;
    if (opt_get_text("CALIBR", in) == 0) calibr = in;
    if (opt_get_int("INDEXED", value) == 0) indexed = value;
    if (opt_get_int("16BIT", value) == 0) bits16 = value;
    if (opt_get_int("OPAQUE", value) == 0) opaque = value;
    float extent[4] = {}, record[2] = {1.0f, 1.0f};
    int status = 0;
    const std::string path = full;
    graext(path.data(), static_cast<int>(path.size()), extent[0], extent[1], extent[2], extent[3],
           record, status);
    d.units = record[1] > 0.0f ? record[1] : 1.0f;
    // A SCALE of 0 sizes the extent as if it were 1, but d.scale below keeps the 0 for GRPPGS. An
    // extent value of 10 at scale 2 and one unit per inch becomes 10 * 2 * 400 = 8000.
    const double s = scale == 0.0f ? 1.0 : scale;
    // An extent that cannot be read leaves nothing to size the picture by.
    if (status != 0 || !to_vdc(extent, s * kUnitsPerInch / d.units, d.vdc)) {
      MESCHR(path.data(), static_cast<int>(path.size()), 0);
      static const char text[] = "No usable extent in %1% for the CGM output: nothing is written.";
      NONFTL(text, sizeof text - 1, 0);
      return;
    }
  }
  d.scale = scale;
  if (indexed != 0) d.direct = false;
  if (bits16 != 0) d.bits32 = false;
  d.opaque = opaque;
  d.output = d.conversion ? std::string("stdout") : f772c(name, length);
  d.encoding = selector == 1 ? 0 : selector == 2 ? 4 : 3;
  d.outline = 0;
  d.interior = -1;
  // A red of -1 marks an entry as free, so colours from an earlier output can't reach this one's
  // table.
  for (auto& entry : d.pending) entry = {-1, 0, 0};
  if (!calibr.empty()) cmykb_read(calibr.c_str());
  d.ready = true;
}

// Reports the page size and device properties to the caller, and loads the pen file and the
// pattern table. It relies on the units and scale left by CGDOPN.
void CGDINI(int& p1, int& p2, float& p3, int& p4, int& p5, int& p6, int& p7, int& p8, int& p9,
            int& p10, int& p11, int& p12, int& p13, int& p14, int& p15, int& p16, int& p17) {
  CgdCommon& d = cgdcmn();
  reset_text_cache(d);
  // A conversion is not begun here; its header waits for the first entry that calls CGDBEG.
  if (!d.conversion) CGDBEG();
  float w = 0.0f, h = 0.0f;
  GRPPGS(d.scale, w, h, d.units);
  // Sizes are in 1/400 inch, so 8.5 inches gives 3400. The cap of 400000 equals 1000 inches and is
  // applied before the cast to int.
  p1 = static_cast<int>(std::min(400000.0, std::trunc(static_cast<double>(w) * kUnitsPerInch)));
  p2 = static_cast<int>(std::min(400000.0, std::trunc(static_cast<double>(h) * kUnitsPerInch)));
  p3 = static_cast<float>(kUnitsPerInch);
  // Device text (parameter 8): the kernel's text goes out as TEXT
  // elements, at their character height (base line to cap line) and left
  // on their base line, as the standard places them.
  p4 = 0, p5 = 1, p6 = 0, p7 = 1, p8 = 1, p9 = 0, p10 = 0;
  if (d.direct) {
    p11 = 1, p12 = 0, p13 = 0, p14 = 0;
  } else {
    p11 = 0, p12 = 256, p13 = 216, p14 = 40;
  }
  p15 = 0, p16 = 4000, p17 = 1;
  pen_read_named("CGM.CLR");
  int imgres = 0;
  if (opt_get_int("IMGRES", imgres) == 0 && imgres > 0) {
    // The factor is whole device units per image pixel: 100 per inch gives 4 and 150 gives 2. At
    // 300 it is 1, and no reduction is requested.
    const int factor = static_cast<int>(kUnitsPerInch / imgres);
    if (factor > 1) get_imgres(factor);
  }
  // CGDCLS releases this table with pattab_free.
  pattab_init(100);
}

// Writing entries call this first. It writes the header once, on the first successful call, and
// afterwards only reports that the metafile is open. A failure clears ready, so its message
// appears once and later calls return false at once.
bool CGDBEG() {
  CgdCommon& d = cgdcmn();
  if (!d.ready) return false;
  if (d.open) return true;
  // For a conversion, CGDOPN has already set the extent from the input.
  if (!d.conversion) {
    // The page extent in page units, as 1/400 inch.
    float page[4] = {};
    UPDPAG(page[0], page[1], page[2], page[3]);
    const double units = d.units > 0.0f ? d.units : 1.0;
    if (!to_vdc(page, kUnitsPerInch / units, d.vdc)) {
      d.ready = false;
      message("The page is too large for a CGM metafile: nothing is written.");
      return false;
    }
  }
  if (CGDHDR(d.output, "", d.encoding) != 0) {
    // The driver stays closed: later entries write nothing.
    d.ready = false;
    message("Unable to open CGM metafile");
    return false;
  }
  // Colours received before the header are written now, because colour table entries have to
  // follow the start of the picture body. Later ones go straight out from CGDCTB once open is set.
  if (!d.direct)
    for (int i = 0; i < kCgdColourEntries; ++i)
      if (d.pending[static_cast<size_t>(i)][0] != -1)
        CGMColourTable(i, 1, d.pending[static_cast<size_t>(i)].data());
  d.open = true;
  return true;
}

// The red, green and blue of hardware colour 0 through the pen file.
std::array<int, 3> paper_rgb() {
  std::int32_t pen0[3] = {}, resolved[3] = {};
  int status = 0;
  HDWCLR(0, pen0, status);
  pen_lookup(216, pen0, resolved);
  // White stands when pen 0 is not defined.
  std::array<int, 3> rgb{255, 255, 255};
  if (pen_defined(0)) CGDRGB(resolved, rgb[0], rgb[1], rgb[2]);
  return rgb;
}

// Writes the elements in the order CGM requires: metafile descriptor, picture descriptor, then the
// start of the body. The extent and the mode flags in the shared state must be set before the
// call.
int CGDHDR(const std::string& name, const std::string& description, int encoding) {
  const CgdCommon& d = cgdcmn();
  // Writer messages go to stderr because a conversion sends the metafile itself to standard
  // output. On failure nothing further is written.
  if (int rc = CGMBeginMetafile(name.c_str(), encoding, 0, "", 40000, stderr)) return rc;
  CGMMetafileVersion(1);
  if (!description.empty()) CGMMetafileDescription(description.c_str());
  CGMMetafileElementList("");
  CGMVdcType(0);
  int buffer[2];
  CGMIntPrecision((d.bits32 ? kInt32 : kInt16).form(encoding, buffer));
  CGMRealPrec real;
  if (encoding == 3) {
    real.v[0] = 10, real.v[1] = -10, real.v[2] = -10, real.v[3] = 0;
  } else if (encoding == 4) {
    real.smallest = -32768.0, real.largest = 32767.0, real.digits = 2;
  }
  CGMRealPrecision(&real);
  CGMIndexPrecision(kIndex.form(encoding, buffer));
  // The precision is a bit count in binary and character encoding, but the largest component value
  // in clear text.
  CGMColourPrecision(encoding == 0 ? 16 : encoding == 3 ? 10 : 255);
  CGMColourIndexPrecision(kIndex.form(encoding, buffer));
  CGMMaxColourIndex(256);
  const int black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  CGMColorValueExtent(black, white);
  // The extent is written before the picture body, where the precision is set again. Without this
  // change of the defaults, a reader would take its coordinates at the standard's default
  // precision.
  if (d.bits32) {
    CGMBeginMetafileDef();
    CGMVDCIntPrecision(kInt32.form(encoding, buffer));
    CGMEndMetafileDef();
  }
  CGMBeginPicture("");
  // Metric scaling: one VDC unit is 25.4 mm / 400 = 0.0635 mm.
  CGMScalingMode(1, 0.0635);
  CGMVDCExtent(d.vdc);
  // The paper's colour, hardware colour 0 of the pen file (white unless it
  // says otherwise): a reader's own background would be black.
  CGMBackgroundColour(paper_rgb().data());
  // Mode 0 makes line widths absolute, so CGDSLW can pass widths in VDC units.
  CGMLineWidthSpecMode(0);
  CGMColourSelectionMode(d.direct ? 1 : 0);
  CGMBeginPictureBody();
  // The sense is reversed: transparency is on unless OPAQUE was given.
  CGMTransparency(d.opaque == 0 ? 1 : 0);
  CGMVDCIntPrecision((d.bits32 ? kInt32 : kInt16).form(encoding, buffer));
  CGMTextPrecision(2);
  const std::int32_t one = 1;
  CGMLineWidth(&one);
  return 0;
}

void CGDCLS() {
  CgdCommon& d = cgdcmn();
  // Even an empty drawing ends as a complete metafile.
  if (CGDBEG()) CGMEndMetafile();
  // With both flags cleared, entries called after the close write nothing until CGDOPN succeeds
  // again.
  d.open = d.ready = false;
  pattab_free();
}

// Reads the record as cyan, magenta, yellow and black in percent, applies the calibration, adds
// the black to each ink and inverts. If calibration changes nothing, inks 20, 50, 0 with black 10
// become 30, 60, 10 and give 178, 102, 229. The result is always 0.
int CGDRGB(const std::int32_t* record, int& red, int& green, int& blue) {
  float c = 0, m = 0, y = 0, k = 0, tint = 0;
  int status = 0;
  CLRCMYK(record, c, m, y, k, tint, status);
  // A record that can't be read is drawn as full black.
  if (status != 0) c = m = y = 0, k = 100;
  // A grey goes to black.
  if (c == m && m == y) {
    k += c;
    c = m = y = 0;
  }
  const float in[4] = {c, m, y, k};
  float out[4];
  cmykb_apply(in, out);
  if (out[3] != 0.0f)
    for (int i = 0; i < 3; ++i) out[i] = std::min(100.0f, out[i] + out[3]);
  // The factor lies slightly above 2.55 so that no ink reaches 255 after truncation; the clamp
  // holds the ends.
  auto channel = [](float ink) { return std::clamp(static_cast<int>((100.0f - ink) * 2.5501f), 0, 255); };
  red = channel(out[0]);
  green = channel(out[1]);
  blue = channel(out[2]);
  return 0;
}

// Takes the three inks from the upper bytes and ignores the lowest: 0x00FF8000 gives 255, 0, 127.
// The unsigned copy keeps a set top bit from being extended by the shift.
void CGDPIX(std::int32_t value, int& red, int& green, int& blue) {
  const auto v = static_cast<std::uint32_t>(value);
  red = 255 - static_cast<int>(v >> 24);
  green = 255 - static_cast<int>((v >> 16) & 255u);
  blue = 255 - static_cast<int>((v >> 8) & 255u);
}

// In direct colour the result is always true. In indexed colour a negative index returns false,
// and the setters for line, marker and fill colour then keep the colour already in force.
bool cgd_colour(const std::int32_t* record, bool pens, int colour[3]) {
  std::int32_t resolved[3] = {record[0], record[1], record[2]};
  if (pens) pen_lookup(216, record, resolved);
  if (cgdcmn().direct) {
    CGDRGB(resolved, colour[0], colour[1], colour[2]);
    return true;
  }
  // HCCIDX swaps the record's halves: it works on the copy.
  HCCIDX(resolved, colour[0]);
  colour[1] = colour[2] = 0;
  return colour[0] >= 0;
}

// Doesn't begin the metafile. Before the header an entry is held in pending, where a later one for
// the same index replaces it, and CGDBEG writes it in indexed colour only. Index 0 and below are
// ignored.
void CGDCTB(const int& index, ClrRec colour) {
  if (index <= 0) return;
  if (index >= kCgdColourEntries) {
    MESINT(index);
    static const char text[] = "Colour-table index %1% is beyond the CGM driver's 4096 entries.";
    NONFTL(text, sizeof text - 1, 0);
    return;
  }
  CgdCommon& d = cgdcmn();
  int rgb[3];
  CGDRGB(colour, rgb[0], rgb[1], rgb[2]);
  if (d.open)
    CGMColourTable(index, 1, rgb);
  else
    d.pending[static_cast<size_t>(index)] = {rgb[0], rgb[1], rgb[2]};
}

void CGDSLC(ClrRec colour) {
  int c[3];
  // CGDBEG comes first, so the header is written before the colour.
  if (CGDBEG() && cgd_colour(colour, true, c)) CGMLineColour(c);
}

void CGDSMC(ClrRec colour) {
  int c[3];
  if (CGDBEG() && cgd_colour(colour, true, c)) CGMMarkerColour(c);
}

void CGDSFC(ClrRec colour) {
  if (!CGDBEG()) return;
  CgdCommon& d = cgdcmn();
  int c[3];
  const bool written = cgd_colour(colour, true, c);
  // After a tile, interior is 1 and the solid style has to be written again. This happens even
  // when the colour itself is not written.
  if (d.interior != 0) {
    CGMFillIntStyle(1);
    d.interior = 0;
  }
  if (written) CGMFillColour(c);
}

void CGDSFP(const int& pattern) {
  // Direct colour has no table to refer to, so the number becomes a pen at full strength and
  // CGDSFC resolves it; its sign is dropped.
  if (cgdcmn().direct) {
    // Colour-table entry |n| as a pen record, filled like a solid colour.
    clrvalues v;
    v.pen = static_cast<std::int16_t>(std::abs(pattern));
    v.k = CLR_FULL;
    std::int32_t record[3];
    clr_pack(v, record);
    CGDSFC(record);
    return;
  }
  // In indexed colour the number is the fill colour's index itself, and a negative one is ignored.
  if (!CGDBEG() || pattern < 0) return;
  const int c[3] = {pattern, 0, 0};
  CGMFillColour(c);
}
