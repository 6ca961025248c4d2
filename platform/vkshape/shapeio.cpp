// Shape files through shapelib: opening, creating and deleting the three
// files of a shape file, reading and appending records, their attribute
// rows, and the checks a shape passes before it is written.
#include "vkshape/shapeio.h"

#include <fcntl.h>
#include <shapefil.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// Reads and writes shape files and their attribute tables on top of shapelib. ShapeFile_Open and
// ShapeFile_Create put a file into g_files under a new serial; shapes name their file by that
// serial, so one that outlives its file finds none instead of a stale pointer. Files opened to
// read take geometry through read_indexed and the buffered hooks, files opened to write through
// shapelib's calls. ShapeAttribute_Open must precede reading a shape if it is to have a row, whose
// values ShapeAttribute_GetColumn fetches on demand. Failure codes are positions in kMessages,
// counted from 1.
struct ShapeFile {
  SHPHandle shp = nullptr;
  DBFHandle dbf = nullptr;
  // 1 to read, 2 to read and write; ShapeFile_Open turns other numbers into 1.
  int mode = 1;
  // Can be true while mode is 1, since make_writable reopens the table alone.
  bool dbf_writable = false;
  int32_t serial = 0;
  int32_t shapeType = 0;
  std::string base;  // the name without ".shp"
  std::vector<ShapeColumnDef> columns;
  // Rows of a table opened for reading that the .dbf holds whole; a row
  // beyond them is cut off by the end of the file.
  int64_t whole_rows = INT64_MAX;
  // A file opened to read takes its .shx entries a block at a time, as its
  // records are read, and reads the records itself (shapelib is handed an
  // index of no entries, so that it never holds the whole index).
  int shx = -1;
  // Taken from the index header by open_index and valid only while shx is open; shape_count picks
  // the right source.
  int32_t records = 0;
  uint64_t shp_size = 0;
  std::vector<unsigned char> entries;  // the block of entries from entries_first
  // -1 while no block is held.
  int64_t entries_first = -1;
  std::vector<unsigned char> record_bytes;
  std::vector<int32_t> starts;  // the record last read: part starts and points
  std::vector<double> xy;
  // Closes the index descriptor alone; ShapeFile_Close closes the shapelib handles before it drops
  // the object.
  ~ShapeFile() {
    if (shx >= 0) ::close(shx);
  }
};

