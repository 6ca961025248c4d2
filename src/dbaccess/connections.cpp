// Database connections and transactions of the feature call table: connect
// (start a server and ask it to connect), disconnect, commit and rollback
// of one database or of all, and the control verbs. Transaction control
// travels as a statement on a table channel taken for that one exchange.
#include <array>
#include <cstring>

#include "dbaccess/dbaccess.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

// Width of one list entry when the caller of dbi_connect gives no positive length.
constexpr int kListEntry = 320;
constexpr int kMaxEntries = 8;
constexpr size_t kMaxArguments = 1023;
constexpr size_t kMaxName = 31;

std::string name_of(const char* name, int length) {
  return f772c(name, length);
}

void issue_nonfatal(const std::string& text) { nonftlC(text.c_str(), 0); }

// Send one statement on a table channel taken for that exchange;
// `no_channel` tells when none was free.
DbReply send_once(int server, const std::string& statement, bool* no_channel = nullptr) {
  DbReply t = dbi_table_channel_claim();
  // A missing channel and a server's refusal both give a negative status; this flag is how callers
  // tell them apart.
  if (no_channel) *no_channel = t.status < 0;
  if (t.status < 0) return t;
  DbReply r = dbi_send_statement(server, t.status, statement);
  // Freed whatever the server answered, so a refused statement does not keep the channel.
  dbi_table_channel_free(t.status);
  return r;
}

// Replies are dropped: a server that refuses neither stops the loop nor is reported.
void all_servers(const char* statement) {
  for (int k = 0; k < kServerChannels; ++k) {
    if (csa_server_describe(k).status == 0) send_once(k, statement);
  }
}

// A commit or rollback of one database; a server's refusal (a commit that
// cannot take the file, say) is told with its reason.
int transaction(const char* name, int length, const char* statement) {
  std::string n = name_of(name, length);
  int server = csa_find_server(n);
  // An unknown database gives -1 without a message.
  if (server < 0) return -1;
  bool no_channel = false;
  const DbReply r = send_once(server, statement, &no_channel);
  if (r.status < 0 && !no_channel && !r.text.empty()) issue_nonfatal(r.text);
  return r.status;
}

// Gives a reference that dbi_server_connect writes through. A channel out of range gets a shared
// string that is emptied at each such call, so nothing stored there lasts.
std::string& blob_directory(int channel) {
  static std::array<std::string, kServerChannels> dirs;
  static std::string none;
  if (channel < 0 || channel >= kServerChannels) return none = "";
  return dirs[static_cast<size_t>(channel)];
}

}  // namespace

const std::string& dbi_server_blob_directory(int channel) { return blob_directory(channel); }

// Starts the server, asks it to connect, then notes its blob directory. On success the status is
// the server channel and the text is the server's connect reply.
DbReply dbi_server_connect(const ServerIdentity& identity) {
  DbReply r = csa_start_server(identity);
  if (r.status < 0) return r;
  const int channel = r.status;
  // This reset must come before CsaCall and happens only when the list status is 1; otherwise the
  // channels keep their states.
  if (csa_server_list().status == 1)
    for (TableChannel& t : csa_segment()->tables) t.state = kFree;
  DbReply c = CsaCall(channel, kConnect);
  if (c.status < 0) {
    // The server is already running when it refuses the connection, so it is stopped again. The
    // caller gets the refusal; a failure to stop is only shown as information.
    DbReply stop = csa_stop_server(channel);
    if (stop.status < 0) informC(stop.text.c_str(), 0);
    return c;
  }
  std::string& dir = blob_directory(channel);
  // Cleared first, so that a directory left by an earlier server on this channel does not survive
  // a reply without one.
  dir.clear();
  // The value runs from after the 8 characters of "blobdir=" to the newline, or to the end of the
  // text. In "blobdir=/data/b" plus newline, at is 0 and the newline is at 15, so 15 - 0 - 8 = 7
  // characters are taken.
  if (size_t at = c.text.find("blobdir="); at != std::string::npos)
    dir = c.text.substr(at + 8, c.text.find('\n', at) == std::string::npos ? std::string::npos
                                                                         : c.text.find('\n', at) - at - 8);
  return {channel, c.text};
}

