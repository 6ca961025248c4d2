// Saving the kernel's attributes into arrays of reals its callers own, and
// restoring them. Each block names its kind and length and ends with -9999,
// so that blocks written with fewer values (older savers) take defaults for
// the rest and blocks with more values have the extra ones skipped.
#include <algorithm>
#include <cmath>

#include "graphics/igl.h"
#include "graphics/text.h"

namespace {
constexpr float kEnd = -9999.0f;
constexpr int kSaveGraphics = 162, kSaveTransform = 163, kSaveText = 164, kRestore = 151;

float real(int v) { return static_cast<float>(v); }
float flag(int v) { return v ? 1.0f : 0.0f; }

// The integer part of a stored real, bounded to the integer range.
int whole(float v) {
  if (!(v > -2.0e9f)) return v > 0 ? 2000000000 : -2000000000;
  if (!(v < 2.0e9f)) return 2000000000;
  return static_cast<int>(v);
}

// Writes one block into q (room for size words): every value is checked
// against the room; the length word is filled in with the marker.
class BlockWriter {
 public:
  BlockWriter(float* q, int size, int routine, int kind) : q_(q), size_(size), routine_(routine) {
    put(real(kind));
    put(0.0f);
  }
  void put(float v) {
    if (failed_) return;
    if (at_ >= size_) {
      failed_ = true;
      igl_fail(1, routine_, 1);
      return;
    }
    q_[at_++] = v;
  }
  void colour(const int32_t* c) {
    for (int k = 0; k < 3; ++k) put(real(c[k]));
  }
  // Writes the marker and the length; false when the room ran out.
  bool finish() {
    put(kEnd);
    if (failed_) return false;
    q_[1] = real(at_);
    return true;
  }

 private:
  float* q_;
  int size_, routine_;
  int at_ = 0;
  bool failed_ = false;
};

// Reads one block starting at save[start]; no index at or beyond size.
class BlockReader {
 public:
  BlockReader(const float* save, int start, int size) : s_(save), start_(start), size_(size) {}
  // The block's length leads to its marker.
  bool open() {
    if (start_ + 1 >= size_) return false;
    n_ = whole(s_[start_ + 1]);
    if (n_ < 3 || n_ > size_ - start_) return false;
    at_ = start_ + 2;
    return s_[start_ + n_ - 1] == kEnd;
  }
  // Values in order; a read past the marker gives the marker's value.
  float next() {
    const int last = start_ + n_ - 1;
    return at_ < last ? s_[at_++] : kEnd;
  }
  int next_int() { return whole(next()); }
  bool next_flag() { return next() > 0.5f; }
  void skip(int k) { at_ = std::min(at_ + k, start_ + n_ - 1); }
  bool more() const { return at_ < start_ + n_ - 1 && s_[at_] != kEnd; }
  void colour(int32_t* c) {
    for (int k = 0; k < 3; ++k) c[k] = next_int();
  }
  // After the values read: jump to the block's marker and past it. The
  // index of the next block, or -1 when no marker stands there.
  int close() {
    const int marker = s_[at_] == kEnd ? at_ : start_ + n_ - 1;
    return s_[marker] == kEnd ? marker + 1 : -1;
  }

