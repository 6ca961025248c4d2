// A throw-away PostgreSQL cluster for the tests of the PostgreSQL server:
// started on a Unix socket in a temporary directory (no TCP), with a
// database "t", and stopped (its directory removed) at the end.
#pragma once
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace dbtest {

namespace fs = std::filesystem;
using testsupport::RunResult;

// initdb or pg_ctl: on PATH, else in pg_config's program directory.
inline std::string pg_program(const std::string& name) {
  std::string p = testsupport::tool_path(name);
  if (!p.empty()) return p;
  const std::string config = testsupport::tool_path("pg_config");
  if (config.empty()) return "";
  RunResult r = testsupport::run({config, "--bindir"}, "/");
  std::string dir = r.out;
  while (!dir.empty() && std::isspace(static_cast<unsigned char>(dir.back()))) dir.pop_back();
  return !dir.empty() && fs::exists(fs::path(dir) / name) ? (fs::path(dir) / name).string() : "";
}

class Cluster {
 public:
  // Start the cluster; the reason in `why` when it does not start.
  bool start(std::string& why) {
    const std::string initdb = pg_program("initdb"), pg_ctl = pg_program("pg_ctl");
    psql_ = testsupport::tool_path("psql");
    if (initdb.empty() || pg_ctl.empty() || psql_.empty()) {
      why = "PostgreSQL (initdb, pg_ctl, psql) not installed";
      return false;
    }
    if (!fs::exists(testsupport::bin("dbserver-pg"))) {
      why = "dbserver-pg not built (libpq missing)";
      return false;
    }
    char templ[] = "/tmp/pgcluster-XXXXXX";
    if (!mkdtemp(templ)) {
      why = "no temporary directory";
      return false;
    }
    dir_ = templ;
    // The server refuses to run as root: the cluster belongs to nobody.
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("nobody");
      if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why = "cannot hand the cluster directory to nobody";
        return false;
      }
      as_ = {testsupport::tool_path("runuser"), "-u", "nobody", "--"};
    }
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    RunResult r = as({initdb, "-D", (dir_ / "data").string(), "-A", "trust", "-U", "postgres", "--no-sync"});
    if (r.exit_code != 0) {
      why = "initdb failed: " + r.err;
      return false;
    }
    pg_ctl_ = pg_ctl;
    r = as({pg_ctl, "-D", (dir_ / "data").string(), "-l", (dir_ / "log").string(), "-o",
            "-c listen_addresses='' -k " + dir_.string() + " -F", "-w", "start"});
    if (r.exit_code != 0) {
      why = "the cluster did not start: " + r.err;
      return false;
    }
    started_ = true;
    r = testsupport::run({testsupport::tool_path("createdb"), "-h", dir_.string(), "-U", "postgres", "t"}, dir_);
    if (r.exit_code != 0) {
      why = "createdb failed: " + r.err;
      return false;
    }
    return true;
  }
  void stop() {
    if (started_) as({pg_ctl_, "-D", (dir_ / "data").string(), "-m", "immediate", "stop"});
    started_ = false;
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    dir_.clear();
  }
  ~Cluster() { stop(); }
  std::string conninfo() const { return "host=" + dir_.string() + " dbname=t user=postgres"; }
  // The rows psql prints for a query (unaligned, "|" between values).
  std::string query(const std::string& q, bool tuples_only = true) const {
    std::vector<std::string> argv{psql_, "-X", "-q", "-h", dir_.string(), "-U", "postgres", "-d", "t", "-A", "-c", q};
    if (tuples_only) argv.push_back("-t");
    RunResult r = testsupport::run(argv, dir_);
    return r.exit_code == 0 ? r.out : "error: " + r.err;
  }

 private:
  RunResult as(std::vector<std::string> argv) {
    argv.insert(argv.begin(), as_.begin(), as_.end());
    return testsupport::run(argv, dir_);
  }
  fs::path dir_;
  std::string psql_, pg_ctl_;
  std::vector<std::string> as_;
  bool started_ = false;
};

}  // namespace dbtest
