// CGM writer metafile-level elements: the metafile delimiters, the metafile
// descriptor elements with the profiles' descriptions and font lists, and the
// two VDC precision control elements.
#include <algorithm>
#include <cctype>
#include <ctime>

#include "cgm/writer/writer_internal.h"

namespace {

// Upper-case names that font_allowed compares with underscores kept. The order matters:
// MIL-D-28003 and ATA accept only the first 16 entries, ending at HERSHEY:GOTHIC_ITALIAN, while
// MIL-D-28003A accepts all 51, so a name inserted near the top changes what the narrower profiles
// admit.
const char* const kFontNames[51] = {
    "HERSHEY:CARTOGRAPHIC_ROMAN", "HERSHEY:CARTOGRAPHIC_GREEK", "HERSHEY:SIMPLEX_ROMAN",
    "HERSHEY:SIMPLEX_GREEK", "HERSHEY:SIMPLEX_SCRIPT", "HERSHEY:COMPLEX_ROMAN",
    "HERSHEY:COMPLEX_GREEK", "HERSHEY:COMPLEX_SCRIPT", "HERSHEY:COMPLEX_ITALIC",
    "HERSHEY:COMPLEX_CYRILLIC", "HERSHEY:DUPLEX_ROMAN", "HERSHEY:TRIPLEX_ROMAN",
    "HERSHEY:TRIPLEX_ITALIC", "HERSHEY:GOTHIC_GERMAN", "HERSHEY:GOTHIC_ENGLISH",
    "HERSHEY:GOTHIC_ITALIAN", "HERSHEY:SYMBOL_SET_1", "HERSHEY:SYMBOL_SET_2", "HERSHEY:SYMBOL_MATH",
    "HERSHEY/CARTOGRAPHIC_ROMAN", "HERSHEY/CARTOGRAPHIC_GREEK", "HERSHEY/SIMPLEX_ROMAN",
    "HERSHEY/SIMPLEX_GREEK", "HERSHEY/SIMPLEX_SCRIPT", "HERSHEY/COMPLEX_ROMAN",
    "HERSHEY/COMPLEX_GREEK", "HERSHEY/COMPLEX_SCRIPT", "HERSHEY/COMPLEX_ITALIC",
    "HERSHEY/COMPLEX_CYRILLIC", "HERSHEY/DUPLEX_ROMAN", "HERSHEY/TRIPLEX_ROMAN",
    "HERSHEY/TRIPLEX_ITALIC", "HERSHEY/GOTHIC_GERMAN", "HERSHEY/GOTHIC_ENGLISH",
    "HERSHEY/GOTHIC_ITALIAN", "HERSHEY/SYMBOL_SET_1", "HERSHEY/SYMBOL_SET_2", "HERSHEY/SYMBOL_MATH",
    "TIMES_ROMAN", "TIMES_ITALIC", "TIMES_BOLD", "TIMES_BOLD_ITALIC", "HELVETICA",
    "HELVETICA_OBLIQUE", "HELVETICA_BOLD", "HELVETICA_BOLD_OBLIQUE", "COURIER", "COURIER_BOLD",
    "COURIER_OBLIQUE", "COURIER_BOLD_OBLIQUE", "SYMBOL"};

// Names for the PIP check, stored without blanks or underscores because upper() strips both from
// the caller's name before comparing. An entry containing either character could never match.
const char* const kCompactFontNames[46] = {
    "HERSHEY:CARTOGRAPHICROMAN", "HERSHEY:CARTOGRAPHICGREEK", "HERSHEY:SIMPLEXROMAN",
    "HERSHEY:SIMPLEXGREEK", "HERSHEY:SIMPLEXSCRIPT", "HERSHEY:COMPLEXROMAN", "HERSHEY:COMPLEXGREEK",
    "HERSHEY:COMPLEXSCRIPT", "HERSHEY:COMPLEXITALIC", "HERSHEY:COMPLEXCYRILLIC",
    "HERSHEY:DUPLEXROMAN", "HERSHEY:TRIPLEXROMAN", "HERSHEY:TRIPLEXITALIC", "HERSHEY:GOTHICGERMAN",
    "HERSHEY:GOTHICENGLISH", "HERSHEY:GOTHICITALIAN", "HERSHEY/CARTOGRAPHICROMAN",
    "HERSHEY/CARTOGRAPHICGREEK", "HERSHEY/SIMPLEXROMAN", "HERSHEY/SIMPLEXGREEK",
    "HERSHEY/SIMPLEXSCRIPT", "HERSHEY/COMPLEXROMAN", "HERSHEY/COMPLEXGREEK", "HERSHEY/COMPLEXSCRIPT",
    "HERSHEY/COMPLEXITALIC", "HERSHEY/COMPLEXCYRILLIC", "HERSHEY/DUPLEXROMAN",
    "HERSHEY/TRIPLEXROMAN", "HERSHEY/TRIPLEXITALIC", "HERSHEY/GOTHICGERMAN",
    "HERSHEY/GOTHICENGLISH", "HERSHEY/GOTHICITALIAN", "PIP/MONOSANSSERIF", "TIMESROMAN",
    "TIMESITALIC", "TIMESBOLD", "TIMESBOLDITALIC", "HELVETICA", "HELVETICAOBLIQUE", "HELVETICABOLD",
    "HELVETICABOLDOBLIQUE", "COURIER", "COURIERBOLD", "COURIERITALIC", "COURIERBOLDITALIC", "SYMBOL"};

const char* const kCharsetTypes[5] = {"STD94", "STD96", "STD94MULTIBYTE", "STD96MULTIBYTE", "COMPLETECODE"};
// Indexed directly by the coding value, so cgmw_char_coding forces it into 0 to 3 first.
const char* const kCodingAnnouncers[4] = {"BASIC7BIT", "BASIC8BIT", "EXTD7BIT", "EXTD8BIT"};

const char* const kMil28003Suffix = " (MORVEL_CGM $Revision: 1.2 $) MIL-D-28003/BASIC-1";
// Ends just before a digit that cgmw_metafile_description appends from the colour class argument,
// unlike the MIL-D-28003 suffix, which is complete as it stands.
const char* const kMil28003ASuffix = " (MORVEL_CGM $Revision: 1.2 $) MIL-D-28003A/BASIC-1.";
const char* const kAtaLevel1 = " ATA Spec 100 Level 1 Class ";
const char* const kAtaLevel2 = " ATA Spec 100 Level 2 Class ";
// Indexed by pip - 1, so pip must be 1 to 4 when it is set. Each entry carries the closing quote
// of the field that "'Extension: " opens.
const char* const kPipExtensions[4] = {"Basic'", "Extended/Seismic'", "Extended/CR'", "Extended/CR/Seismic'"};

// Indentation for lines built by hand instead of through clear_line. It equals the default indent
// of cgmw_clear_line, so both kinds of line start in the same column.
const std::string kIndent8(8, ' ');
const std::string kIndent4(4, ' ');

void clear_line(const std::string& body) { cgmw_clear_line(body); }

}  // namespace

