// CGM writer output: the 4228-octet buffer and its flushing, the value
// writers of the three encodings, opening and closing the output, and the
// normalisation transformations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgm/writer/writer_internal.h"

// Turns integers, reals, colours, points and strings into the octets of a binary, character or
// clear-text metafile and gathers them in one buffer. The writer state is the single object held
// here, and the value and element writers reach it through this pointer, so it must be set before
// they run. An element writer opens an element, appends its values, which all end in cgmw_bytes,
// and evens out an odd binary parameter list with a zero octet. Binary flushes hold back an
// incomplete record until cgmw_flush_all pads it. The normalisation transformations at the end
// live in their own table, apart from that state.
std::unique_ptr<cgmw_state> g_cgmw;
const char* g_cgmw_routine = "";

// The state may hold one of three numeric codes or the enumerator itself, which passes through
// unchanged. Branches on the encoding have to use this result, because the raw field need not
// equal kBinary when binary is in force.
int cgmw_enc() {
  switch (g_cgmw->encoding) {
    case 10150: return kBinary;
    case 10160: return kClearText;
    case 10170: return kCharacter;
    default: return g_cgmw->encoding;
  }
}

bool cgmw_profile_active() { return g_cgmw->family != kNoFamily || g_cgmw->pip != 0; }
bool cgmw_family_profile() { return g_cgmw->family != kNoFamily; }

// Binary lengths are computed from this before the coordinates are written, so it has to pick the
// same precision as cgmw_put_vdc. With 2-octet coordinates a point counts 4 octets.
int cgmw_vdc_octets() {
  return g_cgmw->vdc_type == 0 ? g_cgmw->vdc_int_prec.octets : g_cgmw->vdc_real_prec.octets;
}

// Largest colour index of the active profile's colour class.
int cgmw_colour_class_max() {
  const cgmw_state& s = *g_cgmw;
  // This family is tested before pip, so it wins when both are set. Profiles other than 1 and 2
  // share the largest class.
  if (s.family == kMil28003A) return s.profile == 1 ? 1 : s.profile == 2 ? 15 : 255;
  if (s.pip != 0) return s.profile == 1 ? 1 : s.profile == 2 ? 63 : 4095;
  return 255;
}

// VDC travel as 32-bit words whatever their type, so a real is carried as its bit pattern and not
// converted: 1.0f becomes 0x3F800000. cgm_word_real is the exact inverse.
int32_t cgm_real_word(float value) {
  int32_t w;
  std::memcpy(&w, &value, sizeof w);
  return w;
}

