// CCITT T.4 / T.6 bilevel coder and decoder for TIFF strips.
#include "vkgridio/ccitt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace ccitt {
namespace {

#include "vkgridio/ccitt_tables.inc"

struct Code {
  // The length must be kept beside the bits because leading zeros count: "001" and "0001" both
  // have bits 1.
  uint32_t bits = 0;
  int length = 0;
};

Code code_of(std::string_view s) {
  Code c;
  for (char ch : s) c.bits = (c.bits << 1) | static_cast<uint32_t>(ch == '1');
  c.length = static_cast<int>(s.size());
  return c;
}

// A binary trie of code words; a leaf holds its run length.
struct Trie {
  struct Node {
    // A child of -1 means no code continues with that bit, and a value of -1 marks an inner node.
    // Decoding walks on while the value is negative, so stored values must be 0 or more.
    std::array<int, 2> child{-1, -1};
    int value = -1;
  };
  std::vector<Node> nodes;
  Trie() { nodes.emplace_back(); }
  void add(std::string_view s, int value) {
    int n = 0;
    for (char ch : s) {
      int b = ch == '1';
      if (nodes[static_cast<size_t>(n)].child[static_cast<size_t>(b)] < 0) {
        // Nodes link by index, since push_back may move the vector and would break pointers. The
        // link takes the current size, which is the index the next push_back fills.
        nodes[static_cast<size_t>(n)].child[static_cast<size_t>(b)] = static_cast<int>(nodes.size());
        nodes.push_back(Node{});
      }
      n = nodes[static_cast<size_t>(n)].child[static_cast<size_t>(b)];
    }
    nodes[static_cast<size_t>(n)].value = value;
  }
};

// Mode codes of two-dimensional rows.
enum Mode { kPass = 100, kHoriz, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kExtension };

struct Tables {
  std::array<Code, 64> term[2];
  // Both sources fill this without a gap: entries 0 to 26 hold runs 64 to 1728, and entries 27 to
  // 39 hold 1792 to 2560, the same codes for both colours.
  std::array<Code, 40> makeup[2];  // index run/64 - 1, up to 2560
  Trie run_trie[2];
  Trie mode_trie;
  Code pass, horiz, vert[7];  // vert[d + 3]
  Tables() {
    const char* const* tt[2] = {kWhiteTerm, kBlackTerm};
    const char* const* mt[2] = {kWhiteMakeup, kBlackMakeup};
    for (int c = 0; c < 2; ++c) {
      for (int r = 0; r < 64; ++r) {
        term[c][static_cast<size_t>(r)] = code_of(tt[c][r]);
        run_trie[c].add(tt[c][r], r);
      }
      for (int i = 0; i < 27; ++i) {
        makeup[c][static_cast<size_t>(i)] = code_of(mt[c][i]);
        run_trie[c].add(mt[c][i], 64 * (i + 1));
      }
      for (int i = 0; i < 13; ++i) {
        makeup[c][static_cast<size_t>(27 + i)] = code_of(kExtMakeup[i]);
        run_trie[c].add(kExtMakeup[i], 1792 + 64 * i);
      }
    }
    const std::pair<const char*, int> modes[] = {
        {"0001", kPass},  {"001", kHoriz},   {"1", kV0},         {"011", kVR1},
        {"000011", kVR2}, {"0000011", kVR3}, {"010", kVL1},      {"000010", kVL2},
        {"0000010", kVL3}, {"0000001", kExtension}};
    for (auto& [s, m] : modes) mode_trie.add(s, m);
    pass = code_of("0001");
    horiz = code_of("001");
    // Ordered by a1 - b1 from -3 to 3, so index 3 is the one-bit code for no offset. These strings
    // must agree with the mode list above, or the encoder and decoder part ways.
    const char* v[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};
    for (int i = 0; i < 7; ++i) vert[i] = code_of(v[i]);
  }
};

const Tables& tables() {
  // Built on the first call and then shared read-only by every coder and decoder.
  static const Tables t;
  return t;
}

// Changing elements of a row given as runs (white first): positions where
// the colour differs from the pixel to the left, below the width.
std::vector<int> changes_of_runs(std::span<const int> runs, int width) {
  std::vector<int> ch;
  int pos = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    pos += runs[i];
    if (pos >= width) break;
    ch.push_back(pos);
  }
  // A zero-length run other than the first merges its neighbours.
  std::vector<int> out;
  for (int c : ch) {
    // Two changes at one position cancel out. Runs 3, 0, 5 in a width of 8 give changes 3 and 3,
    // which leaves an empty list: an all-white row.
    if (!out.empty() && out.back() == c) out.pop_back();
    else out.push_back(c);
  }
  return out;
}