// Gives the local calendar date, not UTC. If the clock or the conversion fails, all three values
// become 0, and the PIP description then carries the date 0-0-0 rather than failing.
void cgmw_get_date(int* year, int* month, int* day) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (t != static_cast<std::time_t>(-1) && localtime_r(&t, &tm)) {
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
  } else {
    *year = *month = *day = 0;
  }
}

// Writes the delimiter with the name, enters the metafile descriptor state and at once emits
// METAFILE VERSION 1, whose result is returned. A caller therefore gets a version element without
// asking for one.
int cgmw_begin_metafile(std::string_view name) {
  switch (cgmw_enc()) {
    case kBinary: cgmw_binary_string_element(0, 1, name); break;
    case kCharacter:
      cgmw_chars("\x30\x20\x1b\x5c");
      cgmw_char_string(name);
      break;
    default: cgmw_chars(kIndent4 + "BEGMF " + cgmw_quote(name) + ";\n"); break;
  }
  g_cgmw->state = kMfDescriptor;
  return cgmw_metafile_version(1);
}

// The binary length follows the current integer precision, so at 8 bits it is 1. That is why the
// same length goes to cgmw_end_odd, as binary elements must end on a 16-bit boundary.
int cgmw_metafile_version(int v) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      cgmw_begin(1, 1, g_cgmw->int_prec.octets);
      cgmw_put_int(v);
      cgmw_end_odd(g_cgmw->int_prec.octets);
      break;
    case kCharacter:
      cgmw_chars("\x31\x20");
      cgmw_put_int(v);
      break;
    default: clear_line("MFversion " + cgmw_clear_int(v, g_cgmw->int_prec)); break;
  }
  return 0;
}

