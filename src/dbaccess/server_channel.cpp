// Client side of the server exchange: the owner or attached role, the
// segment and semaphores, start, supervision and stop of server processes,
// the synchronous request and the call-back through which an attached
// process has the owner start its servers.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dbaccess/dbaccess.h"
#include "dbaccess/ipc.h"
#include "dbaccess/row_ring.h"
#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"
#include "vkbase/text.h"

using namespace csa;

Segment* csa::client_segment = nullptr;

namespace {
// The status of a check that finds the server ended with exit status 0.
constexpr int kEndedWell = -1;

// The row ring of a server this process started for itself, and the
// reading end of the pipe by which the server wakes it (and whose end says
// the server is gone).
struct ClientRing {
  RowRing* ring = nullptr;
  int wake_fd = -1;
  void release() {
    if (ring) munmap(ring, kRingSize);
    if (wake_fd >= 0) ::close(wake_fd);
    ring = nullptr;
    wake_fd = -1;
  }
};

struct CsaState {
  uint32_t owner_id = 0;
  int attach_state = kFree;
  SemaphoreSet sems;
  SharedSegment segment;
  int owner_test = -1;
  int host_test = -1;
  std::array<ServerProcess, kServerChannels> processes;
  std::array<CsaHandler, kCallbackEvents> handlers{};
  std::array<ClientRing, kServerChannels> rings;
  bool serving_callback = false;  // starting a server for an attached process
  CsaState() { segment.mirror(&client_segment); }
};

CsaState& state() {
  static CsaState s;
  return s;
}

std::string format(const char* templ, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, templ);
  std::vsnprintf(buf, sizeof buf, templ, ap);
  va_end(ap);
  return buf;
}

// A terminated copy of a field that may lack its terminator.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void put_field(char* out, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, 0, size - n);
}

void put_reply(ReplyRecord& out, const DbReply& r) {
  out.status = r.status;
  put_field(out.text, sizeof out.text, r.text);
}

bool is_owner() {
  CsaState& s = state();
  if (s.owner_test < 0) s.owner_test = csa_started_by_host() || bAm_I_NMX() != 0 ? 1 : 0;
  return s.owner_test == 1;
}

// A segment under an owner's own id made before the owner started was left
// by an ended process that had the same process id: the owner neither
// serves nor stops what it records, and replaces it when it connects.
bool stale_own_segment() {
  CsaState& s = state();
  return s.attach_state != kActive && is_owner() && segment_predates_process(s.owner_id);
}

bool have_segment() {
  CsaState& s = state();
  return (s.attach_state == kActive && s.segment.get()) || segment_exists(s.owner_id);
}

std::string server_name(int channel) {
  Segment* seg = csa_segment();
  return seg ? field(seg->servers[channel].identity.name, sizeof seg->servers[channel].identity.name)
             : std::string();
}

bool valid_channel(int channel) { return channel >= 0 && channel < kServerChannels; }

// The full path of a server program: a name with a directory is expanded
// as a file name; a bare name is looked for beside the running program,
// then in $QORHOME/bin.
std::string server_path(const std::string& given) {
  if (given.empty()) return "";
  if (given.find('/') != std::string::npos) {
    char full[256];
    anameC(given.c_str(), full, -17);
    return full;
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = exe.parent_path() / given;
    if (aexistC(beside.c_str()) == 1) return beside.string();
  }
  if (const char* home = KEVO_getenv("QORHOME"); home && *home) {
    std::filesystem::path in_home = std::filesystem::path(home) / "bin" / given;
    if (aexistC(in_home.c_str()) == 1) return in_home.string();
  }
  return "";
}

