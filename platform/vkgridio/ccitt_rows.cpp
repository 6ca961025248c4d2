// Row-at-a-time CCITT decoding into bound window rows and row/strip
// encoding, over the strip coder and decoder of ccitt.h.
#include "vkgridio/ccitt_rows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "vkgridio/ccitt.h"

namespace {

// Kept between calls so that rows of a strip can be asked for one at a time. The pointers belong
// to the caller and must stay valid while rows are being expanded.
struct RowState {
  int first_col = 0;
  int win_cols = 0;
  int dev_cols = 0;
  const uint8_t* packed = nullptr;
  uint8_t* row8 = nullptr;
  int32_t* out_row = nullptr;
  const int32_t* col_table = nullptr;
  int strip_bytes = 0;
  // Empty means that the next advance starts again at the first row of the strip.
  std::optional<ccitt::Decoder> decoder;
  int width = 0;
  int row = -1;           // row of the strip last decoded
  std::vector<int> runs;  // its runs, white first
  std::vector<uint8_t> pixels;
};

// Separate states let a strip of each kind be read by turns without losing the position in either.
RowState g3_state, g4_state;

void bind(RowState& s, int first_col, int win_cols, int dev_cols, const uint8_t* packed, uint8_t* row8,
          int32_t* out_row, const int32_t* col_table) {
  s.first_col = first_col;
  s.win_cols = win_cols;
  s.dev_cols = dev_cols;
  // The decoder holds a span over the old data, so a new address drops it. The same address keeps
  // it, which allows the window to be rebound in mid-strip; new data in the same buffer needs
  // new_strip or a strip-length call.
  if (s.packed != packed) s.decoder.reset();
  s.packed = packed;
  s.row8 = row8;
  s.out_row = out_row;
  s.col_table = col_table;
}

// Bring the state to row `row` of its strip; false on corrupt data.
bool advance(RowState& s, ccitt::Scheme scheme, int new_strip, int row, int width) {
  if (!s.packed || width <= 0 || row < 0 || s.strip_bytes < 0) return false;
  // A changed width also starts over, because the decoder is built for one width. Restarting sets
  // row to -1, so the loop below decodes from row 0 up to the row wanted.
  if (new_strip || !s.decoder || s.width != width) {
    ccitt::Params p;
    p.scheme = scheme;
    s.decoder.emplace(std::span<const uint8_t>(s.packed, static_cast<size_t>(s.strip_bytes)), width, p);
    s.width = width;
    s.row = -1;
  }
  // Decoding only runs forward. After row 2, asking for 5 decodes 3, 4 and 5; asking for 5 again
  // reuses its runs, and asking for 4 fails unless new_strip is set.
  if (row < s.row) return false;
  while (s.row < row) {
    if (!s.decoder->next_runs(s.runs)) {
      // Dropping the decoder makes the next call begin the strip afresh instead of reading on from
      // the middle of a bad row.
      s.decoder.reset();
      return false;
    }
    ++s.row;
  }
  return true;
}

int expand(RowState& s, ccitt::Scheme scheme, int polarity, int new_strip, int row, int width) {
  if (!advance(s, scheme, new_strip, row, width)) return 1;
  s.pixels.assign(static_cast<size_t>(width), 0);
  int pos = 0, colour = 0;
  for (int r : s.runs) {
    const int end = std::min(pos + r, width);
    if (colour) std::fill(s.pixels.begin() + pos, s.pixels.begin() + end, 1);
    pos = end;
    colour ^= 1;
  }
  // Pixels hold 1 for black. A nonzero polarity passes that through, and zero inverts it so that
  // white is 1.
  const uint8_t flip = polarity ? 0 : 1;
  // The column table wins when both outputs are bound: each device column looks up its source
  // column, which can repeat or skip pixels. row8 takes the window columns one to one.
  if (s.col_table && s.out_row) {
    for (int i = 0; i < s.dev_cols; ++i) {
      // Added in 64 bits so that the sum can't overflow before the range test. Columns outside the
      // strip give 0 under either polarity.
      const int64_t c = int64_t{s.col_table[i]} + s.first_col;
      s.out_row[i] = c >= 0 && c < width ? (s.pixels[static_cast<size_t>(c)] ^ flip) : 0;
    }
  } else if (s.row8) {
    for (int i = 0; i < s.win_cols; ++i) {
      const int64_t c = int64_t{s.first_col} + i;
      s.row8[i] = c >= 0 && c < width ? static_cast<uint8_t>(s.pixels[static_cast<size_t>(c)] ^ flip) : 0;
    }
  } else {
    return 1;
  }
  return 0;
}

int expand_runs(RowState& s, ccitt::Scheme scheme, int polarity, int new_strip, int row, int width,
                int16_t& count, uint16_t* lengths, uint8_t* values) {
  count = 0;
  if (!advance(s, scheme, new_strip, row, width)) return 1;
  int n = 0, colour = 0;
  for (int r : s.runs) {
    const uint8_t v = static_cast<uint8_t>(polarity ? colour : colour ^ 1);
    colour ^= 1;
    while (r > 0) {
      // Lengths are 16 bits wide, so longer runs are split: 70000 becomes 65535 and 4465, both
      // with the same value.
      const int piece = std::min(r, 65535);
      if (n > 0 && values[n - 1] == v && lengths[n - 1] + piece <= 65535) {
        lengths[n - 1] = static_cast<uint16_t>(lengths[n - 1] + piece);
      } else {
        // The count is returned as int16_t, which ends at 32767. On this failure count stays 0,
        // though the arrays have been partly filled.
        if (n >= 32767) return 1;
        lengths[n] = static_cast<uint16_t>(piece);
        values[n] = v;
        ++n;
      }
      r -= piece;
    }
  }
  count = static_cast<int16_t>(n);
  return 0;
}

// No size is passed in, so `out` must have room for the whole coded result; ccitt_row_bound gives
// a size for one row.
int store(const std::vector<uint8_t>& coded, uint8_t* out) {
  std::memcpy(out, coded.data(), coded.size());
  return static_cast<int>(coded.size());
}

}  // namespace