// Once a picture has been counted, END PICTURE is written first. An error from it does not stop
// the work: the end delimiter still goes out and the buffer is flushed, and only then is the
// picture's code returned.
int cgmw_end_metafile() {
  cgmw_state& s = *g_cgmw;
  int rc = 0;
  if (s.pictures > 0) rc = cgmw_end_picture();
  switch (cgmw_enc()) {
    case kBinary: cgmw_begin(0, 2, 0); break;
    case kCharacter: cgmw_chars("\x30\x21"); break;
    default: cgmw_chars("ENDMF;\n"); break;
  }
  cgmw_flush_all();
  return rc;
}

// Builds the text for the active profile, checks its length, then writes it. A family takes
// precedence over pip. The families append to the caller's text, whereas PIP puts its own quoted
// fields first and the caller's text last. A refusal with 502 happens before any output and leaves
// scratch and desc_written as they were.
int cgmw_metafile_description(std::string_view text) {
  cgmw_state& s = *g_cgmw;
  std::string d(text);
  size_t limit = cgmw_state::kScratch;
  if (s.family == kMil28003) {
    d += kMil28003Suffix;
    // 254 is the longest string whose length fits a single count octet, since 255 announces the
    // long form. The suffix takes 50 characters, so the caller's text may have at most 204.
    limit = 254;
  } else if (s.family == kMil28003A) {
    d += kMil28003ASuffix;
    // The class digit is one below the argument for 1 and 2: argument 1 gives BASIC-1.0, 2 gives
    // BASIC-1.1, and other values give BASIC-1.2. The limit stays at the scratch size here.
    d += s.profile == 1 ? "0" : s.profile == 2 ? "1" : "2";
  } else if (s.family == kAta100) {
    d += s.ata_level == 1 ? kAtaLevel1 : kAtaLevel2;
    // The mapping differs from the MIL one: argument 1 gives class 1, 0 gives class 2, and other
    // values leave the class blank.
    d += s.profile == 1 ? "1" : s.profile == 0 ? "2" : "";
    limit = 254;
  } else if (s.pip) {
    int y = 0, m = 0, day = 0;
    cgmw_get_date(&y, &m, &day);
    d = "'ProfileId: PIP/I/1'";
    d += "'ColourClass: ";
    d += s.profile == 1 ? "Mono'" : s.profile == 2 ? "Gray'" : "Colour'";
    d += "'Source: MORVEL_CGM $Revision: 1.2 $'";
    d += "'Date: " + std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(day) + "'";
    d += "'Extension: ";
    d += kPipExtensions[s.pip - 1];
    d += text;
  }
  // The description is assembled in a 1024-character scratch; a longer one
  // is refused whatever the profile.
  if (d.size() > limit) return 502;
  s.scratch = d;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: cgmw_binary_string_element(1, 2, d); break;
    case kCharacter:
      cgmw_chars("\x31\x21");
      cgmw_char_string(d);
      break;
    default: clear_line("MFdesc " + cgmw_quote(d)); break;
  }
  s.desc_written = true;
  return 0;
}

