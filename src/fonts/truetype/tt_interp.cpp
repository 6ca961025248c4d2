// TrueType instruction interpreter: runs of the font program, the cvt
// program and glyph programs; flow control, definitions, the stack,
// arithmetic, rounding, control values, storage and parameters. A font
// that breaks its own limits (stack, storage, cvt, definitions, points,
// zones, nesting or a run that never ends) stops with 0x1103.
#include "fonts/truetype/tt_interp.h"

#include <cstring>
#include <utility>

#include "fonts/truetype/tt_fixed.h"

namespace {

// Executes TrueType byte code against the memory blocks of a key. tt_execute builds a local state
// over those blocks, and tt_interpret fetches opcodes and dispatches them through
// tt_instruction_table, which is filled during static initialisation. Handlers exchange operands
// through tt_pop and tt_push; definitions re-enter tt_interpret with the same state, so the stack,
// the step count and the vectors carry across calls. Storage, cvt, definitions and the parameter
// block live in the key and keep what a run wrote, even a failed one. Errors are thrown by
// tt_error_exit and become a status in tt_execute.
int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Goes through uint32_t because signed overflow is undefined in C++: INT32_MIN - 1 becomes
// INT32_MAX.
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// INT32_MIN has no positive counterpart and comes back unchanged.
int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }


// Length of inline push data behind the opcode at p (0 for other opcodes);
// -1 when the data run past `end`.
long push_data_length(const uint8_t* p, const uint8_t* end) {
  // The caller guarantees p < end.
  const uint8_t op = *p;
  long n = 0;
  if (op == 0x40 || op == 0x41) {
    if (p + 1 >= end) return -1;
    // The count byte is part of the length: 0x40 with a count of 3 gives 4, and 0x41 with 3 gives
    // 7.
    n = 1 + (op == 0x40 ? p[1] : 2L * p[1]);
  } else if (op >= 0xB0 && op <= 0xB7) {
    n = op - 0xB0 + 1;
  } else if (op >= 0xB8 && op <= 0xBF) {
    n = 2L * (op - 0xB8 + 1);
  }
  return p + 1 + n > end ? -1 : n;
}

// Steps over one opcode with its push data.
const uint8_t* next_opcode(const uint8_t* p, const uint8_t* end) {
  const long n = push_data_length(p, end);
  // Truncated push data moves to the end, so the scanning loops stop instead of reading on.
  return n < 0 ? end : p + 1 + n;
}

void need(TtLocalState& s, long bytes) {
  if (s.ip + bytes > s.run_end) tt_error_exit(s, TT_LIMIT_BROKEN);
}

// Runs a definition's body from the program it was made in.
void run_definition(TtLocalState& s, const TtFunctionDef& d, int32_t times) {
  const TtGlobalState& gs = *s.gs;
  if (d.length == 0) return;
  // A body is stored as program and offset, not as a pointer, so it is checked against the
  // program's present length at each call. The sum is 64 bits wide so that it cannot wrap for a
  // valid offset.
  if (d.program > 1 || !gs.program_start[d.program] ||
      static_cast<uint64_t>(d.offset) + d.length > gs.program_length[d.program] || d.offset < 0)
    tt_error_exit(s, TT_LIMIT_BROKEN);
  if (++s.depth > kTtMaxNesting) tt_error_exit(s, TT_LIMIT_BROKEN);
  const uint8_t* start = gs.program_start[d.program] + d.offset;
  // The length is not 0, so each pass counts at least one step and kTtMaxSteps bounds even a huge
  // repeat count.
  for (int32_t i = 0; i < times; ++i) tt_interpret(s, start, start + d.length);
  --s.depth;
}

// Records a definition's body: from the byte after FDEF or IDEF to the
// first ENDF, stepping over push data; execution goes on after the ENDF.
void record_body(TtLocalState& s, TtFunctionDef& d) {
  const int program = s.gs->program_index;
  const uint8_t* base = s.gs->program_start[program];
  if (!base) tt_error_exit(s, TT_LIMIT_BROKEN);
  // Going opcode by opcode keeps a 0x2D inside push data from ending the body: in B0 2D 2D the
  // second byte is data, the third is the ENDF, and the length is 2.
  const uint8_t* p = s.ip;
  while (p < s.run_end && *p != 0x2D) p = next_opcode(p, s.run_end);
  // The length field has 16 bits.
  if (p - s.ip > 0xFFFF) tt_error_exit(s, TT_LIMIT_BROKEN);
  d.offset = static_cast<int32_t>(s.ip - base);
  d.length = static_cast<uint16_t>(p - s.ip);
  d.program = static_cast<uint8_t>(program);
  // Without an ENDF the body takes the rest of the range, and the current run ends.
  s.ip = p < s.run_end ? p + 1 : s.run_end;
}