float cgm_word_real(int32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

double cgmw_vdc_as_real(int32_t v) {
  return g_cgmw->vdc_type == 0 ? static_cast<double>(v) : static_cast<double>(cgm_word_real(v));
}

// ---------------------------------------------------------------------------
// Buffer

// Writes the buffered output: binary only whole 80-octet records (the rest
// moves to the buffer start), the other encodings everything.
void cgmw_flush() {
  cgmw_state& s = *g_cgmw;
  if (cgmw_enc() == kBinary) {
    // At a pos of 4228 this gives 52 records: 4160 octets are written and 68 stay. Below 80
    // nothing is written, so pos can be above zero after a flush.
    size_t whole = s.pos / 80 * 80;
    if (whole == 0) return;
    if (s.out) std::fwrite(s.buf.data(), 1, whole, s.out);
    // The rest may be longer than the part written, so source and target can overlap and memcpy
    // would not do. Without an open stream the octets are dropped, yet pos moves the same way.
    std::memmove(s.buf.data(), s.buf.data() + whole, s.pos - whole);
    s.pos -= whole;
  } else {
    if (s.out && s.pos) std::fwrite(s.buf.data(), 1, s.pos, s.out);
    s.pos = 0;
    if (s.out) std::fflush(s.out);
  }
}

// End of the metafile: binary pads the last record with zeros to 80 octets.
void cgmw_flush_all() {
  cgmw_state& s = *g_cgmw;
  // In binary this leaves fewer than 80 octets, so the fill below stays within the first record.
  // Setting pos to 80 then makes the rest one whole record for the second flush. When nothing is
  // left, no empty record is added.
  cgmw_flush();
  if (cgmw_enc() == kBinary && s.pos > 0) {
    std::fill(s.buf.begin() + static_cast<long>(s.pos), s.buf.begin() + 80, 0);
    s.pos = 80;
    cgmw_flush();
  }
  if (s.out) std::fflush(s.out);
}

void cgmw_threshold() {
  if (g_cgmw->pos > cgmw_state::kThreshold) cgmw_flush();
}

// Appends octets, flushing whenever the buffer is full, so that no value,
// string or row of any length passes the buffer's end.
void cgmw_bytes(const void* data, size_t n) {
  cgmw_state& s = *g_cgmw;
  auto p = static_cast<const uint8_t*>(data);
  // While a capture vector is set, octets go there, and neither pos nor the stream changes.
  if (s.capture) {
    s.capture->insert(s.capture->end(), p, p + n);
    return;
  }
  while (n > 0) {
    // A flush of a full buffer frees at least one record in binary and everything otherwise, so
    // the copy below always has room and the loop advances. The buffer may stay exactly full until
    // the next octet arrives.
    if (s.pos == s.buf.size()) cgmw_flush();
    size_t k = std::min(n, s.buf.size() - s.pos);
    std::memcpy(s.buf.data() + s.pos, p, k);
    s.pos += k;
    p += k;
    n -= k;
  }
}

void cgmw_chars(std::string_view t) { cgmw_bytes(t.data(), t.size()); }

void cgmw_octet(int v) {
  uint8_t b = static_cast<uint8_t>(v);
  cgmw_bytes(&b, 1);
}

// One zero octet when the position is odd (records are even, so the parity
// of the position survives a binary flush).
void cgmw_pad() {
  if (g_cgmw->pos % 2) cgmw_octet(0);
}

// Writes the high octet first: 0x1234 in 2 octets gives 12 34. Negative values arrive
// sign-extended to 64 bits, so -2 in 2 octets gives FF FE. Higher octets that do not fit are cut
// off without notice.
void cgmw_uint(uint64_t v, int octets) {
  uint8_t b[8] = {};
  octets = std::clamp(octets, 0, 8);
  for (int i = 0; i < octets; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (octets - 1 - i)));
  cgmw_bytes(b, static_cast<size_t>(octets));
}

// Packs class, id and length into 16 bits, where 31 in the low five bits marks the long form.
// Class 4, id 1 and length 12 give 0x402C. Padding comes before the word, so that an element
// starts at an even position.
int cgmw_put_header(int cls, int id, int length) {
  cgmw_threshold();
  cgmw_pad();
  cgmw_uint(static_cast<uint64_t>((cls << 12) | (id << 5) | std::min(length, 31)), 2);
  return 2;
}

// Bit 15 says that another partition follows, and the low 15 bits hold the octet count: 100 with
// more set gives 0x8064. Lengths above 32767 must be split by the caller, as the mask would cut
// them.
void cgmw_long_word(int length, bool more) {
  cgmw_uint(static_cast<uint64_t>((more ? 0x8000 : 0) | (length & 0x7FFF)), 2);
}

// Inside METAFILE DEFAULTS REPLACEMENT every binary element is wrapped in a
// replacement element covering its header, length words and parameters.
static void wrap_defaults(int inner) {
  if (g_cgmw->state != kMfDefaults) return;
  // The wrapper and the element choose their forms separately. An element with 29 octets of
  // parameters is 31 with its header, so the wrapper is long while the element stays short.
  if (inner > 30) {
    cgmw_put_header(1, 12, 31);
    cgmw_long_word(inner, false);
  } else {
    cgmw_put_header(1, 12, inner);
  }
}

