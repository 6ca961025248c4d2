// Replay of graphics files: the opcode table that binds every recorded
// kernel call to its routine and operand layout, nesting of files named in
// records, the save stack of replayed save and restore records, and the
// trace lines with their error tally.
#include "graphics/replay.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/stroke_fonts.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/pictures.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "vkbase/code_pages.h"
#include "vkbase/messages.h"
#include "vkbase/user_break.h"
#include "mapslots/slot_calls.h"
#include "graphics/symbol_entries.h"

namespace {
// Plays the records of a graphics file back as kernel calls. REPLAY trims the name and runs one
// Replay object, which saves the kernel state, opens the file and loops over its records until the
// outermost file ends or a record stops it. Each record is unpacked into integer and real operands
// that dispatch hands to the matching routine. A record naming another file suspends the current
// one on a stack of channels, without recursion. Whatever the outcome, wind_up closes the files
// still open and restores the saved state, so it must run last.
constexpr int kReplay = 160;
constexpr int kNameLength = 128;
constexpr int kMaxDepth = 7;
// Length of each saved state list, used both when saving and when restoring, so the two always
// agree.
constexpr int kSaveWords = 220;
constexpr int kSaveSlots = 5;
constexpr int kTallySize = 20;
// Keeps a count within the five-digit field of the tally line.
constexpr int kTallyCap = 32766;
constexpr int kReadWords = 10000;  // the reader's buffer
constexpr int kSlack = 16;         // zeros behind the operands for routines that read a few more
constexpr int kTextField = 320;

// Not replayed: the replay ends with the opcode's own error 48.
constexpr int kRefused[] = {11,  14,  31,  33,  34,  35,  36,  44,  45,  46,  47,  55,  56,  57,  59,  60,
                            61,  63,  64,  86,  90,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
                            108, 109, 195, 260, 266, 267, 269, 321, 322, 323, 324, 325, 326, 327, 328, 329,
                            330, 334, 339, 340, 346, 347, 349, 350, 462, 480, 482, 483, 484, 486, 487, 488,
                            489, 490, 493, 497, 499, 505, 506, 508, 532, 533, 534, 535, 541, 542, 544};
// Not replayed: the replay ends with fatal 16048.
constexpr int kFatal[] = {49,  58,  62,  88,  89,  331, 332, 333, 341,
                          343, 344, 426, 460, 461, 468, 498, 536, 600};

// A linear search, so the tables need no particular order.
bool listed(const int* first, const int* last, int op) { return std::find(first, last, op) != last; }

// A state list as replayed: every block's length and marker lie inside
// the n reals present.
bool state_fits(const float* r, int n) {
  // The range test comes before the cast because converting a real outside int range is undefined.
  // NaN fails both comparisons and also gives -1.
  auto whole = [](float v) { return v > -1e9f && v < 1e9f ? static_cast<int>(v) : -1; };
  if (n < 1) return false;
  int at = 0, blocks = 1;
  // A first word of 1 means two leading words followed by three blocks; otherwise the list is a
  // single block from index 0.
  if (whole(r[0]) == 1) {
    at = 2, blocks = 3;
    if (n < 2) return false;
  }
  for (int b = 0; b < blocks; ++b) {
    if (at + 1 >= n) return false;
    // A block's second word is its length, counting the marker. A block at 2 with length 5 has its
    // marker at index 6, and the next starts at 7.
    const int len = whole(r[at + 1]);
    // The length tests come first so that the marker is read only inside the list.
    if (len < 3 || len > n - at || r[at + len - 1] != -9999.0f) return false;
    at += len;
  }
  return true;
}

// One replay from start to finish, built for a single run().
class Replay {
 public:
  Replay(const std::string& name, float scale, float dx, float dy, bool trace)
      : name_(name), scale_(scale), dx_(dx), dy_(dy), trace_(trace) {
    // The extra kSlack words let read_all write its zeros behind even a record of the largest
    // size.
    ints_.assign(IGL_REPLAY_INTS + kSlack, 0);
    reals_.assign(IGL_REPLAY_REALS + kSlack, 0.0f);
    data_.assign(kReadWords, 0);
  }

  // The state is saved before open() can change it, and wind_up runs even when the open fails.
  void run() {
    SVEALL(kSaveWords, entry_.data());
    IERRNM(1);
    if (open(name_)) read_all();
    wind_up();
  }

 private:
  // A free channel of the graphics-file services.
  static bool channel_free() {
    for (const CpChannel& c : cpcmn().channel)
      if (c.unit == 0) return true;
    return false;
  }

