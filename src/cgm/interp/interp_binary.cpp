// CGM interpreter reading: the record buffer and its refill in the three
// encodings, the precision table, the bit reader with binary partitions,
// binary element headers, binary parameter decoding, and the string
// helpers that every element handler uses.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "cgm/interp/interp.h"

namespace {

// A shift by 64 is undefined in C++, so full width gets its own branch; mask(5) is 31.
uint64_t mask(int width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// Packs bytes into the record buffer, first byte most significant.
void store_bytes(CgxContext& cx, const uint8_t* data, size_t n) {
  // Bytes are OR-ed into place, so the words must be zero first; bits past the n bytes then read
  // as zero. Byte 5 lands in word 1, shifted left by 16.
  cx.record.fill(0);
  for (size_t i = 0; i < n; ++i) cx.record[i >> 2] |= static_cast<uint32_t>(data[i]) << (24 - 8 * (i & 3));
}

// Bits of the record ignoring partitions (headers and partition words),
// refilling at the buffer's end.
int raw_bits(CgxContext& cx, int width, uint32_t& value) {
  // The accumulator is 64 bits wide because one step may shift by 32, which is undefined on a
  // 32-bit value.
  uint64_t v = 0;
  int need = width;
  while (need > 0) {
    // A field may straddle two buffers: with 8 bits left and 16 wanted, the first pass takes 8,
    // the refill resets the position to 0, and the next pass takes the rest.
    if (cx.cbpont >= cx.buffer_bits) {
      int st = 0;
      cgx_fill_buffer(cx, st);
      if (st) return st;
      continue;
    }
    int take = static_cast<int>(std::min<long>(need, cx.buffer_bits - cx.cbpont));
    v = (v << take) | cgx_get_bits(cx.record.data(), cx.cbpont, take);
    cx.cbpont += take;
    need -= take;
  }
  value = static_cast<uint32_t>(v);
  return 0;
}

// Two's complement of the given width: 0xF0 at width 8 has bit 7 set, gains the upper 24 ones and
// becomes -16. Width must be at least 1, or the shift count goes negative.
int32_t sign_extend(uint32_t v, int width) {
  if (width < 32 && (v & (uint32_t{1} << (width - 1)))) v |= ~static_cast<uint32_t>(mask(width));
  return static_cast<int32_t>(v);
}

// Floating-point operands: IEEE singles when the fraction width is 23,
// else doubles in two fields, most significant half first.
void read_floats(CgxContext& cx, int frac, int count, float* values, int& status) {
  // n doubles as the result: the count of whole values read, or a negative code copied from st
  // just before leaving the loop. Running out of parameters is not an error here, just a smaller
  // count.
  int n = 0;
  for (; n < count; ++n) {
    if (frac == 23) {
      uint32_t v = 0;
      int st = 0;
      cgx_read_bits(cx, 32, 1, &v, st);
      if (st <= 0) {
        if (st < 0) n = st;
        break;
      }
      uint32_t e = (v >> 23) & 0xFF, f = v & 0x7FFFFF;
      // All exponent bits set with a nonzero fraction is a NaN and stops the read with -25; an
      // infinity has a zero fraction and passes.
      if (e == 0xFF && f) {
        status = -25;
        return;
      }
      // A zero exponent with a nonzero fraction is a denormal, refused with -42; plain zero
      // passes. Both refusals replace the count, although earlier values are already stored.
      if (e == 0 && f) {
        status = -42;
        return;
      }
      std::memcpy(&values[n], &v, sizeof v);
    } else {
      uint32_t w[2] = {};
      int st = 0;
      cgx_read_bits(cx, 32, 2, w, st);
      // A lone first half is dropped, so the count covers complete doubles.
      if (st < 2) {
        if (st < 0) n = st;
        break;
      }
      uint64_t u = (static_cast<uint64_t>(w[0]) << 32) | w[1];
      uint64_t e = (u >> 52) & 0x7FF, f = u & mask(52);
      if (e == 0x7FF && f) {
        status = -25;
        return;
      }
      if (e == 0 && f) {
        status = -42;
        return;
      }
      double d;
      std::memcpy(&d, &u, sizeof d);
      // Out of single range becomes an infinity rather than undefined.
      if (std::fabs(d) > FLT_MAX && std::isfinite(d)) d = d > 0 ? HUGE_VAL : -HUGE_VAL;
      values[n] = static_cast<float>(d);
    }
  }
  status = n;
}

// Fixed-point reals: a signed whole part and an unsigned fraction of the
// same width.
void read_fixed(CgxContext& cx, int width, int count, float* values, int& status) {
  // The fraction is added upward to the signed whole part, also for negative numbers: at width 16
  // the pair 0xFFFF, 0x8000 gives -1 + 32768/65536 = -0.5. As in read_floats, n ends as a count or
  // a negative code.
  int n = 0;
  for (; n < count; ++n) {
    uint32_t w[2] = {};
    int st = 0;
    cgx_read_bits(cx, width, 2, w, st);
    if (st < 2) {
      if (st < 0) n = st;
      break;
    }
    values[n] = static_cast<float>(sign_extend(w[0], width) + static_cast<double>(w[1]) / std::ldexp(1.0, width));
  }
  status = n;
}

// Fields are returned in 32-bit words, and sign_extend shifts by width - 1, so widths outside 1 to
// 32 must be turned away before any bits are read.
bool valid_width(int w) { return w >= 1 && w <= 32; }

// Reads integers one at a time, so that values before the end of the parameters are kept and
// counted. Results are floats: integers beyond 24 significant bits are rounded.
void read_fields(CgxContext& cx, int width, bool is_signed, int count, float* values, int& status) {
  if (!valid_width(width)) {
    status = -51;
    return;
  }
  int n = 0;
  for (; n < count; ++n) {
    uint32_t v = 0;
    int st = 0;
    cgx_read_bits(cx, width, 1, &v, st);
    if (st <= 0) {
      if (st < 0) n = st;
      break;
    }
    values[n] = is_signed ? static_cast<float>(sign_extend(v, width)) : static_cast<float>(v);
  }
  status = n;
}

// Colour list: (count, index) or (count, r, g, b) groups, counts read only
// in run-length mode.
void read_colour_list(CgxContext& cx, int count, float* values, int& status) {
  int comps = cx.desc.colour_mode == 1 ? 3 : 1;
  int n = 0;
  float run[1], c[3];
  // A group is started only when the output has room for all of it: with direct colours and count
  // 10, two groups of four are read and status is 8, leaving two slots unused.
  while (count - n >= comps + 1) {
    run[0] = 1;
    int st = 0;
    // Without run lengths the stored run stays 1, so callers get the same group layout in both
    // modes.
    if (cx.run_length) {
      read_fields(cx, cx.prec.bits[kCgxI], true, 1, run, st);
      if (st < 0) {
        status = st;
        return;
      }
      if (st == 0) break;
    }
    read_fields(cx, cx.local_colour_prec, false, comps, c, st);
    if (st < 0) {
      status = st;
      return;
    }
    // An incomplete colour drops its group, including a run count that was already consumed from
    // the stream.
    if (st < comps) break;
    values[n++] = run[0];
    for (int k = 0; k < comps; ++k) values[n++] = c[k];
  }
  status = n;
}

// Picks the number format from the type and the current precision table. Status comes back as the
// number of floats stored, or negative; -51 marks a width outside 1 to 32.
void params(CgxContext& cx, int type, int count, float* values, int& status) {
  const CgxPrecision& p = cx.prec;
  // Incremental points are decoded exactly like plain points in this encoding.
  if (type == kCgxIncrPoint) type = kCgxPoint;
  // Real coordinates are settled here; integer coordinates fall through to the switch and are read
  // as signed fields.
  if ((type == kCgxVDC || type == kCgxPoint) && cx.desc.vdc_type == 1) {
    if (p.vdc_floating)
      read_floats(cx, p.vdc_frac, count, values, status);
    else if (valid_width(p.vdc_fixed))
      read_fixed(cx, p.vdc_fixed, count, values, status);
    else
      status = -51;
    return;
  }
  switch (type) {
    case kCgxColourList: read_colour_list(cx, count, values, status); return;
    // This type is floating point even when the table selects fixed-point reals, unlike kCgxR
    // below.
    case kCgxFloat: read_floats(cx, p.real_frac, count, values, status); return;
    case kCgxR:
      if (p.real_floating)
        read_floats(cx, p.real_frac, count, values, status);
      else if (valid_width(p.bits[kCgxR]))
        read_fixed(cx, p.bits[kCgxR], count, values, status);
      else
        status = -51;
      return;
    // Colour indexes and components are unsigned: 0xFF at width 8 must give 255, not -1.
    case kCgxCI:
    case kCgxCD: read_fields(cx, p.bits[type], false, count, values, status); return;
    case kCgxRaw: read_fields(cx, cx.local_colour_prec, false, count, values, status); return;
    case kCgxIX:
    case kCgxE:
    case kCgxI:
    case kCgxVDC:
    case kCgxPoint:
    case kCgxName: read_fields(cx, p.bits[type], true, count, values, status); return;
    default: status = 0; return;
  }
}

}  // namespace

// Lays two words side by side and shifts the field down. For offset 28 and width 8 the shift is 64
// - 28 - 8 = 28, joining the low 4 bits of one word to the top 4 of the next. Width must be 1 to
// 32.
uint32_t cgx_get_bits(const uint32_t* words, long offset, int width) {
  long w = offset >> 5;
  int b = static_cast<int>(offset & 31);
  uint64_t two = static_cast<uint64_t>(words[w]) << 32;
  // The second word is touched only when the field crosses into it, so a field ending in the last
  // word does not read past the array.
  if (b + width > 32) two |= words[w + 1];
  return static_cast<uint32_t>((two >> (64 - b - width)) & mask(width));
}

// Extracts equal fields separated by unused bits: width 8 with gap 8 from offset 0 reads at 0, 16
// and 32.
void cgx_get_bits(const uint32_t* words, long offset, int width, int gap, int count, uint32_t* out) {
  for (int k = 0; k < count; ++k, offset += width + gap) out[k] = cgx_get_bits(words, offset, width);
}

// Restores the starting precisions for the current encoding and empties the buffer. Encoding and
// record_bytes must be set beforehand, since both are used here or in the rewind.
void cgx_reset_reading(CgxContext& cx) {
  CgxPrecision& p = cx.prec;
  p = CgxPrecision{};
  if (cx.encoding == 2) {
    p.bits[kCgxCI] = 10;
    p.bits[kCgxCD] = 6;
    p.bits[kCgxIX] = p.bits[kCgxE] = p.bits[kCgxI] = 10;
    p.bits[kCgxR] = 4;
    p.bits[kCgxVDC] = p.bits[kCgxPoint] = 20;
  } else {
    p.bits[kCgxCI] = p.bits[kCgxCD] = 8;
    p.bits[kCgxIX] = p.bits[kCgxE] = p.bits[kCgxI] = 16;
    p.bits[kCgxR] = 16;
    p.bits[kCgxVDC] = p.bits[kCgxPoint] = 16;
  }
  p.bits[kCgxRaw] = 8;
  p.bits[kCgxName] = 16;
  // Copied after the last width is set, so the saved defaults hold the complete table.
  cx.prec_defaults = p;
  cx.local_colour_prec = 8;
  cx.run_length = false;
  cx.packing_mode = 0;
  cx.incr_unit = cx.incr_unit_defaults = 1;
  cgx_rewind_reading(cx);
}

// Drops buffered data and any half-read element or string. The file itself is not repositioned
// here.
void cgx_rewind_reading(CgxContext& cx) {
  // Position equal to the end means an exhausted buffer, so the first read triggers a refill.
  cx.cbpont = cx.buffer_bits = static_cast<long>(cx.record_bytes) * 8;
  // With no previous fill recorded, the next refill adds nothing to buffer_offset.
  cx.fill_bytes = 0;
  cx.part_bits = 0;
  cx.continuation = false;
  cx.at_eof = cx.read_error = false;
  cx.string_open = cx.quote_pending = cx.string_more = false;
  cx.string_left = 0;
  cx.element_end = false;
  cx.point_list_start = cx.colour_list_start = false;
  cx.chr.opened = false;
  cx.chr.avail = cx.chr.pos = 0;
  cx.chr.end = cx.chr.error = false;
}

// Loads the next stretch of the file and sets the position to its start. Status is 0, -24 at the
// end of the data, -7 on a read error or -32 for an unknown encoding; cgx_char_fill may supply
// other codes.
void cgx_fill_buffer(CgxContext& cx, int& status) {
  status = 0;
  if (cx.at_eof || !cx.file) {
    status = -24;
    return;
  }
  uint8_t bytes[kCgxRecordWords * 4];
  switch (cx.encoding) {
    case 1: {
      size_t n = std::fread(bytes, 1, static_cast<size_t>(cx.record_bytes), cx.file);
      if (n == 0) {
        status = std::ferror(cx.file) ? -7 : -24;
        return;
      }
      if (n < static_cast<size_t>(cx.record_bytes)) {
        if (std::ferror(cx.file)) {
          status = -7;
          return;
        }
        // A short last record is still delivered; the flag makes the following call report the
        // end.
        cx.at_eof = true;
      }
      store_bytes(cx, bytes, n);
      // The offset advances by the size of the buffer being replaced, so this must come before
      // fill_bytes takes the new size.
      cx.buffer_offset += cx.fill_bytes;
      cx.fill_bytes = static_cast<long>(n);
      cx.buffer_bits = static_cast<long>(n) * 8;
      break;
    }
    case 2: {
      // Here buffer_bits is left to cgx_char_fill, and the offset moves by the bytes it reports as
      // consumed.
      long consumed = cgx_char_fill(cx, status);
      if (status) return;
      cx.buffer_offset += cx.fill_bytes;
      cx.fill_bytes = consumed;
      break;
    }
    case 3: {
      size_t n = std::fread(bytes, 1, static_cast<size_t>(cx.record_bytes - 1), cx.file);
      if (n == 0) {
        status = std::ferror(cx.file) ? -7 : -24;
        return;
      }
      cx.record.fill(0);
      // Clear text keeps one byte per word instead of four, so cgx_get_bits cannot be used on this
      // buffer; a character's index is the bit position divided by 8.
      for (size_t i = 0; i < n; ++i) cx.record[i] = bytes[i];
      cx.buffer_offset += cx.fill_bytes;
      cx.fill_bytes = static_cast<long>(n);
      cx.buffer_bits = static_cast<long>(n) * 8;
      break;
    }
    default: status = -32; return;
  }
  cx.cbpont = 0;
  ++cx.cbrecn;
}

// Reads fields across partitions and buffers. Status is the number of whole fields, or negative.
// With 40 bits left, no continuation and three 16-bit fields wanted, it returns 2; the last 8 bits
// are consumed and words[2] stays unset.
void cgx_read_bits(CgxContext& cx, int width, int count, uint32_t* words, int& status) {
  status = 0;
  for (int k = 0; k < count; ++k) {
    uint64_t v = 0;
    int need = width;
    while (need > 0) {
      // An exhausted partition leads into the next one if the header announced it. The loop then
      // tests again, because that partition may be empty.
      if (cx.part_bits <= 0) {
        if (!cx.continuation) return;  // status: the fields read so far
        int st = 0;
        cgx_binary_header(cx, st);
        if (st) {
          status = st;
          return;
        }
        continue;
      }
      if (cx.cbpont >= cx.buffer_bits) {
        int st = 0;
        cgx_fill_buffer(cx, st);
        if (st) {
          status = st;
          return;
        }
        continue;
      }
      // One step may not pass the field, the partition or the buffer, whichever ends first.
      int take = static_cast<int>(std::min({static_cast<long>(need), cx.part_bits, cx.buffer_bits - cx.cbpont}));
      v = (v << take) | cgx_get_bits(cx.record.data(), cx.cbpont, take);
      cx.cbpont += take;
      cx.part_bits -= take;
      need -= take;
    }
    words[k] = static_cast<uint32_t>(v);
    status = k + 1;
  }
}

// Reads either a new element's header or, while continuation is set, just the next partition's
// length word. The old partition must be used up first, because part_bits is overwritten.
void cgx_binary_header(CgxContext& cx, int& status) {
  status = 0;
  uint32_t w = 0;
  if (!cx.continuation) {
    // Headers start on 16-bit boundaries of the file (of the buffer too
    // when records have an even length).
    long pad = (16 - cgx_stream_bits(cx) % 16) % 16;
    // The padding may itself span a refill. At stream bit 24 it is 8 bits; at bit 32 it is none.
    for (long left = pad; left > 0;) {
      if (cx.cbpont >= cx.buffer_bits) {
        cgx_fill_buffer(cx, status);
        if (status) return;
        continue;
      }
      long take = std::min(left, cx.buffer_bits - cx.cbpont);
      cx.cbpont += take;
      left -= take;
    }
    status = raw_bits(cx, 16, w);
    if (status) return;
    // The word holds 4 bits of class, 7 of id and 5 of length: 0x0022 is class 0, id 1, with 2
    // bytes of parameters.
    cx.cdopcl = static_cast<int>(w >> 12);
    cx.cdopid = static_cast<int>((w >> 5) & 127);
    int len = static_cast<int>(w & 31);
    cx.part_bits = 8L * len;
    cx.param_bits = cx.part_bits;
    if (cx.in_defaults) cx.defaults_budget -= pad + 16;
    // Length 31 is a marker, not a size: control falls through to a second word that replaces
    // part_bits.
    if (len < 31) {
      cx.continuation = false;
      if (cx.in_defaults) cx.defaults_budget -= cx.part_bits;
      return;
    }
  }
  status = raw_bits(cx, 16, w);
  if (status) return;
  // The top bit says another partition follows and the low 15 bits count bytes: 0x8064 means 100
  // bytes, 800 bits, with more to come.
  cx.continuation = (w & 0x8000) != 0;
  cx.part_bits = 8L * (w & 0x7FFF);
  cx.param_bits = cx.part_bits;
  // The budget is charged for the whole partition when it is announced, not as its bits are read.
  if (cx.in_defaults) cx.defaults_budget -= 16 + cx.part_bits;
}

// Moves past what is left of the element, partition by partition, without looking at the data. Any
// padding after it is left to the next header read.
void cgx_skip_binary(CgxContext& cx, int& status) {
  status = 0;
  while (cx.part_bits > 0 || cx.continuation) {
    if (cx.part_bits <= 0) {
      cgx_binary_header(cx, status);
      if (status) return;
      continue;
    }
    if (cx.cbpont >= cx.buffer_bits) {
      cgx_fill_buffer(cx, status);
      if (status) return;
      continue;
    }
    long take = std::min(cx.part_bits, cx.buffer_bits - cx.cbpont);
    cx.cbpont += take;
    cx.part_bits -= take;
  }
}

// Returns a string in pieces of at most capacity characters. Status 1 means finished, 2 that more
// remains for another call, 0 that no parameters were left; negative codes are errors, with -36
// for a string cut short. The string_ fields carry the state between calls.
void cgx_binary_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status) {
  length = 0;
  status = 0;
  uint32_t v = 0;
  int st = 0;
  if (!cx.string_open) {
    cgx_read_bits(cx, 8, 1, &v, st);
    if (st <= 0) {
      status = st;
      return;
    }
    cx.string_more = false;
    cx.string_left = v;
    // A count of 255 announces a 16-bit length word instead: 0x012C after it means 300 characters
    // and no further part.
    if (v == 255) {
      cgx_read_bits(cx, 16, 1, &v, st);
      if (st <= 0) {
        status = st < 0 ? st : -36;
        return;
      }
      cx.string_more = (v & 0x8000) != 0;
      cx.string_left = v & 0x7FFF;
    }
    cx.string_open = true;
  }
  for (;;) {
    while (cx.string_left > 0 && length < capacity) {
      cgx_read_bits(cx, 8, 1, &v, st);
      if (st <= 0) {
        // Closing the string makes the next call look for a fresh count rather than resume a
        // broken one.
        cx.string_open = false;
        status = st < 0 ? st : -36;
        return;
      }
      if (buffer) buffer[length] = static_cast<int32_t>(v);
      ++length;
      --cx.string_left;
    }
    // The next length is fetched even when the buffer is full, so a string ending in an empty part
    // still reports 1, not 2.
    if (cx.string_left == 0 && cx.string_more) {
      cgx_read_bits(cx, 16, 1, &v, st);
      if (st <= 0) {
        cx.string_open = false;
        status = st < 0 ? st : -36;
        return;
      }
      cx.string_more = (v & 0x8000) != 0;
      cx.string_left = v & 0x7FFF;
      continue;
    }
    break;
  }
  if (cx.string_left > 0 || cx.string_more) {
    status = 2;
    return;
  }
  cx.string_open = false;
  status = 1;
}