namespace {

// Files and shapes sit on the heap behind these owners, so pointers given to callers survive the
// growth of the vectors.
std::vector<std::unique_ptr<ShapeFile>> g_files;
std::vector<std::unique_ptr<Shape>> g_shapes;
int32_t g_serial = 0;
// Holds the code for calls that return a pointer and so cannot return one; opening or creating a
// file clears it first.
int g_error = 0;

// A message's place is its code less 1, so entries cannot be moved or dropped without changing the
// codes returned below.
const char* const kMessages[42] = {
    "File doesn't exist or wrong type or we don't have sufficient access.",
    "Writing wrong shape type to file.",
    "Shape attributes schmea doesn't match tables attribute schema.",
    "Hit end of file on read, more than one record past EOF on write.",
    "Malloc() failure.",
    "File probably not shape file.",
    "No write access to directory, bad path, disk full or quota exceeded.",
    "Deleted record found.",
    "Disk full or quota exceeded. Not currently returned, causes FATAL.",
    "Could not delete shape file.",
    "Shape file deleted, but not attribute table.",
    "Shape file new name already exists.",
    "An attribute table with the new name already exists.",
    "No write access or bad name.",
    "DBFILE or VFILE channels exhausted.",
    "dBASE file has bad header.",
    "The number of rows in the attribute table is != to the number of shapes.",
    "Attempting to open attribute table that is already been opened.",
    "Tried to create table for shape file opened read-only.",
    "Tried to create table for a non-empty shape file and no fillWithNil.",
    "Bad shape column definition.",
    "> 1023 columns or < 1 column.",
    "Value different type than column.",
    "Bad column number.",
    "Column value could not be converted into a number or a date.",
    "nPoints > maxPoints or a point with more than 1 point.",
    "nParts > maxParts or a point or multipoint shape with > 0 parts.",
    "Arc or Polygon with 0 parts.",
    "Negative number of points or parts.",
    "A part points beyond end of points.",
    "A polygon's ring has different 1st and last points.",
    "A shape type other than 0,1,3,5,8.",
    "Shape's bounds not match its points.",
    "A coordinate is outside of the acceptible range or contains an NaN.",
    "This shape has no attributes, but should.",
    "Attempting to write to a shape file which has an unopened attribute tab.",
    "A Polygon shape contains a collapsed (zero area) ring.",
    "Two rings in a polygon shape cross or overlap.",
    "An inner ring not in an outer ring.",
    "An outer ring is in an outer ring without an inner ring between.",
    "New file name violates 8.3 rules.",
    "Some error has been returned to shapeio by another module.",
};

// A file shapelib reads or writes. A file opened only to read is read
// through a buffer of its own with positioned reads: a seek just moves the
// position, and a read inside the buffer makes no system call. Files opened
// to write go through stdio; every write ends the buffers' validity, so a
// reader sees what the process wrote through another handle.
struct HookFile {
  std::FILE* fp = nullptr;  // opened to write
  int fd = -1;              // opened to read
  bool header_only = false;  // an index shown to shapelib with no entries
  uint64_t pos = 0;
  uint64_t start = 0;  // file offset of buf[0]
  size_t len = 0;      // valid bytes in buf
  // The value of g_write_generation when buf was filled; a different value now means the bytes may
  // be out of date.
  uint64_t generation = 0;
  std::vector<uint8_t> buf;
};

constexpr size_t kReadChunk = 1 << 16;
// Raised by each write, flush and close of a file opened to write, whichever file it was.
uint64_t g_write_generation = 0;
// Set by ShapeFile_Open around a single shapelib open; hook_open copies it into the file, so later
// changes do not affect files already open.
bool g_index_header_only = false;  // the .shx opened next is shown as its header alone
constexpr size_t kIndexHeader = 100;

HookFile* hook_file(SAFile f) { return reinterpret_cast<HookFile*>(f); }

SAFile hook_open(const char* name, const char* access) {
  // A w, an a or a plus sign in the access string sends the file through stdio; plain "rb" gets
  // the descriptor and buffer.
  const bool read_only = !std::strpbrk(access, "wa+");
  auto h = std::make_unique<HookFile>();
  if (read_only) {
    h->fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (h->fd < 0) return nullptr;
    const size_t n = std::strlen(name);
    h->header_only = g_index_header_only && n > 4 && strcasecmp(name + n - 4, ".shx") == 0;
  } else {
    h->fp = std::fopen(name, access);
    if (!h->fp) return nullptr;
  }
  // shapelib holds the object from here on, and hook_close takes it back and frees it.
  return reinterpret_cast<SAFile>(h.release());
}

// Fills the buffer from the position; false at the end or on an error.
bool hook_fill(HookFile& h) {
  h.buf.resize(kReadChunk);
  // Emptied first, so a failed read leaves no old bytes that could pass for current ones.
  h.len = 0;
  ssize_t got;
  do got = ::pread(h.fd, h.buf.data(), kReadChunk, static_cast<off_t>(h.pos));
  while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  h.start = h.pos;
  h.len = static_cast<size_t>(got);
  h.generation = g_write_generation;
  return true;
}

SAOffset hook_read(void* p, SAOffset size, SAOffset count, SAFile f) {
  HookFile& h = *hook_file(f);
  if (h.fp) return std::fread(p, size, count, h.fp);
  // The division keeps size * count from overflowing.
  if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  // Something was written since the buffer was filled; with len 0 the loop below reads from the
  // file again.
  if (h.generation != g_write_generation) h.len = 0;
  auto* out = static_cast<uint8_t*>(p);
  size_t want = size * count;
  if (h.header_only) {
    // The header, its file length (bytes 24 to 27, 16-bit words, big
    // endian) made that of the header alone.
    want = h.pos >= kIndexHeader ? 0 : std::min<size_t>(want, kIndexHeader - h.pos);
    const ssize_t got = want ? ::pread(h.fd, out, want, static_cast<off_t>(h.pos)) : 0;
    if (got <= 0) return 0;
    // The header's 100 bytes are 50 words, so byte 27 becomes 50 and bytes 24 to 26 become 0.
    // Bytes are picked by file position because a read may begin anywhere in the header.
    for (size_t i = 0; i < static_cast<size_t>(got); ++i)
      if (h.pos + i >= 24 && h.pos + i < 28) out[i] = h.pos + i == 27 ? kIndexHeader / 2 : 0;
    h.pos += static_cast<uint64_t>(got);
    return static_cast<size_t>(got) / size;
  }
  size_t done = 0;
  // A request can span buffers: with 65536 bytes held from offset 0 and the position at 65530, a
  // read of 10 copies 6, refills at 65536 and copies the other 4.
  while (done < want) {
    if (h.pos >= h.start && h.pos < h.start + h.len) {
      const size_t k = std::min<uint64_t>(want - done, h.start + h.len - h.pos);
      std::memcpy(out + done, h.buf.data() + (h.pos - h.start), k);
      done += k;
      h.pos += k;
    } else if (want - done >= kReadChunk) {
      // A read larger than the buffer goes straight into the caller's memory.
      const ssize_t got = ::pread(h.fd, out + done, want - done, static_cast<off_t>(h.pos));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
      h.pos += static_cast<uint64_t>(got);
    } else if (!hook_fill(h)) {
      break;
    }
  }
  // Counts whole items, as fread does, so a read cut off by the end of the file shows up as a
  // smaller count.
  return done / size;
}

SAOffset hook_write(void* p, SAOffset size, SAOffset count, SAFile f) {
  HookFile& h = *hook_file(f);
  if (!h.fp) return 0;
  // The data may still wait in stdio's buffer at this point, which is why flush and close raise
  // the number again.
  ++g_write_generation;
  return std::fwrite(p, size, count, h.fp);
}

SAOffset hook_seek(SAFile f, SAOffset offset, int whence) {
  HookFile& h = *hook_file(f);
  if (h.fp) return static_cast<SAOffset>(fseeko(h.fp, static_cast<off_t>(offset), whence));
  // Taken as signed, so that a step back from the position or from the end counts as negative.
  const auto delta = static_cast<int64_t>(offset);
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(h.pos);
  } else if (whence == SEEK_END) {
    struct stat st;
    if (::fstat(h.fd, &st) != 0) return static_cast<SAOffset>(-1);
    // A header-only index ends where its header ends, in agreement with what hook_read serves.
    base = h.header_only ? static_cast<int64_t>(kIndexHeader) : st.st_size;
  } else if (whence != SEEK_SET) {
    return static_cast<SAOffset>(-1);
  }
  // A target before the start is refused with the position unchanged; one past the end is
  // accepted, and reads there return nothing.
  if (base + delta < 0) return static_cast<SAOffset>(-1);
  h.pos = static_cast<uint64_t>(base + delta);
  return 0;
}

SAOffset hook_tell(SAFile f) {
  HookFile& h = *hook_file(f);
  return h.fp ? static_cast<SAOffset>(ftello(h.fp)) : static_cast<SAOffset>(h.pos);
}

int hook_flush(SAFile f) {
  HookFile& h = *hook_file(f);
  if (!h.fp) return 0;
  ++g_write_generation;
  return std::fflush(h.fp);
}

int hook_close(SAFile f) {
  // Takes ownership back from shapelib, so the object is freed on both ways out.
  std::unique_ptr<HookFile> h(hook_file(f));
  if (h->fp) {
    ++g_write_generation;
    return std::fclose(h->fp);
  }
  return ::close(h->fd);
}

// shapelib's file hooks, with its error reports kept quiet: every failure
// reaches the caller as a code.
SAHooks* hooks() {
  static SAHooks h = [] {
    SAHooks x;
    // The defaults come first, so hooks not replaced below keep shapelib's own versions.
    SASetupDefaultHooks(&x);
    x.FOpen = hook_open;
    x.FRead = hook_read;
    x.FWrite = hook_write;
    x.FSeek = hook_seek;
    x.FTell = hook_tell;
    x.FFlush = hook_flush;
    x.FClose = hook_close;
    x.Error = [](const char*) {};
    return x;
  }();
  return &h;
}

std::string base_of(const char* name) {
  std::string s = name ? name : "";
  // A name that is nothing but ".shp" is left whole, as there would be no base before it.
  if (s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, ".shp") == 0) s.resize(s.size() - 4);
  return s;
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One of the three files: the lower-case extension, or the upper-case one
// when only that file exists (names are taken as they are, case kept).
std::string part(const std::string& base, const char* ext) {
  std::string lower = base + "." + ext, upper = lower;
  // The shift is right for lower-case letters only, so ext has to be given in them.
  for (size_t i = base.size() + 1; i < upper.size(); ++i) upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
  return !is_file(lower) && is_file(upper) ? upper : lower;
}

