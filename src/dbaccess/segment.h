// Layout of the shared segment through which the database layer and its
// server programs exchange requests, replies, statements and rows. The
// servers include this header too. Integers are little-endian (the host's
// order); every text ends with a zero byte inside its field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace csa {

constexpr size_t kSegmentSize = 336896;  // 0x52400
constexpr int kServerChannels = 5;
constexpr int kTableChannels = 10;
constexpr int kSemaphores = 7;
constexpr int kReplySemaphore = 5;     // a reply (or a call-back result) is in place
constexpr int kCallbackSemaphore = 6;  // an attached process asks the owner
constexpr int kActive = 100;
constexpr int kFree = 101;
constexpr int kCallbackEvents = 20;
constexpr int kDropped = 999;  // statement answer: the server dropped its cursors

// Request codes of the request word.
enum Request : int32_t {
  kConnect = 0,
  kDisconnect = 1,
  kStatement = 2,
  kFetch = 3,
  kUpdate = 4,
  kInsert = 5,
  kDelete = 6,
  kCloseCursor = 7,
  kLoadBlobs = 8,
};

struct ReplyRecord {
  int32_t status;
  char text[1024];
};
static_assert(sizeof(ReplyRecord) == 1028);

// What one connection is: its name, its server program and the connection
// arguments, one per line.
struct ServerIdentity {
  char name[32];
  char executable[128];
  char arguments[1024];
};
static_assert(sizeof(ServerIdentity) == 1184);
static_assert(offsetof(ServerIdentity, executable) == 32);
static_assert(offsetof(ServerIdentity, arguments) == 160);

struct ServerChannel {
  int32_t pid;
  int32_t state;  // kActive or kFree
  int32_t base;   // the server's own address of the segment
  ServerIdentity identity;
};
static_assert(sizeof(ServerChannel) == 1196);
static_assert(offsetof(ServerChannel, identity) == 12);

constexpr size_t kTableChannelSize = 32768;
constexpr size_t kStatementOffset = 88;

struct TableChannel {
  int32_t kind;            // the server's classification of the statement
  int32_t server_word4;
  int32_t read_write;      // 1: rows of the result may be changed
  int32_t state;           // kActive or kFree (0 in a fresh segment)
  int32_t server_channel;  // bound server channel 0..4
  int32_t fetch;           // request 3: -1 from the first row, 0 the next buffer
  char server_bytes24[8];
  uint32_t parameters;     // pointer: parameter descriptor area
  char server_bytes36[2];
  int16_t current_row;
  char server_bytes40[2];
  int16_t row_count;
  uint32_t columns;        // pointer: column descriptor area
  char server_bytes48[2];
  int16_t update_first;
  char server_bytes52[2];
  int16_t update_count;
  char server_bytes56[6];
  int16_t delete_first;
  char server_bytes64[2];
  int16_t delete_count;
  char server_bytes68[6];
  int16_t insert_first;
  int16_t insert_capacity;
  int16_t insert_count;
  uint32_t insert_columns;  // pointer: descriptor area of the insert rows
  uint32_t blobs;           // pointer: large-object area
  char statement[kTableChannelSize - kStatementOffset];  // then the server's areas
};
static_assert(sizeof(TableChannel) == kTableChannelSize);
static_assert(offsetof(TableChannel, state) == 12);
static_assert(offsetof(TableChannel, server_channel) == 16);
static_assert(offsetof(TableChannel, fetch) == 20);
static_assert(offsetof(TableChannel, parameters) == 32);
static_assert(offsetof(TableChannel, current_row) == 38);
static_assert(offsetof(TableChannel, row_count) == 42);
static_assert(offsetof(TableChannel, columns) == 44);
static_assert(offsetof(TableChannel, update_first) == 50);
static_assert(offsetof(TableChannel, update_count) == 54);
static_assert(offsetof(TableChannel, delete_first) == 62);
static_assert(offsetof(TableChannel, delete_count) == 66);
static_assert(offsetof(TableChannel, insert_first) == 74);
static_assert(offsetof(TableChannel, insert_capacity) == 76);
static_assert(offsetof(TableChannel, insert_count) == 78);
static_assert(offsetof(TableChannel, insert_columns) == 80);
static_assert(offsetof(TableChannel, blobs) == 84);
static_assert(offsetof(TableChannel, statement) == kStatementOffset);