 private:
  const float* s_;
  int start_, size_;
  int n_ = 0;
  int at_ = 0;
};

int restore_graphics(const float* save, int start, int size);
int restore_transform(const float* save, int start, int size);
int restore_text(const float* save, int start, int size);

// A block that cannot be read raises 151-1, a missing marker 151-11.
bool check(BlockReader& r) {
  if (r.open()) return true;
  igl_fail(1, kRestore, 1);
  return false;
}

int finished(BlockReader& r) {
  const int next = r.close();
  if (next < 0) igl_fail(1, kRestore, 11);
  return next;
}

int restore_graphics(const float* save, int start, int size) {
  IglCmn& g = iglcmn();
  BlockReader r(save, start, size);
  if (!check(r)) return -1;
  g.grain = r.next();
  g.clip_on = r.next_flag();
  DASHPT(r.next_int());
  g.angle_factor = r.next();
  g.vec_relative = r.next_flag();
  int32_t c[3];
  r.colour(c);
  LINCLR(c);
  r.colour(c);
  MRKCLR(c);
  g.marker_font = r.next_int();
  g.marker_size[0] = r.next();
  g.marker_angle = r.next();
  r.skip(8);
  g.pen_quality = r.next_int();
  r.colour(c);
  SHDCLR(c);
  g.marker_size[1] = g.marker_size[0];
  g.tile_number = 0, g.tile_on = 0;
  g.tile_size[0] = g.tile_size[1] = 0.0f;
  std::fill(g.tile_bg_colour, g.tile_bg_colour + 3, 0);
  g.pen_size[0] = g.pen_size[1] = -1.0f;
  g.pen_cap = g.pen_join = -1.0f;
  // The values a newer saver added, each only while present.
  float* reals[] = {&g.marker_size[0], &g.marker_size[1]};
  for (float* f : reals)
    if (r.more()) *f = r.next();
  if (r.more()) g.tile_number = r.next_int();
  if (r.more()) g.tile_on = r.next_flag();
  for (float& f : g.tile_size)
    if (r.more()) f = r.next();
  for (int32_t& w : g.tile_bg_colour)
    if (r.more()) w = r.next_int();
  for (float* f : {&g.pen_size[1], &g.pen_size[0], &g.pen_cap, &g.pen_join})
    if (r.more()) *f = r.next();
  return finished(r);
}

int restore_transform(const float* save, int start, int size) {
  IglCmn& g = iglcmn();
  BlockReader r(save, start, size);
  if (!check(r)) return -1;
  g.pivot[0] = r.next();
  g.pivot[1] = r.next();
  // Row by row: a, c, e, then b, d, f.
  for (int k : {0, 2, 4, 1, 3, 5}) g.matrix[k] = r.next();
  NEWTRN();
  return finished(r);
}

int restore_text(const float* save, int start, int size) {
  IglCmn& g = iglcmn();
  BlockReader r(save, start, size);
  if (!check(r)) return -1;
  g.text_font = r.next_int();
  g.text_fcursor = r.next_int();
  g.text_icursor = r.next_int();
  int32_t c[3];
  r.colour(c);
  TXTCLR(c);
  g.text_quality[0] = r.next_int();
  g.text_size_mode = r.next_int();
  g.text_save_a = r.next_int();
  g.text_angle = r.next();
  g.text_save_b = r.next_int();
  g.text_cursor[0] = r.next();
  g.text_cursor[1] = r.next();
  g.text_slant = r.next();
  g.text_escape = r.next_int();
  g.pen_type = r.next_int();
  g.pen_type2 = r.next();
  g.text_spacing = r.next_int();
  g.char_gap = r.next();
  g.line_gap = r.next();
  g.margin_point[0] = r.next();
  g.margin_point[1] = r.next();
  g.margin = r.next();
  g.text_size[0] = r.next();
  g.text_size[1] = r.next();
  g.typeset_buffer[0] = r.next_int();
  g.typeset_count = r.next_int();
  g.text_justify = r.next_int();
  g.text_world = r.next_flag();
  for (int k = 1; k <= 20; ++k) g.typeset_values[k] = r.next();
  g.text_mask_mode = 0;
  g.text_mask_margin = -1.0f;
  std::fill(g.text_mask_colour, g.text_mask_colour + 3, 0);
  g.marker_mask_mode = 0;
  g.marker_mask_margin = -1.0f;
  std::fill(g.marker_mask_colour, g.marker_mask_colour + 3, 0);
  g.text_direction[0] = 0;
  if (r.more()) g.text_mask_mode = r.next_int();
  if (r.more()) g.text_mask_margin = r.next();
  for (int32_t& w : g.text_mask_colour)
    if (r.more()) w = r.next_int();
  if (r.more()) g.text_direction[0] = r.next_int();
  if (r.more()) g.marker_mask_mode = r.next_int();
  if (r.more()) g.marker_mask_margin = r.next();
  for (int32_t& w : g.marker_mask_colour)
    if (r.more()) w = r.next_int();
  txenvt();
  return finished(r);
}
}  // namespace