// The list holds entries of equal width: database name, server program, then arguments. Errors are
// issued here, and nothing is started when the name or program is too long.
void dbi_connect(const char* list, int length, const int& count, int& status) {
  ServerIdentity id;
  // The copies below write no terminators; the zeros set here end the texts.
  std::memset(&id, 0, sizeof id);
  // A negative count becomes 0, and entries after the eighth are ignored.
  const int n = std::min(std::max(count, 0), kMaxEntries);
  const int width = length > 0 ? length : kListEntry;
  auto entry = [&](int i) { return f772c(list + static_cast<size_t>(i) * width, width); };
  DbReply r{0, ""};
  const std::string name = n >= 1 ? entry(0) : std::string();
  const std::string exe = n >= 2 ? entry(1) : std::string();
  // A name or program longer than its field would be cut into another one.
  if (name.size() > kMaxName) r = {-1, "Database name longer than 31 characters: " + name};
  else if (exe.size() >= sizeof id.executable)
    r = {-1, "Server path name <" + exe + "> longer than 127 characters"};
  if (r.status == 0) {
    std::memcpy(id.name, name.data(), name.size());
    std::memcpy(id.executable, exe.data(), exe.size());
    std::string args;
    if (n >= 3) args = entry(2) + "\n";
    for (int i = 3; i < n; ++i) {
      const std::string e = entry(i);
      // Arguments are joined one to a line: "a" and "b" give "a", newline, "b", newline. An entry
      // that would pass 1023 characters is left out whole, but its newline is still added while
      // there is room.
      if (args.size() + e.size() <= kMaxArguments) args += e;
      if (args.size() < kMaxArguments) args += "\n";
    }
    std::memcpy(id.arguments, args.data(), std::min(args.size(), kMaxArguments));
    r = dbi_server_connect(id);
  }
  if (r.status < 0) {
    issue_nonfatal(r.text);
    status = r.status;
  } else {
    // dbi_server_connect returns a channel number on success; callers here get plain 0.
    status = 0;
  }
}

// The server is stopped even if it refuses to disconnect. That refusal is only shown, and the
// result is that of the stop.
DbReply dbi_server_disconnect(int channel) {
  DbReply r = CsaCall(channel, kDisconnect);
  if (r.status < 0) informC(r.text.c_str(), 0);
  return csa_stop_server(channel);
}

void dbi_disconnect(const char* name, int length) {
  std::string n = name_of(name, length);
  int server = csa_find_server(n);
  if (server < 0) {
    issue_nonfatal("Disconnect FAILED - No such database name");
    return;
  }
  DbReply r = dbi_server_disconnect(server);
  if (r.status < 0) issue_nonfatal(r.text);
}

void dbi_commit_all() { all_servers("commit work"); }
void dbi_rollback_all() { all_servers("rollback work"); }

int dbi_rollback(const char* name, int length, int& status) {
  status = transaction(name, length, "rollback work");
  return status;
}

int dbi_commit(const char* name, int length, int& status) {
  status = transaction(name, length, "commit work");
  return status;
}

// Type 1 sets what a disconnect does: option 0 commits, option 1 rolls back. The result is -1 for
// an invalid type or option, and -3 for an unknown database, no free channel or a refusal.
int dbi_idbsctC(const std::string& name, int type, int option) {
  const char* statement = nullptr;
  if (type == 1) {
    if (option == 0) statement = "[#disconnect_action commit]";
    else if (option == 1) statement = "[#disconnect_action rollback]";
    else {
      issue_nonfatal("Invalid control verb option (dbi_idbsctC).");
      return -1;
    }
  } else if (type == 2 || type == 3) {
    // Accepted without effect, before the database name is even looked up.
    return 0;
  } else {
    issue_nonfatal("Invalid control verb (dbi_idbsctC).");
    return -1;
  }
  std::string n = name;
  int server = csa_find_server(n);
  if (server < 0) {
    issue_nonfatal("No such database name");
    return -3;
  }
  bool no_channel = false;
  DbReply r = send_once(server, statement, &no_channel);
  if (no_channel) return -3;
  // Stricter than transaction(): any nonzero status counts as failure, not just a negative one.
  if (r.status != 0) {
    issue_nonfatal(r.text);
    return -3;
  }
  return 0;
}

int dbi_control(const char* name, int length, const int& type, const int& option, int& status) {
  status = dbi_idbsctC(name_of(name, length), type, option);
  return status;
}

int dbi_control_all(const int& type, const int& option, int& status) {
  status = 0;
  for (int k = 0; k < kServerChannels; ++k) {
    DbReply d = csa_server_describe(k);
    if (d.status != 0) continue;
    // The describe text starts with the database name, up to the first comma.
    int r = dbi_idbsctC(d.text.substr(0, d.text.find(',')), type, option);
    // An invalid verb or option would fail alike for every server, so the loop ends. A -3 concerns
    // one database only: the loop goes on and status stays 0.
    if (r == -1 || r == -2) {
      status = r;
      break;
    }
  }
  return status;
}

void dbi_noop3(void*, void*, void*) {}
void dbi_noop4(void*, void*, void*, void*) {}
