// The stand-in host command processor: `qor PROGRAM COMMAND ARG...` writes
// the argument file (arguments, then the session state), starts the program
// with the base name, waits, and reads back the status file and the state.
// Exit codes: 0 AOK, 1 a non-fatal error (the work not done, or not all of
// it), 2 ERROR, 3 FATAL, 4 no status file (the program stopped by a signal,
// or it died), 5 a usage error of qor itself.
// Environment: QOR_KEEP (not empty, not 0) keeps the argument and status
// files; QOR_TRUNCATE_ARGS=N cuts the written argument file to its first N
// words (to try a program on a short argument file).
#include <fcntl.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qor/commands.h"
#include "vkbase/messages.h"
#include "vkbase/run_outputs.h"
#include "vkbase/session.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"
#include "vkfeat/feature_session.h"
#include "vkgridio/environment.h"
#include "vkgridio/gridio.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {
constexpr int kUsage = 5;
constexpr size_t kTextField = 128;

int usage_error(const std::string& text, const CommandSpec* c = nullptr) {
  std::fprintf(stderr, "qor: %s\n", text.c_str());
  if (c) std::fprintf(stderr, "%s\n", usage_line(*c).c_str());
  return kUsage;
}

void general_usage(std::FILE* out) {
  std::fprintf(out, "Usage: qor PROGRAM COMMAND ARG... [--keep] [--base PATH]\n");
  std::fprintf(out, "       qor PROGRAM COMMAND --help\n");
  std::fprintf(out, "Exit codes: 0 the command ended well; 1 it reported a non-fatal error: its work is\n"
                   "            not done, or not all of it; 2 it reported an error (ERROR); 3 it ended\n"
                   "            FATAL; 4 it left no status file (stopped by a signal, or died); 5 the\n"
                   "            command line was refused before anything ran.\n");
  std::fprintf(out, "Environment: QOR_KEEP=1 keeps BASE.arg and BASE.sta; QOR_TRUNCATE_ARGS=N\n"
                   "             cuts the argument file to N words.\n");
  std::fprintf(out, "Programs and commands:\n");
  for (const CommandSpec& c : command_table())
    std::fprintf(out, "  %-8s %-10s %s\n", c.program.c_str(), c.name.c_str(), c.summary.c_str());
}

bool parse_int(const std::string& s, const ArgSpec& a, int32_t& v) {
  std::string up;
  for (char ch : s) up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const auto& [k, value] : a.keywords)
    if (k == up) {
      v = value;
      return true;
    }
  errno = 0;
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int32_t>(x);
  return true;
}

bool parse_double(const std::string& s, double& v) {
  errno = 0;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && errno == 0;
}

// The folder of the running qor: the programs are started from it.
fs::path own_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : exe.parent_path();
}

bool keep_requested() {
  const char* k = std::getenv("QOR_KEEP");
  return k && *k && std::strcmp(k, "0") != 0;
}


// A stop signal (interrupt, termination, hang-up, quit) received while a
// command runs: passed on to the program, which removes what it had begun;
// qor then removes its own files and fails.
volatile std::sig_atomic_t g_stop_signal = 0;
volatile pid_t g_child = 0;

void on_stop_signal(int sig) {
  g_stop_signal = sig;
  if (g_child > 0) kill(g_child, sig);
}

std::string signal_text(int sig) {
  if (sig == SIGINT) return "an interrupt";
  if (sig == SIGTERM) return "a termination request";
  if (sig == SIGHUP) return "a hang-up";
  if (sig == SIGQUIT) return "a quit request";
  return "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

void catch_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // A write past the file-size limit fails as a write error instead of
  // ending qor (and leaving its folder behind).
  signal(SIGXFSZ, SIG_IGN);
}

// The program's record of what it makes and sets aside (`outputs_finish`):
// held (a shared lock) while qor runs, gone when qor ends.
struct RecordFile {
  std::string path;
  int fd = -1;
  ~RecordFile() {
    if (!path.empty()) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
  }
};

