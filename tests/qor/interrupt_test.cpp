// Stopped conversions: every way a run can stop while a command writes its
// output (Ctrl-C or Ctrl-\ to the whole foreground group, a termination
// request or a hang-up to qor, qor itself killed, the program killed, a
// write past the file-size limit) leaves the folder as it was: no output
// where there was none, an older output byte for byte as it was, nothing in
// the inputs' folder or under TMPDIR; qor fails with the status and message
// the README gives. A stop that comes once the command has ended leaves the
// command's own outcome.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "census/census_fixtures.h"
#include "convert/dted_fixture.h"
#include "support/stopped_run.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

using namespace testsupport;

namespace {

// An ASCII grid of n by n cells: big enough that its conversions take a
// good fraction of a second after their output is begun.
void write_big_ascii(const fs::path& p, int n) {
  std::string row;
  for (int c = 0; c < n; ++c) row += std::to_string((c * 7) % 97) + ' ';
  row.back() = '\n';
  std::string text = "ncols " + std::to_string(n) + "\nnrows " + std::to_string(n) +
                     "\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
  text.reserve(text.size() + row.size() * static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) text += row;
  write_file(p, text);
}

enum class Stop { Interrupt, Terminate, HangUp, Quit, QorKilled, ProgramKilled, BothKilled, SizeLimit };

const char* stop_name(Stop s) {
  switch (s) {
    case Stop::Interrupt: return "interrupt";
    case Stop::Terminate: return "termination";
    case Stop::HangUp: return "hang-up";
    case Stop::Quit: return "quit";
    case Stop::QorKilled: return "qor killed";
    case Stop::ProgramKilled: return "program killed";
    case Stop::BothKilled: return "qor and the program killed";
    case Stop::SizeLimit: return "file-size limit";
  }
  return "";
}

// What qor and the program say of a stop signal.
const char* stop_cause(Stop s) {
  switch (s) {
    case Stop::Interrupt: return "an interrupt";
    case Stop::Terminate: return "a termination request";
    case Stop::Quit: return "a quit request";
    default: return "a hang-up";
  }
}

// When the stop is sent: while the command writes its output, or once it
// has ended (as it opens its status file).
enum class Moment { Writing, Ended };

// Follow the program's system calls until it is about to open a file whose
// name ends in `tail`, and hold it there (traced); false when it ends first
// or cannot be traced.
bool hold_at_open(pid_t program, const std::string& tail) {
  if (ptrace(PTRACE_SEIZE, program, nullptr, reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD))) != 0)
    return false;
  ptrace(PTRACE_INTERRUPT, program, nullptr, nullptr);
  int st = 0;
  if (waitpid(program, &st, __WALL) != program || !WIFSTOPPED(st)) return false;
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, program, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) return false;
    deliver = 0;
    if (waitpid(program, &st, __WALL) != program || !WIFSTOPPED(st)) return false;
    if (WSTOPSIG(st) != (SIGTRAP | 0x80)) {
      // A signal on its way to the program goes on; a stop of the tracer's own does not.
      if (st >> 16 == 0) deliver = WSTOPSIG(st);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, program, reinterpret_cast<void*>(sizeof info), &info) <= 0) return false;
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_openat) continue;
    char name[4096] = {};
    iovec local{name, sizeof name - 1}, remote{reinterpret_cast<void*>(info.entry.args[1]), sizeof name - 1};
    // The name may end before the page does: read what can be read.
    ssize_t got = process_vm_readv(program, &local, 1, &remote, 1, 0);
    if (got <= 0) {
      remote.iov_len = local.iov_len = 256;
      got = process_vm_readv(program, &local, 1, &remote, 1, 0);
    }
    const std::string opened(name, got > 0 ? strnlen(name, static_cast<size_t>(got)) : 0);
    if (opened.size() >= tail.size() && opened.compare(opened.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
}

struct Stopped {
  int status = 0;
  bool signalled = false;  // the output was being written and the stop was sent
  int threads = 0;         // the program's threads while it wrote
  bool lingered = false;   // the program was still there a minute after qor
  bool late = false;       // held only once its command had ended (a slow test)
  std::string err;
};

// Whether the record of the run under `tmp` says that its command has
// ended.
bool record_says_ended(const fs::path& tmp) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec)) {
    std::istringstream record(read_file(e.path() / "run.rec"));
    std::string line;
    while (std::getline(record, line))
      if (line == "kept") return true;
  }
  return false;
}

