// nitfdump FILE [--rows OUT] [--bands B1[,B2,B3]] [--rpf] [--rewrite OUT]
// Prints the file header and image subheader 0 of a NITF file as "NAME value"
// lines; --rows writes every row of image 0 (the selected planes, bytes or
// little-endian 16-bit samples) in row order, through the RPF frame with
// --rpf; --rewrite writes the headers back followed by the rest of the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/nitf/nitf.h"
#include "support/tool_usage.h"

namespace {

// Always returns 1, so a caller can report and leave in one statement. Messages go to stderr,
// which keeps stdout to the "NAME value" lines.
int fail(const std::string& message) {
  std::fprintf(stderr, "nitfdump: %s\n", message.c_str());
  return 1;
}

void line(const char* name, const std::string& value) { std::printf("%s %s\n", name, value.c_str()); }
void line(const char* name, const char* value) { line(name, std::string(value)); }
// Without this overload a char would promote to int and print as its code: 'U' would come out as
// 85.
void line(const char* name, char value) { line(name, std::string(1, value)); }
void line(const char* name, int64_t value) { line(name, std::to_string(value)); }
void line(const char* name, int value) { line(name, std::to_string(value)); }

void print_file_header(const nitf_file& f) {
  line("FHDR", f.FHDR);
  line("CLEVEL", f.CLEVEL);
  line("STYPE", f.STYPE);
  line("OSTAID", f.OSTAID);
  line("FDT", f.FDT);
  line("FTITLE", f.FTITLE);
  line("FSCLAS", f.FSCLAS);
  line("FSDWNG", f.FSDWNG);
  line("FSDEVT", f.FSDEVT);
  line("FSCOP", f.FSCOP);
  line("FSCPYS", f.FSCPYS);
  line("ONAME", f.ONAME);
  line("FL", f.FL);
  line("HL", f.HL);
  static const char* const counts[6] = {"NUMI", "NUMS", "NUML", "NUMT", "NUMDES", "NUMRES"};
  // The names must stay in the index order of f.segments. Index 0 is the image group, which the
  // loop below and main also rely on.
  for (int t = 0; t < 6; ++t) line(counts[t], f.segments[t].count);
  for (int i = 0; i < f.segments[0].count; ++i) {
    line("LISH", f.segments[0].subheader[i]);
    line("LI", f.segments[0].data[i]);
  }
  line("UDHDL", f.UDHDL);
  line("XHDL", f.XHDL);
}

void print_image_subheader(const nitf_image_subheader& s) {
  line("IM", s.IM);
  line("IID", s.IID);
  line("ITITLE", s.ITITLE);
  line("ISDWNG", s.ISDWNG);
  line("ISDEVT", s.ISDEVT);
  line("NROWS", s.NROWS);
  line("NCOLS", s.NCOLS);
  line("PVTYPE", s.PVTYPE);
  line("IREP", s.IREP);
  line("ICAT", s.ICAT);
  line("ABPP", s.ABPP);
  line("PJUST", s.PJUST);
  line("ICORDS", s.ICORDS);
  line("IGEOLO", s.IGEOLO);
  line("NICOM", s.NICOM);
  line("IC", s.IC);
  line("COMRAT", s.COMRAT);
  line("NBANDS", s.NBANDS);
  for (int b = 0; b < s.NBANDS; ++b) {
    line("IREPBAND", s.bands[b].IREPBAND);
    line("NLUTS", s.bands[b].NLUTS);
    line("NELUT", s.bands[b].NELUT);
  }
  line("ISYNC", s.ISYNC);
  line("IMODE", s.IMODE);
  line("NBPR", s.NBPR);
  line("NBPC", s.NBPC);
  line("NPPBH", s.NPPBH);
  line("NPPBV", s.NPPBV);
  line("NBPP", s.NBPP);
  line("IDLVL", s.IDLVL);
  line("IALVL", s.IALVL);
  line("ILOC", s.ILOC);
  line("IMAG", s.IMAG);
  line("UDIDL", s.UDIDL);
  line("IXSHDL", s.IXSHDL);
}

// Writes a file through a temporary name so a failed run leaves nothing.
class Output {
 public:
  // path_ is declared before temp_ and so initialised first; temp_ must read the member, because
  // the parameter has been moved from. The temporary sits beside the target, so the rename in keep
  // stays within one directory.
  explicit Output(std::string path) : path_(std::move(path)), temp_(path_ + ".partial") {
    // A failed open leaves fp_ null, so callers test fp() before writing.
    fp_ = std::fopen(temp_.c_str(), "wb");
  }
  ~Output() {
    if (fp_) std::fclose(fp_);
    if (!kept_) std::remove(temp_.c_str());
  }
  std::FILE* fp() { return fp_; }
  // Call this once, after the last write. fclose flushes what is still buffered, so a full disk
  // may show only here, and the rename waits for its success. fp_ is cleared in either case so the
  // destructor cannot close the stream twice.
  bool keep() {
    const bool ok = fp_ && std::fclose(fp_) == 0;
    fp_ = nullptr;
    if (!ok || std::rename(temp_.c_str(), path_.c_str()) != 0) return false;
    kept_ = true;
    return true;
  }
  const std::string& temp() const { return temp_; }

