// Reading netpbm headers.
#include "support/pnm.h"

#include <cctype>

std::string pnm_token(const std::string& data, size_t& at) {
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