void set_g3_globals(int first_col, int win_cols, int dev_cols, const uint8_t* packed, uint8_t* row8,
                    int32_t* out_row, const int32_t* col_table) {
  bind(g3_state, first_col, win_cols, dev_cols, packed, row8, out_row, col_table);
}
void set_g4_globals(int first_col, int win_cols, int dev_cols, const uint8_t* packed, uint8_t* row8,
                    int32_t* out_row, const int32_t* col_table) {
  bind(g4_state, first_col, win_cols, dev_cols, packed, row8, out_row, col_table);
}
void G3StripBytes(int bytes) {
  g3_state.strip_bytes = bytes;
  // The span's length is fixed when the decoder is built, so a new length takes effect only
  // through a new decoder.
  g3_state.decoder.reset();
}
void G4StripBytes(int bytes) {
  g4_state.strip_bytes = bytes;
  g4_state.decoder.reset();
}

int G1DExpand(int polarity, int new_strip, int row, int width) {
  // One-dimensional rows use the G3 state, so set_g3_globals and G3StripBytes must come first.
  return expand(g3_state, ccitt::Scheme::ModifiedHuffman, polarity, new_strip, row, width);
}
int G4Expand(int polarity, int new_strip, int row, int width) {
  return expand(g4_state, ccitt::Scheme::Group4, polarity, new_strip, row, width);
}
int G1DExpandRuns8(int polarity, int new_strip, int row, int width, int16_t& count, uint16_t* lengths,
                   uint8_t* values) {
  return expand_runs(g3_state, ccitt::Scheme::ModifiedHuffman, polarity, new_strip, row, width, count, lengths,
                     values);
}
int G4ExpandRuns8(int polarity, int new_strip, int row, int width, int16_t& count, uint16_t* lengths,
                  uint8_t* values) {
  return expand_runs(g4_state, ccitt::Scheme::Group4, polarity, new_strip, row, width, count, lengths, values);
}

// Assigning a fresh state releases the buffers and also forgets the bound pointers and strip
// length, so both must be set again before the next expansion.
void G3Free() { g3_state = RowState{}; }
void G4Free() { g4_state = RowState{}; }

int ccitt_row_bound(int width) {
  // At most width + 1 runs of at most 25 bits each (make-up and terminating
  // codes), plus one 12-bit make-up for every 2560 pixels; a T.6 row stays
  // below that too (at most 53 bits for every two changing elements).
  const int64_t bits = 29 * (int64_t{width} + 2) + 12 * (int64_t{width} / 2560 + 1);
  return static_cast<int>(std::min<int64_t>(bits / 8 + 8, 0x3FFFFFFF));
}

int G1DSave(const int32_t* row, uint8_t* out, int columns) {
  if (!row || !out || columns <= 0) return -1;
  std::vector<int> runs;
  int colour = 0, run = 0;
  for (int x = 0; x < columns; ++x) {
    // Only the lowest bit of each sample counts, 1 being black.
    const int px = row[x] & 1;
    if (px != colour) {
      runs.push_back(run);
      run = 0;
      colour = px;
    }
    ++run;
  }
  runs.push_back(run);
  ccitt::Encoder e(columns, ccitt::Params{ccitt::Scheme::ModifiedHuffman});
  e.add_runs(runs);
  return store(e.finish(), out);
}

int G1DSaveRuns8(int count, const uint16_t* lengths, const uint8_t* values, uint8_t* out) {
  if (count <= 0 || !lengths || !values || !out) return -1;
  // Runs alternate white first: a row that starts black has a white run of 0.
  std::vector<int> runs{0};
  int colour = 0;
  int64_t width = 0;
  for (int i = 0; i < count; ++i) {
    // Empty entries are skipped before their value is seen, so they can't break up a run: lengths
    // 5, 0, 3 with values 0, 1, 0 make a single white run of 8.
    if (lengths[i] == 0) continue;
    const int v = values[i] != 0 ? 1 : 0;
    if (v != colour) {
      runs.push_back(0);
      colour = v;
    }
    runs.back() += lengths[i];
    width += lengths[i];
  }
  // The sum is kept in 64 bits so that a total too large for the encoder's int width is caught
  // here. Input with only empty entries is refused as well.
  if (width <= 0 || width > 0x7FFFFFFF) return -1;
  ccitt::Encoder e(static_cast<int>(width), ccitt::Params{ccitt::Scheme::ModifiedHuffman});
  e.add_runs(runs);
  return store(e.finish(), out);
}

int G2DSave(const uint8_t* packed, uint8_t* out, int width, int rows) {
  if (!packed || !out || width <= 0 || rows < 0) return -1;
  // One encoder takes all the rows, because each is coded against the one above it. With rows = 0
  // the output is just the end marker, 3 bytes.
  ccitt::Encoder e(width, ccitt::Params{ccitt::Scheme::Group4});
  const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
  // Each row starts on a whole byte: at a width of 10, rows are 2 bytes apart.
  for (int r = 0; r < rows; ++r) e.add_packed(packed + static_cast<size_t>(r) * row_bytes);
  return store(e.finish(), out);
}