// The kinds with heights or measures fold into their plain type, since only x and y are carried.
int base_type(int t) {
  switch (t) {
    case SHPT_POINT: case SHPT_POINTZ: case SHPT_POINTM: return SHAPE_TYPE_POINT;
    case SHPT_ARC: case SHPT_ARCZ: case SHPT_ARCM: return SHAPE_TYPE_ARC;
    case SHPT_POLYGON: case SHPT_POLYGONZ: case SHPT_POLYGONM: return SHAPE_TYPE_POLYGON;
    case SHPT_MULTIPOINT: case SHPT_MULTIPOINTZ: case SHPT_MULTIPOINTM: return SHAPE_TYPE_MULTIPOINT;
    default: return SHAPE_NULL;
  }
}

bool valid_type(int t) { return t == 0 || t == 1 || t == 3 || t == 5 || t == 8; }

// Null once the file has been closed, which callers must expect for a shape that outlives its
// file.
ShapeFile* file_of(int32_t serial) {
  for (auto& f : g_files)
    if (f->serial == serial) return f.get();
  return nullptr;
}

ShapeFile* adopt(std::unique_ptr<ShapeFile> f) {
  f->serial = ++g_serial;
  g_files.push_back(std::move(f));
  return g_files.back().get();
}

// Run after a table is opened or created; it replaces f.columns, so pointers into the old list end
// here.
void read_columns(ShapeFile& f) {
  f.columns.clear();
  const int n = DBFGetFieldCount(f.dbf);
  for (int i = 0; i < n; ++i) {
    ShapeColumnDef d{};
    int width = 0, decimals = 0;
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(f.dbf, i, name, &width, &decimals);
    // At most one byte less than the field is copied into a zeroed structure, so the name stays
    // terminated.
    std::memcpy(d.name, name, std::min(std::strlen(name), sizeof d.name - 1));
    d.type = DBFGetNativeFieldType(f.dbf, i);
    d.width = static_cast<uint8_t>(std::clamp(width, 0, 255));
    d.decimals = static_cast<uint8_t>(std::clamp(decimals, 0, 255));
    f.columns.push_back(d);
  }
}

// Column types outside the number and date letters, such as L, are handled as text.
char value_class(char column_type) {
  switch (column_type) {
    case 'N': case 'n': case 'F': case 'f': return 'N';
    case 'D': case 'd': return 'D';
    default: return 'C';
  }
}

ShapeValue nil_value(const ShapeColumnDef& d) {
  ShapeValue v;
  v.type = value_class(d.type);
  v.nil = 1;
  if (v.type == 'N') v.number = 0;
  return v;
}

// A date YYYYMMDD of the calendar; "00000000" and blanks are no date (nil
// 1), anything else is no date value at all (nil 2, which a reader reports).
void parse_date(const char* s, ShapeValue& v) {
  v.date = {0, 0, 0};
  v.nil = 1;
  if (!s || std::strspn(s, " ") == std::strlen(s) || std::strcmp(s, "00000000") == 0) return;
  // From here an early return reports a bad date; the last line clears the mark when all tests
  // have passed.
  v.nil = 2;
  if (std::strlen(s) < 8) return;
  for (int i = 0; i < 8; ++i)
    if (s[i] < '0' || s[i] > '9') return;
  int y = 0, m = 0, d = 0;
  std::sscanf(s, "%4d%2d%2d", &y, &m, &d);
  // February has 29 days here and the leap test settles the 29th: 19000229 is refused, as 1900
  // divides by 100 but not by 400, while 20000229 passes.
  static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m < 1 || m > 12 || d < 1 || d > days[m - 1] || (m == 2 && d == 29 && !leap)) return;
  v.date = {static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
  v.nil = 0;
}

// One value of a table row.
ShapeValue read_value(ShapeFile& f, int row, int column) {
  // Row and column count from 0 here, while records and columns count from 1 in the public calls.
  const ShapeColumnDef& d = f.columns[static_cast<size_t>(column)];
  ShapeValue v = nil_value(d);
  if (DBFIsAttributeNULL(f.dbf, row, column)) return v;
  v.nil = 0;
  if (v.type == 'N') {
    v.number = DBFReadDoubleAttribute(f.dbf, row, column);
  } else if (v.type == 'D') {
    parse_date(DBFReadStringAttribute(f.dbf, row, column), v);
  } else {
    const char* s = DBFReadStringAttribute(f.dbf, row, column);
    // A text longer than the field is cut and still terminated.
    std::snprintf(v.text, sizeof v.text, "%s", s ? s : "");
  }
  return v;
}

// Store one value into a table row; 0 or a code.
int write_value(ShapeFile& f, int row, int column, const ShapeValue& v) {
  const ShapeColumnDef& d = f.columns[static_cast<size_t>(column)];
  // A date of all zeros is stored as null, just like a nil value.
  const bool empty = v.nil || (v.type == 'D' && v.date.year == 0 && v.date.month == 0 && v.date.day == 0);
  if (empty) return DBFWriteNULLAttribute(f.dbf, row, column) ? 0 : 7;
  if (v.type == 'N') {
    // Code 25 is kept apart from 7 because ShapeFile_WriteSequential goes on after 25 and stops at
    // the others.
    if (!std::isfinite(v.number)) return 25;
    return DBFWriteDoubleAttribute(f.dbf, row, column, v.number) ? 0 : 25;
  }
  if (v.type == 'D') {
    char text[16];
    // The limits hold the text to the eight digits of a date column: year 12000 is written as
    // 9999, a negative year as 0000.
    std::snprintf(text, sizeof text, "%04d%02d%02d", std::clamp<int>(v.date.year, 0, 9999),
                  std::min<int>(v.date.month, 99), std::min<int>(v.date.day, 99));
    return DBFWriteAttributeDirectly(f.dbf, row, column, text) ? 0 : 7;
  }
  // A text longer than the column is cut to its width by the table.
  char text[256];
  std::snprintf(text, sizeof text, "%s", v.text);
  // A logical column stores one character, so the first of the text decides.
  if (d.type == 'L' || d.type == 'l') return DBFWriteLogicalAttribute(f.dbf, row, column, text[0]) ? 0 : 7;
  // shapelib answers false for a text it had to cut as well, so its answer does not decide the
  // code.
  DBFWriteStringAttribute(f.dbf, row, column, text);
  return 0;
}

// Reopen the attribute table for writing (values written through).
bool make_writable(ShapeFile& f) {
  if (f.dbf_writable) return true;
  // The handle in f.dbf is replaced here, so one copied before this call must not be used after
  // it.
  DBFClose(f.dbf);
  f.dbf = DBFOpenLL(part(f.base, "dbf").c_str(), "rb+", hooks());
  if (f.dbf) {
    f.dbf_writable = true;
    return true;
  }
  // Goes back to reading, so values can still be fetched; a later call will try to write again.
  f.dbf = DBFOpenLL(part(f.base, "dbf").c_str(), "rb", hooks());
  return false;
}

