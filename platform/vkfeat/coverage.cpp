// Coverage record files (arc, lab, tic, bnd), their open-file handles, the
// point-coverage builder and the boundary/tic builder.
#include "vkfeat/coverage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "vkbase/run_outputs.h"
#include "vkfeat/internal.h"

using namespace vkfeat_detail;

namespace vkfeat_detail {

// The errno of the latest failed write, kept because calls such as ARCCLS and COVCLS have no
// status to return it in; FeatWriteError hands it out.
int g_write_error = 0;
// EIO stands in when errno is 0, so a recorded failure can't look like success.
void note_write_error() { g_write_error = errno != 0 ? errno : EIO; }

std::string upper(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters: toupper is undefined for negative values, which plain char
  // can hold for bytes above 127.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\0')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\0')) --b;
  return std::string(s.substr(a, b - a));
}

// Takes text that may be blank-padded to length or end earlier at a zero byte: "roads  " with
// length 7 gives "roads". A null pointer or a length of 0 or less gives an empty string, which the
// open routines refuse.
std::string field(const char* text, int length) {
  if (!text || length <= 0) return {};
  size_t n = 0;
  while (n < static_cast<size_t>(length) && text[n] != '\0') ++n;
  return trim(std::string_view(text, n));
}

bool read_all(const fs::path& p, std::vector<unsigned char>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  // An empty file is a success with no bytes; the header check in the parsers is what turns it
  // down.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_all(const fs::path& p, const std::vector<unsigned char>& data) {
  // Under a new name beside the file that no one can guess or plant a link
  // at; it takes the file's name when whole.
  std::string tmp;
  // Cleared so that note_write_error can't report an errno left over from some earlier call.
  errno = 0;
  std::FILE* out = output_open(p.string(), tmp, "wb");
  if (!out) return note_write_error(), false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
  // fclose stands first so the file is closed even after a short write. Its result counts too,
  // since buffered bytes may fail to reach the disk until then.
  ok = std::fclose(out) == 0 && ok;
  if (ok && output_commit(tmp)) return true;
  note_write_error();
  output_abandon(tmp);
  return false;
}

// Walks the record heads from end to end before accepting the file, so a wrong count, a cut record
// or trailing bytes are found here and not midway through reading. The items themselves are
// stepped over by size. On the way it notes the byte position of one record in kMarkEvery, from
// which read can start.
bool RecordReader::open(const fs::path& p) {
  in.reset(std::fopen(p.c_str(), "rb"));
  struct stat st {};
  if (!in || std::setvbuf(in.get(), nullptr, _IOFBF, 1 << 16) != 0 || fstat(fileno(in.get()), &st) != 0)
    return false;
  const uintmax_t size = static_cast<uintmax_t>(st.st_size);
  std::vector<unsigned char> buf(1 << 16);
  uintmax_t first = 0, filled = 0;  // the buffer holds bytes first..first+filled
  // The pointer returned is good until the next call, which may refill the buffer; a request that
  // runs past the end of the file gives null.
  auto bytes = [&](uintmax_t pos, size_t n) -> const unsigned char* {
    if (pos < first || pos + n > first + filled) {
      if (std::fseek(in.get(), static_cast<long>(pos), SEEK_SET) != 0) return nullptr;
      first = pos;
      filled = std::fread(buf.data(), 1, buf.size(), in.get());
      if (n > filled) return nullptr;
    }
    return buf.data() + (pos - first);
  };
  constexpr size_t kHead = 16;
  const unsigned char* h = size >= kHead ? bytes(0, kHead) : nullptr;
  int32_t n = 0;
  if (!h || !file_header_read(std::vector<unsigned char>(h, h + kHead), kind, n)) return false;
  uintmax_t pos = kHead;
  for (int32_t i = 0; i < n; ++i) {
    if (static_cast<size_t>(i) % kMarkEvery == 0) marks.push_back(static_cast<long>(pos));
    // pos stays at or below size, so the unsigned subtraction can't wrap. Below, the remaining
    // bytes are divided by the item size, as multiplying an unchecked count might overflow.
    if (size - pos < head_bytes || !(h = bytes(pos, head_bytes))) return false;
    int32_t m = get_i32(h + count_at);
    pos += head_bytes;
    if (m < 0 || (size - pos) / item_bytes < static_cast<uintmax_t>(m)) return false;
    pos += item_bytes * static_cast<uintmax_t>(m);
  }
  if (pos != size) return false;
  count = static_cast<size_t>(n);
  return seek(0, kHead);
}

// rec counts from 0. Reading in file order needs no seek, because at and offset already describe
// where the stream stands. The caller's two buffers are resized to fit the record and can be
// reused from call to call.
bool RecordReader::read(size_t rec, std::vector<unsigned char>& head, std::vector<unsigned char>& items) {
  if (rec >= count) return false;
  if (rec != at) {
    // From the nearer of the mark and the record the file stands at, step
    // over the record heads in a buffer read at a time, then seek once.
    size_t k = rec / kMarkEvery;
    size_t from = at;
    long pos = offset;
    // The mark is used when the target lies behind the stream, or when the mark is closer to the
    // target than the stream is.
    if (rec < at || at < k * kMarkEvery) {
      from = k * kMarkEvery;
      pos = marks[k];
    }
    long first = 0, filled = 0;
    for (; from < rec; ++from) {
      if (pos < first || pos + static_cast<long>(head_bytes) > first + filled) {
        first = pos;
        // pread leaves the stream's own position and buffer alone, so this skipping doesn't
        // disturb it; the one seek after the loop moves it.
        ssize_t got = pread(fileno(in.get()), skipping.data(), skipping.size(), first);
        if (got < static_cast<ssize_t>(head_bytes)) return false;
        filled = got;
      }
      const int32_t m = get_i32(skipping.data() + (pos - first) + count_at);
      if (m < 0) return false;
      pos += static_cast<long>(head_bytes + item_bytes * static_cast<size_t>(m));
    }
    if (!seek(rec, pos)) return false;
  }
  head.resize(head_bytes);
  if (std::fread(head.data(), 1, head_bytes, in.get()) != head_bytes) return false;
  const int32_t m = get_i32(head.data() + count_at);
  // open has checked the counts already, but the file may have changed on disk since, and a
  // negative one would become a huge size.
  if (m < 0) return false;
  items.resize(item_bytes * static_cast<size_t>(m));
  if (std::fread(items.data(), 1, items.size(), in.get()) != items.size()) return false;
  at = rec + 1;
  offset += static_cast<long>(head_bytes + items.size());
  return true;
}

// Moves the stream and the two fields describing it together; read relies on at and offset
// agreeing with the stream.
bool RecordReader::seek(size_t rec, long to) {
  if (std::fseek(in.get(), to, SEEK_SET) != 0) return false;
  at = rec;
  offset = to;
  return true;
}

}  // namespace vkfeat_detail

