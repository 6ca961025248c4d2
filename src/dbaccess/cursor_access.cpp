// Checked access to the row buffers of the table channels.
#include "dbaccess/cursor_access.h"

#include <cstddef>
#include <cstring>

#include "dbaccess/dbaccess.h"

namespace dbcursor {

namespace {

char* at(long offset) { return reinterpret_cast<char*>(csa_segment()) + offset; }

// A table channel with the segment it lies in.
struct Channel {
  csa::Segment* seg = nullptr;
  const csa::TableChannel* tc = nullptr;
  explicit operator bool() const { return tc != nullptr; }
  // The segment offset of the `size` bytes at a pointer the server wrote,
  // or -1.
  long area(uint32_t pointer, size_t size) const {
    return csa::relocate(*seg, tc->server_channel, pointer, size);
  }
  const char* at(long offset) const { return reinterpret_cast<const char*>(seg) + offset; }
};

Channel channel_of(int t) {
  csa::Segment* seg = csa_segment();
  if (!seg || t < 0 || t >= csa::kTableChannels) return {};
  return {seg, &seg->tables[t]};
}

long descriptors_at(const Channel& c, uint32_t pointer, csa::DescriptorHeader& head) {
  long off = c.area(pointer, sizeof head);
  if (off < 0) return -1;
  std::memcpy(&head, c.at(off), sizeof head);
  if (head.descriptors < 0 || head.columns < 0 || head.columns > head.descriptors) return -1;
  if (c.area(pointer, sizeof head + static_cast<size_t>(head.descriptors) * sizeof(csa::ColumnDescriptor)) < 0)
    return -1;
  return off;
}

long descriptors(int t, csa::DescriptorHeader& head) {
  const Channel c = channel_of(t);
  return c ? descriptors_at(c, c.tc->columns, head) : -1;
}

// Descriptor `col` of the area at `pointer` and the area's offset; with
// `own_columns` only the statement's own columns count. False when there is
// no such descriptor.
bool read_descriptor(const Channel& c, uint32_t pointer, int col, bool own_columns, long& off,
                     csa::DescriptorHeader& h, csa::ColumnDescriptor& d) {
  off = descriptors_at(c, pointer, h);
  if (off < 0 || col < 0 || col >= (own_columns ? h.columns : h.descriptors)) return false;
  std::memcpy(&d, c.at(off + static_cast<long>(sizeof h + static_cast<size_t>(col) * sizeof d)), sizeof d);
  return true;
}

// The column a descriptor describes, whose data hold `rows` rows; the name
// is copied only when `named` is set.
void view_of(const Channel& c, const csa::ColumnDescriptor& d, int rows, bool named, ColumnView& out) {
  if (named) out.name.assign(d.name, strnlen(d.name, sizeof d.name));
  else out.name.clear();
  out.type = d.type < 0 ? -d.type : d.type;
  out.nullable = d.type < 0;
  out.width = d.width;
  out.stride = csa::column_stride(out.type, d.width);
  if (out.stride <= 0) out.stride = 1;
  const size_t span = static_cast<size_t>(out.stride) * static_cast<size_t>(std::max(rows, 1));
  out.data = c.area(d.data, span);
  out.indicators = out.nullable ? c.area(d.indicators, 2 * static_cast<size_t>(std::max(rows, 1))) : -1;
  if (out.nullable && out.indicators < 0) out.data = -1;
}

// Descriptor `col` of the area at `pointer`, whose data hold `rows` rows.
bool column_at(const Channel& c, uint32_t pointer, int rows, int col, ColumnView& out, bool own_columns = false,
               bool named = true) {
  long off;
  csa::DescriptorHeader h;
  csa::ColumnDescriptor d;
  if (!read_descriptor(c, pointer, col, own_columns, off, h, d)) return false;
  view_of(c, d, rows, named, out);
  return true;
}

// A result column (without its name) as worked out from the channel's
// words and the fields of its descriptor area that it depends on. A column
// is read value after value: while all of those are the same, the column is
// the same and is taken again without working it out.
struct KnownColumn {
  // What the view was worked out from: the column, the channel's words ...
  // The view holds segment offsets and depends on nothing else, whichever
  // channel or mapping the words are read in.
  struct Key {
    int32_t col, rows, base;
    uint32_t pointer;
  };
  // ... and the words of the descriptor area: its two counts, then the
  // type, width, data and indicator pointers of the column's descriptor,
  // which lie together.
  static constexpr size_t kWordsAt = offsetof(csa::ColumnDescriptor, type);
  static constexpr size_t kWords = offsetof(csa::ColumnDescriptor, unused) - kWordsAt;
  static_assert(kWords == 12);
  Key key{};
  bool valid = false;
  long head_at = -1, words_at = -1;  // segment offsets, inside the segment
  uint32_t head = 0;
  uint64_t words_low = 0;
  uint32_t words_high = 0;
  // Whether the descriptor area still says what it said (read as whole
  // words: this is on the path of every value).
  bool same_descriptor(const csa::Segment* seg) const {
    uint32_t h, high;
    uint64_t low;
    read(seg, h, low, high);
    return h == head && low == words_low && high == words_high;
  }
  void read(const csa::Segment* seg, uint32_t& h, uint64_t& low, uint32_t& high) const {
    const char* base = reinterpret_cast<const char*>(seg);
    std::memcpy(&h, base + head_at, sizeof h);
    std::memcpy(&low, base + words_at, sizeof low);
    std::memcpy(&high, base + words_at + sizeof low, sizeof high);
  }
  ColumnView view;
};

// One column a slot, by table channel and column.
KnownColumn known_columns[64];

int result_rows(const csa::TableChannel& tc) { return std::max<int>(tc.row_count, tc.insert_capacity); }

}  // namespace

int descriptor_count(int t) {
  csa::DescriptorHeader h;
  return descriptors(t, h) < 0 ? -1 : h.descriptors;
}

int column_count(int t) {
  csa::DescriptorHeader h;
  return descriptors(t, h) < 0 ? -1 : h.columns;
}

bool column(int t, int col, ColumnView& out) {
  const Channel c = channel_of(t);
  return c && column_at(c, c.tc->columns, result_rows(*c.tc), col, out);
}

namespace {

// The result column `col` of channel c worked out into slot k; nullptr
// when there is no such column.
[[gnu::noinline]] const ColumnView* learn_result_column(Channel c, int col, KnownColumn& k) {
  k.valid = false;
  const int sc = c.tc->server_channel;
  const KnownColumn::Key key{col, result_rows(*c.tc), c.seg->servers[sc].base, c.tc->columns};
  long area;
  csa::DescriptorHeader h;
  csa::ColumnDescriptor d;
  if (!read_descriptor(c, key.pointer, col, true, area, h, d)) return nullptr;
  view_of(c, d, key.rows, false, k.view);
  k.key = key;
  k.head_at = area;
  k.words_at = area + static_cast<long>(sizeof h + static_cast<size_t>(col) * sizeof d + KnownColumn::kWordsAt);
  k.read(c.seg, k.head, k.words_low, k.words_high);
  k.valid = true;
  return &k.view;
}

// The result column `col` of channel c (table channel t) without its name,
// from its slot while nothing it depends on changed; nullptr when there is
// no such column. Every value read passes here: the check is kept short.
inline const ColumnView* known_result_column(const Channel& c, int t, int col) {
  const csa::TableChannel& tc = *c.tc;
  const int sc = tc.server_channel;
  if (col < 0 || sc < 0 || sc >= csa::kServerChannels) return nullptr;  // no column can be read
  KnownColumn& k = known_columns[static_cast<size_t>(t * 8 + col) % 64];
  const KnownColumn::Key& key = k.key;
  if (k.valid && key.col == col && key.pointer == tc.columns && key.base == c.seg->servers[sc].base &&
      key.rows == result_rows(tc) && k.same_descriptor(c.seg)) [[likely]]
    return &k.view;
  return learn_result_column(c, col, k);
}

// The null indicator and the value address of a column in a row, as
// indicator() and value() below.
int indicator_at(const csa::Segment* seg, const ColumnView& c, int row) {
  if (!c.nullable || c.indicators < 0 || row < 0) return 0;
  const size_t off = static_cast<size_t>(c.indicators) + 2 * static_cast<size_t>(row);
  if (off + 2 > csa::kSegmentSize) return -1;
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(seg) + off, 2);
  return v;
}

char* value_at(csa::Segment* seg, const ColumnView& c, int row) {
  if (c.data < 0 || row < 0) return nullptr;
  const size_t off = static_cast<size_t>(c.data) + static_cast<size_t>(c.stride) * static_cast<size_t>(row);
  if (off + static_cast<size_t>(c.stride) > csa::kSegmentSize) return nullptr;
  return reinterpret_cast<char*>(seg) + off;
}

}  // namespace