 private:
  std::string path_, temp_;
  std::FILE* fp_ = nullptr;
  bool kept_ = false;
};

// A raw file of a multi-block JPEG image, removed when done.
struct RawFile {
  // Empty until a file has really been created, so the destructor has nothing to remove after an
  // early failure.
  std::string path;
  std::FILE* fp = nullptr;
  ~RawFile() {
    if (fp) std::fclose(fp);
    if (!path.empty()) std::remove(path.c_str());
  }
};

int write_rows(const std::string& path, nitf_file& file, nitf_image_subheader& sub, const std::vector<int>& bands,
               const std::string& out) {
  // An image the row reader leaves out is named as the image driver names it.
  if (const std::string left_out = nitf_jpeg_left_out(&sub); !left_out.empty())
    return fail(path + " is " + left_out + ": not supported");
  // Checked before the sizes in the subheader are used to allocate the buffer and drive the loops.
  if (!nitf_geometry_ok(&sub)) return fail("image 0 has an unsound block geometry");
  int sel[3] = {0, 1, 2};
  int count = 1;
  if (!bands.empty()) {
    // sel holds three entries, so bands may not have more; main lets through only an empty list,
    // one band or three.
    count = int(bands.size());
    for (int k = 0; k < count; ++k) sel[k] = bands[k];
  } else if (sub.NBANDS == 3) {
    count = 3;
  }
  int planes = count;
  // Here one stored band of indices expands through its three lookup tables. count stays the
  // number of bands asked for, while planes is the number that comes out and sizes the buffer.
  if (sub.NBANDS == 1 && sub.bands[0].NLUTS == 3 && std::strncmp(sub.IREP, "RGB/LUT", 7) == 0)
    planes = 3;
  const int size = sub.NBPP <= 8 ? 1 : 2;
  // The cast comes first so the product is worked out in size_t. Three 8-bit planes of 1000
  // columns take 3000 bytes a row; one 11-bit band takes 2000.
  std::vector<uint8_t> buffer(std::size_t(planes) * sub.NCOLS * size);
  Output o(out);
  if (!o.fp()) return fail("cannot create " + out);
  RawFile raw;
  // Multi-block and masked JPEG images are decoded whole (masked ones find
  // their blocks through the mask table), as the image driver does.
  const bool multi_jpeg = (std::strncmp(sub.IC, "C3", 2) == 0 && (sub.NBPR > 1 || sub.NBPC > 1)) ||
                          std::strncmp(sub.IC, "M3", 2) == 0;
  // A C3 image of a single block, with NBPR and NBPC both 1, does not come this way and is read
  // row by row below.
  if (multi_jpeg) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nitfdump-XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X's in pattern, hence the
    // writable data(). The descriptor is closed at once because the decoder is given the path.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return fail("cannot create a raw file");
    close(fd);
    raw.path = pattern;
    // The same rb goes to the decoder and to the row reader, since both must agree on the layout
    // of the raw file.
    const int rb = count == 3 ? 3 : 1;
    if (nitf_jpeg_to_temp(&file, &sub, sel, rb, sub.NCOLS, raw.path.c_str()) != 0)
      return fail("cannot decode the JPEG blocks of image 0");
    raw.fp = std::fopen(raw.path.c_str(), "rb");
    if (!raw.fp) return fail("cannot read the raw file");
    for (int r = 0; r < sub.NROWS; ++r) {
      if (nitf_temp_read_row(raw.fp, rb, r, sub.NCOLS, count, buffer) != 0)
        return fail("cannot read row " + std::to_string(r));
      if (std::fwrite(buffer.data(), 1, buffer.size(), o.fp()) != buffer.size())
        return fail("cannot write " + out);
    }
  } else {
    for (int r = 0; r < sub.NROWS; ++r) {
      if (nitf_read_row(&file, &sub, sel, count, r, buffer) != 0) {
        nitf_jpeg_end(&sub);
        return fail("cannot read row " + std::to_string(r));
      }
      if (std::fwrite(buffer.data(), 1, buffer.size(), o.fp()) != buffer.size())
        return fail("cannot write " + out);
    }
    nitf_jpeg_end(&sub);
  }
  if (!o.keep()) return fail("cannot write " + out);
  return 0;
}

