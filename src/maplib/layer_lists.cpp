/*
 * Turns a database.name pair into a file path by looking up the part before the point and joining
 * the rest to the location found. Both entries share one resolver and differ in how text comes in
 * and goes out.
 */
#include "maplib/layer_lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "host/mirren_locator.h"

namespace {

constexpr size_t kPathSize = 256;
constexpr size_t kFieldName = 67;
constexpr size_t kFieldPath = 131;

// The resolved path, or a negative status.
int resolve(const std::string& given, std::string& path) {
  // One leading point is dropped first; otherwise ".db.roads" would split into an empty database
  // name.
  std::string name = !given.empty() && given[0] == '.' ? given.substr(1) : given;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only the first point splits: "DB.A.b" gives database "db" and rest "a.b".
  size_t dot = name.find('.');
  if (dot == std::string::npos) return -1;
  const MirrenLocator* l = mirren_db_locate(name.substr(0, dot).c_str());
  if (!l) return -2;
  std::string dir = l->location, rest = name.substr(dot + 1);
  path = dir.empty() ? rest : dir + (dir.back() == '/' ? "" : "/") + rest;
  return 0;
}

}  // namespace

int mirren_name_path(const char* name, char* path) {
  std::string p;
  int r = resolve(name ? name : "", p);
  if (r != 0) return r;
  // At most 255 characters pass, leaving room for the terminator.
  if (p.size() >= kPathSize) return -3;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return 0;
}

void MIRREN_NAME_PATH_F(const char* name, int namelen, char* path, int pathlen, int& status) {
  size_t n = name && namelen > 0 ? strnlen(name, static_cast<size_t>(namelen)) : 0;
  std::string given(name ? name : "", n);
  while (!given.empty() && given.back() == ' ') given.pop_back();
  // Measured after trailing blanks are removed, so padding does not count.
  if (given.size() > kFieldName) {
    status = -3;
    return;
  }
  std::string p;
  status = resolve(given, p);
  if (status != 0) return;
  if (p.size() > kFieldPath || p.size() > static_cast<size_t>(std::max(pathlen, 0))) {
    status = -3;
    return;
  }
  // The field gets no terminator, only blanks after the path.
  std::memset(path, ' ', static_cast<size_t>(pathlen));
  std::memcpy(path, p.data(), p.size());
}
