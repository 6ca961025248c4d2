// Helpers shared by the test executables: scratch directories, running the
// programs through the stand-in host, reading and writing small files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh, empty directory under the system's temporary directory; removed
// when the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "gis");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct RunResult {
  int exit_code = -1;  // the process's exit status (128+signal when killed)
  std::string out;     // standard output
  std::string err;     // standard error
};

// The environment entries that load `library` into a program before it
// starts (LD_PRELOAD); in the sanitizer tree also the option that lets the
// sanitizer's runtime start after it.
std::vector<std::string> preload_env(const fs::path& library);
// In this process's environment, that option (nothing outside the
// sanitizer tree), for a child about to be started with LD_PRELOAD.
void allow_preload_under_sanitizer();

// Run a program with arguments in `cwd`, capturing both output streams.
RunResult run(const std::vector<std::string>& argv, const fs::path& cwd,
              const std::vector<std::string>& env = {});
// Run build/bin/qor with the given arguments in `cwd`.
RunResult run_qor(const std::vector<std::string>& args, const fs::path& cwd,
                  const std::vector<std::string>& env = {});
// Path of one of the built programs.
fs::path bin(const std::string& name);
// Run build/bin/mapdraw on `script` in `cwd`, written there as script.txt,
// with `symbols` written beside it as set.txt when given.
RunResult run_mapdraw(const fs::path& cwd, const std::string& script, const std::string& symbols = "",
                      const std::vector<std::string>& env = {});
// Copies of the built programs `names` in `dir` (made enterable by every
// user), for a test that runs them as another user: a clone in a folder
// only its owner can enter keeps that user from the build's own programs.
// The sanitizer tree's shared library goes beside them, and
// `programs_env(dir)` gives the variable that makes the copies load it.
// False when a copy cannot be made.
bool copy_programs(const fs::path& dir, const std::vector<std::string>& names);
std::vector<std::string> programs_env(const fs::path& dir);
// Path of a fixture under tests/data.
fs::path data(const std::string& name);

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& content);

// Full path of a program found on PATH, or "" when there is none; tests of
// outside tools skip when have_tool is false.
std::string tool_path(const std::string& program);
bool have_tool(const std::string& program);
// The lines of gdalinfo's report on `file` that begin with one of the
// prefixes, in report order ("" when gdalinfo is absent or fails).
std::string gdalinfo_lines(const fs::path& file, const std::vector<std::string>& prefixes);
// The high-resolution bounding box (x1, y1, x2, y2 in points) Ghostscript
// measures for a PostScript or PDF file in `cwd`; empty when gs fails or
// reports none.
std::vector<double> ghostscript_box(const fs::path& cwd, const std::string& file);
// The first Python 3 on hand (the system's, then PATH's) that can import
// `module`, run in `cwd`, or "" when none can.
std::string python_with(const std::string& module, const fs::path& cwd = fs::temp_directory_path());

}  // namespace testsupport
