// POSIX forms of the exchange primitives: named semaphores with a maximum
// count of one, a named shared-memory segment, and server processes started
// with posix_spawn (no shell) and watched with waitpid.
#include "dbaccess/ipc.h"

#include "dbaccess/row_ring.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

extern char** environ;

namespace csa {

std::string segment_name(uint32_t owner) {
  char name[32];
  std::snprintf(name, sizeof name, "/SHM_%x", owner);
  return name;
}

std::string semaphore_name(uint32_t owner, int number) {
  char name[40];
  std::snprintf(name, sizeof name, "/SEM_%x_%x", owner, static_cast<unsigned>(number));
  return name;
}

bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

namespace {
// The owner of stale names is gone when it is this process (its id was
// reused) or no process of that id runs.
bool owner_gone(uint32_t owner) {
  return owner == static_cast<uint32_t>(getpid()) || !process_alive(static_cast<pid_t>(owner));
}
}  // namespace

bool SemaphoreSet::create(uint32_t owner) {
  close();
  for (int i = 0; i < kSemaphores; ++i) {
    const std::string name = semaphore_name(owner, i);
    sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (s == SEM_FAILED && errno == EEXIST && owner_gone(owner)) {
      sem_unlink(name.c_str());
      s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    }
    if (s == SEM_FAILED) {
      close();
      for (int j = 0; j < i; ++j) sem_unlink(semaphore_name(owner, j).c_str());
      return false;
    }
    handles_[i] = s;
  }
  return true;
}

bool SemaphoreSet::open(uint32_t owner) {
  close();
  for (int i = 0; i < kSemaphores; ++i) {
    sem_t* s = sem_open(semaphore_name(owner, i).c_str(), 0);
    if (s == SEM_FAILED) {
      close();
      return false;
    }
    handles_[i] = s;
  }
  return true;
}

void SemaphoreSet::close() {
  for (sem_t*& s : handles_) {
    if (s != SEM_FAILED) sem_close(s);
    s = SEM_FAILED;
  }
}

int SemaphoreSet::wait(int number, int seconds) {
  return wait_ms(number, seconds < 0 ? -1L : seconds * 1000L);
}

int SemaphoreSet::wait_ms(int number, long ms) {
  if (number < 0 || number >= kSemaphores || handles_[number] == SEM_FAILED) return kWaitFailed;
  sem_t* s = handles_[number];
  int rc;
  if (ms < 0) {
    do rc = sem_wait(s);
    while (rc != 0 && errno == EINTR);
  } else if (ms == 0) {
    rc = sem_trywait(s);
    if (rc != 0 && errno == EAGAIN) return kTimedOut;
  } else {
    // A sleep on the semaphore: the other side's post wakes it. Looking for
    // it in a loop first would take a processor from a loaded machine, or
    // give it away to whatever runs next for a whole time slice.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    do rc = sem_clockwait(s, CLOCK_MONOTONIC, &until);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == ETIMEDOUT) return kTimedOut;
  }
  return rc == 0 ? kSignalled : kWaitFailed;
}

int SemaphoreSet::release(int number) {
  if (number < 0 || number >= kSemaphores || handles_[number] == SEM_FAILED) return -1;
  int value = 0;
  if (sem_getvalue(handles_[number], &value) != 0) return -1;
  if (value >= 1) return 0;  // at its maximum already
  return sem_post(handles_[number]) == 0 ? 0 : -1;
}

bool SemaphoreSet::posted(int number) const {
  if (number < 0 || number >= kSemaphores || handles_[number] == SEM_FAILED) return false;
  int value = 0;
  return sem_getvalue(handles_[number], &value) == 0 && value > 0;
}

void ring_sleep(std::atomic<uint32_t>& doorbell, uint32_t seen, long ms) {
  timespec limit{ms / 1000, (ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&doorbell), FUTEX_WAIT, seen, &limit, nullptr, 0);
}

void ring_wake(std::atomic<uint32_t>& doorbell) {
  doorbell.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&doorbell), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void unlink_semaphores(uint32_t owner) {
  for (int i = 0; i < kSemaphores; ++i) sem_unlink(semaphore_name(owner, i).c_str());
}

bool SharedSegment::create(uint32_t owner) {
  unmap();
  close();
  const std::string name = segment_name(owner);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST && owner_gone(owner)) {
    shm_unlink(name.c_str());
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  }
  if (fd < 0) return false;
  if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(kSegmentSize)) != 0) {
    ::close(fd);
    shm_unlink(name.c_str());
    return false;
  }
  fd_ = fd;
  return true;
}