namespace {

// These values are stored in the file header, so changing one makes existing files unreadable.
enum Kind : int32_t { KIND_ARC = 1, KIND_LAB = 2, KIND_TIC = 3, KIND_BND = 4 };
constexpr char kMagic[8] = {'V', 'K', 'F', 'C', 'O', 'V', '1', '\0'};
constexpr size_t kHeader = 16;

const char* kind_file(int kind) {
  switch (kind) {
    case KIND_ARC: return "arc";
    case KIND_LAB: return "lab";
    case KIND_TIC: return "tic";
    default: return "bnd";
  }
}

// The error_code forms make a path that can't be examined count as no coverage instead of
// throwing.
bool is_coverage(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && fs::is_regular_file(dir / "covinfo", ec);
}

// Sixteen bytes: the magic at 0, the kind at 8 and the record count at 12. COVCLS writes the count
// in place at byte 12, so the two must change together.
std::vector<unsigned char> header(int kind, int32_t count) {
  std::vector<unsigned char> out(kMagic, kMagic + 8);
  put_i32(out, kind);
  put_i32(out, count);
  return out;
}

// Parse a record file's header; the record count, or nullopt when damaged.
std::optional<int32_t> parse_header(const std::vector<unsigned char>& data, int kind) {
  if (data.size() < kHeader || std::memcmp(data.data(), kMagic, 8) != 0) return std::nullopt;
  // A file of another kind under this name is refused, even when its size would fit.
  if (get_i32(data.data() + 8) != kind) return std::nullopt;
  int32_t n = get_i32(data.data() + 12);
  if (n < 0) return std::nullopt;
  return n;
}

// The 24-byte head of an arc record: its ids and point count.
void arc_head(const unsigned char* p, arcrec& a) {
  a.userid = get_i32(p);
  a.fnode = get_i32(p + 4);
  a.tnode = get_i32(p + 8);
  a.lpoly = get_i32(p + 12);
  a.rpoly = get_i32(p + 16);
  a.npts = get_i32(p + 20);
}

// An arc takes 24 bytes and 16 for each point, so one of 3 points takes 72. The sizes must use up
// the data exactly. When the result is false, arcs may hold the records read before the damage.
bool parse_arcs(const std::vector<unsigned char>& data, std::vector<arcrec>& arcs) {
  auto n = parse_header(data, KIND_ARC);
  if (!n) return false;
  size_t pos = kHeader;
  arcs.clear();
  for (int32_t i = 0; i < *n; ++i) {
    if (data.size() - pos < 24) return false;
    arcrec a;
    const unsigned char* p = data.data() + pos;
    arc_head(p, a);
    pos += 24;
    // Checked before the resize, so a damaged count can't ask for more memory than the file's own
    // size warrants.
    if (a.npts < 0 || (data.size() - pos) / 16 < static_cast<size_t>(a.npts)) return false;
    a.xy.resize(2 * static_cast<size_t>(a.npts));
    for (auto& v : a.xy) {
      v = get_f64(data.data() + pos);
      pos += 8;
    }
    arcs.push_back(std::move(a));
  }
  return pos == data.size();
}

// The head carries npts while the pairs come from xy, so xy must hold exactly 2 * npts values or
// the file won't parse again. ARCWT checks this; arcs_write leaves it to its caller.
std::vector<unsigned char> encode_arcs(const std::vector<arcrec>& arcs) {
  auto out = header(KIND_ARC, static_cast<int32_t>(arcs.size()));
  for (const auto& a : arcs) {
    for (int32_t w : {a.userid, a.fnode, a.tnode, a.lpoly, a.rpoly, a.npts}) put_i32(out, w);
    for (double v : a.xy) put_f64(out, v);
  }
  return out;
}

// Label and tic records share one 24-byte shape; label files whose labels
// carry boxes hold 56-byte records (the box after the point).
bool has_box(const labrec& l) {
  // Two forms mean no box: four zeros, or both corners on the label's own point, which is what
  // point_record fills in for 24-byte records.
  const double none[4] = {l.x, l.y, l.x, l.y};
  bool zero = true, same = true;
  for (int k = 0; k < 4; ++k) {
    zero = zero && l.box[k] == 0.0;
    same = same && l.box[k] == none[k];
  }
  return !zero && !same;
}

// Bytes a record of a label or tic file of `bytes` bytes holding `count`
// points: 24, 56 for labels with boxes, 0 when the size fits neither.
size_t point_size(uintmax_t bytes, uintmax_t count, int kind) {
  // Nothing in the header tells the two label shapes apart, so the size decides: 10 labels make
  // 256 bytes without boxes and 576 with them. With no records both come to 16 bytes, and 24 is
  // returned.
  return bytes == kHeader + 24 * count ? 24 : kind == KIND_LAB && bytes == kHeader + 56 * count ? 56 : 0;
}

void point_record(const unsigned char* p, size_t size, labrec& l) {
  l.userid = get_i32(p);
  l.polyid = get_i32(p + 4);
  l.x = get_f64(p + 8);
  l.y = get_f64(p + 16);
  // Without a stored box the label gets x, y, x, y, a box of no extent. has_box takes that for
  // none, so reading and rewriting a plain file keeps its 24-byte records.
  for (int k = 0; k < 4; ++k) l.box[k] = size == 56 ? get_f64(p + 24 + 8 * k) : (k % 2 ? l.y : l.x);
}

bool parse_points(const std::vector<unsigned char>& data, int kind, std::vector<labrec>& pts) {
  auto n = parse_header(data, kind);
  if (!n) return false;
  const size_t count = static_cast<size_t>(*n);
  const size_t size = point_size(data.size(), count, kind);
  if (!size) return false;
  pts.resize(count);
  // No bounds check is needed here, since point_size has matched the data's length to the count
  // exactly.
  for (size_t i = 0; i < count; ++i) point_record(data.data() + kHeader + size * i, size, pts[i]);
  return true;
}

// Hand each point of a label or tic file to `point`, a buffer of records
// at a time; false when the file cannot be read or is damaged.
template <typename Point>
bool scan_points(const fs::path& p, int kind, Point point) {
  std::unique_ptr<FILE, FileCloser> in(std::fopen(p.c_str(), "rb"));
  struct stat st {};
  std::vector<unsigned char> head(kHeader);
  if (!in || fstat(fileno(in.get()), &st) != 0 || std::fread(head.data(), 1, kHeader, in.get()) != kHeader)
    return false;
  auto n = parse_header(head, kind);
  if (!n) return false;
  const uintmax_t count = static_cast<uintmax_t>(*n), bytes = static_cast<uintmax_t>(st.st_size);
  const size_t size = point_size(bytes, count, kind);
  if (!size) return false;
  std::vector<unsigned char> buf(4096 * size);
  for (uintmax_t done = 0; done < count;) {
    const size_t k = static_cast<size_t>(std::min<uintmax_t>(4096, count - done));
    if (std::fread(buf.data(), size, k, in.get()) != k) return false;
    // Just the point at bytes 8 and 16 is passed on; a label's box plays no part, so it doesn't
    // widen the extent EXTCOV works out.
    for (size_t i = 0; i < k; ++i) point(get_f64(buf.data() + size * i + 8), get_f64(buf.data() + size * i + 16));
    done += k;
  }
  return true;
}

std::vector<unsigned char> encode_points(const std::vector<labrec>& pts, int kind) {
  auto out = header(kind, static_cast<int32_t>(pts.size()));
  // One label with a box turns the whole file to 56-byte records, because point_size expects a
  // single record size per file. The labels without one then get their own point as both corners.
  const bool boxes = kind == KIND_LAB && std::any_of(pts.begin(), pts.end(), has_box);
  for (const auto& l : pts) {
    put_i32(out, l.userid);
    put_i32(out, l.polyid);
    put_f64(out, l.x);
    put_f64(out, l.y);
    if (boxes)
      for (int k = 0; k < 4; ++k) put_f64(out, has_box(l) ? l.box[k] : (k % 2 ? l.y : l.x));
  }
  return out;
}

// Reads arcs of a file opened to read only, a record at a time.
struct ArcReader {
  // The kind, a head of 24 bytes, the point count at byte 20 of it, and 16 bytes a point; these
  // must agree with arc_head and encode_arcs.
  RecordReader records{KIND_ARC, 24, 20, 16};
  std::vector<unsigned char> head, points;
  size_t count = 0;