std::vector<int> runs_of_changes(const std::vector<int>& ch, int width) {
  std::vector<int> runs;
  int prev = 0;
  // A change at 0 means the row starts black, which the run form shows as a white run of 0.
  // Changes 0 and 4 in a width of 10 become runs 0, 4, 6.
  if (!ch.empty() && ch[0] == 0) runs.push_back(0);
  for (int c : ch) {
    if (c == 0) continue;
    runs.push_back(c - prev);
    prev = c;
  }
  runs.push_back(width - prev);
  return runs;
}

// b1 and b2: the first changing element of the reference row right of a0
// that turns to the colour opposite a0's, and the one after it.
void find_b(const std::vector<int>& ref, int a0, int colour, int width, int& b1, int& b2) {
  size_t j = static_cast<size_t>(std::upper_bound(ref.begin(), ref.end(), a0) - ref.begin());
  // Even entries of a change list turn to black and odd ones to white, so the parity of j must
  // equal the current colour. With ref 3, 7, a0 = 3 and white, j = 1 is stepped to 2 and both
  // results are the width; with black, b1 is 7.
  if (j < ref.size() && static_cast<int>(j % 2) != colour) ++j;
  b1 = j < ref.size() ? ref[j] : width;
  b2 = j + 1 < ref.size() ? ref[j + 1] : width;
}

}  // namespace

std::vector<int> runs_of_packed(const uint8_t* row, int width) {
  std::vector<int> runs;
  int colour = 0, run = 0;
  for (int x = 0; x < width; ++x) {
    int px = (row[x >> 3] >> (7 - (x & 7))) & 1;
    // A row whose first pixel is black pushes a run of 0 here, which keeps the white-first order.
    if (px != colour) {
      runs.push_back(run);
      run = 0;
      colour = px;
    }
    ++run;
  }
  runs.push_back(run);
  return runs;
}

