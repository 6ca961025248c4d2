// Values read column after column through a table channel follow every
// change of what the column's view is worked out from: the channel's
// descriptor pointer, its server's base, the row count and the words of the
// descriptor area. A server's next answer may change any of these between
// two reads of the same column.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "dbaccess/cursor_access.h"
#include "dbaccess/db_test_support.h"
#include "dbaccess/sql_cursor.h"

using namespace dbtest;

namespace {

// Where the answer's pieces lie, as offsets into the table channel.
constexpr long kFirstArea = 1024;   // the column's descriptor area
constexpr long kSecondArea = 1536;  // another one
constexpr long kOtherData = 2048;   // row data: 41
constexpr long kMovedData = 2560;   // row data: 55
constexpr long kNulls = 3072;       // null indicators: all null
// The first area's data lie at the very end of the segment: two rows of
// integers (7, 8) fit there, a third does not.
constexpr long kEndData = static_cast<long>(csa::kSegmentSize) - 8;
constexpr int32_t kBase = 0x10000;

class KnownColumns : public Owner {
 protected:
  void SetUp() override {
    Owner::SetUp();
    ASSERT_EQ(connect({"x", "fake_dbserver", "ok"}), 0);
    std::string name = "x";
    server = csa_find_server(name);
    ASSERT_GE(server, 0);
    DbReply claim = dbi_table_channel_claim();
    ASSERT_GE(claim.status, 0) << claim.text;
    t = claim.status;
    ASSERT_EQ(dbi_send_statement(server, t, "select a from t").status, 0);
  }
  void TearDown() override {
    if (csa::Segment* seg = csa_segment(); seg && server >= 0) seg->servers[server].base = 0;
    if (t >= 0) dbi_table_channel_free(t);
    Owner::TearDown();
  }

  csa::Segment& seg() { return *csa_segment(); }
  csa::TableChannel& channel() { return seg().tables[t]; }
  int32_t& base() { return seg().servers[server].base; }
  // Segment offset of a place in the table channel, and the pointer a
  // server of base `b` writes for a segment offset.
  long in_channel(long off) const {
    return static_cast<long>(offsetof(csa::Segment, tables) + static_cast<size_t>(t) * csa::kTableChannelSize) + off;
  }
  static uint32_t pointer(int32_t b, long segment_offset) {
    return static_cast<uint32_t>(b) + static_cast<uint32_t>(segment_offset);
  }
  template <typename T>
  void put(long segment_offset, const T& v) {
    std::memcpy(reinterpret_cast<char*>(&seg()) + segment_offset, &v, sizeof v);
  }
  // A descriptor area of one column "a" at a place in the channel.
  void area(long at, int16_t type, uint32_t data, uint32_t indicators) {
    csa::DescriptorHeader h{};
    h.descriptors = 1;
    h.columns = 1;
    csa::ColumnDescriptor d{};
    std::strcpy(d.name, "a");
    d.type = type;
    d.width = 4;
    d.data = data;
    d.indicators = indicators;
    put(in_channel(at), h);
    put(in_channel(at) + static_cast<long>(sizeof h), d);
  }
  csa::DescriptorHeader& head(long at) {
    return *reinterpret_cast<csa::DescriptorHeader*>(reinterpret_cast<char*>(&seg()) + in_channel(at));
  }
  csa::ColumnDescriptor& descriptor(long at) {
    return *reinterpret_cast<csa::ColumnDescriptor*>(reinterpret_cast<char*>(&seg()) + in_channel(at) +
                                                     static_cast<long>(sizeof(csa::DescriptorHeader)));
  }
  // The answer every case starts from: integer column "a" at the end of the
  // segment, two rows, on the first.
  void first_answer() {
    base() = kBase;
    put(kEndData, int32_t{7});
    put(kEndData + 4, int32_t{8});
    put(in_channel(kOtherData), int32_t{41});
    put(in_channel(kMovedData), int32_t{55});
    for (int r = 0; r < 3; ++r) put(in_channel(kNulls) + 2 * r, int16_t{-1});
    area(kFirstArea, csa::kInteger, pointer(kBase, kEndData), pointer(kBase, in_channel(kNulls)));
    std::memset(reinterpret_cast<char*>(&seg()) + in_channel(kSecondArea), 0, 64);
    csa::TableChannel& tc = channel();
    tc.columns = pointer(kBase, in_channel(kFirstArea));
    tc.row_count = 2;
    tc.insert_capacity = 0;
    tc.current_row = 0;
  }
  // Column 0 of the current row as the client reads it: its number, and
  // its text when it has one ("" for none).
  struct Read {
    double value;
    std::string text;
    bool operator==(const Read&) const = default;
    friend void PrintTo(const Read& r, std::ostream* os) { *os << r.value << " \"" << r.text << "\""; }
  };
  Read read() {
    const int def[5] = {0, 4, 2, -1, 4};
    double value = -1;
    char text[321];
    dbi_sql_value(t, 0, def, value, text, sizeof text);
    return {value, f772c(text, sizeof text)};
  }

  int server = -1;
  int t = -1;
};

}  // namespace

TEST_F(KnownColumns, TheNextReadFollowsWhatChangedSinceTheLast) {
  struct Case {
    const char* what;
    std::function<void()> before;  // then the first read
    Read first;
    std::function<void()> change;  // then the next read
    Read next;
  };
  const auto nothing = [] {};
  const Read seven{7, ""}, none{0, ""};
  const Case cases[] = {
      {"the channel names a second descriptor area", nothing, seven,
       [this] {
         area(kSecondArea, csa::kInteger, pointer(kBase, in_channel(kOtherData)), 0);
         channel().columns = pointer(kBase, in_channel(kSecondArea));
       },
       {41, ""}},
      // The same pointer words relocate elsewhere once the base moves: to the
      // second area, whose pointers are written for the new base.
      {"the server's base moves under the same descriptor pointer", nothing, seven,
       [this] {
         const int32_t moved = kBase - static_cast<int32_t>(kSecondArea - kFirstArea);
         area(kSecondArea, csa::kInteger, pointer(moved, in_channel(kOtherData)), 0);
         base() = moved;
       },
       {41, ""}},
      {"the row count grows past the end of the segment", nothing, seven,
       [this] { channel().row_count = 3; }, none},
      {"the row count falls so that the rows fit again", [this] { channel().row_count = 3; }, none,
       [this] { channel().row_count = 2; }, seven},
      {"the insert rows grow past the end of the segment", nothing, seven,
       [this] { channel().insert_capacity = 3; }, none},
      {"the descriptor's data pointer moves", nothing, seven,
       [this] { descriptor(kFirstArea).data = pointer(kBase, in_channel(kMovedData)); }, {55, ""}},
      {"the descriptor's type turns nullable on a null row", nothing, seven,
       [this] { descriptor(kFirstArea).type = -csa::kInteger; }, none},
      {"the descriptor's type turns to text", nothing, seven,
       [this] {
         put(kEndData, std::array<char, 4>{'a', 'b', 'c', '\0'});
         descriptor(kFirstArea).type = csa::kChar;
       },
       {0, "abc"}},
      {"the statement's column count falls below the column", nothing, seven,
       [this] { head(kFirstArea).columns = 0; }, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first_answer();
    c.before();
    const Read first = read(), again = read();
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(again, c.first);  // the second read of an unchanged column
    if (first != c.first || again != c.first) continue;
    c.change();
    EXPECT_EQ(read(), c.next);
  }
}