// Skips a false IF's branch (stop after the matching ELSE or EIF), or an
// executed ELSE's (stop after the matching EIF).
void skip_branch(TtLocalState& s, bool stop_at_else) {
  // The IF or ELSE being skipped is already open, hence 1. A nested IF raises the depth and its
  // EIF lowers it, so an inner ELSE is passed over. Without a match, ip reaches run_end and the
  // run ends.
  int depth = 1;
  const uint8_t* p = s.ip;
  while (p < s.run_end) {
    const uint8_t op = *p;
    p = next_opcode(p, s.run_end);
    if (op == 0x58) ++depth;
    else if (op == 0x59 && --depth == 0) break;
    else if (op == 0x1B && depth == 1 && stop_at_else) break;
  }
  s.ip = p;
}

// Jumps are relative to the jump instruction and stay inside the range run.
void jump(TtLocalState& s, int32_t offset) {
  // ip has already moved past the opcode, so the instruction itself is one byte back: offset 3 at
  // position 10 goes to 13.
  const uint8_t* at = s.ip - 1;
  const int64_t pos = (at - s.run_start) + static_cast<int64_t>(offset);
  // A jump exactly to the end is allowed and finishes the run normally.
  if (pos < 0 || pos > s.run_end - s.run_start) tt_error_exit(s, TT_LIMIT_BROKEN);
  s.ip = s.run_start + pos;
}

int32_t& storage_at(TtLocalState& s, int32_t i) {
  if (i < 0 || i >= s.gs->max_storage) tt_error_exit(s, TT_LIMIT_BROKEN);
  return s.storage[i];
}

int32_t& cvt_at(TtLocalState& s, int32_t i) {
  if (i < 0 || i >= s.key->cvt_entries) tt_error_exit(s, TT_LIMIT_BROKEN);
  return s.cvt[i];
}

int32_t& stack_at(TtLocalState& s, int32_t k) {  // k = 1 for the top
  if (k < 1 || k > s.top) tt_error_exit(s, TT_LIMIT_BROKEN);
  return s.stack[s.top - k];
}

TtParamBlock& params(TtLocalState& s) { return s.gs->current; }

// --- handlers ---------------------------------------------------------

void op_undefined(TtLocalState& s) { tt_error_exit(s, TT_UNDEFINED_OPCODE); }

void op_lookup(TtLocalState& s) {
  const TtGlobalState& gs = *s.gs;
  for (int32_t i = 0; i < gs.idef_count && i < gs.max_idefs; ++i)
    if (s.idefs[i].opcode == s.opcode) {
      // Copied, because the body may contain an IDEF that rewrites this slot while it runs.
      const TtFunctionDef d = s.idefs[i];
      run_definition(s, d, 1);
      return;
    }
  tt_error_exit(s, TT_UNDEFINED_OPCODE);
}

void op_srp(TtLocalState& s) { s.rp[s.opcode - 0x10] = tt_pop(s); }

void set_zone(TtLocalState& s, int which, int32_t z) {
  // The value later indexes s.zone, which tt_execute fills for 0 and 1.
  if (z != 0 && z != 1) tt_error_exit(s, TT_LIMIT_BROKEN);
  s.zp[which] = z;
}
void op_szp(TtLocalState& s) { set_zone(s, s.opcode - 0x13, tt_pop(s)); }
void op_szps(TtLocalState& s) {
  const int32_t z = tt_pop(s);
  for (int i = 0; i < 3; ++i) set_zone(s, i, z);
}
// Holds one less than the operand: 5 is stored as 4.
void op_sloop(TtLocalState& s) { s.loop = wrap_sub(tt_pop(s), 1); }

void op_round_state(TtLocalState& s) {
  int32_t state = TT_ROUND_GRID;
  switch (s.opcode) {
    case 0x18: state = TT_ROUND_GRID; break;
    case 0x19: state = TT_ROUND_HALF; break;
    case 0x3D: state = TT_ROUND_DOUBLE; break;
    case 0x7A: state = TT_ROUND_OFF; break;
    case 0x7C: state = TT_ROUND_UP; break;
    case 0x7D: state = TT_ROUND_DOWN; break;
  }
  params(s).round_state = state;
}