// Blank out the values of password settings in a connection text.
std::string mask_secrets(std::string text) {
  static const char* const keys[] = {"password=", "passwd=", "pwd="};
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* key : keys) {
    const size_t klen = std::strlen(key);
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '_'))
        continue;
      size_t from = at + klen, to = from;
      if (to < text.size() && (text[to] == '\'' || text[to] == '"')) {
        size_t close = text.find(text[to], to + 1);
        to = close == std::string::npos ? text.size() : close + 1;
      } else {
        while (to < text.size() && !std::isspace(static_cast<unsigned char>(text[to])) &&
               text[to] != ';' && text[to] != ',')
          ++to;
      }
      if (to == from) continue;
      text.replace(from, to - from, "****");
      lower.replace(from, to - from, "****");
    }
  }
  return text;
}

// Call-back event 0: start the server the attached process asked for.
DbReply start_for_caller(DbReply) {
  Segment* seg = csa_segment();
  if (!seg) return {-1, "Shared memory attach failed in CsaShmAttach"};
  ServerIdentity id = seg->callback_identity;
  id.name[sizeof id.name - 1] = '\0';
  id.executable[sizeof id.executable - 1] = '\0';
  id.arguments[sizeof id.arguments - 1] = '\0';
  // The attached process talks to that server: it has no ring.
  state().serving_callback = true;
  DbReply r = csa_start_server(id);
  state().serving_callback = false;
  return r;
}

// A descriptor moved above the ones handed to a server (and kept from
// every other program this process starts).
int high_descriptor(int fd) {
  if (fd < 0) return -1;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

// A fresh row ring and its pipe; the server's two descriptors go into
// `hand_over`, to be closed here once it has started.
bool make_ring(ClientRing& ring, std::vector<std::pair<int, int>>& hand_over) {
  const int mem = high_descriptor(memfd_create("dbrows", MFD_CLOEXEC));
  int ends[2] = {-1, -1};
  bool ok = mem >= 0 && ftruncate(mem, static_cast<off_t>(kRingSize)) == 0 && pipe2(ends, O_CLOEXEC) == 0;
  const int reading = ok ? high_descriptor(ends[0]) : -1, writing = ok ? high_descriptor(ends[1]) : -1;
  void* p = MAP_FAILED;
  if (ok && reading >= 0 && writing >= 0 && fcntl(reading, F_SETFL, O_NONBLOCK) == 0)
    p = mmap(nullptr, kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, mem, 0);
  if (p == MAP_FAILED) {
    for (int fd : {mem, reading, writing})
      if (fd >= 0) ::close(fd);
    return false;
  }
  ring.ring = static_cast<RowRing*>(p);
  ring.ring->table.store(-1);
  ring.ring->magic = kRingMagic;
  ring.wake_fd = reading;
  hand_over = {{mem, kRingDescriptor}, {writing, kRingWakeDescriptor}};
  return true;
}

// The owner asks the server process itself; an attached process has the
// owner do it through call-back event 0.
DbReply start_process(ServerIdentity& identity, const std::string& path) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  std::string name = field(identity.name, sizeof identity.name);
  if (csa_find_server(name) >= 0) return {-5, "Server identifier already in use."};
  put_field(identity.name, sizeof identity.name, name);
  int channel = -1;
  for (int k = 0; k < kServerChannels && channel < 0; ++k)
    if (seg->servers[k].state == kFree) channel = k;
  if (channel < 0) return {-9, "No free server channels."};
  ServerChannel& rec = seg->servers[channel];
  rec.state = kActive;
  rec.identity = identity;
  rec.base = 0;
  ServerProcess& proc = s.processes[channel];
  ClientRing& ring = s.rings[channel];
  ring.release();
  std::vector<std::pair<int, int>> hand_over;
  if (!s.serving_callback) make_ring(ring, hand_over);
  const bool started = proc.spawn(path, {path, std::to_string(channel), std::to_string(s.owner_id)}, hand_over);
  for (const auto& [fd, in_server] : hand_over) ::close(fd);
  if (!started) {
    ring.release();
    rec.state = kFree;
    return {-8, "Failed to create server process."};
  }
  rec.pid = proc.pid();
  return {channel, ""};
}

