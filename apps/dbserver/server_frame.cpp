// The request loop of the server programs. The server writes base 0 into
// its channel record, so every pointer it writes is a segment offset and the
// client's relocation holds whatever addresses the processes map at.
#include "dbserver/server_frame.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
  // A client that has gone while it slept on the ring's pipe makes a wake
  // fail, not end the server before it has cleaned up after its owner.
  sigaction(SIGPIPE, &ignore, nullptr);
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

// The row ring the client handed over as descriptors 3 and 4: a shared
// mapping of the ring's size carrying the ring's mark, and a pipe. Anything
// else there is left alone, and the server serves without a ring.
RingLink take_up_ring() {
  RingLink link;
  struct stat mem {}, wake {};
  char target[64] = {};
  if (fstat(kRingDescriptor, &mem) != 0 || !S_ISREG(mem.st_mode) || mem.st_size != static_cast<off_t>(kRingSize) ||
      fstat(kRingWakeDescriptor, &wake) != 0 || !S_ISFIFO(wake.st_mode) ||
      readlink(("/proc/self/fd/" + std::to_string(kRingDescriptor)).c_str(), target, sizeof target - 1) <= 0 ||
      std::strncmp(target, "/memfd:dbrows", 13) != 0)
    return link;
  void* p = mmap(nullptr, kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, kRingDescriptor, 0);
  if (p == MAP_FAILED) return link;
  RowRing* ring = static_cast<RowRing*>(p);
  const int flags = fcntl(kRingWakeDescriptor, F_GETFL);
  if (ring->magic != kRingMagic || flags < 0 || fcntl(kRingWakeDescriptor, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(kRingWakeDescriptor, F_SETFD, FD_CLOEXEC) != 0) {
    munmap(p, kRingSize);
    return link;
  }
  ::close(kRingDescriptor);
  ring->server_pid.store(static_cast<int32_t>(getpid()));
  link.ring = ring;
  link.wake_fd = kRingWakeDescriptor;
  return link;
}

}  // namespace

void RingLink::wake_client(uint32_t published) const {
  if (const uint32_t want = ring->client_waits.load(); want == 0 || published < want) return;
  const char byte = 1;
  // A full pipe holds wakes enough already.
  [[maybe_unused]] const ssize_t n = ::write(wake_fd, &byte, 1);
}

bool RingLink::wait_taken(uint32_t want, const std::function<bool()>& request_waiting, long ms) const {
  const uint32_t seen = ring->doorbell.load();
  ring->server_waits.store(want);
  if (ring->taken.load() < want && !request_waiting()) ring_sleep(ring->doorbell, seen, ms);
  ring->server_waits.store(0);
  return ring->taken.load() >= want || request_waiting();
}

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
  const char* self = argc > 0 ? argv[0] : "dbserver";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s CHANNEL OWNERID\n", self);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  long channel = 0, owner = 0;
  if (argc != 3 || !parse_number(argv[1], 0, kServerChannels - 1, channel) ||
      !parse_number(argv[2], 1, 0x7fffffffL, owner)) {
    std::fprintf(stderr, "usage: %s CHANNEL OWNERID\n", self);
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
  const RingLink ring = take_up_ring();
  if (ring) backend.use_ring(ring);
  const auto request_waiting = [&] { return sems.posted(static_cast<int>(channel)); };
  // A server never outlives the process that owns the segment, nor leaves
  // the segment and semaphores of an owner that ended without removing
  // them (killed, say).
  const auto owner_gone = [&] {
    if (process_alive(static_cast<pid_t>(owner))) return false;
    backend.abandon();
    segment.unmap();
    segment.close();
    sems.close();
    unlink_semaphores(id);
    unlink_segment(id);
    return true;
  };
  for (;;) {
    if (const uint32_t want = backend.taken_wanted(); want != 0 && ring) {
      // The ring is full: the client takes buffers from it, or sends a
      // request, and rings the doorbell.
      if (!ring.wait_taken(want, request_waiting, 1000)) {
        if (owner_gone()) return 1;
        continue;
      }
      if (!request_waiting()) {
        backend.ahead(request_waiting);
        continue;
      }
    }
    int rc = sems.wait(static_cast<int>(channel), 1);
    if (rc == kTimedOut) {
      if (owner_gone()) return 1;
      continue;
    }
    if (rc != kSignalled) {
      backend.abandon();
      return 1;
    }
    backend.settle();
    Answer a = dispatch(seg, static_cast<int>(channel), backend);
    if (!a.raw) put_reply(seg, a);
    sems.release(kReplySemaphore);
    if (ring) ring.wake_client();
    if (a.exit_after) return 0;
    if (seg.request == kConnect && a.status < 0) {
      // Nothing more to serve: leave once the client has read the answer
      // (it stops this process next).
      sems.wait(static_cast<int>(channel), 1);
      return 1;
    }
    backend.ahead(request_waiting);
  }
}

}  // namespace dbserver
