// TrueType scaler entry points over the caller's input and output records.
// Each entry point arms the error exit: a status raised beneath it returns
// from it, and the key stays usable for the next call.
#include "fonts/truetype/tt_entry.h"

#include <cstdint>
#include <cstring>

#include "fonts/truetype/tt_fixed.h"

namespace {

// Hands the key the block pointers and table callback of the current call, so that it works with
// those of the latest input record and not with the ones it was initialised with.
void bind(TtKey& key, TtInput& in) {
  for (int b = 0; b < 5; ++b) key.blocks[b] = in.blocks[b];
  key.table_access = in.table_access;
}

// Turns a TtError thrown beneath fn into its status; other exceptions pass through. Nothing is
// rolled back, so callers set new state bits only after the steps that can fail. Returns inside fn
// must all be int, hence the casts of enum values.
template <class Fn>
int guarded(Fn fn) {
  try {
    return fn();
  } catch (const TtError& e) {
    return e.status;
  }
}

}  // namespace

// All required bits must be present: with 7 required and 3 set, 3 & 7 is 3 and the call is
// refused. The blocks are rebound even then, but the client pointer is taken only from an accepted
// call.
TtKey* tt_check_call(TtInput* in, uint32_t required, int& status) {
  status = TT_NO_INPUT;
  if (!in || !in->blocks[0]) return nullptr;
  auto* key = reinterpret_cast<TtKey*>(in->blocks[0]);
  bind(*key, *in);
  if ((key->state_bits & required) != required) {
    status = TT_CALL_ORDER;
    return nullptr;
  }
  key->client = in->client;
  status = 0;
  return key;
}

int tt_entry_sizes(TtInput* in, TtOutput* out) {
  if (!out) return TT_NO_OUTPUT;
  int32_t sizes[3];
  tt_block_sizes(sizes);
  // Written even when the call goes on to report a null input. Entries 3 and 4 stay 0 because they
  // depend on the font; tt_entry_new_font fills them.
  for (int b = 0; b < 8; ++b) out->sizes[b] = b < 3 ? sizes[b] : 0;
  if (!in) return TT_NO_INPUT;
  // The caller must therefore set its block pointers after this call, not before.
  for (auto& b : in->blocks) b = nullptr;
  return 0;
}

int tt_entry_initialize(TtInput* in, TtOutput* out) {
  if (!out) return TT_NO_OUTPUT;
  if (!in) return TT_NO_INPUT;
  if (!in->blocks[0]) return TT_NO_KEY;
  // tt_check_call can't serve here: the state bits it tests mean nothing until this function has
  // set them.
  auto* key = reinterpret_cast<TtKey*>(in->blocks[0]);
  bind(*key, *in);
  if (!in->blocks[1]) return TT_NO_CONSTANTS;
  tt_init_constants(in->blocks[1]);
  // Assigned rather than or-ed, so initialising again also drops the font, transformation and fit.
  key->state_bits = TT_STATE_INITIALISED;
  return 0;
}