void op_smd(TtLocalState& s) { params(s).min_distance = tt_pop(s); }
void op_scvtci(TtLocalState& s) { params(s).cvt_cut_in = tt_pop(s); }
void op_sswci(TtLocalState& s) { params(s).sw_cut_in = tt_pop(s); }
void op_ssw(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  // The design-unit value is kept beside the scaled one so that tt_execute can rescale it before a
  // later program at another size.
  params(s).sw_funits = static_cast<int16_t>(v);
  params(s).single_width = tt_scale_funits(*s.gs, v);
}
void op_sdb(TtLocalState& s) { params(s).delta_base = static_cast<int16_t>(tt_pop(s)); }
void op_sds(TtLocalState& s) { params(s).delta_shift = static_cast<int16_t>(tt_pop(s)); }
void op_sangw(TtLocalState& s) { params(s).angle_weight = static_cast<int16_t>(tt_pop(s)); }
void op_pop_only(TtLocalState& s) { tt_pop(s); }  // POP, AA, DEBUG
void op_flip(TtLocalState& s) { params(s).auto_flip = s.opcode == 0x4D; }

// Reached when a true branch runs into its ELSE; a false IF resumes behind the ELSE and does not
// execute it.
void op_else(TtLocalState& s) { skip_branch(s, false); }
void op_eif(TtLocalState&) {}
void op_if(TtLocalState& s) {
  if (tt_pop(s) == 0) skip_branch(s, true);
}
void op_jmpr(TtLocalState& s) { jump(s, tt_pop(s)); }
void op_jrot(TtLocalState& s) {
  const int32_t condition = tt_pop(s);
  const int32_t offset = tt_pop(s);
  // 0x78 jumps on a nonzero condition, 0x79 on zero. Both operands are popped even when no jump
  // follows.
  if ((condition != 0) == (s.opcode == 0x78)) jump(s, offset);
}

void op_dup(TtLocalState& s) { tt_push(s, stack_at(s, 1)); }
void op_clear(TtLocalState& s) { s.top = 0; }
void op_swap(TtLocalState& s) { std::swap(stack_at(s, 1), stack_at(s, 2)); }
void op_depth(TtLocalState& s) { tt_push(s, s.top); }
void op_cindex(TtLocalState& s) {
  const int32_t k = tt_pop(s);
  // The index is already off the stack, so 1 means the value that was just below it.
  tt_push(s, stack_at(s, k));
}
void op_mindex(TtLocalState& s) {
  const int32_t k = tt_pop(s);
  const int32_t v = stack_at(s, k);
  const int32_t at = s.top - k;
  // Closes the gap left by the chosen value before it goes on top: with 5 6 7 and k = 3, two
  // values move down and the result is 6 7 5. For k = 1 nothing moves.
  std::memmove(s.stack + at, s.stack + at + 1, static_cast<size_t>(k - 1) * sizeof(int32_t));
  s.stack[s.top - 1] = v;
}
void op_roll(TtLocalState& s) {
  // From bottom to top, 1 2 3 becomes 2 3 1.
  const int32_t a = stack_at(s, 3), b = stack_at(s, 2), c = stack_at(s, 1);
  stack_at(s, 3) = b;
  stack_at(s, 2) = c;
  stack_at(s, 1) = a;
}

void op_advance(TtLocalState& s) {
  const TtZoneView& g = s.zone[1];
  const int32_t n = g.counts->points;
  if (n < 4 || n > g.capacity) tt_error_exit(s, TT_LIMIT_BROKEN);
  // The four phantom points end the zone, so n - 4 is the origin and n - 3 the advance point; with
  // 14 points this is ox[11] - ox[10].
  tt_push(s, wrap_sub(g.ox[n - 3], g.ox[n - 4]));
}

void op_call(TtLocalState& s) {
  const int32_t times = s.opcode == 0x2A ? 0 : 1;
  const int32_t f = tt_pop(s);
  const int32_t count = s.opcode == 0x2A ? tt_pop(s) : times;
  if (f < 0 || f >= s.gs->max_fdefs) tt_error_exit(s, TT_LIMIT_BROKEN);
  // Copied, so that a body that redefines its own function still finishes as it started.
  const TtFunctionDef d = s.fdefs[f];
  // A zero or negative count runs nothing, but the function number must still be in range.
  if (count > 0) run_definition(s, d, count);
}

void op_fdef(TtLocalState& s) {
  const int32_t f = tt_pop(s);
  if (f < 0 || f >= s.gs->max_fdefs) tt_error_exit(s, TT_LIMIT_BROKEN);
  TtFunctionDef d{};
  record_body(s, d);
  d.opcode = 1;
  // Stored only once the body has been recorded, so a failing FDEF leaves the old definition in
  // place.
  s.fdefs[f] = d;
}

