// Workspaces: a directory with the table directory "info".
#include "vkbase/workspace.h"

#include <filesystem>

#include "vkbase/text.h"

namespace fs = std::filesystem;

void WRKEXI(const char* name, int length, int& status) {
  std::string n = f772c(name, length);
  std::error_code ec;
  // The error_code overload turns a file system error into "no workspace" instead of an exception.
  status = !n.empty() && fs::is_directory(fs::path(n) / "info", ec) ? 0 : -1;
}

void CREIFT(const char* name, int length, int& status) {
  std::string n = f772c(name, length);
  if (n.empty()) {
    status = -1;
    return;
  }
  fs::path dir = fs::path(n).parent_path();
  // A bare file name has no parent part and means the current directory.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  // An "info" that already exists as a directory is no error here, so repeating the call succeeds.
  // For "ws/roads" the directory is "ws/info".
  fs::create_directory(dir / "info", ec);
  status = !ec && fs::is_directory(dir / "info", ec) ? 0 : -1;
}
