// CGM interpreter set-up: the workstations and the device's description of
// itself, the font configuration file and the font names it resolves, the
// CGM directory, and the interpreter's memory primitives.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cgm/interp/interp.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {
// An empty slot leaves both the block and status as they were, so callers fill the block with
// defaults first and can test status afterwards without asking whether the device answered.
void describe(CgxContext& cx, int n, int type, void* block, int& status) {
  if (auto fn = cgx_slot<CgxDescribeFn>(&cx, n)) fn(cx.device, type, block, status);
}

// Lines are cut to this length before parsing, and it matches the %255 field widths in the scan
// formats; the two have to change together.
constexpr int kLineMax = 255;
constexpr int kKeywordsMax = 32;
constexpr CgxKeyword kLineKinds[] = {{"index", 0}, {"match", 1}, {"keyword", 2}, {"default", 3}, {nullptr, -1}};
}  // namespace

// A size of 0 asks for one byte, so a null result means only that memory ran out. The block starts
// zeroed.
void* cgx_alloc(size_t size) { return std::calloc(1, size ? size : 1); }
void cgx_free(void* block) { std::free(block); }
// Bytes gained by growing a block are not zeroed, unlike those of a fresh one. When a nonzero size
// cannot be had the result is null and the old block still belongs to the caller.
void* cgx_realloc(void* block, size_t size) { return std::realloc(block, size); }
void* cgx_calloc(size_t count, size_t size) { return std::calloc(count, size); }

// The result points to one static buffer that each call fills again, so it must not be freed.
const char* cgx_cgm_directory() {
  static char dir[256];
  // The product's CGM directory (location code -6 of the name service).
  anameC(product_file("cgm").c_str(), dir, -6);
  return dir;
}

void cgx_open_workstations(CgxContext& cx, int count, const int* types, int& status) {
  status = 0;
  cx.primary = -1;
  cx.workstations.clear();
  int n = std::min(count, kCgxMaxWorkstations);
  // The caller may pass the context's own list back in; assigning a vector from its own elements
  // is not allowed, so that case is left alone. A negative count becomes an empty list and ends in
  // kCgxNoWorkstation below.
  if (types != cx.workstation_types.data()) cx.workstation_types.assign(types, types + std::max(n, 0));
  for (int k = 0; k < n; ++k) {
    CgxWorkstation ws;
    ws.type = types[k];
    describe(cx, 43, ws.type, &ws, status);
    cx.workstations.push_back(ws);
    if (status) return;
    // The first workstation of category 0 or 1 becomes the primary one; primary stays -1 when
    // there is none.
    if (cx.primary < 0 && (ws.category == 0 || ws.category == 1)) cx.primary = k;
  }
  if (cx.workstations.empty()) {
    status = kCgxNoWorkstation;
    return;
  }
  // The capability queries below all go to the last workstation opened, whether or not it is the
  // primary one.
  const CgxWorkstation& last = cx.workstations.back();
  cx.colour_caps = CgxColourCaps{};
  describe(cx, 44, last.type, &cx.colour_caps, status);
  if (status) return;
  // The colour table is fetched only if the device says it has one and also fills slot 50.
  if (cx.colour_caps.device_table && cx.table[50]) {
    cx.device_colours = nullptr;
    cx.device_table_loaded = true;
    cgx_slot<CgxColourTableFn>(&cx, 50)(cx.device, last.type, &cx.device_colours, status);
    if (status) return;
  }
  // These values are estimates from the workstation's width and pixel count, and they stand when
  // the device does not fill slot 45.
  cx.line_widths = {0, last.width / 1000, last.width, last.width / last.x_pixels};
  describe(cx, 45, last.type, &cx.line_widths, status);
  if (status) return;
  // Edges start from the line widths as the device has just answered them, so this copy has to
  // follow the slot 45 query.
  cx.edge_widths = cx.line_widths;
  cx.edge_widths.flag = 0;
  describe(cx, 46, last.type, &cx.edge_widths, status);
  if (status) return;
  float nominal = last.width * 0.01f;
  cx.marker_sizes = {0, nominal, nominal * 100, nominal * 0.1f};
  describe(cx, 47, last.type, &cx.marker_sizes, status);
  if (status) return;
  cx.interior = CgxInteriorCaps{};
  // A device with slot 23 is first assumed to have all the interior flags; its own answer from
  // slot 48 can then correct them.
  if (cx.table[23]) {
    for (int& f : cx.interior.flags) f = 1;
    cx.interior.counts[0] = 16;
    cx.interior.counts[1] = 256;
  }
  describe(cx, 48, last.type, &cx.interior, status);
  if (status) return;
  cx.text_caps = CgxTextCaps{};
  describe(cx, 49, last.type, &cx.text_caps, status);
}