// The program qor `qor` started (0 when there is none).
pid_t program_of(pid_t qor) {
  std::istringstream children(read_file("/proc/" + std::to_string(qor) + "/task/" + std::to_string(qor) + "/children"));
  pid_t child = 0;
  return children >> child ? child : 0;
}

// The line of /proc/PID/status that starts with `key`, without it.
std::string status_line(pid_t pid, const std::string& key) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return {};
}

// The number of threads of the program (0 when it is gone): a program
// watches for stops without a thread of its own, so that its standard
// streams need no locks.
int program_threads(pid_t program) { return std::atoi(status_line(program, "Threads:").c_str()); }

// Whether `sig` (any signal: 0) has been sent to the process and waits to
// be taken.
bool signal_pending(pid_t pid, int sig) {
  const unsigned long long bit = sig == 0 ? ~0ull : 1ull << (sig - 1);
  for (const char* key : {"SigPnd:", "ShdPnd:"})
    if (std::strtoull(status_line(pid, key).c_str(), nullptr, 16) & bit) return true;
  return false;
}

// The state letter of the process ('\0' when it is gone).
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '\0' : stat[name_end + 2];
}

// Whether the process has ended (gone, or a zombie no one has reaped).
bool process_ended(pid_t pid) {
  const char state = process_state(pid);
  return state == '\0' || state == 'Z' || state == 'X';
}

// Wait up to a minute for `done`; whether it came.
template <class Done>
bool wait_for(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The file-size limit of the size-limit runs: above qor's argument file,
// well below any output.
constexpr rlim_t kSizeLimit = 96 * 1024;

// Run qor with `args` in `cwd` as the leader of its own process group, with
// TMPDIR `tmp`; once the command is seen writing to a file in `cwd` (or in
// a folder made there), or, at `Moment::Ended`, once it has noted its end,
// stop it as `how` says. The program is held still from that moment until
// the stop has reached it, so that the stop lands there however slowly this
// test runs; `on_hold` is called with the program's process id meanwhile.
// The run ends when the program has ended, not only qor.
Stopped run_and_stop(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp, Stop how,
                     Moment when = Moment::Writing, const std::function<void(pid_t)>& on_hold = {},
                     const std::string& preload = "") {
  Stopped s;
  const int watch = inotify_init1(IN_CLOEXEC);
  std::map<int, fs::path> folders;
  auto add_watch = [&](const fs::path& dir) {
    const int wd = inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MODIFY);
    if (wd >= 0) folders[wd] = dir;
    return wd >= 0;
  };
  if (watch < 0 || !add_watch(cwd)) return s;
  const fs::path errp = tmp.parent_path() / "stderr.txt";
  const std::string tmpenv = "TMPDIR=" + tmp.string();
  pid_t pid = fork();
  if (pid == 0) exec_qor_child(cwd, errp, tmpenv, args, how == Stop::SizeLimit ? kSizeLimit : 0, preload);
  setpgid(pid, pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  alignas(inotify_event) char buf[4096];
  bool ended = false;
  pid_t program = 0;
  while (how != Stop::SizeLimit && !s.signalled && std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      if (waitpid(pid, &s.status, WNOHANG) == pid) {
        ended = true;  // ended first
        break;
      }
      continue;
    }
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const auto folder = folders.find(e->wd);
      if (folder == folders.end()) continue;
      if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR) && e->len > 0) {
        add_watch(folder->second / e->name);
        continue;
      }
      if (!(e->mask & IN_MODIFY) || s.signalled) continue;
      program = program_of(pid);
      bool traced = false;
      if (when == Moment::Ended) {
        traced = program > 0 && hold_at_open(program, "/run.sta");
        if (!traced) break;
      }
      s.signalled = true;
      // Held still before the stop is sent: a stop sent while the hold is
      // on its way could be taken first.
      if (!traced && program > 0 && kill(program, SIGSTOP) == 0)
        wait_for([&] { return process_state(program) == 'T' || process_ended(program); });
      s.threads = program_threads(program);
      // Held too late, when the test was slow to see the first write: the
      // stop would come after the command.
      s.late = when == Moment::Writing && record_says_ended(tmp);
      if (program > 0 && on_hold) on_hold(program);
      int sig = SIGHUP;
      switch (how) {
        case Stop::Interrupt: kill(-pid, sig = SIGINT); break;
        case Stop::Terminate: kill(pid, sig = SIGTERM); break;
        case Stop::HangUp: kill(pid, SIGHUP); break;
        case Stop::Quit: kill(-pid, sig = SIGQUIT); break;
        case Stop::QorKilled: kill(pid, SIGKILL), sig = 0; break;  // the end of qor comes as a signal of its own
        case Stop::ProgramKilled: kill(program, SIGKILL); break;
        case Stop::BothKilled: kill(-pid, sig = SIGKILL); break;
        case Stop::SizeLimit: break;
      }
      if (program > 0) {
        wait_for([&] { return signal_pending(program, sig) || process_ended(program); });
        // A tracee killed outright is the tracer's to reap first, before
        // qor can.
        if (traced && ptrace(PTRACE_DETACH, program, nullptr, nullptr) != 0) {
          int st = 0;
          waitpid(program, &st, __WALL);
        } else if (!traced) {
          kill(program, SIGCONT);
        }
      }
    }
  }
  if (how == Stop::SizeLimit) s.signalled = true;
  if (!ended) {
    if (!s.signalled) kill(-pid, SIGKILL);
    waitpid(pid, &s.status, 0);
  }
  close(watch);
  // A program whose qor was killed ends on its own, soon after.
  if (program > 0) s.lingered = !wait_for([&] { return process_ended(program); });
  s.err = read_file(errp);
  return s;
}