  // Leaves channel_ alone on failure, so nest() can go back to the parent. It also runs for nested
  // files, which therefore get the same caller's scale and offsets.
  bool open(const std::string& name) {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0, page[2] = {};
    int status = 0;
    CPBNDR(name.data(), static_cast<int>(name.size()), xmin, ymin, xmax, ymax, page, status);
    BRKSET();
    // Counted as soon as BRKSET is called, so wind_up gives one BRKCLR for each even if this open
    // fails further down.
    ++breaks_;
    GRANUL();
    if (!channel_free()) {
      igl_fail(0, kReplay, 26);
      return false;
    }
    int channel = 0;
    std::array<float, CP_STATE_MAX> state{};
    CPOPEN(channel, name.data(), static_cast<int>(name.size()), 0, header_.data(), state.data(), status);
    if (status != 0) return false;
    channel_ = channel;
    float bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    CPBNDC(bx1, by1, bx2, by2);
    // The replayed extent gathers the bounds of the file being written and
    // the placed bounds of every file opened.
    if (!opened_) extent_[0] = extent_[1] = 9.99e9f, extent_[2] = extent_[3] = -9.99e9f;
    // Only the caller's scale and offset are applied to the file's bounds: scale 2, offset 10 and
    // xmin 5 give 20. The 9.99e9 start values make the first file's bounds win.
    extent_[0] = std::min({extent_[0], bx1, scale_ * xmin + dx_});
    extent_[1] = std::min({extent_[1], by1, scale_ * ymin + dy_});
    extent_[2] = std::max({extent_[2], bx2, scale_ * xmax + dx_});
    extent_[3] = std::max({extent_[3], by2, scale_ * ymax + dy_});
    opened_ = true;
    // The list holds its own count in its second word; the clamp keeps a bad one inside the array.
    const int count = std::clamp(static_cast<int>(state[1]), 0, CP_STATE_MAX);
    IglCmn& g = iglcmn();
    // A list of its count alone carries no state.
    if (count > 2 && state_fits(state.data(), count)) {
      g.replay_level = 1;
      RESTOR(state.data(), count);
      g.replay_level = 0;
    } else if (count > 2) {
      igl_fail(1, 151, 1);
    }
    // TRIDNT goes before place(), the same order as for a replayed op 77.
    TRIDNT(1);
    place();
    if (trace_) trace_line("OPEN: " + name, 14);
    return true;
  }

  // The page, the caller's scale and offsets and the file's placement.
  void place() {
    // An unplaced header as OPNCAP writes it, 1 0 0 0 1 0 0 0, gives scale 1 from q[0] and q[4]
    // and zeros for translation, pivot and rotation. The caller's offset and scale are issued
    // before the file's own.
    const float* q = header_.data();
    slot_calls().CMPPGE();
    // Device 108 takes its edge from the picture values here, and op 52 records leave it
    // unchanged.
    if (iglcmn().device_type == 108) EDGE(VALPIC(2), VALPIC(4), VALPIC(3), VALPIC(5));
    TRANSL(dx_, dy_);
    SCALE(scale_, scale_);
    TRANSL(q[2], q[5]);
    SCALE(q[0], q[4]);
    PIVOT(q[6], q[7]);
    ROTATE(q[1], q[3]);
  }