void cgx_binary_params(CgxContext& cx, int type, int count, float* values, int& status) {
  params(cx, type, count, values, status);
}

// Rows are indexed by encoding - 1: binary, character, clear text. A new row or column must keep
// that order, since the entries are matched by position.
const CgxCodec* cgx_codec(int encoding) {
  static constexpr CgxCodec kCodecs[] = {
      {cgx_binary_header, cgx_skip_binary, cgx_binary_params, cgx_binary_string, cgx_binary_element_list},
      {cgx_char_header, cgx_char_skip, cgx_char_params, cgx_char_string, cgx_char_element_list},
      {cgx_clear_header, cgx_clear_skip, cgx_clear_params, cgx_clear_string, cgx_clear_element_list},
  };
  return encoding >= 1 && encoding <= 3 ? &kCodecs[encoding - 1] : nullptr;
}

void cgx_read_params(CgxContext& cx, int type, int count, float* values, int& status) {
  status = 0;
  if (count <= 0) return;
  if (const CgxCodec* c = cgx_codec(cx.encoding))
    c->params(cx, type, count, values, status);
  else
    status = -32;
}

void cgx_read_string(CgxContext& cx, int capacity, int& length, int32_t* buffer, int& status) {
  length = 0;
  if (const CgxCodec* c = cgx_codec(cx.encoding))
    c->string(cx, capacity, length, buffer, status);
  else
    status = -32;
}