// The rows a .dbf holds whole: its size less the header, in whole records
// (the lengths from bytes 8 to 11 of its header).
int64_t whole_rows(const std::string& name) {
  struct stat st {};
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return 0;
  unsigned char h[12];
  const bool ok = std::fread(h, 1, sizeof h, f) == sizeof h && ::fstat(fileno(f), &st) == 0;
  std::fclose(f);
  if (!ok) return 0;
  // Both lengths have their low byte first. With header 97, record 20 and a file of 150 bytes,
  // (150 - 97) / 20 gives 2 rows; the third, 13 bytes long, is not counted.
  const int64_t header = h[8] | h[9] << 8, record = h[10] | h[11] << 8;
  // A record length of 0 would divide by zero below.
  if (record <= 0 || st.st_size < header) return 0;
  return (static_cast<int64_t>(st.st_size) - header) / record;
}

// The attribute row of a record is in the file whole (always when there is
// no table or it is open for writing).
bool row_whole(const ShapeFile& f, int record) { return !f.dbf || record <= f.whole_rows; }

// Clears the loaded marks, so the row's old values count for nothing until
// ShapeAttribute_GetColumn fetches new ones.
void fit_row(Shape& s, size_t n) {
  s.row.resize(n);
  s.loaded.assign(n, 0);
}

// Twice the signed area of the triangle a, b, c: positive when c lies to the left of the way from
// a to b, 0 when the three are in line. For (0,0), (2,0), (1,1) it is 2.
double cross(const double* a, const double* b, const double* c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Compares boxes only, so it answers rightly just for a p already known to be in line with a and
// b.
bool on_segment(const double* a, const double* b, const double* p) {
  return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
         p[1] <= std::max(a[1], b[1]);
}

// Segments that cross or overlap; touching at a single shared vertex does
// not count.
bool segments_meet(const double* a, const double* b, const double* c, const double* d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  // Each segment has its ends strictly on opposite sides of the other, a plain crossing.
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && d2 == 0) {  // collinear: overlap of more than one point
    // The overlap is measured along x, or along y for a vertical segment. (0,0)-(4,0) and
    // (3,0)-(6,0) give lo 3 and hi 4 and meet; with (4,0)-(6,0) both are 4, a shared end that does
    // not count.
    const bool xs = a[0] != b[0];
    const int k = xs ? 0 : 1;
    const double lo = std::max(std::min(a[k], b[k]), std::min(c[k], d[k]));
    const double hi = std::min(std::max(a[k], b[k]), std::max(c[k], d[k]));
    return hi > lo;
  }
  auto touch = [](const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1]; };
  // Has to come before the tests below, which a shared vertex would also satisfy.
  if (touch(a, c) || touch(a, d) || touch(b, c) || touch(b, d)) return false;
  // What remains is an end of one segment resting on the other away from its ends, and that counts
  // as meeting.
  return (d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) ||
         (d3 == 0 && on_segment(a, b, c)) || (d4 == 0 && on_segment(a, b, d));
}