  // Returning ends the whole replay. Moving between files is done by changing channel_ and
  // continuing the loop.
  void read_all() {
    IglCmn& g = iglcmn();
    for (;;) {
      int op = 0, ni = 0, nr = 0, status = 0;
      CPREAD(channel_, op, ni, nr, data_.data(), kReadWords, status);
      const bool stop = QBREAK();
      if (status == -2) {
        // A record the reader refused (counts beyond its buffer or damaged).
        IERRNM(1);
        igl_fail(0, kReplay, 25);
        return;
      }
      // End of file, a read error and a user break are handled alike: this file is closed and
      // reading goes on in its parent, where the break is tested again.
      if (op == -1 || status != 0 || stop) {
        CPCLOS(channel_);
        // Zero tells wind_up that there is no current file left to close.
        channel_ = 0;
        if (trace_) {
          write_tally();
          trace_line("CLOSE", 7);
        }
        if (parents_.empty()) return;
        channel_ = parents_.back();
        parents_.pop_back();
        continue;
      }
      // Comes before the count check, so that the error_word test after it concerns this record.
      IERRNM(1);
      if (ni < 0 || ni > IGL_REPLAY_INTS || nr < 0 || nr > IGL_REPLAY_REALS) igl_fail(0, kReplay, 25);
      if (g.error_word != 0) return;
      std::copy(data_.begin(), data_.begin() + ni, ints_.begin());
      // Zeros the words just behind the operands, so a routine reading a few too many does not
      // pick up values from an earlier, longer record.
      std::fill(ints_.begin() + ni, ints_.begin() + ni + kSlack, 0);
      // Reals follow the integers in the buffer: with ni 2 and nr 3, words 0 and 1 are integers
      // and words 2 to 4 are reals.
      if (nr > 0) std::memcpy(reals_.data(), data_.data() + ni, sizeof(float) * static_cast<size_t>(nr));
      std::fill(reals_.begin() + nr, reals_.begin() + nr + kSlack, 0.0f);
      // Nesting is caught here because dispatch() has no case for it and would end the replay.
      if (op == kReplay) {
        if (!nest(ni)) return;
        continue;
      }
      if (!dispatch(op, ni, nr)) return;
      // An error inside a replayed routine does not stop the replay. It is taken here, after each
      // record, and only counted when tracing.
      const int error = IERRNM(1);
      if (trace_ && error != 0) count_error(error);
    }
  }

  // Open the file a nesting record names; false when it cannot be opened
  // (the replay ends). Without a free channel the record is skipped.
  bool nest(int ni) {
    // Seven waiting parents plus the current file make eight at most, fewer when the channels run
    // out first.
    if (static_cast<int>(parents_.size()) >= kMaxDepth || !channel_free()) {
      igl_fail(0, kReplay, 26);
      const int error = IERRNM(1);
      if (trace_) count_error(error);
      return true;
    }
    // Written before the parent is pushed, so its lines carry the parent's own depth.
    if (trace_) write_tally();
    const int parent = channel_;
    // Pushed before open(), whose trace line takes its depth from parents_.size(). A failed open
    // pops it again and makes the parent current, so wind_up closes it once.
    parents_.push_back(parent);
    if (open(text_of(0, std::min(ni, kNameLength)))) return true;
    parents_.pop_back();
    channel_ = parent;
    return false;
  }

