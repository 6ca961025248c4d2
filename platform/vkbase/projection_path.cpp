// Projection file names of data sets.
#include "vkbase/projection_path.h"

#include <filesystem>
#include <string>

#include "vkbase/run_outputs.h"
#include "vkbase/text.h"

void PRJPTH(const char* name, int length, const int& kind, char* path, int path_length, int& status) {
  std::string n = f772c(name, length);
  const size_t lead = n.find_first_not_of(' ');
  n = lead == std::string::npos ? std::string() : n.substr(lead);
  if (n.empty()) {
    c2f77("", path, path_length);
    status = -1;
    return;
  }
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  // A grid being written keeps its files in its temporary folder meanwhile.
  if (kind == 3) n = output_current(n);
  std::error_code ec;
  bool dir = std::filesystem::is_directory(n, ec);
  if (!dir && !std::filesystem::exists(n, ec)) dir = kind == 3;  // a grid not made yet
  c2f77(dir ? n + "/projection.prj" : n + ".prj", path, path_length);
  status = 0;
}