void cgmw_begin(int cls, int id, int length) {
  // The wrapper encloses the element and so goes first. Its length leaves out the closing zero
  // octet: 3 octets of parameters give an inner length of 5, and the one zero octet from
  // cgmw_end_odd evens out both.
  wrap_defaults(2 + (length > 30 ? 2 : 0) + length);
  cgmw_put_header(cls, id, length > 30 ? 31 : length);
  if (length > 30) cgmw_long_word(length, false);
}

// Long form in partitions: writes the header and the first length word; the
// encoder writes each later partition's word itself.
void cgmw_begin_parts(int cls, int id, const std::vector<int>& parts) {
  // Each partition brings its own length word, so {100, 50} counts 2 + 102 + 52 = 156 octets. The
  // list must not be empty, since its front is read below.
  int inner = 2;
  for (int p : parts) inner += 2 + p;
  wrap_defaults(inner);
  cgmw_put_header(cls, id, 31);
  cgmw_long_word(parts.front(), parts.size() > 1);
}

// Expects the length declared in the header, not a buffer position.
void cgmw_end_odd(int length) {
  if (length % 2) cgmw_octet(0);
}

// Writes a finished parameter list, short when allowed and at most 30 octets, otherwise in the
// given partitions. The partition sizes must add up to the list's size, because the copy walks
// through it by them; an empty list of sizes means one partition.
void cgmw_emit_params(int cls, int id, const std::vector<uint8_t>& params, bool short_ok, std::vector<int> parts) {
  int total = static_cast<int>(params.size());
  if (short_ok && total <= 30) {
    cgmw_begin(cls, id, total);
    cgmw_bytes(params.data(), params.size());
  } else {
    if (parts.empty()) parts.push_back(total);
    cgmw_begin_parts(cls, id, parts);
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) cgmw_long_word(parts[i], i + 1 < parts.size());
      cgmw_bytes(params.data() + at, static_cast<size_t>(parts[i]));
      at += static_cast<size_t>(parts[i]);
    }
  }
  cgmw_end_odd(total);
}

// ---------------------------------------------------------------------------
// Character encoding values

// Basic-format integer: 4 bits in the first octet, 5 in each following one.
void cgmw_char_int(int64_t v) {
  // The magnitude is formed from v + 1 so that the smallest int64_t can be negated without
  // overflow.
  uint64_t m = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  // Finds the fewest 5-bit groups that hold the magnitude. 5 fits the first octet alone and gives
  // 69, -5 gives 85 with the sign bit 16, and 20 needs one group and gives 96, 84. Bit 32 is set
  // in every octet but the last.
  int groups = 0;
  while (groups < 12 && m >= (uint64_t{1} << (4 + 5 * groups))) ++groups;
  int bits = 4 + 5 * groups;
  uint8_t out[16];
  int k = 0;
  out[k++] = static_cast<uint8_t>(64 | (groups ? 32 : 0) | (v < 0 ? 16 : 0) | ((m >> (bits - 4)) & 15));
  for (int g = groups - 1; g >= 0; --g)
    out[k++] = static_cast<uint8_t>((g ? 96 : 64) | ((m >> (5 * g)) & 31));
  cgmw_bytes(out, static_cast<size_t>(k));
}