  bool open(const fs::path& p) {
    if (!records.open(p)) return false;
    count = records.count;
    return true;
  }
  bool read(size_t rec, arcrec& a) {
    if (!records.read(rec, head, points)) return false;
    arc_head(head.data(), a);
    // npts is the same word the record reader sized points by, so the loop below stays inside that
    // buffer.
    a.xy.resize(2 * static_cast<size_t>(a.npts));
    for (size_t k = 0; k < a.xy.size(); ++k) a.xy[k] = get_f64(points.data() + 8 * k);
    return true;
  }
};

// Reads labels of a file opened to read only, a block of records at a
// time: the file is checked whole by its size, never held whole.
struct LabReader {
  std::unique_ptr<FILE, FileCloser> in;
  size_t count = 0, size = 0;  // records and bytes a record (24, or 56 with boxes)
  std::vector<unsigned char> block;
  size_t first = 0, held = 0;  // the block holds records first..first+held

  // After a failure in is still set if the file did open, which is how open_file tells a damaged
  // file (-3) from one it can't open (-1).
  bool open(const fs::path& p) {
    in.reset(std::fopen(p.c_str(), "rb"));
    struct stat st {};
    std::vector<unsigned char> head(kHeader);
    if (!in || fstat(fileno(in.get()), &st) != 0 || pread(fileno(in.get()), head.data(), kHeader, 0) != kHeader)
      return false;
    auto n = parse_header(head, KIND_LAB);
    if (!n) return false;
    count = static_cast<size_t>(*n);
    size = point_size(static_cast<uintmax_t>(st.st_size), count, KIND_LAB);
    return size != 0;
  }
  bool read(size_t i, labrec& l) {
    if (i >= count) return false;
    // A miss loads up to 4096 records starting at i, which suits reading in rising order; stepping
    // backward out of the block loads a new one at each step.
    if (i < first || i >= first + held) {
      first = i;
      held = std::min<size_t>(4096, count - i);
      block.resize(held * size);
      if (pread(fileno(in.get()), block.data(), block.size(), static_cast<off_t>(kHeader + i * size)) !=
          static_cast<ssize_t>(block.size())) {
        // Drops the block, so that later calls don't take its half-filled contents for records.
        held = 0;
        return false;
      }
    }
    point_record(block.data() + (i - first) * size, size, l);
    return true;
  }
};

// One open handle. Its records are either held whole in a vector or, for arcs and labels opened in
// mode 1, fetched through a reader while the vectors stay empty; the count and record methods hide
// the difference. Tics are kept in labs. Changes are made in the vectors and reach the disk at
// close.
struct OpenFile {
  int kind = 0;
  int mode = 0;
  fs::path path;
  std::vector<arcrec> arcs;
  std::vector<labrec> labs;
  std::unique_ptr<ArcReader> reader;  // an arc file opened to read only
  std::unique_ptr<LabReader> labels;  // a label file opened to read only
  // It counts from 0, so it also equals the 1-based number of the record read last.
  size_t next = 0;  // index of the next record in file order
  bool dirty = false;

