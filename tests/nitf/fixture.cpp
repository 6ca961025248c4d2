/*
 * Builds NITF image files with known contents for tests: uncompressed, JPEG, masked JPEG, and a
 * frame of 12-bit lookup codes with its RPF sections. Pixels, codes and lookup values come from
 * fixed formulas, so a test can recompute what a reader ought to return without a stored
 * reference. The writers fill both headers through prepare, build the image data in memory and
 * pass everything to write_file, which writes the headers twice because they state their own
 * lengths. The frame writer repeats that whole process once more, since its sections also hold
 * absolute file offsets.
 */
#include "nitf/fixture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <jpeglib.h>

namespace nitffix {

namespace {

// Packs values most significant bit first, with no gap between them. A zeroed byte is added
// whenever the bit count reaches a multiple of 8, so unused low bits of the last byte stay zero:
// put(0xABC, 12) gives AB C0.
struct BitWriter {
  std::vector<uint8_t> out;
  uint64_t bits = 0;
  void put(uint32_t v, int n) {
    for (int k = n - 1; k >= 0; --k, ++bits) {
      if (bits % 8 == 0) out.push_back(0);
      if ((v >> k) & 1) out.back() |= uint8_t(0x80 >> (bits % 8));
    }
  }
};

// Appends the low n bytes of v, highest first, and drops anything above them: be(o, 0x1234, 2)
// adds 12 34.
void be(std::vector<uint8_t>& o, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) o.push_back(uint8_t(v >> (8 * i)));
}

void bytes(std::vector<uint8_t>& o, const std::string& s) { o.insert(o.end(), s.begin(), s.end()); }

}  // namespace

// Deterministic pixel value, shared by the writers and expected_rows. Band 1, row 2, column 3
// gives 74 + 33 + 91 + 6 = 204, which at 4 bits is masked to 12.
uint32_t sample(int band, int row, int col, int nbpp) {
  const uint32_t v = uint32_t(row * 37 + col * 11 + band * 91 + row * col);
  // The multiplier carries the pattern into the upper bits of wider samples: 204 becomes 53652, or
  // 404 after the 12-bit mask.
  const uint32_t spread = nbpp > 8 ? v * 263 : v;
  // Shifting a 32-bit value by 32 is undefined, so full-width samples skip the mask.
  return nbpp >= 32 ? spread : spread & ((1u << nbpp) - 1);
}

void prepare(const Image& im, nitf_file& f, nitf_image_subheader& s) {
  f = nitf_file{};
  f.fp = nullptr;
  nitf_open("/dev/null", "wb", &f);  // prepares the blank record
  nitf_close(&f);
  set(f.FHDR, "NITF02.00");
  f.CLEVEL = 3;
  set(f.STYPE, "BF01");
  set(f.OSTAID, "TESTS");
  set(f.FDT, "20260101120000");
  set(f.FTITLE, "test image");
  f.FSCLAS = 'U';
  set(f.FSDWNG, "");
  f.ENCRYP = '0';
  // One image segment; the zero lengths below are placeholders that write_file replaces once it
  // knows the sizes.
  f.segments[0].count = 1;
  f.segments[0].subheader = {0};
  f.segments[0].data = {0};
  nitf_image_subheader_init(&s);
  set(s.IM, "IM");
  set(s.IID, "IMAGE0");
  set(s.IDATIM, "20260101120000");
  s.ISCLAS = 'U';
  s.ENCRYP = '0';
  s.NROWS = im.rows;
  s.NCOLS = im.cols;
  set(s.PVTYPE, "INT");
  set(s.IREP, im.irep);
  set(s.ICAT, "VIS");
  s.ABPP = im.nbpp;
  s.PJUST = 'R';
  s.ICORDS = im.icords;
  set(s.IGEOLO, "400000N1000000W400000N0990000W390000N0990000W390000N1000000W");
  set(s.IC, im.ic);
  set(s.COMRAT, im.comrat);
  s.NBANDS = im.bands;
  // Three bands with an IREP starting "RGB" are labelled R, G, B and a single band M. Other
  // combinations, such as three YCbCr bands, get an empty label.
  static const char* const rgb[3] = {"R", "G", "B"};
  for (int b = 0; b < im.bands; ++b) {
    set(s.bands[b].IREPBAND, im.bands == 3 && im.irep.rfind("RGB", 0) == 0 ? rgb[b] : (im.bands == 1 ? "M" : ""));
    s.bands[b].IFC = 'N';
  }
  s.IMODE = im.mode;
  // A block size of 0 means one block as large as the image. pack and encode_block repeat this
  // rule and must agree with it.
  const int bw = im.bw ? im.bw : im.cols, bh = im.bh ? im.bh : im.rows;
  s.NPPBH = bw;
  s.NPPBV = bh;
  // Rounds up so a partial block at the right or bottom edge is counted: 100 columns in blocks of
  // 64 need 2.
  s.NBPR = (im.cols + bw - 1) / bw;
  s.NBPC = (im.rows + bh - 1) / bh;
  s.NBPP = im.nbpp;
  s.IDLVL = 1;
  set(s.ILOC, "0000000000");
  set(s.IMAG, "1.0");
}

