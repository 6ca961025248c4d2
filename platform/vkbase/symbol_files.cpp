/*
 * Builds the path of a symbol file under the product's share folder, and separately tests whether
 * a name is a regular file. Building a path does not look at the disk.
 */
#include "vkbase/symbol_files.h"

#include <filesystem>
#include <string>

#include "vkbase/settings.h"
#include "vkbase/text.h"

void SYMNAM(const int& kind, const int& variant, const char* name, int nlength, char* path, int plength) {
  // Blanked first, so each early return below leaves a blank path as the sign of refusal.
  c2f77("", path, plength);
  const std::string n = f772c(name, nlength);
  if (n.empty() || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      n.find("..") != std::string::npos)
    return;
  if ((kind != 3 && kind != 6) || (variant != 1 && variant != 2)) return;
  std::string dir = product_file("symbols/");
  // Kind 3, variant 1 and the name "grey" give symbols/shadesets/grey.shd; variant 2 stays
  // directly in symbols/.
  if (variant == 1) dir += kind == 3 ? "shadesets/" : "tiles/";
  std::string file = dir + n;
  if (kind == 3 && n.find('.') == std::string::npos) file += ".shd";
  // A path that does not fit the field would name another file.
  if (static_cast<int>(file.size()) > plength) return;
  c2f77(file, path, plength);
}

void IEXIST(const char* name, int length, int& status) {
  std::error_code ec;
  const std::string n = f772c(name, length);
  status = !n.empty() && std::filesystem::is_regular_file(n, ec) ? 0 : -1;
}