DbReply ask_owner(const ServerIdentity& identity) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  seg->callback_identity = identity;
  seg->request = 0;
  seg->callback_state = kActive;
  if (s.sems.release(kCallbackSemaphore) != 0) {
    seg->callback_state = kFree;
    return {-5, "Call-back semaphore RELEASE failed in CsaConnect"};
  }
  // The owner answers when its base library next serves call-backs; an
  // owner that does not serve within the setting's time is given up.
  const int limit = csa_callback_wait_seconds();
  for (int waited = 0;; ++waited) {
    int rc = s.sems.wait(kReplySemaphore, 1);
    if (rc == kSignalled) break;
    if (rc != kTimedOut) {
      seg->callback_state = kFree;
      return {-6, "Call-back semaphore ACQUIRE failed in CsaConnect"};
    }
    if (waited + 1 >= limit) {
      // Withdraw the request when the owner has not taken it yet.
      s.sems.wait(kCallbackSemaphore, 0);
      seg->callback_state = kFree;
      return {-6, format("Owner process %u did not answer the server start within %d seconds",
                         s.owner_id, limit)};
    }
  }
  seg->callback_state = kFree;
  DbReply r{seg->reply.status, field(seg->reply.text, sizeof seg->reply.text)};
  return r;
}

}  // namespace

unsigned csa_owner_id() { return state().owner_id; }

int csa_callback_wait_seconds() {
  if (const char* v = KEVO_getenv("QOR_CSA_WAIT"); v && *v) {
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end == '\0' && n > 0 && n < 1000000) return static_cast<int>(n);
  }
  return 120;
}

int csa_started_by_host() {
  CsaState& s = state();
  if (s.host_test < 0) {
    char who[133];
    meswhoC(who, sizeof who);
    s.host_test = std::strcmp(who, "QOR") == 0 ? 1 : 0;
  }
  return s.host_test;
}

void CsaEventHandle(int event, CsaHandler handler) {
  if (event < 0 || event >= kCallbackEvents) fatalC("Invalid event in CsaEventHandle", 0);
  state().handlers[event] = handler;
}

void csa_init() {
  state().owner_id = static_cast<uint32_t>(getpid());
  CsaEventHandle(0, start_for_caller);
}

void csa_attach_id(const char* text, int length) {
  CsaState& s = state();
  if (is_owner()) return;
  char buf[64];
  f772cee(text, std::min(length, 63), buf, sizeof buf);
  const char* digits = dbi_skip_blanks(buf);
  char* end = nullptr;
  errno = 0;
  unsigned long id = std::strtoul(digits, &end, 10);
  if (end == digits || *end != '\0' || errno != 0 || id == 0 || id > 0x7fffffffUL) return;
  s.owner_id = static_cast<uint32_t>(id);
  if (!segment_exists(s.owner_id) || s.attach_state == kActive) return;
  if (!s.segment.open(s.owner_id, true) || !s.segment.map() || !s.sems.open(s.owner_id)) {
    s.segment.unmap();
    s.segment.close();
    fatalC("Shared memory segment failed to attach.", 0);
  }
  s.attach_state = kActive;
}

// A failure of CsaConnect, naming the file of another user that took one of
// the owner's names, when that is why.
DbReply connect_failure(int status, const char* text) {
  const std::string taken = foreign_name(state().owner_id);
  if (taken.empty()) return {status, text};
  return {status, format("%s: %s belongs to another user", text, taken.c_str())};
}