void packed_of_runs(std::span<const int> runs, int width, uint8_t* row) {
  // Only black pixels are set below, so the row has to be cleared first; this also zeroes the
  // padding bits of the last byte.
  std::memset(row, 0, static_cast<size_t>((width + 7) / 8));
  int pos = 0, colour = 0;
  for (int r : runs) {
    int end = std::min(pos + r, width);
    if (colour)
      for (int x = pos; x < end; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    pos = end;
    colour ^= 1;
  }
}

// ---- Decoder ----

Decoder::Decoder(std::span<const uint8_t> strip, int width, Params params)
    : data_(strip), width_(width), p_(params) {}

// Bits are read straight from the caller's strip, which the decoder does not own, so that memory
// must outlive it.
int Decoder::bit() {
  if (pos_ >= data_.size() * 8) return -1;
  uint8_t byte = data_[pos_ >> 3];
  int b = p_.lsb_first ? (byte >> (pos_ & 7)) & 1 : (byte >> (7 - (pos_ & 7))) & 1;
  ++pos_;
  return b;
}

// Rounds up to a byte boundary: position 13 becomes 16, while 16 stays.
void Decoder::align() { pos_ = (pos_ + 7) & ~static_cast<size_t>(7); }

int Decoder::read_run(int colour) {
  const Trie& t = tables().run_trie[colour];
  int total = 0;
  for (;;) {
    int n = 0;
    while (t.nodes[static_cast<size_t>(n)].value < 0) {
      int b = bit();
      if (b < 0) return -1;
      n = t.nodes[static_cast<size_t>(n)].child[static_cast<size_t>(b)];
      if (n < 0) return -1;
    }
    int v = t.nodes[static_cast<size_t>(n)].value;
    total += v;
    // Checked after every code, so a chain of make-up codes can't grow the total without limit.
    if (total > width_) return -1;
    // Values of 64 and up are make-up codes and more must follow. A run of 200 arrives as 192 and
    // then 8; a run of exactly 64 still needs a terminating 0.
    if (v < 64) return total;
  }
}

bool Decoder::skip_eol() {
  int zeros = 0;
  for (;;) {
    int b = bit();
    if (b < 0) return false;
    // An EOL is at least eleven 0s and a 1, so fill bits in front of it simply lengthen the run of
    // zeros. A 1 that comes sooner means the data is not at a row start.
    if (b == 1) return zeros >= 11;
    ++zeros;
  }
}

bool Decoder::row_1d() {
  cur_.clear();
  int pos = 0, colour = 0;
  // Zero-length runs don't advance pos, but every code uses up bits, so the loop still ends when
  // the strip does.
  while (pos < width_) {
    int r = read_run(colour);
    if (r < 0 || pos + r > width_) return false;
    pos += r;
    if (pos < width_) cur_.push_back(pos);
    colour ^= 1;
  }
  // Merge coincident changes left by zero-length runs.
  std::vector<int> merged;
  for (int c : cur_) {
    if (!merged.empty() && merged.back() == c) merged.pop_back();
    else merged.push_back(c);
  }
  cur_.swap(merged);
  return true;
}

bool Decoder::row_2d() {
  cur_.clear();
  const Trie& mt = tables().mode_trie;
  // a0 starts on an imaginary white pixel left of the row, so that a change at position 0 still
  // counts as right of it. Run lengths are measured from `start`, which turns the -1 into 0.
  int a0 = -1, colour = 0;
  while (a0 < width_) {
    int b1, b2;
    find_b(ref_, a0, colour, width_, b1, b2);
    int n = 0;
    while (mt.nodes[static_cast<size_t>(n)].value < 0) {
      int b = bit();
      if (b < 0) return false;
      n = mt.nodes[static_cast<size_t>(n)].child[static_cast<size_t>(b)];
      if (n < 0) return false;  // includes EOL / EOFB inside a row
    }
    int mode = mt.nodes[static_cast<size_t>(n)].value;
    int start = std::max(a0, 0);
    if (mode == kPass) {
      if (b2 > width_ || b2 < start) return false;
      // Pass mode records no change and keeps the colour, because the current run goes on beneath
      // b2.
      a0 = b2;
    } else if (mode == kHoriz) {
      int r1 = read_run(colour);
      if (r1 < 0) return false;
      int r2 = read_run(colour ^ 1);
      if (r2 < 0) return false;
      // Horizontal mode codes two whole runs, so the colour is the same afterwards. From the row
      // start, runs 4 and 3 add changes 4 and 7 and move a0 to 7.
      int a1 = start + r1, a2 = a1 + r2;
      if (a2 > width_) return false;
      if (a1 < width_) cur_.push_back(a1);
      if (a2 < width_) cur_.push_back(a2);
      a0 = a2;
    } else if (mode >= kV0 && mode <= kVL3) {
      // Indexed by mode - kV0, so the order must match kV0 to kVL3 in Mode.
      static const int delta[] = {0, 1, 2, 3, -1, -2, -3};
      int a1 = b1 + delta[mode - kV0];
      // Changes must move strictly right, except that the first may sit at 0 while a0 is still -1.
      // With a0 = 5 and b1 = 7, an offset of -2 gives 5 and is refused.
      if (a1 < start || a1 > width_ || (a0 >= 0 && a1 <= a0)) return false;
      if (a1 < width_) cur_.push_back(a1);
      a0 = a1;
      colour ^= 1;
    } else {
      return false;  // uncompressed mode is not supported
    }
  }
  std::vector<int> merged;
  for (int c : cur_) {
    if (!merged.empty() && merged.back() == c) merged.pop_back();
    else merged.push_back(c);
  }
  cur_.swap(merged);
  return true;
}

bool Decoder::next_runs(std::vector<int>& runs) {
  if (width_ <= 0) return false;
  bool ok;
  switch (p_.scheme) {
    case Scheme::ModifiedHuffman:
      ok = row_1d();
      // In this scheme each row starts on a fresh byte, so the unused bits of the last one are
      // skipped.
      align();
      break;
    case Scheme::Group3: {
      if (!skip_eol()) return false;
      int tag = 1;
      // With two_d set, one bit after the EOL tells how the row is coded: 1 for one-dimensional, 0
      // for two-dimensional.
      if (p_.two_d) tag = bit();
      if (tag < 0) return false;
      if (tag == 1) {
        ok = row_1d();
      } else {
        if (rows_ == 0) ref_.clear();  // a 2-D first row codes against white
        ok = row_2d();
      }
      break;
    }
    default:
      if (rows_ == 0) ref_.clear();
      ok = row_2d();
      break;
  }
  if (!ok) return false;
  // One-dimensional rows become the reference too, since a two-dimensional row may follow them.
  // The history changes only after a row has decoded in full.
  ref_ = cur_;
  ++rows_;
  runs = runs_of_changes(cur_, width_);
  return true;
}

bool Decoder::next_packed(uint8_t* row) {
  std::vector<int> runs;
  if (!next_runs(runs)) return false;
  packed_of_runs(runs, width_, row);
  return true;
}

// ---- Encoder ----

Encoder::Encoder(int width, Params params) : width_(width), p_(params) {}

void Encoder::put(uint32_t code, int length) {
  for (int i = length - 1; i >= 0; --i) {
    // nbits_ of 0 means the last byte is full, so a new one is opened only when a bit needs it.
    // Bits go in from the top, whatever lsb_first says.
    if (nbits_ == 0) out_.push_back(0);
    if ((code >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> nbits_);
    nbits_ = (nbits_ + 1) & 7;
  }
}

// The rest of the last byte is already 0, so marking it complete is enough; the next put opens a
// new byte.
void Encoder::align() { nbits_ = 0; }

void Encoder::put_run(int run, int colour) {
  const Tables& t = tables();
  // A run of 5200 goes out as 2560, 2560, 64 and 16. The terminating code is written even for 0,
  // because read_run stops only on one.
  while (run >= 2560) {
    const Code& c = t.makeup[colour][39];
    put(c.bits, c.length);
    run -= 2560;
  }
  if (run >= 64) {
    const Code& c = t.makeup[colour][static_cast<size_t>(run / 64 - 1)];
    put(c.bits, c.length);
    run %= 64;
  }
  const Code& c = t.term[colour][static_cast<size_t>(run)];
  put(c.bits, c.length);
}

void Encoder::row_1d(const std::vector<int>& changes) {
  std::vector<int> runs = runs_of_changes(changes, width_);
  int colour = 0;
  for (int r : runs) {
    put_run(r, colour);
    colour ^= 1;
  }
}

void Encoder::row_2d(const std::vector<int>& ch) {
  const Tables& t = tables();
  int a0 = -1, colour = 0;
  while (a0 < width_) {
    // a1 is the next change of the row being coded. The choices below must mirror Decoder::row_2d,
    // moving a0 and the colour the same way, or later codes would be read against another b1.
    auto it = std::upper_bound(ch.begin(), ch.end(), a0);
    int a1 = it != ch.end() ? *it : width_;
    int b1, b2;
    find_b(ref_, a0, colour, width_, b1, b2);
    // Pass applies only when b2 lies strictly left of a1. At b2 == a1, vertical or horizontal mode
    // is used.
    if (b2 < a1) {
      put(t.pass.bits, t.pass.length);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      const Code& c = t.vert[a1 - b1 + 3];
      put(c.bits, c.length);
      a0 = a1;
      colour ^= 1;
    } else {
      auto it2 = std::upper_bound(ch.begin(), ch.end(), a1);
      int a2 = it2 != ch.end() ? *it2 : width_;
      put(t.horiz.bits, t.horiz.length);
      // At the row start a0 is -1, and the clamp keeps the imaginary pixel out of the first run's
      // length.
      put_run(a1 - std::max(a0, 0), colour);
      put_run(a2 - a1, colour ^ 1);
      a0 = a2;
    }
  }
}

void Encoder::add_runs(std::span<const int> runs) {
  std::vector<int> ch = changes_of_runs(runs, width_);
  switch (p_.scheme) {
    case Scheme::ModifiedHuffman:
      row_1d(ch);
      align();
      break;
    case Scheme::Group3: {
      if (p_.fill) {
        // The fewest 0s that make the 12-bit EOL end on a byte boundary.
        int pad = (8 - (nbits_ + 12) % 8) % 8;
        // With 3 bits used, (3 + 12) % 8 is 7, so one 0 is added and the EOL ends at bit 16.
        put(0, pad);
      }
      put(1, 12);
      // With k = 4, rows 0, 4 and 8 are one-dimensional. The max keeps the modulus from being 0,
      // and a k of 1 or less codes every row that way.
      bool one_d = !p_.two_d || rows_ % std::max(p_.k, 1) == 0;
      if (p_.two_d) put(one_d ? 1 : 0, 1);
      if (one_d) row_1d(ch);
      else row_2d(ch);
      break;
    }
    default:
      row_2d(ch);
      break;
  }
  ref_ = ch;
  ++rows_;
}

void Encoder::add_packed(const uint8_t* row) {
  std::vector<int> runs = runs_of_packed(row, width_);
  add_runs(runs);
}

std::vector<uint8_t> Encoder::finish() {
  if (p_.scheme == Scheme::Group4) {
    put(1, 12);
    put(1, 12);
  }
  std::vector<uint8_t> out = std::move(out_);
  // put fills bytes from the top bit, so the other fill order is made here by mirroring each
  // finished byte: 0x01 becomes 0x80.
  if (p_.lsb_first)
    for (uint8_t& b : out) {
      uint8_t r = 0;
      for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
      b = r;
    }
  // After the move, the output and history are reset so that the same encoder can start another
  // strip.
  out_.clear();
  nbits_ = 0;
  rows_ = 0;
  ref_.clear();
  return out;
}

}  // namespace ccitt