// Basic-format real without exponent: the mantissa trunc(v x 1024).
void cgmw_char_real(double v) {
  if (!std::isfinite(v)) v = 0;
  double t = std::trunc(v * 1024.0);
  // Keeps the value inside int64_t, so that the cast and the negation below are defined.
  // Truncation goes towards zero, so -0.0005 becomes a plain 0 without a sign.
  t = std::clamp(t, -4.0e18, 4.0e18);
  int64_t mi = static_cast<int64_t>(t);
  uint64_t m = mi < 0 ? static_cast<uint64_t>(-mi) : static_cast<uint64_t>(mi);
  // The first octet holds only 3 magnitude bits here. 0.5 becomes 512, which needs two groups, and
  // gives 96, 112, 64.
  int groups = 0;
  while (groups < 12 && m >= (uint64_t{1} << (3 + 5 * groups))) ++groups;
  int bits = 3 + 5 * groups;
  uint8_t out[16];
  int k = 0;
  out[k++] = static_cast<uint8_t>(64 | (groups ? 32 : 0) | (mi < 0 ? 16 : 0) | ((m >> (bits - 3)) & 7));
  for (int g = groups - 1; g >= 0; --g)
    out[k++] = static_cast<uint8_t>((g ? 96 : 64) | ((m >> (5 * g)) & 31));
  cgmw_bytes(out, static_cast<size_t>(k));
}

void cgmw_char_string(std::string_view s) {
  cgmw_chars("\x1b\x58");
  cgmw_chars(s);
  cgmw_chars("\x1b\x5c");
}

// ---------------------------------------------------------------------------
// Clear-text values

std::string cgmw_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    q += c;
    // An apostrophe inside the string is doubled so that it does not end it: it's becomes 'it''s'.
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

std::string cgmw_clear_int(int64_t v, const CgmwIntPrec& p) {
  // Values outside the declared range are moved to its nearest limit, while the binary form cuts
  // off octets instead.
  return std::to_string(std::clamp(v, p.min, p.max));
}

