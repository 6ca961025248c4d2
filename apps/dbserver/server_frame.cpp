// The request loop of the server programs. The server writes base 0 into
// its channel record, so every pointer it writes is a segment offset and the
// client's relocation holds whatever addresses the processes map at.
#include "dbserver/server_frame.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbaccess/ipc.h"

namespace dbserver {

using namespace csa;

Answer Backend::other(Segment&, int code, int) {
  return {-1, "Request " + std::to_string(code) + " is not supported by this server"};
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

namespace {

// Read by the signal handler: the own directory and the files the server
// wrote into it.
char own_directory[PATH_MAX];
char own_files[64][160];

void on_terminate(int sig) {
  for (const char* f : own_files)
    if (f[0]) ::unlink(f);
  if (own_directory[0]) ::rmdir(own_directory);
  _exit(128 + sig);
}

// Runs `change` with every signal held off, so the handler never sees the
// names half written.
template <class F>
void unsignalled(F change) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  change();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void handle_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGHUP, &ignore, nullptr);
  struct sigaction term {};
  term.sa_handler = on_terminate;
  sigfillset(&term.sa_mask);
  sigaction(SIGTERM, &term, nullptr);
}

bool parse_number(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

void put_reply(Segment& seg, const Answer& a) {
  seg.reply.status = a.status;
  size_t n = std::min(a.text.size(), sizeof seg.reply.text - 1);
  std::memcpy(seg.reply.text, a.text.data(), n);
  seg.reply.text[n] = '\0';
}

Answer dispatch(Segment& seg, int channel, Backend& backend) {
  const int code = seg.request;
  if (code == kConnect) {
    const ServerIdentity& id = seg.servers[channel].identity;
    if (!terminated(id.arguments, sizeof id.arguments)) return {-1, "Connection arguments without an end"};
    return backend.connect(lines_of(id.arguments));
  }
  if (code == kDisconnect) {
    Answer a = backend.disconnect();
    a.exit_after = true;
    return a;
  }
  const int t = seg.table_channel;
  if (code < kStatement || code > kLoadBlobs) return {-1, "Unknown request " + std::to_string(code)};
  if (t < 0 || t >= kTableChannels) return {-1, "Table channel " + std::to_string(t) + " does not exist"};
  if (code == kStatement) {
    TableChannel& tc = seg.tables[t];
    if (!terminated(tc.statement, sizeof tc.statement)) return {-1, "Statement text without an end"};
    return backend.statement(seg, t);
  }
  if (code == kCloseCursor) return backend.close_cursor(seg, t);
  return backend.other(seg, code, t);
}

}  // namespace

void remove_when_terminated(const std::string& dir) {
  unsignalled([&] {
    std::snprintf(own_directory, sizeof own_directory, "%s", dir.size() < sizeof own_directory ? dir.c_str() : "");
    if (dir.empty())
      for (char* f : own_files) f[0] = '\0';
  });
}

void file_removed_when_terminated(const std::string& file, bool removed) {
  unsignalled([&] {
    for (char* f : own_files) {
      if (removed ? file == f : f[0] == '\0') {
        if (removed) f[0] = '\0';
        else if (file.size() < sizeof own_files[0]) std::memcpy(f, file.c_str(), file.size() + 1);
        return;
      }
    }
  });
}

int run(int argc, char** argv, Backend& backend) {
  long channel = 0, owner = 0;
  if (argc != 3 || !parse_number(argv[1], 0, kServerChannels - 1, channel) ||
      !parse_number(argv[2], 1, 0x7fffffffL, owner)) {
    std::fprintf(stderr, "usage: %s CHANNEL OWNERID\n", argc > 0 ? argv[0] : "dbserver");
    return 2;
  }
  const uint32_t id = static_cast<uint32_t>(owner);
  SharedSegment segment;
  SemaphoreSet sems;
  if (!segment.open(id, true) || !segment.map() || !sems.open(id)) {
    std::fprintf(stderr, "%s: cannot attach to the segment of process %ld\n", argv[0], owner);
    return 2;
  }
  handle_signals();
  Segment& seg = *segment.get();
  seg.servers[channel].base = 0;
  for (;;) {
    int rc = sems.wait(static_cast<int>(channel), 1);
    if (rc == kTimedOut) {
      // A server never outlives the process that owns the segment, nor
      // leaves the segment and semaphores of an owner that ended without
      // removing them (killed, say).
      if (!process_alive(static_cast<pid_t>(owner))) {
        backend.abandon();
        segment.unmap();
        segment.close();
        sems.close();
        unlink_semaphores(id);
        unlink_segment(id);
        return 1;
      }
      continue;
    }
    if (rc != kSignalled) {
      backend.abandon();
      return 1;
    }
    Answer a = dispatch(seg, static_cast<int>(channel), backend);
    if (!a.raw) put_reply(seg, a);
    sems.release(kReplySemaphore);
    if (a.exit_after) return 0;
    if (seg.request == kConnect && a.status < 0) {
      // Nothing more to serve: leave once the client has read the answer
      // (it stops this process next).
      sems.wait(static_cast<int>(channel), 1);
      return 1;
    }
    backend.ahead([&] { return sems.posted(static_cast<int>(channel)); });
  }
}

}  // namespace dbserver