// Records the VDC type and, for reals, rewrites defaults that are held as raw words. It overwrites
// any extent, character height, orientation, fill reference point or pattern size set earlier, so
// it belongs before those are chosen. Type 0 leaves the words alone, as cgmw_state starts with
// integers.
int cgmw_vdc_type(int type) {
  cgmw_state& s = *g_cgmw;
  s.vdc_type = type;
  if (type == 1) {
    // These fields are int32_t words that hold either an integer or the bits of a float. Leaving
    // the integer 32767 in place would make it read as a tiny real, so each default is stored
    // again as real bits.
    auto r = [](float f) { return cgm_real_word(f); };
    int32_t ext[4] = {r(0), r(0), r(32767), r(32767)};
    std::copy(ext, ext + 4, s.ddef.vdc_extent);
    std::copy(ext, ext + 4, s.dcur.vdc_extent);
    // The integer default is 327, but the real one can keep the fraction: one hundredth of the
    // 32767 extent is 327.67.
    s.def.char_height = s.cur.char_height = r(327.67f);
    int32_t ori[4] = {r(0), r(1), r(1), r(0)};
    std::copy(ori, ori + 4, s.def.char_ori);
    std::copy(ori, ori + 4, s.cur.char_ori);
    s.def.fill_ref[0] = s.def.fill_ref[1] = s.cur.fill_ref[0] = s.cur.fill_ref[1] = r(0);
    int32_t ps[4] = {r(0), r(32767), r(32767), r(0)};
    std::copy(ps, ps + 4, s.def.pat_size);
    std::copy(ps, ps + 4, s.cur.pat_size);
  }
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      cgmw_begin(1, 3, 2);
      cgmw_put_enum(type);
      break;
    case kCharacter:
      cgmw_chars("\x31\x22");
      cgmw_put_int(type);
      break;
    default: clear_line(std::string("VDCtype ") + (type ? "REAL" : "INTEGER")); break;
  }
  return 0;
}

namespace {

bool binary_bits_ok(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Binary precision element: the bits as an integer at the integer precision.
void binary_precision(int cls, int id, int bits) {
  // Both the length and the value use the integer precision in force before this element. Callers
  // update their precision record only after this returns. Changing from 16 to 32 bits thus writes
  // a 2-octet parameter holding 32, and later integers take 4 octets.
  int len = g_cgmw->int_prec.octets;
  cgmw_begin(cls, id, len);
  cgmw_put_int(bits);
  cgmw_end_odd(len);
}

void char_precision(const char* opcode, int v) {
  cgmw_chars(opcode);
  cgmw_put_int(v);
}

std::string range(int64_t a, int64_t b, const char* sep) { return std::to_string(a) + sep + std::to_string(b); }

// Largest value of an unsigned field of the given bits, for clear-text
// clamping when a binary or character element set the precision.
int64_t signed_max(int bits) { return bits >= 32 ? 2147483647 : (int64_t{1} << (bits - 1)) - 1; }

}  // namespace

namespace {

// INTEGER PRECISION and VDC INTEGER PRECISION: bits (binary, character) or
// the smallest and largest integer (clear text).
int signed_precision(int cls, int id, const char* opcode, const char* keyword, const int* p, bool low_ok,
                     CgmwIntPrec& target) {
  // Binary and character encodings read only p[0], a bit count, while clear text reads p[0] and
  // p[1] as the smallest and largest value. Only binary validates, returning 15 before the element
  // or the target is touched. low_ok tells whether 8 bits is acceptable.
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      if (!binary_bits_ok(p[0]) || (!low_ok && p[0] == 8)) return 15;
      binary_precision(cls, id, p[0]);
      // The range is symmetric: 16 bits gives 2 octets and -32767 to 32767, leaving out -32768.
      target = {p[0] / 8, p[0], -signed_max(p[0]), signed_max(p[0])};
      break;
    case kCharacter:
      char_precision(opcode, p[0]);
      target.bits = p[0];
      break;
    default:
      target.min = p[0];
      target.max = p[1];
      clear_line(std::string(keyword) + " " + range(p[0], p[1], ","));
      break;
  }
  return 0;
}

}  // namespace

