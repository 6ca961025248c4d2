// Stopped conversions: every way a run can stop while a command writes its
// output (Ctrl-C to the whole foreground group, a termination request or a
// hang-up to qor, qor itself killed, a write past the file-size limit)
// leaves the folder as it was: no output where there was none, an older
// output byte for byte as it was, nothing in the inputs' folder or under
// TMPDIR; qor fails with the status and message the README gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "census/census_fixtures.h"
#include "convert/dted_fixture.h"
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

// Every file and folder under `dir` with the files' contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).string();
    s[rel] = it->is_directory() ? "<folder>" : read_file(it->path());
  }
  return s;
}

// The names whose content differs between two snapshots, or that only one
// holds: what a failure message shows.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, content] : a) {
    const auto it = b.find(name);
    if (it == b.end()) out += " -" + name;
    else if (it->second != content) out += " ~" + name;
  }
  for (const auto& [name, content] : b)
    if (!a.count(name)) out += " +" + name;
  return out;
}

enum class Stop { Interrupt, Terminate, HangUp, QorKilled, SizeLimit };

const char* stop_name(Stop s) {
  switch (s) {
    case Stop::Interrupt: return "interrupt";
    case Stop::Terminate: return "termination";
    case Stop::HangUp: return "hang-up";
    case Stop::QorKilled: return "qor killed";
    case Stop::SizeLimit: return "file-size limit";
  }
  return "";
}

struct Stopped {
  int status = 0;
  bool signalled = false;  // the output was being written and the stop was sent
  int threads = 0;         // the program's threads while it wrote
  bool lingered = false;   // the program was still there a minute after qor
  std::string err;
};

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

// Whether `sig` has been sent to the process and waits to be taken.
bool signal_pending(pid_t pid, int sig) {
  const unsigned long long bit = 1ull << (sig - 1);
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
// a folder made there), stop it as `how` says. The program is held still
// from that write until the stop has reached it, so that the stop lands
// while the output is being written however slowly this test runs; the run
// ends when the program has ended, not only qor.
Stopped run_and_stop(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp, Stop how) {
  Stopped s;
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, cwd.c_str(), IN_CREATE | IN_MODIFY) < 0) return s;
  std::map<int, fs::path> folders{{-1, cwd}};
  const fs::path errp = tmp.parent_path() / "stderr.txt";
  const std::string tmpenv = "TMPDIR=" + tmp.string();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int fe = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fe, 2);
    putenv(const_cast<char*>(tmpenv.c_str()));
    if (how == Stop::SizeLimit) {
      rlimit lim{kSizeLimit, kSizeLimit};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<std::string> all{bin("qor").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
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
      if ((e->mask & IN_CREATE) && (e->mask & IN_ISDIR) && e->len > 0) {
        inotify_add_watch(watch, (cwd / e->name).c_str(), IN_CREATE | IN_MODIFY);
        continue;
      }
      if (!(e->mask & IN_MODIFY) || s.signalled) continue;
      s.signalled = true;
      program = program_of(pid);
      // Held still before the stop is sent: a stop sent while the hold is
      // on its way could be taken first.
      if (program > 0 && kill(program, SIGSTOP) == 0)
        wait_for([&] { return process_state(program) == 'T' || process_ended(program); });
      s.threads = program_threads(program);
      int sig = SIGHUP;  // what reaches the program: qor's end comes as a hang-up
      switch (how) {
        case Stop::Interrupt: kill(-pid, sig = SIGINT); break;
        case Stop::Terminate: kill(pid, sig = SIGTERM); break;
        case Stop::HangUp: kill(pid, SIGHUP); break;
        case Stop::QorKilled: kill(pid, SIGKILL); break;
        case Stop::SizeLimit: break;
      }
      if (program > 0) {
        wait_for([&] { return signal_pending(program, sig) || process_ended(program); });
        kill(program, SIGCONT);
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
  const auto inputs_before = snapshot(inputs_->path());
  for (const bool existing : {false, true})
    for (const Stop how : {Stop::Interrupt, Stop::Terminate, Stop::HangUp, Stop::QorKilled, Stop::SizeLimit}) {
      const std::string what = c.name + (existing ? " over an existing output" : " to a new output") + ", " +
                               stop_name(how);
      const fs::path work = d / "work", tmp = d / "tmp";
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
      const auto before = snapshot(work);
      const Stopped s = run_and_stop(c.args, work, tmp, how);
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
      } else {
        ASSERT_TRUE(WIFEXITED(s.status)) << what;
        EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
        const char* cause = how == Stop::Interrupt   ? "an interrupt"
                            : how == Stop::Terminate ? "a termination request"
                                                     : "a hang-up";
        EXPECT_NE(s.err.find("qor: " + c.args[0] + " " + c.name + " ended by " + cause + ": the command did not finish"),
                  std::string::npos)
            << what << ": " << s.err;
        EXPECT_NE(s.err.find(c.args[0] + ": stopped by " + std::string(cause) +
                             "; what the command had begun to write is removed"),
                  std::string::npos)
            << what << ": " << s.err;
      }
      EXPECT_FALSE(s.lingered) << what << ": the program was still there a minute after qor";
      const auto after = snapshot(work);
      EXPECT_TRUE(after == before) << what << ": the folder is not as it was:" << differences(before, after);
      EXPECT_TRUE(fs::is_empty(tmp)) << what << ": scratch left under TMPDIR";
      EXPECT_TRUE(snapshot(inputs_->path()) == inputs_before) << what << ": the inputs' folder changed";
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