  // Text of n codes from integer `from` (0-based).
  std::string text_of(int from, int n) const {
    std::string t;
    for (int k = 0; k < n; ++k) t.push_back(static_cast<char>(ints_[from + k]));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  // n codes from integer `from` in a blank field of `field` characters.
  std::vector<char> field_of(int from, int n, int field) const {
    std::vector<char> f(static_cast<size_t>(field), ' ');
    n = std::clamp(n, 0, field);
    if (n > 0) IATCHR(n, ints_.data() + from, f.data(), n);
    return f;
  }

  // Call the routine of one record; false when the replay ends.
  bool dispatch(int op, int ni, int nr) {
    IglCmn& g = iglcmn();
    const int32_t* I = ints_.data();
    const float* R = reals_.data();
    // Switches stored as reals count as on above 0.5.
    auto flag = [&](float v) { return v > 0.5f ? 1 : 0; };
    switch (op) {
      // -9999 is the extent-only record PSCAP writes; there is nothing to call for it.
      case -9999: case 0: case 348:
      // Creating or overwriting files named by the graphics file is left out:
      // the file may come from anywhere.
      case 30: case 176: return true;
      case 40: NEWPAG(); return true;
      case 41: BELL(); return true;
      case 42: HDCOPY(); return true;
      case 43: HOME(); return true;
      case 53: CLIP(); return true;
      case 54: NOCLIP(); return true;
      case 68: MODELT(); return true;
      case 69: VIEWT(); return true;
      case 74: DEGREE(); return true;
      case 75: RADIAN(); return true;
      case 76: PIRAD(); return true;
      case 87: GRADS(); return true;
      case 91: GDUNIT(); return true;
      case 92: IGL_RASTER(); return true;
      case 93: INCHES(); return true;
      case 94: MILLIM(); return true;
      case 95: VECABS(); return true;
      case 96: VECREL(); return true;
      case 110: SKIP(); return true;
      case 113: ASPECT(); return true;
      case 117: HOSTVW(); return true;
      case 118: REMOVE(); return true;
      case 119: APPEAR(); return true;
      case 122: TXCONS(); return true;
      case 123: TXPROP(); return true;
      case 125: txleft(); return true;
      case 126: txrite(); return true;
      case 127: txcent(); return true;
      case 128: txboth(); return true;
      case 142: TXWORL(); return true;
      case 143: TXSCRN(); return true;
      case 177: INIFNT(); return true;
      case 910: TXKRN1(); return true;
      case 911: TXKRN2(); return true;
      case 912: GRPBEG(); return true;
      case 913: GRPEND(); return true;
      case 920: POLSTR(); return true;
      case 922: POLEND(); return true;
      case 923: POLCHK(); return true;
      case 928: EPSEND(); return true;
      case 931: CLRNUL2(); return true;
      case 933: case 943: GRANUL(); return true;
      case 941: CLRNUL(); return true;

      case 28: DELFNT(I[0]); return true;
      case 48: SETGIN(I[0]); return true;
      case 114: DASHPT(I[0]); return true;
      case 120: LINCLR(I); return true;
      case 121: BKGCLR(I[0]); return true;
      case 124: MRKCLR(I); return true;
      case 130: TXQUAL(I[0]); return true;
      case 131: MRKFNT(I[0]); return true;
      case 134: TXICUR(I[0]); return true;
      case 135: TXFCUR(I[0]); return true;
      case 136: TXTCLR(I); return true;
      case 137: TXFONT(I[0]); return true;
      case 154: BAUDRT(I[0]); return true;
      case 361: PNQUAL(I[0]); return true;
      case 562: ATXESC(I[0]); return true;
      case 915: SHDCLR(I); return true;
      case 916: TILBCL(I); return true;
      case 935: case 949: PENCAP(I[0]); return true;
      case 936: case 946: PENLJN(I[0]); return true;
      case 937: case 947: TXTDIR(I[0]); return true;

      case 2: DRAW(R[0], R[1]); return true;
      case 4: ARC(R[0], R[1], R[2]); return true;
      case 6: DPOLAR(R[0], R[1]); return true;
      case 15: ARC3PT(R[0], R[1], R[2], R[3]); return true;
      case 50: WINDOW(R[0], R[1], R[2], R[3]); return true;
      case 51: VWPORT(R[0], R[1], R[2], R[3]); return true;
      case 52:
        // Device 108 keeps the edge that place() gave it.
        if (g.device_type != 108) EDGE(R[0], R[1], R[2], R[3]);
        return true;
      case 78: PIVOT(R[0], R[1]); return true;
      case 116: GRAIN(R[0]); return true;
      case 129: MARGIN(R[0]); return true;
      case 132: TXSLNT(R[0]); return true;
      case 133: TXANGL(R[0]); return true;
      case 144: TXGAP(R[0], R[1]); return true;
      // One recorded size serves for both directions, while op 628 carries two.
      case 626: MRKSIZ(R[0], R[0]); return true;
      case 627: MRKANG(R[0]); return true;
      case 628: MRKSIZ(R[0], R[1]); return true;
      case 918: TILSIZ(R[0], R[1]); return true;
      case 921: POLEDG(R[0], R[1]); return true;
      case 925: PENSIZ(R[0], R[1]); return true;
      case 926: EPSSTR(R[0], R[1], R[2], R + 3); return true;
      case 940: IGLPGU(R[0]); return true;
      case 3: case 7: case 900: {
        // All x values come first, then all y values: nr 6 gives 3 points with x in R[0] to R[2]
        // and y in R[3] to R[5]. An odd last real is ignored.
        int n = nr / 2;
        if (op == 3) POLY(n, R, R + n);
        else if (op == 7) PANEL(n, R, R + n);
        else LINE(n, R, R + nr / 2);
        return true;
      }

      case 16: {
        // The name takes the first six integers, padded to ten characters, so the numeric operands
        // start at I[6].
        const std::vector<char> name = field_of(0, 6, 10);
        RDFONT(name.data(), 10, I[6], I[7], I[8], I[9] != 0 ? 1 : 0);
        return true;
      }
      case 19: ADDFNT(I[0], I[1], I[2], I[3], I[4], I[5], I[6], I[7]); return true;
      case 20: case 37: {
        const int n = std::min(ni, kTextField);
        std::vector<char> text = field_of(0, n, kTextField);
        if (op == 20) {
          // Only TEXT gets its characters converted, in place and before the call; TYPSET receives
          // them as recorded.
          cpgcnvtunC(text.data(), n);
          TEXT(n, text.data(), kTextField);
        } else {
          TYPSET(n, text.data(), kTextField);
        }
        return true;
      }
      case 26: case 551: {
        // Font and code travel as reals, so the whole integer list is the character's definition.
        // Op 551 passes the code itself, op 26 the character made from it.
        const int font = static_cast<int>(R[0]), code = static_cast<int>(R[1]);
        if (op == 551) {
          AADDCH(font, code, ni, I);
        } else {
          char c = 0;
          IATCHR(1, &code, &c, 1);
          ADDCHR(font, &c, 1, ni, I);
        }
        return true;
      }
      case 27: MARKER(R[0], R[1], I[0]); return true;
      case 29: {
        char c = 0;
        IATCHR(1, I + 1, &c, 1);
        DELCHR(I[0], &c, 1);
        return true;
      }
      case 557: ADELCH(I[0], I[1]); return true;
      case 39: DEVFNT(I[0], I[1]); return true;
      case 73:
        MTRAN(R, I[0] != 0 ? 1 : 0);
        // With a zero flag the placement is issued again after the matrix; otherwise the recorded
        // matrix is left by itself.
        if (I[0] == 0) place();
        return true;
      case 77:
        TRIDNT(I[0] != 0 ? 1 : 0);
        place();
        return true;
      case 141: TXSIZE(I[0], R[0], R[1]); return true;
      case 145: {
        char c = 0;
        IATCHR(1, I, &c, 1);
        TXESC(&c, 1);
        return true;
      }
      case 147: PENTYP(I[0], R[0]); return true;
      case 151:
        // Reals in the record are a complete state of its own and leave the stack alone. Without
        // them the latest saved state is restored and removed.
        if (nr > 0) {
          // The block lengths come from the file, so they are checked before RESTOR walks the
          // list.
          if (state_fits(R, nr))
            RESTOR(R, nr);
          else
            igl_fail(1, 151, 1);
          return true;
        }
        if (stack_.empty()) {
          static const char text[] = "EMPTY STACK";
          MESRTN("REPLAY", 6);
          FATAL(text, sizeof text - 1, 0);
        }
        g.replay_level = 1;
        RESTOR(stack_.back().data(), kSaveWords);
        g.replay_level = 0;
        stack_.pop_back();
        return true;
      case 152: CLRMAP(I[0], I + 1); return true;
      case 157: {
        int type = I[0];
        NEWDEV(type, I[1]);
        return true;
      }
      case 163: case 164: {
        // A sixth save drops the oldest: after saves 1 to 6 the stack holds 2 to 6.
        if (static_cast<int>(stack_.size()) == kSaveSlots) stack_.erase(stack_.begin());
        // The new slot starts as zeros and is then filled in place by the save routine.
        stack_.emplace_back();
        if (op == 163)
          svetrn(kSaveWords, stack_.back().data());
        else
          svetxt(kSaveWords, stack_.back().data());
        return true;
      }
      case 173: FILPAN(I[0], flag(R[0])); return true;
      case 288: PATERN(I[0], R[0], R[1]); return true;
      case 345: PASSGN(I[0], I[1]); return true;
      case 561: ATEXT(ni, I); return true;
      case 563: ATYPST(ni, I); return true;
      case 608: {
        // The name codes start at the second integer, since the first is a separate operand.
        const std::vector<char> name = field_of(1, 6, 6);
        CHGFIL(I[0], name.data(), 6);
        return true;
      }
      case 914: DRWDOT(R[0], R[1], R[2], I); return true;
      case 917: TILPAN(I[0], flag(R[0])); return true;
      case 919: {
        // The recorded count is cut to the words present behind the four leading integers: with ni
        // 10 and I[3] 50, six are used.
        const int n = std::clamp(I[3], 0, std::max(ni - 4, 0));
        std::vector<int32_t> words(I + 4, I + 4 + n);
        for (int32_t& w : words) {
          const uint32_t u = static_cast<uint32_t>(w);
          // Reverses the byte order, so 0x11223344 becomes 0x44332211. Unsigned arithmetic keeps
          // the right shift from spreading the sign bit.
          w = static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24));
        }
        symbol_entries().TILDLD(I[0], I[1], I[2], n, words.data());
        return true;
      }
      case 924: {
        // The limit of 319 leaves at least one blank at the end of the field; the first integer is
        // the escape number, not text.
        const int n = std::clamp(ni - 1, 0, kTextField - 1);
        const std::vector<char> text = field_of(1, n, kTextField);
        DEVESC(I[0], text.data(), kTextField);
        return true;
      }
      case 927: EPSDAT(ni, I); return true;
      case 929: TXTMSK(I[0], R[0], I + 1); return true;
      // Gets the channel of the current file instead of operands.
      case 930: IMGREP(channel_); return true;
      case 932: case 942: MRKMSK(I[0], R[0], I + 1); return true;
      default: break;
    }
    // Known but refused opcodes and unknown ones are reported under their own number, with 48 and
    // 49. The fatal list is reported under the replay's number and with 1 as first argument.
    if (listed(std::begin(kRefused), std::end(kRefused), op))
      igl_fail(0, op, 48);
    else if (listed(std::begin(kFatal), std::end(kFatal), op))
      igl_fail(1, kReplay, 48);
    else
      igl_fail(0, op, 49);
    return false;
  }

