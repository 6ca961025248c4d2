// Hardcopy colours.
#include "plot/shared/hardcopy_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "display/canvas/color_services.h"
#include "plot/shared/plot_driver.h"
#include "drawing/color_table.h"
#include "drawing/colour.h"
#include "drawing/colour_file.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {

// Turns colour records and RGB bytes into device colours, and describes records as text with names
// from the colour file. HCCINI picks the mode that the conversions then branch on, fills the
// shared colour table unless colour is direct, and hands the image colour functions to the
// display. In the table modes, entries set later go to the current driver as well, so table and
// device stay in step. The mode and flags sit in one static state, and HCCOFF has an effect only
// before a successful HCCINI.
struct HcState {
  int mode = 0;  // 0 not started, 1 colour table, 2 direct, 3 monochrome
  int table_size = 0;
  int total = 0;
  int started = 0;
  int off = 0;
};
HcState g_hc;

// The hardcopy settings; nothing sets them.
std::int32_t g_hccmn[6] = {0, 0, 0, 0, 0, 0};

int clamp_low(int v) { return v < 0 ? 0 : v; }

// The six values of a record with C, M, Y, K below 0 raised to 0.
clrvalues raised(const std::int32_t* record) {
  // A component of -1 percent is stored by cmykclr as -320; raising it to 0 keeps it out of the
  // RGB conversion and the byte packing.
  clrvalues v = clr_unpack(record);
  v.c = static_cast<std::int16_t>(clamp_low(v.c));
  v.m = static_cast<std::int16_t>(clamp_low(v.m));
  v.y = static_cast<std::int16_t>(clamp_low(v.y));
  v.k = static_cast<std::int16_t>(clamp_low(v.k));
  return v;
}

// Scales 0..32000 to a byte by truncation, with C in the top byte and K in the lowest: 16000 gives
// 127.5 and is stored as 127. HCCUNP turns that back into about 15937, so a round trip can lose a
// little.
std::int32_t packed_cmyk(const clrvalues& v) {
  auto b = [](int x) { return static_cast<std::uint32_t>(x / 32000.0 * 255.0) & 0xFFu; };
  return static_cast<std::int32_t>(b(v.c) << 24 | b(v.m) << 16 | b(v.y) << 8 | b(v.k));
}

// Each component is the complement of its RGB byte and the K byte stays 0. Pure red (255, 0, 0)
// becomes 0x00FFFF00.
std::int32_t packed_cmy(int r, int g, int b) {
  auto u = [](int x) { return static_cast<std::uint32_t>(255 - x) & 0xFFu; };
  return static_cast<std::int32_t>(u(r) << 24 | u(g) << 16 | u(b) << 8);
}

// Weighed in hundredths so that a grey of exactly 127 is black.
int monochrome(int r, int g, int b) { return 30 * r + 59 * g + 11 * b <= 12700 ? 1 : 0; }

bool settable(int slot) {
  const color_table_rec& t = color_table();
  return slot >= 0 && slot < t.free_end && slot < t.slot_count;
}

// One colour table entry to the driver in use.
void download(int slot, const std::int32_t* record) {
  // Having no current driver, or one without a colour table entry point, is accepted; the shared
  // table is then the only one to change.
  const UpdDriver* d = upd_current_driver();
  if (d != nullptr && d->ctb != nullptr) d->ctb(slot, record);
}

void send_slot(int slot, const std::int32_t* record) {
  if (g_hc.mode == 2 || !settable(slot)) return;
  download(slot, record);
}

// Sends the slots from first up to but not including last. The colours are read back from the
// shared table, so the table must be filled before this is called.
void send_range(int first, int last) {
  if (g_hc.mode == 2) return;
  for (int s = first; s < last; ++s) {
    int r = 0, g = 0, b = 0, status = 0;
    ctab_get_color(s, &r, &g, &b);
    std::int32_t record[3] = {0, 0, 0};
    RGBCLR(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 0.0f, record,
           status);
    download(s, record);
  }
}