void op_idef(TtLocalState& s) {
  TtGlobalState& gs = *s.gs;
  const auto opcode = static_cast<uint8_t>(tt_pop(s) & 0xFF);
  // An opcode defined again reuses its slot. This keeps opcodes unique in the table, where
  // op_lookup stops at the first match; a new opcode takes the slot at idef_count.
  int32_t i = 0;
  while (i < gs.idef_count && i < gs.max_idefs && s.idefs[i].opcode != opcode) ++i;
  if (i >= gs.max_idefs) tt_error_exit(s, TT_LIMIT_BROKEN);
  TtFunctionDef d{};
  record_body(s, d);
  d.opcode = opcode;
  s.idefs[i] = d;
  if (i == gs.idef_count) ++gs.idef_count;
}

void op_npushb(TtLocalState& s) {
  need(s, 1);
  const int n = *s.ip++;
  // One check covers all the data, so the loop can read without testing each byte. Bytes are
  // pushed unsigned, from 0 to 255.
  need(s, n);
  for (int i = 0; i < n; ++i) tt_push(s, *s.ip++);
}
void op_npushw(TtLocalState& s) {
  need(s, 1);
  const int n = *s.ip++;
  need(s, 2L * n);
  for (int i = 0; i < n; ++i, s.ip += 2) tt_push(s, tt_s16(s.ip));
}
void op_pushb(TtLocalState& s) {
  const int n = s.opcode - 0xB0 + 1;
  need(s, n);
  for (int i = 0; i < n; ++i) tt_push(s, *s.ip++);
}
void op_pushw(TtLocalState& s) {
  const int n = s.opcode - 0xB8 + 1;
  need(s, 2L * n);
  for (int i = 0; i < n; ++i, s.ip += 2) tt_push(s, tt_s16(s.ip));
}

void op_ws(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  storage_at(s, tt_pop(s)) = v;
}
void op_rs(TtLocalState& s) { tt_push(s, storage_at(s, tt_pop(s))); }
void op_wcvtp(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  tt_cvt_write(s, tt_pop(s), v);
}
void op_wcvtf(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  // Stored as scaled, without the correction tt_cvt_write makes, so a stretched read does stretch
  // this value.
  cvt_at(s, tt_pop(s)) = tt_scale_funits(*s.gs, v);
}
void op_rcvt(TtLocalState& s) { tt_push(s, tt_cvt_read(s, tt_pop(s))); }

// Comparisons and logic: e1 below e2 on the stack, e2 on top.
void op_compare(TtLocalState& s) {
  // Declarators are evaluated from left to right, so e2 is the top of the stack.
  const int32_t e2 = tt_pop(s), e1 = tt_pop(s);
  bool r = false;
  switch (s.opcode) {
    case 0x50: r = e1 < e2; break;
    case 0x51: r = e1 <= e2; break;
    case 0x52: r = e1 > e2; break;
    case 0x53: r = e1 >= e2; break;
    case 0x54: r = e1 == e2; break;
    case 0x55: r = e1 != e2; break;
    case 0x5A: r = e1 && e2; break;
    case 0x5B: r = e1 || e2; break;
  }
  tt_push(s, r ? 1 : 0);
}
void op_not(TtLocalState& s) { tt_push(s, tt_pop(s) == 0 ? 1 : 0); }
void op_odd_even(TtLocalState& s) {
  // Uses grid rounding whatever the current round state is. Bit 6 of a 26.6 value is the lowest
  // bit of the whole pixels: 96 (1.5 pixels) rounds to 128, whose bit 6 is 0, so it counts as
  // even.
  const int32_t r = tt_round_with(params(s), TT_ROUND_GRID, tt_pop(s), 0);
  const bool odd = (r >> 6) & 1;
  tt_push(s, (s.opcode == 0x56) == odd ? 1 : 0);
}

