// Operating-system primitives of the server exchange: the named semaphore
// set, the named shared segment and the server processes. Used by the
// client layer and by the server programs.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <semaphore.h>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/segment.h"

namespace csa {

// Results of a semaphore wait.
constexpr int kSignalled = 0;
constexpr int kTimedOut = 100;
constexpr int kWaitFailed = -1;

class SemaphoreSet {
 public:
  SemaphoreSet() { handles_.fill(SEM_FAILED); }
  ~SemaphoreSet() { close(); }
  SemaphoreSet(const SemaphoreSet&) = delete;
  SemaphoreSet& operator=(const SemaphoreSet&) = delete;

  // Create the seven semaphores of `owner` (count 0, mode 0600, exclusive;
  // a stale set of a dead owner is removed first). False on failure, with
  // nothing left behind.
  bool create(uint32_t owner);
  // Open the seven semaphores of `owner`; false when one is missing.
  bool open(uint32_t owner);
  // Close every handle (the names stay).
  void close();
  bool is_open() const { return handles_[0] != SEM_FAILED; }
  // Wait on one semaphore: -1 without limit, 0 polls, n seconds.
  int wait(int number, int seconds);
  // The same in milliseconds.
  int wait_ms(int number, long ms);
  // Raise one semaphore to 1 (nothing when it is 1 already): 0, or -1.
  int release(int number);
  // Whether a semaphore is raised (a look, not a wait).
  bool posted(int number) const;

 private:
  std::array<sem_t*, kSemaphores> handles_;
};
// Remove the names of an owner's semaphores.
void unlink_semaphores(uint32_t owner);

class SharedSegment {
 public:
  SharedSegment() = default;
  ~SharedSegment() { unmap(); close(); }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  // Create the segment of `owner` (mode 0600, exclusive, a stale one of a
  // dead owner removed first) with kSegmentSize zero bytes.
  bool create(uint32_t owner);
  // Open an existing segment for reading and writing; with `verify` only
  // when it belongs to this user and has the segment's size.
  bool open(uint32_t owner, bool verify);
  bool map();
  void unmap();
  // Close the handle: 0, or -1 when none was open or the close failed.
  int close();
  Segment* get() const { return seg_; }
  bool is_open() const { return fd_ >= 0; }
  // Keep `*where` equal to the mapped address (nullptr while unmapped)
  // from now on, so that callers can read it without a call.
  void mirror(Segment** where) {
    mirror_ = where;
    *where = seg_;
  }

 private:
  void set(Segment* seg) {
    seg_ = seg;
    if (mirror_) *mirror_ = seg;
  }
  int fd_ = -1;
  Segment* seg_ = nullptr;
  Segment** mirror_ = nullptr;
};
// Whether a segment of `owner` exists (opened for writing and closed again).
bool segment_exists(uint32_t owner);
// Whether the segment under `owner`'s id was last changed before this
// process started: then an ended process with the same id left it.
bool segment_predates_process(uint32_t owner);
void unlink_segment(uint32_t owner);
// The file of the first of an owner's names (the segment, then the
// semaphores) that exists and belongs to another user, who can keep this
// process from making or using it; "" when there is none.
std::string foreign_name(uint32_t owner);

// Exit code of a process that still runs.
constexpr int kStillActive = 259;

// A server process started by this process (or found by its id).
class ServerProcess {
 public:
  // Start `path` with the argument vector (the path first), the own
  // environment and working directory, descriptor `first` of each pair of
  // `hand_over` given to it as `second`; false when it cannot be started.
  bool spawn(const std::string& path, const std::vector<std::string>& argv,
             const std::vector<std::pair<int, int>>& hand_over = {});
  // Take a process this process did not start, by its id.
  void adopt(pid_t pid);
  // The exit code, kStillActive while it runs; false when it cannot be read
  // (errno holds the reason).
  bool exit_code(int& code);
  // Wait up to `ms` for the end: true when it ended.
  bool wait_end(int ms);
  // SIGTERM, then SIGKILL after a grace period; true when it ended.
  bool terminate();
  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }
  void reset() { *this = ServerProcess(); }

 private:
  pid_t pid_ = -1;
  bool child_ = false;
  bool ended_ = false;
  int code_ = 0;
};

// Whether a process of that id runs (a zombie counts as ended).
bool process_alive(pid_t pid);

}  // namespace csa