// Discards a string of any length by reading it in pieces into no buffer; the final status is that
// of the last piece.
void cgx_skip_string(CgxContext& cx, int& status) {
  int length = 0;
  do cgx_read_string(cx, kCgxWorkBuffer, length, nullptr, status);
  while (status == 2);
}

// Demands all n values. On a shortfall status becomes the values obtained plus those the caller
// had before: 1 of 4 with before = 2 gives 3. Negative codes pass unchanged.
bool cgx_read_exact(CgxContext& cx, int type, int n, float* v, int& status, int before) {
  cgx_read_params(cx, type, n, v, status);
  if (status == n) {
    status = 0;
    return true;
  }
  if (status >= 0) status += before;
  return false;
}

// Keeps at most keep characters and consumes the whole string. The length in whole covers the
// first work buffer only, and a return of 2 means the string was longer than that. cx.strings is
// overwritten.
int cgx_read_text(CgxContext& cx, size_t keep, std::string& text, int* whole) {
  int length = 0, st = 0;
  cgx_read_string(cx, kCgxWorkBuffer, length, cx.strings.data(), st);
  text.clear();
  if (whole) *whole = length;
  if (st > 0)
    for (int k = 0; k < length && text.size() < keep; ++k) text += static_cast<char>(cx.strings[k]);
  if (st == 2) {
    int rest = 0;
    cgx_skip_string(cx, rest);
    // A failure while discarding the tail outranks the 2 from the first piece.
    if (rest < 0) return rest;
  }
  return st;
}

// Capacity includes the terminator: with 4 and length 10, three characters and the zero are
// written. A negative length yields an empty string.
void cgx_copy_string(char* dest, int capacity, int first, int length, const int32_t* source) {
  if (capacity <= 0) return;
  int n = std::min(length, capacity - 1);
  for (int k = 0; k < n; ++k) dest[k] = static_cast<char>(source[first + k]);
  dest[n > 0 ? n : 0] = '\0';
}