  // The line is cut or padded to width, counting the depth digit and blank in front. Width 14 for
  // OPEN leaves six characters of the file name.
  void trace_line(const std::string& text, int width) {
    std::string line = std::to_string(std::min<int>(static_cast<int>(parents_.size()), 9)) + " " + text;
    line.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    std::vector<int> codes(line.begin(), line.end());
    // Keeps characters above 127 from becoming negative codes where char is signed.
    for (int& c : codes) c = static_cast<unsigned char>(c);
    ddout(2, static_cast<int>(codes.size()), codes.data(), nullptr);
  }

  // When a twenty-first different number turns up, the tally is written and emptied first, so a
  // number seen before can appear again later with a fresh count.
  void count_error(int error) {
    for (auto& [number, count] : tally_)
      if (number == error) {
        count = std::min(count + 1, kTallyCap);
        return;
      }
    if (static_cast<int>(tally_.size()) == kTallySize) write_tally();
    tally_.emplace_back(error, 1);
  }

  void write_tally() {
    for (const auto& [number, count] : tally_) {
      char head[40];
      // Five-digit numbers make 33 characters; with the two of the depth prefix that is the width
      // of 35 passed below.
      std::snprintf(head, sizeof head, "ERROR #%5d OCCURRED %5d TIMES", number, count);
      trace_line(head, 35);
      char text[80];
      REPORT(number, text, 80);
      std::vector<int> codes(text, text + 80);
      for (int& c : codes) c = static_cast<unsigned char>(c);
      ddout(2, 80, codes.data(), nullptr);
    }
    // Emptied so that the next tally covers only errors counted after this one.
    tally_.clear();
  }