  size_t lab_count() const { return labels ? labels->count : labs.size(); }
  bool lab(size_t i, labrec& buf) { return record(labs, labels.get(), i, buf); }
  size_t arc_count() const { return reader ? reader->count : arcs.size(); }
  bool arc(size_t i, arcrec& buf) { return record(arcs, reader.get(), i, buf); }

 private:
  // Record i from the records held, or from the file's reader.
  template <class Record, class Reader>
  static bool record(const std::vector<Record>& held, Reader* from, size_t i, Record& buf) {
    if (from) return from->read(i, buf);
    // The index isn't checked here; callers compare it with the count first.
    buf = held[i];
    return true;
  }
};

std::array<std::unique_ptr<OpenFile>, VKFEAT_MAX_FILES>& files() {
  static std::array<std::unique_ptr<OpenFile>, VKFEAT_MAX_FILES> f;
  return f;
}

// A handle is its slot number plus 1, leaving 0 for none. The kind must match as well, so an arc
// handle passed to a label routine is treated as not open.
OpenFile* handle(int file, int kind) {
  if (file < 1 || file > VKFEAT_MAX_FILES) return nullptr;
  OpenFile* f = files()[file - 1].get();
  return f && f->kind == kind ? f : nullptr;
}

// The slot is filled and file set at the very end, so an early return leaves the table untouched
// and file at 0. Mode 1 reads, mode 2 starts a new file and mode 3 loads an existing one for
// changes.
void open_file(int kind, int& file, const char* cover, int length, int mode, int& status) {
  file = 0;
  fs::path dir = field(cover, length);
  if (mode < 1 || mode > 3) {
    status = -4;
    return;
  }
  if (dir.empty() || !is_coverage(dir)) {
    status = -1;
    return;
  }
  auto& tab = files();
  auto slot = std::find(tab.begin(), tab.end(), nullptr);
  if (slot == tab.end()) {
    status = -2;
    return;
  }
  auto f = std::make_unique<OpenFile>();
  f->kind = kind;
  f->mode = mode;
  f->path = dir / kind_file(kind);
  if (mode == 2) {
    // What the old file held isn't looked at, and it is replaced at close even if no record was
    // written.
    f->dirty = true;  // a new, empty file is written at close
  } else if (std::error_code ec; !fs::is_regular_file(f->path, ec)) {
    status = -1;
    return;
  } else if (kind == KIND_ARC && mode == 1) {
    f->reader = std::make_unique<ArcReader>();
    if (!f->reader->open(f->path)) {
      status = f->reader->records.opened() ? -3 : -1;
      return;
    }
  } else if (kind == KIND_LAB && mode == 1) {
    f->labels = std::make_unique<LabReader>();
    if (!f->labels->open(f->path)) {
      status = f->labels->in ? -3 : -1;
      return;
    }
  } else {
    // Files to be changed are loaded whole because close rewrites them whole; tic files come this
    // way even for reading.
    std::vector<unsigned char> data;
    if (!read_all(f->path, data)) {
      status = -1;
      return;
    }
    bool ok = kind == KIND_ARC ? parse_arcs(data, f->arcs) : parse_points(data, kind, f->labs);
    if (!ok) {
      status = -3;
      return;
    }
  }
  *slot = std::move(f);
  file = static_cast<int>(slot - tab.begin()) + 1;
  status = 0;
}

// The handle is freed whether or not the write succeeds, and a failure is reported through
// FeatWriteError, not to the caller.
void close_file(int file, int kind) {
  OpenFile* f = handle(file, kind);
  if (!f) return;
  if (f->dirty && f->mode != 1) {
    write_all(f->path, kind == KIND_ARC ? encode_arcs(f->arcs) : encode_points(f->labs, kind));
  }
  files()[file - 1].reset();
}

// The point coverage being built by COVCRE / PUTPNT / COVCLS: its label
// records go to a temporary file as they come (points carry no boxes, so
// each is 24 bytes), which takes the label file's name, with the count in
// its header, at the close.
struct Builder {
  bool active = false;
  fs::path dir;
  std::unique_ptr<FILE, FileCloser> out;
  int32_t count = 0;
  // Once set, PUTPNT stops writing and COVCLS gives up the label file instead of renaming it.
  bool failed = false;