DbReply CsaConnect() {
  CsaState& s = state();
  if (!s.sems.create(s.owner_id)) return connect_failure(-2, "Semaphore create failed in CsaConnect");
  auto undo = [&] {
    s.sems.close();
    unlink_semaphores(s.owner_id);
    s.segment.close();
  };
  if (!s.segment.create(s.owner_id)) {
    undo();
    return connect_failure(-3, "Shared memory create failed in CsaConnect");
  }
  if (!s.segment.map()) {
    undo();
    unlink_segment(s.owner_id);
    return {-4, "Shared memory attach failed in CsaConnect"};
  }
  Segment* seg = s.segment.get();
  seg->callback_state = kFree;
  for (ServerChannel& c : seg->servers) c.state = kFree;
  s.attach_state = kActive;
  return {0, ""};
}

int CsaShmAttach() {
  CsaState& s = state();
  if (!foreign_name(s.owner_id).empty()) return -1;  // not the owner's
  if (!s.sems.open(s.owner_id)) return -1;
  if (!segment_exists(s.owner_id)) {
    s.sems.close();
    return -1;
  }
  if (!s.segment.open(s.owner_id, true) || !s.segment.map())
    fatalC("Shared memory attach failed in CsaShmAttach", 0);
  s.attach_state = kActive;
  return 0;
}

DbReply csa_start_server(ServerIdentity identity) {
  CsaState& s = state();
  const std::string given = field(identity.executable, sizeof identity.executable);
  const std::string path = server_path(given);
  if (path.empty() || aexistC(path.c_str()) != 1)
    return {-1, format("Server path name <%s> does not exist", given.c_str())};
  if (s.attach_state != kActive) {
    if (segment_exists(s.owner_id) && !stale_own_segment()) {
      // Names another user made are never joined.
      if (!foreign_name(s.owner_id).empty()) return connect_failure(-4, "Shared memory attach failed in CsaConnect");
      if (CsaShmAttach() != 0) return {-4, "Shared memory attach failed in CsaConnect"};
    } else if (DbReply r = CsaConnect(); r.status != 0) {
      return r;
    }
  }
  return is_owner() ? start_process(identity, path) : ask_owner(identity);
}

void CsaCheckForCallback() {
  CsaState& s = state();
  if (!is_owner() || s.owner_id == 0 || !have_segment() || stale_own_segment()) return;
  if (s.attach_state != kActive && CsaShmAttach() != 0) return;
  Segment* seg = s.segment.get();
  int rc = s.sems.wait(kCallbackSemaphore, 0);
  if (rc == kSignalled) {
    int event = seg->request;
    if (event < 0 || event >= kCallbackEvents || !s.handlers[event]) fatalC("No such callback event", 0);
    DbReply r = s.handlers[event](DbReply{});
    put_reply(seg->reply, r);
    if (s.sems.release(kReplySemaphore) != 0) fatalC("Server semaphore RELEASE failed in CsaBranch", 0);
  } else if (rc == kWaitFailed) {
    fatalC("Server semaphore ACQUIRE failed in CsaCheckForCallback", 0);
  } else if (rc != kTimedOut) {
    for (int k = 0; k < kServerChannels; ++k)
      if (seg->servers[k].state == kActive) csa_check_server(k);
  }
}