  void wind_up() {
    IglCmn& g = iglcmn();
    // Skipped when no file was opened, because extent_ then holds only its initial zeros.
    if (opened_) CPBNDN(extent_[0], extent_[1], extent_[2], extent_[3]);
    if (channel_ > 0) CPCLOS(channel_);
    while (!parents_.empty()) {
      CPCLOS(parents_.back());
      parents_.pop_back();
    }
    // The error is taken before RESTOR and put back after it, so the caller sees the replay's
    // error and not the one in the restored state.
    const int error = IERRNM(1);
    g.replay_level = 1;
    RESTOR(entry_.data(), kSaveWords);
    g.replay_level = 0;
    g.error_word = error;
    for (; breaks_ > 0; --breaks_) BRKCLR();
    // Ends op 160 as the call being recorded, if it is, so that PSCAP accepts later calls again.
    igl_done(kReplay);
  }

  std::string name_;
  float scale_, dx_, dy_;
  bool trace_;
  std::array<float, kSaveWords> entry_{};
  std::array<float, CP_HEADER_REALS> header_{};
  // data_ receives the raw record; ints_ holds its integer part during dispatch.
  std::vector<int32_t> ints_, data_;
  std::vector<float> reals_;
  // Channels of the suspended files, outermost first; the size is the current nesting depth.
  std::vector<int> parents_;
  // States saved by ops 163 and 164, newest last, shared by all the nested files.
  std::vector<std::array<float, kSaveWords>> stack_;
  // Pairs of error number and count, in the order first seen.
  std::vector<std::pair<int, int>> tally_;
  float extent_[4] = {};
  int channel_ = 0;
  int breaks_ = 0;
  // Set by the first successful open and never cleared, so nested files widen the extent instead
  // of restarting it.
  bool opened_ = false;
};

}  // namespace

void REPLAY(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
            const int& trace) {
  // The name may be blank-padded. A negative length gives an empty name, and characters past 128
  // are dropped before the trailing blanks are trimmed.
  std::string file(name, static_cast<size_t>(std::clamp(length, 0, kNameLength)));
  while (!file.empty() && file.back() == ' ') file.pop_back();
  Replay(file, scale, x_offset, y_offset, trace != 0).run();
}
