// NITF 2.0 file structure: the file header, image and data extension
// subheaders and image data mask tables, read and written field by field.
// The reader and the writer walk the same field lists (one template per
// record) so that their order can never drift apart; the few conditions in
// which they differ are asked of the walker.
#include "image/nitf/nitf.h"

#include <cstring>
#include <strings.h>

namespace {

// Fills the N - 1 usable characters with blanks and ends them with NUL, so a cleared FHDR[10]
// holds nine blanks. The array reference makes N the declared size; a plain pointer does not
// compile here.
template <std::size_t N>
void blank(char (&field)[N]) {
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
}

// Measures by seeking to the end and then puts the position back, so it can be called in the
// middle of a record. Returns -1 when any seek or tell fails, and callers have to treat that as no
// usable size.
int64_t file_size(std::FILE* fp) {
  const off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(fp);
  if (fseeko(fp, here, SEEK_SET) != 0) return -1;
  return end;
}

// Decimal value of a fixed-width digit field: leading blanks, then digits
// to the end of the field; -1 for anything else (no digits, a sign, a
// letter), which no field of the format may hold.
int64_t parse_number(const char* text, int width) {
  // Blanks may only lead: "  42" gives 42, while "42  " stops at the first trailing blank and
  // gives -1, as does an all-blank field. The widest field read through this has 12 digits, so v
  // cannot overflow.
  int i = 0;
  while (i < width && text[i] == ' ') ++i;
  if (i == width) return -1;
  int64_t v = 0;
  for (; i < width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Walker that fills a record from the stream's current position. Failure is sticky: once ok_ is
// false each field call returns without reading, so a walk can run on and be judged once at its
// end.
class Reader {
 public:
  static constexpr bool reading = true;
  static constexpr bool all = false;
  // The size is taken once, at construction, and bounds each later bytes() call. The stream
  // position is unchanged by it, so the caller seeks to the record before or after building the
  // Reader.
  explicit Reader(std::FILE* fp) : fp_(fp), size_(file_size(fp)) {}
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  template <std::size_t N>
  void text(char (&field)[N], int width) {
    if (!ok_) return;
    // The width has to leave room for the terminator: a char[10] takes at most 9 characters.
    // Blanks that pad the field in the file are kept in the string.
    if (width > static_cast<int>(N) - 1 || std::fread(field, 1, width, fp_) != std::size_t(width)) {
      ok_ = false;
      return;
    }
    field[width] = '\0';
  }
  void ch(char& c) {
    if (!ok_) return;
    const int v = std::fgetc(fp_);
    if (v == EOF) ok_ = false;
    else c = static_cast<char>(v);
  }
  // Reads width digits, which must fit digits[16], and checks the value against lo and hi.
  template <class T>
  void num(T& value, int width, int64_t lo = 0, int64_t hi = INT64_MAX) {
    if (!ok_) return;
    char digits[16];
    if (std::fread(digits, 1, width, fp_) != std::size_t(width)) {
      ok_ = false;
      return;
    }
    const int64_t v = parse_number(digits, width);
    if (v < 0 || v < lo || v > hi) ok_ = false;
    // The value is stored even when it was rejected, -1 for a malformed field. Code that uses a
    // number as a count or a condition must therefore test ok() first.
    value = static_cast<T>(v);
  }
  // Bytes read since the start of the record.
  int64_t consumed(int64_t start) const {
    const off_t here = ftello(fp_);
    // An unknown position counts as the largest possible length, so comparisons of the form
    // consumed <= limit fail instead of passing.
    return here < 0 ? INT64_MAX : here - start;
  }
  int64_t size() const { return size_; }
  // Bytes whose count comes from the file: never more than the file holds.
  void bytes(std::vector<uint8_t>& buffer, int64_t count) {
    if (!ok_) return;
    const off_t here = ftello(fp_);
    // Checked before the buffer is allocated, so a large length field cannot ask for more memory
    // than the rest of the file holds. With size 1000 and position 900, a count of 101 fails. A
    // negative count, such as UDIDL - 3 for a UDIDL of 2, fails here too.
    if (count < 0 || here < 0 || size_ < 0 || count > size_ - here) {
      ok_ = false;
      return;
    }
    buffer.assign(static_cast<std::size_t>(count), 0);
    if (count > 0 && std::fread(buffer.data(), 1, buffer.size(), fp_) != buffer.size()) ok_ = false;
  }
  // These three predicates decide whether an optional field is present in the file. The Reader
  // ignores case and the Writer does not, which is why the walks ask IO instead of comparing the
  // text themselves.
  static bool downgrade_event(const char* dwng) { return strncasecmp(dwng, "999998", 6) == 0; }
  static bool has_igeolo(char icords) { return icords != 'N' && icords != 'n'; }
  static bool has_comrat(const char* ic) {
    static const char* const coded[] = {"C0", "C1", "C2", "C3", "C4", "M0", "M3", "M4"};
    for (const char* c : coded)
      if (strncasecmp(ic, c, 2) == 0) return true;
    return false;
  }

 private:
  std::FILE* fp_;
  int64_t size_;
  bool ok_ = true;
};

// Text fields are left-justified and blank-filled to their width; numbers
// are zero-filled; anything that does not fit its field fails the write.
class Writer {
 public:
  static constexpr bool reading = false;
  static constexpr bool all = false;
  explicit Writer(std::FILE* fp) : fp_(fp) {}
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  template <std::size_t N>
  void text(char (&field)[N], int width) {
    if (!ok_) return;
    const std::size_t len = strnlen(field, N);
    // A length of N means that no terminator was found in the array. Text longer than the field is
    // refused, not cut. The padding buffer below limits width to 128; the widest field in the
    // walks is 80.
    if (len >= N || len > std::size_t(width)) {
      ok_ = false;
      return;
    }
    char out[128];
    std::memset(out, ' ', width);
    std::memcpy(out, field, len);
    put(out, width);
  }
  void ch(char& c) { put(&c, 1); }
  template <class T>
  void num(T& value, int width, int64_t lo = 0, int64_t hi = INT64_MAX) {
    if (!ok_) return;
    const int64_t v = value;
    if (v < 0 || v < lo || v > hi) {
      ok_ = false;
      return;
    }
    char out[32];
    const int n = std::snprintf(out, sizeof out, "%0*lld", width, static_cast<long long>(v));
    // The width given to snprintf is only a minimum, so a value with too many digits shows up as a
    // longer result: 1000 in a three-digit field yields n = 4 and fails, while 7 becomes "007".
    if (n != width) {
      ok_ = false;
      return;
    }
    put(out, width);
  }
  void bytes(std::vector<uint8_t>& buffer, int64_t count) {
    if (!ok_) return;
    // The buffer must already hold at least count bytes; only the first count are written, since
    // the length field in the record has gone out before them.
    if (count < 0 || int64_t(buffer.size()) < count) {
      ok_ = false;
      return;
    }
    put(buffer.data(), count);
  }
  static bool downgrade_event(const char* dwng) { return std::strncmp(dwng, "999998", 6) == 0; }
  static bool has_igeolo(char icords) { return icords != 'N'; }
  static bool has_comrat(const char* ic) {
    return std::strncmp(ic, "NC", 2) != 0 && std::strncmp(ic, "NM", 2) != 0;
  }

 private:
  void put(const void* data, int64_t count) {
    if (ok_ && count > 0 && std::fwrite(data, 1, count, fp_) != std::size_t(count)) ok_ = false;
  }
  std::FILE* fp_;
  bool ok_ = true;
};

// Visits every field, optional ones included, to give a record its blank state.
class Clearer {
 public:
  static constexpr bool reading = false;
  static constexpr bool all = true;
  bool ok() const { return true; }
  void fail() {}
  template <std::size_t N>
  void text(char (&field)[N], int) { blank(field); }
  void ch(char& c) { c = ' '; }
  template <class T>
  void num(T& value, int, int64_t = 0, int64_t = 0) { value = 0; }
  void bytes(std::vector<uint8_t>& buffer, int64_t) { buffer.clear(); }
  static bool downgrade_event(const char*) { return true; }
  static bool has_igeolo(char) { return true; }
  static bool has_comrat(const char*) { return true; }
};

// Digits of each subheader and data length, indexed like nitf_file::segments. An image entry thus
// takes 6 + 10 characters and a text entry 4 + 5.
constexpr int kSubheaderWidth[6] = {6, 4, 4, 4, 4, 4};
constexpr int kDataWidth[6] = {10, 6, 3, 5, 9, 7};

// Each optional field depends on one visited just before it, so the order of calls is the file
// layout. The io.ok() tests in front of such conditions keep a failed read from being taken as a
// real value.
template <class IO>
bool walk_file_header(IO& io, nitf_file& f) {
  io.text(f.FHDR, 9);
  // Only the Reader insists on the version; the Clearer has just blanked FHDR, and the Writer
  // emits what the caller put there.
  if (IO::reading && io.ok() && std::strcmp(f.FHDR, "NITF02.00") != 0) io.fail();
  io.num(f.CLEVEL, 2);
  io.text(f.STYPE, 4);
  io.text(f.OSTAID, 10);
  io.text(f.FDT, 14);
  io.text(f.FTITLE, 80);
  io.ch(f.FSCLAS);
  io.text(f.FSCODE, 40);
  io.text(f.FSCTLH, 40);
  io.text(f.FSREL, 40);
  io.text(f.FSCAUT, 20);
  io.text(f.FSCTLN, 20);
  io.text(f.FSDWNG, 6);
  if (io.ok() && IO::downgrade_event(f.FSDWNG)) io.text(f.FSDEVT, 40);
  io.num(f.FSCOP, 5);
  io.num(f.FSCPYS, 5);
  io.ch(f.ENCRYP);
  io.text(f.ONAME, 27);
  io.text(f.OPHONE, 18);
  io.num(f.FL, 12);
  io.num(f.HL, 6);
  for (int t = 0; t < 6 && io.ok(); ++t) {
    nitf_segment_table& s = f.segments[t];
    if (IO::all) {
      s = nitf_segment_table{};
      continue;
    }
    io.num(s.count, 3);
    // Must come before the tables are sized: a malformed count is stored as -1, which assign()
    // would take as a huge size.
    if (!io.ok()) break;
    if (IO::reading) {
      s.subheader.assign(s.count, 0);
      s.data.assign(s.count, 0);
    } else if (int(s.subheader.size()) < s.count || int(s.data.size()) < s.count) {
      io.fail();
      break;
    }
    for (int i = 0; i < s.count; ++i) {
      io.num(s.subheader[i], kSubheaderWidth[t]);
      io.num(s.data[i], kDataWidth[t]);
    }
  }
  io.num(f.UDHDL, 5);
  if (IO::all || (io.ok() && f.UDHDL != 0)) {
    io.num(f.UDHOFL, 3);
    // UDHDL counts the three digits of UDHOFL as well as the data: a UDHDL of 103 means 100 bytes
    // follow in udhd.
    if (IO::all || f.UDHDL > 3) io.bytes(f.udhd, f.UDHDL - 3);
  }
  io.num(f.XHDL, 5);
  if (IO::all || (io.ok() && f.XHDL > 0)) io.bytes(f.xhd, f.XHDL);
  return io.ok();
}

template <class IO>
bool walk_image_subheader(IO& io, nitf_image_subheader& s) {
  io.text(s.IM, 2);
  io.text(s.IID, 10);
  io.text(s.IDATIM, 14);
  io.text(s.TGTID, 17);
  io.text(s.ITITLE, 80);
  io.ch(s.ISCLAS);
  io.text(s.ISCODE, 40);
  io.text(s.ISCTLH, 40);
  io.text(s.ISREL, 40);
  io.text(s.ISCAUT, 20);
  io.text(s.ISCTLN, 20);
  io.text(s.ISDWNG, 6);
  if (io.ok() && IO::downgrade_event(s.ISDWNG)) io.text(s.ISDEVT, 40);
  io.ch(s.ENCRYP);
  io.text(s.ISORCE, 42);
  io.num(s.NROWS, 8);
  io.num(s.NCOLS, 8);
  io.text(s.PVTYPE, 3);
  io.text(s.IREP, 8);
  io.text(s.ICAT, 8);
  io.num(s.ABPP, 2);
  io.ch(s.PJUST);
  io.ch(s.ICORDS);
  if (io.ok() && IO::has_igeolo(s.ICORDS)) io.text(s.IGEOLO, 60);
  // The upper bound keeps the loop below inside ICOM[9]; the limit on NBANDS does the same for
  // bands[9].
  io.num(s.NICOM, 1, 0, 9);
  for (int i = 0; io.ok() && i < (IO::all ? 9 : s.NICOM); ++i) io.text(s.ICOM[i], 80);
  io.text(s.IC, 2);
  if (io.ok() && IO::has_comrat(s.IC)) io.text(s.COMRAT, 4);
  // An image read from a file needs at least one band, whereas the Writer accepts zero.
  io.num(s.NBANDS, 1, IO::reading ? 1 : 0, 9);
  for (int b = 0; io.ok() && b < (IO::all ? 9 : s.NBANDS); ++b) {
    nitf_band& band = s.bands[b];
    io.text(band.IREPBAND, 2);
    io.text(band.ISUBCAT, 6);
    io.ch(band.IFC);
    // ch() has just set a blank; this restores the default that nitf_band declares for IFC.
    if (IO::all) band.IFC = 'N';
    io.text(band.IMFLT, 3);
    io.num(band.NLUTS, 1, 0, 4);
    if (IO::all || (io.ok() && band.NLUTS > 0)) {
      io.num(band.NELUT, 5, 1, 65536);
      // All of a band's tables lie together: NLUTS 3 with NELUT 256 reads 768 bytes, with table 1
      // starting at byte 256. The product is widened to 64 bits before the size check in bytes().
      io.bytes(band.lut, int64_t(band.NLUTS) * band.NELUT);
    }
  }
  io.num(s.ISYNC, 1);
  io.ch(s.IMODE);
  io.num(s.NBPR, 4);
  io.num(s.NBPC, 4);
  io.num(s.NPPBH, 4);
  io.num(s.NPPBV, 4);
  io.num(s.NBPP, 2);
  io.num(s.IDLVL, 3);
  io.num(s.IALVL, 3);
  io.text(s.ILOC, 10);
  io.text(s.IMAG, 4);
  io.num(s.UDIDL, 5, 0, 99999);
  if (IO::all || (io.ok() && s.UDIDL > 0)) {
    io.num(s.UDOFL, 3);
    // As with the file header, the length includes the three overflow digits, but here a nonzero
    // UDIDL below 3 gives a negative count and fails the walk. The IXSHDL block follows the same
    // rule.
    io.bytes(s.udid, s.UDIDL - 3);
  }
  io.num(s.IXSHDL, 5, 0, 99999);
  if (IO::all || (io.ok() && s.IXSHDL > 0)) {
    io.num(s.IXSOFL, 3);
    io.bytes(s.ixshd, s.IXSHDL - 3);
  }
  return io.ok();
}

template <class IO>
bool walk_des_subheader(IO& io, nitf_des_subheader& d) {
  io.text(d.DE, 2);
  io.text(d.DESTAG, 25);
  io.num(d.DESVER, 2);
  io.ch(d.DESCLAS);
  io.text(d.DESCODE, 40);
  io.text(d.DESCTLH, 40);
  io.text(d.DESREL, 40);
  io.text(d.DESCAUT, 20);
  io.text(d.DESCTLN, 20);
  io.text(d.DESDWNG, 6);
  if (io.ok() && IO::downgrade_event(d.DESDWNG)) io.text(d.DESDEVT, 40);
  io.text(d.DESOFLW, 6);
  io.num(d.DESITEM, 3);
  io.num(d.DESSHL, 4);
  return io.ok();
}

// Refusing negative offsets lets callers pass the -1 of nitf_segment_offset straight in and get a
// failed seek.
bool seek(std::FILE* fp, int64_t offset) { return offset >= 0 && fseeko(fp, offset, SEEK_SET) == 0; }

// Reads a big-endian unsigned value of 1 to 4 bytes, whatever the host's byte order: bytes 01 02
// with size 2 give 258. On a short read value is left unchanged.
bool read_be(std::FILE* fp, uint32_t& value, int size) {
  uint8_t b[4];
  if (std::fread(b, 1, size, fp) != std::size_t(size)) return false;
  value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | b[i];
  return true;
}

}  // namespace

// The header's lengths must add up: the header read fits in HL, and HL with
// every segment's subheader and data fits in the file.
bool lengths_add_up(const Reader& io, const nitf_file& f) {
  // The header starts at offset 0, so the bytes consumed are its true length. A position that
  // could not be told comes back as INT64_MAX and fails here.
  if (f.HL <= 0 || io.consumed(0) > f.HL) return false;
  int64_t total = f.HL;
  for (const nitf_segment_table& s : f.segments)
    for (int i = 0; i < s.count; ++i) total += s.subheader[i] + s.data[i];
  return io.size() >= 0 && total <= io.size();
}

int nitf_read_file_header(nitf_file* file) {
  if (!file || !file->fp || !seek(file->fp, 0)) return -1;
  Reader io(file->fp);
  if (walk_file_header(io, *file) && lengths_add_up(io, *file)) return 0;
  // Dropping the tables sets each count to 0, so later subheader reads on this file are refused
  // instead of using lengths that did not add up.
  for (nitf_segment_table& s : file->segments) s = nitf_segment_table{};
  return -1;
}

int nitf_open(const char* path, const char* mode, nitf_file* file) {
  if (!path || !*path || !mode || !*mode || !file) return -1;
  Clearer clear;
  // Blanks the fields before opening, so a file opened for writing starts from a known state. The
  // old fp is overwritten without being closed, so pass a file that holds no open stream.
  walk_file_header(clear, *file);
  file->fp = std::fopen(path, mode);
  if (!file->fp) return -1;
  // Only the exact mode "rb" reads and checks the header. With another mode the caller fills in
  // the fields and segment tables itself.
  if (std::strcmp(mode, "rb") == 0 && nitf_read_file_header(file) != 0) {
    nitf_close(file);
    return -1;
  }
  return 0;
}

// A file without a stream counts as closed, so a second call returns 0. The stream pointer and
// tables are dropped even when fclose reports an error.
int nitf_close(nitf_file* file) {
  if (!file) return -1;
  if (!file->fp) return 0;
  const int rc = std::fclose(file->fp);
  file->fp = nullptr;
  for (nitf_segment_table& s : file->segments) s = nitf_segment_table{};
  file->udhd.clear();
  file->xhd.clear();
  return rc == 0 ? 0 : -1;
}

// Finds where subheader n of a segment type starts by adding the lengths of all that precedes it.
// The type is 1-based, 1 for images, and n is 0-based. With HL 400 and a first image of 500 + 1000
// bytes, image 1 starts at 1900. An n equal to count is accepted and gives the end of that type's
// segments.
int64_t nitf_segment_offset(int type, int n, const nitf_file* file) {
  if (!file || type < 1 || type > 6 || n < 0) return -1;
  int64_t offset = file->HL;
  for (int t = 0; t < type; ++t) {
    const nitf_segment_table& s = file->segments[t];
    const int upto = t == type - 1 ? n : s.count;
    if (upto > s.count) return -1;
    for (int i = 0; i < upto; ++i) offset += s.subheader[i] + s.data[i];
  }
  return offset;
}

void nitf_image_subheader_init(nitf_image_subheader* sub) {
  Clearer clear;
  walk_image_subheader(clear, *sub);
}

void nitf_image_subheader_free(nitf_image_subheader* sub) {
  for (nitf_band& b : sub->bands) b.lut = {};
  sub->udid = {};
  sub->ixshd = {};
}

int nitf_read_image_subheader(int n, nitf_file* file, nitf_image_subheader* sub) {
  if (!file || !sub || !file->fp) return -1;
  // Clearing first matters because the walk skips absent optional fields; without it a reused
  // record would keep, say, the COMRAT of the previous image. It also means sub is blanked even
  // when n is out of range.
  nitf_image_subheader_init(sub);
  if (n < 0 || n >= file->segments[0].count) return -1;
  const int64_t start = nitf_segment_offset(1, n, file);
  if (!seek(file->fp, start)) return -1;
  Reader io(file->fp);
  // The subheader must lie inside its LISH: the image data starts behind it.
  if (walk_image_subheader(io, *sub) && io.consumed(start) <= file->segments[0].subheader[n]) return 0;
  nitf_image_subheader_free(sub);
  return -1;
}

void nitf_des_subheader_init(nitf_des_subheader* des) {
  Clearer clear;
  walk_des_subheader(clear, *des);
  // The walk covers only the fixed fields, so the two byte vectors are cleared separately.
  des->fields.clear();
  des->data.clear();
}

void nitf_des_subheader_free(nitf_des_subheader* des) {
  des->fields = {};
  des->data = {};
}

int nitf_read_des_subheader(int n, nitf_file* file, nitf_des_subheader* des) {
  if (!file || !des || !file->fp) return -1;
  nitf_des_subheader_init(des);
  if (n < 0 || n >= file->segments[4].count) return -1;
  const int64_t start = nitf_segment_offset(5, n, file);
  if (!seek(file->fp, start)) return -1;
  Reader io(file->fp);
  if (walk_des_subheader(io, *des)) {
    if (des->DESSHL <= 0) return 0;
    io.bytes(des->fields, des->DESSHL);
    // The user fields must end within the recorded subheader length. Failing io here also turns
    // the data read below into a no-op, so one ok() test covers all three steps.
    if (io.consumed(start) > file->segments[4].subheader[n]) io.fail();
    io.bytes(des->data, file->segments[4].data[n]);
    if (io.ok()) return 0;
  }
  nitf_des_subheader_free(des);
  return -1;
}

int nitf_has_mask(const nitf_image_subheader* sub) {
  static const char* const masked[] = {"NM", "M0", "M3", "M4"};
  for (const char* m : masked)
    if (strncasecmp(sub->IC, m, 2) == 0) return 1;
  return 0;
}

void nitf_mask_table_init(nitf_mask_table* mask) { *mask = nitf_mask_table{}; }

void nitf_mask_table_free(const nitf_image_subheader*, nitf_mask_table* mask) {
  mask->pad_code = {};
  mask->block_offsets = {};
  mask->pad_offsets = {};
}

int nitf_read_mask_table(int n, nitf_file* file, const nitf_image_subheader* sub,
                         nitf_mask_table* mask) {
  if (!file || !file->fp || !mask || !sub) return -1;
  if (n < 0 || n >= file->segments[0].count) return -1;
  // An image without masks succeeds with the mask untouched, so the caller initialises it
  // beforehand.
  if (!nitf_has_mask(sub)) return 0;
  // The mask tables open the image's data, directly behind its subheader.
  if (!seek(file->fp, nitf_segment_offset(1, n, file) + file->segments[0].subheader[n])) return -1;
  uint32_t v[4];
  for (int i = 0; i < 4; ++i)
    if (!read_be(file->fp, v[i], i == 0 ? 4 : 2)) return -1;
  mask->IMDATOFF = v[0];
  mask->BMRLNTH = uint16_t(v[1]);
  mask->TMRLNTH = uint16_t(v[2]);
  mask->TPXCDLNTH = uint16_t(v[3]);
  // The pad code length is in bits and is rounded up to whole bytes: 12 bits take 2 bytes, and 0
  // leaves the vector empty.
  mask->pad_code.assign((mask->TPXCDLNTH + 7) / 8, 0);
  if (!mask->pad_code.empty() &&
      std::fread(mask->pad_code.data(), 1, mask->pad_code.size(), file->fp) != mask->pad_code.size())
    return -1;
  const int64_t blocks = int64_t(sub->NBPR) * sub->NBPC * sub->NBANDS;
  // Bounds the allocation by the file size before either table is sized. A file size of -1 also
  // fails here, since blocks is then at least 0.
  if (blocks < 0 || blocks > file_size(file->fp)) return -1;
  auto table = [&](std::vector<uint32_t>& out) {
    out.assign(std::size_t(blocks), 0);
    for (uint32_t& o : out)
      if (!read_be(file->fp, o, 4)) return false;
    return true;
  };
  // A record length of 0 means that the table is absent, and its vector is not touched. The order
  // is fixed, because the pad table is read from where the block table ended.
  if (mask->BMRLNTH != 0 && !table(mask->block_offsets)) return -1;
  if (mask->TMRLNTH != 0 && !table(mask->pad_offsets)) return -1;
  return 0;
}

int nitf_write_file_header(nitf_file* file) {
  if (!file || !file->fp || !seek(file->fp, 0)) return -1;
  Writer io(file->fp);
  return walk_file_header(io, *file) ? 0 : -1;
}

// The position comes from HL and the lengths in the segment tables, so these must be final before
// the call; changing them later would move where readers look for this subheader.
int nitf_write_image_subheader(int n, nitf_file* file, nitf_image_subheader* sub) {
  if (!file || !file->fp || !sub || n < 0 || n >= file->segments[0].count) return -1;
  if (!seek(file->fp, nitf_segment_offset(1, n, file))) return -1;
  Writer io(file->fp);
  return walk_image_subheader(io, *sub) ? 0 : -1;
}
