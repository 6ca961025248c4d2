// Device description files.
#include "plot/shared/device_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "vkbase/text.h"

namespace {

// Loads a device description file whole into memory and answers lookups from that copy. One static
// record holds the lines, and opening another file replaces it. The section reader walks the lines
// with a position kept by the caller, and the paper and screen lookups loop over it from the start
// of their section. The upper-case functions convert the texts and pass on to the same code.
constexpr size_t kLineLimit = 256;

struct DeviceFile {
  bool open = false;
  std::vector<std::string> lines;
};
DeviceFile g_device;

}  // namespace

int devfile_open(const char* path, int& resolution, int& number, std::string& word, int& second) {
  std::ifstream in(path ? path : "");
  // A failed open returns before g_device is replaced, so the lines of an earlier file stay in
  // use.
  if (!in) return 1;
  g_device = DeviceFile{};
  g_device.open = true;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    g_device.lines.push_back(line);
  }
  // The items are scanned from the joined lines, so they may stand on one line or several. Once an
  // item fails to scan, it and the ones after it stay 0 or empty.
  std::ostringstream all;
  for (const auto& l : g_device.lines) all << l << '\n';
  std::istringstream header(all.str());
  std::string w;
  resolution = number = second = 0;
  header >> resolution >> number >> w >> second;
  if (w.size() > 79) w.resize(79);
  word = w;
  return 0;
}

void devfile_close() { g_device = DeviceFile{}; }

int devfile_section_line(const char* header, int& position, std::string& line) {
  if (!g_device.open) return 1;
  const std::vector<std::string>& lines = g_device.lines;
  if (position <= 0) {
    std::string h = header ? header : "";
    size_t i = 0;
    while (i < lines.size() && lines[i].compare(0, h.size(), h) != 0) ++i;
    if (i == lines.size()) return 1;
    // A header at index 4 gives 6, which is index 5 below. From then on the header text is not
    // used.
    position = static_cast<int>(i) + 2;  // the line after the header, counted from 1
  }
  size_t at = static_cast<size_t>(position - 1);
  if (at >= lines.size()) return 1;
  // The position stays put at a section's end, so a repeated call gives 2 again.
  if (!lines[at].empty() && lines[at][0] == '*') return 2;
  line = lines[at];
  ++position;
  return 0;
}

int devfile_paper(const char* name, int& x1, int& y1, int& x2, int& y2) {
  int position = -1;
  std::string line;
  while (devfile_section_line("*PAPER", position, line) == 0) {
    char paper[257];
    float v[4];
    if (std::sscanf(line.c_str(), "%256s %f %f %f %f", paper, &v[0], &v[1], &v[2], &v[3]) != 5)
      continue;
    x1 = static_cast<int>(v[0]), y1 = static_cast<int>(v[1]);
    x2 = static_cast<int>(v[2]), y2 = static_cast<int>(v[3]);
    // The outputs are already filled here. A null name matches no line, so the search runs to the
    // section's end.
    if (name != nullptr && std::string(paper) == name) return 0;
  }
  return 1;
}

int devfile_screen(int a, int b, float first[5], float second[5]) {
  int position = -1;
  std::string head, row1, row2;
  // A group is three lines; one cut short by the section's end stops the search.
  while (devfile_section_line("*SCREEN", position, head) == 0 &&
         devfile_section_line("*SCREEN", position, row1) == 0 &&
         devfile_section_line("*SCREEN", position, row2) == 0) {
    int ga = 0, gb = 0;
    float f[5] = {0, 0, 0, 0, 0}, s[5] = {0, 0, 0, 0, 0};
    std::sscanf(row1.c_str(), "%f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4]);
    std::sscanf(row2.c_str(), "%f %f %f %f %f", &s[0], &s[1], &s[2], &s[3], &s[4]);
    for (int i = 0; i < 5; ++i) first[i] = f[i], second[i] = s[i];
    if (std::sscanf(head.c_str(), "%d %d", &ga, &gb) == 2 && ga == a && gb == b) return 0;
  }
  return 1;
}

void DEVOPN(const char* path, int length, int& resolution, int& number, char* word,
            int word_length, int& second, int& status) {
  std::string w;
  status = devfile_open(f772c(path, length).c_str(), resolution, number, w, second);
  if (status == 0) c2f77(w, word, word_length);
}

void DEVCLS() { devfile_close(); }

void DEVSEC(const char* header, int header_length, int& position, char* line, int line_length,
            int& status) {
  std::string l;
  status = devfile_section_line(f772c(header, header_length).c_str(), position, l);
  if (status == 0) c2f77(l, line, line_length);
}

void DEVPAP(const char* name, int length, int& x1, int& y1, int& x2, int& y2, int& status) {
  status = devfile_paper(f772c(name, length).c_str(), x1, y1, x2, y2);
}

void DEVSCR(const int& a, const int& b, float* first, float* second, int& status) {
  status = devfile_screen(a, b, first, second);
}
