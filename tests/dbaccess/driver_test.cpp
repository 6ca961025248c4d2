// The database layer end to end through the dbi_script driver: messages,
// servers that die, the call-back between an attached process and its
// owner, and what is left after the owner's end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pwd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "dbaccess/db_test_support.h"

using namespace dbtest;
using testsupport::read_file;
using testsupport::write_file;

extern char** environ;

namespace {

// dbi_script started in the background; waited for (or killed) at the end.
class Driver {
 public:
  Driver(const fs::path& dir, const std::string& script, const std::vector<std::string>& extra = {},
         const std::vector<std::string>& env = {})
      : dir_(dir), tag_(std::to_string(counter_++)) {
    write_file(dir / ("s" + tag_), script);
    std::vector<std::string> argv{testsupport::bin("dbi_script").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back((dir / ("s" + tag_)).string());
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envs = env;
    for (char** e = environ; *e; ++e) envs.push_back(*e);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, (dir / ("o" + tag_)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (dir / ("e" + tag_)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Driver() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  testsupport::RunResult wait() {
    testsupport::RunResult r;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
      r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -pid_;
    r.out = read_file(dir_ / ("o" + tag_));
    r.err = read_file(dir_ / ("e" + tag_));
    return r;
  }
  pid_t pid() const { return pid_ > 0 ? pid_ : -pid_; }
  // Wait until the driver has printed `text` (false after 10 s).
  bool printed(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (read_file(dir_ / ("o" + tag_)).find(text) != std::string::npos) return true;
      usleep(25000);
    }
    return false;
  }

 private:
  fs::path dir_;
  std::string tag_;
  pid_t pid_ = -1;
  static inline int counter_ = 0;
};

testsupport::RunResult run_script(const fs::path& dir, const std::string& script, pid_t* pid = nullptr) {
  Driver d(dir, script);
  testsupport::RunResult r = d.wait();
  if (pid) *pid = d.pid();
  return r;
}

// Standard error without the inform line a disconnect may give when its
// server has ended by the time the answer is read.
std::string without_ended_notes(const std::string& err) {
  std::string out, line;
  for (size_t at = 0; at < err.size();) {
    size_t nl = err.find('\n', at);
    line = err.substr(at, nl == std::string::npos ? std::string::npos : nl + 1 - at);
    at = nl == std::string::npos ? err.size() : nl + 1;
    if (line.find("terminated normally") == std::string::npos) out += line;
  }
  return out;
}

}  // namespace

TEST(DbiScript, ConnectionMessagesAndStatuses) {
  testsupport::TempDir dir("dbi");
  pid_t pid = 0;
  testsupport::RunResult r = run_script(dir.path(), R"(# the texts of connections and control verbs
dbi_connect ["db1", "dbserver-sqlite", "t.db"] 3 ?
dbi_connect ["DB1", "dbserver-sqlite", "t.db"] 3 ?
dbi_connect ["db2", "no-such-server", "t.db"] 3 ?
dbi_control "db1" 4 0 ?
dbi_control "db1" 1 5 ?
dbi_control "Db1" 1 0 ?
dbi_control "nope" 2 0 ?
dbi_control "nope" 1 0 ?
dbi_control_all 1 7 ?
dbi_commit "db1" ?
dbi_rollback "nope" ?
dbi_noop3 1 2 3
dbi_disconnect "zzz"
dbi_disconnect "DB1"
dbi_disconnect "db1"
)", &pid);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "dbi_connect: 0\n"
            "dbi_connect: -5\n"
            "dbi_connect: -1\n"
            "dbi_control: -1\n"
            "dbi_control: -1\n"
            "dbi_control: 0\n"
            "dbi_control: 0\n"
            "dbi_control: -3\n"
            "dbi_control_all: -1\n"
            "dbi_commit: 0\n"
            "dbi_rollback: -1\n"
            "dbi_noop3: 1 2 3\n"
            "dbi_disconnect:\n"
            "dbi_disconnect:\n"
            "dbi_disconnect:\n");
  EXPECT_EQ(without_ended_notes(r.err),
            "Error: Server identifier already in use.\n"
            "Error: Server path name <no-such-server> does not exist\n"
            "Error: Invalid control verb (dbi_idbsctC).\n"
            "Error: Invalid control verb option (dbi_idbsctC).\n"
            "Error: No such database name\n"
            "Error: Invalid control verb option (dbi_idbsctC).\n"
            "Error: Disconnect FAILED - No such database name\n"
            "Error: Disconnect FAILED - No such database name\n");
  EXPECT_TRUE(owner_objects(static_cast<unsigned>(pid)).empty());
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  EXPECT_EQ(sqlite_query((dir.path() / "t.db").string(), "pragma integrity_check"), "ok\n");
}

TEST(DbiScript, ScriptErrorsStopBeforeAnyServerStarts) {
  testsupport::TempDir dir("dbi");
  for (const char* bad : {"dbi_connect [\"a\"] ?\n", "no_such_call 1\n", "dbi_commit 5 ?\n", "dbi_commit \"a\" [1\n"}) {
    testsupport::RunResult r = run_script(dir.path(), std::string("dbi_commit_all\n") + bad);
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_EQ(r.out, "") << bad;
    EXPECT_NE(r.err.find(":2: "), std::string::npos) << r.err;
  }
}

TEST(DbiScript, ServerDyingDuringARequestIsNoticed) {
  testsupport::TempDir dir("dbi");
  pid_t pid = 0;
  testsupport::RunResult r = run_script(dir.path(), R"(dbi_connect ["x", "fake_dbserver", "silent-exit"] 3 ?
dbi_control "x" 1 0 ?
dbi_connect ["x", "fake_dbserver", "ok"] 3 ?
dbi_commit "x" ?
)", &pid);
  EXPECT_EQ(r.out, "dbi_connect: 0\ndbi_control: -3\ndbi_connect: 0\ndbi_commit: 0\n") << r.err;
  EXPECT_NE(r.err.find("Error: Server x, pid: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" terminated abnormally"), std::string::npos) << r.err;
  EXPECT_TRUE(owner_objects(static_cast<unsigned>(pid)).empty());
}

// A failure while the script runs ends it at that line: the lines before
// have printed their outputs, the lines after do not run.
TEST(DbiScript, RunTimeErrorsStopAtTheirLine) {
  testsupport::TempDir dir("dbi");
  testsupport::RunResult r = run_script(dir.path(), "dbi_commit_all\ndbi_commit $nope ?\ndbi_commit_all\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "dbi_commit_all:\n");
  EXPECT_NE(r.err.find(":2: dbi_commit: unknown handle $nope"), std::string::npos) << r.err;
}

TEST(DbiScript, AttachedProcessConnectsThroughTheOwner) {
  testsupport::TempDir dir("dbi");
  Driver owner(dir.path(), "serve 3\n");
  Driver attached(dir.path(), R"(dbi_connect ["shared", "dbserver-sqlite", "a.db"] 3 ?
dbi_commit "shared" ?
dbi_connect ["shared", "dbserver-sqlite", "a.db"] 3 ?
dbi_disconnect "shared"
csa_shutdown
)", {"--attach", std::to_string(owner.pid())});
  testsupport::RunResult a = attached.wait();
  EXPECT_EQ(a.out, "dbi_connect: 0\ndbi_commit: 0\ndbi_connect: -5\ndbi_disconnect:\ncsa_shutdown: 0\n") << a.err;
  // The segment is the owner's: it stays until the owner ends.
  EXPECT_TRUE(csa::segment_exists(static_cast<uint32_t>(owner.pid())));
  testsupport::RunResult o = owner.wait();
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(owner_objects(static_cast<unsigned>(owner.pid())).empty());
  EXPECT_TRUE(fs::exists(dir.path() / "a.db"));
}

TEST(DbiScript, OwnerEndRemovesEverything) {
  testsupport::TempDir dir("dbi");
  Driver owner(dir.path(), "serve 3\n");
  Driver attached(dir.path(), "dbi_connect [\"s\", \"dbserver-sqlite\", \"b.db\"] 3 ?\n",
                  {"--attach", std::to_string(owner.pid())});
  testsupport::RunResult a = attached.wait();
  EXPECT_EQ(a.out, "dbi_connect: 0\n") << a.err;
  pid_t server = 0;
  {
    csa::SharedSegment seg;
    if (seg.open(static_cast<uint32_t>(owner.pid()), true) && seg.map()) server = seg.get()->servers[0].pid;
  }
  EXPECT_TRUE(alive(server));
  testsupport::RunResult o = owner.wait();
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_FALSE(alive(server));
  EXPECT_TRUE(owner_objects(static_cast<unsigned>(owner.pid())).empty());
}

TEST(DbiScript, AttachedStartGivesUpWhenTheOwnerDoesNotServe) {
  testsupport::TempDir dir("dbi");
  Driver owner(dir.path(), "sleep 10\n");
  Driver attached(dir.path(), "dbi_connect [\"s\", \"dbserver-sqlite\", \"c.db\"] 3 ?\n",
                  {"--attach", std::to_string(owner.pid())}, {"QOR_CSA_WAIT=1"});
  testsupport::RunResult a = attached.wait();
  EXPECT_EQ(a.out, "dbi_connect: -6\n");
  EXPECT_NE(a.err.find("did not answer"), std::string::npos) << a.err;
  csa::unlink_segment(static_cast<uint32_t>(owner.pid()));
  csa::unlink_semaphores(static_cast<uint32_t>(owner.pid()));
}

TEST(DbiScript, FatalCallbackAndAttachFailures) {
  testsupport::TempDir dir("dbi");
  {
    // A call-back event outside 0 to 19 ends the owner's run.
    Driver owner(dir.path(), "dbi_connect [\"s\", \"fake_dbserver\", \"ok\"] 3 ?\nserve 10\n");
    ASSERT_TRUE(owner.printed("dbi_connect: 0\n"));
    csa::SharedSegment seg;
    csa::SemaphoreSet sems;
    ASSERT_TRUE(seg.open(static_cast<uint32_t>(owner.pid()), true) && seg.map());
    ASSERT_TRUE(sems.open(static_cast<uint32_t>(owner.pid())));
    seg.get()->request = 20;
    sems.release(csa::kCallbackSemaphore);
    testsupport::RunResult o = owner.wait();
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_NE(o.err.find("FATAL: No such callback event"), std::string::npos) << o.err;
    csa::unlink_segment(static_cast<uint32_t>(owner.pid()));
    csa::unlink_semaphores(static_cast<uint32_t>(owner.pid()));
  }
  {
    // A segment of the wrong size is not attached to.
    const uint32_t fake_owner = static_cast<uint32_t>(getpid());
    int fd = shm_open(csa::segment_name(fake_owner).c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);
    Driver attached(dir.path(), "dbi_commit_all\n", {"--attach", std::to_string(fake_owner)});
    testsupport::RunResult a = attached.wait();
    // The same from a script line: the lines before it are printed, the
    // line itself is not.
    Driver later(dir.path(), "dbi_noop3 1 2 3\ncsa_attach_id \"" + std::to_string(fake_owner) + "\"\ndbi_noop3 4 5 6\n",
                 {"--attach", "1"});
    testsupport::RunResult l = later.wait();
    csa::unlink_segment(fake_owner);
    EXPECT_EQ(a.exit_code, 3);
    EXPECT_EQ(a.out, "");
    EXPECT_NE(a.err.find("FATAL: Shared memory segment failed to attach."), std::string::npos) << a.err;
    EXPECT_EQ(l.exit_code, 3);
    EXPECT_EQ(l.out, "dbi_noop3: 1 2 3\n");
    EXPECT_NE(l.err.find("FATAL: Shared memory segment failed to attach."), std::string::npos) << l.err;
  }
}

// The directories a server made under a TMPDIR.
std::vector<std::string> server_dirs(const fs::path& tmp) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().string().rfind("dbserver-", 0) == 0) found.push_back(e.path().string());
  return found;
}

// The process of an owner's server channel 0 (0 when there is none).
pid_t first_server(pid_t owner) {
  csa::SharedSegment seg;
  return seg.open(static_cast<uint32_t>(owner), true) && seg.map() ? seg.get()->servers[0].pid : 0;
}

// Wait up to 5 s for a condition.
template <class F>
bool within_5s(F done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    usleep(25000);
  }
  return done();
}

// An owner killed in any way leaves nothing: its server notices the owner
// gone and removes the segment, the semaphores and its own directory. A
// connection that never wrote a large object makes no directory at all.
TEST(DbiScript, AKilledOwnerLeavesNothing) {
  testsupport::TempDir dir("dbi");
  fs::create_directory(dir / "tmp");
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    Driver owner(dir.path(), "dbi_connect [\"db\", \"dbserver-sqlite\", \"k.db\"] 3 ?\nsleep 20\n", {},
                 {"TMPDIR=" + (dir / "tmp").string()});
    ASSERT_TRUE(owner.printed("dbi_connect: 0\n"));
    const pid_t server = first_server(owner.pid());
    ASSERT_TRUE(alive(server));
    EXPECT_TRUE(server_dirs(dir / "tmp").empty());
    kill(owner.pid(), sig);
    owner.wait();
    EXPECT_TRUE(within_5s([&] { return !alive(server); }));
    EXPECT_TRUE(within_5s([&] { return owner_objects(static_cast<unsigned>(owner.pid())).empty(); }))
        << owner_objects(static_cast<unsigned>(owner.pid())).size() << " objects left";
    EXPECT_TRUE(server_dirs(dir / "tmp").empty());
  }
}

// The private directory is made, mode 0700 and at the name the connect
// answer gave, by the first large object written without a locator. A
// server ended by a termination signal removes it with the file it wrote
// there (or without, once the client has taken the file away), and so does
// the end of an owner killed outright; the owner of a terminated server
// goes on and ends as usual.
TEST(DbiScript, ATerminatedServerRemovesItsDirectory) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  fs::create_directory(dir / "tmp");
  sqlite_query((dir / "k.db").string(), "create table docs (id integer not null, body text);"
                                        "insert into docs values (1, 'the body');");
  for (const auto& [kill_owner, take_file] : {std::pair{false, true}, {true, true}, {false, false}}) {
    SCOPED_TRACE(std::string(kill_owner ? "owner killed" : "server terminated") +
                 (take_file ? ", the file taken" : ", the file left"));
    Driver owner(dir.path(),
                 std::string("dbi_connect [\"db\", \"dbserver-sqlite\", \"k.db\"] 3 ?\n"
                 "dbi_sql_open ? \"db\" \"select body from docs\" ? ? => $c\ndbi_sql_fetch $c ?\n") +
                     (kill_owner ? "sleep 20\n" : "sleep 2\n"),
                 {}, {"TMPDIR=" + (dir / "tmp").string()});
    ASSERT_TRUE(owner.printed("dbi_sql_fetch: 0\n"));
    const pid_t server = first_server(owner.pid());
    ASSERT_TRUE(alive(server));
    const std::vector<std::string> made = server_dirs(dir / "tmp");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fs::status(made[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(read_file(fs::path(made[0]) / "body0.txb"), "the body");
    if (take_file) fs::remove(fs::path(made[0]) / "body0.txb");
    kill(kill_owner ? owner.pid() : server, kill_owner ? SIGKILL : SIGTERM);
    EXPECT_TRUE(within_5s([&] { return !alive(server); }));
    EXPECT_TRUE(within_5s([&] { return server_dirs(dir / "tmp").empty(); }));
    owner.wait();
    EXPECT_TRUE(within_5s([&] { return owner_objects(static_cast<unsigned>(owner.pid())).empty(); }));
  }
}

// A scan whose next buffers the server has read ahead, in the middle of
// which the server or the driver is killed. A killed server fails the fetch
// of the next buffer, whatever it had read ahead, with its end as the
// message; the rows of the buffer in hand still come, and the driver ends
// as usual. A killed driver leaves a server that was waiting to read on:
// it ends too. Nothing of either is left behind.
TEST(DbiScript, KillingTheServerOrTheDriverInTheMiddleOfAScan) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  fs::create_directory(dir / "tmp");
  sqlite_query((dir / "k.db").string(),
               "create table t (id integer not null, pad varchar(200));"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
               "insert into t select i, printf('row %d', i) from n;");
  std::string script = "dbi_connect [\"db\", \"dbserver-sqlite\", \"k.db\"] 3 ?\n"
                       "dbi_sql_open ? \"db\" \"select id, pad from t\" ? ? => $c\ndbi_sql_fetch $c ?\nsleep 2\n";
  // More fetches than the buffer in hand and those read ahead hold.
  for (int i = 0; i < 3000; ++i) script += "dbi_sql_fetch $c ?\n";
  script += "dbi_disconnect \"db\"\n";
  for (bool kill_driver : {false, true}) {
    SCOPED_TRACE(kill_driver ? "driver killed" : "server killed");
    Driver owner(dir.path(), script, {}, {"TMPDIR=" + (dir / "tmp").string()});
    ASSERT_TRUE(owner.printed("dbi_sql_fetch: 0\n"));
    const pid_t server = first_server(owner.pid());
    ASSERT_TRUE(alive(server));
    // Time for the server to read ahead as far as it goes.
    usleep(300000);
    ASSERT_EQ(kill(kill_driver ? owner.pid() : server, SIGKILL), 0);
    testsupport::RunResult r = owner.wait();
    EXPECT_TRUE(within_5s([&] { return !alive(server); }));
    EXPECT_TRUE(within_5s([&] { return owner_objects(static_cast<unsigned>(owner.pid())).empty(); }));
    EXPECT_TRUE(server_dirs(dir / "tmp").empty());
    if (kill_driver) continue;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The rows of the first buffer (some 145 a buffer), then the failed
    // fetch of the next one.
    const std::string lines = r.out;
    const size_t failed = lines.find("dbi_sql_fetch: -3\n");
    ASSERT_NE(failed, std::string::npos) << r.err;
    const std::string before = lines.substr(0, failed);
    const auto fetched = std::count(before.begin(), before.end(), '\n') - 2;
    EXPECT_GT(fetched, 140);
    EXPECT_LT(fetched, 150);
    EXPECT_NE(r.err.find("Server db, pid: " + std::to_string(server) + " terminated abnormally"), std::string::npos)
        << r.err;
  }
}

// A driver killed while it waits for a long answer: the server answers
// into the void, notices its owner gone and removes what the owner left.
TEST(DbiScript, ADriverKilledWhileItWaitsForAnAnswerLeavesNothing) {
  testsupport::TempDir dir("dbi");
  Driver owner(dir.path(),
               "dbi_connect [\"db\", \"dbserver-sqlite\", \"w.db\"] 3 ?\n"
               "dbi_sql_open ? \"db\" \"with recursive n(i) as (select 1 union all select i + 1 from n "
               "where i < 3000000) select count(*) from n\" ? ? => $c\ndbi_sql_fetch $c ?\n");
  usleep(500000);
  const pid_t server = first_server(owner.pid());
  ASSERT_TRUE(alive(server));
  ASSERT_EQ(kill(owner.pid(), SIGKILL), 0);
  owner.wait();
  // The answer takes a second or so (several in a sanitized build).
  for (int i = 0; i < 600 && alive(server); ++i) usleep(25000);
  EXPECT_FALSE(alive(server));
  EXPECT_TRUE(within_5s([&] { return owner_objects(static_cast<unsigned>(owner.pid())).empty(); }));
}

namespace {

pid_t owner_pid_ = 0;  // the driver of the last run_planted

// Runs dbi_script on `script` in `dir` from a child process that first
// calls `plant` with its own process id (the driver's id once it runs), then
// takes the user id `as` (when not -1); standard output and error go to
// dir/out and dir/err. The exit code, or 90 when `plant` failed.
template <class Plant>
testsupport::RunResult run_planted(const fs::path& dir, const std::string& script, Plant plant, uid_t as = -1) {
  write_file(dir / "script", script);
  // A driver that runs as another user runs from copies that user can reach.
  std::string exe = testsupport::bin("dbi_script").string();
  const std::string where = dir.string();
  std::vector<std::string> env;
  if (as != static_cast<uid_t>(-1)) {
    const fs::path programs = dir / "programs";
    fs::create_directory(programs);
    if (!testsupport::copy_programs(programs, {"dbi_script", "dbserver-sqlite"})) return {};
    exe = (programs / "dbi_script").string();
    env = testsupport::programs_env(programs);
  }
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (!plant(static_cast<unsigned>(getpid()))) _exit(90);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(where.c_str()) != 0) _exit(93);
    if (as != static_cast<uid_t>(-1) && (setgid(as) != 0 || setuid(as) != 0)) _exit(95);
    for (const std::string& v : env) putenv(const_cast<char*>(v.c_str()));
    execl(exe.c_str(), exe.c_str(), "script", static_cast<char*>(nullptr));
    _exit(94);
  }
  testsupport::RunResult r;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out);
  r.err = read_file(err);
  owner_pid_ = pid;
  return r;
}

