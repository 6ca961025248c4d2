// CGM interpreter text elements: TEXT, RESTRICTED TEXT and APPEND TEXT
// with their pieces, the text flush that resolves the text attributes into
// the text record and chooses how text is drawn (device strings, device
// characters placed here, or stroke fonts), the 23-word attribute
// snapshots, and restricted text scaled to fill its box.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "cgm/interp/interp.h"

namespace {
using AppendFn = int (*)(void* dev, const CgxTextAttr* text, const char* string, int final, int& status);  // 35
using RestrictedFn = int (*)(void* dev, const CgxTextAttr* text, const float* start, double width, double height,
                             const char* string, int final, int& status);  // 37
using FontSelectFn = void (*)(void* dev, int* index, char* name, int* precision, int& status);  // 66

constexpr int kOutOfMemory = -28;
// Longer restricted text is cut to this many characters before it is measured or drawn.
constexpr int kRestrictedMax = 2000;
constexpr int kFontNameMax = 256;
// Text bundles 1 and 2: font, precision, expansion, spacing (colour 1).
struct TextBundle {
  int font, precision;
  float expansion, spacing;
};
constexpr TextBundle kBundles[2] = {{1, 2, 1.0f, 0.0f}, {1, 2, 0.7f, 0.0f}};

// Sets the mask bit only on a real change and never clears one, so bits from earlier stores add
// up.
template <typename T>
void store(T& field, T value, uint32_t& mask, uint32_t bit) {
  if (field != value) {
    field = value;
    mask |= bit;
  }
}

// The text buffer is made once and kept for the texts that follow.
bool allocate(CgxTextState& t) {
  // A buffer that already has the right size is left untouched, because APPEND TEXT calls this
  // while earlier pieces are still in it.
  try {
    if (t.buffer.size() != static_cast<size_t>(kCgxWorkBuffer)) t.buffer.assign(kCgxWorkBuffer, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Position, extent and the restricted flag are kept, since pieces appended after the device has
// taken the first one may still need them.
void reset_text(CgxTextState& t) {
  t.count = 0;
  t.pieces = 0;
  t.runs.clear();
}

// Stops at the first zero even when n is larger, and keeps just the low byte of each character.
std::string bytes(const int32_t* chars, int n) {
  std::string s;
  s.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int k = 0; k < n && chars[k] != 0; ++k) s += static_cast<char>(chars[k]);
  return s;
}

// A piece's run: snapshot size, position word, the snapshot.
void record_piece(CgxContext& cx, float position) {
  float snap[kCgxSnapshotWords];
  int n = cgx_text_snapshot(cx, "GET", snap);
  CgxTextState& t = cx.text;
  // The size word lets a reader step from run to run; with a 23-word snapshot each piece takes 25
  // floats.
  t.runs.push_back(static_cast<float>(n));
  t.runs.push_back(position);
  t.runs.insert(t.runs.end(), snap, snap + n);
}

// The value is cut toward zero to an integer, and callers treat 1 alone as final. The before
// argument is the number of parameters of the element already read.
bool read_final(CgxContext& cx, int& final, int& status, int before) {
  float e = 0;
  if (!cgx_read_exact(cx, kCgxE, 1, &e, status, before)) return false;
  final = static_cast<int>(e);
  return true;
}

// One string into the text buffer after the characters held; its length,
// or -1 with the status when the element ends.
int read_piece(CgxContext& cx, int& status) {
  CgxTextState& t = cx.text;
  int length = 0;
  // The new piece goes behind the characters held, so the room shrinks as pieces are added.
  const int room = static_cast<int>(t.buffer.size()) - t.count;
  cgx_read_string(cx, room, length, t.buffer.data() + t.count, status);
  if (status < 1) return -1;
  if (status == 2) {
    // What does not fit is read and dropped.
    int rest = 0;
    // Without this the remainder of the string would still be waiting when the next parameter or
    // element is read.
    cgx_skip_string(cx, rest);
    if (rest < 0) {
      status = rest;
      return -1;
    }
  }
  // Positive reader codes are no error to the callers, which test for nonzero.
  status = 0;
  return length;
}

// Flushes the text group when it changed.
void flush_if_changed(CgxContext& cx, int& status) {
  status = 0;
  if (cx.group_changed[kCgxTextGroup]) cgx_flush_text(cx, status);
}

// The text is complete: back to the picture body, or to the segment the
// text was opened in.
void end_text(CgxContext& cx) {
  cx.state = cx.text.outer_state ? cx.text.outer_state : kCgxPictureBody;
  cx.text.outer_state = 0;
  reset_text(cx.text);
}
}  // namespace

// Only the first letter of op counts. S and R work on the single slot in cx.text.saved, so words
// may be null for them and a second S overwrites the first; G and P use the caller's words, which
// must have room for 23.
int cgx_text_snapshot(CgxContext& cx, const char* op, float* words) {
  CgxAttributes& a = cx.attr;
  auto get = [&](float* w) {
    // The order here is the layout that put reads back, so the two must change together. The up
    // vector is split over words 17 and 20. Integers travel as floats, which hold them exactly
    // only up to 16777216 in magnitude.
    const float v[kCgxSnapshotWords] = {
        static_cast<float>(a.text_bundle), static_cast<float>(a.font),      static_cast<float>(a.text_precision),
        a.expansion,                       a.spacing,                       static_cast<float>(a.text_colour),
        static_cast<float>(a.path),        static_cast<float>(a.charset),   static_cast<float>(a.alt_charset),
        static_cast<float>(a.asf[6]),      static_cast<float>(a.asf[7]),    static_cast<float>(a.asf[8]),
        static_cast<float>(a.asf[9]),      static_cast<float>(a.asf[10]),   a.char_height,
        static_cast<float>(a.halign),      a.cont_halign,                   a.up[0],
        static_cast<float>(a.valign),      a.cont_valign,                   a.up[1],
        a.base[0],                         a.base[1]};
    std::memcpy(w, v, sizeof v);
  };
  auto put = [&](const float* w) {
    // Toward zero, within the range of an integer.
    auto i = [](float f) {
      // Only a NaN differs from itself; it becomes 0. The clamp is done in double because a float
      // cannot hold 2147483647 exactly, and converting a value outside the range of int is
      // undefined.
      if (!(f == f)) return 0;
      return static_cast<int>(std::clamp(static_cast<double>(f), -2147483648.0, 2147483647.0));
    };
    a.text_bundle = i(w[0]);
    a.font = i(w[1]);
    a.text_precision = i(w[2]);
    a.expansion = w[3];
    a.spacing = w[4];
    a.text_colour = i(w[5]);
    a.path = i(w[6]);
    a.charset = i(w[7]);
    a.alt_charset = i(w[8]);
    // The five flags asf[6] to asf[10] occupy words 9 to 13.
    for (int k = 0; k < 5; ++k) a.asf[6 + k] = i(w[9 + k]);
    a.char_height = w[14];
    a.halign = i(w[15]);
    a.cont_halign = w[16];
    a.up[0] = w[17];
    a.valign = i(w[18]);
    a.cont_valign = w[19];
    a.up[1] = w[20];
    a.base[0] = w[21];
    a.base[1] = w[22];
  };
  switch (op ? op[0] : 0) {
    case 'S': get(cx.text.saved.data()); return 0;
    case 'R': put(cx.text.saved.data()); return 0;
    case 'G': get(words); return kCgxSnapshotWords;
    case 'P': put(words); return 0;
    default: return 0;
  }
}

// Resolves the attributes into the text record, delivers it through slot 60 and then picks the
// method. The method comes last because it relies on the resolved precision, vectors, spacing and
// font name. An error returns at once, leaving the record partly updated.
void cgx_flush_text(CgxContext& cx, int& status) {
  status = 0;
  const CgxAttributes& a = cx.attr;
  CgxTextAttr& r = cx.text_rec;
  CgxTextState& t = cx.text;
  const CgxTextCaps& caps = cx.text_caps;
  // A bundle index other than 2 falls back to the first bundle.
  const TextBundle& b = kBundles[a.text_bundle == 2 ? 1 : 0];
  // Colour: a bundle's colour is index 1.
  if (a.asf[10]) {
    cgx_set_group_colour(cx, 14, 1, cgx_colour_entry(cx, 1).rgb, status);
  } else {
    cgx_set_group_colour(cx, 14, a.text_colour, a.text_rgb, status);
  }
  if (status) return;
  // A nonzero asf flag takes the value from the bundle, a zero one takes the individual attribute.
  int font = a.asf[6] ? b.font : a.font;
  int precision = a.asf[7] ? b.precision : a.text_precision;
  float width_factor = 1, height_factor = 1;
  // Copied into a string at once, because a later lookup may reuse the memory behind the returned
  // pointer.
  std::string name = cgx_font_name(cx, font, width_factor, height_factor);
  // The device may replace the font index, the name and the precision, so all three are passed by
  // address before anything is stored in the record.
  if (auto fn = cgx_slot<FontSelectFn>(&cx, 66)) {
    char area[kFontNameMax + 1] = {};
    name.copy(area, kFontNameMax);
    fn(cx.device, &font, area, &precision, status);
    if (status) return;
    // The callback may have filled the whole area, so the end is marked again before it is read as
    // a string.
    area[kFontNameMax] = '\0';
    name = area;
  }
  if (font != r.font || name != t.font_name) {
    r.font = font;
    t.font_name = name;
    r.mask |= 0x02;
  }
  // The record only borrows the name's storage, which assigning to t.font_name can move, so the
  // pointer is set again on each flush.
  r.font_name = t.font_name.c_str();
  store(r.precision, precision, r.mask, 0x10u);
  const float expansion = a.asf[8] ? b.expansion : a.expansion;
  const float spacing = a.asf[9] ? b.spacing : a.spacing;
  store(r.expansion, expansion, r.mask, 0x04u);
  store(r.spacing, spacing, r.mask, 0x08u);
  store(r.height, cgx_length_to_device(cx, a.char_height) * height_factor, r.mask, 0x40u);
  float up[2], base[2];
  cgx_vector_to_device(cx, a.up[0], a.up[1], up[0], up[1]);
  // The width factor scales the base vector alone, which changes its length relative to the up
  // vector, while the height factor went into the height above.
  cgx_vector_to_device(cx, a.base[0] * width_factor, a.base[1] * width_factor, base[0], base[1]);
  if (up[0] != r.up[0] || up[1] != r.up[1] || base[0] != r.base[0] || base[1] != r.base[1]) {
    std::memcpy(r.up, up, sizeof up);
    std::memcpy(r.base, base, sizeof base);
    r.mask |= 0x80;
  }
  // Whether the interpreter has to place the text is decided afresh; the
  // bit that says it was placed stays for the text under way.
  t.align_pending &= 2;
  // The capability and alignment tables have four paths, so a path outside 0 to 3 uses the entries
  // of path 0.
  const int path = a.path >= 0 && a.path <= 3 ? a.path : 0;
  store(r.path, a.path, r.mask, 0x20u);
  if (!caps.flags[kCgxCapPath + path]) t.align_pending |= 1;
  int h = a.halign, v = a.valign;
  // Normal alignment depends on the path. When the device does not resolve it, path 3 (down)
  // becomes horizontal 2 (centre) and vertical 1 (top).
  if (h == 0 && !caps.flags[kCgxCapHorizontal]) h = kCgxNormalHorizontal[path];
  if (v == 0 && !caps.flags[kCgxCapVertical]) v = kCgxNormalVertical[path];
  const bool h_ok = h >= 0 && h <= 4 && caps.flags[kCgxCapHorizontal + h];
  const bool v_ok = v >= 0 && v <= 6 && caps.flags[kCgxCapVertical + v];
  // If either alignment is unsupported, both fall back to left (1) and base (4), and bit 0 makes
  // the interpreter work out the shifted start itself.
  if (!h_ok || !v_ok) {
    t.align_pending |= 1;
    h = 1;
    v = 4;
  }
  if (r.halign != h || r.valign != v || r.cont_halign != a.cont_halign || r.cont_valign != a.cont_valign) {
    r.halign = h;
    r.valign = v;
    r.cont_halign = a.cont_halign;
    r.cont_valign = a.cont_valign;
    r.mask |= 0x100;
  }
  if (r.charset != a.charset || r.alt_charset != a.alt_charset) {
    r.charset = a.charset;
    r.alt_charset = a.alt_charset;
    r.mask |= 0x200;
  }
  cgx_set_group_aux(cx, 14, status);
  if (status) return;
  cgx_deliver(cx, 60, &r, status);
  if (status) return;
  // The text method.
  int method = 2;
  // Stroke fonts are used for names that begin with HERSHEY, and for all names when slot 27 is
  // empty.
  if (name.rfind("HERSHEY", 0) != 0 && cgx_slot<CgxTextFn27>(&cx, 27)) {
    cgx_device_font_metrics(cx, status);
    if (status) return;
    method = 0;
    // Precision 0 stays with device strings whatever the path, spacing or angle; only other
    // precisions can lead to placing characters one by one.
    if (precision != 0) {
      const double degrees = std::atan2(r.base[1], r.base[0]) * 180 / M_PI;
      const int angle = std::isfinite(degrees) ? static_cast<int>(std::lround(degrees)) % 360 : 0;
      // A multiple of 90 degrees needs a rotation level of at least 1, another angle 2. A base
      // vector of (0, 1) gives 90 and passes with level 1, while 30 degrees needs level 2.
      bool rotated = angle != 0 && t.rotation < (angle % 90 == 0 ? 1 : 2);
      if (!caps.flags[kCgxCapPath + path] || (r.spacing != 0 && !t.can_space) || rotated) method = 1;
    }
  }
  // State kept for the previous method does not fit the new one, so it is marked invalid before
  // the selection and update below.
  if (method != t.method) {
    t.method = method;
    t.valid = false;
    t.last_name.clear();
  }
  if (method == 2) {
    cgx_select_stroke_font(cx, status);
    if (status) return;
    t.align_pending |= 1;
  }
  cgx_update_stroke_state(cx);
  if (method == 1) {
    // The interpreter places every character: the device aligns nothing.
    t.align_pending |= 1;
    // The record has already gone out with the requested alignment, so it is delivered a second
    // time once the alignment becomes left and base.
    if (r.halign != 1 || r.valign != 4) {
      r.halign = 1;
      r.valign = 4;
      r.mask |= 0x100;
      cgx_deliver(cx, 60, &r, status);
      if (status) return;
    }
  }
  if (method != 0) cgx_stroke_transform(cx);
  // With method 1 the group stays marked as changed, so the next text flushes again; the other
  // methods clear the mark.
  cx.group_changed[kCgxTextGroup] = method == 1;
}

// Unrestricted text is drawn directly. Restricted text is first offered to slot 37 when method 0
// is in use; if the slot is empty or returns nonzero, the text is scaled here to fill the box and
// drawn.
void cgx_output_text(CgxContext& cx, const int32_t* chars, int length, int final, int& status) {
  status = 0;
  if (length <= 0) return;
  CgxTextState& t = cx.text;
  if (!t.restricted) {
    flush_if_changed(cx, status);
    if (status) return;
    cgx_draw_string(cx, bytes(chars, std::min(length, kCgxWorkBuffer)), t.position, final, status);
    return;
  }
  const std::string text = bytes(chars, std::min(length, kRestrictedMax));
  flush_if_changed(cx, status);
  if (status) return;
  const double box_w = std::fabs(t.extent[0]), box_h = std::fabs(t.extent[1]);
  if (t.method == 0) {
    if (auto fn = cgx_slot<RestrictedFn>(&cx, 37)) {
      // Bit 1 records that the start position has been shifted, so that further pieces of the same
      // text do not shift it again.
      if ((t.align_pending & 1) && !(t.align_pending & 2)) {
        cgx_align_text(cx, text, t.position, status);
        t.align_pending |= 2;
      }
      int r = status ? 1 : fn(cx.device, &cx.text_rec, t.position, box_w, box_h, text.c_str(), final, status);
      if (status) {
        cgx_text_snapshot(cx, "RESTOR", nullptr);
        cx.group_changed[kCgxTextGroup] = true;
        return;
      }
      if (r == 0) return;
    }
  }
  // The scaling below writes into the attributes themselves, so they are saved first.
  cgx_text_snapshot(cx, "STACK", nullptr);
  if (!text.empty()) {
    // Height to the box, then the base vector stretched or squeezed to
    // its width; a string that measures nothing in a direction is left
    // unscaled in it.
    double w = 0, h = 0;
    cgx_measure_string(cx, text, w, h, status);
    if (status == 0 && h > 0) {
      // With a box 20 high and text measuring 10, the character height doubles. The flush that
      // follows brings the record up to date before the next measurement.
      cx.attr.char_height = static_cast<float>(cx.attr.char_height * (box_h / h));
      cgx_flush_text(cx, status);
    }
    // A new height also changes the width, so the text is measured again before the base vector is
    // scaled.
    if (status == 0) cgx_measure_string(cx, text, w, h, status);
    if (status == 0 && w > 0) {
      // Both components get the same factor, so the direction stays: a box 60 wide and text
      // measuring 80 give 0.75.
      cx.attr.base[0] = static_cast<float>(cx.attr.base[0] * (box_w / w));
      cx.attr.base[1] = static_cast<float>(cx.attr.base[1] * (box_w / w));
      cgx_flush_text(cx, status);
    }
    if (status == 0) cgx_measure_string(cx, text, w, h, status);
    if (status == 0) cgx_flush_text(cx, status);
    if (status == 0) cgx_draw_string(cx, text, t.position, 1, status);
  }
  int kept = status;
  cgx_text_snapshot(cx, "RESTOR", nullptr);
  // The attributes are back but the text record still holds the scaled values, so the next text
  // has to flush. This happens after a failure too.
  cx.group_changed[kCgxTextGroup] = true;
  status = kept;
}

void cgx_text_element(CgxContext& cx, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  // A new text has not been placed yet, so the bit left by the previous one is cleared.
  t.align_pending &= ~2;
  if (!allocate(t)) {
    status = kOutOfMemory;
    return;
  }
  reset_text(t);
  t.restricted = cx.cdopid == 5;
  int read = 0;
  if (t.restricted) {
    float e[2];
    if (!cgx_read_exact(cx, kCgxVDC, 2, e, status)) return;
    t.extent[0] = cgx_length_to_device(cx, e[0]);
    t.extent[1] = cgx_length_to_device(cx, e[1]);
    read = 2;
  }
  float p[2];
  if (!cgx_read_exact(cx, kCgxPoint, 2, p, status, read)) return;
  cgx_to_device(cx, p[0], p[1], t.position[0], t.position[1]);
  int final = 0;
  // The parameters read so far are four for restricted text (extent and point) and two otherwise.
  if (!read_final(cx, final, status, read + 2)) return;
  int length = read_piece(cx, status);
  if (length < 0) return;
  t.count += length;
  ++t.pieces;
  if (final != 1) {
    // The outer state is noted only when no text is open yet; otherwise it would be overwritten
    // with kCgxTextOpen and end_text could not return to it.
    if (cx.state != kCgxTextOpen) t.outer_state = cx.state;
    cx.state = kCgxTextOpen;
    auto restricted = cgx_slot<RestrictedFn>(&cx, 37);
    auto text = cgx_slot<CgxTextFn27>(&cx, 27);
    // An unfinished text can go to the device piece by piece only if the interpreter does not have
    // to place it, since alignment needs the whole string.
    if ((t.restricted && restricted) || (!t.restricted && text && t.align_pending != 1)) {
      flush_if_changed(cx, status);
      if (status) return;
      const std::string s = bytes(t.buffer.data(), t.count);
      int r = t.restricted
                  ? restricted(cx.device, &cx.text_rec, t.position, t.extent[0], t.extent[1], s.c_str(), 0, status)
                  : text(cx.device, &cx.text_rec, t.position, s.c_str(), 0, status);
      if (status) return;
      // The device has taken the piece. Emptying the buffer is what tells APPEND TEXT that it may
      // go on sending pieces straight to the device.
      if (r == 0) {
        reset_text(t);
        return;
      }
    }
    record_piece(cx, 0);
    return;
  }
  cgx_output_text(cx, t.buffer.data(), t.count, 1, status);
  reset_text(t);
}

void cgx_append_text_element(CgxContext& cx, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  if (!allocate(t)) {
    status = kOutOfMemory;
    return;
  }
  int final = 0;
  if (!read_final(cx, final, status, 0)) return;
  int length = read_piece(cx, status);
  if (length < 0) return;
  auto append = cgx_slot<AppendFn>(&cx, 35);
  // A count of 0 means no characters are held back, so this piece can go to the device without
  // overtaking earlier ones.
  if (append && t.count == 0) {
    flush_if_changed(cx, status);
    if (status) return;
    const std::string s = bytes(t.buffer.data(), length);
    int r = append(cx.device, &cx.text_rec, s.c_str(), final == 1 ? 1 : 0, status);
    if (status) return;
    // A piece the device accepts is not added to count, so the next one is offered to it as well.
    if (r == 0) {
      if (final == 1) end_text(cx);
      return;
    }
  }
  // The position word is the index of the last character before this piece: after a first piece of
  // 5 characters it is 4. It must be recorded before count grows.
  record_piece(cx, static_cast<float>(t.count - 1));
  t.count += length;
  ++t.pieces;
  if (final == 1 || append) cgx_output_text(cx, t.buffer.data(), t.count, final == 1 ? 1 : 0, status);
  if (final == 1) end_text(cx);
}