namespace {
// How long a wait for an answer goes before it looks whether the server
// still runs, and how long a slice is. A server started with a ring wakes
// the requester through the ring's pipe, whose end shows at once that the
// server has gone; the look is then only a last resort.
constexpr long kCheckMs = 100;
constexpr long kPipeCheckMs = 1000;
constexpr long kSliceMs = 5000;

void drain(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

// Waits up to `ms` for the answer of a server with a ring, which writes to
// the pipe after its answer while this side says it sleeps; `ended` when
// the pipe's end shows the server gone.
int wait_answer(CsaState& s, ClientRing& cr, long ms, bool& ended) {
  int rc = s.sems.wait_ms(kReplySemaphore, 0);
  if (rc != kTimedOut) return rc;
  cr.ring->client_waits.store(kAnswerWait);
  rc = s.sems.wait_ms(kReplySemaphore, 0);
  if (rc == kTimedOut) {
    pollfd p{cr.wake_fd, POLLIN, 0};
    int n;
    do n = poll(&p, 1, static_cast<int>(ms));
    while (n < 0 && errno == EINTR);
    cr.ring->client_waits.store(0);
    drain(cr.wake_fd);
    ended = n > 0 && (p.revents & (POLLHUP | POLLERR));
    rc = s.sems.wait_ms(kReplySemaphore, 0);
  }
  cr.ring->client_waits.store(0);
  return rc;
}

// One request and its reply; `slices` bounds the 5-second waits (-1: as
// long as the server lives). A server that ends without answering is
// noticed at once (through the ring's pipe) or within one look.
DbReply call_server(int channel, int code, int slices) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  if (!valid_channel(channel) || !seg || seg->servers[channel].state == kFree)
    return {-1, format("Server channel %d is not active", channel)};
  seg->request = code;
  if (s.sems.release(channel) != 0) return {-1, "Server semaphore RELEASE failed in CsaCall"};
  ClientRing& cr = s.rings[channel];
  // A server that sleeps until the ring has room is woken for the request.
  if (cr.ring && cr.ring->server_waits.load() != 0) ring_wake(cr.ring->doorbell);
  // Only a server that took the ring up writes to its pipe.
  bool by_pipe = cr.ring && cr.ring->server_pid.load() == seg->servers[channel].pid;
  for (long waited = 0;;) {
    bool ended = false;
    const long ms = by_pipe ? kPipeCheckMs : kCheckMs;
    int rc = by_pipe ? wait_answer(s, cr, ms, ended) : s.sems.wait_ms(kReplySemaphore, ms);
    if (rc == kWaitFailed) return {-2, "Semaphore ACQUIRE failed in CsaCall"};
    if (ended) {
      // The pipe ends as the server does: its end is collected.
      by_pipe = false;
      if (rc == kTimedOut && is_owner()) s.processes[channel].wait_end(static_cast<int>(kSliceMs));
    }
    DbReply check = csa_check_server(channel);
    if (rc == kTimedOut) {
      if (check.status != 0) return check;
      if (!ended) waited += ms;
      if (slices > 0 && waited >= kSliceMs) {
        waited = 0;
        if (--slices == 0) return {-1, format("Server %s did not answer", server_name(channel).c_str())};
      }
      continue;
    }
    // An answer the server posted stands when the server has ended well
    // since (as it does after a disconnect); an abnormal end is reported.
    if (check.status < 0 && check.status != kEndedWell) return check;
    if (!terminated(seg->reply.text, sizeof seg->reply.text))
      return {-1, format("Server %s sent a reply without an end to its text",
                         server_name(channel).c_str())};
    return {seg->reply.status, field(seg->reply.text, sizeof seg->reply.text)};
  }
}
}  // namespace

DbReply CsaCall(int channel, int code) { return call_server(channel, code, -1); }

