// Interrupted conversions: a stop signal (Ctrl-C to the whole foreground
// group, or a termination request to qor) arriving while a command writes
// its output ends the command, removes what it had begun and qor's own
// scratch folder, and qor fails with a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// An ASCII grid of n by n cells: big enough that its conversions take a
// good fraction of a second after their output appears.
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

struct Stopped {
  int status = 0;
  bool signalled = false;  // the output appeared and the signal was sent
  std::string err;
};

// Run qor with `args` in `cwd` as the leader of its own process group, with
// TMPDIR `tmp`; as soon as `output` is created in `cwd`, send `sig` to the
// group (`group`) or to qor alone.
Stopped run_and_stop(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& tmp,
                     const std::string& output, int sig, bool group) {
  Stopped s;
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, cwd.c_str(), IN_CREATE) < 0) return s;
  const fs::path errp = tmp.parent_path() / "stderr.txt";
  const std::string tmpenv = "TMPDIR=" + tmp.string();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int fe = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fe, 2);
    putenv(const_cast<char*>(tmpenv.c_str()));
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
  while (!s.signalled && std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      if (waitpid(pid, &s.status, WNOHANG) == pid) break;  // ended first
      continue;
    }
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      if (e->len > 0 && output == e->name) {
        kill(group ? -pid : pid, sig);
        s.signalled = true;
      }
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  if (s.signalled || waitpid(pid, &s.status, WNOHANG) == 0) {
    if (!s.signalled) kill(-pid, SIGKILL);
    waitpid(pid, &s.status, 0);
  }
  close(watch);
  s.err = read_file(errp);
  return s;
}

}  // namespace

TEST(Interrupts, AStoppedConversionLeavesNothingAndQorFails) {
  TempDir d("intr");
  const fs::path inputs = d / "inputs";
  fs::create_directories(inputs);
  write_big_ascii(inputs / "big.asc", 3000);
  ASSERT_EQ(run_qor({"kestrel", "asciigrid", (inputs / "big.asc").string(), (inputs / "big").string(), "INT"},
                    d.path())
                .exit_code,
            0);
  const std::string big = (inputs / "big").string();
  struct Case {
    std::vector<std::string> args;
    std::string output;  // the name whose creation triggers the signal
  } cases[] = {
      {{"kestrel", "asciigrid", (inputs / "big.asc").string(), "grid", "INT"}, "grid"},
      {{"kestrel", "gridascii", big, "out.asc"}, "out.asc"},
      {{"kestrel", "gridfloat", big, "out.flt"}, "out.flt"},
      {{"kestrel", "gridimage", big, "", "out.tif", "TIFF", "5"}, "out.tif"},
  };
  for (const Case& c : cases)
    for (const auto& [sig, group] : {std::pair{SIGINT, true}, std::pair{SIGTERM, false}}) {
      const std::string what = c.args[1] + " signal " + std::to_string(sig);
      const fs::path work = d / "work", tmp = d / "tmp";
      fs::create_directories(work);
      fs::create_directories(tmp);
      const Stopped s = run_and_stop(c.args, work, tmp, c.output, sig, group);
      ASSERT_TRUE(s.signalled) << what << ": the output never appeared; " << s.err;
      ASSERT_TRUE(WIFEXITED(s.status)) << what;
      EXPECT_EQ(WEXITSTATUS(s.status), 4) << what << ": " << s.err;
      std::string command = c.args[1];
      for (char& ch : command) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_NE(s.err.find("qor: kestrel " + command + " ended by " +
                           (sig == SIGINT ? "an interrupt" : "a termination request") +
                           ": the command did not finish"),
                std::string::npos)
          << what << ": " << s.err;
      EXPECT_NE(s.err.find("kestrel: stopped by"), std::string::npos) << what << ": " << s.err;
      EXPECT_NE(s.err.find("what the command had begun to write is removed"), std::string::npos) << s.err;
      EXPECT_TRUE(fs::is_empty(work)) << what << ": partial output left";
      EXPECT_TRUE(fs::is_empty(tmp)) << what << ": scratch folder left";
      fs::remove_all(work);
      fs::remove_all(tmp);
    }
}