// Set a file's times an hour back.
bool date_back(int fd) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  return futimens(fd, times) == 0;
}

}  // namespace

// Large objects the caller never asked to keep as files (no locator) go
// into the server's own directory: each row's file replaces the one before
// of its column, and the directory goes with the connection, whether the
// script disconnects or the owner's end does.
TEST(DbiScript, LargeObjectsWrittenForNoLocatorGoWithTheConnection) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  fs::create_directory(dir / "tmp");
  sqlite_query((dir / "n.db").string(),
               "create table docs (id integer not null, body text);"
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < 50) "
               "insert into docs select i, 'body ' || i from n;");
  std::string rows;
  for (int i = 0; i < 50; ++i) rows += "dbi_sql_fetch $c ?\n";
  for (bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect ? "disconnect" : "owner's end");
    Driver owner(dir.path(),
                 "dbi_connect [\"db\", \"dbserver-sqlite\", \"n.db\"] 3 ?\n"
                 "dbi_sql_open ? \"db\" \"select id, body from docs\" ? ? => $c\n" +
                     rows + "dbi_sql_value $c 1 [1, 131, 2, -1, 131] ? ?\ndbi_sql_fetch $c ?\nsleep 1\n" +
                     (disconnect ? "dbi_disconnect \"db\"\n" : ""),
                 {}, {"TMPDIR=" + (dir / "tmp").string()});
    ASSERT_TRUE(owner.printed("dbi_sql_fetch: 100\n"));
    const std::vector<std::string> made = server_dirs(dir / "tmp");
    ASSERT_EQ(made.size(), 1u);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(made[0])) files.push_back(e.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(fs::path(made[0]) / files[0]), "body 50");
    testsupport::RunResult r = owner.wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("dbi_sql_value: 0 \"" + made[0] + "/" + files[0] + "\"\n"), std::string::npos) << r.out;
    EXPECT_TRUE(server_dirs(dir / "tmp").empty());
  }
}

