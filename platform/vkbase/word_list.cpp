// The host's word list.
#include "vkbase/word_list.h"

#include <algorithm>
#include <cstring>

namespace {
// The list is built on first use, so it is ready even for a call made during static
// initialization.
std::vector<std::string>& words() {
  static std::vector<std::string> w;
  return w;
}
int releases = 0;
}  // namespace

void shwrdrC(char* buffer, int n, int size) {
  if (!buffer || size <= 0) return;
  // Blanking the whole buffer first covers both short entries and numbers out of range. No
  // terminator is added: "AB" in size 4 gives "AB" and two blanks.
  std::memset(buffer, ' ', static_cast<std::size_t>(size));
  if (n < 1 || n > static_cast<int>(words().size())) return;
  const std::string& e = words()[static_cast<std::size_t>(n - 1)];
  std::memcpy(buffer, e.data(), std::min<std::size_t>(e.size(), static_cast<std::size_t>(size)));
}

void SHWFRE() {
  words().clear();
  ++releases;
}

void set_word_list(std::vector<std::string> entries) { words() = std::move(entries); }
int word_list_size() { return static_cast<int>(words().size()); }
int word_list_releases() { return releases; }