int cgmw_int_precision(const int* p) {
  return signed_precision(1, 4, "\x31\x23", "integer_prec", p, true, g_cgmw->int_prec);
}

// Accepts just four layouts. Floating point takes 9+23 bits (4 octets) or 12+52 (8 octets); fixed
// point, meaning any non-zero v[0], takes 16+16 or 32+32. On false, *octets is left unset, so test
// the result before using it.
bool cgmw_real_prec_ok(const CGMRealPrec* p, int* octets) {
  if (p->v[0] == 0) {
    if (p->v[1] == 9 && p->v[2] == 23) return *octets = 4, true;
    if (p->v[1] == 12 && p->v[2] == 52) return *octets = 8, true;
  } else {
    if (p->v[1] == 16 && p->v[2] == 16) return *octets = 4, true;
    if (p->v[1] == 32 && p->v[2] == 32) return *octets = 8, true;
  }
  return false;
}

namespace {

// Each encoding reads its own part of p: binary the first three values of v, character all four,
// clear text smallest, largest and digits. Only the matching fields of target change, and only
// binary can refuse, with 15.
int write_real_precision(int cls, int id, const char* opcode, const char* keyword, const CGMRealPrec* p,
                         CgmwRealPrec& target) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int octets = 0;
      if (!cgmw_real_prec_ok(p, &octets)) return 15;
      // Two octets for the enumerated form plus two integers at the integer precision: 6 octets at
      // 16 bits, 4 at 8 bits.
      int len = 2 + 2 * g_cgmw->int_prec.octets;
      cgmw_begin(cls, id, len);
      cgmw_put_enum(p->v[0] ? 1 : 0);
      cgmw_put_int(p->v[1]);
      cgmw_put_int(p->v[2]);
      cgmw_end_odd(len);
      target.octets = octets;
      target.rep = p->v[0] ? 1 : 0;
      target.w1 = p->v[1];
      target.w2 = p->v[2];
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      for (int i = 0; i < 4; ++i) {
        cgmw_put_int(p->v[i]);
        target.ch[i] = p->v[i];
      }
      break;
    default: {
      target.min = p->smallest;
      target.max = p->largest;
      target.digits = p->digits;
      char b[160];
      std::snprintf(b, sizeof b, "%s%s %.2f, %.2f, %d%s%s", kIndent8.c_str(), keyword, p->smallest,
                    p->largest, p->digits, ";", "\n");
      cgmw_chars(b);
      break;
    }
  }
  return 0;
}

}  // namespace

int cgmw_real_precision(const CGMRealPrec* p) {
  return write_real_precision(1, 5, "\x31\x24", "real_prec", p, g_cgmw->real_prec);
}

int cgmw_vdc_real_precision(const CGMRealPrec* p) {
  cgmw_state& s = *g_cgmw;
  int rc = write_real_precision(3, 2, "\x33\x21", "VDCreal_prec", p, s.vdc_real_prec);
  // Inside the metafile defaults the new precision also becomes the default one. Elsewhere only
  // the current record changes, and a refused precision reaches neither.
  if (!rc && s.state == kMfDefaults) s.def_vdc_real_prec = s.vdc_real_prec;
  return rc;
}

int cgmw_index_precision(const int* p) {
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      if (!binary_bits_ok(p[0])) return 15;
      binary_precision(1, 6, p[0]);
      // Indexes are given a signed range here, unlike colours and colour indexes, whose minimum is
      // 0. At 8 bits that is -127 to 127.
      s.index_prec = {p[0] / 8, p[0], -signed_max(p[0]), signed_max(p[0])};
      break;
    case kCharacter:
      char_precision("\x31\x25", p[0]);
      s.index_prec.bits = p[0];
      break;
    default: {
      s.index_prec.min = p[0];
      s.index_prec.max = p[1];
      char b[160];
      std::snprintf(b, sizeof b, "%s%s %d, %d%s%s", kIndent8.c_str(), "index_prec", p[0], p[1], ";", "\n");
      cgmw_chars(b);
      break;
    }
  }
  return 0;
}