// Relies on Shape_Verify having checked that the parts ascend and that the rings are closed.
int ring_checks(const Shape& s) {
  struct ring {
    int from, to;  // point indexes, to exclusive
    double box[4];
  };
  std::vector<ring> rings;
  for (int p = 0; p < s.nParts; ++p) {
    // A ring ends where the next part starts, the last one at the shape's last point. The box
    // starts inverted, so the first point sets all four sides.
    ring r{s.parts[static_cast<size_t>(p)], p + 1 < s.nParts ? s.parts[static_cast<size_t>(p) + 1] : s.nPoints,
           {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    double area = 0;
    for (int i = r.from; i < r.to; ++i) {
      const double* a = &s.points[2 * static_cast<size_t>(i)];
      r.box[0] = std::min(r.box[0], a[0]), r.box[1] = std::min(r.box[1], a[1]);
      r.box[2] = std::max(r.box[2], a[0]), r.box[3] = std::max(r.box[3], a[1]);
      if (i + 1 < r.to) {
        const double* b = a + 2;
        // Adds up twice the signed area; only its being 0 matters here. The square (0,0), (0,1),
        // (1,1), (1,0), (0,0) gives -2.
        area += a[0] * b[1] - b[0] * a[1];
      }
    }
    // A closed triangle has four points, its first one repeated, so fewer cannot enclose an area.
    if (r.to - r.from < 4 || area == 0) return 37;
    rings.push_back(r);
  }
  // Takes each pair of rings once and does not test a ring against itself; a hole lying wholly
  // inside its outer ring passes.
  for (size_t i = 0; i < rings.size(); ++i)
    for (size_t j = i + 1; j < rings.size(); ++j) {
      const ring &a = rings[i], &b = rings[j];
      // Rings whose boxes lie apart cannot meet, which spares comparing all their segments; boxes
      // that merely touch are still compared.
      if (a.box[2] < b.box[0] || b.box[2] < a.box[0] || a.box[3] < b.box[1] || b.box[3] < a.box[1]) continue;
      for (int p = a.from; p + 1 < a.to; ++p)
        for (int q = b.from; q + 1 < b.to; ++q)
          if (segments_meet(&s.points[2 * static_cast<size_t>(p)], &s.points[2 * static_cast<size_t>(p) + 2],
                            &s.points[2 * static_cast<size_t>(q)], &s.points[2 * static_cast<size_t>(q) + 2]))
            return 38;
    }
  return 0;
}

// The format mixes byte orders: file lengths, offsets and record headers come high byte first, the
// contents of a record low byte first.
uint32_t big32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
int32_t little32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
double little64(const unsigned char* p) {
  uint64_t u = 0;
  // Starts at the highest byte, so the result does not depend on the host's byte order.
  for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Goes on after short reads and interruptions; false means an error or the end of the file before
// n bytes.
bool pread_all(int fd, void* out, size_t n, uint64_t at) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got, n -= static_cast<size_t>(got), at += static_cast<uint64_t>(got);
  }
  return true;
}

// Open the index of a file opened to read: its entry count from its
// header's file length, as shapelib takes it; false when it is damaged.
bool open_index(ShapeFile& f) {
  const std::string name = part(f.base, "shx");
  // On a false return an opened descriptor stays in f and is closed with it.
  f.shx = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {}, shp {};
  unsigned char head[kIndexHeader];
  // The .shp must have been opened through hook_open for reading, or it has no descriptor to
  // measure.
  const int shp_fd = hook_file(f.shp->fpSHP)->fd;
  if (f.shx < 0 || ::fstat(f.shx, &st) != 0 || ::fstat(shp_fd, &shp) != 0 || !pread_all(f.shx, head, sizeof head, 0))
    return false;
  // The header counts 16-bit words: three entries make 62 words or 124 bytes, and (124 - 100) / 8
  // is 3 again.
  const uint64_t length = 2 * static_cast<uint64_t>(big32(head + 24));
  // A length beyond the file's real size means a truncated index; the last limit keeps the count
  // well within 32 bits.
  if (length < kIndexHeader || length > static_cast<uint64_t>(st.st_size) || (length - kIndexHeader) / 8 > 256000000)
    return false;
  f.records = static_cast<int32_t>((length - kIndexHeader) / 8);
  f.shp_size = static_cast<uint64_t>(shp.st_size);
  return true;
}

int32_t shape_count(ShapeFile& f) {
  // shapelib saw an index without entries for such a file, so its own count would be 0.
  if (f.shx >= 0) return f.records;
  int n = 0;
  SHPGetInfo(f.shp, &n, nullptr, nullptr, nullptr);
  return n;
}

// Record `k` (from 0) of a file read by its own index: the shape's type,
// box, part starts and points, checked as shapelib checks them; 0, or 6
// when the record cannot be read or makes no sense.
int read_indexed(ShapeFile& f, int k, int& type, double* box, std::vector<int32_t>& parts, std::vector<double>& xy) {
  constexpr int64_t kEntries = 512;  // entries a block (4 KB)
  // Neighbouring records share a block, so reading in order fetches the index once in 512 records.
  // Record 1300 falls in the block from 1024, and with 1400 records that block has 376 entries.
  if (f.entries_first < 0 || k < f.entries_first || k >= f.entries_first + static_cast<int64_t>(f.entries.size() / 8)) {
    const int64_t first = k / kEntries * kEntries;
    const size_t n = static_cast<size_t>(std::min<int64_t>(kEntries, f.records - first));
    f.entries.resize(8 * n);
    if (!pread_all(f.shx, f.entries.data(), f.entries.size(), kIndexHeader + 8 * static_cast<uint64_t>(first))) {
      // The buffer has already been overwritten, so it must not pass for the block held before.
      f.entries_first = -1;
      return 6;
    }
    f.entries_first = first;
  }
  const unsigned char* e = f.entries.data() + 8 * static_cast<size_t>(k - f.entries_first);
  // The entry gives where the record starts; the record's own header gives
  // its length (an index written with other lengths is read as its readers
  // read it), which must lie within the file.
  const uint64_t offset = 2 * static_cast<uint64_t>(big32(e));
  unsigned char head[8];
  // Goes through the hooks on shapelib's own file object, so records lying close together are
  // served from one buffer.
  if (offset < kIndexHeader || offset + 8 > f.shp_size || hook_seek(f.shp->fpSHP, offset, SEEK_SET) != 0 ||
      hook_read(head, 1, sizeof head, f.shp->fpSHP) != sizeof head)
    return 6;
  const uint64_t length = 2 * static_cast<uint64_t>(big32(head + 4));
  // Tested before the buffer is sized, so a damaged length cannot ask for more memory than the
  // file has bytes.
  if (length < 4 || offset + 8 + length > f.shp_size) return 6;
  f.record_bytes.resize(static_cast<size_t>(length));
  if (hook_read(f.record_bytes.data(), 1, length, f.shp->fpSHP) != length) return 6;
  const unsigned char* c = f.record_bytes.data();
  const int t = little32(c);
  type = base_type(t);
  parts.clear();
  xy.clear();
  std::fill(box, box + 4, 0.0);
  if (type == SHAPE_NULL) return 0;  // a null shape, or a type without points here (as a multipatch)
  if (type == SHAPE_TYPE_POINT) {
    // 4 bytes of type and two 8-byte coordinates.
    if (length < 20) return 6;
    xy = {little64(c + 4), little64(c + 12)};
    box[0] = box[2] = xy[0], box[1] = box[3] = xy[1];
    return 0;
  }
  if (length < 40) return 6;
  for (int i = 0; i < 4; ++i) box[i] = little64(c + 4 + 8 * i);
  const bool multi = type == SHAPE_TYPE_MULTIPOINT;
  // A multipoint has its point count at byte 36 and its points from 40. Arcs and polygons have the
  // part count at 36, the point count at 40 and the part starts from 44, so a polygon of 1 part
  // and 5 points takes 44 + 4 + 80 = 128 bytes.
  const int64_t nparts = multi ? 0 : little32(c + 36), npoints = little32(c + (multi ? 36 : 40));
  const uint64_t at = multi ? 40 : 44;
  if ((!multi && length < 44) || nparts < 0 || npoints < 0 || nparts > 10000000 || npoints > 50000000 ||
      at + 4 * static_cast<uint64_t>(nparts) + 16 * static_cast<uint64_t>(npoints) > length)
    return 6;
  parts.resize(static_cast<size_t>(nparts));
  for (int64_t i = 0; i < nparts; ++i) {
    const int32_t start = little32(c + at + 4 * i);
    // Starts must climb and, where there are points, lie below their number, so no part is empty
    // or runs backwards.
    if (start < 0 || (start >= npoints && npoints > 0) || (i > 0 && start <= parts[static_cast<size_t>(i) - 1]))
      return 6;
    parts[static_cast<size_t>(i)] = start;
  }
  const unsigned char* p = c + at + 4 * static_cast<uint64_t>(nparts);
  xy.resize(2 * static_cast<size_t>(npoints));
  for (size_t i = 0; i < xy.size(); ++i) xy[i] = little64(p + 8 * i);
  return 0;
}

}  // namespace

// The argument plays no part: one code serves all files.
int ShapeFile_ErrorCode(int) { return g_error; }

const char* ShapeIO_Message(int code) { return code >= 1 && code <= 42 ? kMessages[code - 1] : ""; }

// With what 1 the question is about the attribute table, otherwise about the .shp and .shx, which
// must both be there.
int ShapeFile_Exists(const char* name, int what) {
  const std::string base = base_of(name);
  if (what == 1) return is_file(part(base, "dbf")) ? 1 : 0;
  return is_file(part(base, "shp")) && is_file(part(base, "shx")) ? 1 : 0;
}