// The bounds test also lets a negative slot through without effect, which HCCIDX can pass when it
// finds neither a match nor a free slot.
void mark_in_use(int slot) {
  color_table_rec& t = color_table();
  if (slot >= 0 && slot < static_cast<int>(t.state.size())) t.state[slot] = 2;
}

// --- The colour file ---

// The colour file's name of four percentages, or empty.
std::string name_of(float c, float m, float y, float k) {
  // The colour file is read again on each call. The first line whose four components all lie
  // within 0.01 percent wins.
  std::vector<ColourLine> lines;
  read_colour_file(lines);
  for (const auto& l : lines)
    if (std::fabs(l.c - c) <= 0.01f && std::fabs(l.m - m) <= 0.01f &&
        std::fabs(l.y - y) <= 0.01f && std::fabs(l.k - k) <= 0.01f)
      return l.name;
  return {};
}

std::string format(const char* f, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

// Tint and full-strength components of a CMYK record.
struct Strength {
  double t = 0.0;
  bool mask = false, knockout = false;
  double c = 0, m = 0, y = 0, k = 0;
};

// The sign and size of the tint carry flags: below 0 means mask, and a magnitude above 100 percent
// means knockout, treated as 100. Dividing by the tint restores full strength: C 8000 with tint
// 16000 is 25 percent at a tint of 50, so c becomes 50.
Strength strength(const clrvalues& v) {
  Strength s;
  s.t = v.pct / 320.0;
  if (s.t < 0) {
    s.mask = true;
    s.t = -s.t;
  }
  if (s.t > 100) {
    s.knockout = true;
    s.t = 100;
  }
  // A tint of 0 leaves the components as stored instead of dividing by zero.
  double div = s.t > 0 ? s.t / 100.0 : 1.0;
  s.c = v.c / 320.0 / div;
  s.m = v.m / 320.0 / div;
  s.y = v.y / 320.0 / div;
  s.k = v.k / 320.0 / div;
  return s;
}

}  // namespace

void HCCINI(const int& mode, const int& table_size, const int& cube, const int& free_entries,
            int& status) {
  status = 0;
  // After HCCOFF a start counts as successful but does nothing.
  if (g_hc.off != 0) return;
  // The failure status and a cleared started flag are set first, so each early return below
  // reports -1 and leaves the module not started.
  status = -1;
  g_hc.started = 0;
  if (mode != 1 && mode != 2) return;
  g_hc.mode = mode;
  g_hc.table_size = table_size;
  // A table size of 2 takes precedence over the requested mode, direct colour included.
  if (table_size == 2) {
    g_hc.mode = 3;
    int no_cube = 0, total = 2;
    if (ctab_init(0, &no_cube, &total, 0, 2) < 0) return;
    ctab_set_color(0, 255, 255, 255);
    ctab_set_color(1, 0, 0, 0);
    send_range(0, 2);
  } else if (g_hc.mode == 1) {
    int low = color_table().low_count;
    int total = low + cube + free_entries;
    // A sum that is not positive or does not fit falls back to the whole table: 8 low, 216 cube
    // and 40 free entries make 264, which becomes 256 in a table of 256.
    if (total <= 0 || total > table_size) total = table_size;
    int cubes = cube;
    if (ctab_init(low, &cubes, &total, 0, table_size) < 0) return;
    g_hc.total = total;
    ctab_set_color(0, 255, 255, 255);
    ctab_set_color(1, 0, 0, 0);
    const color_table_rec& t = color_table();
    if (t.cube_count > 0) send_range(t.cube_start, t.cube_end);
    if (t.gray_count > 0) send_range(t.gray_start, t.gray_end);
  }
  display::select_hardcopy_colors({hc_image_model, hc_alloc_colors, hc_free_colors, hc_pack_colors});
  g_hc.started = 1;
  status = 0;
}