// A record that neither a qor nor its program holds any more, and that is
// not empty, was left by a run killed together with its program: its work
// is finished as qor would have finished it, marked done (so that it is
// never done twice) and said. False when a live run holds the record.
bool finish_left_record(const std::string& path, bool& finished) {
  finished = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;
  bool free = true;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size > 0) {
    free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      const OutputsFinished done = outputs_finish(path);
      finished = ::write(fd, "undone\n", 7) == 7;
      if (done.removed + done.restored > 0)
        std::fprintf(stderr, "qor: a run killed together with its program left %s: what it had begun to write is removed%s\n",
                     path.c_str(), done.restored > 0 ? " and the older outputs are put back" : "");
    }
  }
  ::close(fd);
  return free;
}

// The folders of runs killed together with their programs, beside the one
// this run makes in `parent`: each one's record finished, the folder removed.
void finish_left_runs(const fs::path& parent) {
  DIR* d = ::opendir(parent.c_str());
  if (!d) return;
  std::vector<fs::path> found;
  while (const dirent* e = ::readdir(d))
    if (std::strncmp(e->d_name, "qor.", 4) == 0) found.push_back(parent / e->d_name);
  ::closedir(d);
  for (const fs::path& dir : found) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    bool finished = false;
    finish_left_record((dir / "run.rec").string(), finished);
    std::error_code ec;
    if (finished) fs::remove_all(dir, ec);
  }
}

// The temporary folder of a run: gone when qor ends, unless kept.
struct ScratchFolder {
  fs::path dir;
  bool keep = false;
  ~ScratchFolder() {
    std::error_code ec;
    if (!keep && !dir.empty()) fs::remove_all(dir, ec);
  }
};