ShapeFile* ShapeFile_Open(const char* name, int mode) {
  g_error = 0;
  auto f = std::make_unique<ShapeFile>();
  f->base = base_of(name);
  f->mode = mode == 2 ? 2 : 1;
  if (!ShapeFile_Exists(name, 0)) {
    g_error = 1;
    return nullptr;
  }
  // To read, shapelib is shown the index's header alone; the entries are
  // read here as they are needed.
  g_index_header_only = f->mode == 1;
  f->shp = SHPOpenLL(part(f->base, "shp").c_str(), f->mode == 2 ? "rb+" : "rb", hooks());
  // Reset at once, so an index opened later for writing or by other code is shown whole.
  g_index_header_only = false;
  if (f->shp && f->mode == 1 && !open_index(*f)) {
    // The destructor does not close shapelib's handle, so it is done here.
    SHPClose(f->shp);
    f->shp = nullptr;
  }
  if (!f->shp) {
    g_error = mode == 2 ? 14 : 6;
    return nullptr;
  }
  // Records are copied out at once, so shapelib may reuse one object.
  SHPSetFastModeReadObject(f->shp, 1);
  int n = 0, type = 0;
  double lo[4], hi[4];
  SHPGetInfo(f->shp, &n, &type, lo, hi);
  f->shapeType = base_type(type);
  return adopt(std::move(f));
}

ShapeFile* ShapeFile_Create(const char* name, int shapeType) {
  g_error = 0;
  if (shapeType != 1 && shapeType != 3 && shapeType != 5 && shapeType != 8) {
    g_error = 32;
    return nullptr;
  }
  auto f = std::make_unique<ShapeFile>();
  f->base = base_of(name);
  f->mode = 2;
  f->shapeType = shapeType;
  // This makes the geometry files alone; the table comes from ShapeAttribute_Create.
  f->shp = SHPCreateLL((f->base + ".shp").c_str(), shapeType, hooks());
  if (!f->shp) {
    g_error = 7;
    return nullptr;
  }
  return adopt(std::move(f));
}

// Mode 2 removes the attribute table alone. A table that is not there counts as removed in both
// modes.
int ShapeFile_Delete(const char* name, int mode) {
  const std::string base = base_of(name);
  if (mode == 2) {
    const std::string dbf = part(base, "dbf");
    return !is_file(dbf) || std::remove(dbf.c_str()) == 0 ? 0 : 11;
  }
  if (!is_file(part(base, "shp")) || std::remove(part(base, "shp").c_str()) != 0) return 10;
  std::remove(part(base, "shx").c_str());
  const std::string dbf = part(base, "dbf");
  return !is_file(dbf) || std::remove(dbf.c_str()) == 0 ? 0 : 11;
}

void ShapeFile_Close(ShapeFile* file) {
  for (auto it = g_files.begin(); it != g_files.end(); ++it)
    if (it->get() == file) {
      // Both handles go before the erase, which destroys the object; a pointer not found in
      // g_files is ignored.
      if (file->dbf) DBFClose(file->dbf);
      if (file->shp) SHPClose(file->shp);
      g_files.erase(it);
      return;
    }
}

int ShapeFile_MetaData(ShapeFile* file, ShapeFileMetaData& out) {
  out = ShapeFileMetaData{};
  if (!file) return 1;
  int n = 0, type = 0;
  double lo[4], hi[4];
  SHPGetInfo(file->shp, &n, &type, lo, hi);
  // Replaces shapelib's count, which is 0 for a file opened to read.
  n = shape_count(*file);
  out.shapeType = file->shapeType;
  out.box[0] = lo[0], out.box[1] = lo[1], out.box[2] = hi[0], out.box[3] = hi[1];
  out.nShapes = n;
  out.nColumns = static_cast<int32_t>(file->columns.size());
  // Points into the file's own list, valid until the columns are read again or the file is closed.
  out.columns = file->columns.empty() ? nullptr : file->columns.data();
  return 0;
}

int ShapeFile_ReadRandom(ShapeFile* file, int record, Shape* shape) {
  if (!file || !shape) return 1;
  const int n = shape_count(*file);
  if (record < 1 || record > n || !row_whole(*file, record)) return 4;
  if (file->shx >= 0) {
    int type = 0;
    double box[4];
    // These buffers belong to the file and are reused, so reading record after record settles into
    // no further allocations.
    std::vector<int32_t>& starts = file->starts;
    std::vector<double>& xy = file->xy;
    // A failure here leaves the caller's shape untouched, as the record was decoded into the
    // file's buffers.
    if (int rc = read_indexed(*file, record - 1, type, box, starts, xy)) return rc;
    const int points = static_cast<int>(xy.size() / 2);
    const int parts = type == SHAPE_TYPE_ARC || type == SHAPE_TYPE_POLYGON ? static_cast<int>(starts.size()) : 0;
    if (!Shape_Resize(shape, points, parts)) return 5;
    shape->shapeType = type;
    shape->nPoints = points;
    shape->nParts = parts;
    // The shape's arrays may be longer than the record; entries past nPoints and nParts are
    // leftovers.
    std::copy(xy.begin(), xy.end(), shape->points.begin());
    std::copy(starts.begin(), starts.begin() + parts, shape->parts.begin());
    std::copy(box, box + 4, shape->box);
    fit_row(*shape, file->columns.size());
    // File and record bind the shape to its table row, from which the values are fetched later.
    shape->file = file->serial;
    shape->record = record;
    return 0;
  }
  SHPObject* o = SHPReadObject(file->shp, record - 1);
  if (!o) return 6;
  const int type = base_type(o->nSHPType);
  // A null shape, and a type folded into it, is returned with no points even if shapelib reports
  // vertices.
  const int points = type == SHAPE_NULL ? 0 : o->nVertices;
  const int parts = type == SHAPE_TYPE_ARC || type == SHAPE_TYPE_POLYGON ? o->nParts : 0;
  if (!Shape_Resize(shape, points, parts)) {
    SHPDestroyObject(o);
    return 5;
  }
  shape->shapeType = type;
  shape->nPoints = points;
  shape->nParts = parts;
  for (int i = 0; i < points; ++i) {
    shape->points[2 * static_cast<size_t>(i)] = o->padfX[i];
    shape->points[2 * static_cast<size_t>(i) + 1] = o->padfY[i];
  }
  for (int i = 0; i < parts; ++i) shape->parts[static_cast<size_t>(i)] = o->panPartStart[i];
  shape->box[0] = o->dfXMin, shape->box[1] = o->dfYMin, shape->box[2] = o->dfXMax, shape->box[3] = o->dfYMax;
  SHPDestroyObject(o);
  fit_row(*shape, file->columns.size());
  shape->file = file->serial;
  shape->record = record;
  return 0;
}

// Answers 0, not deleted, also when there is no table open or the row is cut off.
int ShapeFile_RecordDeleted(ShapeFile* file, int record) {
  if (!file || !file->dbf || record < 1 || record > DBFGetRecordCount(file->dbf) || !row_whole(*file, record))
    return 0;
  return DBFIsRecordDeleted(file->dbf, record - 1) ? 1 : 0;
}