void HCCMAP(const int& index, std::int32_t* record) {
  if (g_hc.off != 0 || !settable(index)) return;
  // The values are taken before the swap, since the swap moves the halves that clr_unpack reads.
  // The early return above leaves the record unswapped.
  clrvalues v = raised(record);
  hc_swap_record(record);
  // Pen records and the other modes stop here, with the record swapped but the table unchanged.
  if (g_hc.mode != 1 || v.pen >= 0) return;
  int r = 0, g = 0, b = 0;
  cmyk_to_rgb(v.c, v.m, v.y, v.k, &r, &g, &b);
  ctab_set_color(index, r, g, b);
  std::int32_t packed[3];
  clr_pack(v, packed);
  send_slot(index, packed);
}

void HCCIDX(std::int32_t* record, int& colour) {
  clrvalues v = raised(record);
  hc_swap_record(record);
  // With the module off, CMYK records all become colour 1, while pens are still handled below.
  if (g_hc.off != 0 && v.pen < 0) {
    colour = 1;
    return;
  }
  bool table = g_hc.mode == 1 || g_hc.mode == 3;
  if (v.pen >= 0) {
    // In the table modes a pen past the last slot becomes 1, which HCCINI sets to black.
    colour = !table ? v.pen : (v.pen < color_table().slot_count ? v.pen : 1);
    return;
  }
  if (!table) {
    colour = packed_cmyk(v);
    return;
  }
  int r = 0, g = 0, b = 0;
  cmyk_to_rgb(v.c, v.m, v.y, v.k, &r, &g, &b);
  // The result is itself a slot number: 1 is the black and 0 the white that HCCINI put in the
  // table.
  if (g_hc.mode == 3) {
    colour = monochrome(r, g, b);
    mark_in_use(colour);
    return;
  }
  float distance = 0.0f;
  int slot = ctab_match_rgb(r, g, b, &distance);
  // A close enough match is reused. Otherwise a new slot is taken and sent to the driver; if none
  // is free, the match found earlier stands, however far off it is.
  if (slot < 0 || distance > 0.001f) {
    int fresh = ctab_alloc_color(r, g, b);
    if (fresh >= 0) {
      std::int32_t packed[3];
      clr_pack(v, packed);
      send_slot(fresh, packed);
      slot = fresh;
    }
  }
  mark_in_use(slot);
  colour = slot;
}

void HCCUNP(const int& packed, float& c, float& m, float& y, float& k) {
  auto part = [&](int shift) {
    float v = ((static_cast<std::uint32_t>(packed) >> shift) & 0xFFu) / 255.0f * 32000.0f;
    // The cap keeps float rounding from passing the top of the range.
    return std::min(v, 32000.0f);
  };
  c = part(24);
  m = part(16);
  y = part(8);
  k = part(0);
}

void HCCOFF(int& status) {
  if (g_hc.started != 0) {
    status = -1;
    return;
  }
  // Nothing in this module clears the flag again, so it lasts for the rest of the process.
  g_hc.off = 1;
  status = 0;
}

int VALHC(const int& code) {
  switch (code) {
    case 1: return g_hccmn[5] != 0 ? 1 : 0;
    case 2: return g_hccmn[4] != 0 ? 1 : 0;
    case 3: return g_hccmn[0];
    case 4: return g_hccmn[1];
    case 5: return g_hccmn[2];
    case 6: return g_hccmn[3];
    default: break;
  }
  mesrtnC("VALHC");
  fatalC("Bad option code", 0);
}