// Process ids come round again: a segment left under a driver's id by an
// ended process (here planted by the driver's own process before it runs
// the driver, dated an hour back) records a server "db" that no longer
// runs. The driver, the owner, replaces it: its connect and query succeed,
// and nothing is left under its id at the end.
TEST(DbiScript, AnOwnerReplacesASegmentLeftUnderItsIdByAnEndedProcess) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  sqlite_query((dir.path() / "s.db").string(), "create table t (v varchar(8)); insert into t values ('kept');");
  testsupport::RunResult r = run_planted(
      dir.path(),
      "dbi_connect [\"db\", \"dbserver-sqlite\", \"s.db\"] 3 ?\n"
      "dbi_sql_open ? \"db\" \"select v from t\" ? ? => $c\n"
      "dbi_sql_fetch $c ?\ndbi_sql_value $c 0 [0, 8, 2, -1, 8] ? ?\n"
      "dbi_sql_close $c\ndbi_disconnect \"db\"\n",
      [](unsigned self) {
        const int fd = shm_open(csa::segment_name(self).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(csa::kSegmentSize)) != 0) return false;
        void* map = mmap(nullptr, csa::kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return false;
        auto* seg = static_cast<csa::Segment*>(map);
        seg->servers[0].state = csa::kActive;
        seg->servers[0].pid = 0x7ffffff0;
        std::memcpy(seg->servers[0].identity.name, "db", 2);
        munmap(map, csa::kSegmentSize);
        const bool dated = date_back(fd);
        close(fd);
        return dated;
      });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "dbi_connect: 0\ndbi_sql_open: 0 1 0\ndbi_sql_fetch: 0\ndbi_sql_value: 0 \"kept\"\n"
                   "dbi_sql_close:\ndbi_disconnect:\n")
      << r.err;
  EXPECT_TRUE(owner_objects(static_cast<uint32_t>(owner_pid_)).empty());
}