void op_arith(TtLocalState& s) {
  // n1 is the top, so SUB and DIV take the lower value first: 10 then 3 pushed gives 10 - 3.
  const int32_t n1 = tt_pop(s), n2 = tt_pop(s);
  int32_t r = 0;
  switch (s.opcode) {
    case 0x60: r = wrap_add(n2, n1); break;
    case 0x61: r = wrap_sub(n2, n1); break;
    case 0x62: r = tt_div_26_6(n2, n1); break;
    case 0x63: r = tt_mul_26_6(n2, n1); break;
    case 0x8B: r = n2 > n1 ? n2 : n1; break;
    case 0x8C: r = n2 < n1 ? n2 : n1; break;
  }
  tt_push(s, r);
}
void op_unary(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  int32_t r = v;
  switch (s.opcode) {
    case 0x64: r = v < 0 ? wrap_neg(v) : v; break;
    case 0x65: r = wrap_neg(v); break;
    // The mask rounds towards minus infinity for negative values too: -10 becomes -64, while the
    // ceiling below turns it into 0.
    case 0x66: r = static_cast<int32_t>(static_cast<uint32_t>(v) & ~63u); break;
    case 0x67: r = static_cast<int32_t>((static_cast<uint32_t>(v) + 63u) & ~63u); break;
  }
  tt_push(s, r);
}
void op_round(TtLocalState& s) {
  // The low two opcode bits choose the compensation. 0x6C to 0x6F leave the value unrounded but
  // still apply it.
  const int32_t c = s.gs->compensation[s.opcode & 3];
  const int32_t v = tt_pop(s);
  tt_push(s, s.opcode < 0x6C ? tt_round(s, v, c) : tt_round_with(params(s), TT_ROUND_OFF, v, c));
}

void op_sround(TtLocalState& s) { tt_set_super_round(params(s), tt_pop(s), s.opcode == 0x77); }

void op_instctrl(TtLocalState& s) {
  const int32_t selector = tt_pop(s);
  const int32_t value = tt_pop(s);
  // The operands are popped first, so the stack stays balanced when the instruction is ignored
  // outside the cvt program.
  if (!s.gs->in_cvt_program) return;
  int32_t& flags = params(s).instruct_control;
  // Each selector changes its own bit and keeps the other; selector 2 needs a value with bit 1
  // set, such as 2.
  if (selector == 1) flags = (flags & ~1) | (value & 1);
  else if (selector == 2) flags = (flags & ~2) | (value & 2);
}
void op_scanctrl(TtLocalState& s) {
  int32_t& w = params(s).scan_control;
  // The low half belongs to SCANCTRL and the high half to SCANTYPE, so neither disturbs the other:
  // 0x1FF here and type 2 give 0x000201FF.
  w = static_cast<int32_t>((static_cast<uint32_t>(w) & 0xFFFF0000u) | (static_cast<uint32_t>(tt_pop(s)) & 0xFFFFu));
}
void op_scantype(TtLocalState& s) {
  const int32_t v = tt_pop(s);
  if (v < 0 || v > 2) return;
  int32_t& w = params(s).scan_control;
  w = static_cast<int32_t>((static_cast<uint32_t>(w) & 0xFFFFu) | static_cast<uint32_t>(v) << 16);
}

struct TableBuilder {
  TableBuilder() {
    // Every byte value gets a handler first, so tt_interpret can call through the table without a
    // null test. Later entries replace this default.
    for (auto& h : tt_instruction_table) h = op_undefined;
    auto set = [](int from, int to, TtHandler h) {
      for (int i = from; i <= to; ++i) tt_instruction_table[i] = h;
    };
    set(0x10, 0x12, op_srp);
    set(0x13, 0x15, op_szp);
    set(0x16, 0x16, op_szps);
    set(0x17, 0x17, op_sloop);
    set(0x18, 0x19, op_round_state);
    set(0x3D, 0x3D, op_round_state);
    set(0x7A, 0x7A, op_round_state);
    set(0x7C, 0x7D, op_round_state);
    set(0x1A, 0x1A, op_smd);
    set(0x1B, 0x1B, op_else);
    set(0x1C, 0x1C, op_jmpr);
    set(0x1D, 0x1D, op_scvtci);
    set(0x1E, 0x1E, op_sswci);
    set(0x1F, 0x1F, op_ssw);
    set(0x20, 0x20, op_dup);
    set(0x21, 0x21, op_pop_only);
    set(0x22, 0x22, op_clear);
    set(0x23, 0x23, op_swap);
    set(0x24, 0x24, op_depth);
    set(0x25, 0x25, op_cindex);
    set(0x26, 0x26, op_mindex);
    set(0x28, 0x28, op_advance);
    set(0x2A, 0x2B, op_call);
    set(0x2C, 0x2C, op_fdef);
    set(0x40, 0x40, op_npushb);
    set(0x41, 0x41, op_npushw);
    set(0x42, 0x42, op_ws);
    set(0x43, 0x43, op_rs);
    set(0x44, 0x44, op_wcvtp);
    set(0x45, 0x45, op_rcvt);
    set(0x4D, 0x4E, op_flip);
    set(0x4F, 0x4F, op_pop_only);
    set(0x50, 0x55, op_compare);
    set(0x56, 0x57, op_odd_even);
    set(0x58, 0x58, op_if);
    set(0x59, 0x59, op_eif);
    set(0x5A, 0x5B, op_compare);
    set(0x5C, 0x5C, op_not);
    set(0x5E, 0x5E, op_sdb);
    set(0x5F, 0x5F, op_sds);
    set(0x60, 0x63, op_arith);
    set(0x64, 0x67, op_unary);
    set(0x68, 0x6F, op_round);
    set(0x70, 0x70, op_wcvtf);
    set(0x76, 0x77, op_sround);
    set(0x78, 0x79, op_jrot);
    set(0x7E, 0x7E, op_sangw);
    set(0x7F, 0x7F, op_pop_only);
    set(0x83, 0x84, op_lookup);
    set(0x85, 0x85, op_scanctrl);
    set(0x89, 0x89, op_idef);
    set(0x8A, 0x8A, op_roll);
    set(0x8B, 0x8C, op_arith);
    set(0x8D, 0x8D, op_scantype);
    set(0x8E, 0x8E, op_instctrl);
    set(0x8F, 0xAF, op_lookup);
    set(0xB0, 0xB7, op_pushb);
    set(0xB8, 0xBF, op_pushw);
    // 0x2D (ENDF) and 0x7B stay undefined: bodies end by their length.
    tt_install_point_instructions();
  }
};

}  // namespace

