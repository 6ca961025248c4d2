// CGM interpreter colour table: its default contents and the resolution
// policy that follows from the device, storing and sending entries, the
// COLOUR TABLE element, and the reset and resending of entries per picture.
#include <cmath>
#include <cstring>
#include <new>

#include "cgm/interp/interp.h"

namespace {
// Keeps the colour table in step with the device. cgx_colour_defaults fills it and picks the
// matching policy, cgx_set_colour stores or sends single entries, and cgx_colour_table_element
// feeds it from the metafile. Between pictures, cgx_colour_picture_reset returns entries to the
// saved defaults and flags those that differ, and cgx_colour_resend then sends the flagged ones.
// colour_changed runs parallel to colours, so the two must keep the same length.
constexpr float kCycle[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 0}, {1, 1, 1}};

bool same(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Position of a CGM index in the table, -1 when it has none.
long position(const CgxContext& cx, int index) {
  // While the table is unmapped an index is its own position. Once mapped, entries stand in the
  // order they were added and have to be searched.
  if (!cx.colours_mapped) return index >= 0 && index < static_cast<long>(cx.colours.size()) ? index : -1;
  for (size_t k = 0; k < cx.colours.size(); ++k)
    if (cx.colours[k].index == index) return static_cast<long>(k);
  return -1;
}
}  // namespace

void cgx_set_colour(CgxContext& cx, int index, int device, const float* rgb, int mode, int& status) {
  status = 0;
  long at = -1;
  // Mode 0 only stores, mode 1 only sends and mode 2 does both.
  if (mode != 1) {
    // An index past the end would leave a gap: the table is searched by
    // index from then on.
    if (!cx.colours_mapped && index > static_cast<long>(cx.colours.size())) cx.colours_mapped = true;
    at = position(cx, index);
    bool added = at < 0;
    try {
      if (added) {
        at = static_cast<long>(cx.colours.size());
        cx.colours.emplace_back();
        cx.colour_changed.push_back(0);
      }
    } catch (const std::bad_alloc&) {
      status = -8;
      return;
    }
    // Taken only after the table has grown, since growing may move the entries.
    CgxColourEntry& e = cx.colours[at];
    cx.table_changed = true;
    // Compared before the copy below overwrites the old colour.
    cx.colour_changed[at] = added || !same(e.rgb, rgb);
    e.index = index;
    std::memcpy(e.rgb, rgb, sizeof e.rgb);
    // Entries set while the defaults are being read become part of what each picture starts from.
    if (cx.in_defaults) cx.colours_defaults = cx.colours;
    if (mode == 0) return;
  }
  if (auto fn = cgx_slot<CgxColourFn>(&cx, 14)) {
    fn(cx.device, device, 1, rgb, status);
    if (status) return;
  }
  if (device >= 0 && device < 256) std::memcpy(cx.device_table[device], rgb, sizeof cx.device_table[device]);
  // Reached only after the send has succeeded, so a failed send leaves the old device index in
  // place.
  if (mode == 2 && at >= 0) cx.colours[at].device = device;
}

