// Reading netpbm headers.
#include "support/pnm.h"

#include <cctype>

// Walks a header in memory by one offset: pnm_read draws the magic, width, height and maximum
// through pnm_token, then copies the samples that follow.
std::string pnm_token(const std::string& data, size_t& at) {
  // Loops because a comment may be followed by blanks or by another comment.
  for (;;) {
    while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    if (at < data.size() && data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
      continue;
    }
    break;
  }
  size_t start = at;
  while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
  return data.substr(start, at - start);
}

bool pnm_read(const std::string& data, PnmImage& image) {
  size_t at = 0;
  const std::string magic = pnm_token(data, at);
  if (magic != "P5" && magic != "P6") return false;
  int fields[3] = {};
  for (int& f : fields) {
    const std::string t = pnm_token(data, at);
    // At most six digits keeps stoi within int, and signs are refused.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 6) return false;
    f = std::stoi(t);
  }
  if (fields[0] < 1 || fields[1] < 1 || fields[2] != 255 || at >= data.size()) return false;
  ++at;  // the one blank after the header
  image.width = fields[0], image.height = fields[1], image.channels = magic == "P5" ? 1 : 3;
  // Widened before multiplying: 999999 x 999999 x 3 would overflow an int.
  const size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
  if (data.size() - at < n) return false;
  image.samples = data.substr(at, n);
  return true;
}