std::string cgmw_clear_real(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string cgmw_clear_vdc(int32_t v) {
  if (g_cgmw->vdc_type == 0) return cgmw_clear_int(v, g_cgmw->vdc_int_prec);
  return cgmw_clear_real(cgm_word_real(v));
}

std::string cgmw_clear_point(int32_t x, int32_t y) { return cgmw_clear_vdc(x) + "," + cgmw_clear_vdc(y); }

std::string cgmw_clear_colour(const int* c, int direct) {
  const cgmw_state& s = *g_cgmw;
  if (!direct) return cgmw_clear_int(c[0], s.colour_index_prec);
  // Only the limits of this local precision matter, as cgmw_clear_int reads nothing else;
  // components are held between 0 and the colour maximum.
  CgmwIntPrec p{1, 8, 0, s.colour_prec.max};
  return cgmw_clear_int(c[0], p) + "," + cgmw_clear_int(c[1], p) + "," + cgmw_clear_int(c[2], p);
}

// ---------------------------------------------------------------------------
// Value writers of all encodings

void cgmw_put_int_at(int64_t v, const CgmwIntPrec& p) {
  switch (cgmw_enc()) {
    case kBinary: cgmw_uint(static_cast<uint64_t>(v), p.octets); break;
    case kCharacter: cgmw_char_int(v); break;
    default: cgmw_chars(cgmw_clear_int(v, p)); break;
  }
}

void cgmw_put_int(int64_t v) {
  cgmw_threshold();
  cgmw_put_int_at(v, g_cgmw->int_prec);
}

void cgmw_put_enum(int v) {
  cgmw_threshold();
  // Enumerations take 2 octets in binary whatever the integer precision is, and the element
  // lengths count on that.
  if (cgmw_enc() == kBinary)
    cgmw_uint(static_cast<uint64_t>(v), 2);
  else
    cgmw_put_int_at(v, g_cgmw->int_prec);
}

void cgmw_put_string(bool long_form, std::string_view s) {
  switch (cgmw_enc()) {
    case kBinary:
      // An octet of 255 announces the 16-bit count, so the short form can carry at most 254
      // characters. The caller chooses the form and must have counted 3 or 1 octets for it in the
      // element length.
      if (long_form) {
        cgmw_octet(255);
        cgmw_uint(s.size() & 0x7FFF, 2);
      } else {
        cgmw_octet(static_cast<int>(s.size()));
      }
      cgmw_chars(s);
      break;
    case kCharacter: cgmw_char_string(s); break;
    default: cgmw_chars(cgmw_quote(s)); break;
  }
}

// Single-precision IEEE form with the fraction truncated; values next to
// zero are written as zero and magnitudes just below 2 as exactly 2.
static uint32_t single_bits(double v) {
  if (v > -0.000001 && v < 0.0000001) return 0;
  uint32_t sign = v < 0 ? 0x80000000u : 0;
  double a = std::fabs(v);
  if (a > 1.999 && a <= 2.0) return sign | 0x40000000u;
  // Infinities keep their sign, and a NaN also ends here, as positive infinity, because its
  // comparisons above are all false.
  if (!std::isfinite(a)) return sign | 0x7F800000u;
  int e;
  double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
  // Moves the exponent from frexp's range of 0.5 to 1 to the IEEE range of 1 to 2. For -0.75, m is
  // 0.75 and e is 0, so the exponent field is 126, the fraction 0x400000 and the result
  // 0xBF400000.
  int biased = e - 1 + 127;
  // Finite values beyond single precision become the largest finite number, not infinity.
  if (biased >= 255) return sign | 0x7F7FFFFFu;
  if (biased <= 0) return sign;
  auto frac = static_cast<uint32_t>(std::trunc((m * 2.0 - 1.0) * 8388608.0)) & 0x7FFFFFu;
  return sign | (static_cast<uint32_t>(biased) << 23) | frac;
}

void cgmw_put_real_at(double v, const CgmwRealPrec& p) {
  switch (cgmw_enc()) {
    case kBinary:
      if (p.rep == 0) {
        if (p.octets == 8) {
          uint64_t bits;
          std::memcpy(&bits, &v, sizeof bits);
          cgmw_uint(bits, 8);
        } else {
          cgmw_uint(single_bits(v), 4);
        }
      } else {
        if (!std::isfinite(v)) v = 0;
        int half = p.octets / 2;
        // Fixed point is a signed whole part plus a fraction that is never negative, hence floor
        // and not truncation. -1.25 in 4 octets has whole part -2 and fraction 0.75, written as
        // FFFE C000.
        double whole = std::floor(v);
        double scale = half == 4 ? 4294967296.0 : 65536.0;
        double lim = half == 4 ? 2147483647.0 : 32767.0;
        whole = std::clamp(whole, -lim - 1, lim);
        auto frac = static_cast<uint64_t>(std::trunc((v - std::floor(v)) * scale));
        cgmw_uint(static_cast<uint64_t>(static_cast<int64_t>(whole)), half);
        cgmw_uint(frac, half);
      }
      break;
    case kCharacter: cgmw_char_real(v); break;
    default: cgmw_chars(cgmw_clear_real(v)); break;
  }
}

void cgmw_put_real(double v) {
  cgmw_threshold();
  cgmw_put_real_at(v, g_cgmw->real_prec);
}

void cgmw_put_vdc(const int32_t* v) {
  cgmw_threshold();
  const cgmw_state& s = *g_cgmw;
  if (s.vdc_type == 0)
    cgmw_put_int_at(*v, s.vdc_int_prec);
  else
    cgmw_put_real_at(cgm_word_real(*v), s.vdc_real_prec);
}

void cgmw_put_point(const int32_t* x, const int32_t* y) {
  cgmw_put_vdc(x);
  if (cgmw_enc() == kClearText) cgmw_chars(",");
  cgmw_put_vdc(y);
}

// Colour at the given component or index octets (cell arrays and pattern
// tables substitute their local precision).
void cgmw_put_colour_at(const int* c, int direct, int octets) {
  const cgmw_state& s = *g_cgmw;
  switch (cgmw_enc()) {
    case kBinary:
      if (direct)
        for (int i = 0; i < 3; ++i) cgmw_uint(static_cast<uint64_t>(c[i]), octets);
      else
        cgmw_uint(static_cast<uint64_t>(c[0]), octets);
      break;
    case kCharacter:
      if (direct)
        cgmw_put_colour_bits(c[0], c[1], c[2]);
      else
        cgmw_char_int(c[0]);
      break;
    default: cgmw_chars(cgmw_clear_colour(c, direct)); break;
  }
  (void)s;
}

void cgmw_put_colour(const int* c) {
  cgmw_threshold();
  const cgmw_state& s = *g_cgmw;
  int direct = s.dcur.colour_mode;
  cgmw_put_colour_at(c, direct, direct ? s.colour_prec.octets : s.colour_index_prec.octets);
}

void cgmw_put_index(int v) {
  cgmw_threshold();
  cgmw_put_int_at(v, g_cgmw->index_prec);
}

// Character-encoding direct colour: two bit planes of r, g and b an octet.
void cgmw_put_colour_bits_at(int r, int g, int b, int p) {
  int n = (p + 1) / 2;
  for (int k = 0; k < n; ++k) {
    // Each octet carries two bits per component, highest first; an odd precision leaves the last
    // lower plane zero. At 3 bits, r 5, g 2, b 0 give 0x62, 0x60.
    int q = p - 1 - 2 * k;
    auto bit = [](int v, int i) { return i >= 0 ? (v >> i) & 1 : 0; };
    int o = 0x40 | bit(r, q) << 5 | bit(g, q) << 4 | bit(b, q) << 3 | bit(r, q - 1) << 2 |
            bit(g, q - 1) << 1 | bit(b, q - 1);
    cgmw_octet(o);
  }
}

void cgmw_put_colour_bits(int r, int g, int b) {
  cgmw_put_colour_bits_at(r, g, b, g_cgmw->colour_prec.bits);
}

// ---------------------------------------------------------------------------
// Small element forms shared by the encoders

void cgmw_clear_line(const std::string& body, int indent) {
  cgmw_chars(std::string(static_cast<size_t>(indent), ' ') + body + ";\n");
}

void cgmw_enum_element(int cls, int id, const char* opcode, const std::string& clear_body, int v) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary:
      cgmw_begin(cls, id, 2);
      cgmw_put_enum(v);
      break;
    case kCharacter:
      cgmw_chars(opcode);
      cgmw_put_int(v);
      break;
    default: cgmw_clear_line(clear_body); break;
  }
}