// In binary and character encodings p is a bit count, but in clear text it is the largest
// component value and is written as it stands.
int cgmw_colour_precision(int p) {
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      if (!binary_bits_ok(p)) return 15;
      binary_precision(1, 7, p);
      // Colour components are unsigned, so 8 bits gives 0 to 255. The shift is done in 64 bits
      // because a 32-bit maximum does not fit an int.
      s.colour_prec = {p / 8, p, 0, p >= 32 ? 4294967295LL : (int64_t{1} << p) - 1};
      break;
    case kCharacter:
      char_precision("\x31\x26", p);
      s.colour_prec.bits = p;
      break;
    default:
      s.colour_prec.min = 0;
      s.colour_prec.max = p;
      clear_line("colr_prec " + std::to_string(p));
      break;
  }
  return 0;
}

// The bit count comes from p[0], but clear text takes the largest index from p[1] and ignores
// p[0].
int cgmw_colour_index_precision(const int* p) {
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      if (!binary_bits_ok(p[0])) return 15;
      binary_precision(1, 8, p[0]);
      s.colour_index_prec = {p[0] / 8, p[0], 0, p[0] >= 32 ? 4294967295LL : (int64_t{1} << p[0]) - 1};
      break;
    case kCharacter:
      char_precision("\x31\x27", p[0]);
      s.colour_index_prec.bits = p[0];
      break;
    default:
      s.colour_index_prec.min = 0;
      s.colour_index_prec.max = p[1];
      clear_line("colr_index_prec " + std::to_string(p[1]));
      break;
  }
  return 0;
}

int cgmw_vdc_int_precision(const int* p) {
  cgmw_state& s = *g_cgmw;
  // Passing false for low_ok refuses 8-bit coordinates in binary, which INTEGER PRECISION allows.
  int rc = signed_precision(3, 1, "\x33\x20", "VDCinteger_prec", p, false, s.vdc_int_prec);
  if (!rc && s.state == kMfDefaults) s.def_vdc_int_prec = s.vdc_int_prec;
  return rc;
}

// With a profile active, a value outside 0 to the colour class maximum returns 500 before anything
// is written. Without one, v is not checked.
int cgmw_max_colour_index(int v) {
  if (cgmw_profile_active() && (v < 0 || v > cgmw_colour_class_max())) return 500;
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // The value is an unsigned field at the colour index precision, not the integer precision,
      // so that element must come first. At 8 bits the length is 1, which is odd and needs the
      // closing call.
      int len = s.colour_index_prec.octets;
      cgmw_begin(1, 9, len);
      cgmw_uint(static_cast<uint64_t>(v), len);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x31\x28");
      cgmw_put_int(v);
      break;
    default: clear_line("max_colr_index " + std::to_string(v)); break;
  }
  return 0;
}

int cgmw_colour_value_extent(const int* black, const int* white) {
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // Two colours of three components each, always direct whatever the selection mode: 6 octets
      // at 8 bits, 12 at 16. The colour precision must already be set, since it fixes this length.
      int len = 6 * s.colour_prec.octets;
      cgmw_begin(1, 10, len);
      cgmw_put_colour_at(black, 1, s.colour_prec.octets);
      cgmw_put_colour_at(white, 1, s.colour_prec.octets);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x31\x29");
      cgmw_put_colour_bits(black[0], black[1], black[2]);
      cgmw_put_colour_bits(white[0], white[1], white[2]);
      break;
    default: {
      char b[200];
      std::snprintf(b, sizeof b, "%s%s %d,%d,%d, %d,%d,%d%s%s", kIndent8.c_str(), "colr_value_ext", black[0],
                    black[1], black[2], white[0], white[1], white[2], ";", "\n");
      cgmw_chars(b);
      break;
    }
  }
  return 0;
}

