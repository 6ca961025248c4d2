// TIFF file structure layer: the 8-byte header, image file directories and
// the data their entries point to, in the file's byte order. Files are
// written front to back; directories are written last, by tifClose.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// TIFF field types.
enum : uint16_t {
  TIF_BYTE = 1, TIF_ASCII = 2, TIF_SHORT = 3, TIF_LONG = 4, TIF_RATIONAL = 5, TIF_SBYTE = 6,
  TIF_UNDEFINED = 7, TIF_SSHORT = 8, TIF_SLONG = 9, TIF_SRATIONAL = 10, TIF_FLOAT = 11, TIF_DOUBLE = 12
};

// Access modes of tifReadData and tifWriteTag.
enum : int { TIF_VALUE = 0, TIF_LIST = 2, TIF_RAW = 3, TIF_RAW_LIST = 5 };

constexpr uint16_t TIF_MAGIC = 0xBABE;
constexpr uint16_t TIF_II = 0x4949;
constexpr uint16_t TIF_MM = 0x4D4D;

// One directory entry. In memory the numbers are native; `raw` keeps the
// value field's four bytes in file order for data held in the entry itself.
struct tif_entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;
  uint8_t raw[4] = {0, 0, 0, 0};
  bool inline_data = false;  // raw holds a list of up to four bytes
};

struct tif_ifd {
  uint32_t offset = 0;
  uint16_t capacity = 0;
  uint16_t count = 0;
  std::vector<tif_entry> entries;  // capacity entries, count in use
  uint32_t next = 0;               // offset of the next directory (read)
};

struct tif_file {
  uint16_t magic = TIF_MAGIC;
  uint16_t host_order = TIF_II;
  uint16_t mode = 0;  // 1 writing, 0 reading
  std::FILE* stream = nullptr;
  int32_t changed = 0;
  uint32_t next_free = 8;
  const tif_ifd* last_dir = nullptr;
  uint16_t last_tag = 0;
  int32_t last_element = 0;
  uint16_t file_order = TIF_II;
  uint16_t version = 42;
  uint32_t first_dir = 0;
  int64_t file_size = 0;  // reading: bytes in the file
  int32_t dirs_read = 0;
  std::array<std::unique_ptr<tif_ifd>, 32> slots;
};

// Element size of a field type (0 for unknown types).
int tif_type_size(int type);

std::unique_ptr<tif_file> tifOpen(std::FILE* stream, int host_order, int version, int mode);
tif_ifd* tifNewIFD(tif_file* tf, int capacity);
int64_t tifAlloc(tif_file* tf, uint32_t n);
int tifSetTag(tif_file* tf, tif_ifd* dir, int tag, int type, uint32_t count, uint32_t value);
int tifWriteTag(tif_file* tf, tif_ifd* dir, int tag, int type, int select, const void* data,
                uint32_t count, int mode);
tif_ifd* tifReadIFD(tif_file* tf, int& count);
int tifReadTag(tif_file* tf, const tif_ifd* dir, int tag, uint32_t& count, uint32_t& value);
int tifGetEntry(tif_file* tf, const tif_ifd* dir, int n, int& tag, int& type, uint32_t& count,
                uint32_t& value);
// The arguments of one data read. `room` is the size of the buffer in bytes:
// a read that would fill more of it fails instead.
struct tif_read_request {
  tif_file* tf;
  const tif_ifd* dir;
  int tag;
  int select;
  void* buffer;
  uint32_t count;
  int mode;
  size_t room = SIZE_MAX;
};
int64_t tifReadData(const tif_read_request& r);
// Writes the header and directories of a changed handle, frees the handle
// and, when asked, closes its stream.
int tifClose(std::unique_ptr<tif_file>& tf, int close_stream);
int tifSwapped(const tif_file* tf);
// The entry of a tag, or nullptr. A tag given twice is found by its first entry.
const tif_entry* tif_find(const tif_ifd* dir, int tag);
// True when [offset, offset + n) lies inside the file being read.
bool tif_inside(const tif_file* tf, int64_t offset, int64_t n);
