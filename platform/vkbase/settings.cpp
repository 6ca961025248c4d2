// Environment lookups and the product home.
#include "vkbase/settings.h"

#include <cstdlib>
#include <filesystem>

// A null name is answered here because getenv needs a real string.
const char* KEVO_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

std::string product_home() {
  if (const char* h = KEVO_getenv("QORHOME"); h && *h) return h;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  // The first step up drops the program's name, the second its folder: /opt/q/bin/prog gives
  // /opt/q.
  return exe.parent_path().parent_path().string();
}

std::string product_file(const std::string& relative) { return product_home() + "/share/" + relative; }