bool result_column(int t, int col, ColumnView& out, bool named) {
  const Channel c = channel_of(t);
  if (!c) return false;
  if (named) return column_at(c, c.tc->columns, result_rows(*c.tc), col, out, true, true);
  const ColumnView* v = known_result_column(c, t, col);
  if (!v) return false;
  out = *v;  // no name: nothing to copy but the fields
  return true;
}

CurrentValue current_value(int t, int col) {
  const Channel c = channel_of(t);
  if (!c) return {};
  const ColumnView* v = known_result_column(c, t, col);
  if (!v) return {};
  const int row = c.tc->current_row;
  return {v->type, v->stride, indicator_at(c.seg, *v, row) < 0 ? nullptr : value_at(c.seg, *v, row)};
}

bool parameter(int t, int k, ColumnView& out) {
  const Channel c = channel_of(t);
  return c && column_at(c, c.tc->parameters, 1, k, out);
}

bool insert_column(int t, int k, ColumnView& out) {
  const Channel c = channel_of(t);
  return c && column_at(c, c.tc->insert_columns, std::max<int>(c.tc->insert_capacity, 1), k, out);
}

char* value(const ColumnView& c, int row) { return value_at(csa_segment(), c, row); }

int indicator(const ColumnView& c, int row) { return indicator_at(csa_segment(), c, row); }