void cgx_upcase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void cgx_upcase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The comparison is case-sensitive. An unknown word stops at the null entry and gets that entry's
// value, which is -1 for kLineKinds, so a table must end with one.
int cgx_keyword_index(const CgxKeyword* table, const char* word) {
  for (; table->name; ++table)
    if (std::strcmp(table->name, word) == 0) break;
  return table->value;
}

// Blanks, tabs and commas separate words, and a run of them yields no empty word: "roman, bold"
// gives ROMAN and BOLD. Words beyond the 32nd are dropped without an error, but a text with no
// word at all sets kCgxBadFontFile.
void cgx_split_keywords(const char* text, int& count, std::vector<std::string>& list, int& status) {
  status = 0;
  list.clear();
  std::string word;
  auto flush = [&] {
    if (!word.empty() && static_cast<int>(list.size()) < kKeywordsMax) {
      cgx_upcase(word);
      list.push_back(word);
    }
    word.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == ',')
      flush();
    else
      word += *p;
  }
  // The last word has no separator after it and would otherwise be lost.
  flush();
  count = static_cast<int>(list.size());
  if (count == 0) status = kCgxBadFontFile;
}

namespace {
// Reads the optional pair of factors after a closing quote.
bool read_factors(const char* rest, float& f1, float& f2) { return std::sscanf(rest, " %f %f", &f1, &f2) == 2; }

// Parses one configuration line into an entry; false when it fits no form.
bool parse_font_line(const char* line, CgxFontEntry& e, int& status) {
  char word[kLineMax + 1], a[kLineMax + 1], b[kLineMax + 1];
  int consumed = 0;
  if (std::sscanf(line, " %255s", word) != 1) return false;
  e.kind = cgx_keyword_index(kLineKinds, word);
  switch (e.kind) {
    case 0:  // index N "font" [f1 f2]
      // The %n is not counted among the three conversions; it records the offset just after the
      // closing quote, where the optional factors begin.
      if (std::sscanf(line, " %255s %d \"%255[^\"]\"%n", word, &e.index, b, &consumed) == 3) {
        read_factors(line + consumed, e.f1, e.f2);
      } else if (std::sscanf(line, " %255s %d \"%255[^\"] ", word, &e.index, b) != 3) {
        return false;
      }
      e.font = b;
      return true;
    case 1:  // match "name" "font" [f1 f2]
    case 2:  // keyword WORDS "font" [f1 f2]
    {
      const char* with = e.kind == 1 ? " %255s \"%255[^\"]\" \"%255[^\"]\" %f %f" : " %255s %255[^\"] \"%255[^\"]\" %f %f";
      const char* without = e.kind == 1 ? " %255s \"%255[^\"]\" \"%255[^\"]\"" : " %255s %255[^\"] \"%255[^\"]\"";
      // All five conversions are needed to accept the factors. With a single number, as in match
      // "A" "B" 0.8, only four succeed but f1 is already 0.8, so both factors go back to 1 before
      // the shorter format is tried.
      if (std::sscanf(line, with, word, a, b, &e.f1, &e.f2) != 5) {
        e.f1 = e.f2 = 1;
        if (std::sscanf(line, without, word, a, b) != 3) return false;
      }
      e.font = b;
      if (e.kind == 1) {
        e.pattern = a;
        cgx_upcase(e.pattern);
      } else {
        int n = 0;
        cgx_split_keywords(a, n, e.keywords, status);
        e.pattern = a;
        cgx_upcase(e.pattern);
      }
      return true;
    }
    case 3:  // default "font" [f1 f2]
      if (std::sscanf(line, " %255s \"%255[^\"]\"%n", word, b, &consumed) == 2) {
        read_factors(line + consumed, e.f1, e.f2);
      } else if (std::sscanf(line, " %255s \"%255[^\"] ", word, b) != 2) {
        return false;
      }
      e.font = b;
      return true;
    default:
      return false;
  }
}
}  // namespace