// The drawing-plus set: the pair -1, 1 after the count 1.
int cgmw_metafile_element_list() {
  cgmw_state& s = *g_cgmw;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // Three integers: the count and the two halves of the pair. At 8-bit precision that is 3
      // octets, an odd length.
      int len = 3 * s.int_prec.octets;
      cgmw_begin(1, 11, len);
      cgmw_put_int(1);
      cgmw_put_int(-1);
      cgmw_put_int(1);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x31\x2a\x1b\x58");
      cgmw_put_int(1);
      cgmw_chars("\x1b\x5c");
      break;
    default: clear_line("MFelemlist " + cgmw_quote("DRAWINGPLUS")); break;
  }
  s.elem_list_written = true;
  return 0;
}

// Binary gets no bytes here; the call only changes the state. While that state lasts, the VDC
// precision encoders copy their values into the default records too.
int cgmw_begin_mf_defaults() {
  cgmw_threshold();
  if (cgmw_enc() == kCharacter) cgmw_chars("\x31\x2b");
  if (cgmw_enc() == kClearText) clear_line("BEGMFDEFAULTS");
  g_cgmw->state = kMfDefaults;
  return 0;
}

int cgmw_end_mf_defaults() {
  cgmw_threshold();
  if (cgmw_enc() == kCharacter) cgmw_chars("\x31\x2c");
  if (cgmw_enc() == kClearText) clear_line("ENDMFDEFAULTS");
  // Returns to the descriptor state, which also stops VDC precisions from being copied into the
  // defaults.
  g_cgmw->state = kMfDescriptor;
  return 0;
}

namespace {

// With compact set, blanks and underscores are dropped, so "Hershey:Simplex Roman" becomes
// HERSHEY:SIMPLEXROMAN. The cast to unsigned char is required because std::toupper is undefined
// for negative values other than EOF.
std::string upper(std::string_view s, bool compact) {
  std::string u;
  for (char c : s) {
    if (compact && (c == ' ' || c == '_')) continue;
    u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return u;
}

// PIP is tested before the family, the reverse of the order in cgmw_metafile_description. With
// neither set, any name passes. Case never matters, but outside PIP the underscores must match:
// "Times_Roman" passes for MIL-D-28003A and "Times Roman" does not.
bool font_allowed(std::string_view name) {
  const cgmw_state& s = *g_cgmw;
  if (s.pip) {
    std::string u = upper(name, true);
    return std::any_of(std::begin(kCompactFontNames), std::end(kCompactFontNames),
                       [&](const char* f) { return u == f; });
  }
  if (s.family == kNoFamily) return true;
  std::string u = upper(name, false);
  int n = s.family == kMil28003A ? 51 : 16;
  return std::any_of(kFontNames, kFontNames + n, [&](const char* f) { return u == f; });
}

// Binary string list parameter octets (a count octet, or 255 and a 16-bit
// count above 254 characters).
int string_octets(std::string_view s) { return static_cast<int>(s.size()) + (s.size() > 254 ? 3 : 1); }

}  // namespace

// Checks and measures every name before writing, so one disallowed font (500) or an oversized
// binary list (33) leaves no partial element behind. The names must be non-null. For TIMES_ROMAN
// and COURIER the total is 12 + 8 = 20 octets.
int cgmw_font_list(int n, const char* const* names) {
  cgmw_state& s = *g_cgmw;
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    if (!font_allowed(names[i])) return 500;
    total += string_octets(names[i]);
  }
  // A binary long-form length has 15 bits, hence 32767. The sum is kept in 64 bits so that it
  // cannot wrap before this test.
  if (cgmw_enc() == kBinary && total > 32767) return 33;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int len = static_cast<int>(total);
      cgmw_begin(1, 13, len);
      // The long-form choice must use the same 254 limit as string_octets, or the announced length
      // would not match the bytes. A 254-character name takes 255 octets, a 255-character one 258.
      for (int i = 0; i < n; ++i) cgmw_put_string(std::string_view(names[i]).size() > 254, names[i]);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x31\x2d");
      for (int i = 0; i < n; ++i) cgmw_char_string(names[i]);
      break;
    default: {
      std::string line = kIndent8 + "Font_list ";
      for (int i = 0; i < n; ++i) {
        // 18 is the indent of 8 plus the 10 characters of "Font_list ", so continued names line up
        // under the first.
        if (i) line += ", \n" + std::string(18, ' ');
        line += cgmw_quote(names[i]);
      }
      cgmw_chars(line + ";\n");
      break;
    }
  }
  s.font_count = n;
  s.font_list_written = true;
  return 0;
}