namespace {
// Takes the ring's next buffer into table channel t as the fetch that
// delivers it would: the rows of each column, the row count and the
// answer.
DbReply take_buffer(int channel, int t) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  RowRing& ring = *s.rings[channel].ring;
  const uint32_t taken = ring.taken.load(std::memory_order_relaxed);
  const RingSlot& slot = ring.slots[taken % kRingSlots];
  DbReply r{slot.status, ""};
  if (!terminated(slot.text, sizeof slot.text))
    r = {-1, format("Server %s sent a reply without an end to its text", server_name(channel).c_str())};
  else
    r.text = slot.text;
  {
    // The rows go in also for a failure, as they did where the fetch read
    // them (the rows before the failing one). Every piece lies in the slot
    // and in the row area of the table channel.
    const size_t first = offsetof(Segment, tables) + static_cast<size_t>(t) * kTableChannelSize;
    const size_t low = first + kStatementOffset, high = first + kTableChannelSize;
    const size_t rows = slot.rows >= 0 && slot.rows <= INT16_MAX ? static_cast<size_t>(slot.rows) : SIZE_MAX;
    bool inside = rows != SIZE_MAX && ring.begin >= low && ring.pieces >= 0 && ring.pieces <= kRingPieces;
    for (int k = 0; inside && k < ring.pieces; ++k) {
      const RingPiece& p = ring.piece[k];
      const size_t n = rows * p.stride;
      inside = p.offset >= ring.begin && p.offset <= high && p.offset - ring.begin <= sizeof slot.bytes &&
               p.stride <= kTableChannelSize && n <= high - p.offset &&
               n <= sizeof slot.bytes - (p.offset - ring.begin);
    }
    if (!inside) {
      s.rings[channel].release();
      return {-1, format("Server %s sent rows outside its table channel", server_name(channel).c_str())};
    }
    char* base = reinterpret_cast<char*>(seg);
    for (int k = 0; k < ring.pieces; ++k) {
      const RingPiece& p = ring.piece[k];
      std::memcpy(base + p.offset, slot.bytes + (p.offset - ring.begin), rows * p.stride);
    }
    if (r.status >= 0) {
      seg->tables[t].row_count = static_cast<int16_t>(rows);
      seg->tables[t].current_row = 0;
    }
  }
  ring.taken.store(taken + 1);
  // The server sleeps until the client has taken as many as it says.
  if (const uint32_t want = ring.server_waits.load(); want != 0 && taken + 1 >= want) ring_wake(ring.doorbell);
  return r;
}
}  // namespace

bool csa_ring_fetch(int t, DbReply& reply) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  if (!seg || t < 0 || t >= kTableChannels) return false;
  const int channel = seg->tables[t].server_channel;
  if (!valid_channel(channel) || seg->servers[channel].state != kActive) return false;
  ClientRing& cr = s.rings[channel];
  if (!cr.ring || cr.ring->table.load(std::memory_order_acquire) != t) return false;
  RowRing& ring = *cr.ring;
  // The end of the server fails the fetch, as a request's answer would,
  // whatever it left in the ring: the pipe's end shows it at once.
  const auto ended = [&](DbReply& r) {
    if (is_owner()) s.processes[channel].wait_end(5000);
    r = csa_check_server(channel);
    cr.release();
    if (r.status == 0) r = {-3, format("Server %s terminated abnormally", server_name(channel).c_str())};
  };
  for (;;) {
    const uint32_t taken = ring.taken.load(std::memory_order_relaxed);
    pollfd p{cr.wake_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
      ended(reply);
      return true;
    }
    if (ring.published.load(std::memory_order_acquire) != taken) {
      reply = take_buffer(channel, t);
      return true;
    }
    if (ring.producing.load(std::memory_order_acquire) == 0) return false;
    // Sleep until the server has put in half a ring of buffers, stops, or
    // ends (it writes to the pipe only while this side says it sleeps): a
    // client that reads faster than the server wakes once for several.
    ring.client_waits.store(taken + kRingSlots / 2);
    int rc = 1;
    if (ring.published.load() == taken && ring.producing.load() != 0) {
      do rc = poll(&p, 1, 1000);
      while (rc < 0 && errno == EINTR);
    }
    ring.client_waits.store(0);
    drain(cr.wake_fd);
    if (rc > 0 && (p.revents & (POLLHUP | POLLERR)) && ring.published.load() == taken) {
      ended(reply);
      return true;
    }
    if (rc == 0) {
      // No word for a second: a look whether the server still runs.
      if (DbReply check = csa_check_server(channel); check.status != 0) {
        cr.release();
        reply = check;
        return true;
      }
    }
  }
}