// Another user who plants an owner's names beforehand (files of mode 0666
// under the names the owner's process id gives, here made by root for a
// driver that runs as nobody) keeps the connect from making or joining
// them: it fails with a message naming the file, neither joining nor
// ending the run, and leaves none of its own names behind.
TEST(DbiScript, NamesAnotherUserTookFailTheConnectNamingTheirFile) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's names needs root";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  struct Case {
    const char* name;  // printf form of the planted name, from the owner id
    bool dated_back;   // older than the driver (left over) or made since
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"/dev/shm/SHM_%x", true, "-3", "Shared memory create failed in CsaConnect"},
      {"/dev/shm/SHM_%x", false, "-4", "Shared memory attach failed in CsaConnect"},
      {"/dev/shm/sem.SEM_%x_3", true, "-2", "Semaphore create failed in CsaConnect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.dated_back ? " dated back" : ""));
    testsupport::TempDir dir("dbi");
    fs::permissions(dir.path(), fs::perms::all);
    std::string planted;
    testsupport::RunResult r = run_planted(
        dir.path(), "dbi_connect [\"db\", \"dbserver-sqlite\", \"s.db\"] 3 ?\n",
        [&](unsigned self) {
          char file[64];
          std::snprintf(file, sizeof file, c.name, self);
          const int fd = open(file, O_RDWR | O_CREAT | O_EXCL, 0666);
          if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, static_cast<off_t>(csa::kSegmentSize)) != 0)
            return false;
          const bool ok = !c.dated_back || date_back(fd);
          close(fd);
          return ok;
        },
        nobody->pw_uid);
    char file[64];
    std::snprintf(file, sizeof file, c.name, static_cast<unsigned>(owner_pid_));
    planted = file;
    EXPECT_EQ(r.out, std::string("dbi_connect: ") + c.status + "\n") << r.err;
    EXPECT_NE(r.err.find(std::string(c.message) + ": " + planted + " belongs to another user"), std::string::npos)
        << r.err;
    std::vector<std::string> left = owner_objects(static_cast<unsigned>(owner_pid_));
    EXPECT_EQ(left, std::vector<std::string>{fs::path(planted).filename().string()});
    fs::remove(planted);
  }
}