void set_indicator(const ColumnView& c, int row, int16_t v) {
  if (!c.nullable || c.indicators < 0 || row < 0) return;
  const size_t off = static_cast<size_t>(c.indicators) + 2 * static_cast<size_t>(row);
  if (off + 2 <= csa::kSegmentSize) std::memcpy(at(static_cast<long>(off)), &v, 2);
}

std::string text_value(const ColumnView& c, int row) {
  const char* v = value(c, row);
  return v ? std::string(v, strnlen(v, static_cast<size_t>(c.stride))) : std::string();
}

void set_text(const ColumnView& c, int row, const std::string& text) {
  char* v = value(c, row);
  if (!v) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(c.stride) - 1);
  std::memcpy(v, text.data(), n);
  std::memset(v + n, 0, static_cast<size_t>(c.stride) - n);
}

csa::BlobAreaHeader* blob_area(int t) {
  const Channel c = channel_of(t);
  if (!c) return nullptr;
  long off = c.area(c.tc->blobs, sizeof(csa::BlobAreaHeader));
  if (off < 0 || off % 2 != 0) return nullptr;
  auto* h = reinterpret_cast<csa::BlobAreaHeader*>(at(off));
  if (h->entries < 0 || c.area(c.tc->blobs, sizeof *h + static_cast<size_t>(h->entries) * sizeof(csa::BlobEntry)) < 0)
    return nullptr;
  return h;
}

csa::BlobEntry* blob_entry(int t, int k) {
  csa::BlobAreaHeader* h = blob_area(t);
  if (!h || k < 0 || k >= h->entries) return nullptr;
  return reinterpret_cast<csa::BlobEntry*>(reinterpret_cast<char*>(h) + sizeof *h + static_cast<size_t>(k) * sizeof(csa::BlobEntry));
}

csa::BlobEntry* blob_entry_of_column(int t, int col) {
  csa::BlobAreaHeader* h = blob_area(t);
  for (int k = 0; h && k < h->entries; ++k)
    if (csa::BlobEntry* e = blob_entry(t, k); e && e->column == col) return e;
  return nullptr;
}

}  // namespace dbcursor
