// Shared pieces of the database layer tests: an in-process owner of the
// segment and its servers, connect lists, and checks that nothing of an
// owner is left behind.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbaccess/cursors.h"
#include "dbaccess/dbaccess.h"
#include "dbaccess/ipc.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace dbtest {

namespace fs = std::filesystem;

// A connect argument list: entries of 320 characters, blank-padded.
inline std::vector<char> connect_list(const std::vector<std::string>& entries) {
  std::vector<char> list(std::max<size_t>(entries.size(), 1) * 320, ' ');
  for (size_t i = 0; i < entries.size(); ++i) c2f77(entries[i], list.data() + i * 320, 320);
  return list;
}

inline int connect(const std::vector<std::string>& entries) {
  std::vector<char> list = connect_list(entries);
  int status = 99;
  dbi_connect(list.data(), 320, static_cast<int>(entries.size()), status);
  return status;
}

// Names under /dev/shm that belong to an owner id (segment and semaphores).
inline std::vector<std::string> owner_objects(unsigned owner) {
  char seg[32], sem[32];
  std::snprintf(seg, sizeof seg, "SHM_%x", owner);
  std::snprintf(sem, sizeof sem, "sem.SEM_%x_", owner);
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
    const std::string n = e.path().filename().string();
    if (n == seg || n.rfind(sem, 0) == 0) found.push_back(n);
  }
  return found;
}

inline bool alive(pid_t pid) { return csa::process_alive(pid); }

// The process is the owner of its segment and servers for one test; the
// servers are stopped and the segment removed at the end. The servers'
// scratch folders (and the large-object files they leave to the caller) go
// under the test's own folder, removed with it.
class Owner : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    saved_tmpdir = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    fs::create_directories(dir.path() / "tmp");
    setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
    set_am_i_nmx(1);
    csa_init();
    db = (dir.path() / "t.db").string();
  }
  void TearDown() override {
    std::vector<pid_t> pids;
    if (csa::Segment* seg = csa_segment())
      for (const auto& s : seg->servers)
        if (s.state == csa::kActive) pids.push_back(s.pid);
    csa_shutdown();
    EXPECT_TRUE(owner_objects(csa_owner_id()).empty());
    for (pid_t p : pids) EXPECT_FALSE(alive(p)) << "server " << p << " still runs";
    if (saved_tmpdir) setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::optional<std::string> saved_tmpdir;
  // Send one statement on a claimed table channel of the named server.
  DbReply sql(const std::string& name, const std::string& text) {
    std::string n = name;
    const int s = csa_find_server(n);
    if (s < 0) return {s, "no such server"};
    DbReply t = dbi_table_channel_claim();
    if (t.status < 0) return t;
    DbReply r = dbi_send_statement(s, t.status, text);
    dbi_table_channel_free(t.status);
    return r;
  }
  // Open a cursor of `sql` on the database "db" (its number, or the failure).
  int open(const std::string& sql) {
    std::string name = "db";
    DbReply r = dbi_cursor_open(name, sql);
    EXPECT_GE(r.status, 0) << r.text;
    return r.status;
  }
  testsupport::TempDir dir{"dbaccess"};
  std::string db;
};

// The rows sqlite3 prints for a query ("" when sqlite3 is missing).
inline std::string sqlite_query(const std::string& db, const std::string& query) {
  testsupport::RunResult r = testsupport::run({testsupport::tool_path("sqlite3"), db, query}, fs::path(db).parent_path());
  return r.exit_code == 0 ? r.out : "error: " + r.err;
}

}  // namespace dbtest