TtHandler tt_instruction_table[256];
// Must stay below the table's definition. Initialisation order between source files is not fixed,
// so no static initialiser elsewhere may run byte code.
static const TableBuilder table_builder;

[[noreturn]] void tt_error_exit(TtLocalState&, int status) { tt_raise(status); }

TtZoneView tt_zone_view(TtKey& key, int z) {
  const TtZoneLayout& l = key.layout[z];
  // The layout holds byte offsets into block 3. The base is added after the cast, so it counts
  // elements: with a point base of 10, point 0 of the view is point 10 of the zone and the
  // capacity is 10 less.
  uint8_t* b = key.blocks[3];
  // The glyph zone seen from the current component's first point on.
  const int32_t p = z == 1 ? key.glyph_point_base : 0, c = z == 1 ? key.glyph_contour_base : 0;
  TtZoneView v{};
  v.touch = b + l.touch + p;
  v.first = reinterpret_cast<int16_t*>(b + l.first) + c;
  v.last = reinterpret_cast<int16_t*>(b + l.last) + c;
  v.reversal = b + l.reversal + c;
  v.ux = reinterpret_cast<int32_t*>(b + l.ux) + p;
  v.uy = reinterpret_cast<int32_t*>(b + l.uy) + p;
  v.ox = reinterpret_cast<int32_t*>(b + l.ox) + p;
  v.oy = reinterpret_cast<int32_t*>(b + l.oy) + p;
  v.cx = reinterpret_cast<int32_t*>(b + l.cx) + p;
  v.cy = reinterpret_cast<int32_t*>(b + l.cy) + p;
  v.on = b + l.on + p;
  v.capacity = l.points - p;
  v.capacity_contours = l.contours - c;
  // A pointer rather than a copy, so changes to the counts are seen during the run.
  v.counts = &key.zones[z];
  return v;
}

int32_t tt_pop(TtLocalState& s) {
  if (s.top <= 0) tt_error_exit(s, TT_LIMIT_BROKEN);
  return s.stack[--s.top];
}

void tt_push(TtLocalState& s, int32_t v) {
  if (s.top >= s.gs->max_stack) tt_error_exit(s, TT_LIMIT_BROKEN);
  s.stack[s.top++] = v;
}

TtZoneView& tt_zone_of(TtLocalState& s, int zp, int32_t point) {
  TtZoneView& z = s.zone[s.zp[zp]];
  // The smaller of the two limits holds, so a count larger than the arrays cannot let a point
  // index past them.
  const int32_t n = z.counts->points < z.capacity ? z.counts->points : z.capacity;
  if (point < 0 || point >= n) tt_error_exit(s, TT_LIMIT_BROKEN);
  return z;
}

int32_t tt_cvt_stretch(TtLocalState& s) {
  const TtGlobalState& gs = *s.gs;
  // The squared components of the projection vector weight the two stretches. Along x this gives
  // x_stretch, along y y_stretch, and on a diagonal their mean.
  return tt_mul_f14(gs.y_stretch, tt_dot_f14(s.pv[1], s.pv[1])) + tt_mul_f14(gs.x_stretch, tt_dot_f14(s.pv[0], s.pv[0]));
}

int32_t tt_cvt_read(TtLocalState& s, int32_t index) {
  const int32_t v = cvt_at(s, index);
  return s.stretched_reads ? tt_fix_mul(v, tt_cvt_stretch(s)) : v;
}

