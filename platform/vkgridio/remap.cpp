// Remap channels of the grid library: memory-table, equal-area, remap-table
// and chained channels, each with a lookup table when its inputs are whole
// numbers over a bounded range.
#include "vkgridio/remap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vkfeat/tables.h"
#include "vkgridio/gridio.h"

namespace {

// Builds channels that map a cell value to an integer output, and answers queries on them by
// number. Each init function fills a channel's ranges or exact pairs from its own source, tries to
// add a lookup table, and stores the channel in a shared list whose index is the caller's handle.
// Table entries come from the same evaluation that single queries use, so both give the same
// output for whole numbers. Callers can check for a table, fetch it with its bounds, or query
// value by value, and free the channel at the end.
constexpr int32_t kNoValue = -2147483647;
// Longest lookup table a channel builds.
constexpr int64_t kMaxTable = 1 << 20;

// Both ends belong to the range.
struct Range {
  float low, high;
  int32_t value;
};
struct Channel {
  std::vector<Range> ranges;                 // memory table
  std::map<double, int32_t> exact;           // equal area, tables, chains
  // With low above high, as here, clamping is off; only equal-area channels turn it on.
  double clamp_low = 0, clamp_high = -1;     // equal area: below/above the inputs
  int32_t below = kNoValue, above = kNoValue;
  bool has_table = false;
  // First and last value covered, both included; entry i of the table belongs to table_low + i.
  int64_t table_low = 0, table_high = -1;
  std::vector<int32_t> table;
};
// A freed channel leaves a null slot, so the numbers of the others stay valid.
std::vector<std::unique_ptr<Channel>> g_channels;

Channel* channel(int c) {
  if (c < 0 || c >= static_cast<int>(g_channels.size())) return nullptr;
  return g_channels[static_cast<size_t>(c)].get();
}

// Ranges are tried in the order given and the first match wins, then the clamps, then an exact
// match. A value that none of them covers yields kNoValue.
int32_t evaluate(const Channel& ch, double value) {
  for (const Range& r : ch.ranges)
    if (r.low <= value && value <= r.high) return r.value;
  if (ch.clamp_low <= ch.clamp_high) {
    if (value < ch.clamp_low) return ch.below;
    if (value > ch.clamp_high) return ch.above;
  }
  const auto it = ch.exact.find(value);
  return it == ch.exact.end() ? kNoValue : it->second;
}

// A lookup table over low..high when the span is bounded.
void build_table(Channel& ch, double low, double high) {
  // The negated comparison also turns away NaN bounds.
  if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return;
  const int64_t lo = static_cast<int64_t>(std::ceil(low)), hi = static_cast<int64_t>(std::floor(high));
  // Bounds such as 0.2 and 0.8 hold no whole number and give no table. The channel still works
  // through evaluate.
  if (hi < lo || hi - lo + 1 > kMaxTable) return;
  ch.table.resize(static_cast<size_t>(hi - lo + 1));
  for (int64_t v = lo; v <= hi; ++v) ch.table[static_cast<size_t>(v - lo)] = evaluate(ch, static_cast<double>(v));
  ch.table_low = lo;
  ch.table_high = hi;
  ch.has_table = true;
}

// Reuses the first freed slot, so an old handle may later refer to a different channel.
int add(std::unique_ptr<Channel> ch) {
  for (size_t i = 0; i < g_channels.size(); ++i)
    if (!g_channels[i]) {
      g_channels[i] = std::move(ch);
      return static_cast<int>(i);
    }
  g_channels.push_back(std::move(ch));
  return static_cast<int>(g_channels.size() - 1);
}

// The rows of a feature-library table, read through a callback per row.
struct table_reader {
  int table = -1;
  int nrec = 0;
  int reclen = 0;
  // Closes the table on every early return of the init functions.
  ~table_reader() {
    if (table >= 0) tavclsC(table);
  }
  bool open(const char* path) {
    if (!path || !*path) return false;
    char dir[129] = {}, owner[9] = {}, name[33] = {};
    tavpthC(path, dir, owner, name);
    if (tavopnC(name, dir, owner, 1, &table, &nrec) != 0) {
      // Resets the handle so the destructor does not close a table that never opened.
      table = -1;
      return false;
    }
    int nitems = 0;
    TAVFTI(table, nitems, reclen);
    return true;
  }
  bool item(const char* name, tavitm& def) const { return tavex2C(table, name, &def) == 1; }
  // Value and trimmed text of an item of row `rec`.
  bool get(int rec, const tavitm& def, double& value, std::string& text) const {
    std::vector<char> row(static_cast<size_t>(std::max(reclen, 1)) + 1, ' ');
    if (tavgetC(table, rec, row.data()) != 0) return false;
    char buf[TAV_MAXREC + 1] = {};
    if (tavdecC(row.data(), reclen, &def, &value, buf, TAV_MAXREC) != 0) return false;
    text.assign(buf);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return true;
  }
};

// A null, empty or blank-led item name selects the default.
const char* item_or(const char* item, const char* fallback) {
  return (item && *item && *item != ' ') ? item : fallback;
}

}  // namespace