DbReply csa_check_server(int channel) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  if (!valid_channel(channel) || !seg) return {-3, format("Server channel %d is not active", channel)};
  ServerChannel& rec = seg->servers[channel];
  const std::string name = server_name(channel);
  if (!is_owner()) {
    // The owner frees the channel of an ended server; a server found gone
    // here is treated the same, so a request never waits on a dead one.
    if (rec.state == kFree || !process_alive(rec.pid)) {
      rec.state = kFree;
      return {-3, format("Server %s terminated abnormally", name.c_str())};
    }
    return {0, ""};
  }
  int code = 0;
  if (!s.processes[channel].exit_code(code))
    return {-3, format("Could not get status of server %s, error code: %d", name.c_str(), errno)};
  if (code == kStillActive) return {0, ""};
  rec.state = kFree;
  if (code == 0) return {kEndedWell, format("Server %s, pid: %d terminated normally", name.c_str(), rec.pid)};
  return {-3, format("Server %s, pid: %d terminated abnormally", name.c_str(), rec.pid)};
}

DbReply csa_stop_server(int channel) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  if (!valid_channel(channel) || !seg) return {-1, format("Server channel %d is not active", channel)};
  ServerChannel& rec = seg->servers[channel];
  rec.state = kFree;
  ServerProcess other;
  ServerProcess& proc = is_owner() ? s.processes[channel] : other;
  if (!is_owner()) other.adopt(rec.pid);
  const std::string name = server_name(channel);
  DbReply r{0, ""};
  int code = 0;
  if (!proc.exit_code(code)) {
    r = {-1, format("Could not get status of server %s, error code: %d", name.c_str(), errno)};
  } else if (code == kStillActive && !proc.wait_end(5000) && !proc.terminate()) {
    r = {-1, "Failed to terminate server."};
  }
  if (r.status == 0) proc.reset();
  s.rings[channel].release();
  return r;
}

int csa_shutdown() {
  CsaState& s = state();
  if (!is_owner() || s.owner_id == 0 || !have_segment() || stale_own_segment()) return 0;
  if (s.attach_state != kActive && CsaShmAttach() != 0) return 0;
  Segment* seg = s.segment.get();
  for (int k = 0; k < kServerChannels; ++k) {
    if (seg->servers[k].state == kActive) {
      // A server that does not answer its disconnect within one slice is
      // terminated, so the end of a run never hangs on it.
      call_server(k, kDisconnect, 1);
      csa_stop_server(k);
    } else if (s.processes[k].valid()) {
      // An ended server found by a check: collect its process.
      csa_stop_server(k);
    }
  }
  s.sems.close();
  s.segment.unmap();
  const int closed = s.segment.close();
  // The names belong to the owner: nothing of the exchange outlives it.
  unlink_semaphores(s.owner_id);
  unlink_segment(s.owner_id);
  s.attach_state = kFree;
  return closed == 0 ? 1 : 0;
}

int csa_find_server(std::string& name) {
  if (!have_segment()) return -6;
  dbi_fold_lower(name);
  Segment* seg = csa_segment();
  if (!seg) return -10;
  for (int k = 0; k < kServerChannels; ++k)
    if (seg->servers[k].state == kActive && server_name(k) == name) return k;
  return -10;
}

DbReply csa_server_list() {
  Segment* seg = csa_segment();
  DbReply r{0, ""};
  if (!seg) return r;
  for (int k = 0; k < kServerChannels; ++k) {
    if (seg->servers[k].state != kActive) continue;
    if (r.status++ > 0) r.text += ",";
    r.text += server_name(k);
  }
  return r;
}

DbReply csa_server_describe(int channel) {
  if (!valid_channel(channel)) return {-2, ""};
  if (!have_segment()) return {-3, ""};
  Segment* seg = csa_segment();
  if (!seg) return {-4, ""};
  const ServerChannel& rec = seg->servers[channel];
  if (rec.state != kActive) return {-1, ""};
  const ServerIdentity& id = rec.identity;
  return {0, server_name(channel) + "," + field(id.executable, sizeof id.executable) + "," +
                 mask_secrets(field(id.arguments, sizeof id.arguments))};
}