int write_rpf_rows(nitf_file& file, const std::vector<int>& bands, const std::string& out) {
  rpf_frame frame;
  if (rpf_frame_open(&file, &frame) != 0) return fail("not a readable RPF frame");
  // The empty test has to come before the look at colour_tables[0], which would otherwise index an
  // empty list.
  const bool grey = g_rpf_kind == 1 || frame.colour_tables.empty() ||
                    frame.colour_tables[0].element_length < 3;
  int sel[3] = {0, 1, 2};
  int count = grey ? 1 : 3;
  if (!bands.empty()) {
    count = int(bands.size());
    for (int k = 0; k < count; ++k) sel[k] = bands[k];
  }
  // A frame is 1536 by 1536 with one byte a sample, so a row of three planes is 4608 bytes.
  std::vector<uint8_t> buffer(std::size_t(count) * 1536);
  Output o(out);
  if (!o.fp()) return fail("cannot create " + out);
  // rc carries the first failure out of the loop, so the frame is freed before the error is
  // returned.
  int rc = 0;
  for (int r = 0; r < 1536 && rc == 0; ++r) {
    // An explicit --bands takes the RGB reader even for a grey frame, as that call is the one that
    // accepts a selection.
    rc = grey && bands.empty() ? rpf_read_gray_row(file.fp, &frame, r, buffer)
                               : rpf_read_rgb_row(file.fp, &frame, r, count, sel, buffer);
    if (rc == 0 && std::fwrite(buffer.data(), 1, buffer.size(), o.fp()) != buffer.size()) rc = -1;
  }
  rpf_frame_free(&frame);
  if (rc != 0) return fail("cannot decode the RPF frame");
  if (!o.keep()) return fail("cannot write " + out);
  return 0;
}

