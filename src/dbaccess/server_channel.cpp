// Client side of the server exchange: the owner or attached role, the
// segment and semaphores, start, supervision and stop of server processes,
// the synchronous request and the call-back through which an attached
// process has the owner start its servers.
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
#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

struct CsaState {
  uint32_t owner_id = 0;
  int attach_state = kFree;
  SemaphoreSet sems;
  SharedSegment segment;
  int owner_test = -1;
  int host_test = -1;
  std::array<ServerProcess, kServerChannels> processes;
  std::array<CsaHandler, kCallbackEvents> handlers{};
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
  return csa_start_server(id);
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
  if (!proc.spawn(path, {path, std::to_string(channel), std::to_string(s.owner_id)})) {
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

Segment* csa_segment() { return state().segment.get(); }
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
// How often a request looks whether its server still runs, and how many
// looks make the 5-second slice that bounds a wait.
constexpr long kCheckMs = 100;
constexpr int kChecksASlice = 50;

// One request and its reply; `slices` bounds the 5-second waits (-1: as
// long as the server lives). A server that ends without answering is
// noticed within one look.
DbReply call_server(int channel, int code, int slices) {
  CsaState& s = state();
  Segment* seg = s.segment.get();
  if (!valid_channel(channel) || !seg || seg->servers[channel].state == kFree)
    return {-1, format("Server channel %d is not active", channel)};
  seg->request = code;
  if (s.sems.release(channel) != 0) return {-1, "Server semaphore RELEASE failed in CsaCall"};
  for (int looks = 1;; ++looks) {
    int rc = s.sems.wait_ms(kReplySemaphore, kCheckMs);
    if (rc == kWaitFailed) return {-2, "Semaphore ACQUIRE failed in CsaCall"};
    DbReply check = csa_check_server(channel);
    if (rc == kTimedOut) {
      if (check.status != 0) return check;
      if (slices > 0 && looks % kChecksASlice == 0 && --slices == 0)
        return {-1, format("Server %s did not answer", server_name(channel).c_str())};
      continue;
    }
    if (check.status < 0) return check;
    if (!terminated(seg->reply.text, sizeof seg->reply.text))
      return {-1, format("Server %s sent a reply without an end to its text",
                         server_name(channel).c_str())};
    return {seg->reply.status, field(seg->reply.text, sizeof seg->reply.text)};
  }
}
}  // namespace

DbReply CsaCall(int channel, int code) { return call_server(channel, code, -1); }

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
  if (code == 0) return {-1, format("Server %s, pid: %d terminated normally", name.c_str(), rec.pid)};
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