int RMPMemoInit(const char*, int, int, int value_kind, const float* lows, const float* highs,
                const int32_t* values, int count, int) {
  if (count < 0 || (count > 0 && (!lows || !highs || !values))) return -1;
  auto ch = std::make_unique<Channel>();
  for (int i = 0; i < count; ++i) ch->ranges.push_back({lows[i], highs[i], values[i]});
  // Integer inputs get a table over the ranges' whole numbers.
  if (value_kind == 1 && count > 0) {
    // The table spans from the lowest low to the highest high; whole numbers in gaps between
    // ranges get kNoValue.
    float lo = lows[0], hi = highs[0];
    for (int i = 1; i < count; ++i) lo = std::min(lo, lows[i]), hi = std::max(hi, highs[i]);
    build_table(*ch, lo, hi);
  }
  return add(std::move(ch));
}

// Spreads the grid's values over the output classes so that each class receives roughly the same
// number of cells, using the counts of the value attribute table.
int RMPEqualInit(const char* grid, int out_low, int out_high, int, double in_min, double in_max) {
  if (out_high < out_low || !(in_min <= in_max)) return -1;
  int vat = -1;
  if (VatOpen(grid, 1, &vat) < 0) return -1;
  std::vector<std::pair<int, int64_t>> counts;
  const int n = VatNRecords(vat);
  for (int r = 1; r <= n; ++r) {
    int v = 0, c = 0;
    if (VatVvalueGet(vat, r, &v) < 0 || VatCvalueGet(vat, r, &c) < 0) {
      VatClose(vat);
      return -1;
    }
    if (v >= in_min && v <= in_max && c > 0) counts.push_back({v, c});
  }
  VatClose(vat);
  // The running count below needs ascending values.
  std::sort(counts.begin(), counts.end());
  int64_t total = 0;
  for (const auto& vc : counts) total += vc.second;
  auto ch = std::make_unique<Channel>();
  const int64_t classes = int64_t{out_high} - out_low + 1;
  int64_t below = 0;
  for (const auto& [v, c] : counts) {
    // A value's class follows from the share of cells below it plus half its own. With outputs 1
    // to 4 and values 10, 20, 30 counted 2, 5, 3, the shares 0.1, 0.45 and 0.85 give 1, 2 and 4;
    // output 3 stays unused.
    const double share = (static_cast<double>(below) + static_cast<double>(c) / 2) / static_cast<double>(total);
    const int64_t k = std::min<int64_t>(static_cast<int64_t>(share * static_cast<double>(classes)), classes - 1);
    ch->exact[v] = static_cast<int32_t>(out_low + k);
    below += c;
  }
  // Inputs beyond the limits take the end classes, while a value inside them that the grid does
  // not hold gets kNoValue.
  ch->clamp_low = in_min;
  ch->clamp_high = in_max;
  ch->below = out_low;
  ch->above = out_high;
  if (!counts.empty()) build_table(*ch, counts.front().first, counts.back().first);
  return add(std::move(ch));
}