// After a stop: the program gone with qor, the work folder as it was
// before the run and nothing left under TMPDIR; both are then removed.
void expect_left_as_before(const std::string& what, const Stopped& s, const fs::path& work, const fs::path& tmp,
                           const std::map<std::string, std::string>& before) {
  EXPECT_FALSE(s.lingered) << what << ": the program was still there a minute after qor";
  const auto after = tree_snapshot(work);
  EXPECT_TRUE(after == before) << what << ": the folder is not as it was:" << tree_differences(before, after);
  EXPECT_TRUE(fs::is_empty(tmp)) << what << ": scratch left under TMPDIR";
  fs::remove_all(work);
  fs::remove_all(tmp);
}

struct Command {
  std::string name;
  std::vector<std::string> args;   // run in the work folder
  std::vector<std::string> files;  // the outputs, made beforehand for "an existing output"
  enum Kind { File, Grid, Coverage } kind = File;  // what the outputs are
  bool refuses_existing = false;  // an existing output is refused before anything is written
};

class Interrupts : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new TempDir("intr-in");
    write_big_ascii(*inputs_ / "big.asc", 3000);
    write_file(*inputs_ / "small.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
    ASSERT_EQ(run_qor({"kestrel", "asciigrid", (*inputs_ / "big.asc").string(), (*inputs_ / "big").string(), "INT"},
                      inputs_->path())
                  .exit_code,
              0);
    write_file(*inputs_ / "cell.dt1", dted("300000N", "1000000W", "310000N", "0990000W", 30, 30, 1201, 1201,
                                           [](int p, int q) { return (p * 3 + q) % 900; }));
    censustest::census_polygons(100000, *inputs_ / "p.txt", *inputs_ / "i.txt");
    std::string err;
    ASSERT_EQ(feat_load_text(censustest::line_coverage_text(60000), (*inputs_ / "lines").string(), err), 0) << err;
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }
  static std::vector<Command> commands() {
    const std::string in = inputs_->path().string(), big = in + "/big";
    return {
        {"ASCIIGRID", {"kestrel", "asciigrid", in + "/big.asc", "grid", "INT"}, {"grid"}, Command::Grid, true},
        {"GRIDASCII", {"kestrel", "gridascii", big, "out.asc"}, {"out.asc"}},
        {"GRIDFLOAT", {"kestrel", "gridfloat", big, "out.flt"}, {"out.flt", "out.hdr"}},
        {"GRIDMOSS", {"kestrel", "gridmoss", big, "out"}, {"out.ex", "out.dat"}},
        {"GRIDIMAGE", {"kestrel", "gridimage", big, "", "out.tif", "TIFF", "5"}, {"out.tif"}, Command::File, true},
        {"DTEDGRID", {"kestrel", "dtedgrid", in + "/cell.dt1", "grid"}, {"grid"}, Command::Grid},
        {"RUNDLE", {"rundle", "rundle", "out", in + "/lines"}, {"out1", "out2", "out4", "out5"}},
        {"TOLLAN",
         {"tollan", "tollan", "pc", in + "/p.txt", in + "/i.txt", "", "", "", "", "", "", "", ""},
         {"pc"},
         Command::Coverage,
         true},
    };
  }
  static TempDir* inputs_;
};
TempDir* Interrupts::inputs_ = nullptr;

