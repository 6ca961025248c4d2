// PostScript images: in-line hexadecimal images in three codings, and the
// separate image file of the PELK option.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"

namespace {

// State of the single image being received: PSTIMB fills it, successive PSTIMR calls use up
// `rows_left`, and the block that brings it to 0 ends the image. `coding` 0 is plain hex, 2 is
// run-length filtered, anything else the driver's run codes, which ignore `bits` for grey and
// colour.
struct Image {
  bool active = false;
  int type = 0;  // 0 colour, above 0 grey, below 0 one-bit
  int columns = 0, rows_left = 0, coding = 1, bits = 8, threshold = 0;
  bool to_file = false;
  long record_start = 0;        // image file: the record's offset
  int rows_total = 0, row_done = 0;
  std::vector<std::uint32_t> row_offsets;
};
Image g_image;

// `tried` stays set after a failed open, so later images of the document neither search the names
// nor report the error again; ps_close_image_file clears it.
struct ImageFile {
  std::FILE* file = nullptr;
  bool tried = false;  // opened (or failed) in this document
};
ImageFile g_file;

void out(const std::string& line) { ps_put_line(0, line); }

std::string fixed3(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

// Pixel words are the hardcopy colours' direct device colours, as image
// display makes them and the other plot drivers read them: cyan, magenta
// and yellow ink in bits 24-31, 16-23 and 8-15. Inks are those bytes; red,
// green and blue are 255 less them.
int ink_of(std::uint32_t p, int shift) { return static_cast<int>(p >> shift & 255); }
int rgb_of(std::uint32_t p, int shift) { return 255 - ink_of(p, shift); }

// Weighted brightness turned into ink: the weights sum to 100, so white gives (25501 - 25500) /
// 100 = 0 and black gives 255. Full cyan alone gives 7651 / 100 = 76.
int grey_ink(std::uint32_t p) {
  return (25501 - 30 * rgb_of(p, 24) - 59 * rgb_of(p, 16) - 11 * rgb_of(p, 8)) / 100;
}

// Writes the most significant byte first whatever the host's byte order.
void put_be(std::FILE* f, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  std::fwrite(b, 1, 4, f);
}

// The driver's run codes over units of `unit` bytes: header 1 to 127 and
// that many literal units, or 128 + n and one unit for n equal ones.
std::vector<unsigned char> run_codes(const std::vector<unsigned char>& data, size_t unit) {
  std::vector<unsigned char> out;
  // Bytes beyond the last whole unit are dropped.
  const size_t n = data.size() / unit;
  auto same = [&](size_t a, size_t b) { return std::memcmp(&data[a * unit], &data[b * unit], unit) == 0; };
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 127 && same(i, i + run)) ++run;
    if (run >= 2) {
      // A run holds at most 127 units, so the header stays within 130 to 255 and cannot be
      // confused with a literal count. With one-byte units, A A A B C C becomes 131 A, 1 B, 130 C.
      out.push_back(static_cast<unsigned char>(128 + run));
      out.insert(out.end(), data.begin() + static_cast<long>(i * unit), data.begin() + static_cast<long>((i + 1) * unit));
      i += run;
      continue;
    }
    // The first unit is known to differ from the next. The literal run then stops before a unit
    // that equals its follower, leaving that pair to be coded as a run.
    size_t lit = 1;
    while (i + lit < n && lit < 127 && !(i + lit + 1 < n && same(i + lit, i + lit + 1))) ++lit;
    out.push_back(static_cast<unsigned char>(lit));
    out.insert(out.end(), data.begin() + static_cast<long>(i * unit), data.begin() + static_cast<long>((i + lit) * unit));
    i += lit;
  }
  return out;
}

// PackBits-style coding over units: 3 to 128 equal units become 257 - n
// and the unit; other units go in literal runs of at most 128, n - 1 and
// the units, ending where a run of three equal units begins.
std::vector<unsigned char> pack_bits(const unsigned char* data, size_t count, size_t unit) {
  std::vector<unsigned char> out;
  const size_t n = count / unit;
  auto same = [&](size_t a, size_t b) { return std::memcmp(data + a * unit, data + b * unit, unit) == 0; };
  auto run_at = [&](size_t i) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    return run;
  };
  size_t i = 0;
  while (i < n) {
    size_t run = run_at(i);
    if (run >= 3) {
      // Runs of 3 to 128 give 254 down to 129. The value 128 is never written as a length byte,
      // which leaves it free as the end mark in inline_rows.
      out.push_back(static_cast<unsigned char>(257 - run));
      out.insert(out.end(), data + i * unit, data + (i + 1) * unit);
      i += run;
      continue;
    }
    // The loop takes at least one unit, because run_at(i) is below 3 here, so `lit - 1` cannot
    // wrap. Pairs stay literal: A A A B B C becomes 254 A, then 2 B B C.
    size_t lit = 0;
    while (i + lit < n && lit < 128 && run_at(i + lit) < 3) ++lit;
    out.push_back(static_cast<unsigned char>(lit - 1));
    out.insert(out.end(), data + i * unit, data + (i + lit) * unit);
    i += lit;
  }
  return out;
}

