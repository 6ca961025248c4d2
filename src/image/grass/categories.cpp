// GRASS category files: the title, explicit labels and the label format of
// a map's categories, as read from its cats file, and the label of one
// category with the format's values and conditions expanded.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/grass/grass.h"
#include "image/grass/grass_internal.h"
#include "image/utilities.h"

namespace {

std::string g_label;  // the last label given out

// 0 read, -1 invalid, -2 cannot be opened.
int read_cats(const char* name, const char* mapset, grass_cats& out) {
  char path[GRASS_PATH_BUF];
  if (grass_file_path("cats", name, mapset, path) < 0) return -2;
  grass_file file(path, "rb");
  if (!file.f) return -2;
  std::FILE* f = file.f;
  std::string line;
  if (grass_line_read(f, line, GRASS_PATH_MAX) != 1) return -1;
  long num = 0;
  bool current = true;
  if (std::sscanf(line.c_str(), "# %ld", &num) != 1) {
    current = false;
    if (std::sscanf(line.c_str(), "%ld", &num) != 1) return -1;
  }
  if (num < 0) return -1;
  if (grass_line_read(f, line, GRASS_PATH_MAX) != 1) return -1;
  grass_text_strip(line);
  grass_text_clean(line);

  out = grass_cats{};
  out.title = line;
  out.num = static_cast<int32_t>(num);

  if (current) {
    if (grass_line_read(f, line, 255) != 1) return -1;
    std::string format = line;
    if (grass_line_read(f, line, GRASS_PATH_MAX) != 1) return -1;
    if (std::sscanf(line.c_str(), "%f %f %f %f", &out.m1, &out.a1, &out.m2, &out.a2) != 4) return -1;
    grass_text_clean(format);
    grass_text_strip(format);
    out.has_format = true;
    out.format = format;
  }

  std::map<int32_t, size_t> where;  // category -> entry position
  auto set_label = [&](int32_t cat, std::string label) {
    grass_text_clean(label);
    grass_text_strip(label);
    auto it = where.find(cat);
    if (it != where.end()) {
      out.entries[it->second].label = std::move(label);
    } else {
      where[cat] = out.entries.size();
      grass_push(out.entries, grass_cat_entry{cat, std::move(label)});
    }
    if (cat > out.num) out.num = cat;
  };

  int32_t position = 0;
  for (;;) {
    const int r = grass_line_read(f, line, GRASS_PATH_MAX);
    if (r < 0) break;
    if (r == 0) return -1;  // a label longer than a line holds is refused
    if (!current) {
      set_label(position++, line);
      continue;
    }
    const size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] == '#') continue;
    long cat = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%ld%n", &cat, &used) != 1) return -1;
    std::string label;
    if (static_cast<size_t>(used) < line.size() && line[static_cast<size_t>(used)] == ':')
      label = line.substr(static_cast<size_t>(used) + 1);
    set_label(static_cast<int32_t>(cat), std::move(label));
  }
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const grass_cat_entry& x, const grass_cat_entry& y) { return x.category < y.category; });
  return 0;
}

// One of the two values printed with the precision that follows "$1" or "$2".
void put_value(std::string& out, float value, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, static_cast<double>(value));
  if (n <= 0) return;
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::snprintf(buf.data(), buf.size(), "%.*f", decimals, static_cast<double>(value));
  out += buf.data();
}

// The largest category the map's cells can hold: the largest value of its
// reclass table, else of its range file, else of its cell width; -1 when the
// map tells none of them.
int64_t largest_category(const char* name, const char* mapset) {
  grass_reclass rc;
  if (grass_reclass_get(name, mapset, rc) == 1)
    return rc.table.empty() ? 0 : *std::max_element(rc.table.begin(), rc.table.end());
  if (rc.type == 1) return -1;
  grass_range range;
  if (grass_range_get(name, mapset, range) == 1) return range.pos_max;
  grass_cellhd hd;
  char path[GRASS_PATH_BUF];
  if (grass_file_path("cellhd", name, mapset, path) < 0 || !img_exists(path) ||
      grass_cellhd_get(name, mapset, hd) < 0 || hd.format < 0)
    return -1;
  return hd.format >= 3 ? int64_t{INT32_MAX} : (int64_t{1} << (8 * (hd.format + 1))) - 1;
}

}  // namespace

int grass_cats_get(const char* name, const char* mapset, grass_cats& out) {
  const int r = read_cats(name, mapset, out);
  // A count above every value the map holds names categories no cell has:
  // it is cut to the map's largest, so that callers going through every
  // category do not run through billions of them.
  if (r == 0) {
    const int64_t top = largest_category(name, mapset);
    if (top >= 0 && out.num > top) out.num = static_cast<int32_t>(top);
    return 0;
  }
  img_printf("category support for [%s] in mapset [%s] %s", name, mapset, r == -2 ? "missing" : "invalid");
  return -1;
}

const char* grass_cat_label(int category, const grass_cats& cats) {
  g_label.clear();
  // The entries are sorted by category, one per category, as the reader leaves them.
  const auto it = std::lower_bound(cats.entries.begin(), cats.entries.end(), category,
                                   [](const grass_cat_entry& e, int c) { return e.category < c; });
  if (it != cats.entries.end() && it->category == category) {
    g_label = it->label;
    return g_label.c_str();
  }
  if (!cats.has_format) return g_label.c_str();

  const float cat = static_cast<float>(category);
  const float v1 = cats.m1 * cat + cats.a1;
  const float v2 = cats.m2 * cat + cats.a2;
  const std::string& f = cats.format;
  size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '$') {
      g_label += f[i++];
      continue;
    }
    ++i;
    const char c = i < f.size() ? f[i] : '\0';
    if (c == '$') {
      g_label += '$';
      ++i;
    } else if (c == '?') {
      ++i;
      const size_t d1 = std::min(f.find('$', i), f.size());
      const std::string first = f.substr(i, d1 - i);
      i = d1 < f.size() ? d1 + 1 : d1;
      const size_t d2 = std::min(f.find('$', i), f.size());
      const std::string second = f.substr(i, d2 - i);
      i = d2 < f.size() ? d2 + 1 : d2;
      g_label += category == 1 ? second : first;
    } else if (c == '1' || c == '2') {
      ++i;
      int decimals = 0;
      if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
          // Precisions beyond a few hundred digits print nothing more useful.
          if (decimals < 1000) decimals = decimals * 10 + (f[i] - '0');
          ++i;
        }
        decimals = std::min(decimals, 1000);
      }
      put_value(g_label, c == '1' ? v1 : v2, decimals);
    } else {
      g_label += '$';
    }
  }
  return g_label.c_str();
}