bool SharedSegment::open(uint32_t owner, bool verify) {
  unmap();
  close();
  int fd = shm_open(segment_name(owner).c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  if (verify) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() ||
        st.st_size != static_cast<off_t>(kSegmentSize)) {
      ::close(fd);
      return false;
    }
  }
  fd_ = fd;
  return true;
}

bool SharedSegment::map() {
  if (fd_ < 0) return false;
  if (seg_) return true;
  void* p = mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  set(static_cast<Segment*>(p));
  return true;
}

void SharedSegment::unmap() {
  if (seg_) munmap(seg_, kSegmentSize);
  set(nullptr);
}

int SharedSegment::close() {
  if (fd_ < 0) return -1;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : -1;
}

bool segment_exists(uint32_t owner) {
  int fd = shm_open(segment_name(owner).c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool segment_predates_process(uint32_t owner) {
  int fd = shm_open(segment_name(owner).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  ::close(fd);
  if (!known) return false;
  // This process's start, in clock ticks since boot, turned into the wall
  // clock through the time since boot now.
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos) return false;
  std::istringstream fields(line.substr(paren + 2));
  std::string word;
  for (int k = 3; k < 22 && fields >> word; ++k) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return false;
  const long hz = sysconf(_SC_CLK_TCK);
  timespec boot{}, real{};
  if (hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || clock_gettime(CLOCK_REALTIME, &real) != 0) return false;
  const double started = (real.tv_sec + real.tv_nsec * 1e-9) - (boot.tv_sec + boot.tv_nsec * 1e-9) +
                         static_cast<double>(ticks) / static_cast<double>(hz);
  const double changed = st.st_mtim.tv_sec + st.st_mtim.tv_nsec * 1e-9;
  // The start is known to a clock tick: a segment counts as older only
  // when it was last changed well before that.
  return changed < started - 2.0 / static_cast<double>(hz);
}

void unlink_segment(uint32_t owner) { shm_unlink(segment_name(owner).c_str()); }

std::string foreign_name(uint32_t owner) {
  // Named objects live as files of one folder (on Linux /dev/shm, a
  // semaphore under "sem." and its name).
  std::vector<std::string> files{"/dev/shm" + segment_name(owner)};
  for (int i = 0; i < kSemaphores; ++i) files.push_back("/dev/shm/sem." + semaphore_name(owner, i).substr(1));
  for (const std::string& f : files) {
    struct stat st {};
    if (lstat(f.c_str(), &st) == 0 && st.st_uid != geteuid()) return f;
  }
  return "";
}

bool ServerProcess::spawn(const std::string& path, const std::vector<std::string>& argv,
                          const std::vector<std::pair<int, int>>& hand_over) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ok = true;
  for (const auto& [from, to] : hand_over) ok = ok && posix_spawn_file_actions_adddup2(&actions, from, to) == 0;
  pid_t pid = -1;
  ok = ok && posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) return false;
  *this = ServerProcess();
  pid_ = pid;
  child_ = true;
  return true;
}

void ServerProcess::adopt(pid_t pid) {
  *this = ServerProcess();
  pid_ = pid;
}

bool ServerProcess::exit_code(int& code) {
  if (pid_ <= 0) {
    errno = ESRCH;
    return false;
  }
  if (!ended_) {
    if (child_) {
      int status = 0;
      pid_t r;
      do r = waitpid(pid_, &status, WNOHANG);
      while (r < 0 && errno == EINTR);
      if (r < 0) return false;
      if (r == pid_) {
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    } else if (!process_alive(pid_)) {
      // Not our child: its exit code is not ours to read.
      ended_ = true;
      code_ = 0;
    }
  }
  code = ended_ ? code_ : kStillActive;
  return true;
}

bool ServerProcess::wait_end(int ms) {
  int code = 0;
  if (!exit_code(code) || code != kStillActive) return true;
  // A process descriptor turns readable the moment the process ends, so a
  // server told to end is collected without polling.
  if (const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); fd >= 0) {
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long spent = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
      pollfd p{fd, POLLIN, 0};
      const int rc = poll(&p, 1, static_cast<int>(std::max(0L, ms - spent)));
      if (rc < 0 && errno == EINTR) continue;
      break;
    }
    ::close(fd);
    return !exit_code(code) || code != kStillActive;
  }
  for (int waited = 0;; waited += 10) {
    if (!exit_code(code)) return true;  // nothing left to wait for
    if (code != kStillActive) return true;
    if (waited >= ms) return false;
    usleep(10000);
  }
}

bool ServerProcess::terminate() {
  if (pid_ <= 0) return false;
  kill(pid_, SIGTERM);
  if (wait_end(1000)) return true;
  kill(pid_, SIGKILL);
  return wait_end(2000);
}

bool process_alive(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;  // no proc view: trust kill
  size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace csa