int tt_entry_new_font(TtInput* in, TtOutput* out) {
  int status;
  TtKey* key = tt_check_call(in, TT_STATE_INITIALISED, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  return guarded([&] {
    tt_read_directory(*key);
    const uint8_t* head = tt_get_table(*key, 0, 54, TT_HEAD, true);
    tt_get_table(*key, 0, 36, TT_HHEA, true);
    if (tt_u32(head + 12) != 0x5F0F3CF5u) return static_cast<int>(TT_BAD_HEAD);
    tt_font_setup(*key);
    out->units_per_em = key->units_per_em;
    out->sizes[4] = tt_font_space_size(*key);
    out->sizes[3] = tt_work_space_size(*key);
    // If the character map is refused, the sizes are already in out but the lines that mark the
    // font as set are skipped. Platform 0xFFFF selects no map and succeeds; glyphs are then
    // reached by index.
    if (int st = tt_select_cmap(*key, in->font.platform, in->font.encoding)) return st;
    // Drops the transformation and fit bits, which belonged to the font before.
    key->state_bits = TT_STATE_INITIALISED | TT_STATE_FONT;
    // The font program waits for the first transformation, which insists on blocks 3 and 4; their
    // sizes are only reported by this call.
    key->fpgm_pending = 1;
    return 0;
  });
}

int tt_entry_new_transform(TtInput* in, TtOutput* out) {
  int status;
  TtKey* key = tt_check_call(in, TT_STATE_INITIALISED | TT_STATE_FONT, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  if (!in->transform.matrix || !key->blocks[3] || !key->blocks[4]) return TT_NO_INPUT;
  return guarded([&] {
    tt_set_transform(*key, *in->transform.matrix, in->transform.point_size, in->transform.xres, in->transform.yres,
                     in->transform.pixel_diameter);
    tt_normalize_transform(*key);
    tt_analyse_transform(*key);
    // Runs at the font's first transformation. The flag is cleared only on success, so a failed
    // font program is run again by the next attempt.
    if (key->fpgm_pending) {
      tt_set_default_state(*key);
      if (int st = tt_run_font_program(*key)) return st;
      key->fpgm_pending = 0;
    }
    // Each transformation needs its own run of the cvt program, which is left to the next fit.
    key->cvt_pending = 1;
    key->state_bits = TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM;
    out->cvt = tt_cvt(*key);
    return 0;
  });
}

int tt_entry_new_glyph(TtInput* in, TtOutput* out) {
  int status;
  TtKey* key = tt_check_call(in, 0, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  // A lookup withdraws an earlier fit (and nothing else).
  key->state_bits &= ~TT_STATE_FITTED;
  return guarded([&] {
    // Code 0xFFFF means that the caller gives a glyph index directly. An unmapped code yields
    // glyph 0, which is not reported as an error here.
    const uint16_t glyph = in->glyph.code == 0xFFFF ? in->glyph.glyph : tt_map_code(*key, in->glyph.code);
    out->glyph_index = glyph;
    key->glyph_index = glyph;
    // With 100 glyphs, index 99 passes and 100 is refused, though the key and the output already
    // hold it.
    return glyph >= tt_maxp(*key, 4) ? static_cast<int>(TT_GLYPH_RANGE) : 0;
  });
}

int tt_entry_advance(TtInput* in, TtOutput* out, bool last_fitted) {
  int status;
  TtKey* key = tt_check_call(in, TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  return guarded([&] {
    // With last_fitted the key's advance is used as the last metrics read left it. After a fit
    // that is the whole glyph's, since a composite rereads its own metrics after its components.
    if (!last_fitted) tt_get_hmetrics(*key, key->glyph_index);
    // The advance was read as a signed 16-bit value; the cast turns -25536 back into 40000.
    out->advance_width = static_cast<uint16_t>(key->advance_width);
    return 0;
  });
}

// Wrong call order, a slot out of range and a raised status all come back as null, so the caller
// can't tell them apart.
const uint8_t* tt_entry_table(TtInput* in, TtOutput*, int slot) {
  int status;
  TtKey* key = tt_check_call(in, TT_STATE_INITIALISED | TT_STATE_FONT, status);
  if (!key || slot < 0 || slot >= TT_SLOTS) return nullptr;
  try {
    return tt_get_table(*key, 0, -1, slot, false);
  } catch (const TtError&) {
    return nullptr;
  }
}

int tt_entry_fit(TtInput* in, TtOutput* out) {
  int status;
  TtKey* key = tt_check_call(in, TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  return guarded([&] {
    if (key->cvt_pending) {
      // Cleared before the run, unlike fpgm_pending: a failing cvt program is reported by this
      // call and not run again until the next transformation.
      key->cvt_pending = 0;
      if (int st = tt_run_cvt_program(*key)) return st;
    }
    key->glyph_access = in->glyph_access;
    key->glyph_release = in->glyph_release;
    // The loader only adds to this count. It stays 0 for a glyph without data, which is how the
    // outline flag below becomes 0.
    key->glyph_bytes = 0;
    if (int st = tt_fit_glyph(*key, true)) return st;
    const TtZoneLayout& z = key->layout[1];
    uint8_t* b = key->blocks[3];
    // These are addresses inside the work space, not copies, so the next fit overwrites what they
    // point to.
    out->x = reinterpret_cast<const int32_t*>(b + z.cx);
    out->y = reinterpret_cast<const int32_t*>(b + z.cy);
    out->first = reinterpret_cast<const int16_t*>(b + z.first);
    out->last = reinterpret_cast<const int16_t*>(b + z.last);
    out->on = b + z.on;
    out->reversal = b + z.reversal;
    out->contours = static_cast<uint16_t>(key->zones[1].contours);
    out->cvt = tt_cvt(*key);
    out->outline = key->glyph_bytes != 0;
    key->state_bits = TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM | TT_STATE_FITTED;
    return 0;
  });
}

// Reads out->bbox as well as writing to out, so the caller must store the box of the fitted glyph
// there first.
int tt_entry_metrics(TtInput* in, TtOutput* out) {
  int status;
  TtKey* key =
      tt_check_call(in, TT_STATE_INITIALISED | TT_STATE_FONT | TT_STATE_TRANSFORM | TT_STATE_FITTED, status);
  if (!key || !out) return key ? TT_NO_OUTPUT : status;
  const TtZoneLayout& z = key->layout[1];
  const auto* x = reinterpret_cast<const int32_t*>(key->blocks[3] + z.cx);
  const auto* y = reinterpret_cast<const int32_t*>(key->blocks[3] + z.cy);
  const int32_t n = key->zones[1].points;  // the glyph's points and the four phantom points
  if (n < 4) return TT_GLYPH_POINTS;
  // In the loader's order: origin, advance point, origin again, and left edge of the outline. Only
  // the first origin is set to the rounded position or replaced by a component's saved metrics, so
  // hinted values are measured from p1 and the plain side bearing from p3.
  const int32_t p1 = n - 4, p2 = n - 3, p3 = n - 2, p4 = n - 1;
  // 26.6 pixels to 16.16, wrapping as the engine's fixed-point arithmetic
  // does: a damaged font's points may lie anywhere in the 32-bit range.
  const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  // Going from 6 to 16 fraction bits is a factor of 1024: 640 (10 pixels) becomes 655360.
  const auto to16 = [&](int32_t a, int32_t b) { return wrap((static_cast<int64_t>(a) - b) * 1024); };
  out->hinted_advance[0] = to16(x[p2], x[p1]);
  out->hinted_advance[1] = to16(y[p2], y[p1]);
  out->hinted_side_bearing_line[0] = to16(x[p4], x[p1]);
  out->hinted_side_bearing_line[1] = to16(y[p4], y[p1]);
  // Scaled straight from font units, so hinting has no part in it: at 12 pixels an em, an advance
  // of 1024 in 2048 units gives 393216, or 6 pixels.
  int32_t ax = tt_mul_div(key->ppem_unrounded, key->advance_width, key->units_per_em), ay = 0;
  if (!key->identity) tt_transform_vector(ax, ay, key->instance);
  out->linear_advance[0] = ax;
  out->linear_advance[1] = ay;
  out->side_bearing_line[0] = to16(x[p4], x[p3]);
  out->side_bearing_line[1] = to16(y[p4], y[p3]);
  // The step from the outline's left-edge phantom point to the box's left and top edges. Added to
  // a side bearing, it gives the vector from the origin to the bitmap's top left corner.
  const int32_t dx = to16(out->bbox[0], x[p4]), dy = to16(out->bbox[3], y[p4]);
  out->bitmap_side_bearing[0] = wrap(static_cast<int64_t>(out->side_bearing_line[0]) + dx);
  out->bitmap_side_bearing[1] = wrap(static_cast<int64_t>(out->side_bearing_line[1]) + dy);
  out->hinted_bitmap_side_bearing[0] = wrap(static_cast<int64_t>(out->hinted_side_bearing_line[0]) + dx);
  out->hinted_bitmap_side_bearing[1] = wrap(static_cast<int64_t>(out->hinted_side_bearing_line[1]) + dy);
  return 0;
}

// Nothing to free: the blocks belong to the caller.
int tt_entry_close(TtInput*, TtOutput*) { return 0; }