TEST_P(Interrupts, EveryStopLeavesTheFolderAsItWas) {
  const Command c = commands()[static_cast<size_t>(GetParam())];
  TempDir d("intr");
  const auto inputs_before = tree_snapshot(inputs_->path());
  for (const bool existing : {false, true})
    for (const Stop how : {Stop::Interrupt, Stop::Terminate, Stop::HangUp, Stop::Quit, Stop::QorKilled,
                           Stop::ProgramKilled, Stop::BothKilled, Stop::SizeLimit}) {
      const std::string what = c.name + (existing ? " over an existing output" : " to a new output") + ", " +
                               stop_name(how);
      const fs::path work = d / "work", tmp = d / "tmp";
      Stopped s;
      std::map<std::string, std::string> before;
      std::string beside_err;
      // A run held only once its command had ended is run again.
      for (int attempt = 0; attempt < 5 && (attempt == 0 || s.late); ++attempt) {
        fs::remove_all(work);
        fs::remove_all(tmp);
        fs::create_directories(work);
        fs::create_directories(tmp);
        if (existing) {
          if (c.kind == Command::Grid) {
            ASSERT_EQ(run_qor({"kestrel", "asciigrid", (*inputs_ / "small.asc").string(), c.files[0], "INT"}, work)
                          .exit_code,
                      0);
            write_file(work / c.files[0] / "mine.txt", "the user's own file\n");
          } else if (c.kind == Command::Coverage) {
            fs::create_directory(work / c.files[0]);
            write_file(work / c.files[0] / "mine.txt", "the user's own file\n");
          } else {
            for (const std::string& f : c.files) write_file(work / f, "keep-me " + f + "\n");
          }
        }
        before = tree_snapshot(work);
        // A user's files beside the outputs whose names a stop could take
        // for scratch: planted once the program is known.
        s = run_and_stop(c.args, work, tmp, how, Moment::Writing, [&](pid_t program) {
          for (const std::string& f : c.files) {
            const std::string name = f + ".removed-" + std::to_string(program);
            write_file(work / name, "the user's own " + name + "\n");
            before[name] = read_file(work / name);
          }
          // A second run beside this one, with the same TMPDIR, never takes
          // this live run's record for one a kill left.
          if (how == Stop::HangUp) {
            const fs::path other = d / "beside";
            fs::create_directories(other);
            const RunResult r = run_qor({"kestrel", "asciigrid", (*inputs_ / "small.asc").string(), "g", "INT"}, other,
                                        {"TMPDIR=" + tmp.string()});
            beside_err = std::to_string(r.exit_code) + " " + r.err;
            fs::remove_all(other);
          }
        });
      }
      if (how == Stop::HangUp && s.signalled) {
        EXPECT_EQ(beside_err, "0 ") << what << ": the run beside it";
      }
      if (existing && c.refuses_existing) {
        EXPECT_FALSE(s.signalled && how != Stop::SizeLimit) << what << ": written over an existing output";
        ASSERT_TRUE(WIFEXITED(s.status)) << what;
        EXPECT_EQ(WEXITSTATUS(s.status), 1) << what << ": " << s.err;
      } else {
        ASSERT_TRUE(s.signalled) << what << ": the output was never written; " << s.err;
        if (how != Stop::SizeLimit) {
          EXPECT_EQ(s.threads, 1) << what;
        }
      }
      if (existing && c.refuses_existing) {
      } else if (how == Stop::SizeLimit) {
        // A write past the limit fails as any write error does.
        ASSERT_TRUE(WIFEXITED(s.status)) << what << ": " << s.err;
        EXPECT_TRUE(WEXITSTATUS(s.status) == 1 || WEXITSTATUS(s.status) == 2) << what << ": " << s.err;
      } else if (how == Stop::QorKilled) {
        EXPECT_TRUE(WIFSIGNALED(s.status)) << what;
        EXPECT_NE(s.err.find(c.args[0] + ": stopped by the end of qor"), std::string::npos) << what << ": " << s.err;
      } else if (how == Stop::ProgramKilled) {
        // The program could do nothing: qor finishes its work by its record.
        ASSERT_TRUE(WIFEXITED(s.status)) << what;
        EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
        EXPECT_NE(s.err.find("qor: " + c.args[0] + " " + c.name + " ended by signal 9 (Killed): the command did not finish"),
                  std::string::npos)
            << what << ": " << s.err;
        EXPECT_NE(s.err.find("qor: what " + c.args[0] + " had begun to write is removed"), std::string::npos)
            << what << ": " << s.err;
      } else if (how == Stop::BothKilled) {
        // Neither could do anything: what the program began is still there,
        // and the next run, of any command, finishes it.
        EXPECT_TRUE(WIFSIGNALED(s.status)) << what;
        EXPECT_FALSE(tree_snapshot(work) == before) << what << ": nothing was begun";
        const fs::path next = d / "next";
        fs::create_directories(next);
        const RunResult r = run_qor({"kestrel", "asciigrid", (*inputs_ / "small.asc").string(), "g", "INT"}, next,
                                    {"TMPDIR=" + tmp.string()});
        EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
        EXPECT_NE(r.err.find("qor: a run killed together with its program left "), std::string::npos)
            << what << ": " << r.err;
        EXPECT_NE(r.err.find(": what it had begun to write is removed"), std::string::npos) << what << ": " << r.err;
        fs::remove_all(next);
      } else {
        ASSERT_TRUE(WIFEXITED(s.status)) << what;
        EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
        const std::string cause = stop_cause(how);
        EXPECT_NE(s.err.find("qor: " + c.args[0] + " " + c.name + " ended by " + cause + ": the command did not finish"),
                  std::string::npos)
            << what << ": " << s.err;
        EXPECT_NE(s.err.find(c.args[0] + ": stopped by " + cause +
                             "; what the command had begun to write is removed"),
                  std::string::npos)
            << what << ": " << s.err;
      }
      EXPECT_TRUE(tree_snapshot(inputs_->path()) == inputs_before) << what << ": the inputs' folder changed";
      expect_left_as_before(what, s, work, tmp, before);
    }
}