struct Segment {
  int32_t request;        // request code, or the call-back event number
  int32_t table_channel;  // table channel of requests 2..8
  ReplyRecord reply;
  char unused1036[4];
  int32_t callback_state;  // kActive while an attached process waits
  char unused1044[12];
  ServerIdentity callback_identity;
  ServerChannel servers[kServerChannels];
  char unused8220[996];
  TableChannel tables[kTableChannels];
};
static_assert(offsetof(Segment, reply) == 8);
static_assert(offsetof(Segment, callback_state) == 1040);
static_assert(offsetof(Segment, callback_identity) == 1056);
static_assert(offsetof(Segment, servers) == 2240);
static_assert(offsetof(Segment, tables) == 9216);
static_assert(sizeof(Segment) == kSegmentSize);

// Column type codes of the column descriptors.
enum ColumnType : int16_t {
  kDate = 1,
  kMoney = 2,
  kDecimal = 3,
  kZoned = 4,
  kSmallFloat = 5,
  kDouble = 6,
  kSmallInt = 7,
  kInteger = 8,
  kChar = 9,
  kVarchar = 10,
  kUnusable = 11,
  kTextBlob = 12,
  kByteBlob = 13,
  kIsoDate = 14,
  kIsoTime = 15,
  kIsoDateTime = 16,
  kTinyInt = 17,
};

// Column descriptor area: this header, then one descriptor per column.
struct DescriptorHeader {
  int16_t descriptors;  // walked by blanking a row
  int16_t columns;      // the statement's own columns
  char unused[4];
};
static_assert(sizeof(DescriptorHeader) == 8);

struct ColumnDescriptor {
  char name[32];
  int16_t type;   // negative: the column has null indicators
  int16_t width;  // bytes per value; precision x 256 + scale for 2..4
  uint32_t data;        // pointer to the column's row data
  uint32_t indicators;  // pointer to its int16 null indicators
  char unused[8];
};
static_assert(sizeof(ColumnDescriptor) == 52);
static_assert(offsetof(ColumnDescriptor, type) == 32);
static_assert(offsetof(ColumnDescriptor, data) == 36);
static_assert(offsetof(ColumnDescriptor, indicators) == 40);

// Large-object area: this header, then one entry per large-object column.
struct BlobAreaHeader {
  int16_t entries;
  int16_t caller_managed;  // 1: not loaded or released automatically
  int16_t state;           // 0 not loaded, 1 loaded, 2 changed
};
static_assert(sizeof(BlobAreaHeader) == 6);

struct BlobEntry {
  int16_t column;
  int16_t flag;  // 0 as loaded, 2 changed by the client
  char locator[132];
};
static_assert(sizeof(BlobEntry) == 136);

// Bytes a value of a column type takes in the row data.
inline int column_stride(int type, int width) {
  switch (type < 0 ? -type : type) {
    case kDate: return width;
    case kMoney: case kDecimal: case kZoned: case kSmallFloat: case kDouble: return 8;
    case kSmallInt: case kInteger: case kTinyInt: return 4;
    default: return width;
  }
}
inline bool is_text_type(int type) {
  type = type < 0 ? -type : type;
  return type == kChar || type == kVarchar || (type >= kTextBlob && type <= kIsoDateTime);
}

// Names of the segment and the semaphores of an owner (POSIX names).
std::string segment_name(uint32_t owner);
std::string semaphore_name(uint32_t owner, int number);

// A pointer written by the server of `server_channel` as an offset into the
// segment, when the `size` bytes it points to lie inside the segment; -1
// otherwise (also for a channel whose server is not known).
// Inline: every value read relocates its column's pointers.
inline long relocate(const Segment& seg, int server_channel, uint32_t pointer, size_t size) {
  if (server_channel < 0 || server_channel >= kServerChannels) return -1;
  const uint32_t base = static_cast<uint32_t>(seg.servers[server_channel].base);
  const uint64_t offset = static_cast<uint32_t>(pointer - base);
  if (pointer < base || offset > kSegmentSize || size > kSegmentSize - offset) return -1;
  return static_cast<long>(offset);
}
// True when a text field of `size` bytes holds its terminating zero.
bool terminated(const char* field, size_t size);

}  // namespace csa