void tt_cvt_write(TtLocalState& s, int32_t index, int32_t value) {
  int32_t& slot = cvt_at(s, index);
  slot = value;
  // Zero stays zero under any stretch, and unstretched reads return the slot as it is.
  if (value == 0 || !s.stretched_reads) return;
  // Stored so that a stretched read gives the written value back.
  const int32_t c = tt_cvt_read(s, index);
  // c is the value times the stretch, so this stores the value divided by the stretch. With a
  // stretch of 0.5, writing 64 reads back 32; 64 / 32 = 2, the slot becomes 128, and later reads
  // give 64. The test for 0 avoids a division by zero. A later change of projection vector changes
  // the stretch, and the value read with it.
  if (c != 0 && c != value) slot = tt_fix_mul(value, tt_fix_div(value, c));
}

int32_t tt_single_width(TtLocalState& s) {
  const int32_t w = s.gs->current.single_width;
  return s.stretched_reads ? tt_fix_mul(w, tt_cvt_stretch(s)) : w;
}

int32_t tt_round_with(const TtParamBlock& p, int32_t state, int32_t d, int32_t c) {
  // Rounds down to a multiple of step. Division truncates towards zero, so negative values need
  // their own form: -10 with step 64 gives -64.
  auto grid = [](int64_t x, int64_t step) { return x >= 0 ? x / step * step : -((-x + step - 1) / step) * step; };
  // Rounding works on the magnitude and the sign returns at the end, so d and -d round alike: -40
  // on the grid goes 40, 72, 64 and back to -64. 64 bits also hold the magnitude of INT32_MIN.
  const int64_t x = (d >= 0 ? static_cast<int64_t>(d) : -static_cast<int64_t>(d)) + c;
  int64_t r = x;
  int64_t opposite = 0;  // the result when the sign flipped
  switch (state) {
    case TT_ROUND_GRID: r = grid(x + 32, 64); break;
    case TT_ROUND_HALF: r = grid(x, 64) + 32; opposite = 32; break;
    case TT_ROUND_DOUBLE: r = grid(x + 16, 32); break;
    case TT_ROUND_DOWN: r = grid(x, 64); break;
    case TT_ROUND_UP: r = grid(x + 63, 64); break;
    case TT_ROUND_OFF: r = x; break;
    case TT_ROUND_SUPER:
      // The mask is minus the period, which clears the low bits when the period is a power of two.
      // With period 64, phase 0 and threshold 32, 40 becomes 72 and then 64.
      r = ((x - p.phase + p.threshold) & static_cast<int64_t>(p.sround_mask)) + p.phase;
      opposite = p.phase;
      break;
    case TT_ROUND_SUPER45: {
      const auto v = static_cast<int32_t>(x - p.phase + p.threshold);
      // A diagonal period is no power of two, so a mask cannot serve. The distance is divided into
      // periods, cut to whole ones in 26.6 and multiplied back: 100 is about 2.2 periods of 45.25,
      // which gives 2 periods or about 90.
      const int32_t periods = tt_frac_div(v, p.s45_period);
      r = static_cast<int64_t>(tt_frac_mul(static_cast<int32_t>(grid(periods, 64)), p.s45_period)) + p.phase;
      opposite = p.phase;
      break;
    }
  }
  // A negative compensation or phase shift can push the magnitude below zero. The result then
  // becomes the smallest value of the state on the original side: 10 with compensation -50 gives
  // -64 on the grid and ends as 0.
  if (d != 0 && r < 0) r = opposite;
  // Clamped before narrowing, since adding to a large distance can leave the int32_t range.
  if (r > INT32_MAX) r = INT32_MAX;
  return static_cast<int32_t>(d < 0 ? -r : r);
}

int32_t tt_round(TtLocalState& s, int32_t d, int32_t compensation) {
  return tt_round_with(params(s), params(s).round_state, d, compensation);
}

