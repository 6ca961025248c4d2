// The colour file and the colours named in it.
#include "drawing/colour_file.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>

#include "drawing/colour.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {

// Parse one line: four numbers and a name running to the end of the line,
// a leading and a trailing quote dropped.
std::optional<ColourLine> parse_line(std::string line) {
  if (line.size() > 256) line.resize(256);
  ColourLine l;
  char word[257];
  int at = 0;
  if (std::sscanf(line.c_str(), "%f %f %f %f %n", &l.c, &l.m, &l.y, &l.k, &at) < 4) return {};
  if (std::sscanf(line.c_str() + at, "%256s", word) != 1) return {};
  std::string name = line.substr(static_cast<size_t>(at));
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  if (!name.empty() && (name.front() == '\'' || name.front() == '"')) name.erase(0, 1);
  if (!name.empty() && (name.back() == '\'' || name.back() == '"')) name.pop_back();
  l.name = name;
  return l;
}

// Open the colour file: VKCOLORFILE when it names one that opens, else
// the product's standard "colorfile". Empty when neither opens.
std::ifstream open_colour_file(bool quiet) {
  const char* env = KEVO_getenv("VKCOLORFILE");
  if (env != nullptr && *env != '\0') {
    std::ifstream f(env);
    if (f) return f;
    if (!quiet) {
      meschrC(env, 0);
      nonftlC("Cannot open VKCOLORFILE %1%", 0);
      nonftlC("Default colorfile will be used.", 0);
    }
  }
  char path[256];
  anameC("colorfile", path, -18);
  return std::ifstream(path);
}

// The name as names are compared.
std::string squeeze(const std::string& name) {
  std::string s;
  hc_squeeze_name(name.c_str(), s);
  return s;
}

}  // namespace

bool read_colour_file(std::vector<ColourLine>& lines) {
  std::ifstream f = open_colour_file(false);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line))
    if (auto l = parse_line(line)) lines.push_back(*l);
  return true;
}

int hc_named_color(const char* name, int tint, std::int32_t record[3]) {
  std::vector<ColourLine> lines;
  if (!read_colour_file(lines)) return 1;
  std::string want = squeeze(name ? name : "");
  for (const auto& l : lines) {
    if (squeeze(l.name) != want) continue;
    clrvalues v;
    v.pen = -1;
    v.c = static_cast<std::int16_t>(static_cast<int>(l.c / 100.0f * 32000.0f));
    v.m = static_cast<std::int16_t>(static_cast<int>(l.m / 100.0f * 32000.0f));
    v.y = static_cast<std::int16_t>(static_cast<int>(l.y / 100.0f * 32000.0f));
    v.k = static_cast<std::int16_t>(static_cast<int>(l.k / 100.0f * 32000.0f));
    v.pct = static_cast<std::int16_t>(static_cast<int>(tint / 100.0f * 32000.0f));
    clr_pack(v, record);
    return 0;
  }
  return 2;
}

int hc_squeeze_name(const char* name, std::string& squeezed) {
  squeezed.clear();
  for (const char* p = name; p && *p; ++p) {
    if (*p == ' ' || *p == '_' || *p == '-') continue;
    squeezed += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  return 0;
}

