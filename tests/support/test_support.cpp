// Test helpers: scratch directories and running programs with captured output.
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Tries names made of the tag, the process id and a counter until one is new. create_directory
// gives false without an error when the folder exists, so a leftover run-4321-0 just leads to
// run-4321-1; a real error throws instead of looping for ever. The process id keeps test programs
// running side by side apart, the atomic counter the threads of one program.
TempDir::TempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path p = base / (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
    if (ec) throw std::runtime_error("cannot create " + p.string());
  }
}

// The form of remove_all with an error code is used so that a failed removal does not throw out of
// the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Reads until the end or an error; zero bytes in the output are kept.
static std::string slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

namespace {
// The sanitizer's runtime checks that it is loaded first; a library
// preloaded before it is the test's own and harmless.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// Options already set are kept in front: detect_leaks=0 becomes
// detect_leaks=0:verify_asan_link_order=0.
std::string sanitizer_options() {
  const char* old = std::getenv("ASAN_OPTIONS");
  return std::string(old && *old ? std::string(old) + ":" : "") + "verify_asan_link_order=0";
}
}  // namespace

// Gives the entries for the `env` argument of run and leaves this process's own environment alone.
std::vector<std::string> preload_env(const fs::path& library) {
  std::vector<std::string> env{"LD_PRELOAD=" + library.string()};
  if (kSanitized) env.push_back("ASAN_OPTIONS=" + sanitizer_options());
  return env;
}

// Changes the calling process itself, so it belongs in a child between fork and exec, as
// exec_qor_child does it.
void allow_preload_under_sanitizer() {
  if (kSanitized) setenv("ASAN_OPTIONS", sanitizer_options().c_str(), 1);
}

RunResult run(const std::vector<std::string>& argv, const fs::path& cwd,
              const std::vector<std::string>& env) {
  // Output goes to files, not pipes, so a program that writes a lot to both streams cannot block
  // while the parent waits for it. The folder goes away on return, after both files have been
  // read.
  TempDir tmp("run");
  fs::path outp = tmp / "out", errp = tmp / "err";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves by execv or _exit, never by return or exit: otherwise it would run the
    // destructor of `tmp` and remove the folder the parent still needs.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int fo = open(outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fi = open("/dev/null", O_RDONLY);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    // putenv keeps the pointer it is given; the strings of `env` live until execv replaces the
    // process.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path, and a relative one counts from `cwd`.
    // Failing to start gives 127.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  // A program ended by a signal gives 128 plus its number, as a shell does: SIGKILL, 9, gives 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fo = open(outp.c_str(), O_RDONLY), fe = open(errp.c_str(), O_RDONLY);
  r.out = slurp(fo);
  r.err = slurp(fe);
  close(fo);
  close(fe);
  return r;
}

fs::path bin(const std::string& name) { return fs::path(GIS_BIN_DIR) / name; }
// Copies the programs, and the shared library when the build has one, into `dir`, which must
// exist. The files are made readable and executable for everyone and the folder open to everyone,
// so other users can run them too. Gives false at the first step that fails, leaving what was
// copied so far.
bool copy_programs(const fs::path& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  std::vector<fs::path> from;
  for (const std::string& n : names) from.push_back(bin(n));
  const fs::path shared = fs::path(GIS_BIN_DIR).parent_path() / "libgis_all.so";
  if (fs::exists(shared, ec)) from.push_back(shared);
  for (const fs::path& f : from) {
    fs::copy_file(f, dir / f.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::permissions(dir / f.filename(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec, ec);
    if (ec) return false;
  }
  fs::permissions(dir, fs::perms::all, ec);
  return !ec;
}

// Points the loader at the folder where copy_programs puts the shared library. Passed to run, it
// replaces an inherited LD_LIBRARY_PATH.
std::vector<std::string> programs_env(const fs::path& dir) { return {"LD_LIBRARY_PATH=" + dir.string()}; }

fs::path data(const std::string& name) { return fs::path(GIS_TEST_DATA) / name; }

RunResult run_qor(const std::vector<std::string>& args, const fs::path& cwd,
                  const std::vector<std::string>& env) {
  std::vector<std::string> argv{bin("qor").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, cwd, env);
}

// The files are written into `cwd` and stay there. With empty `symbols` no set.txt is written, and
// one from an earlier call is left in place.
RunResult run_mapdraw(const fs::path& cwd, const std::string& script, const std::string& symbols,
                      const std::vector<std::string>& env) {
  if (!symbols.empty()) write_file(cwd / "set.txt", symbols);
  write_file(cwd / "script.txt", script);
  return run({bin("mapdraw").string(), "script.txt"}, cwd, env);
}

// A file that cannot be opened gives an empty text, not an error; the readers of /proc in
// stopped_run.h count on this once a process is gone.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

// Asks the shell where the program is and takes the first line of the answer without its newline;
// empty when it is not found.
std::string tool_path(const std::string& program) {
  const std::string cmd = "command -v " + program + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[512] = "";
  if (!fgets(buf, sizeof buf, p)) buf[0] = 0;
  pclose(p);
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

bool have_tool(const std::string& program) { return !tool_path(program).empty(); }

std::string gdalinfo_lines(const fs::path& file, const std::vector<std::string>& prefixes) {
  const std::string gdalinfo = tool_path("gdalinfo");
  if (gdalinfo.empty()) return "";
  // A bare file name has an empty parent path, and chdir to an empty path fails, so "." stands in
  // for it.
  const RunResult r = run({gdalinfo, file.string()}, file.parent_path().empty() ? fs::path(".") : file.parent_path());
  if (r.exit_code != 0) return "";
  std::string out, line;
  std::istringstream in(r.out);
  while (std::getline(in, line))
    for (const std::string& p : prefixes)
      if (line.rfind(p, 0) == 0) {
        // Stopping at the first prefix that fits keeps a line from being added twice when several
        // fit.
        out += line + "\n";
        break;
      }
  return out;
}

// The bbox device reports on standard error, hence r.err. The 19 skips the label
// "%%HiResBoundingBox:" itself. Gives the first box reported as left, bottom, right, top, or
// nothing when the run or the reading fails; without gs the empty path makes run give 127.
std::vector<double> ghostscript_box(const fs::path& cwd, const std::string& file) {
  const RunResult r = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", file}, cwd);
  const size_t at = r.err.find("%%HiResBoundingBox:");
  double box[4] = {};
  if (r.exit_code != 0 || at == std::string::npos ||
      std::sscanf(r.err.c_str() + at + 19, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) != 4)
    return {};
  return {box, box + 4};
}

// Tries the system's Python first, then the one on PATH, and gives the first that really imports
// the module; an installed Python without it is passed over.
std::string python_with(const std::string& module, const fs::path& cwd) {
  for (const std::string& p : {std::string("/usr/bin/python3"), tool_path("python3")}) {
    if (p.empty() || !fs::exists(p)) continue;
    if (run({p, "-c", "import " + module}, cwd).exit_code == 0) return p;
  }
  return "";
}

}  // namespace testsupport