  fs::path temporary() const { return dir / "lab.tmp"; }
  void drop() {
    if (!out) return;
    out.reset();
    std::error_code ec;
    fs::remove(temporary(), ec);
  }
};
// There is a single builder, so one coverage can be built at a time; a second COVCRE before COVCLS
// drops the labels gathered for the first.
Builder& builder() {
  static Builder b;
  return b;
}

bool write_covinfo(const fs::path& dir) {
  std::string line = "precision double\n";
  return write_all(dir / "covinfo", std::vector<unsigned char>(line.begin(), line.end()));
}

}  // namespace

void ARCOPN(int& file, const char* cover, int length, const int& mode, const int&, int& status) {
  open_file(KIND_ARC, file, cover, length, mode, status);
}

void ARCREC(const int& file, int& n) {
  OpenFile* f = handle(file, KIND_ARC);
  n = f ? static_cast<int>(f->arc_count()) : 0;
}

// Reads in file order and returns the record's 1-based number in rec. The position moves on
// success alone, so a failed read doesn't skip a record.
void ARCRD(const int& file, int& rec, arcrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_ARC);
  if (!f || f->next >= f->arc_count() || !f->arc(f->next, buf)) {
    status = -1;
    return;
  }
  rec = static_cast<int>(++f->next);
  status = 0;
}

void ARCRDR(const int& file, const int& rec, arcrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_ARC);
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->arc_count() || !f->arc(static_cast<size_t>(rec) - 1, buf)) {
    status = -1;
    return;
  }
  // Sequential reading goes on from here: after record 5 is read directly, ARCRD gives record 6.
  f->next = static_cast<size_t>(rec);
  status = 0;
}

