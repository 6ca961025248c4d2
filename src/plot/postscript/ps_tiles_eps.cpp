// PostScript tile patterns and included EPS files.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "vkbase/messages.h"

namespace {

// Caps the bytes one PSTEPI call takes; it is a multiple of four, so the cap never splits a word
// of the input.
constexpr int kEpsLine = 4096;

void cannot_include(const std::string& name) {
  MESCHR(name.data(), static_cast<int>(name.size()), 0);
  static const char text[] = "Cannot open include file %1%";
  NONFTL(text, sizeof text - 1, 0);
}

// An include file named inside an included EPS file is outside input: only
// names below the current directory are taken.
bool acceptable(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '~') return false;
  size_t start = 0;
  // The bound includes the end of the name, so a piece after a trailing slash is looked at too.
  // Whole pieces are compared: "a/../b" is refused at its second piece, while "..a/b" passes.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void ps_tile_define(int tile, int width, int height, const unsigned char* rows) {
  PstCommon& p = pstcmn();
  ps_put_line(0, "/_t" + std::to_string(tile) + " <");
  // Rows come padded to four bytes, but only the used bytes are written: a width of 33 uses 5
  // bytes out of a stride of 8.
  const int bytes = (width + 7) / 8, stride = (bytes + 3) / 4 * 4;
  for (int r = 0; r < height; ++r) ps_data_put(rows + static_cast<size_t>(r) * static_cast<size_t>(stride), bytes);
  ps_data_put(nullptr, 0);
  ps_put_line(0, "> def /t" + std::to_string(tile) + " { " + std::to_string(width) + " " + std::to_string(height) +
                     " {_t" + std::to_string(tile) + "} TL } bdf");
  // Remembered as the current tile size, which PSTSTL keeps when it is given a width or height of
  // zero.
  p.tile_width = static_cast<float>(width);
  p.tile_height = static_cast<float>(height);
}

void PSTLTL(const int& tile, const int& width, const int& height, const std::int32_t* bits) {
  if (width <= 0 || height <= 0) return;
  // Has to match the stride ps_tile_define works out, or rows would be read from the wrong
  // offsets. The caller's bits must hold stride times height bytes, padding included: 80 for a
  // tile of 33 by 10.
  const size_t stride = static_cast<size_t>((width + 7) / 8 + 3) / 4 * 4;
  std::vector<unsigned char> rows(stride * static_cast<size_t>(height));
  std::memcpy(rows.data(), bits, rows.size());
  ps_tile_define(tile, width, height, rows.data());
}

void PSTSTL(const int& tile, const int& width, const int& height, const std::int32_t* foreground,
            const std::int32_t* background) {
  PstCommon& p = pstcmn();
  p.restore_line_colour = true;
  // The line colour is saved before PSTSLC is handed the tile's foreground below.
  std::copy(p.line_colour, p.line_colour + 3, p.saved_line_colour);
  PSTSFC(background);
  PSTSLC(foreground);
  if (width != 0) p.tile_width = static_cast<float>(width);
  if (height != 0) p.tile_height = static_cast<float>(height);
  p.tile_number = tile;
  p.tile_active = true;
}

void PSTEPB(const int& x, const int& y, const float& scale, const std::int32_t* box) {
  PstCommon& p = pstcmn();
  pst_end_path();
  PSTCLA();
  // Steps become points plus the margin: at 300 steps an inch, x = 600 gives 144 + mx. The
  // translate line drops the fraction, the box calls keep it.
  const double px = x / p.step * 72.0 + p.mx, py = y / p.step * 72.0 + p.my;
  ps_put_line(0, "BEGINEPSFILE");
  ps_put_line(0, std::to_string(static_cast<int>(px)) + " " + std::to_string(static_cast<int>(py)) + " translate");
  ps_line_reset();
  ps_line_real(scale, 6);
  ps_line_real(scale, 6);
  ps_line_text("scale");
  ps_line_write();
  PSTBOX(px, py);
  // The included file's own box (device units, placed at the position)
  // grows the document's box too, so that nothing it draws is cut off.
  if (box != nullptr) {
    // The corners are offsets from the position, in steps; scale is not applied to them.
    PSTBOX(px + box[0] / p.step * 72.0, py + box[1] / p.step * 72.0);
    PSTBOX(px + box[2] / p.step * 72.0, py + box[3] / p.step * 72.0);
  }
}

void PSTEPI(const int& n, const std::int32_t* words) {
  // The words hold the line, four characters a word; cut at 4096.
  const size_t count = std::min(static_cast<size_t>(std::max(n, 0)) * 4, static_cast<size_t>(kEpsLine));
  std::string line = count > 0 ? std::string(reinterpret_cast<const char*>(words), count) : std::string();
  // On an all-blank line the search yields npos, and npos + 1 is 0, so the whole line is erased
  // and nothing gets written below.
  line.erase(line.find_last_not_of(' ') + 1);
  if (line.rfind("%%IncludeFile", 0) == 0) {
    // Skips the 13 characters of the keyword and the one after it, such as a colon. A line without
    // a name leaves this empty, which acceptable refuses.
    std::string name = line.size() > 14 ? line.substr(14) : std::string();
    name.erase(0, name.find_first_not_of(' '));
    if (!acceptable(name)) {
      cannot_include(name);
      return;
    }
    int status = 0;
    PSTFIL(name.data(), static_cast<int>(name.size()), 0, status);
    return;
  }
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find_first_of("\r\n", start);
    if (end == std::string::npos) end = line.size();
    // One call may carry several lines. Empty pieces are skipped, so the gap inside a CR LF pair
    // adds no blank line, and blank lines of the file are dropped as well.
    if (end > start) ps_put_whole_line(0, line.substr(start, end - start));
    start = end + 1;
  }
}

void PSTEPE() { ps_put_line(0, "ENDEPSFILE"); }