void cmykclr(const float& c, const float& m, const float& y, const float& k, const float& percent,
             std::int32_t* record, int& status) {
  // Only exactly -1 is accepted below zero. NaN fails these comparisons and is rejected, as it is
  // by the negated percentage test.
  auto ok = [](float v) { return (v >= 0.0f && v <= 100.0f) || v == -1.0f; };
  status = 0;
  if (!ok(c)) status = -1;
  if (!ok(m)) status = -2;
  if (!ok(y)) status = -3;
  if (!ok(k)) status = -4;
  if (!(percent >= 0.0f && percent <= 100.0f)) status = -10;
  if (status != 0) return;
  // Stores percent in units of 1/320, so 100 becomes 32000 and fits 16 bits. Values from 0 up are
  // rounded, so 33.333 becomes 10667; -1 becomes exactly -320.
  auto scale = [](float v) {
    return static_cast<std::int16_t>(v >= 0.0f ? static_cast<int>(v * 320.0f + 0.5f)
                                               : static_cast<int>(v * 320.0f));
  };
  clrvalues v;
  // A negative pen marks the record as CMYK; a pen of 0 or more makes readers ignore the
  // components.
  v.pen = -1;
  v.c = scale(c);
  v.m = scale(m);
  v.y = scale(y);
  v.k = scale(k);
  v.pct = static_cast<std::int16_t>(static_cast<int>(percent * 320.0f + 0.5f));
  clr_pack(v, record);
}

// Unlike HCCIDX, this asks for a slot first and looks for the nearest colour only when allocation
// fails.
std::int32_t hc_rgb_color(int red, int green, int blue) {
  if (g_hc.mode == 2) return packed_cmy(red, green, blue);
  if (g_hc.mode == 3) return monochrome(red, green, blue);
  int slot = ctab_alloc_color(red, green, blue);
  if (slot >= 0) {
    std::int32_t record[3] = {0, 0, 0};
    int status = 0;
    RGBCLR(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 0.0f,
           record, status);
    send_slot(slot, record);
    return slot;
  }
  float distance = 0.0f;
  return ctab_match_rgb(red, green, blue, &distance);
}

int hc_image_model(std::int32_t* direct, std::int32_t* second, std::int32_t* third) {
  // Anything other than direct or monochrome, including a module not yet started, is answered from
  // the shared colour table.
  if (g_hc.mode == 2) {
    *direct = 1, *second = 0, *third = 16777216;
  } else if (g_hc.mode == 3) {
    *direct = 0, *second = 0, *third = 2;
  } else {
    *direct = 0, *second = ctab_cube_size(), *third = ctab_free_count();
  }
  return 1;
}

int hc_alloc_colors(std::int32_t count, std::int32_t* pixels, const unsigned char* red,
                    const unsigned char* green, const unsigned char* blue) {
  for (std::int32_t i = 0; i < count; ++i) pixels[i] = hc_rgb_color(red[i], green[i], blue[i]);
  return 1;
}

// No slot is given back, so those taken through hc_alloc_colors stay allocated.
int hc_free_colors(std::int32_t, std::int32_t*) { return 1; }

// The input has red in its lowest byte and is replaced in place: 0x000000FF becomes 0x00FFFF00.
// The mode is not consulted.
int hc_pack_colors(std::int32_t count, std::int32_t* values) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t v = static_cast<std::uint32_t>(values[i]);
    values[i] = packed_cmy(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  }
  return 1;
}

void hc_color_name(const std::int32_t* record, std::string& name, float& tint) {
  clrvalues v = clr_unpack(record);
  tint = v.pct > 0 ? v.pct / 320.0f : 100.0f;
  if (v.pen >= 0) {
    name = "HARDWARE" + std::to_string(v.pen);
    return;
  }
  // These are the components as stored, not divided by the tint as strength() does.
  float c = v.c / 320.0f, m = v.m / 320.0f, y = v.y / 320.0f, k = v.k / 320.0f;
  name = name_of(c, m, y, k);
  if (name.empty()) {
    char buf[96];
    // Fractions are dropped in the made-up name, so 37.5 percent C gives C37.
    std::snprintf(buf, sizeof buf, "C%d_M%d_Y%d_K%d", static_cast<int>(c), static_cast<int>(m),
                  static_cast<int>(y), static_cast<int>(k));
    name = buf;
  }
}