// qor and its program each with a second thread that takes any signal
// (as a sanitizer's memory monitor does): the end of qor is still told from
// a hang-up, whichever of qor's threads goes first, and the program's stop
// is taken where the record changes; nothing is left.
TEST_F(Interrupts, StopsWithASecondThreadInQorAndTheProgram) {
  const fs::path shim = bin("libsecond_thread.so");
  ASSERT_TRUE(fs::exists(shim)) << shim;
  TempDir d("intr-thread");
  const std::string in = inputs_->path().string();
  const std::vector<Command> cases{
      {"GRIDASCII", {"kestrel", "gridascii", in + "/big", "out.asc"}, {"out.asc"}},
      {"RUNDLE", {"rundle", "rundle", "out", in + "/lines"}, {"out1", "out2", "out4", "out5"}},
  };
  for (const Command& c : cases)
    for (const Stop how : {Stop::QorKilled, Stop::Interrupt, Stop::HangUp})
      for (int round = 0; round < 8; ++round) {
        const std::string what = c.name + ", " + stop_name(how) + ", round " + std::to_string(round + 1);
        const fs::path work = d / "work", tmp = d / "tmp";
        Stopped s;
        std::map<std::string, std::string> before;
        for (int attempt = 0; attempt < 5 && (attempt == 0 || s.late); ++attempt) {
          fs::remove_all(work);
          fs::remove_all(tmp);
          fs::create_directories(work);
          fs::create_directories(tmp);
          for (const std::string& f : c.files) write_file(work / f, "keep-me " + f + "\n");
          before = tree_snapshot(work);
          s = run_and_stop(c.args, work, tmp, how, Moment::Writing, {}, shim.string());
        }
        ASSERT_TRUE(s.signalled) << what << ": the output was never written; " << s.err;
        EXPECT_EQ(s.threads, 2) << what;
        const std::string cause = how == Stop::QorKilled ? "the end of qor" : stop_cause(how);
        EXPECT_NE(s.err.find(c.args[0] + ": stopped by " + cause + "; what the command had begun to write is removed"),
                  std::string::npos)
            << what << ": " << s.err;
        expect_left_as_before(what, s, work, tmp, before);
      }
}