int ShapeFile_WriteSequential(ShapeFile* file, int& record, Shape* shape) {
  record = 0;
  if (!file || !shape) return 1;
  if (file->mode != 2) return 14;
  // A null shape may go into a file of whatever type.
  if (shape->shapeType != SHAPE_NULL && shape->shapeType != file->shapeType) return 2;
  // Adding a shape while its table lies unopened would leave more shapes than rows, and
  // ShapeAttribute_Open would then refuse the table with 17.
  if (!file->dbf && ShapeFile_Exists(file->base.c_str(), 1)) return 36;
  // A shape allocated before the table was opened or created has a row of another length and is
  // turned away here.
  if (file->dbf && shape->row.size() != file->columns.size()) return 35;
  // Load the values of a row still bound to a record before it is copied.
  ShapeValue v;
  for (size_t i = 0; i < shape->row.size(); ++i) ShapeAttribute_GetColumn(shape, static_cast<int>(i) + 1, v);
  std::vector<double> xs(static_cast<size_t>(shape->nPoints)), ys(xs.size());
  // shapelib wants x and y in arrays of their own, while a shape holds them in pairs.
  for (size_t i = 0; i < xs.size(); ++i) xs[i] = shape->points[2 * i], ys[i] = shape->points[2 * i + 1];
  const int type = shape->shapeType == SHAPE_NULL ? SHPT_NULL : shape->shapeType;
  SHPObject* o = SHPCreateObject(type, -1, shape->nParts, shape->nParts ? shape->parts.data() : nullptr, nullptr,
                                 shape->nPoints, xs.data(), ys.data(), nullptr, nullptr);
  if (!o) return 5;
  // Outer rings clockwise and holes counter-clockwise, as the format has it.
  if (type == SHPT_POLYGON) SHPRewindObject(file->shp, o);
  // -1 appends. The id counts from 0 and is also the row number of the shape's attributes.
  const int id = SHPWriteObject(file->shp, -1, o);
  SHPDestroyObject(o);
  if (id < 0) return 7;
  if (file->dbf) {
    // The shape is already in the file, so a number the column cannot take does not stop the rest
    // of the row from being written.
    for (size_t i = 0; i < file->columns.size(); ++i)
      if (int rc = write_value(*file, id, static_cast<int>(i), shape->row[i]); rc != 0 && rc != 25) return rc;
  }
  record = id + 1;
  return 0;
}

int ShapeAttribute_Open(ShapeFile* file) {
  if (!file) return 1;
  if (file->dbf) return 18;
  const std::string name = part(file->base, "dbf");
  if (!is_file(name)) return 1;
  file->dbf = DBFOpenLL(name.c_str(), file->mode == 2 ? "rb+" : "rb", hooks());
  if (!file->dbf) return 16;
  file->dbf_writable = file->mode == 2;
  // Rows can be added to a table open for writing, so no limit is set for it.
  file->whole_rows = file->dbf_writable ? INT64_MAX : whole_rows(name);
  const int n = shape_count(*file);
  // Row and shape are matched by number alone, so a table of another length cannot belong to these
  // shapes.
  if (DBFGetRecordCount(file->dbf) != n) {
    DBFClose(file->dbf);
    file->dbf = nullptr;
    return 17;
  }
  read_columns(*file);
  return 0;
}

int ShapeAttribute_Create(ShapeFile* file, int count, const ShapeColumnDef* defs, int fillWithNil) {
  if (!file) return 1;
  if (file->mode != 2) return 19;
  if (count < 1 || count > 1023 || !defs) return 22;
  int n = 0;
  SHPGetInfo(file->shp, &n, nullptr, nullptr, nullptr);
  // Existing shapes need a row each, which the caller must agree to have filled with nil values.
  if (n > 0 && !fillWithNil) return 20;
  const std::string name = part(file->base, "dbf");
  if (file->dbf || is_file(name)) return 13;
  for (int i = 0; i < count; ++i) {
    const ShapeColumnDef& d = defs[i];
    const size_t len = strnlen(d.name, sizeof d.name);
    const char t = d.type;
    // A date is 8 wide for its digits YYYYMMDD.
    const bool width_ok = t == 'D' ? d.width == 8 : t == 'C' ? d.width >= 1 && d.width <= 254
                                                             : d.width >= 1 && d.width <= 32;
    // A number with decimals needs room for the point and one digit before it: width 5 takes 3
    // decimals, not 4.
    if (len == 0 || len > 10 || (t != 'N' && t != 'C' && t != 'D') || !width_ok ||
        (t == 'N' && d.decimals > 0 && d.decimals + 2 > d.width) || (t != 'N' && d.decimals != 0))
      return 21;
  }
  file->dbf = DBFCreateLL(name.c_str(), "LDID/87", hooks());
  if (!file->dbf) return 14;
  file->dbf_writable = true;
  for (int i = 0; i < count; ++i) {
    char field[11] = {};
    // One byte longer than the longest name and zeroed, so the copy is terminated.
    std::memcpy(field, defs[i].name, strnlen(defs[i].name, 10));
    if (DBFAddNativeFieldType(file->dbf, field, defs[i].type, defs[i].width, defs[i].decimals) < 0) {
      // The half-made table is removed, so a second attempt is not refused with 13.
      DBFClose(file->dbf);
      file->dbf = nullptr;
      std::remove(name.c_str());
      return 21;
    }
  }
  read_columns(*file);
  // Gives the shapes already in the file their nil rows, which keeps the two counts equal.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < count; ++c) DBFWriteNULLAttribute(file->dbf, r, c);
  return 0;
}

int ShapeAttribute_GetColumn(Shape* shape, int column, ShapeValue& value) {
  if (!shape || column < 1 || column > static_cast<int>(shape->row.size())) return 24;
  const size_t i = static_cast<size_t>(column) - 1;
  // Values already loaded or set by the caller are not fetched again; record 0 marks a row that
  // belongs to no table.
  if (!shape->loaded[i] && shape->record > 0) {
    ShapeFile* f = file_of(shape->file);
    if (f && !row_whole(*f, shape->record)) return 4;
    if (f && f->dbf && i < f->columns.size()) shape->row[i] = read_value(*f, shape->record - 1, column - 1);
    // Marked also when the file has been closed or has no table; the value held in the row then
    // stands.
    shape->loaded[i] = 1;
  }
  value = shape->row[i];
  return 0;
}