void write_text(const std::string& text, int& status) {
  std::vector<int32_t> w(1 + text.size() / 4 + 1);
  w[0] = static_cast<int32_t>(text.size());
  CHRSTR(text.data(), static_cast<int>(text.size()), &w[1]);
  SWRITE(static_cast<int>(w.size()), w.data(), status);
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    general_usage(args.empty() ? stderr : stdout);
    return args.empty() ? kUsage : 0;
  }
  const std::string program = args[0];
  if (!known_program(program)) return usage_error("unknown program " + program);
  std::string progname;
  for (char ch : program) progname += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  // The command: named, or left out for a program with one command.
  const CommandSpec* cmd = nullptr;
  size_t first = 1;
  if (args.size() > 1) cmd = find_command(progname, args[1]);
  if (cmd) {
    first = 2;
  } else {
    std::vector<const CommandSpec*> own;
    for (const CommandSpec& c : command_table())
      if (c.program == progname) own.push_back(&c);
    if (args.size() > 1 && args[1] == "--help") {
      for (const CommandSpec* c : own) std::printf("%s\n", usage_line(*c).c_str());
      return 0;
    }
    if (own.size() != 1) {
      if (args.size() < 2) return usage_error("no command given for " + progname);
      return usage_error("unknown command " + args[1] + " of " + progname);
    }
    cmd = own[0];
  }

  // Options and positional arguments.
  bool keep = keep_requested();
  std::string base;
  GridEnvironment& env = grid_environment();
  bool takes_grid = false, takes_relates = false;
  for (const ArgSpec& a : cmd->args) {
    takes_grid |= a.kind == ArgKind::GridEnv;
    takes_relates |= a.kind == ArgKind::Relates;
  }
  std::vector<std::string> positional;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto need = [&](size_t n) { return i + n < args.size(); };
    if (a == "--help" || a == "-h") {
      std::printf("%s\n", usage_line(*cmd).c_str());
      return 0;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--base") {
      if (!need(1)) return usage_error("--base needs a path", cmd);
      base = args[++i];
    } else if (takes_grid && a == "--mask") {
      if (!need(1)) return usage_error("--mask needs a name", cmd);
      env.mask = args[++i];
      if (env.mask.size() > kTextField) return usage_error("mask name longer than 128 characters", cmd);
      // The programs would draw through an unknown mask unmasked.
      if (!CellLyrExists(env.mask.c_str())) return usage_error("--mask names no grid: " + env.mask, cmd);
    } else if (takes_grid && a == "--cellsize") {
      if (!need(1) || !parse_double(args[i + 1], env.cellsize))
        return usage_error("--cellsize needs a number", cmd);
      // The programs would take a size not above 1E-12 as "not set".
      if (!(env.cellsize > 1e-12)) return usage_error("--cellsize must be above 1E-12: " + args[i + 1], cmd);
      ++i;
    } else if (takes_grid && a == "--window") {
      if (!need(4)) return usage_error("--window needs four numbers", cmd);
      for (int k = 0; k < 4; ++k)
        if (!parse_double(args[i + 1 + static_cast<size_t>(k)], env.window[k]))
          return usage_error("--window needs four numbers", cmd);
      // The programs would take an empty window as "not set".
      if (!(env.window[2] > env.window[0] && env.window[3] > env.window[1]))
        return usage_error("--window is empty: XMAX must be above XMIN and YMAX above YMIN", cmd);
      i += 4;
    } else if (a == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return usage_error("unknown option " + a, cmd);
    } else {
      positional.push_back(a);
    }
  }

  std::vector<const ArgSpec*> shown;
  size_t required = 0;
  for (const ArgSpec& a : cmd->args) {
    if (a.kind == ArgKind::GridEnv || a.kind == ArgKind::Relates) continue;
    shown.push_back(&a);
    if (!a.optional) ++required;
  }
  if (positional.size() < required || positional.size() > shown.size())
    return usage_error(cmd->name + " takes " +
                           (required == shown.size() ? std::to_string(required)
                                                     : std::to_string(required) + " to " +
                                                           std::to_string(shown.size())) +
                           " arguments, " + std::to_string(positional.size()) + " given",
                       cmd);
  for (size_t k = positional.size(); k < shown.size(); ++k) positional.push_back(shown[k]->fallback);

  // Check every value before anything is written.
  std::vector<int32_t> ints(shown.size());
  std::vector<double> doubles(shown.size());
  for (size_t k = 0; k < shown.size(); ++k) {
    const ArgSpec& a = *shown[k];
    if (a.kind == ArgKind::Text && positional[k].size() > kTextField)
      return usage_error(a.name + " is longer than 128 characters", cmd);
    if (a.kind == ArgKind::Integer && !parse_int(positional[k], a, ints[k])) {
      std::string names;
      for (const auto& [name, value] : a.keywords) names += name + ", ";
      return usage_error(a.name + (a.keywords.empty() ? " must be an integer: " : " must be " + names + "or a number: ") +
                             positional[k],
                         cmd);
    }
    if (a.kind == ArgKind::Double && !parse_double(positional[k], doubles[k]))
      return usage_error(a.name + " must be a number: " + positional[k], cmd);
  }
  if (cmd->name == "GRIDIMAGE")
    if (std::string refused = image_option_refused(ints[3], ints[4]); !refused.empty())
      return usage_error(refused, cmd);

  // The base name: given, or in a fresh temporary folder.
  catch_stop_signals();
  ScratchFolder scratch;
  fs::path& tmpdir = scratch.dir;
  if (base.empty()) {
    std::string t = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string templ = t + "/qor.XXXXXX";
    if (templ.size() + 4 + 4 > kTextField) templ = "/tmp/qor.XXXXXX";
    finish_left_runs(fs::path(templ).parent_path());
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
      return usage_error("cannot create a temporary folder in " + fs::path(templ).parent_path().string() + ": " +
                         std::strerror(errno));
    tmpdir = buf.data();
    base = (tmpdir / "run").string();
  }
  if (base.size() + 4 > kTextField) return usage_error("base name longer than 124 characters");
  const std::string argfile = base + ".arg", statusfile = base + ".sta";

  // The argument file: command number, arguments, then the session state.
  int st = 0, failed = 0;
  SSETFIL(argfile.c_str(), static_cast<int>(argfile.size()));
  SCREAT(st);
  if (st != 0) return usage_error("cannot create " + argfile);
  if (cmd->number > 0) {
    int32_t n = cmd->number;
    SWRITE(1, &n, st);
    failed |= st;
  }
  size_t k = 0;
  for (const ArgSpec& a : cmd->args) {
    switch (a.kind) {
      case ArgKind::Relates: RELSND(st); break;
      case ArgKind::GridEnv: GRDSND(st); break;
      case ArgKind::Text: write_text(positional[k++], st); break;
      case ArgKind::Integer: SWRITE(1, &ints[k++], st); break;
      case ArgKind::Double: {
        std::vector<int32_t> w;
        words_put_double(w, doubles[k++]);
        SWRITE(2, w.data(), st);
        break;
      }
    }
    failed |= st;
  }
  MESSND(st);
  failed |= st;
  WRKSND(st);
  failed |= st;
  CSND(st);
  failed |= st;
  PRJSND(st);
  failed |= st;
  ISPSND(st);
  failed |= st;
  LOGSND(1, st);
  failed |= st;
  CPGSND(st);
  failed |= st;
  SCLOSE(st);
  failed |= st;
  if (failed != 0) return usage_error("cannot write " + argfile);
  std::error_code ec;
  if (const char* cut = std::getenv("QOR_TRUNCATE_ARGS"); cut && *cut) {
    char* end = nullptr;
    long words = std::strtol(cut, &end, 10);
    if (*end != '\0' || words < 0) return usage_error("QOR_TRUNCATE_ARGS must be a word count");
    if (static_cast<uintmax_t>(words) * 4 < fs::file_size(argfile, ec))
      fs::resize_file(argfile, static_cast<uintmax_t>(words) * 4, ec);
  }
  fs::remove(statusfile, ec);
  // The record starts empty; one left by a run killed together with its
  // program is finished first, and one a live run holds is not taken.
  RecordFile record;
  {
    const std::string name = base + ".rec";
    struct stat st;
    bool finished = false;
    if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      fs::remove(argfile, ec);
      return usage_error("cannot create " + name + ": not a file");
    }
    if (!finish_left_record(name, finished)) {
      fs::remove(argfile, ec);
      return usage_error(name + " is in use by another run of the same base name");
    }
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) {
      const int e = errno;
      if (fd >= 0) ::close(fd);
      fs::remove(argfile, ec);
      return usage_error("cannot create " + name + ": " + std::strerror(e));
    }
    record.path = name;
    record.fd = fd;
  }

  // Run the program and wait for it. The stop signals are held back while
  // the child is being started, so that none is lost between starting it
  // and noting the child; the child starts with them at their defaults and
  // the signal mask qor had. The child is spawned, not forked: qor's memory
  // is not copied for a process that at once runs another program.
  const std::string exe = (own_folder() / progname).string();
  // The program stops, and removes what it began and this folder, should
  // qor end before it does.
  setenv("QOR_PID", std::to_string(getpid()).c_str(), 1);
  if (!tmpdir.empty()) setenv("QOR_SCRATCH", tmpdir.c_str(), 1);
  else unsetenv("QOR_SCRATCH");
  setenv("QOR_RECORD", record.path.c_str(), 1);
  std::fflush(stdout);
  std::fflush(stderr);
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &before);
  pid_t pid = -1;
  int spawned = -1;
  if (!g_stop_signal) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &stops);
    posix_spawnattr_setsigmask(&attr, &before);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string arg0 = exe, arg1 = base;
    char* child_args[] = {arg0.data(), arg1.data(), nullptr};
    spawned = posix_spawn(&pid, exe.c_str(), nullptr, &attr, child_args, environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) pid = -1;
  }
  g_child = pid;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  // The stops are held back in this thread only: one that another thread
  // of qor took while the child was being started found no child to pass
  // it on to. It is passed on now (a second one, should the handler have
  // seen the child too, changes nothing).
  if (pid > 0 && g_stop_signal) kill(pid, g_stop_signal);
  int wstatus = 0;
  // No process to be had: nothing ran.
  if (spawned == EAGAIN || spawned == ENOMEM) {
    fs::remove(argfile, ec);
    return usage_error("cannot start " + exe);
  }
  // The program itself could not be run (missing beside qor, not
  // executable): nothing ran.
  if (spawned > 0) {
    fs::remove(argfile, ec);
    std::fprintf(stderr, "qor: cannot start %s: %s\n", exe.c_str(), std::strerror(spawned));
    return kUsage;
  }
  while (pid > 0 && waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  // Stopped before it could start, or ended by a signal (its stop handler
  // re-raises the stop signal once it has removed what it began). Killed
  // outright, it could not: what it noted in the record is finished here.
  // A command that had ended and left its status reports its own outcome.
  if (spawned < 0 || WIFSIGNALED(wstatus)) {
    const int sig = spawned < 0 ? static_cast<int>(g_stop_signal) : WTERMSIG(wstatus);
    const OutputsFinished done = outputs_finish(record.path);
    if (done.ended && fs::exists(statusfile, ec)) {
      std::fprintf(stderr, "qor: %s %s ended by %s after its command had ended\n", progname.c_str(),
                   cmd->name.c_str(), signal_text(sig).c_str());
    } else if (done.ended) {
      // What the command wrote stands; how it ended was never told.
      std::fprintf(stderr, "qor: %s %s ended by %s after its command had ended, before it reported its outcome\n",
                   progname.c_str(), cmd->name.c_str(), signal_text(sig).c_str());
      fs::remove(argfile, ec);
      fs::remove(statusfile, ec);
      return 4;
    } else {
      std::fprintf(stderr, "qor: %s %s ended by %s: the command did not finish\n", progname.c_str(),
                   cmd->name.c_str(), signal_text(sig).c_str());
      if (done.removed + done.restored > 0)
        std::fprintf(stderr, "qor: what %s had begun to write is removed%s\n", progname.c_str(),
                     done.restored > 0 ? " and the older outputs are put back" : "");
      fs::remove(argfile, ec);
      fs::remove(statusfile, ec);
      return 4;
    }
  } else if (g_stop_signal) {
    std::fprintf(stderr, "qor: %s %s had ended when %s came\n", progname.c_str(), cmd->name.c_str(),
                 signal_text(g_stop_signal).c_str());
  }

  // The outcome: the status file, then the state returned.
  int code = 4;
  std::ifstream sf(statusfile);
  std::string line;
  if (sf && std::getline(sf, line)) {
    std::string outcome = f772c(line.data(), static_cast<int>(std::min<size_t>(line.size(), 16)));
    if (outcome == "AOK") code = 0;
    else if (outcome == "ERROR") code = 2;
    else if (outcome == "FATAL") code = 3;
    else code = 4;
    SSETFIL(argfile.c_str(), static_cast<int>(argfile.size()));
    SOPEN(st);
    int bad = st;
    MessageSettings& m = message_settings();
    m.nonfatal_count = m.error_count = 0;
    if (bad == 0 && takes_relates) RELRCV(st), bad |= st;
    if (bad == 0) MESRCV(st), bad |= st;
    if (bad == 0) WRKRCV(st), bad |= st;
    if (bad == 0) CRCV(st), bad |= st;
    if (bad == 0) PRJRCV(st), bad |= st;
    if (bad == 0) ISPRCV(st), bad |= st;
    if (bad == 0) LOGRCV(1, st), bad |= st;
    if (bad == 0) CPGRCV(st), bad |= st;
    SCLOSE();
    if (bad != 0) {
      std::fprintf(stderr, "qor: the session state returned by %s cannot be read\n", progname.c_str());
      if (code == 0) code = 1;
    } else if (code == 0 && m.error_count > 0) {
      code = 2;  // error-level messages: the command failed
    } else if (code == 0 && m.nonfatal_count > 0) {
      code = 1;
    }
  } else {
    std::fprintf(stderr, "qor: %s left no status file\n", progname.c_str());
  }
  sf.close();

  if (keep) {
    scratch.keep = true;
    std::fprintf(stderr, "qor: kept %s and %s\n", argfile.c_str(), statusfile.c_str());
  } else {
    fs::remove(argfile, ec);
    fs::remove(statusfile, ec);
  }
  return code;
}