// Eight clients on one SQLite file, three of them writing after a read of
// their own: a reader holds the file only while its statement runs, so
// every read gives every value and every writer's commit keeps its rows.
TEST(DbiScript, ReadersNeverLockOutWriters) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  const std::string db = (dir.path() / "c.db").string();
  sqlite_query(db, "create table t (w integer not null, n integer not null, v varchar(20));"
                   "insert into t values (0, 1, 'seed1'), (0, 2, 'seed2'), (0, 3, 'seed3');");
  const std::string connect = "dbi_connect [\"db\", \"dbserver-sqlite\", \"c.db\"] 3 ?\n";
  const std::string read = "dbi_sql_open ? \"db\" \"select n, v from t where w = 0 order by n\" ? ? => $c\n"
                           "dbi_sql_fetch $c ?\ndbi_sql_value $c 1 [1, 20, 2, -1, 20] ? ?\n"
                           "dbi_sql_fetch $c ?\ndbi_sql_value $c 1 [1, 20, 2, -1, 20] ? ?\n"
                           "dbi_sql_fetch $c ?\ndbi_sql_value $c 1 [1, 20, 2, -1, 20] ? ?\n"
                           "dbi_sql_fetch $c ?\ndbi_sql_close $c\n";
  const std::string seen = "dbi_sql_open: 0 2 0\n"
                           "dbi_sql_fetch: 0\ndbi_sql_value: 0 \"seed1\"\n"
                           "dbi_sql_fetch: 0\ndbi_sql_value: 0 \"seed2\"\n"
                           "dbi_sql_fetch: 0\ndbi_sql_value: 0 \"seed3\"\n"
                           "dbi_sql_fetch: 100\ndbi_sql_close:\n";
  constexpr int kReaders = 5, kWriters = 3, kReads = 8, kRows = 10;
  std::vector<std::unique_ptr<Driver>> clients;
  std::vector<std::string> expected;
  for (int k = 0; k < kReaders + kWriters; ++k) {
    std::string script = connect, out = "dbi_connect: 0\n";
    if (k < kReaders) {
      for (int i = 0; i < kReads; ++i) script += read, out += seen;
    } else {
      // A writer reads first, then writes its rows and commits them.
      script += read, out += seen;
      for (int n = 1; n <= kRows; ++n) {
        script += "dbi_execute ? \"db\" \"insert into t values (" + std::to_string(k) + ", " + std::to_string(n) +
                  ", 'w" + std::to_string(k) + "-" + std::to_string(n) + "')\" ? ?\n";
        out += "dbi_execute: 0 0 0\n";
      }
      script += "dbi_commit \"db\" ?\n" + read;
      out += "dbi_commit: 0\n" + seen;
    }
    script += "dbi_disconnect \"db\"\n";
    out += "dbi_disconnect:\n";
    clients.push_back(std::make_unique<Driver>(dir.path(), script));
    expected.push_back(out);
  }
  for (size_t k = 0; k < clients.size(); ++k) {
    testsupport::RunResult r = clients[k]->wait();
    EXPECT_EQ(r.exit_code, 0) << "client " << k;
    EXPECT_EQ(r.out, expected[k]) << "client " << k << ": " << r.err;
  }
  std::string rows;
  for (int k = kReaders; k < kReaders + kWriters; ++k)
    for (int n = 1; n <= kRows; ++n)
      rows += std::to_string(k) + "|" + std::to_string(n) + "|w" + std::to_string(k) + "-" + std::to_string(n) + "\n";
  EXPECT_EQ(sqlite_query(db, "select * from t where w > 0 order by w, n"), rows);
  EXPECT_EQ(sqlite_query(db, "select count(*) from t where w = 0"), "3\n");
}