// Writes the PostScript that reads the rows. It relies on PSTIMB having just left columns and rows
// on top of the stack: with /buf1 pushed, "2 index" fetches the columns. The buffer length must
// equal that of packed_row, as in 10 colour pixels at 4 bits: (120 + 7) / 8, cut to 15 bytes.
void decoding_lines(const Image& im) {
  const bool one = im.type < 0, colour = im.type == 0;
  const std::string bits = std::to_string(im.bits);
  if (im.coding == 0 || im.coding == 2) {
    if (one)
      out("/buf1 2 index 7 add 8 div cvi string def");
    else
      out("/buf1 2 index " + std::to_string(colour ? 3 * im.bits : im.bits) + " mul 7 add 8 div cvi string def");
    std::string source = "{ currentfile buf1 readhexstring pop }";
    if (im.coding == 2) {
      // The filters are stacked on the document itself: hex digits are decoded first, then the run
      // lengths, so `buf1` receives plain rows.
      out("/fil currentfile /ASCIIHexDecode filter /RunLengthDecode filter def");
      source = "{ fil buf1 readstring pop }";
    }
    if (one)
      out("imgtrn 1 imgmtx " + source + " image");
    else
      out("imgtrn " + bits + " imgmtx " + source + (colour ? " false 3 colorimage" : " image"));
    return;
  }
  // For the driver's run codes just a procedure name is written; that procedure takes the operands
  // already on the stack and has to decode the output of run_codes.
  std::string name = colour ? "clrimg_x" : one ? "mnoimg_x" : "gryimg_x";
  name.back() = 'a';
  out(name);
}

// One packed row of an in-line image (COMPRESS 0 or 2).
std::vector<unsigned char> packed_row(const Image& im, const std::int32_t* pixels) {
  std::vector<unsigned char> row;
  int acc = 0, filled = 0;
  // Keeps the top `nbits` of an 8-bit value, so ink 183 at 4 bits becomes 11. Testing for exactly
  // 8 is enough because the widths in use, 1, 2, 4 and 8, divide a byte evenly.
  auto push = [&](int value, int nbits) {
    acc = acc << nbits | (value >> (8 - nbits));
    filled += nbits;
    if (filled == 8) row.push_back(static_cast<unsigned char>(acc)), acc = 0, filled = 0;
  };
  for (int c = 0; c < im.columns; ++c) {
    const std::uint32_t p = static_cast<std::uint32_t>(pixels[c]);
    if (im.type < 0) {
      push(grey_ink(p) >= im.threshold ? 255 : 0, 1);
    } else if (im.type > 0) {
      push(grey_ink(p), im.bits);
    } else {
      push(ink_of(p, 24), im.bits);
      push(ink_of(p, 16), im.bits);
      push(ink_of(p, 8), im.bits);
    }
  }
  // The last byte is filled with zero bits on the right, since PostScript expects each image row
  // to start on a byte boundary.
  if (filled > 0) row.push_back(static_cast<unsigned char>(acc << (8 - filled)));
  return row;
}

// Codes a block of rows into the document and closes the image after the last one. Callers must
// deliver every row announced to PSTIMB, because the matching "restore" is written only then.
void inline_rows(Image& im, int rows, const std::int32_t* pixels) {
  if (im.coding == 0 || im.coding == 2) {
    for (int r = 0; r < rows; ++r) {
      std::vector<unsigned char> row = packed_row(im, pixels + static_cast<size_t>(r) * static_cast<size_t>(im.columns));
      // Each row is coded by itself, so no run crosses a row end.
      if (im.coding == 2) row = pack_bits(row.data(), row.size(), 1);
      ps_data_put(row.data(), static_cast<int>(row.size()));
    }
  } else if (im.type < 0) {
    for (int r = 0; r < rows; ++r) {
      std::vector<unsigned char> row = packed_row(im, pixels + static_cast<size_t>(r) * static_cast<size_t>(im.columns));
      std::vector<unsigned char> coded = run_codes(row, 1);
      ps_data_put(coded.data(), static_cast<int>(coded.size()));
    }
  } else {
    // Grey or colour: the whole block as one sequence of 8-bit inks.
    std::vector<unsigned char> inks;
    // Here runs may cross row ends inside one block, but not from one PSTIMR call to the next.
    const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(im.columns);
    for (size_t i = 0; i < n; ++i) {
      const std::uint32_t p = static_cast<std::uint32_t>(pixels[i]);
      if (im.type > 0) {
        inks.push_back(static_cast<unsigned char>(grey_ink(p)));
      } else {
        inks.push_back(static_cast<unsigned char>(ink_of(p, 24)));
        inks.push_back(static_cast<unsigned char>(ink_of(p, 16)));
        inks.push_back(static_cast<unsigned char>(ink_of(p, 8)));
      }
    }
    // Colour uses units of three bytes, so a run repeats a whole pixel rather than a single ink.
    std::vector<unsigned char> coded = run_codes(inks, im.type > 0 ? 1 : 3);
    ps_data_put(coded.data(), static_cast<int>(coded.size()));
  }
  im.rows_left -= rows;
  if (im.rows_left > 0) return;
  if (im.coding == 2) {
    // 128 is the end-of-data code of RunLengthDecode; the ">" written afterwards ends the
    // ASCIIHexDecode data around it.
    const unsigned char end = 128;
    ps_data_put(&end, 1);
    ps_data_put(nullptr, 0);
    out(">");
  } else {
    ps_data_put(nullptr, 0);
  }
  // Undoes the "save" written by PSTIMB, which also discards the buffer and filter defined for
  // this image.
  out("IMGSAVE restore");
  im.active = false;
}