void hc_color_spec(const std::int32_t* record, std::string& text) {
  clrvalues v = clr_unpack(record);
  if (v.pen >= 0) {
    text = std::to_string(v.pen);
    return;
  }
  Strength s = strength(v);
  std::string spot;
  if (s.t > 0) {
    spot = ",SPOT,";
    spot += s.knockout ? std::string("KNOCKOUT") : format("%.3f", s.t);
    if (s.mask) spot += ",MASK";
  }
  std::string name = name_of(static_cast<float>(s.c), static_cast<float>(s.m),
                             static_cast<float>(s.y), static_cast<float>(s.k));
  if (!name.empty()) {
    // A name RED with a 50 percent tint gives ''RED',SPOT,50.000' and with no tint 'RED'.
    text = s.t > 0 ? "''" + name + "'" + spot + "'" : "'" + name + "'";
    return;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "'CMYK,%.3f,%.3f,%.3f,%.3f", s.c, s.m, s.y, s.k);
  text = std::string(buf) + spot + "'";
}

void hc_color_text(const std::int32_t* record, std::string& text) {
  clrvalues v = clr_unpack(record);
  if (v.pen >= 0) {
    text = "Color: Device color index " + std::to_string(v.pen);
    return;
  }
  Strength s = strength(v);
  char buf[160];
  std::snprintf(buf, sizeof buf, "Color: C-%.3f%% M-%.3f%% Y-%.3f%% K-%.3f%%", s.c, s.m, s.y, s.k);
  text = buf;
  std::string name = name_of(static_cast<float>(s.c), static_cast<float>(s.m),
                             static_cast<float>(s.y), static_cast<float>(s.k));
  if (!name.empty()) text += " (" + name + ")";
  if (s.t > 0) {
    text += " SPOT ";
    // The tint is cut to whole percent here, so 33.9 reads 33%, while hc_color_spec keeps three
    // decimals.
    text += s.knockout ? std::string("KNOCKOUT") : std::to_string(static_cast<int>(s.t)) + "%";
    if (s.mask) text += " MASK";
  }
}

int hc_check_colorfile() {
  const char* env = KEVO_getenv("VKCOLORFILE");
  if (env == nullptr) return 1;
  if (std::ifstream(env)) return 1;
  meschrC(env, 0);
  nonftlC("Cannot open VKCOLORFILE %1%", 0);
  nonftlC("Default colorfile will be used.", 0);
  return 0;
}

// Swapping twice restores the record. HCCMAP and HCCIDX swap the caller's copy, so a record must
// not be passed to them a second time without swapping it back.
void hc_swap_record(std::int32_t* record) {
  for (int i = 0; i < 3; ++i) {
    std::uint32_t w = static_cast<std::uint32_t>(record[i]);
    record[i] = static_cast<std::int32_t>(w << 16 | w >> 16);
  }
}

std::uint32_t hc_record_rgb(const std::int32_t* record) {
  std::int16_t v[6];
  std::memcpy(v, record, sizeof v);  // pen, C, M, Y, K, tint in memory order
  if (v[0] < 0) {
    int r = 0, g = 0, b = 0;
    cmyk_to_rgb(v[1], v[2], v[3], v[4], &r, &g, &b);
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b) << 16;
  }
  std::uint32_t rgb = 0;
  // Pens 0 and 1 are fixed as white and black without asking the display, giving 0x02FFFFFF and
  // 0x02000000.
  if (v[0] == 0) {
    rgb = 0xFFFFFF;
  } else if (v[0] != 1) {
    std::int16_t r = 0, g = 0, b = 0;
    display::get_index_rgb(v[0], &r, &g, &b);
    rgb = static_cast<std::uint32_t>(r & 0xFF) | static_cast<std::uint32_t>(g & 0xFF) << 8 |
          static_cast<std::uint32_t>(b & 0xFF) << 16;
  }
  return rgb | 0x02000000u;
}