// A commit that cannot take the file (another program holds a read open
// past the busy wait) fails with the reason.
TEST(DbiScript, AFailingCommitSaysWhy) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  const std::string db = (dir.path() / "c.db").string();
  sqlite_query(db, "create table t (n integer);");
  // sqlite3 holding a read transaction open while its input stays open;
  // stopped at the end whatever happens.
  struct Holder {
    int in = -1;
    pid_t pid = -1;
    ~Holder() {
      if (in >= 0) close(in);
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } holder;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  holder.pid = fork();
  if (holder.pid == 0) {
    dup2(fds[0], 0);
    close(fds[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("sqlite3", "sqlite3", db.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  holder.in = fds[1];
  const std::string hold = "begin; select count(*) from t;\n";
  ASSERT_EQ(write(holder.in, hold.data(), hold.size()), static_cast<ssize_t>(hold.size()));
  usleep(300000);
  Driver client(dir.path(), "dbi_connect [\"db\", \"dbserver-sqlite\", \"c.db\"] 3 ?\n"
                            "dbi_execute ? \"db\" \"insert into t values (7)\" ? ?\n"
                            "dbi_commit \"db\" ?\n");
  testsupport::RunResult r = client.wait();
  EXPECT_NE(r.out.find("dbi_execute: 0 0 0\ndbi_commit: -1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("database is locked"), std::string::npos) << r.err;
}

// Declared sizes beyond what a descriptor holds: lengths end at the row
// buffer's 4096 bytes with the value whole, precisions at 127 (a double).
TEST(DbiScript, DeclaredSizesBeyondTheDescriptorAreClamped) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  sqlite_query((dir / "w.db").string(),
               "create table w (a varchar(2147483647), b decimal(2147483647,5), c varchar(99999999999999999999),"
               " d varchar(4294967297), e decimal(128,2), f money(300,9));"
               "insert into w values ('alpha', 1.5, 'gamma', 'delta', 2.25, 7);");
  testsupport::RunResult r = run_script(dir.path(), R"(dbi_connect ["db", "dbserver-sqlite", "w.db"] 3 ?
dbi_sql_open ? "db" "select * from w" ? ? => $c
dbi_sql_column $c 0 ? ?
dbi_sql_column $c 1 ? ?
dbi_sql_column $c 2 ? ?
dbi_sql_column $c 3 ? ?
dbi_sql_column $c 4 ? ?
dbi_sql_column $c 5 ? ?
dbi_sql_fetch $c ?
dbi_sql_value $c 0 [0, 4095, 2, -1, 4095] ? ?
dbi_sql_value $c 1 [1, 8, 6, 5, 18] ? ?
dbi_sql_value $c 2 [2, 4095, 2, -1, 4095] ? ?
dbi_sql_value $c 3 [3, 4095, 2, -1, 4095] ? ?
dbi_sql_value $c 4 [4, 8, 6, 2, 18] ? ?
dbi_sql_close $c
)");
  EXPECT_EQ(r.out, "dbi_connect: 0\n"
                   "dbi_sql_open: 0 6 0\n"
                   "dbi_sql_column: \"a\" [0, 4095, 2, -1, 4095]\n"
                   "dbi_sql_column: \"b\" [1, 8, 6, 5, 18]\n"
                   "dbi_sql_column: \"c\" [2, 4095, 2, -1, 4095]\n"
                   "dbi_sql_column: \"d\" [3, 4095, 2, -1, 4095]\n"
                   "dbi_sql_column: \"e\" [4, 8, 6, 2, 18]\n"
                   "dbi_sql_column: \"f\" [5, 16, 4, 2, 16]\n"
                   "dbi_sql_fetch: 0\n"
                   "dbi_sql_value: 0 \"alpha\"\n"
                   "dbi_sql_value: 1.5 \"\"\n"
                   "dbi_sql_value: 0 \"gamma\"\n"
                   "dbi_sql_value: 0 \"delta\"\n"
                   "dbi_sql_value: 2.25 \"\"\n"
                   "dbi_sql_close:\n")
      << r.err;
}

// Lines written out in a loop are read once and run again from what was
// read: each run starts from the line's own arguments, takes the handle's
// value of that moment (here a second cursor kept under the same name) and
// prints its own outputs, a null after a value included; a column read
// again on a channel that holds another statement is that statement's.
TEST(DbiScript, RepeatedLinesFollowTheirHandles) {
  if (!testsupport::have_tool("sqlite3")) GTEST_SKIP() << "sqlite3 not installed";
  testsupport::TempDir dir("dbi");
  const std::string db = (dir.path() / "r.db").string();
  sqlite_query(db,
               "create table a (n integer, t varchar(8), x double precision);"
               "insert into a values (1, 'one', 0.5); insert into a values (null, null, null);"
               "create table b (n integer, t varchar(8), x double precision);"
               "insert into b values (7, 'seven', -1e-7);");
  const std::string rows =
      "dbi_sql_fetch $c ?\n"
      "dbi_sql_value $c 0 [0, 4, 5, -1, 10] ? ?\n"
      "dbi_sql_value $c 1 [1, 8, 2, -1, 8] ? ?\n"
      "dbi_sql_value $c 2 [2, 8, 6, 5, 18] ? ?\n";
  testsupport::RunResult r = run_script(dir.path(), "dbi_connect [\"db\", \"dbserver-sqlite\", \"r.db\"] 3 ?\n"
                                                    "dbi_sql_open ? \"db\" \"select n, t, x from a\" ? ? => $c\n" +
                                                        rows + rows +
                                                        "dbi_sql_open ? \"db\" \"select n, t, x from b\" ? ? => $c\n" +
                                                        rows + "dbi_sql_close $c\ndbi_sql_close 0\n" +
                                                        // The same channel and column numbers, other columns.
                                                        "dbi_sql_open ? \"db\" \"select t, x, n from a\" ? ? => $c\n" +
                                                        rows + "dbi_sql_close $c\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "dbi_connect: 0\n"
            "dbi_sql_open: 0 3 0\n"
            "dbi_sql_fetch: 0\ndbi_sql_value: 1 \"\"\ndbi_sql_value: 0 \"one\"\ndbi_sql_value: 0.5 \"\"\n"
            "dbi_sql_fetch: 0\ndbi_sql_value: 0 \"\"\ndbi_sql_value: 0 \"\"\ndbi_sql_value: 0 \"\"\n"
            "dbi_sql_open: 1 3 0\n"
            "dbi_sql_fetch: 0\ndbi_sql_value: 7 \"\"\ndbi_sql_value: 0 \"seven\"\ndbi_sql_value: -1e-07 \"\"\n"
            "dbi_sql_close:\ndbi_sql_close:\n"
            "dbi_sql_open: 0 3 0\n"
            "dbi_sql_fetch: 0\ndbi_sql_value: 0 \"one\"\ndbi_sql_value: 0.5 \"\"\ndbi_sql_value: 1 \"\"\n"
            "dbi_sql_close:\n");
}