void SVEGRA(const int& size, float* q) {
  const IglCmn& g = iglcmn();
  BlockWriter w(q, size, kSaveGraphics, 2);
  w.put(g.grain);
  w.put(flag(g.clip_on));
  w.put(real(g.dash_pattern[0]));
  w.put(g.angle_factor);
  w.put(flag(g.vec_relative));
  w.colour(g.line_colour);
  w.colour(g.marker_colour);
  w.put(real(g.marker_font));
  w.put(g.marker_size[0]);
  w.put(g.marker_angle);
  for (int k = 0; k < 8; ++k) w.put(0.0f);
  w.put(real(g.pen_quality));
  w.colour(g.shade_colour);
  w.put(g.marker_size[0]);
  w.put(g.marker_size[1]);
  w.put(real(g.tile_number));
  w.put(flag(g.tile_on));
  w.put(g.tile_size[0]);
  w.put(g.tile_size[1]);
  w.colour(g.tile_bg_colour);
  w.put(g.pen_size[1]);
  w.put(g.pen_size[0]);
  w.put(g.pen_cap);
  w.put(g.pen_join);
  w.finish();
}

void svetrn(const int& size, float* q) {
  PSCAP(kSaveTransform, 0, nullptr, 0, nullptr);
  const IglCmn& g = iglcmn();
  BlockWriter w(q, size, kSaveTransform, 3);
  w.put(g.pivot[0]);
  w.put(g.pivot[1]);
  for (int k : {0, 2, 4, 1, 3, 5}) w.put(g.matrix[k]);
  w.finish();
  igl_done(kSaveTransform);
}

void svetxt(const int& size, float* q) {
  PSCAP(kSaveText, 0, nullptr, 0, nullptr);
  const IglCmn& g = iglcmn();
  BlockWriter w(q, size, kSaveText, 4);
  w.put(real(g.text_font));
  w.put(real(g.text_fcursor));
  w.put(real(g.text_icursor));
  w.colour(g.text_colour);
  w.put(real(g.text_quality[0]));
  w.put(real(g.text_size_mode));
  w.put(real(g.text_save_a));
  w.put(g.text_angle);
  w.put(real(g.text_save_b));
  w.put(g.text_cursor[0]);
  w.put(g.text_cursor[1]);
  w.put(g.text_slant);
  w.put(real(g.text_escape));
  w.put(real(g.pen_type));
  w.put(g.pen_type2);
  w.put(real(g.text_spacing));
  w.put(g.char_gap);
  w.put(g.line_gap);
  w.put(g.margin_point[0]);
  w.put(g.margin_point[1]);
  w.put(g.margin);
  w.put(g.text_size[0]);
  w.put(g.text_size[1]);
  w.put(real(g.typeset_buffer[0]));
  w.put(real(g.typeset_count));
  w.put(real(g.text_justify));
  w.put(flag(g.text_world));
  for (int k = 1; k <= 20; ++k) w.put(g.typeset_values[k]);
  w.put(real(g.text_mask_mode));
  w.put(g.text_mask_margin);
  w.colour(g.text_mask_colour);
  w.put(real(g.text_direction[0]));
  w.put(real(g.marker_mask_mode));
  w.put(g.marker_mask_margin);
  w.colour(g.marker_mask_colour);
  w.finish();
  igl_done(kSaveText);
}

void SVEALL(const int& size, float* save) {
  const int saved = IERRNM(1);
  if (size < 1) return igl_fail(1, kSaveGraphics, 1);
  save[0] = 1.0f;
  int start = 2;
  SVEGRA(size - 3, save + start);
  if (IERRNM(0)) return;
  start += whole(save[start + 1]);
  svetrn(size - 1 - start, save + start);
  if (IERRNM(0)) return;
  start += whole(save[start + 1]);
  svetxt(size - 1 - start, save + start);
  if (IERRNM(0)) return;
  start += whole(save[start + 1]);
  save[1] = real(start + 1);
  save[start] = kEnd;
  iglcmn().error_word = saved;
}

void RESTOR(const float* save, int size) {
  IglCmn& g = iglcmn();
  if (!g.replay_level) PSCAP(kRestore, 0, nullptr, 0, nullptr);
  if (size >= 1) {
    switch (whole(save[0])) {
      case 1: {
        int at = restore_graphics(save, 2, size);
        if (at > 0) at = restore_transform(save, at, size);
        if (at > 0) restore_text(save, at, size);
        break;
      }
      case 2: restore_graphics(save, 0, size); break;
      case 3: restore_transform(save, 0, size); break;
      case 4: restore_text(save, 0, size); break;
      default: break;
    }
  }
  igl_done(kRestore);
}