void tt_set_super_round(TtParamBlock& p, int32_t n, bool diagonal) {
  static constexpr int32_t kPeriods[3] = {32, 64, 128};
  static constexpr int32_t kDiagonal[3] = {0x16A09E66, 0x2D413CCD, 0x5A82799A};
  // Bits 7 and 6 choose the period, 5 and 4 the phase, and 3 to 0 the threshold. For 0x48 that is
  // period 64, phase 0 and threshold 32, which rounds like the grid state.
  const int bits = (n >> 6) & 3;
  int32_t period = 999;
  if (bits < 3) {
    if (diagonal) {
      p.s45_period = kDiagonal[bits];
      // Turns 2.30 into 26.6 with rounding, giving 23, 45 and 91. Phase and threshold use this
      // rounded period, while rounding itself uses the exact s45_period.
      period = (kDiagonal[bits] + 0x800000) >> 24;
    } else {
      period = kPeriods[bits];
    }
  } else if (diagonal) {
    p.s45_period = static_cast<int32_t>(999u << 24);  // 999 in the high byte, wrapped into the signed word
  }
  p.period = static_cast<int16_t>(period);
  if (!diagonal) p.sround_mask = -period;
  switch ((n >> 4) & 3) {
    case 0: p.phase = 0; break;
    // Quarters of the period, rounded to the nearest unit: a period of 45 gives 11, 23 and 34.
    case 1: p.phase = static_cast<int16_t>((period + 2) >> 2); break;
    case 2: p.phase = static_cast<int16_t>((period + 1) >> 1); break;
    case 3: p.phase = static_cast<int16_t>((3 * period + 2) >> 2); break;
  }
  const int k = n & 15;
  // 0 selects the largest value below the period; otherwise it is (k - 4) eighths of the period,
  // negative for k below 4. With period 64, k = 8 gives 32.
  p.threshold = static_cast<int16_t>(k == 0 ? period - 1 : (period * (k - 4) + 4) >> 3);
  p.round_state = diagonal ? TT_ROUND_SUPER45 : TT_ROUND_SUPER;
}

void tt_interpret(TtLocalState& s, const uint8_t* start, const uint8_t* end) {
  // Saved so that a definition can run in the middle of its caller. After an error they are not
  // restored, which does no harm because the whole run ends.
  const uint8_t* saved_ip = s.ip;
  const uint8_t* saved_start = s.run_start;
  const uint8_t* saved_end = s.run_end;
  s.run_start = start;
  s.run_end = end;
  s.ip = start;
  while (s.ip < s.run_end) {
    // The count lives in the state and is not reset for nested calls, so it limits the run as a
    // whole, including backward jumps.
    if (++s.steps > kTtMaxSteps) tt_error_exit(s, TT_LIMIT_BROKEN);
    s.opcode = *s.ip++;
    tt_instruction_table[s.opcode](s);
  }
  s.ip = saved_ip;
  s.run_start = saved_start;
  s.run_end = saved_end;
}

int tt_execute(TtKey& key, const uint8_t* start, const uint8_t* end) {
  TtGlobalState& gs = tt_global(key);
  TtLocalState s{};
  s.key = &key;
  s.gs = &gs;
  s.zone[0] = tt_zone_view(key, 0);
  s.zone[1] = tt_zone_view(key, 1);
  s.zp[0] = s.zp[1] = s.zp[2] = 1;
  // 0x4000 is 1.0 in 2.14, so the vectors start along x, and dot is their product, also 1.0.
  s.pv[0] = s.fv[0] = s.dv[0] = 0x4000;
  s.dot = 0x4000;
  s.stack = reinterpret_cast<int32_t*>(key.blocks[3] + key.stack_offset);
  s.storage = reinterpret_cast<int32_t*>(key.blocks[4] + key.storage_offset);
  s.cvt = tt_cvt(key);
  s.fdefs = reinterpret_cast<TtFunctionDef*>(key.blocks[4] + key.fdef_offset);
  s.idefs = reinterpret_cast<TtFunctionDef*>(key.blocks[4] + key.idef_offset);
  if (gs.program_index != 1) {
    // Returns success without running anything, so a size this small is not an error.
    if (gs.ppem < 2) return 0;
    if (!gs.identity) {
      s.stretched_reads = true;
      // Skips the program when the stretched size along either axis is at most one pixel per em:
      // 12 ppem with a stretch of 1/16 is 0.75.
      if (tt_fix_mul(gs.ppem_fixed, gs.x_stretch) <= kFixOne || tt_fix_mul(gs.ppem_fixed, gs.y_stretch) <= kFixOne)
        return 0;
    }
    // The stored width may come from another size, so it is scaled again from design units. The
    // cvt program is left out here.
    if (!gs.in_cvt_program && gs.current.sw_funits != 0)
      gs.current.single_width = tt_scale_funits(gs, gs.current.sw_funits);
  }
  try {
    // Inside the try block, because tt_error_exit throws and the caller expects a status.
    if (!tt_guard_intact(key.blocks[1])) tt_error_exit(s, TT_GUARD_CHANGED);
    tt_interpret(s, start, end);
  } catch (const TtError& e) {
    // Catches errors from any nesting depth. The local state is dropped, but writes already made
    // to the key's blocks remain.
    return e.status;
  }
  return 0;
}
