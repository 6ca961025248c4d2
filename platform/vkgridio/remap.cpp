// Remap channels of the grid library: memory-table channels.
#include "vkgridio/remap.h"

#include <memory>
#include <vector>

namespace {

struct Range {
  float low, high;
  int32_t value;
};
struct Channel {
  int value_kind = 1;
  std::vector<Range> ranges;
};
std::vector<std::unique_ptr<Channel>> g_channels;

Channel* channel(int c) {
  if (c < 0 || c >= static_cast<int>(g_channels.size())) return nullptr;
  return g_channels[static_cast<size_t>(c)].get();
}

}  // namespace

int RMPMemoInit(const char*, int, int, int value_kind, const float* lows, const float* highs,
                const int32_t* values, int count, int) {
  if (count < 0 || (count > 0 && (!lows || !highs || !values))) return -1;
  auto ch = std::make_unique<Channel>();
  ch->value_kind = value_kind;
  for (int i = 0; i < count; ++i) ch->ranges.push_back({lows[i], highs[i], values[i]});
  for (size_t i = 0; i < g_channels.size(); ++i)
    if (!g_channels[i]) {
      g_channels[i] = std::move(ch);
      return static_cast<int>(i);
    }
  g_channels.push_back(std::move(ch));
  return static_cast<int>(g_channels.size() - 1);
}

int RMPValueGet(int c, double value, int32_t* output) {
  const Channel* ch = channel(c);
  if (!ch || !output) return -1;
  *output = -2147483647;
  for (const Range& r : ch->ranges)
    if (r.low <= value && value <= r.high) {
      *output = r.value;
      break;
    }
  return 0;
}

int RMPAccessType(int c) { return channel(c) ? 0 : -1; }

int RMPChannelFree(int c) {
  if (!channel(c)) return -1;
  g_channels[static_cast<size_t>(c)].reset();
  return 0;
}