// Takes the records from prepare and finished image data, fills in the length fields and writes
// the file. Returns false if the open, a write or the close fails.
bool write_file(const std::string& path, nitf_file& f, nitf_image_subheader& s,
                const std::vector<uint8_t>& data) {
  f.fp = std::fopen(path.c_str(), "wb+");
  if (!f.fp) return false;
  // First pass finds the header lengths, the second writes them.
  bool ok = true;
  // The second pass relies on the header writer starting again at offset 0 and on the header
  // lengths not changing with the values stored in them.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    ok = nitf_write_file_header(&f) == 0;
    // The position just after the file header is its length; the subheader length is measured from
    // there.
    f.HL = ftello(f.fp);
    ok = ok && nitf_write_image_subheader(0, &f, &s) == 0;
    f.segments[0].subheader[0] = ftello(f.fp) - f.HL;
    f.segments[0].data[0] = int64_t(data.size());
    f.FL = f.HL + f.segments[0].subheader[0] + int64_t(data.size());
  }
  // The position is still at the end of the subheader, so the data lands directly behind it.
  ok = ok && std::fwrite(data.data(), 1, data.size(), f.fp) == data.size();
  // fclose comes first in the expression so that it runs even after an earlier failure; its result
  // also catches data that could not be flushed.
  ok = std::fclose(f.fp) == 0 && ok;
  f.fp = nullptr;
  return ok;
}

// Lays out uncompressed pixels in the block and band order that the mode asks for. Bits run on
// across rows and blocks without alignment, so only the final byte is padded.
std::vector<uint8_t> pack(const Image& im) {
  const int bw = im.bw ? im.bw : im.cols, bh = im.bh ? im.bh : im.rows;
  // nbr counts blocks across and nbc counts blocks down, which is why the block row br runs to
  // nbc.
  const int nbr = (im.cols + bw - 1) / bw, nbc = (im.rows + bh - 1) / bh;
  BitWriter w;
  // Maps a position within a block to image coordinates. Edge blocks keep their full size, with
  // zeros beyond the image.
  auto value = [&](int t, int br, int bc, int r, int x) {
    const int row = br * bh + r, col = bc * bw + x;
    return row < im.rows && col < im.cols ? sample(t, row, col, im.nbpp) : 0u;
  };
  // Mode S makes band the outermost loop: all blocks of band 0 come before the first block of band
  // 1.
  if (im.mode == 'S') {
    for (int t = 0; t < im.bands; ++t)
      for (int br = 0; br < nbc; ++br)
        for (int bc = 0; bc < nbr; ++bc)
          for (int r = 0; r < bh; ++r)
            for (int x = 0; x < bw; ++x) w.put(value(t, br, bc, r, x), im.nbpp);
    return w.out;
  }
  for (int br = 0; br < nbc; ++br)
    for (int bc = 0; bc < nbr; ++bc) {
      // Mode B stores whole bands one after another inside a block; the remaining modes go to the
      // branch that interleaves bands pixel by pixel.
      if (im.mode == 'B') {
        for (int t = 0; t < im.bands; ++t)
          for (int r = 0; r < bh; ++r)
            for (int x = 0; x < bw; ++x) w.put(value(t, br, bc, r, x), im.nbpp);
      } else {
        for (int r = 0; r < bh; ++r)
          for (int x = 0; x < bw; ++x)
            for (int t = 0; t < im.bands; ++t) w.put(value(t, br, bc, r, x), im.nbpp);
      }
    }
  return w.out;
}