// rec 0 or one past the last appends, and rec comes back as the new number; 1 up to the count
// replaces that record. A larger number is refused, so no gaps arise. The change stays in memory
// until ARCCLS.
void ARCWT(const int& file, int& rec, const arcrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_ARC);
  if (!f || f->mode == 1 || buf.npts < 0 || buf.xy.size() != 2 * static_cast<size_t>(buf.npts) ||
      rec < 0 || static_cast<size_t>(rec) > f->arcs.size() + 1) {
    status = -1;
    return;
  }
  if (rec == 0 || static_cast<size_t>(rec) == f->arcs.size() + 1) {
    f->arcs.push_back(buf);
    rec = static_cast<int>(f->arcs.size());
  } else {
    f->arcs[static_cast<size_t>(rec) - 1] = buf;
  }
  f->dirty = true;
  status = 0;
}

void ARCCLS(const int& file) { close_file(file, KIND_ARC); }

void LABOPN(int& file, const char* cover, int length, const int& mode, const int&, int& status) {
  open_file(KIND_LAB, file, cover, length, mode, status);
}

void LABREC(const int& file, int& n) {
  OpenFile* f = handle(file, KIND_LAB);
  n = f ? static_cast<int>(f->lab_count()) : 0;
}

// Works as ARCRD does, with a position of its own in each handle, which LABRDR also moves.
void LABRD(const int& file, int& rec, labrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_LAB);
  if (!f || f->next >= f->lab_count() || !f->lab(f->next, buf)) {
    status = -1;
    return;
  }
  rec = static_cast<int>(++f->next);
  status = 0;
}

void LABRDR(const int& file, const int& rec, labrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_LAB);
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->lab_count() || !f->lab(static_cast<size_t>(rec) - 1, buf)) {
    status = -1;
    return;
  }
  f->next = static_cast<size_t>(rec);
  status = 0;
}

// The numbering follows ARCWT: with 3 labels held, rec 0 or 4 appends, 2 replaces the second and 5
// is refused.
void LABWT(const int& file, int& rec, const labrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_LAB);
  if (!f || f->mode == 1 || rec < 0 || static_cast<size_t>(rec) > f->labs.size() + 1) {
    status = -1;
    return;
  }
  if (rec == 0 || static_cast<size_t>(rec) == f->labs.size() + 1) {
    f->labs.push_back(buf);
    rec = static_cast<int>(f->labs.size());
  } else {
    f->labs[static_cast<size_t>(rec) - 1] = buf;
  }
  f->dirty = true;
  status = 0;
}

void LABCLS(const int& file) { close_file(file, KIND_LAB); }

void TICOPN(int& file, const char* cover, int length, const int& mode, const int&, int& status) {
  // Modes other than 1 are passed on as 0, which open_file answers with -4: tics can't be changed
  // through a handle. EXTCOV and tics_write produce the file.
  open_file(KIND_TIC, file, cover, length, mode == 1 ? 1 : 0, status);
}

void TICREC(const int& file, int& n) {
  OpenFile* f = handle(file, KIND_TIC);
  n = f ? static_cast<int>(f->labs.size()) : 0;
}

void TICRDR(const int& file, const int& rec, ticrec& buf, int& status) {
  OpenFile* f = handle(file, KIND_TIC);
  if (!f || rec < 1 || static_cast<size_t>(rec) > f->labs.size()) {
    status = -1;
    return;
  }
  const labrec& t = f->labs[static_cast<size_t>(rec) - 1];
  buf = {t.userid, t.x, t.y};
  status = 0;
}

void TICCLS(const int& file) { close_file(file, KIND_TIC); }