// The image file: created exclusively under the first free name
// "brimages.000" to "brimages.999" of the current directory.
bool open_image_file() {
  // Later images of the same document reuse the first outcome, good or bad.
  if (g_file.tried) return g_file.file != nullptr;
  g_file.tried = true;
  char name[32];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "brimages.%03d", i);
    // O_EXCL makes the open fail on an existing name, so no earlier image file is overwritten. Any
    // other failure also moves on to the next number.
    int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;
    g_file.file = ::fdopen(fd, "w+b");
    if (g_file.file == nullptr) {
      ::close(fd);
      break;
    }
    char full[256];
    anameC(name, full, 0);
    // Records the file's name in the document as a comment line.
    out(std::string("%%PELK Images: ") + full);
    return true;
  }
  std::snprintf(name, sizeof name, "brimages.%03d", 999);
  MESCHR(name, static_cast<int>(std::strlen(name)), 0);
  static const char text[] = "Error opening %1%.";
  NONFTL(text, sizeof text - 1, 0);
  return false;
}

// Appends a record: eight header words, then one offset word per row, then the coded rows. The
// first word and the row offsets are zero until file_rows knows them; position and size are stored
// in thousandths of a point, 72.5 as 72500.
void file_begin(Image& im, double x, double y, double w, double h) {
  std::FILE* f = g_file.file;
  std::fseek(f, 0, SEEK_END);
  im.record_start = std::ftell(f);
  im.rows_total = im.rows_left;
  im.row_done = 0;
  im.row_offsets.assign(static_cast<size_t>(im.rows_total), 0);
  const std::uint32_t header[8] = {0,
                                   static_cast<std::uint32_t>(im.type == 0 ? 2 : 0),
                                   static_cast<std::uint32_t>(im.columns),
                                   static_cast<std::uint32_t>(im.rows_total),
                                   static_cast<std::uint32_t>(static_cast<int>(x * 1000)),
                                   static_cast<std::uint32_t>(static_cast<int>(y * 1000)),
                                   static_cast<std::uint32_t>(static_cast<int>(w * 1000)),
                                   static_cast<std::uint32_t>(static_cast<int>(h * 1000))};
  for (std::uint32_t v : header) put_be(f, v);
  for (int i = 0; i < im.rows_total; ++i) put_be(f, 0);
}

void file_rows(Image& im, int rows, const std::int32_t* pixels) {
  std::FILE* f = g_file.file;
  const size_t unit = im.type == 0 ? 4 : 1;
  for (int r = 0; r < rows && im.row_done < im.rows_total; ++r) {
    // Offsets count from the start of the file, not of the record.
    im.row_offsets[static_cast<size_t>(im.row_done++)] = static_cast<std::uint32_t>(std::ftell(f));
    std::vector<unsigned char> px;
    for (int c = 0; c < im.columns; ++c) {
      const std::uint32_t p = static_cast<std::uint32_t>(pixels[static_cast<size_t>(r) * static_cast<size_t>(im.columns) + static_cast<size_t>(c)]);
      if (unit == 1) {
        px.push_back(static_cast<unsigned char>(grey_ink(p)));
      } else {
        // Colour pixels go out as the carried low byte followed by red, green and blue light
        // values, whereas grey pixels are stored as ink.
        px.push_back(static_cast<unsigned char>(p & 255));
        px.push_back(static_cast<unsigned char>(rgb_of(p, 24)));
        px.push_back(static_cast<unsigned char>(rgb_of(p, 16)));
        px.push_back(static_cast<unsigned char>(rgb_of(p, 8)));
      }
    }
    // Coding row by row, in whole pixels, lets each row be decoded alone from its offset.
    std::vector<unsigned char> coded = pack_bits(px.data(), px.size(), unit);
    std::fwrite(coded.data(), 1, coded.size(), f);
  }
  im.rows_left -= rows;
  if (im.rows_left > 0) return;
  // The end of this record is also where the next one starts, since file_begin appends.
  const long end = std::ftell(f);
  std::fseek(f, im.record_start, SEEK_SET);
  put_be(f, static_cast<std::uint32_t>(end));
  // Skips the eight 4-byte header words to reach the offset table. For a record at 0 with 3 rows
  // the table fills bytes 32 to 43 and the first row starts at 44.
  std::fseek(f, im.record_start + 32, SEEK_SET);
  for (std::uint32_t o : im.row_offsets) put_be(f, o);
  std::fseek(f, 0, SEEK_END);
  im.active = false;
}

}  // namespace