void cgx_colour_defaults(CgxContext& cx, int& status) {
  status = 0;
  cx.colours.assign(256, CgxColourEntry{});
  cx.colour_changed.assign(256, 0);
  for (int n = 0; n < 256; ++n) {
    cx.colours[n].index = n;
    // Entries from 2 on repeat the eight colours: 2 is red, 9 white and 10 red again.
    if (n >= 2) std::memcpy(cx.colours[n].rgb, kCycle[(n - 2) % 8], sizeof kCycle[0]);
  }
  cx.colours[1].rgb[0] = cx.colours[1].rgb[1] = cx.colours[1].rgb[2] = 1;
  cx.colours_mapped = cx.table_changed = false;
  // The resolution policy: how many colours the device has and how a
  // colour finds one of them.
  int m = cx.primary >= 0 ? cx.colour_caps.colours : 256;
  if (cx.device_colours) m = std::min(m, cx.colour_caps.colours);
  cx.max_colours = m;
  // More than 255 colours give matching 0, 3 to 255 give 1, and fewer give 2. For 1 the threshold
  // shrinks as colours are added: 16 give 0.25 and 100 give 0.1.
  if (m > 255)
    cx.matching = 0, cx.threshold = 1e-6;
  else if (m >= 3)
    cx.matching = 1, cx.threshold = 1 / std::sqrt(static_cast<double>(m));
  else
    cx.matching = 2, cx.threshold = 1e-6;
  if (cx.device_colours && cx.matching != 2) cx.matching = 1;
  if (cx.device_colours && cx.colour_caps.colours >= 2) {
    std::memcpy(cx.colours[0].rgb, cx.device_colours, 3 * sizeof(float));
    std::memcpy(cx.colours[1].rgb, cx.device_colours + 3, 3 * sizeof(float));
  } else if (!cx.workstations.empty()) {
    // The device's background and foreground, stored and sent at once.
    cgx_set_colour(cx, 0, 0, cx.colour_caps.background, 2, status);
    if (status == 0) cgx_set_colour(cx, 1, 1, cx.colour_caps.foreground, 2, status);
    // These two entries have just been sent, so their flags are cleared to keep cgx_colour_resend
    // from sending them again.
    std::fill(cx.colour_changed.begin(), cx.colour_changed.end(), 0);
    cx.table_changed = false;
  }
  // Copied last, so the defaults include the first two colours taken from the device.
  cx.colours_defaults = cx.colours;
}

void cgx_colour_picture_reset(CgxContext& cx) {
  const size_t n = cx.colours_defaults.size();
  // Flags added here start at 1, so an entry the table lacks counts as changed.
  cx.colour_changed.resize(n, 1);
  if (cx.colours.size() > n) cx.colours.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const CgxColourEntry& d = cx.colours_defaults[k];
    if (k >= cx.colours.size()) {
      cx.colours.push_back(d);
      cx.colour_changed[k] = 1;
    } else if (cx.colours[k].index != d.index || !same(cx.colours[k].rgb, d.rgb)) {
      cx.colour_changed[k] = 1;
      cx.colours[k] = d;
    }
    // The device index is dropped for every entry, including those whose colour stays the same.
    cx.colours[k].device = -1;
    if (cx.colour_changed[k]) cx.table_changed = true;
  }
}

void cgx_colour_resend(CgxContext& cx, int& status) {
  status = 0;
  if (!cx.table_changed || cx.matching != 0) return;
  for (size_t k = 0; k < cx.colours.size(); ++k) {
    if (!cx.colour_changed[k]) continue;
    const CgxColourEntry& e = cx.colours[k];
    // Mode 1 leaves the table alone, so the reference to the entry stays valid during the call.
    cgx_set_colour(cx, e.index, e.index, e.rgb, 1, status);
    // On failure this flag and table_changed stay set, so a later call resumes with the same
    // entry.
    if (status) return;
    cx.colour_changed[k] = 0;
  }
  cx.table_changed = false;
}

void cgx_colour_table_element(CgxContext& cx, int& status) {
  float start = 0;
  cgx_read_params(cx, kCgxCI, 1, &start, status);
  if (status <= 0) return;
  status = 0;
  const int saved_mode = cx.desc.colour_mode;
  const bool saved_run = cx.run_length;
  // Table entries are read as direct colours without run lengths, whatever the picture uses. Both
  // settings are put back after the loop, so the loop is left by break and not by return.
  cx.desc.colour_mode = 1;
  cx.run_length = false;
  cx.local_colour_prec = cx.prec.bits[kCgxCD];
  cx.colour_list_start = true;
  for (int index = static_cast<int>(start);; ++index) {
    float v[4];
    cgx_read_params(cx, kCgxColourList, 4, v, status);
    // Fewer than four values mean the list has ended; only a negative status is passed on as an
    // error.
    if (status < 4) {
      if (status > 0) status = 0;
      break;
    }
    status = 0;
    float rgb[3] = {v[1], v[2], v[3]};
    cgx_normalise(cx.desc, rgb);
    // With matching 0 every entry is stored and sent, with 1 only index 0 is sent as well, and
    // with 2 entries are only stored.
    int mode = cx.matching == 2 ? 0 : (cx.matching == 0 || index == 0) ? 2 : 0;
    cgx_set_colour(cx, index, index, rgb, mode, status);
    if (status) break;
  }
  cx.desc.colour_mode = saved_mode;
  cx.run_length = saved_run;
}
