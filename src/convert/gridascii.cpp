// GRIDASCII: the value layer of a grid, inside the analysis window and under
// the analysis mask, written as an ASCII grid file (six header lines, then a
// line per row).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_common.h"
#include "convert/convert_util.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "host/run.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"
#include "vkbase/run_outputs.h"

namespace {

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// Powers of ten 1e-13 .. 1e19 as the nearest doubles, for the first guess
// of a cell's decimal exponent.
constexpr double kPow10Double[33] = {1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3,
                                     1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                     1e9,   1e10,  1e11,  1e12,  1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// The seven leading digits of |f| = m 2^e scaled by 10^(6 - x), truncated,
// and what lies below them (-1 under half a unit, 0 half, 1 over), by exact
// integer arithmetic; false when the numbers do not fit.
bool leading_digits(uint64_t m, int e, int x, uint64_t& lead, int& round) {
  const int s = x - 6;
  if (s > 0) {
    // |f| >= 1e7 is a whole number: divide it by 10^s.
    if (e < 0 || e > 39 || s > 19) return false;
    const uint64_t v = m << e, d = kPow10[s], r = v % d;
    lead = v / d;
    round = r < d - r ? -1 : r == d - r ? 0 : 1;
    return true;
  }
  const int t = -s;
  if (t > 19) return false;
  if (e >= 0) {
    if (e > 39 || t > 0) return false;
    lead = m << e;
    round = -1;
    return true;
  }
  const int k = -e;
  if (t <= 11 && k <= 63) {
    // m 10^t < 2^24 10^11 < 2^61: one word.
    const uint64_t v = m * kPow10[t], half = uint64_t{1} << (k - 1), rest = v & ((half << 1) - 1);
    lead = v >> k;
    round = rest < half ? -1 : rest == half ? 0 : 1;
    return true;
  }
  if (k > 100) return false;
  const unsigned __int128 v = static_cast<unsigned __int128>(m) * kPow10[t];
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
  const unsigned __int128 rest = v & ((half << 1) - 1);
  lead = static_cast<uint64_t>(v >> k);
  round = rest < half ? -1 : rest == half ? 0 : 1;
  return true;
}

// A float cell as "%.7g" writes it: seven significant digits, correctly
// rounded (ties to even), trailing zeros dropped, the exponent form below
// 1e-4 and from 1e7 on. Values this does not cover (zero, subnormals,
// infinities, NaN, magnitudes below 1e-13 or from 1e19 on) return nullptr
// and are left to the library's formatting. Writes up to 16 bytes past the
// text it returns the end of.
char* seven_digits(char* p, float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t biased = (bits >> 23) & 0xffu;
  const double a = std::fabs(static_cast<double>(f));
  if (!(a >= 1e-13 && a < 1e19)) return nullptr;
  const uint64_t m = (bits & 0x7fffffu) | 0x800000u;  // |f| = m 2^e
  const int e = static_cast<int>(biased) - 150;
  // Decimal exponent: from the binary one, then against the next power of
  // ten; the digits below confirm it.
  int x = ((e + 23) * 78913) >> 18;
  if (x + 14 < 33 && a >= kPow10Double[x + 14]) ++x;
  uint64_t lead = 0;
  int round = 0;
  for (int tries = 0;; ++tries) {
    if (tries == 3 || !leading_digits(m, e, x, lead, round)) return nullptr;
    if (lead < 1000000) {
      --x;
    } else if (lead >= 10000000) {
      ++x;
    } else {
      break;
    }
  }
  uint64_t n = lead + static_cast<uint64_t>(round > 0) + static_cast<uint64_t>(round == 0 && (lead & 1));
  if (n == 10000000) {
    n = 1000000;
    ++x;
  }
  char d[16] = {};
  for (int i = 6; i >= 0; --i) {
    d[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  int last = 6;  // the last digit that is not a trailing zero
  while (last > 0 && d[last] == '0') --last;
  *p = '-';
  p += bits >> 31;
  if (x < -4 || x >= 7) {
    p[0] = d[0];
    p[1] = '.';
    std::memcpy(p + 2, d + 1, 8);
    p += last > 0 ? last + 2 : 1;
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    *p++ = static_cast<char>('0' + ax / 10);
    *p++ = static_cast<char>('0' + ax % 10);
  } else if (x >= 0) {
    std::memcpy(p, d, 8);
    p += x + 1;
    if (last > x) {
      *p = '.';
      std::memcpy(p + 1, d + x + 1, 8);
      p += last - x + 1;
    }
  } else {
    static constexpr char kZeros[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(p, kZeros, 8);
    p += 1 - x;
    std::memcpy(p, d, 8);
    p += last + 1;
  }
  return p;
}

// Room for one cell's text and its blank ("-1.234567e-38 " or an integer)
// and for the bytes the digit copies write past it.
constexpr size_t kCellText = 32;

// One row of cells as text, each followed by a blank, then the newline;
// returns the end of the text.
char* format_row(char* p, const uint32_t* cells, int cols, int type) {
  for (int c = 0; c < cols; ++c) {
    const uint32_t v = cells[c];
    char* const end = p + kCellText;
    if (type == 1) {
      int32_t i = static_cast<int32_t>(v);
      p = std::to_chars(p, end, i == GRID_NODATA_INT ? -9999 : i).ptr;
    } else {
      float f = std::bit_cast<float>(v);
      if (f == MISSINGFLOAT) {
        std::memcpy(p, "-9999", 5);
        p += 5;
      } else if (char* q = seven_digits(p, f)) {
        p = q;
      } else {
        p = std::to_chars(p, end, static_cast<double>(f), std::chars_format::general, 7).ptr;
      }
    }
    *p++ = ' ';
  }
  *p++ = '\n';
  return p;
}

}  // namespace

int GridToAscii(const char* input, const char* output, double cellsize, const double* window, const char* mask) {
  GridIOInit();
  int word = 0;
  MaskSet(mask, 1, &word);
  convert::InputGrid grid;
  if (int rc = convert::open_input_grid(input, grid); rc != 0) return rc;
  const int layer = grid.layer, type = grid.type;
  double* const box = grid.box;
  double* const cs = grid.cs;
  std::string staged;
  std::FILE* out = output_open(output, staged, "w");
  if (!out) {
    convert::output_error() = errno;
    CellLyrClose(layer);
    return -2;
  }
  convert::analysis_geometry(cellsize, window, box, cs);
  std::vector<uint32_t> row;
  int cols = 0, rows = 0;
  int status = convert::window_row_buffer(box, cs, row, cols, rows);
  if (status == 0) {
    convert::write_grid_header(out, cols, rows, box, cs[0]);
    // The text of one row: every cell at its longest, and the newline.
    std::vector<char> text;
    try {
      text.resize(static_cast<size_t>(cols) * kCellText + 1);
    } catch (const std::bad_alloc&) {
      status = -5;
    }
    for (int r = 0; status == 0 && r < rows; ++r) {
      if (GetWindowRow(layer, r, row.data()) != 0) {
        status = -6;
        break;
      }
      const size_t size = static_cast<size_t>(format_row(text.data(), row.data(), cols, type) - text.data());
      if (std::fwrite(text.data(), 1, size, out) != size) {
        convert::output_error() = errno;
        status = -7;  // the file could not be written: no partial output stays
        break;
      }
    }
  }
  status = convert::finish_output_file(out, staged, status, -7);
  CellLyrClose(layer);
  return status;
}

void gridasciiC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status) {
  std::string in = f772c(input, inlen), out = f772c(output, outlen), m = f772c(mask, masklen);
  status = GridToAscii(in.c_str(), out.c_str(), cellsize, window, m.c_str());
}

void GRIDASCII() {
  char input[128], output[128];
  convert::Environment env;
  convert::grid_to_file_arguments(input, output, env);
  MESIAM("GRIDASCII", 9);
  int status = 0;
  gridasciiC(input, 128, output, 128, env.cellsize, env.window, env.mask, 128, status);
  convert::report_status(status, {{-1, "Unable to open input grid %1%", input},
                                  {-2, "Unable to create ASCII file %1%", output, true},
                                  {-3, "Unable to read BND from grid %1%", input},
                                  {-4, "Unable to set analysis window", nullptr},
                                  {-5, "Unable to allocate memory", nullptr},
                                  {-6, "GRID read error", nullptr},
                                  {-7, "Unable to write ASCII file %1%", output, true}});
}
