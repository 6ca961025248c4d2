// Name services over std::filesystem; case is kept in every path.
#include "vkbase/names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vkbase/settings.h"

namespace fs = std::filesystem;

namespace {

// Paths are built and cut as std::string and then copied into the caller's fixed buffers, where a
// longer result is cut without notice. anameC makes a full path and may look on the disk or in the
// settings, PENAME probes for existing files, and the joining and splitting routines work on the
// text alone. A directory is read whole by dopenC into a table shared by the process, walked by
// dentscC and dropped by dcloseC.
constexpr size_t OUT = 256;

void put(const std::string& s, char* out) {
  size_t n = std::min(s.size(), OUT - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

// A snapshot of one directory: `next` is the index dentscC hands out next, and the listing is used
// up once it equals the number of entries.
struct Listing {
  std::vector<std::pair<std::string, bool>> entries;
  size_t next = 0;
};
std::map<int, Listing> listings;
// Handles count up and are not given out again after dcloseC, so an old handle finds nothing
// instead of another caller's listing.
int next_listing = 1;

}  // namespace

void anameC(const char* name, char* out, int where) {
  std::string n = name ? name : "";
  size_t a = n.find_first_not_of(' ');
  size_t b = n.find_last_not_of(' ');
  n = a == std::string::npos ? std::string() : n.substr(a, b - a + 1);
  // -18: a relative name is one of the product's plot files.
  if (where == -18 && !n.empty() && n[0] != '/') n = product_file("plot/" + n);
  // -34: a relative name is one of the product's font configuration files.
  if (where == -34 && !n.empty() && n[0] != '/') n = product_file(n);
  // -23: a bare name is looked up in the current directory, then among the
  // product's plot files.
  if (where == -23 && !n.empty() && n.find('/') == std::string::npos) {
    std::error_code ec;
    // The error_code form does not throw; a check that fails counts as "not there" and leads to
    // the plot files.
    if (!fs::exists(fs::path(n), ec)) n = product_file("plot/" + n);
  }
  // Only "~/" is expanded. substr(1) keeps the slash, so "~/a" with HOME "/home/u" becomes
  // "/home/u/a".
  if (n.size() >= 2 && n[0] == '~' && n[1] == '/') {
    if (const char* home = KEVO_getenv("HOME")) n = std::string(home) + n.substr(1);
  }
  if (n.empty()) {
    put("", out);
    return;
  }
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(n), ec);
  if (ec) p = fs::path(n);
  // Dots are resolved in the text without following links: "/a/./b/../c/" becomes "/a/c/", and the
  // loop below then drops the last slash but keeps a lone "/".
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  put(s, out);
}

void chrcasC(char* text) {
  for (char* c = text; c && *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

void chrlowC(char* text) {
  for (char* c = text; c && *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

void CHRFLW(char* text, int length) {
  for (int i = 0; i < length; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

void esubC(const char* dir, const char* sub, char* out) {
  std::string d = dir ? dir : "", s = sub ? sub : "";
  if (d.empty()) {
    put(s, out);
    return;
  }
  if (d.back() != '/') d += '/';
  put(d + s, out);
}

void ejoinC(const char* dir, const char* name, char* out, size_t size) {
  // Without this return, size - 1 would wrap round to a huge count.
  if (size == 0) return;
  std::string d = dir ? dir : "", n = name ? name : "";
  if (!d.empty() && d.back() != '/') d += '/';
  const std::string s = d + n;
  const size_t k = std::min(s.size(), size - 1);
  std::memcpy(out, s.data(), k);
  out[k] = '\0';
}

void ejoinC(const char* dir, const char* name, char* out) { ejoinC(dir, name, out, OUT); }

void PENAME(const int&, const char* dir, const char* digits, char* out, size_t size) {
  const std::string d = digits ? std::string(digits).substr(0, 4) : "";
  // For digits "0012" the order is E0012.PLT, e0012.plt, E0012.GRA, e0012.gra.
  for (const char* ext : {".PLT", ".GRA"}) {
    std::string upper = "E" + d + ext, lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& n : {upper, lower}) {
      ejoinC(dir, n.c_str(), out, size);
      std::error_code ec;
      if (fs::is_regular_file(out, ec)) return;
    }
  }
  // The probes above left the last candidate in `out`, so the default name must be written over
  // it.
  ejoinC(dir, ("E" + d + ".PLT").c_str(), out, size);
}

void enameC(const char* path, char* out) {
  std::string p = path ? path : "";
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  size_t cut = p.find_last_of("/\\");
  put(cut == std::string::npos ? p : p.substr(cut + 1), out);
}

int dopenC(const char* dir) {
  std::error_code ec;
  fs::directory_iterator it(dir ? dir : "", ec);
  if (ec) return -1;
  Listing l;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return -1;
    l.entries.emplace_back(it->path().filename().string(), it->is_directory(ec));
  }
  // The file system gives entries in no set order; sorting by name makes the listing repeatable.
  std::sort(l.entries.begin(), l.entries.end());
  int h = next_listing++;
  listings[h] = std::move(l);
  return h;
}

int dentscC(int handle, char* name, int* isdir) {
  auto it = listings.find(handle);
  // An unknown handle and a finished listing both give 1, with `name` and `isdir` left untouched.
  if (it == listings.end() || it->second.next >= it->second.entries.size()) return 1;
  const auto& e = it->second.entries[it->second.next++];
  put(e.first, name);
  if (isdir) *isdir = e.second ? 1 : 0;
  return 0;
}

void dcloseC(int handle) { listings.erase(handle); }