int RMPTableinInit(const char*, int, int, const char* table, const char* remap_item, const char* symbol_item) {
  table_reader t;
  tavitm in{}, out{};
  if (!t.open(table) || !t.item(item_or(remap_item, "VALUE"), in) || !t.item(item_or(symbol_item, "SYMBOL"), out))
    return -1;
  auto ch = std::make_unique<Channel>();
  for (int r = 1; r <= t.nrec; ++r) {
    double key = 0, value = 0;
    std::string text;
    if (!t.get(r, in, key, text) || !t.get(r, out, value, text)) return -1;
    // emplace keeps the first row when a key repeats; the output loses its fraction.
    ch->exact.emplace(key, static_cast<int32_t>(value));
  }
  if (!ch->exact.empty()) build_table(*ch, ch->exact.begin()->first, ch->exact.rbegin()->first);
  return add(std::move(ch));
}

// Joins two tables: a cell value leads to an attribute item, whose text is looked up in the remap
// table. If value 7 carries "oak" and the remap table turns "oak" into 3, the channel maps 7 to 3.
int RMPChainInit(const char* attribute_table, const char* value_item, const char* item, const char* table,
                 const char* remap_item, const char* symbol_item, double, int, int, int) {
  table_reader remap;
  tavitm key{}, out{};
  if (!remap.open(table) || !remap.item(item_or(remap_item, "VALUE"), key) ||
      !remap.item(item_or(symbol_item, "SYMBOL"), out))
    return -1;
  std::map<std::string, int32_t> outputs;  // the remap item's text -> output
  for (int r = 1; r <= remap.nrec; ++r) {
    double k = 0, v = 0;
    std::string text, ignored;
    if (!remap.get(r, key, k, text) || !remap.get(r, out, v, ignored)) return -1;
    // The join compares trimmed text, not numbers, so both items must be written alike to match.
    outputs.emplace(text, static_cast<int32_t>(v));
  }
  table_reader attrs;
  tavitm cell{}, link{};
  if (!attrs.open(attribute_table) || !attrs.item(item_or(value_item, "VALUE"), cell) ||
      !attrs.item(item_or(item, "VALUE"), link))
    return -1;
  auto ch = std::make_unique<Channel>();
  for (int r = 1; r <= attrs.nrec; ++r) {
    double v = 0, l = 0;
    std::string text, link_text;
    if (!attrs.get(r, cell, v, text) || !attrs.get(r, link, l, link_text)) return -1;
    const auto it = outputs.find(link_text);
    // Rows without a partner are left out and so evaluate to kNoValue.
    if (it != outputs.end()) ch->exact.emplace(v, it->second);
  }
  if (!ch->exact.empty()) build_table(*ch, ch->exact.begin()->first, ch->exact.rbegin()->first);
  return add(std::move(ch));
}

// Works with or without a lookup table, and also for fractions and values beyond the table's
// bounds.
int RMPValueGet(int c, double value, int32_t* output) {
  const Channel* ch = channel(c);
  if (!ch || !output) return -1;
  *output = evaluate(*ch, value);
  return 0;
}

int RMPAccessType(int c) {
  const Channel* ch = channel(c);
  return ch ? (ch->has_table ? 1 : 0) : -1;
}

// The pointer belongs to the channel and dies with it. Index it by value minus the low bound from
// RMPInformation, after checking the value against both bounds.
const int32_t* RMPLookupTable(int c, int*) {
  const Channel* ch = channel(c);
  return ch && ch->has_table ? ch->table.data() : nullptr;
}

int RMPInformation(int c, double* low, double* high, int*, int*, int*) {
  const Channel* ch = channel(c);
  if (!ch || !ch->has_table) return -1;
  if (low) *low = static_cast<double>(ch->table_low);
  if (high) *high = static_cast<double>(ch->table_high);
  return 0;
}

// Empties the slot without removing it, since erasing would renumber later channels.
int RMPChannelFree(int c) {
  if (!channel(c)) return -1;
  g_channels[static_cast<size_t>(c)].reset();
  return 0;
}