// A stop that reaches qor while it is not yet back from starting the
// program (the program already writing) is taken by qor's other thread,
// which has no program to pass it on to yet: qor passes it on once it is
// back, and the program removes what it had begun.
TEST_F(Interrupts, AStopWhileQorStartsTheProgramReachesIt) {
  const fs::path thread = bin("libsecond_thread.so"), slow = bin("libslow_spawn.so");
  ASSERT_TRUE(fs::exists(thread) && fs::exists(slow)) << thread << ", " << slow;
  TempDir d("intr-spawn");
  const std::vector<std::string> args{"kestrel", "gridascii", (*inputs_ / "big").string(), "out.asc"};
  setenv("GIS_TEST_SPAWN_PAUSE_MS", "2000", 1);
  for (const Stop how : {Stop::HangUp, Stop::Terminate}) {
    const std::string what = stop_name(how);
    const fs::path work = d / "work", tmp = d / "tmp";
    fs::create_directories(work);
    fs::create_directories(tmp);
    write_file(work / "out.asc", "keep-me\n");
    const auto before = tree_snapshot(work);
    const Stopped s = run_and_stop(args, work, tmp, how, Moment::Writing, {}, slow.string() + ":" + thread.string());
    ASSERT_TRUE(s.signalled) << what << ": the output was never written; " << s.err;
    EXPECT_FALSE(s.late) << what;
    ASSERT_TRUE(WIFEXITED(s.status)) << what << ": " << s.err;
    EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
    EXPECT_NE(s.err.find("kestrel: stopped by " + std::string(stop_cause(how)) +
                         "; what the command had begun to write is removed"),
              std::string::npos)
        << what << ": " << s.err;
    expect_left_as_before(what, s, work, tmp, before);
  }
  unsetenv("GIS_TEST_SPAWN_PAUSE_MS");
}

// A stop that comes once the command has ended and its outcome is on its
// way to qor changes nothing: the new output stands, the older one is gone,
// and qor reports the command's own outcome with a word of the stop.
TEST_F(Interrupts, AStopAfterTheCommandEndedLeavesItsOutcome) {
  TempDir d("intr-end");
  const std::vector<std::string> args{"kestrel", "gridascii", (*inputs_ / "big").string(), "out.asc"};
  fs::create_directories(d / "ref");
  ASSERT_EQ(run_qor(args, d / "ref").exit_code, 0);
  const std::string whole = read_file(d / "ref" / "out.asc");
  for (const bool existing : {false, true})
    for (const Stop how : {Stop::Interrupt, Stop::Terminate, Stop::HangUp, Stop::Quit, Stop::ProgramKilled}) {
      const std::string what = std::string(existing ? "over an existing output" : "to a new output") + ", " +
                               stop_name(how);
      const fs::path work = d / "work", tmp = d / "tmp";
      fs::create_directories(work);
      fs::create_directories(tmp);
      if (existing) write_file(work / "out.asc", "keep-me\n");
      const Stopped s = run_and_stop(args, work, tmp, how, Moment::Ended);
      if (!s.signalled && errno == EPERM) GTEST_SKIP() << "the program cannot be traced here";
      ASSERT_TRUE(s.signalled) << what << ": the end was never seen; " << s.err;
      ASSERT_TRUE(WIFEXITED(s.status)) << what << ": " << s.err;
      if (how == Stop::ProgramKilled) {
        // Killed before it could report: the outputs stand, the outcome is unknown.
        EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
        EXPECT_NE(s.err.find("qor: kestrel GRIDASCII ended by signal 9 (Killed) after its command had ended, before it "
                             "reported its outcome"),
                  std::string::npos)
            << what << ": " << s.err;
      } else {
        EXPECT_EQ(WEXITSTATUS(s.status), 0) << what << ": " << s.err;
        EXPECT_NE(s.err.find("qor: kestrel GRIDASCII had ended when " + std::string(stop_cause(how)) + " came"),
                  std::string::npos)
            << what << ": " << s.err;
      }
      EXPECT_FALSE(s.lingered) << what;
      const auto after = tree_snapshot(work);
      EXPECT_EQ(after.size(), 1u) << what << ":" << tree_differences({}, after);
      EXPECT_TRUE(after.count("out.asc") && after.at("out.asc") == whole) << what << ": the new output is not whole";
      EXPECT_TRUE(fs::is_empty(tmp)) << what << ": scratch left under TMPDIR";
      fs::remove_all(work);
      fs::remove_all(tmp);
    }
}

std::string command_name(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"ASCIIGRID", "GRIDASCII", "GRIDFLOAT", "GRIDMOSS",
                                      "GRIDIMAGE", "DTEDGRID",  "RUNDLE",   "TOLLAN"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Commands, Interrupts, ::testing::Range(0, 8), command_name);

}  // namespace