int cgmw_charset_list(int n, const int* types, const char* const* names) {
  cgmw_state& s = *g_cgmw;
  int64_t total = 0;
  // Each entry is a 2-octet enumerated type followed by its string. Unlike fonts, charset names
  // are not checked against a profile.
  for (int i = 0; i < n; ++i) total += 2 + string_octets(names[i]);
  if (cgmw_enc() == kBinary && total > 32767) return 33;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int len = static_cast<int>(total);
      cgmw_begin(1, 14, len);
      for (int i = 0; i < n; ++i) {
        cgmw_put_enum(types[i]);
        cgmw_put_string(std::string_view(names[i]).size() > 254, names[i]);
      }
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars("\x31\x2e");
      for (int i = 0; i < n; ++i) {
        cgmw_put_int(types[i]);
        cgmw_char_string(names[i]);
      }
      break;
    default: {
      std::string line = kIndent8 + "Charset_list ";
      for (int i = 0; i < n; ++i) {
        if (i) line += ", \n" + std::string(21, ' ');
        // The type indexes kCharsetTypes, so in clear text a value outside 0 to 4 is written as
        // STD94. The other encodings write the number as given.
        int t = types[i] >= 0 && types[i] <= 4 ? types[i] : 0;
        line += std::string(" ") + kCharsetTypes[t] + " " + cgmw_quote(names[i]);
      }
      cgmw_chars(line + ";\n");
      break;
    }
  }
  s.charset_count = n;
  return 0;
}

int cgmw_char_coding(int v) {
  // An unknown value is replaced by 0 (BASIC7BIT) instead of being reported, in all encodings, so
  // this call always returns 0.
  if (v < 0 || v > 3) v = 0;
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      cgmw_begin(1, 15, 2);
      cgmw_put_enum(v);
      break;
    case kCharacter:
      cgmw_chars("\x31\x2f");
      cgmw_put_int(v);
      break;
    default: clear_line(std::string("Char_coding ") + kCodingAnnouncers[v]); break;
  }
  return 0;
}

// Writes the standard descriptor in sequence and stops at the first non-zero code; elements
// already written stay in the output. The order counts: integer precision precedes the elements
// sized by it, colour index precision precedes the maximum index, and colour precision precedes
// the value extent.
int cgmw_default_descriptor() {
  int rc = cgmw_metafile_version(1);
  if (!rc) rc = cgmw_metafile_description("QXH graphics metafile");
  if (!rc) rc = cgmw_vdc_type(0);
  int sixteen[2] = {16, 16};
  if (!rc) rc = cgmw_int_precision(sixteen);
  CGMRealPrec fixed;
  if (!rc) rc = cgmw_real_precision(&fixed);
  if (!rc) rc = cgmw_index_precision(sixteen);
  if (!rc) rc = cgmw_colour_precision(8);
  int eight[2] = {8, 8};
  if (!rc) rc = cgmw_colour_index_precision(eight);
  // With a profile active whose colour class maximum is below 63, this returns 500 and the last
  // two elements are not written.
  if (!rc) rc = cgmw_max_colour_index(63);
  int black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  if (!rc) rc = cgmw_colour_value_extent(black, white);
  if (!rc) rc = cgmw_char_coding(0);
  return rc;
}