std::vector<unsigned char> ps_rle_pack(const unsigned char* data, size_t count) { return pack_bits(data, count, 1); }
std::vector<unsigned char> ps_run_codes(const std::vector<unsigned char>& data, size_t unit) {
  return run_codes(data, unit);
}

// Starts an image. The open path and a pending clip are written first, so that their lines stay
// outside the image's save and restore. Each early return leaves `active` false, which makes the
// PSTIMR calls that follow do nothing.
void PSTIMB(const int& type, const int& columns, const int& rows, const int& width, const int& height,
            const int& x, const int& y) {
  PstCommon& p = pstcmn();
  pst_end_path();
  PSTCLA();
  g_image = Image{};
  if (!p.device2 || columns < 1 || rows < 1) return;
  Image& im = g_image;
  im.type = type;
  // A colour image is reduced to grey when a model is named that has no colour and no pass is
  // selected.
  if (type == 0 && !p.model.empty() && p.model_colour == 0 && p.pass == 0) im.type = 1;
  im.columns = columns;
  im.rows_left = rows;
  im.coding = p.compress;
  im.bits = p.imgbits == 1 || p.imgbits == 2 || p.imgbits == 4 ? p.imgbits : 8;
  const int t = std::clamp(p.monothresh, 0, 100);
  // The threshold is an ink level: 50 gives 255 - 127 = 128, 100 gives 0 so that every pixel is
  // inked, and 0 leaves only full ink.
  im.threshold = 255 - t * 255 / 100;
  const double xp = x / p.step * 72.0 + p.mx, yp = y / p.step * 72.0 + p.my;
  const double wp = width / p.step * 72.0, hp = height / p.step * 72.0;
  if (p.pelk) {
    if (!open_image_file()) return;
    im.to_file = true;
    file_begin(im, xp, yp, wp, hp);
  } else {
    out("\n/IMGSAVE save def");
    // The corner handed over is the upper left one, hence yp + hp.
    out(fixed3(xp) + " " + fixed3(yp + hp) + " " + fixed3(wp) + " " + fixed3(hp) + " " + std::to_string(columns) +
        " " + std::to_string(rows));
    decoding_lines(im);
  }
  im.active = true;
  PSTBOX(xp, yp);
  PSTBOX(xp + wp, yp + hp);
}

// Position and size are ignored, as PSTIMB has already fixed them. A block with a different column
// count is dropped whole, and rows beyond the announced number are cut off.
void PSTIMR(const int&, const int&, const int&, const int&, const int& columns, const int& rows,
            const std::int32_t* pixels) {
  Image& im = g_image;
  if (!im.active || rows < 1 || columns != im.columns) return;
  const int n = std::min(rows, im.rows_left);
  if (im.to_file)
    file_rows(im, n, pixels);
  else
    inline_rows(im, n, pixels);
}

// Clearing the image as well keeps a half-received one from writing to the closed file. The next
// document searches for a free name again.
void ps_close_image_file() {
  if (g_file.file != nullptr) std::fclose(g_file.file);
  g_file = ImageFile{};
  g_image = Image{};
}

// Writes a complete mask in one call. Unlike PSTIMB it does not end the open path, apply a pending
// clip or grow the box.
void ps_image_mask(int x, int y, int width, int height, int bits, int rows, const std::vector<unsigned char>& bytes) {
  out("\n/IMGSAVE save def");
  out(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
      std::to_string(bits) + " " + std::to_string(rows));
  std::string name = "imgmsk_x";
  name.back() = 'a';
  out(name);
  // Takes no more than rows * bits / 8 bytes, 20 for 10 rows of 16 bits, and fewer if the caller
  // supplied fewer.
  const size_t n = std::min(bytes.size(), static_cast<size_t>(rows) * static_cast<size_t>(bits) / 8);
  std::vector<unsigned char> coded = run_codes(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(n)), 1);
  ps_data_put(coded.data(), static_cast<int>(coded.size()));
  ps_data_put(nullptr, 0);
  out("IMGSAVE restore");
}