int ShapeAttribute_SetColumn(Shape* shape, int column, const ShapeValue& value) {
  if (!shape || column < 1 || column > static_cast<int>(shape->row.size())) return 24;
  const size_t i = static_cast<size_t>(column) - 1;
  ShapeValue v = value;
  char want = shape->row[i].type;
  ShapeFile* f = shape->record > 0 ? file_of(shape->file) : nullptr;
  // The row's own value may not be loaded yet and its type left from another record, so the
  // column's type decides while the file is open.
  if (f && i < f->columns.size()) want = value_class(f->columns[i].type);
  if (v.type != want) return 23;
  if (v.type == 'C') v.text[sizeof v.text - 1] = '\0';
  if (v.type == 'N' && !v.nil && !std::isfinite(v.number)) return 25;
  // The shape keeps the new value even if writing it to the table fails below.
  shape->row[i] = v;
  shape->loaded[i] = 1;
  // A shape bound to a record writes straight to the table, which is reopened for writing even
  // when the file was opened to read.
  if (f && f->dbf) {
    if (!make_writable(*f)) return 14;
    return write_value(*f, shape->record - 1, column - 1, v);
  }
  return 0;
}

// Also cuts the tie to the record, so later ShapeAttribute_SetColumn calls change the shape alone.
int ShapeAttribute_MakeNil(Shape* shape) {
  if (!shape) return 1;
  ShapeFile* f = file_of(shape->file);
  for (size_t i = 0; i < shape->row.size(); ++i) {
    if (f && i < f->columns.size()) shape->row[i] = nil_value(f->columns[i]);
    else shape->row[i].nil = 1;
    shape->loaded[i] = 1;
  }
  shape->record = 0;  // a new row, no longer the table's
  return 0;
}

Shape* Shape_Allocate(ShapeFile* file, int maxPoints, int maxParts) {
  auto s = std::make_unique<Shape>();
  try {
    s->shapeType = file ? file->shapeType : SHAPE_NULL;
    if (!Shape_Resize(s.get(), maxPoints, maxParts)) return nullptr;
    if (file) {
      s->file = file->serial;
      fit_row(*s, file->columns.size());
      // Marked as loaded, since there is no table row behind a fresh shape.
      for (size_t i = 0; i < s->row.size(); ++i) s->row[i] = nil_value(file->columns[i]), s->loaded[i] = 1;
    }
    // g_shapes owns the shape until Shape_Free; the caller must not delete it.
    g_shapes.push_back(std::move(s));
  } catch (const std::bad_alloc&) {
    g_error = 5;
    return nullptr;
  }
  return g_shapes.back().get();
}

// Room only grows: asking for less keeps what there is, existing points stay, and nPoints and
// nParts are not touched.
Shape* Shape_Resize(Shape* shape, int maxPoints, int maxParts) {
  if (!shape || maxPoints < 0 || maxParts < 0) return nullptr;
  try {
    if (maxPoints > shape->maxPoints) {
      shape->points.resize(2 * static_cast<size_t>(maxPoints));
      // Raised after the resize has succeeded, so the limit does not promise room that is not
      // there.
      shape->maxPoints = maxPoints;
    }
    if (maxParts > shape->maxParts) {
      shape->parts.resize(static_cast<size_t>(maxParts));
      shape->maxParts = maxParts;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return shape;
}

// Returns the first failure. The order matters: counts and part starts are tested first because
// the later loops index the points by them.
int Shape_Verify(ShapeFile* file, Shape* shape, int computeBox, int checkRings) {
  if (!shape) return 1;
  const Shape& s = *shape;
  const int t = s.shapeType;
  if (!valid_type(t)) return 32;
  if (file && t != SHAPE_NULL && t != file->shapeType) return 2;
  if (s.nPoints < 0 || s.nParts < 0) return 29;
  if (s.nPoints > s.maxPoints || (t == SHAPE_TYPE_POINT && s.nPoints != 1)) return 26;
  if (s.nParts > s.maxParts || ((t == SHAPE_TYPE_POINT || t == SHAPE_TYPE_MULTIPOINT) && s.nParts > 0)) return 27;
  if ((t == SHAPE_TYPE_ARC || t == SHAPE_TYPE_POLYGON) && s.nParts == 0) return 28;
  for (int p = 0; p < s.nParts; ++p) {
    const int start = s.parts[static_cast<size_t>(p)];
    const int end = p + 1 < s.nParts ? s.parts[static_cast<size_t>(p) + 1] : s.nPoints;
    // Parts must cover the points from 0 on without an empty one: starts 0, 5, 5 fail at the
    // second part, which would end where it begins.
    if ((p == 0 && start != 0) || start >= s.nPoints || end <= start) return 30;
  }
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int i = 0; i < s.nPoints; ++i) {
    const double x = s.points[2 * static_cast<size_t>(i)], y = s.points[2 * static_cast<size_t>(i) + 1];
    // Refused before the box is formed, as a NaN would slip through the comparisons of min and max
    // unnoticed.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e300 || std::fabs(y) > 1e300) return 34;
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  // Without points the box would stay inverted at the infinities it started from.
  if (s.nPoints == 0) std::fill(box, box + 4, 0.0);
  if (t == SHAPE_TYPE_POLYGON)
    for (int p = 0; p < s.nParts; ++p) {
      const int start = s.parts[static_cast<size_t>(p)];
      // Index of the ring's last point; the test above has made sure that it does not come before
      // the first.
      const int last = (p + 1 < s.nParts ? s.parts[static_cast<size_t>(p) + 1] : s.nPoints) - 1;
      if (s.points[2 * static_cast<size_t>(start)] != s.points[2 * static_cast<size_t>(last)] ||
          s.points[2 * static_cast<size_t>(start) + 1] != s.points[2 * static_cast<size_t>(last) + 1])
        return 31;
    }
  // With 1 the shape's box must equal the computed one exactly, without tolerance; otherwise the
  // computed box is stored in the shape.
  if (computeBox == 1) {
    if (!std::equal(box, box + 4, s.box)) return 33;
  } else {
    std::copy(box, box + 4, shape->box);
  }
  if (file && file->dbf && s.row.size() != file->columns.size()) return 35;
  // Comes last because it compares segments pair by pair and needs the closed rings established
  // above.
  if (checkRings == 1 && t == SHAPE_TYPE_POLYGON)
    if (int rc = ring_checks(s)) return rc;
  return 0;
}

// A null pointer, or one not found in g_shapes, is ignored.
void Shape_Free(Shape* shape) {
  auto it = std::find_if(g_shapes.begin(), g_shapes.end(), [&](const auto& p) { return p.get() == shape; });
  if (it != g_shapes.end()) g_shapes.erase(it);
}