namespace {
int len(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
template <class Open>
int open_twin(Open open, const char* cover, int mode, int kind) {
  // Handles start at 1 and the failure codes are negative, so one return value can carry both.
  int file = 0, status = 0;
  open(file, cover, len(cover), mode, kind, status);
  return status == 0 ? file : status;
}
}  // namespace

int arcopnC(const char* cover, int mode, int kind) { return open_twin(ARCOPN, cover, mode, kind); }
int arcrecC(int file) {
  int n = 0;
  ARCREC(file, n);
  return n;
}
int arcrdrC(int file, int rec, arcrec* buf) {
  int st = -1;
  if (buf) ARCRDR(file, rec, *buf, st);
  return st;
}
void arcclsC(int file) { ARCCLS(file); }

int labopnC(const char* cover, int mode, int kind) { return open_twin(LABOPN, cover, mode, kind); }
int labrecC(int file) {
  int n = 0;
  LABREC(file, n);
  return n;
}
int labrdrC(int file, int rec, labrec* buf) {
  int st = -1;
  if (buf) LABRDR(file, rec, *buf, st);
  return st;
}
void labclsC(int file) { LABCLS(file); }

int ticopnC(const char* cover, int mode, int kind) { return open_twin(TICOPN, cover, mode, kind); }
int ticrecC(int file) {
  int n = 0;
  TICREC(file, n);
  return n;
}
int ticrdrC(int file, int rec, ticrec* buf) {
  int st = -1;
  if (buf) TICRDR(file, rec, *buf, st);
  return st;
}
void ticclsC(int file) { TICCLS(file); }

int bndgetC(const char* cover, double* box) {
  int status = 0;
  BNDGET(cover, len(cover), box, status);
  return status;
}

void COVCRE(const char* cover, int length, int& status) {
  fs::path dir = field(cover, length);
  std::error_code ec;
  if (dir.empty() || fs::exists(dir, ec)) {
    status = -1;
    return;
  }
  output_begun(dir.string());
  // create_directory returns false for a directory that already exists, so one that appeared after
  // the check above is refused too.
  if (!fs::create_directory(dir, ec) || ec) {
    status = -1;
    return;
  }
  if (!write_covinfo(dir)) {
    fs::remove_all(dir, ec);  // the directory was made just now
    status = -1;
    return;
  }
  Builder& b = builder();
  // This must come before dir is changed, since drop builds the path of the temporary file from
  // it.
  b.drop();
  b.active = true;
  b.dir = dir;
  b.count = 0;
  b.out.reset(std::fopen(b.temporary().c_str(), "wb"));
  // The count is 0 for now; COVCLS fills in the real one once the points have been counted.
  const auto head = header(KIND_LAB, 0);
  // A label file that can't be started still leaves status at 0. The error is kept for
  // FeatWriteError, and the points that follow are counted but not written.
  b.failed = !b.out || std::fwrite(head.data(), 1, head.size(), b.out.get()) != head.size();
  if (b.failed) note_write_error();
  status = 0;
}

void PUTPNT(const int& id, const double* xy) {
  Builder& b = builder();
  if (!b.active || !xy) return;
  ++b.count;
  // Besides saving work, this keeps fwrite from being handed a null stream when the temporary file
  // couldn't be opened.
  if (b.failed) return;
  std::vector<unsigned char> rec;
  put_i32(rec, id);
  put_i32(rec, 0);
  put_f64(rec, xy[0]);
  put_f64(rec, xy[1]);
  b.failed = std::fwrite(rec.data(), 1, rec.size(), b.out.get()) != rec.size();
  if (b.failed) note_write_error();
}

void COVCLS(const char*, int) {
  Builder& b = builder();
  if (!b.active) return;
  b.active = false;
  std::vector<unsigned char> n;
  put_i32(n, b.count);
  // failed is tested first because the stream may be null then. Byte 12 is where the header holds
  // its count.
  if (b.failed || std::fseek(b.out.get(), 12, SEEK_SET) != 0 || std::fwrite(n.data(), 1, 4, b.out.get()) != 4 ||
      std::fclose(b.out.release()) != 0) {
    if (!b.failed) note_write_error();
    b.drop();
    return;
  }
  std::error_code ec;
  // The label file appears under its own name only now, with its count in place, so readers don't
  // see a partial one.
  fs::rename(b.temporary(), b.dir / "lab", ec);
  if (ec) {
    errno = ec.value();
    note_write_error();
    fs::remove(b.temporary(), ec);
  }
}

// Finds the extent of the arcs' points and the label points, then writes it to bnd and up to four
// of its corners to tic. A missing arc or lab file is passed over, but a damaged one stops the
// work with -3 before anything is written.
void EXTCOV(const char* cover, int length, const int& ntic, int& status) {
  fs::path dir = field(cover, length);
  if (!is_coverage(dir)) {
    status = -1;
    return;
  }
  if (ntic < 0 || ntic > 4) {
    status = -2;
    return;
  }
  // Starts inside out, so the first point sets both sides. If no point comes it stays that way,
  // which the test box[0] > box[2] further down detects and turns into zeros.
  double box[4] = {9.99e35, 9.99e35, -9.99e35, -9.99e35};
  auto widen = [&](double x, double y) {
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  };
  std::error_code ec;
  if (fs::exists(dir / "arc", ec)) {
    ArcReader arcs;
    arcrec a;
    bool ok = arcs.open(dir / "arc");
    for (size_t k = 0; ok && k < arcs.count; ++k) {
      ok = arcs.read(k, a);
      for (size_t i = 0; ok && i + 1 < a.xy.size(); i += 2) widen(a.xy[i], a.xy[i + 1]);
    }
    if (!ok) {
      status = -3;
      return;
    }
  }
  if (fs::exists(dir / "lab", ec) && !scan_points(dir / "lab", KIND_LAB, widen)) {
    status = -3;
    return;
  }
  if (box[0] > box[2]) box[0] = box[1] = box[2] = box[3] = 0.0;
  auto bnd = header(KIND_BND, 1);
  for (double v : box) put_f64(bnd, v);
  // Lower left, upper left, upper right, lower right. For a box of 0, 0, 10, 5 and ntic 3, the
  // tics are 1 at (0,0), 2 at (0,5) and 3 at (10,5).
  const double corners[4][2] = {{box[0], box[1]}, {box[0], box[3]}, {box[2], box[3]}, {box[2], box[1]}};
  std::vector<labrec> tics;
  for (int i = 0; i < ntic; ++i) {
    labrec t;
    t.userid = i + 1;
    t.x = corners[i][0];
    t.y = corners[i][1];
    tics.push_back(t);
  }
  if (!write_all(dir / "bnd", bnd) || !write_all(dir / "tic", encode_points(tics, KIND_TIC))) {
    status = -3;
    return;
  }
  status = 0;
}

void BNDGET(const char* cover, int length, double* box, int& status) {
  fs::path dir = field(cover, length);
  std::vector<unsigned char> data;
  auto n = read_all(dir / "bnd", data) ? parse_header(data, KIND_BND) : std::nullopt;
  // The file must hold one record of four doubles, 48 bytes with the header; otherwise box is left
  // as it was.
  if (!n || *n != 1 || data.size() != kHeader + 32) {
    status = -1;
    return;
  }
  for (int i = 0; i < 4; ++i) box[i] = get_f64(data.data() + kHeader + 8 * i);
  status = 0;
}

// An empty result is ambiguous by itself: status 0 means a file with no tics, -1 one that is
// missing or damaged.
std::vector<ticrec> tics_read(const char* cover, int length, int& status) {
  fs::path dir = field(cover, length);
  std::vector<unsigned char> data;
  std::vector<labrec> pts;
  std::vector<ticrec> out;
  if (!read_all(dir / "tic", data) || !parse_points(data, KIND_TIC, pts)) {
    status = -1;
    return out;
  }
  for (const auto& p : pts) out.push_back({p.userid, p.x, p.y});
  status = 0;
  return out;
}

void CTYPE(const char* cover, int length, int& type) {
  fs::path dir = field(cover, length);
  if (!is_coverage(dir)) {
    type = -1;
    return;
  }
  std::vector<unsigned char> data;
  // The result isn't tested: a covinfo that can't be read, or that lacks the word "single", gives
  // type 2.
  read_all(dir / "covinfo", data);
  std::string s(data.begin(), data.end());
  type = s.find("single") != std::string::npos ? 1 : 2;
}

// Internal helpers for the fixture tools: whole-file access to one kind.
namespace vkfeat_detail {

bool coverage_exists(const fs::path& dir) { return is_coverage(dir); }

// The precision goes into covinfo and nowhere else; the encoders here write coordinates as 64-bit
// reals for either setting.
bool coverage_create(const fs::path& dir, bool single) {
  std::error_code ec;
  if (fs::exists(dir, ec) || !fs::create_directory(dir, ec) || ec) return false;
  std::string line = single ? "precision single\n" : "precision double\n";
  return write_all(dir / "covinfo", std::vector<unsigned char>(line.begin(), line.end()));
}

bool arcs_write(const fs::path& dir, const std::vector<arcrec>& arcs) {
  return write_all(dir / "arc", encode_arcs(arcs));
}
bool arcs_read(const fs::path& dir, std::vector<arcrec>& arcs) {
  std::vector<unsigned char> data;
  return read_all(dir / "arc", data) && parse_arcs(data, arcs);
}
bool labs_write(const fs::path& dir, const std::vector<labrec>& labs) {
  return write_all(dir / "lab", encode_points(labs, KIND_LAB));
}
bool labs_read(const fs::path& dir, std::vector<labrec>& labs) {
  std::vector<unsigned char> data;
  return read_all(dir / "lab", data) && parse_points(data, KIND_LAB, labs);
}
// Tics pass through label records to share encode_points; being of the tic kind, they get 24-byte
// records without boxes.
bool tics_write(const fs::path& dir, const std::vector<ticrec>& tics) {
  std::vector<labrec> pts;
  for (const auto& t : tics) {
    labrec l;
    l.userid = t.id;
    l.x = t.x;
    l.y = t.y;
    pts.push_back(l);
  }
  return write_all(dir / "tic", encode_points(pts, KIND_TIC));
}
// The four values go out in the order given, which BNDGET returns unchanged; EXTCOV's order is low
// x, low y, high x, high y.
bool bnd_write(const fs::path& dir, const double* box) {
  auto bnd = header(KIND_BND, 1);
  for (int i = 0; i < 4; ++i) put_f64(bnd, box[i]);
  return write_all(dir / "bnd", bnd);
}

}  // namespace vkfeat_detail

// A later success doesn't clear the value, so call FeatWriteErrorReset before the writes to be
// judged and read this after the files are closed.
int FeatWriteError() { return vkfeat_detail::g_write_error; }
void FeatWriteErrorReset() { vkfeat_detail::g_write_error = 0; }