int rewrite(nitf_file& in, nitf_image_subheader& sub, const std::string& out) {
  Output o(out);
  if (!o.fp()) return fail("cannot create " + out);
  // The header writers take their stream from the struct, so a copy is pointed at the output while
  // in keeps the input stream for the copying below.
  nitf_file w = in;
  w.fp = o.fp();
  if (nitf_write_file_header(&w) != 0) return fail("cannot write the file header");
  // Copying resumes where the rewritten part ends in the input: after the file header, or after
  // image subheader 0 if there is one. With HL 388 and a 439-byte subheader directly behind it,
  // that is offset 827.
  int64_t rest = in.HL;
  if (in.segments[0].count > 0) {
    if (nitf_write_image_subheader(0, &w, &sub) != 0) return fail("cannot write image subheader 0");
    rest = nitf_segment_offset(1, 0, &in) + in.segments[0].subheader[0];
  }
  // Earlier reads, including those of --rows, have moved the input position, so it is set
  // explicitly.
  if (fseeko(in.fp, rest, SEEK_SET) != 0) return fail("cannot read the input");
  std::vector<char> chunk(1 << 16);
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), in.fp)) > 0)
    if (std::fwrite(chunk.data(), 1, n, o.fp()) != n) return fail("cannot write " + out);
  // fread returns 0 both at the end and on an error; only ferror tells a full copy from a broken
  // one.
  if (std::ferror(in.fp)) return fail("cannot read the input");
  if (!o.keep()) return fail("cannot write " + out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: nitfdump FILE [--rows OUT] [--bands B1[,B2,B3]] [--rpf] [--rewrite OUT]\n"
      "  prints the file header and image subheader 0; --rows writes the rows of image 0,\n"
      "  through the RPF frame with --rpf; --rewrite writes the headers back\n";
  tool_usage::help(argc, argv, usage);
  if (argc < 2 || argv[1][0] == '-') tool_usage::bad_line("nitfdump", "", usage);
  // The lambda has no return of its own and relies on bad_line not coming back; the int type lets
  // main write "return bad(...)".
  auto bad = [usage](const std::string& problem) -> int { tool_usage::bad_line("nitfdump", problem, usage); };
  std::string rows_out, rewrite_out;
  std::vector<int> bands;
  bool rpf = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--rows" || a == "--rewrite" || a == "--bands") && i + 1 >= argc)
      return bad(a + " needs a value");
    if (a == "--rows") {
      rows_out = argv[++i];
    } else if (a == "--rewrite") {
      rewrite_out = argv[++i];
    } else if (a == "--rpf") {
      rpf = true;
    } else if (a == "--bands") {
      const std::string list = argv[++i];
      std::size_t pos = 0;
      // The <= gives a trailing comma one more, empty item, which is then refused, as is an empty
      // list. For "2,1,0" the items start at 0, 2 and 4; the last finds no comma, so pos becomes 6
      // and the loop ends.
      while (pos <= list.size()) {
        const std::size_t comma = std::min(list.find(',', pos), list.size());
        const std::string item = list.substr(pos, comma - pos);
        char* end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        // *end refuses trailing text such as "1x". Bands count from 0, and a number too big for
        // long is clamped by strtol and fails the upper limit.
        if (item.empty() || *end || v < 0 || v > 8) return bad("bad band list " + list);
        bands.push_back(int(v));
        pos = comma + 1;
      }
      // Repeated --bands options add to the same list, so "--bands 1 --bands 2" makes two and is
      // refused.
      if (bands.size() != 1 && bands.size() != 3) return bad("give one band or three");
    } else {
      return bad("unknown option " + a);
    }
  }
  nitf_file file;
  if (nitf_open(argv[1], "rb", &file) != 0) {
    // Asked only once opening has failed, to give a more exact message when the file is of a later
    // version.
    if (const char* later = nitf_later_version(argv[1]))
      return fail(std::string(argv[1]) + " is " + later + ": not supported");
    return fail(std::string("cannot read NITF 2.0 file ") + argv[1] + ": cut short, damaged or not NITF");
  }
  nitf_image_subheader sub;
  const bool has_image = file.segments[0].count > 0;
  if (has_image && nitf_read_image_subheader(0, &file, &sub) != 0) {
    nitf_close(&file);
    return fail("cannot read image subheader 0");
  }
  // Printing waits until both headers have been read, so a bad subheader leaves no partial listing
  // on stdout.
  print_file_header(file);
  if (has_image) print_image_subheader(sub);
  int rc = 0;
  if (!rows_out.empty()) {
    if (!has_image) rc = fail("the file has no image");
    else rc = rpf ? write_rpf_rows(file, bands, rows_out) : write_rows(argv[1], file, sub, bands, rows_out);
  }
  // Both outputs may be asked for in one run, but a failure in the rows skips the rewrite. Without
  // an image, sub was never filled in, and rewrite leaves it alone because it tests the image
  // count itself.
  if (rc == 0 && !rewrite_out.empty()) rc = rewrite(file, sub, rewrite_out);
  if (has_image) nitf_image_subheader_free(&sub);
  nitf_close(&file);
  return rc;
}