void cgmw_index_element(int cls, int id, const char* opcode, const char* keyword, int v) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      int len = g_cgmw->index_prec.octets;
      cgmw_begin(cls, id, len);
      cgmw_put_index(v);
      cgmw_end_odd(len);
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      cgmw_put_index(v);
      break;
    default: cgmw_clear_line(std::string(keyword) + " " + cgmw_clear_int(v, g_cgmw->index_prec)); break;
  }
}

// Binary element holding one string parameter: short form up to 30 octets of
// parameters, long form with the long string form above 254 characters, and
// a zero octet after an odd parameter list.
void cgmw_binary_string_element(int cls, int id, std::string_view s) {
  bool long_string = s.size() > 254;
  // Counts the string's own length prefix: 300 characters give 303 octets, and the zero octet
  // added after them is not part of the length.
  int length = static_cast<int>(s.size()) + (long_string ? 3 : 1);
  cgmw_begin(cls, id, length);
  cgmw_put_string(long_string, s);
  cgmw_end_odd(length);
}

// xy holds pointers to x0, y0, x1, y1 ...
void cgmw_points_element(int cls, int id, const char* opcode, const char* keyword, const int32_t* const* xy,
                         int npoints) {
  cgmw_threshold();
  switch (cgmw_enc()) {
    case kBinary: {
      // Two coordinates a point make this even for any VDC size, so no closing zero octet is
      // needed.
      int len = npoints * 2 * cgmw_vdc_octets();
      cgmw_begin(cls, id, len);
      for (int i = 0; i < npoints; ++i) cgmw_put_point(xy[2 * i], xy[2 * i + 1]);
      break;
    }
    case kCharacter:
      cgmw_chars(opcode);
      for (int i = 0; i < npoints; ++i) cgmw_put_point(xy[2 * i], xy[2 * i + 1]);
      break;
    default: {
      std::string body = keyword;
      for (int i = 0; i < npoints; ++i) body += " " + cgmw_clear_point(*xy[2 * i], *xy[2 * i + 1]);
      cgmw_clear_line(body);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Output

FILE* cgmw_open_stream(const char* name, const char* mode) {
  // The name stdout selects the standard stream, and mode has no effect on it.
  if (std::strcmp(name, "stdout") == 0) return stdout;
  return std::fopen(name, mode);
}

int cgmw_open_output(const char* name, int binary, FILE** handle) {
  std::string_view n(name);
  size_t b = n.find_first_not_of(' ');
  if (b == std::string_view::npos) return 1;
  n = n.substr(b);
  // The name runs to a line end; trailing blanks are padding, inner blanks
  // belong to the name.
  n = n.substr(0, n.find_first_of("\n\r"));
  // A name left empty by the cut above gives npos + 1, which is 0, and is refused by the test
  // below.
  n = n.substr(0, n.find_last_not_of(' ') + 1);
  std::string path(n);
  if (path.empty()) return 1;
  FILE* f = cgmw_open_stream(path.c_str(), binary ? "wb" : "w");
  if (!f) return 1;
  *handle = f;
  g_cgmw->out_path = path;
  // Remembered so that cgmw_close_output only flushes the standard stream and does not close it.
  g_cgmw->out_is_stdout = (f == stdout);
  return 0;
}

void cgmw_close_output() {
  cgmw_state& s = *g_cgmw;
  // Octets still in the buffer are not written here, so cgmw_flush_all has to run first.
  if (s.out && !s.out_is_stdout) std::fclose(s.out);
  if (s.out && s.out_is_stdout) std::fflush(s.out);
  s.out = nullptr;
}

// ---------------------------------------------------------------------------
// Normalisation transformations

namespace {
struct NormTransform {
  bool defined = false;
  float window[4] = {};    // x1, x2, y1, y2
  float viewport[4] = {};  // x1, x2, y1, y2
  float sx = 0, sy = 0;
};
// Numbers 0 to 32; number 0 is the unit square that cgmw_reset_norm_transforms sets up.
std::array<NormTransform, 33> g_norm;
int g_norm_selected = 0;
float g_norm_extent[4] = {};

// Viewport size over window size on each axis, so opposite window edges must differ. The unit
// transformation gives 1 and 1.
void set_scale(NormTransform& t) {
  t.sx = (t.viewport[1] - t.viewport[0]) / (t.window[1] - t.window[0]);
  t.sy = (t.viewport[3] - t.viewport[2]) / (t.window[3] - t.window[2]);
}
}  // namespace

void cgmw_reset_norm_transforms() {
  g_norm = {};
  NormTransform& t = g_norm[0];
  t.defined = true;
  float unit[4] = {0, 1, 0, 1};
  std::copy(unit, unit + 4, t.window);
  std::copy(unit, unit + 4, t.viewport);
  set_scale(t);
  g_norm_selected = 0;
}

int CGMWSelectNormTran(int number) {
  g_cgmw_routine = "CGMWSelectNormTran";
  if (number < 0 || number > 32 || !g_norm[static_cast<size_t>(number)].defined) return cgmw_error(17);
  g_norm_selected = number;
  if (g_cgmw) {
    int32_t e[4];
    // The extent arrives as x1, y1, x2, y2, unlike the window and viewport order of x1, x2, y1,
    // y2. It is a snapshot, so later extent changes do not reach g_norm_extent until the next
    // selection.
    cgmw_inq_vdc_extent(&e[0], &e[1], &e[2], &e[3]);
    for (int i = 0; i < 4; ++i) g_norm_extent[i] = static_cast<float>(cgmw_vdc_as_real(e[i]));
  }
  return 0;
}