bool write_image(const std::string& path, const Image& im) {
  nitf_file f;
  nitf_image_subheader s;
  prepare(im, f, s);
  return write_file(path, f, s, pack(im));
}

// What a reader should return for an uncompressed image: for each row, one line per band, without
// block padding. Samples over 8 bits take two bytes, low byte first, so 404 (0x194) becomes 94 01.
std::vector<uint8_t> expected_rows(const Image& im) {
  std::vector<uint8_t> out;
  for (int r = 0; r < im.rows; ++r)
    for (int t = 0; t < im.bands; ++t)
      for (int c = 0; c < im.cols; ++c) {
        const uint32_t v = sample(t, r, c, im.nbpp);
        out.push_back(uint8_t(v));
        if (im.nbpp > 8) out.push_back(uint8_t(v >> 8));
      }
  return out;
}

namespace {

// mgr must stay the first member, because the error handler casts libjpeg's pointer to it back to
// the whole struct.
struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's default handler ends the process, and a replacement must not return, so this jumps
// back into encode_block.
void jpeg_err_exit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

// One block of the test image as a JPEG stream.
bool encode_block(const Image& im, int br, int bc, int quality, std::vector<uint8_t>& out, bool optimize = false) {
  const int bw = im.bw ? im.bw : im.cols, bh = im.bh ? im.bh : im.rows;
  jpeg_compress_struct c;
  JpegErr err;
  c.err = jpeg_std_error(&err.mgr);
  // Has to follow jpeg_std_error, which fills the whole manager with defaults.
  err.mgr.error_exit = jpeg_err_exit;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = bw;
  c.image_height = bh;
  c.input_components = im.bands;
  c.in_color_space = im.bands == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // Needs the input colour space set beforehand, and resets the settings that follow, so quality,
  // Huffman optimisation and the RGB override must come after it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.optimize_coding = optimize ? TRUE : FALSE;
  // An "RGB" image holds its components as they are; "YCbCr601" converted.
  if (im.bands == 3 && im.irep.rfind("RGB", 0) == 0) jpeg_set_colorspace(&c, JCS_RGB);
  // TRUE writes all tables, making each block a complete stream that can be decoded alone.
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> line(std::size_t(bw) * im.bands);
  for (int r = 0; r < bh; ++r) {
    for (int x = 0; x < bw; ++x)
      for (int t = 0; t < im.bands; ++t) {
        const int row = br * bh + r, col = bc * bw + x;
        // Samples are taken at 8 bits whatever nbpp says; positions outside the image are zero.
        line[x * im.bands + t] = row < im.rows && col < im.cols ? uint8_t(sample(t, row, col, 8)) : 0;
      }
    JSAMPROW p = line.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // mem and size are final only after jpeg_finish_compress. The buffer belongs to the caller, so
  // it is copied and then freed.
  out.insert(out.end(), mem, mem + size);
  std::free(mem);
  return true;
}

}  // namespace

bool write_jpeg_image(const std::string& path, const Image& im, int quality, bool optimize) {
  nitf_file f;
  nitf_image_subheader s;
  prepare(im, f, s);
  std::vector<uint8_t> data;
  // Streams are joined left to right, top to bottom, with no offset table. A failed block returns
  // before the file is opened.
  for (int br = 0; br < s.NBPC; ++br)
    for (int bc = 0; bc < s.NBPR; ++bc)
      if (!encode_block(im, br, bc, quality, data, optimize)) return false;
  return write_file(path, f, s, data);
}

// Writes the blocks behind a table of their offsets and leaves out block number absent. A number
// outside the block range leaves none out.
bool write_masked_jpeg_image(const std::string& path, const Image& im, int quality, int absent) {
  Image m = im;
  m.ic = "M3";
  nitf_file f;
  nitf_image_subheader s;
  prepare(m, f, s);
  const int n = s.NBPR * s.NBPC;
  std::vector<std::vector<uint8_t>> blocks(n);
  for (int b = 0; b < n; ++b)
    if (b != absent && !encode_block(m, b / s.NBPR, b % s.NBPR, quality, blocks[b])) return false;
  std::vector<uint8_t> data;
  // Ten bytes of fixed fields plus four per block: 4 blocks put the first stream at 26.
  const uint32_t table = 10 + 4 * uint32_t(n);
  be(data, table, 4);  // IMDATOFF
  be(data, 4, 2);      // BMRLNTH
  be(data, 0, 2);
  be(data, 0, 2);
  std::vector<uint8_t> stored;
  std::vector<uint32_t> offsets(n, 0xFFFFFFFFu);
  // Streams are stored last block first, so a block can be found only through its offset, counted
  // from the end of the table. The absent block keeps 0xFFFFFFFF.
  for (int b = n - 1; b >= 0; --b)
    if (b != absent) {
      offsets[b] = uint32_t(stored.size());
      stored.insert(stored.end(), blocks[b].begin(), blocks[b].end());
    }
  for (uint32_t o : offsets) be(data, o, 4);
  data.insert(data.end(), stored.begin(), stored.end());
  return write_file(path, f, s, data);
}

// The modulus keeps codes within 12 bits: (1, 2, 3, 4) gives 977 + 262 + 183 + 148 = 1570.
uint32_t frame_code(int R, int C, int kr, int i) { return uint32_t(R * 977 + C * 131 + kr * 61 + i * 37) % 4096; }

// Value j of record r in lookup table t, from 0 to 215: record 1570 of table 0 starts with 7850 %
// 216 = 74.
uint8_t frame_lut(int t, uint32_t r, int j) { return uint8_t((r * 5 + j * 17 + t * 31) % 216); }

bool write_frame(const std::string& path, const Frame& fr) {
  // Component IDs and their sections, laid out in the image's user-defined
  // data in the order the reader walks them, then the compression, mask and
  // display sections; the spatial data is the image data.
  const int element = fr.colour ? 4 : 1;
  const bool has_code = fr.transparent >= 0;
  // base is the file offset of the first user-data byte and spatial that of the image data. Both
  // affect only stored offsets, not the size of the result.
  auto build = [&](int64_t base, int64_t spatial, std::vector<uint8_t>& udid,
                   uint32_t& location_at) {
    struct Part {
      int id;
      std::vector<uint8_t> data;
    };
    std::vector<Part> parts;
    std::vector<uint8_t> cov;
    const double c[12] = {40, -100, 39, -100, 40, -99, 39, -99, 100, 100, 1.0 / 1536, 1.0 / 1536};
    for (double v : c) {
      // Doubles are copied bit for bit into an integer so that be can store them with the high
      // byte first.
      uint64_t bitsv;
      std::memcpy(&bitsv, &v, 8);
      be(cov, bitsv, 8);
    }
    parts.push_back({130, cov});
    std::vector<uint8_t> cs;  // colour/grayscale section
    cs.push_back(1);
    cs.push_back(0);
    bytes(cs, "            ");
    parts.push_back({134, cs});
    std::vector<uint8_t> cm;  // colormap subsection
    be(cm, 6, 4);
    be(cm, 17, 2);
    be(cm, fr.colour ? 2 : 3, 2);
    be(cm, fr.colours, 4);
    cm.push_back(uint8_t(element));
    be(cm, 4, 2);
    // Offsets count from the start of this subsection: a 6-byte header, one 17-byte record, the
    // colour table, then the histogram. With 216 four-byte entries the histogram starts at 23 +
    // 864 = 887.
    be(cm, 6 + 17, 4);
    be(cm, 6 + 17 + fr.colours * element, 4);
    for (int v = 0; v < fr.colours; ++v) {
      if (fr.colour) {
        cm.push_back(uint8_t(v));
        cm.push_back(uint8_t(255 - v));
        cm.push_back(uint8_t(v * 3));
        cm.push_back(uint8_t(v / 2));
      } else {
        cm.push_back(uint8_t(v));
      }
    }
    for (int v = 0; v < fr.colours; ++v) be(cm, 10, 4);
    parts.push_back({135, cm});
    std::vector<uint8_t> cc;  // colour converter subsection
    be(cc, 8, 4);
    be(cc, 18, 2);
    be(cc, 4, 2);
    parts.push_back({139, cc});
    std::vector<uint8_t> id;  // image description
    for (int v : {1, 36, 1, 1, 6, 6}) be(id, v, 2);
    be(id, 256, 4);
    be(id, 256, 4);
    // The mask table follows a 6-byte header and, if present, a one-byte transparent code, hence 6
    // or 7; 0xFFFFFFFF means no table.
    be(id, fr.mask ? 6 + (has_code ? 1 : 0) : 0xFFFFFFFFu, 4);
    be(id, 0xFFFFFFFFu, 4);
    parts.push_back({136, id});
    std::vector<uint8_t> cp;  // compression section and lookup subsection
    be(cp, 1, 2);
    be(cp, 4, 2);
    be(cp, 0, 2);
    parts.push_back({131, cp});
    std::vector<uint8_t> lk;
    be(lk, 6, 4);
    be(lk, 14, 2);
    for (int t = 0; t < 4; ++t) {
      be(lk, t + 1, 2);
      be(lk, fr.lookup_records, 4);
      be(lk, 4, 2);
      be(lk, 8, 2);
      // Tables follow the 6-byte header and four 14-byte records. With 4096 records, table 1
      // starts at 62 + 16384 = 16446.
      be(lk, 6 + 4 * 14 + int64_t(t) * fr.lookup_records * 4, 4);
    }
    for (int t = 0; t < 4; ++t)
      for (int r = 0; r < fr.lookup_records; ++r)
        for (int j = 0; j < 4; ++j) lk.push_back(frame_lut(t, r, j));
    parts.push_back({132, lk});
    std::vector<uint8_t> mk;  // mask subsection
    be(mk, fr.mask ? 4 : 0, 2);
    be(mk, 0, 2);
    be(mk, has_code ? 8 : 0, 2);
    if (has_code) mk.push_back(uint8_t(fr.transparent));
    if (fr.mask) {
      uint32_t at = 0;
      for (int R = 0; R < 6; ++R)
        for (int C = 0; C < 6; ++C) {
          // This subframe is absent, so at does not advance and the next one gets 8 * 6144 =
          // 49152. The loop that builds the spatial data must skip the same subframe.
          if (R == 1 && C == 2) {
            be(mk, 0xFFFFFFFFu, 4);
          } else {
            be(mk, at, 4);
            at += 6144;
          }
        }
    }
    parts.push_back({138, mk});
    std::vector<uint8_t> dp;  // image display parameters
    be(dp, 64, 4);
    be(dp, 64, 4);
    dp.push_back(12);
    parts.push_back({137, dp});

    // The extra record describes the spatial data, which lies outside the user data.
    const int n = int(parts.size()) + 1;
    udid.clear();
    bytes(udid, "RPFIMG");
    udid.resize(11, '0');
    const int64_t loc_pos = base + 11;
    location_at = uint32_t(loc_pos);
    std::vector<uint8_t> loc;
    // Sections begin after the 14-byte location header and n records of 10 bytes; pos then
    // advances by each section's length.
    int64_t pos = loc_pos + 14 + 10 * n;
    uint64_t total = 0;
    be(loc, 14, 2);
    be(loc, 14, 4);
    be(loc, n, 2);
    be(loc, 10, 2);
    std::vector<uint8_t> recs;
    for (const Part& p : parts) {
      be(recs, p.id, 2);
      be(recs, p.data.size(), 4);
      be(recs, pos, 4);
      pos += int64_t(p.data.size());
      total += p.data.size();
    }
    // 64 * 64 codes of 12 bits make 6144 bytes per subframe, and a mask removes one of the 36.
    const uint64_t spatial_len = uint64_t(fr.mask ? 35 : 36) * 6144;
    be(recs, 140, 2);
    be(recs, spatial_len, 4);
    be(recs, spatial, 4);
    total += spatial_len;
    // A nonzero aggregate_error makes the declared total differ from the real sum.
    be(loc, total + fr.aggregate_error, 4);
    udid.insert(udid.end(), loc.begin(), loc.end());
    udid.insert(udid.end(), recs.begin(), recs.end());
    for (const Part& p : parts) udid.insert(udid.end(), p.data.begin(), p.data.end());
    char len[12];
    // Replaces the five placeholder digits after the tag with the payload length, which excludes
    // the 11-byte prefix.
    std::snprintf(len, sizeof len, "%05d", int(udid.size() - 11) % 100000);
    std::memcpy(udid.data() + 6, len, 5);
  };

  std::vector<uint8_t> spatial;
  for (int R = 0; R < 6; ++R)
    for (int C = 0; C < 6; ++C) {
      if (fr.mask && R == 1 && C == 2) continue;
      for (int kr = 0; kr < 64; ++kr)
        for (int i = 0; i < 64; i += 2) {
          // Packs two 12-bit codes into three bytes: 0xABC and 0xDEF become AB CD EF.
          const uint32_t a = frame_code(R, C, kr, i), b = frame_code(R, C, kr, i + 1);
          spatial.push_back(uint8_t(a >> 4));
          spatial.push_back(uint8_t(((a & 15) << 4) | (b >> 8)));
          spatial.push_back(uint8_t(b));
        }
    }

  Image im;
  im.rows = im.cols = 1536;
  im.bw = im.bh = 256;
  im.ic = "C4";
  im.comrat = "1.0 ";
  im.irep = fr.colour ? "RGB/LUT" : "MONO";
  im.icords = 'G';
  nitf_file f;
  nitf_image_subheader s;
  prepare(im, f, s);
  set(s.IID, fr.iid);
  set(s.bands[0].IREPBAND, fr.colour ? "LU" : "M");
  if (fr.colour) {
    // The band's own LUTs carry the colour table too.
    nitf_band& b = s.bands[0];
    b.NLUTS = 3;
    b.NELUT = fr.colours;
    // The band stores its tables one after another, unlike the interleaved entries in the colormap
    // section; the first three values of an entry must match in both.
    b.lut.resize(3 * std::size_t(fr.colours));
    for (int v = 0; v < fr.colours; ++v) {
      b.lut[v] = uint8_t(v);
      b.lut[fr.colours + v] = uint8_t(255 - v);
      b.lut[2 * fr.colours + v] = uint8_t(v * 3);
    }
  }
  // Two passes place the sections at the offsets the headers give them.
  int64_t base = 0, spatial_at = 0;
  // The first pass uses zero offsets just to learn the sizes. These stay the same, so the second
  // pass rewrites the file with correct offsets.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> udid;
    uint32_t location_at = 0;
    build(base, spatial_at, udid, location_at);
    std::vector<uint8_t> hdr;
    bytes(hdr, "RPFHDR");
    char len[6];
    // The length is whatever the test asks for, not the real size of the header.
    std::snprintf(len, sizeof len, "%05d", fr.header_length);
    bytes(hdr, len);
    // Only this flag changes with endian; the numbers around it are still written high byte first.
    hdr.push_back(uint8_t(fr.endian));
    be(hdr, 48, 2);
    bytes(hdr, "TEST0000.TL1");
    hdr.push_back('0');
    bytes(hdr, "MIL-C-89038    ");
    bytes(hdr, "19940101");
    hdr.push_back('U');
    bytes(hdr, "  ");
    bytes(hdr, "  ");
    be(hdr, location_at, 4);
    // The stored length includes the 3-character overflow field in front of the data, here and for
    // the image's user data.
    f.UDHDL = int(hdr.size()) + 3;
    f.UDHOFL = 0;
    f.udhd = hdr;
    s.UDIDL = int(udid.size()) + 3;
    s.UDOFL = 0;
    s.udid = udid;
    if (!write_file(path, f, s, spatial)) return false;
    spatial_at = f.HL + f.segments[0].subheader[0];
    // Steps back from the image data over the five subheader bytes behind the user data, then over
    // the user data itself, to reach its first byte.
    base = spatial_at - 5 - int64_t(udid.size());
  }
  return true;
}


// Returns the file's raw bytes. A file that cannot be opened gives an empty string, just like an
// empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace nitffix
