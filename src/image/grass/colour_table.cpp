// GRASS colour tables: rules with interpolated colours over category ranges,
// lookup arrays built from them, the shift, invert and modular lookups, and
// the rules and lookup file forms as read and written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/grass/grass.h"
#include "image/grass/grass_internal.h"
#include "vkbase/settings.h"

namespace {

int limit(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void set_init(grass_color_set& s) { s = grass_color_set{}; }

// Drops only the lookup arrays; rules, min, max and the zero colour stay, so build_lookup can make
// the arrays again. Capacity 0 is also how lookup_store recognises a set that holds no array entry
// yet.
void lookup_release(grass_color_set& s) {
  s.red = {};
  s.green = {};
  s.blue = {};
  s.set = {};
  s.capacity = 0;
  s.active = 0;
}

bool set_empty(const grass_color_set& s) { return s.min > s.max; }

// The colour of c from the rules alone, newest first; false when no rule covers it.
bool rules_colour(const grass_color_set& s, int64_t c, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Rules are appended at the end, so walking backwards lets the newest rule that covers c win
  // over older ones it overlaps.
  for (auto it = s.rules.rbegin(); it != s.rules.rend(); ++it) {
    const grass_color_rule& u = *it;
    if (c < u.low || c > u.high) continue;
    // A rule for one category is handled apart because its span is 0 and the interpolation below
    // would divide by it.
    if (u.low == u.high) {
      r = u.low_red;
      g = u.low_green;
      b = u.low_blue;
    } else {
      // The differences are taken in 64 bits because a rule may reach across the whole int range.
      // For a rule 10 to 20 with red 0 to 255, category 15 gives 5 * 255 / 10 + 0 = 127. With red
      // falling from 255 to 0 it gives -127 + 255 = 128, since the division drops the fraction
      // towards zero.
      const int64_t span = int64_t{u.high} - u.low, off = c - u.low;
      r = static_cast<uint8_t>(off * (u.high_red - u.low_red) / span + u.low_red);
      g = static_cast<uint8_t>(off * (u.high_green - u.low_green) / span + u.low_green);
      b = static_cast<uint8_t>(off * (u.high_blue - u.low_blue) / span + u.low_blue);
    }
    return true;
  }
  return false;
}

// Store one colour into a set's lookup arrays, growing them as needed.
void lookup_store(grass_color_set& s, int c, int r, int g, int b) {
  r = limit(r);
  g = limit(g);
  b = limit(b);
  // Category 0 has its own slot outside the arrays and leaves min, max and capacity alone, so a
  // colour for 0 cannot stretch the stored range.
  if (c == 0) {
    s.zero_red = static_cast<uint8_t>(r);
    s.zero_green = static_cast<uint8_t>(g);
    s.zero_blue = static_cast<uint8_t>(b);
    s.zero_set = 1;
    return;
  }
  // Capacity starts at 256 and grows in steps of 256, so n = 257 gives 512. The four arrays are
  // resized together and capacity is their common length; n is 64-bit because max - min + 1 can
  // exceed an int.
  auto grow_to = [&](int64_t n) {
    int64_t cap = std::max<int64_t>(s.capacity, 256);
    while (cap < n) cap += 256;
    if (cap > s.capacity) {
      const size_t z = static_cast<size_t>(cap);
      grass_resize(s.red, z, uint8_t{255});
      grass_resize(s.green, z, uint8_t{255});
      grass_resize(s.blue, z, uint8_t{255});
      grass_resize(s.set, z, uint8_t{0});
      s.capacity = static_cast<int32_t>(cap);
    }
  };
  // The first category other than 0 fixes both ends of the range; until then min and max carry no
  // meaning here.
  if (s.capacity == 0) {
    grow_to(256);
    s.min = s.max = c;
  } else if (c > s.max) {
    grow_to(int64_t{c} - s.min + 1);
    // Categories skipped between the old maximum and c become part of the range, so they are
    // marked as unset and white. With min 1, max 3 and c = 6 the loop clears indices 3 to 5, and
    // the last of them is then filled below.
    for (int64_t i = int64_t{s.max} - s.min + 1; i <= int64_t{c} - s.min; ++i) {
      s.red[i] = s.green[i] = s.blue[i] = 255;
      s.set[i] = 0;
    }
    s.max = c;
  } else if (c < s.min) {
    // Index 0 stands for min, so a lower minimum means that every stored entry has to move up.
    // With min 5, max 7 and c = 3: n = 5, move = 2, used = 3, and entries 0 to 2 go to 2 to 4.
    const int64_t n = int64_t{s.max} - c + 1, move = int64_t{s.min} - c, used = int64_t{s.max} - s.min + 1;
    grow_to(n);
    for (auto* a : {&s.red, &s.green, &s.blue, &s.set}) {
      // Source and destination overlap with the destination higher, so the copy has to run from
      // the end; a forward copy would overwrite entries before they were moved.
      std::copy_backward(a->begin(), a->begin() + used, a->begin() + used + move);
      std::fill(a->begin(), a->begin() + move, a == &s.set ? uint8_t{0} : uint8_t{255});
    }
    s.min = c;
  }
  // Uses the minimum as updated above, so this line must stay after the branches that change the
  // range.
  const size_t i = static_cast<size_t>(int64_t{c} - s.min);
  s.red[i] = static_cast<uint8_t>(r);
  s.green[i] = static_cast<uint8_t>(g);
  s.blue[i] = static_cast<uint8_t>(b);
  s.set[i] = 1;
}

// Set while organise builds arrays and shared by all tables. A call made while it is set builds
// nothing, and a set without arrays is still answered from its rules.
bool g_organising = false;

// Turns the rules of a set into arrays indexed by category - min, so that later lookups need no
// search through the rules. It is a shortcut only: a set left without arrays gives the same
// colours through rules_colour.
void build_lookup(grass_color_set& s) {
  // Arrays that are already active stay as they are. This also protects the ones filled by
  // read_lookup, which have no rules behind them and would be replaced by unset entries.
  if (s.active) return;
  const int64_t n = int64_t{s.max} - s.min + 1;
  // An empty range gives n below 1, and a range of more than 2047 categories is left to the rule
  // search instead of being expanded.
  if (n < 1 || n > 2047) return;
  // Emptying the arrays first makes the resizes below fill each slot with white and unset, with
  // nothing left from an earlier state.
  lookup_release(s);
  const size_t z = static_cast<size_t>(n);
  grass_resize(s.red, z, uint8_t{255});
  grass_resize(s.green, z, uint8_t{255});
  grass_resize(s.blue, z, uint8_t{255});
  grass_resize(s.set, z, uint8_t{0});
  s.capacity = static_cast<int32_t>(n);
  for (int64_t i = 0; i < n; ++i) {
    uint8_t r, g, b;
    if (rules_colour(s, s.min + i, r, g, b)) {
      s.red[i] = r;
      s.green[i] = g;
      s.blue[i] = b;
      s.set[i] = 1;
    }
  }
  uint8_t r, g, b;
  // Category 0 is resolved on its own because rules do not widen the range for it, so it can lie
  // outside min to max even when a rule covers it.
  s.zero_set = 0;
  if (rules_colour(s, 0, r, g, b)) {
    s.zero_red = r;
    s.zero_green = g;
    s.zero_blue = b;
    s.zero_set = 1;
  }
  s.active = 1;
}

// Called at the start of each lookup, so arrays are built on first use and again after
// grass_color_rule_add has released them.
void organise(grass_colors& t) {
  if (g_organising) return;
  g_organising = true;
  build_lookup(t.fixed);
  build_lookup(t.modular);
  g_organising = false;
}

}  // namespace

void grass_colors_init(grass_colors& table) {
  table.version = 0;
  table.shift = 0;
  table.invert = 0;
  set_init(table.fixed);
  set_init(table.modular);
  // A minimum above the maximum marks the range as empty; grass_color_rule_add tests for this and
  // then takes over the first range it gets instead of merging with 0.
  table.cmin = 0;
  table.cmax = -1;
}

void grass_color_rule_add(int low, int low_red, int low_green, int low_blue, int high, int high_red,
                          int high_green, int high_blue, grass_color_set& set, int32_t& cmin,
                          int32_t& cmax) {
  // Clamping comes first so that the averages and the casts to uint8_t below work on values from 0
  // to 255.
  low_red = limit(low_red);
  low_green = limit(low_green);
  low_blue = limit(low_blue);
  high_red = limit(high_red);
  high_green = limit(high_green);
  high_blue = limit(high_blue);
  grass_color_rule u;
  // When both ends name the same category its colour is the mean of the two, so red 10 and 21 give
  // 15.
  if (low == high) {
    u.low = u.high = low;
    u.low_red = u.high_red = static_cast<uint8_t>((low_red + high_red) / 2);
    u.low_green = u.high_green = static_cast<uint8_t>((low_green + high_green) / 2);
    u.low_blue = u.high_blue = static_cast<uint8_t>((low_blue + high_blue) / 2);
  } else {
    // Ends given in reverse are swapped together with their colours, which keeps low < high for
    // rules_colour and each colour at its own category.
    if (low > high) {
      std::swap(low, high);
      std::swap(low_red, high_red);
      std::swap(low_green, high_green);
      std::swap(low_blue, high_blue);
    }
    u.low = low;
    u.high = high;
    u.low_red = static_cast<uint8_t>(low_red);
    u.low_green = static_cast<uint8_t>(low_green);
    u.low_blue = static_cast<uint8_t>(low_blue);
    u.high_red = static_cast<uint8_t>(high_red);
    u.high_green = static_cast<uint8_t>(high_green);
    u.high_blue = static_cast<uint8_t>(high_blue);
  }
  // Category 0 never widens a range.
  const int lo = u.low == 0 ? 1 : u.low;
  // With the line above, a rule 0 to 10 counts as 1 to 10, -5 to 0 as -5 to -1, and 0 to 0 as 1 to
  // -1, which is empty. A rule from -5 to 5 keeps its full range.
  const int hi = u.high == 0 ? -1 : u.high;
  // Every older rule lies inside the set's range, except rules that reach
  // category 0; only those can be covered when the new range misses it.
  const bool may_cover =
      hi >= lo && (set_empty(set) || (lo <= 0 && 0 <= hi) || (lo <= set.max && hi >= set.min));
  // The widening has to follow may_cover, which compares the new rule with the range of the older
  // rules alone.
  if (hi >= lo) {
    if (set_empty(set)) {
      set.min = lo;
      set.max = hi;
    } else {
      set.min = std::min(set.min, lo);
      set.max = std::max(set.max, hi);
    }
  }
  // A set that holds nothing but a rule for category 0 is still empty here, so the table's own
  // range stays untouched. Otherwise cmin and cmax grow to cover the set, whichever of the two
  // sets it is.
  if (!set_empty(set)) {
    if (cmin > cmax) {
      cmin = set.min;
      cmax = set.max;
    } else {
      cmin = std::min(cmin, set.min);
      cmax = std::max(cmax, set.max);
    }
  }
  // Older rules that the new one covers entirely are dropped.
  if (may_cover) std::erase_if(set.rules, [&](const grass_color_rule& r) { return r.low >= lo && r.high <= hi; });
  // Appending makes this the newest rule, the one rules_colour tries first.
  grass_push(set.rules, u);
  // The arrays no longer match the rules, so they are dropped and active is cleared; the next
  // lookup builds them again.
  lookup_release(set);
}

void grass_colors_lookup(const int32_t* categories, uint8_t* red, uint8_t* green, uint8_t* blue,
                         uint8_t* set, int count, grass_colors& table) {
  // Brings the arrays up to date before both passes; this is why the table is taken by non-const
  // reference.
  organise(table);
  for (int i = 0; i < count; ++i) set[i] = 0;
  // The first pass asks the fixed rules, the second asks the modular ones for the categories still
  // without a colour. Fixed colours therefore take precedence.
  for (int pass = 0; pass < 2; ++pass) {
    const grass_color_set& s = pass == 0 ? table.fixed : table.modular;
    const int64_t m = int64_t{table.modular.max} - table.modular.min + 1;
    // An empty modular set has width 0 or less, so stopping here also avoids a modulo by zero
    // below.
    if (pass == 1 && m <= 0) break;
    for (int i = 0; i < count; ++i) {
      if (set[i]) continue;
      // Each pass starts again from the caller's category, so shift and inversion are not applied
      // twice.
      int64_t c = categories[i];
      // The shift moves categories around in a ring from cmin to cmax; 0 and categories outside
      // the range stay put. With range 1 to 10 and shift 3, category 9 becomes 12 and wraps to 2.
      if (table.shift != 0 && c != 0 && table.cmin <= c && c <= table.cmax) {
        const int64_t n = int64_t{table.cmax} - table.cmin + 1;
        c += table.shift;
        // The remainder of a negative number is negative in C++, hence the added n and second
        // modulo. With range 1 to 10 and shift -3, category 1 becomes -2: -3 % 10 is -3, plus 10
        // is 7, plus cmin is 8.
        c = ((c - table.cmin) % n + n) % n + table.cmin;
      }
      // Mirrors the category inside the range after the shift, so with 1 to 10 category 3 reads
      // the colour of 8.
      if (table.invert && c != 0) c = int64_t{table.cmin} + table.cmax - c;
      // Repeats the modular range over all categories other than 0. With a modular range 1 to 4,
      // category 10 gives 9 % 4 + 1 = 2.
      if (pass == 1 && c != 0) c = ((c - s.min) % m + m) % m + s.min;
      if (s.active) {
        if (c != 0 && c >= s.min && c <= s.max && s.set[static_cast<size_t>(c - s.min)]) {
          const size_t k = static_cast<size_t>(c - s.min);
          red[i] = s.red[k];
          green[i] = s.green[k];
          blue[i] = s.blue[k];
          set[i] = 1;
          continue;
        }
        if (c == 0 && s.zero_set) {
          red[i] = s.zero_red;
          green[i] = s.zero_green;
          blue[i] = s.zero_blue;
          set[i] = 1;
          continue;
        }
      }
      // Reached when there are no active arrays or when the arrays hold no colour for c. A table
      // read from a lookup file has no rules, so it finds nothing here.
      if (rules_colour(s, c, red[i], green[i], blue[i])) {
        set[i] = 1;
        continue;
      }
      // A category without a colour is left white with set at 0. In the first pass this is
      // provisional, since the modular pass may still overwrite it.
      red[i] = green[i] = blue[i] = 255;
    }
  }
}

// A freed table is in the same state as a new one, so it can be filled again without another call
// to grass_colors_init.
void grass_colors_free(grass_colors& table) { grass_colors_init(table); }

// ---- files -----------------------------------------------------------------------

namespace {

// 1 read, -1 invalid, -2 cannot be opened.
int read_rules(std::FILE* f, grass_colors& t) {
  std::string line;
  grass_line_read(f, line, GRASS_PATH_MAX);
  long a = 0, b = 0;
  std::string first = line;
  grass_text_strip(first);
  // The caller has checked that the stripped line starts with the percent sign, so the scan begins
  // after it. The two numbers may come in either order: 10 and 1 give 1 to 10. Without both, the
  // range stays empty and is built from the rules.
  if (std::sscanf(first.c_str() + 1, "%ld %ld", &a, &b) == 2) {
    t.cmin = static_cast<int32_t>(std::min(a, b));
    t.cmax = static_cast<int32_t>(std::max(a, b));
  }
  bool modular = false;
  for (;;) {
    const int r = grass_line_read(f, line, GRASS_PATH_MAX);
    if (r < 0) break;
    if (r == 0) continue;  // a line that does not parse is passed over
    char w1[GRASS_PATH_BUF] = {}, w2[GRASS_PATH_BUF] = {};
    const int words = std::sscanf(line.c_str(), "%1023s %1023s", w1, w2);
    if (words < 1) continue;
    int n = 0;
    // Shifts add up over the file, so shift:3 followed by shift:-1 leaves 2. The number may follow
    // the colon directly or, as tested next, stand as a second word.
    if (std::sscanf(w1, "shift:%d", &n) == 1) {
      t.shift += n;
      continue;
    }
    if (std::strcmp(w1, "shift:") == 0) {
      if (words == 2 && std::sscanf(w2, "%d", &n) == 1) t.shift += n;
      continue;
    }
    // Each occurrence flips the state, so two of them cancel out.
    if (std::strcmp(w1, "invert") == 0) {
      t.invert = !t.invert;
      continue;
    }
    // A line with two percent signs switches between fixed and modular rules, so modular rules
    // stand between a pair of such lines, as grass_colr_print writes them.
    if (std::strcmp(w1, "%%") == 0) {
      modular = !modular;
      continue;
    }
    long lc = 0, hc = 0;
    int lr = 0, lg = 0, lb = 0, hr = 0, hg = 0, hb = 0;
    // A colour is either one grey level or three components: 5:100 gives k1 = 2 and grey 100,
    // 5:10:20:30 gives k1 = 4. Three fields are neither, and the line is passed over.
    const int k1 = std::sscanf(w1, "%ld:%d:%d:%d", &lc, &lr, &lg, &lb);
    if (k1 == 2) lg = lb = lr;
    if (k1 != 2 && k1 != 4) continue;
    if (words == 2) {
      const int k2 = std::sscanf(w2, "%ld:%d:%d:%d", &hc, &hr, &hg, &hb);
      if (k2 == 2) hg = hb = hr;
      if (k2 != 2 && k2 != 4) continue;
    } else {
      hc = lc;
      hr = lr;
      hg = lg;
      hb = lb;
    }
    // Rules go in by file order, so a later line overrides an earlier one where they overlap.
    grass_color_rule_add(static_cast<int>(lc), lr, lg, lb, static_cast<int>(hc), hr, hg, hb,
                         modular ? t.modular : t.fixed, t.cmin, t.cmax);
  }
  return 1;
}

int read_lookup(std::FILE* f, grass_colors& t) {
  std::string line;
  grass_line_read(f, line, GRASS_PATH_MAX);
  // The first line yields no colour in either form. With a # it carries the first category;
  // without it, numbering starts at 0.
  grass_text_strip(line);
  long first = 0;
  const bool current = !line.empty() && line[0] == '#';
  if (current && std::sscanf(line.c_str() + 1, "%ld", &first) != 1) return -1;
  t.cmin = static_cast<int32_t>(first);
  int64_t next = first;
  // With the # form, the line after the header is the colour of category 0, stored before the
  // numbered ones. In the other form category 0 is simply the first line, because next starts at
  // 0.
  bool zero_pending = current;
  for (;;) {
    const int r = grass_line_read(f, line, 255);
    if (r < 0) break;
    // An overlong line is an error here, unlike in read_rules: each line stands for one category,
    // so passing one over would shift all that follow.
    if (r == 0) return -1;
    int red = 0, green = 0, blue = 0;
    if (current) {
      const int n = std::sscanf(line.c_str(), "%d %d %d", &red, &green, &blue);
      if (n < 1) return -1;
      // Missing components repeat the last one given, so a single number is a grey level.
      if (n == 1) green = blue = red;
      if (n == 2) blue = green;
    } else {
      float fr = 0, fg = 0, fb = 0;
      if (std::sscanf(line.c_str(), "%f %f %f", &fr, &fg, &fb) != 3) return -1;
      // Fractions are scaled by 256 and cut to an integer: 0.5 gives 128. The top value 256,
      // reached at 1.0, is brought to 255 by the clamp in lookup_store.
      auto scale = [](float v) {
        const float s = v * 256.0f;
        return s >= 256.0f ? 256 : s <= 0.0f ? 0 : static_cast<int>(s);
      };
      red = scale(fr);
      green = scale(fg);
      blue = scale(fb);
    }
    if (zero_pending) {
      lookup_store(t.fixed, 0, red, green, blue);
      zero_pending = false;
      continue;
    }
    if (next > INT32_MAX) return -1;
    lookup_store(t.fixed, static_cast<int>(next), red, green, blue);
    ++next;
  }
  // With no numbered colours next is still first, so cmax ends up one below cmin and the range is
  // empty.
  t.cmax = static_cast<int32_t>(next - 1);
  // Marks the arrays as current so that build_lookup leaves them alone; the colours exist nowhere
  // else.
  t.fixed.active = t.fixed.capacity > 0 || t.fixed.zero_set ? 1 : 0;
  // A file with no colours, or only one for category 0, has not set the range, so it is made empty
  // explicitly.
  if (t.fixed.capacity == 0) {
    t.fixed.min = 0;
    t.fixed.max = -1;
  }
  return 1;
}

int read_colour_file(const char* element, const char* name, const char* mapset, grass_colors& t) {
  char path[GRASS_PATH_BUF];
  if (grass_file_path(element, name, mapset, path) < 0) return -2;
  grass_file file(path, "rb");
  if (!file.f) return -2;
  std::string line;
  if (grass_line_read(file.f, line, GRASS_PATH_MAX) < 0) return -1;
  // The first line was read only to choose the form; both readers consume it again themselves.
  std::rewind(file.f);
  grass_text_strip(line);
  if (!line.empty() && line[0] == '%') {
    t.version = 0;
    return read_rules(file.f, t);
  }
  t.version = -1;
  return read_lookup(file.f, t);
}

bool grey(int r, int g, int b) { return r == g && g == b; }

void write_rules(std::FILE* f, const grass_color_set& s) {
  // Written from oldest to newest, which is the order read_rules needs to rebuild the same
  // precedence.
  for (const grass_color_rule& u : s.rules) {
    std::fprintf(f, "%ld:%d", static_cast<long>(u.low), u.low_red);
    if (!grey(u.low_red, u.low_green, u.low_blue)) std::fprintf(f, ":%d:%d", u.low_green, u.low_blue);
    // A rule for one category is written as a single word, such as 5:100, and a span as two, such
    // as 5:100 9:10:20:30; read_rules tells them apart by the word count.
    if (u.high != u.low) {
      std::fprintf(f, " %ld:%d", static_cast<long>(u.high), u.high_red);
      if (!grey(u.high_red, u.high_green, u.high_blue)) std::fprintf(f, ":%d:%d", u.high_green, u.high_blue);
    }
    std::fputc('\n', f);
  }
}

}  // namespace

int grass_colr_get(const char* name, const char* mapset, grass_colors& table) {
  grass_colors_init(table);
  const std::string secondary = std::string("colr2/") + (mapset ? mapset : "");
  // A table under colr2 comes before the map's own one in colr. If it is absent or cannot be read,
  // the search goes on there without an error.
  if (read_colour_file(secondary.c_str(), name, mapset, table) >= 0) return 1;
  // The failed attempt may have stored part of a table, so everything is reset before the second
  // read.
  grass_colors_init(table);
  const int r = read_colour_file("colr", name, mapset, table);
  // No colour file at all gives 0 and an empty table, while a file that exists but cannot be
  // parsed gives -1.
  if (r == -2) {
    grass_colors_init(table);
    return 0;
  }
  if (r < 0) return -1;
  return 1;
}

int grass_colr_print(std::FILE* f, const img_colormap& map, int first, int last) {
  auto colour = [&](int index, int& r, int& g, int& b) {
    // The entry at index 1 of the map belongs to category first: with first = 5, category 7 reads
    // entry 3. Entries outside a component's array count as 0.
    const int64_t k = int64_t{index} - first + 1;
    r = g = b = 0;
    if (k >= 0 && k < static_cast<int64_t>(map.red.size())) r = map.red[static_cast<size_t>(k)];
    if (k >= 0 && k < static_cast<int64_t>(map.green.size())) g = map.green[static_cast<size_t>(k)];
    if (k >= 0 && k < static_cast<int64_t>(map.blue.size())) b = map.blue[static_cast<size_t>(k)];
  };
  grass_colors t;
  grass_colors_init(t);
  // Grey 170 stands for category 0 unless the map's own range starts there.
  int zr = 170, zg = 170, zb = 170;
  int start = first;
  if (first == 0) {
    colour(0, zr, zg, zb);
    start = 1;
  }
  // Category 0 goes in first. If first is negative, the loop below adds its own rule for 0, and
  // that newer rule wins over this grey.
  grass_color_rule_add(0, zr, zg, zb, 0, zr, zg, zb, t.fixed, t.cmin, t.cmax);
  for (int i = start; i <= last; ++i) {
    int r, g, b;
    colour(i, r, g, b);
    grass_color_rule_add(i, r, g, b, i, r, g, b, t.fixed, t.cmin, t.cmax);
  }

  // With this setting the table is written in the lookup form that read_lookup takes, otherwise as
  // rules.
  if (KEVO_getenv("FORCE_GRASS3_COLORS")) {
    std::fprintf(f, "#%ld first color\n", static_cast<long>(t.cmin));
    uint8_t r, g, b, s;
    const int32_t zero = 0;
    // The colour of category 0 has to come right after the header line, because read_lookup takes
    // the first colour line for it.
    grass_colors_lookup(&zero, &r, &g, &b, &s, 1, t);
    std::fprintf(f, "%d %d %d\n", r, g, b);
    // The counter is 64-bit so that the loop also ends when cmax is the largest 32-bit value.
    for (int64_t c = t.cmin; c <= t.cmax; ++c) {
      const int32_t cat = static_cast<int32_t>(c);
      grass_colors_lookup(&cat, &r, &g, &b, &s, 1, t);
      std::fprintf(f, "%d", r);
      if (!grey(r, g, b)) std::fprintf(f, " %d %d", g, b);
      std::fputc('\n', f);
    }
  } else {
    std::fprintf(f, "%% %ld %ld\n", static_cast<long>(t.cmin), static_cast<long>(t.cmax));
    if (t.shift) std::fprintf(f, "shift:%d\n", t.shift);
    if (t.invert) std::fprintf(f, "invert\n");
    if (!t.modular.rules.empty()) {
      std::fprintf(f, "%%%%\n");
      write_rules(f, t.modular);
      std::fprintf(f, "%%%%\n");
    }
    write_rules(f, t.fixed);
  }
  return std::ferror(f) ? -1 : 1;
}

int grass_colr_put(const char* name, const char* mapset, const img_colormap& map, int first, int last) {
  char path[GRASS_PATH_BUF];
  if (grass_file_path("colr", name, mapset, path) < 0) return -1;
  // The result is not checked, as a directory that could not be made shows up when the file is
  // opened.
  grass_element_make("colr", mapset);
  grass_file file(path, "wb");
  if (!file.f) return -1;
  const int written = grass_colr_print(file.f, map, first, last);
  // Closing comes first because buffered output may only fail when it is flushed, so a disk error
  // at that point still gives -1.
  return file.close() == 0 && written == 1 ? 1 : -1;
}
