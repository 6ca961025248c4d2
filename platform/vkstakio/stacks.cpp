// Grid stacks: a directory with "stack.txt" listing its layer grids, one
// name a line, in band order, after a first line "STACK <count>".
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "vkgridio/gridio.h"
#include "vkstakio/stackio.h"

namespace {

// Keeps a grid stack as nothing more than a text list in a directory, so the layers stay
// independent grids that the list refers to by name. Queries parse the list afresh through one
// reader and keep nothing between calls, so a change to the file shows at the next call. The
// writer puts the count first and the names after it, the form the reader insists on. The reader's
// verdict also decides whether an existing directory may be replaced.
std::string list_path(const char* stack) { return std::string(stack) + "/stack.txt"; }

// On false, names may hold the lines read so far, so callers have to go by the result and not by
// the list.
bool read_list(const char* stack, GridNameList& names) {
  names.clear();
  if (!stack || !*stack) return false;
  std::ifstream f(list_path(stack));
  std::string line;
  int n = -1;
  // n starts at -1 so that a line without a number is refused along with a negative count. "STACK
  // 0" passes and gives an empty stack.
  if (!f || !std::getline(f, line) || std::sscanf(line.c_str(), "STACK %d", &n) != 1 || n < 0) return false;
  // Blank lines do not count towards n, and lines after the n-th name are left unread.
  while (static_cast<int>(names.size()) < n && std::getline(f, line)) {
    if (line.empty()) continue;
    names.push_back(line);
  }
  // A short list is no stack: "STACK 3" followed by two names fails.
  return static_cast<int>(names.size()) == n;
}

}  // namespace

// Tells only that the list parses; the layer grids themselves are not looked for.
int GenStackExists(const char* name) {
  GridNameList names;
  return read_list(name, names) ? 1 : 0;
}

int GenStackNamesRead(const char* stack, GridNameList& names) {
  if (!read_list(stack, names)) return -1;
  return static_cast<int>(names.size());
}

void StackNamesFree(GridNameList& names) { names.clear(); }

int GenStackNLayers(const char* stack) {
  GridNameList names;
  return read_list(stack, names) ? static_cast<int>(names.size()) : -1;
}

// Boxes (0, 0, 10, 10) and (5, -5, 20, 8) give (0, -5, 20, 10). When a later layer cannot be read
// the result is -1, and box already holds the union of the layers before it.
int GenStackBnd(const char* stack, double box[4]) {
  GridNameList names;
  if (!box || !read_list(stack, names) || names.empty()) return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    double b[4];
    if (BndCellRead(names[i].c_str(), b) != 0) return -1;
    if (i == 0) {
      std::copy(b, b + 4, box);
    } else {
      box[0] = std::min(box[0], b[0]);
      box[1] = std::min(box[1], b[1]);
      box[2] = std::max(box[2], b[2]);
      box[3] = std::max(box[3], b[3]);
    }
  }
  return 0;
}

// The first layer speaks for the whole stack, and the code of CellLyrDescribe is handed on as it
// is.
int GenStackCellSize(const char* stack, double cellsize[2]) {
  GridNameList names;
  if (!cellsize || !read_list(stack, names) || names.empty()) return -1;
  return CellLyrDescribe(names[0].c_str(), nullptr, nullptr, cellsize);
}

// names is emptied before the arguments are checked, so a failure leaves it empty.
int StackLyrNamesGenerate(const char* stack, int n, GridNameList& names) {
  names.clear();
  if (!stack || !*stack || n < 1) return -1;
  // A stack is a folder: a name given with a trailing slash names the same.
  std::string base = stack;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "dem/" with n = 2 gives "demc1" and "demc2", which lie beside the stack's directory and not
  // inside it.
  for (int i = 1; i <= n; ++i) names.push_back(base + "c" + std::to_string(i));
  return 0;
}

int StackMake(const char* stack, const char* item, int mode, int n, int flag, const GridNameList& names) {
  (void)item;
  (void)mode;
  (void)flag;
  // names may hold more than n entries; the first n are used.
  if (!stack || !*stack || n < 1 || n > static_cast<int>(names.size())) return -1;
  // The layers are checked before the disk is touched, so a missing grid leaves an existing stack
  // as it was.
  for (int i = 0; i < n; ++i)
    if (!CellLyrExists(names[static_cast<size_t>(i)].c_str())) return -1;
  // The error_code overloads report failures by value, so these calls turn into -1 and not into an
  // exception.
  std::error_code ec;
  std::filesystem::path dir(stack);
  if (std::filesystem::exists(dir, ec)) {
    if (!GenStackExists(stack)) return -1;  // never take over another directory
  } else if (!std::filesystem::create_directory(dir, ec)) {
    return -1;
  }
  std::ofstream f(list_path(stack), std::ios::trunc);
  if (!f) return -1;
  // The count has to agree with the names that follow, or read_list refuses the stack.
  f << "STACK " << n << '\n';
  for (int i = 0; i < n; ++i) f << names[static_cast<size_t>(i)] << '\n';
  f.close();  // what the stream holds has to reach the file
  return f ? 0 : -1;
}