// A missing file is an error only when the caller named it; without fonts.cfg the font list is
// simply empty. Entries read before a bad line stay in cx.fonts.
void cgx_read_font_config(CgxContext& cx, const char* name, int& status) {
  status = 0;
  cx.fonts.clear();
  bool configured = name && *name;
  char path[256];
  ejoinC(cx.cgm_directory, configured ? name : "fonts.cfg", path, sizeof path);
  std::ifstream in(path);
  if (!in) {
    if (configured) status = kCgxFontConfigMissing;
    return;
  }
  std::string text;
  int line_number = 0;
  while (std::getline(in, text)) {
    ++line_number;
    if (text.size() > kLineMax) text.resize(kLineMax);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A comment must have its # in the first column; an indented one is parsed as an entry and
    // rejected.
    if (text.empty() || text[0] == '#') continue;
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    CgxFontEntry e;
    if (!parse_font_line(text.c_str(), e, status)) {
      if (status == 0) {
        std::printf(cgx_message_text(&cx, kCgxFontSyntax), path, line_number);
        std::fflush(stdout);
      }
      status = kCgxBadFontFile;
      return;
    }
    if (status) return;  // a keyword line without keywords
    try {
      // Both the growth, in steps of 50 entries, and the insertion can throw, so both are inside
      // the try.
      if (cx.fonts.size() == cx.fonts.capacity()) cx.fonts.reserve(cx.fonts.size() + 50);
      cx.fonts.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
      status = kCgxOutOfMemory;
      return;
    }
  }
}

// Looks in the cache by index alone, so an index once cached keeps its answer, even if the font
// list changes, until the cache is emptied. Otherwise the entries are tried in file order and the
// first hit wins; without a hit the last default entry supplies the name. Reserving the full cache
// up front keeps the returned pointers valid, since adding entries then never moves the stored
// strings.
const char* cgx_font_name(CgxContext& cx, int index, float& f1, float& f2) {
  // Names handed out stay valid while the cache holds them.
  if (cx.font_cache.capacity() < kCgxFontCache) cx.font_cache.reserve(kCgxFontCache);
  for (const CgxResolvedFont& r : cx.font_cache)
    if (r.index == index) {
      f1 = r.f1;
      f2 = r.f2;
      return r.name.c_str();
    }
  std::string listed;
  if (index >= 1 && index <= static_cast<int>(cx.font_list.size())) listed = cx.font_list[index - 1];
  // Patterns were stored in upper case from lines of at most 255 characters, so the listed name is
  // brought to the same form before comparing.
  std::string upper = listed.substr(0, kLineMax);
  cgx_upcase(upper);
  const std::string* fallback = nullptr;
  const CgxFontEntry* found = nullptr;
  for (const CgxFontEntry& e : cx.fonts) {
    bool hit = false;
    switch (e.kind) {
      case 0: hit = e.index == index; break;
      case 1: hit = e.pattern == upper; break;
      case 2:
        hit = true;
        // All the keywords must occur somewhere in the name, in whatever order: BOLD and ROMAN
        // both hit "TIMES ROMAN BOLD".
        for (const std::string& k : e.keywords)
          if (upper.find(k) == std::string::npos) hit = false;
        break;
      case 3: fallback = &e.font; break;
    }
    if (hit) {
      found = &e;
      break;
    }
  }
  // Static so that the pointer outlives the call when the cache is full. The next uncached lookup
  // overwrites it, so callers should copy the name.
  static std::string answer;
  if (found) {
    f1 = found->f1;
    f2 = found->f2;
    // A font of "*" stands for the listed name itself, in its original case, which lets an entry
    // change only the factors.
    answer = found->font == "*" ? listed : found->font;
  } else {
    f1 = f2 = 1;
    answer = fallback ? *fallback : "DefaultFont";
  }
  if (static_cast<int>(cx.font_cache.size()) < kCgxFontCache) {
    cx.font_cache.push_back({index, f1, f2, answer});
    return cx.font_cache.back().name.c_str();
  }
  return answer.c_str();
}
