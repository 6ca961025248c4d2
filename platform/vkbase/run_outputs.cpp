// The stop handler and the command's record of what it began. The record
// changes only with the stop signals held back, so the handler, which may
// run at any moment, always finds it whole; the handler itself uses only
// calls that are safe there (rename, unlink, openat, getdents, write).
#include "vkbase/run_outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Kind {
  Begun,   // a new output under its own name
  Made,    // a scratch file or folder
  Staged,  // a new output under a temporary name, `final` its name to be
  Aside,   // an older output of `final`, moved to `path` meanwhile
  Merged,  // a staged folder moved into the older folder `final`: `moved`
           // holds each name it put there and where the one it replaced
           // waits (in the folder `path`; empty when there was none)
};

struct Entry {
  Kind kind;
  std::string path;
  std::string final;
  std::string aside;  // where a begun or made path is moved before removal
  std::vector<std::pair<std::string, std::string>> moved;
};

struct Outputs {
  std::vector<Entry> entries;
  bool watching = false;
  bool kept = false;
  std::string program;
  pid_t qor = 0;            // the qor that started the program, if one did
  std::string qor_scratch;  // qor's own folder, removed when qor is gone
  pid_t main_thread = 0;    // the thread that changes the record
  int record = -1;          // qor's copy of the record, on file (`Note`)
  std::string record_path;
};

Outputs& outputs() {
  static Outputs o;
  return o;
}

// The end of the qor that started the program: a signal of its own, which
// the kernel sends when the thread that started the program has gone, so
// that it is never taken for a hang-up.
int qor_gone_signal() { return SIGRTMIN + 3; }

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  sigaddset(&set, qor_gone_signal());
  return set;
}

// The stop signals held back while the record changes.
struct Held {
  sigset_t before;
  Held() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, &before);
  }
  ~Held() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

std::string absolute(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// Ten letters and digits no one can guess.
std::string random_tag() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[10];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string tag;
  for (unsigned char b : bytes) tag += kLetters[b % 36];
  return tag;
}

// A hidden name beside `path`: ".NAME.TAG".
std::string beside(const std::string& path, const std::string& tag) {
  fs::path p(path);
  return (p.parent_path() / ("." + p.filename().string() + "." + tag)).string();
}

// --- qor's copy of the record ---------------------------------------------
//
// Each name the command is about to make and each older output it is about
// to set aside is noted in a file of qor's run folder before it is made, a
// line at a time, so that qor can finish the work of a program that was
// killed outright (`outputs_finish`). Lines, fields parted by tabs (a tab,
// a line break or a backslash in a name written \t, \n, \\):
//   staged NAME          a hidden name: removed whatever the outcome
//   begun NAME           a new output under its own name: removed unless
//                        the command has ended
//   aside KEPT NAME ID   the older NAME moved to KEPT (ID its device and
//                        inode, so that an empty name made for it is not
//                        taken for it): put back unless the command has
//                        ended with a new NAME
//   moved NAME KEPT      a staged folder's file moved to NAME, the one it
//                        replaced to KEPT (empty: none was there)
//   none NAME            NAME, noted just before, could not be made
//   kept                 the command has ended: what it replaced goes
//   undone               the command's work is taken back: nothing left to do

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

void write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// One line of the record, written whole by one write where it can be.
void note(const char* kind, std::initializer_list<std::string> fields = {}) {
  const int fd = outputs().record;
  if (fd < 0) return;
  const int e = errno;
  std::string line = kind;
  for (const std::string& f : fields) line += '\t' + escaped(f);
  line += '\n';
  write_all(fd, line.data(), line.size());
  errno = e;
}

std::string identity(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// A new empty file or folder beside `full` under a name no one else knows,
// noted as staged before it is made; empty, with errno set, when none can
// be made. `fd`, when given, receives the new file open for writing.
std::string make_beside(const std::string& full, bool folder, mode_t mode, int* fd = nullptr) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = beside(full, random_tag());
    note("staged", {name});
    if (folder) {
      if (::mkdir(name.c_str(), mode) == 0) return name;
    } else {
      int f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (f >= 0) {
        if (fd) {
          *fd = f;
          return name;
        }
        if (::close(f) == 0) return name;
        const int e = errno;
        ::unlink(name.c_str());
        errno = e;
        return {};
      }
    }
    note("none", {name});
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// Move the file or folder `full` aside to a new hidden name beside it, noted
// before it is moved; empty when it cannot be. A file is first kept by a
// second link where `link_first` asks and the file system has them, so that
// its name never goes missing.
std::string set_aside(const std::string& full, bool link_first) {
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0) return {};
  const bool folder = S_ISDIR(st.st_mode);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string keep = beside(full, random_tag());
    note("aside", {keep, full, identity(st)});
    if (link_first && !folder && ::link(full.c_str(), keep.c_str()) == 0) return keep;
    if (::renameat2(AT_FDCWD, full.c_str(), AT_FDCWD, keep.c_str(), RENAME_NOREPLACE) == 0) return keep;
    if (errno == EINVAL || errno == ENOSYS) {
      // No such rename here: an empty name made for it, which the rename
      // then replaces.
      const bool made = folder ? ::mkdir(keep.c_str(), 0700) == 0
                               : [&] {
                                   int f = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                                   return f >= 0 && ::close(f) == 0;
                                 }();
      if (made && ::rename(full.c_str(), keep.c_str()) == 0) return keep;
      if (made) (folder ? ::rmdir : ::unlink)(keep.c_str());
    }
    note("none", {keep});
    if (errno != EEXIST) return {};
  }
  return {};
}

// Whether `full` is already this command's own: begun under its own name,
// or an older one of that name kept aside.
bool noted(const Outputs& o, const std::string& full) {
  for (const Entry& e : o.entries)
    if ((e.kind == Kind::Aside && e.final == full) || (e.kind == Kind::Begun && e.path == full)) return true;
  return false;
}

// Where a stop moves a begun or made path before it removes it: a hidden
// name made anew (the move never replaces anything), noted beforehand.
std::string removal_name(const std::string& path) {
  std::string name = beside(path, random_tag());
  note("staged", {name});
  return name;
}

void add(Entry e) {
  Outputs& o = outputs();
  Held h;
  if (e.kind == Kind::Begun || e.kind == Kind::Made) {
    note("begun", {e.path});
    e.aside = removal_name(e.path);
  }
  o.entries.push_back(std::move(e));
}

// --- what the handler may call -------------------------------------------

size_t text_length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

void put(int fd, const char* s) {
  size_t n = text_length(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Everything in the open folder `dir`, then the folder's entries again until
// a pass finds nothing (removing while reading may skip entries).
void empty_folder(int dir, int depth) {
  alignas(linux_dirent64) char buf[4096];
  for (int pass = 0; pass < 64; ++pass) {
    if (lseek(dir, 0, SEEK_SET) < 0) return;
    bool any = false;
    for (;;) {
      long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long i = 0; i < n;) {
        auto* d = reinterpret_cast<linux_dirent64*>(buf + i);
        i += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        any = true;
        if (unlinkat(dir, name, 0) == 0) continue;
        if (depth >= 32) continue;
        int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        empty_folder(sub, depth + 1);
        close(sub);
        unlinkat(dir, name, AT_REMOVEDIR);
      }
    }
    if (!any) return;
  }
}

// Remove a file or a folder with what it holds; true when something was
// there.
bool remove_tree(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path) == 0 || errno == ENOENT;
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    empty_folder(dir, 0);
    close(dir);
  }
  rmdir(path);
  return true;
}

// Remove a path the command may still be writing into: first moved aside,
// so that nothing new can be made under its name.
bool remove_moved(const Entry& e) {
  struct stat st;
  if (lstat(e.path.c_str(), &st) != 0) return false;
  const bool moved = renameat2(AT_FDCWD, e.path.c_str(), AT_FDCWD, e.aside.c_str(), RENAME_NOREPLACE) == 0;
  remove_tree(moved ? e.aside.c_str() : e.path.c_str());
  return true;
}

// Take a merge back: each name it put in the folder goes, and what that
// name replaced comes back.
void unmerge(const Entry& e) {
  for (auto it = e.moved.rbegin(); it != e.moved.rend(); ++it) {
    remove_tree(it->first.c_str());
    if (!it->second.empty()) rename(it->second.c_str(), it->first.c_str());
  }
  remove_tree(e.path.c_str());
}

// Undo what the command did, newest first: what it began goes, what it
// was replacing comes back. Returns how many outputs were removed.
size_t undo(Outputs& o) {
  size_t removed = 0;
  if (!o.kept)
    for (auto it = o.entries.rbegin(); it != o.entries.rend(); ++it) {
      switch (it->kind) {
        case Kind::Begun:
        case Kind::Made:
          if (remove_moved(*it)) ++removed;
          break;
        case Kind::Staged:
          if (remove_tree(it->path.c_str())) ++removed;
          break;
        case Kind::Aside:
          remove_tree(it->final.c_str());
          if (rename(it->path.c_str(), it->final.c_str()) == 0) ++removed;
          break;
        case Kind::Merged:
          unmerge(*it);
          ++removed;
          break;
      }
    }
  o.kept = true;
  return removed;
}

volatile std::sig_atomic_t g_stopping = 0;
volatile std::sig_atomic_t g_after_end = 0;

void on_stop(int sig) {
  Outputs& o = outputs();
  const int saved = errno;
  // Only the thread that changes the record may take the stop: another
  // thread hands it on, and the stop waits there while the record changes.
  if (o.main_thread > 0 && static_cast<pid_t>(syscall(SYS_gettid)) != o.main_thread) {
    syscall(SYS_tgkill, getpid(), o.main_thread, sig);
    errno = saved;
    return;
  }
  bool orphan = sig == qor_gone_signal() || (o.qor > 0 && getppid() != o.qor);
  // The command has ended and its outcome is on its way to qor: a stop
  // then changes nothing, and the program ends as the command did.
  if ((o.kept || g_after_end) && !orphan && !g_stopping) {
    g_after_end = 1;
    errno = saved;
    return;
  }
  if (!g_stopping) {
    g_stopping = 1;
    const bool ended = o.kept;
    const size_t removed = undo(o);
    if (o.record >= 0 && !ended) put(o.record, "undone\n");
    // The kernel hangs up a stopped program whose qor is ending (its
    // process group left without a parent) before the program can see that
    // qor is gone: a short while tells that from a hang-up of a live qor.
    for (int i = 0; !orphan && sig == SIGHUP && o.qor > 0 && i < 20; ++i) {
      const struct timespec pause {0, 5000000};
      nanosleep(&pause, nullptr);
      orphan = getppid() != o.qor;
    }
    // The qor that started the program is gone: its folder goes too.
    if (orphan && !o.qor_scratch.empty()) remove_tree(o.qor_scratch.c_str());
    else if (orphan && !o.record_path.empty()) unlink(o.record_path.c_str());
    put(2, o.program.c_str());
    put(2, ": stopped by ");
    put(2, orphan             ? "the end of qor"
           : sig == SIGINT    ? "an interrupt"
           : sig == SIGTERM   ? "a termination request"
           : sig == SIGQUIT   ? "a quit request"
                              : "a hang-up");
    put(2, "; ");
    put(2, ended          ? "the command had ended\n"
           : removed > 0 ? "what the command had begun to write is removed\n"
                         : "it had written nothing\n");
  }
  // A quit leaves no core file behind.
  if (sig == SIGQUIT) {
    prctl(PR_SET_DUMPABLE, 0);
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
  }
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Move each entry of the staged folder into the older folder `m.final`.
// With a folder `m.path` to keep them in, what an entry replaces is first
// moved there, and each move is noted in `m.moved`, so that the merge can
// be taken back; without, it goes.
bool merge_folder(const std::string& staged, Entry& m) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(staged, ec)) {
    const std::string name = e.path().filename().string();
    const std::string to = (fs::path(m.final) / name).string();
    std::string kept;
    struct stat st;
    const bool there = ::lstat(to.c_str(), &st) == 0;
    if (!there || !m.path.empty()) note("moved", {to, there ? (fs::path(m.path) / name).string() : std::string()});
    if (there) {
      if (!m.path.empty()) {
        kept = (fs::path(m.path) / name).string();
        if (::rename(to.c_str(), kept.c_str()) != 0) return false;
      } else if (S_ISDIR(st.st_mode) || e.is_directory(ec)) {
        // rename replaces only a file by a file, or a folder by an empty one.
        fs::remove_all(to, ec);
      }
    }
    if (::rename(e.path().c_str(), to.c_str()) != 0) {
      const int err = errno;
      if (!kept.empty()) ::rename(kept.c_str(), to.c_str());
      errno = err;
      return false;
    }
    m.moved.emplace_back(to, kept);
  }
  if (ec) {
    errno = ec.value();
    return false;
  }
  return ::rmdir(staged.c_str()) == 0;
}

// Take the files named in `gone` out of the older folder `m.final` that a
// merge replaces, kept with what the merge replaced (or removed without a
// folder to keep them in), so that they come back with the rest.
bool take_away(const std::vector<std::string>& gone, Entry& m) {
  for (const std::string& name : gone) {
    const std::string from = (fs::path(m.final) / name).string();
    struct stat st;
    if (name.empty() || name.find('/') != std::string::npos || ::lstat(from.c_str(), &st) != 0) continue;
    bool merged = false;
    for (const auto& moved : m.moved) merged = merged || moved.first == from;
    if (merged) continue;
    if (m.path.empty()) {
      remove_tree(from.c_str());
      continue;
    }
    const std::string kept = (fs::path(m.path) / name).string();
    // Noted first, so that qor puts the file back should the program be
    // killed outright.
    note("moved", {from, kept});
    if (::rename(from.c_str(), kept.c_str()) != 0) return false;
    m.moved.emplace_back(from, kept);
  }
  return true;
}

// Keep the file `final` aside under a new hidden name before it is
// replaced: a second link where the file system has them, so that the name
// never goes missing, else moved there. Empty when it cannot be kept.
std::string keep_file(const std::string& final) { return set_aside(final, true); }

}  // namespace

void watch_interrupts(const char* program) {
  Outputs& o = outputs();
  if (o.watching) return;
  o.watching = true;
  o.program = program;
  if (const char* q = std::getenv("QOR_PID"); q && *q) o.qor = static_cast<pid_t>(std::atol(q));
  if (const char* s = std::getenv("QOR_SCRATCH"); s && *s && fs::path(s).filename().string().rfind("qor.", 0) == 0)
    o.qor_scratch = s;
  if (const char* r = std::getenv("QOR_RECORD"); r && *r) {
    o.record = ::open(r, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    // Held while the program runs, so that no later run takes the record
    // for one whose programs are gone.
    if (o.record >= 0) ::flock(o.record, LOCK_SH);
    if (o.record >= 0) o.record_path = r;
  }
  o.main_thread = static_cast<pid_t>(syscall(SYS_gettid));
  o.entries.reserve(64);
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sa.sa_flags = SA_RESTART;
  sa.sa_mask = stop_set();
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, qor_gone_signal()}) sigaction(s, &sa, nullptr);
  // A write past the file-size limit fails with EFBIG instead of killing.
  signal(SIGXFSZ, SIG_IGN);
  // The end of the qor that started the program reaches it as a signal of
  // its own; a qor already gone before this line is found by its process id.
  if (o.qor > 0) {
    prctl(PR_SET_PDEATHSIG, qor_gone_signal());
    if (getppid() != o.qor) raise(qor_gone_signal());
  }
}

bool interrupts_watched() { return outputs().watching; }

void output_begun(const std::string& path) {
  Outputs& o = outputs();
  if (!o.watching || path.empty()) return;
  const std::string full = absolute(path);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(full, ec);
  // A folder of that name is the user's: never taken (the command fails on
  // it).
  if (st.type() == fs::file_type::directory) return;
  if (st.type() == fs::file_type::not_found) {
    add({Kind::Begun, full, {}, {}, {}});
    return;
  }
  // Already written by this command (a side file named twice): nothing to keep.
  {
    Held h;
    if (noted(o, full)) return;
  }
  if (st.type() != fs::file_type::regular && st.type() != fs::file_type::directory &&
      st.type() != fs::file_type::symlink)
    return;
  // Kept aside under a name made anew, so that no planted name is ever taken.
  Held h;
  const std::string keep = set_aside(full, false);
  if (keep.empty()) return;  // the folder cannot be written: the command will find that itself
  o.entries.push_back({Kind::Aside, keep, full, {}, {}});
}

void output_made(const std::string& path) {
  if (outputs().watching && !path.empty()) add({Kind::Made, absolute(path), {}, {}, {}});
}

namespace {

std::string stage(const std::string& path, bool folder, int* fd) {
  if (path.empty()) {
    errno = ENOENT;
    return {};
  }
  const std::string full = absolute(path);
  // A file cannot replace a folder, nor a folder a file.
  struct stat old;
  if (::stat(full.c_str(), &old) == 0 && S_ISDIR(old.st_mode) != folder) {
    errno = folder ? ENOTDIR : EISDIR;
    return {};
  }
  // On record before a stop can come: a stop between making the name and
  // noting it would leave it behind.
  Held h;
  const std::string staged = make_beside(full, folder, folder ? 0777 : 0666, fd);
  if (!staged.empty()) add({Kind::Staged, staged, full, {}, {}});
  return staged;
}

}  // namespace

std::string output_stage(const std::string& path, bool folder) { return stage(path, folder, nullptr); }

std::FILE* output_open(const std::string& path, std::string& staged, const char* mode) {
  int fd = -1;
  staged = stage(path, false, &fd);
  if (staged.empty()) return nullptr;
  // Written through the descriptor that made it: opening the name again
  // with truncation would make the file system flush the whole file at
  // its close.
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    const int e = errno;
    ::close(fd);
    output_abandon(staged);
    staged.clear();
    errno = e;
  }
  return f;
}

std::string output_final_name(const std::string& staged) {
  Outputs& o = outputs();
  Held h;
  for (const Entry& e : o.entries)
    if (e.kind == Kind::Staged && e.path == staged) return e.final;
  return {};
}

std::string output_current(const std::string& path) {
  Outputs& o = outputs();
  if (path.empty()) return path;
  Held h;
  if (o.entries.empty()) return path;
  const std::string full = absolute(path);
  for (auto it = o.entries.rbegin(); it != o.entries.rend(); ++it) {
    if (it->kind != Kind::Staged) continue;
    const std::string& f = it->final;
    if (full == f) return it->path;
    if (full.size() > f.size() && full.compare(0, f.size(), f) == 0 && full[f.size()] == '/')
      return it->path + full.substr(f.size());
  }
  return path;
}

bool output_commit(const std::string& staged) { return output_commit(staged, {}); }

bool output_commit(const std::string& staged, const std::vector<std::string>& gone) {
  Outputs& o = outputs();
  Held h;
  auto it = o.entries.begin();
  while (it != o.entries.end() && !(it->kind == Kind::Staged && it->path == staged)) ++it;
  if (it == o.entries.end()) {
    errno = ENOENT;
    return false;
  }
  const std::string final = it->final;
  std::error_code ec;
  const bool existed = fs::symlink_status(final, ec).type() != fs::file_type::not_found;
  // A program that watches for stops keeps what the new output replaces
  // until the command ends, so that a stop before then still puts it back
  // (where no name can be made to keep it under, as on a full disk, it is
  // replaced all the same).
  Entry replaced{Kind::Merged, {}, final, {}, {}};
  bool ok;
  if (fs::is_directory(fs::symlink_status(staged, ec)) && fs::is_directory(fs::symlink_status(final, ec))) {
    if (o.watching) replaced.path = make_beside(final, true, 0700);
    ok = merge_folder(staged, replaced) && take_away(gone, replaced);
    if (!ok && !replaced.path.empty()) {
      const int e = errno;
      unmerge(replaced);
      errno = e;
    }
  } else {
    // A file replaced keeps its permissions.
    struct stat old;
    if (::stat(final.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(staged.c_str(), old.st_mode & 07777);
    // One already this command's own needs no keeping.
    replaced.kind = Kind::Aside;
    const bool keep = o.watching && existed && !noted(o, final);
    if (keep) replaced.path = keep_file(final);
    if (!existed) note("begun", {final});
    ok = ::rename(staged.c_str(), final.c_str()) == 0;
    if (!ok && !replaced.path.empty()) {
      const int e = errno;
      struct stat st;
      if (::lstat(final.c_str(), &st) == 0) ::unlink(replaced.path.c_str());
      else ::rename(replaced.path.c_str(), final.c_str());
      errno = e;
    }
  }
  const int e = errno;
  if (!ok) {
    remove_tree(staged.c_str());
    o.entries.erase(it);
    errno = e;
    return false;
  }
  // A new name stays begun: a stop before the command's end removes it.
  if (!existed) {
    it->kind = Kind::Begun;
    it->path = final;
    it->aside = removal_name(final);
  } else {
    o.entries.erase(it);
    if (!replaced.path.empty()) o.entries.push_back(std::move(replaced));
  }
  return true;
}

void output_abandon(const std::string& staged) {
  Outputs& o = outputs();
  Held h;
  for (auto it = o.entries.begin(); it != o.entries.end(); ++it)
    if (it->kind == Kind::Staged && it->path == staged) {
      remove_tree(staged.c_str());
      o.entries.erase(it);
      return;
    }
}

void outputs_kept() {
  Outputs& o = outputs();
  Held h;
  if (o.kept) return;
  note("kept");
  for (auto it = o.entries.rbegin(); it != o.entries.rend(); ++it) {
    if (it->kind == Kind::Staged || it->kind == Kind::Merged) {
      remove_tree(it->path.c_str());
    } else if (it->kind == Kind::Aside) {
      // Replaced: the older one goes; left without a new one: it comes back.
      std::error_code ec;
      if (fs::symlink_status(it->final, ec).type() != fs::file_type::not_found) remove_tree(it->path.c_str());
      else ::rename(it->path.c_str(), it->final.c_str());
    }
  }
  o.kept = true;
}

void outputs_discard() {
  Outputs& o = outputs();
  Held h;
  if (o.kept) return;
  undo(o);
  note("undone");
}

OutputsFinished outputs_finish(const std::string& record) {
  struct Item {
    std::string kind;
    std::vector<std::string> f;
  };
  std::vector<Item> items;
  bool ended = false, undone = false;
  std::ifstream in(record, std::ios::binary);
  std::string line;
  // A line cut short by the kill has no line break: not taken.
  while (std::getline(in, line) && !in.eof()) {
    Item it;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      const std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (it.kind.empty()) it.kind = field;
      else it.f.push_back(unescaped(field));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (it.kind == "kept") ended = true, undone = false;
    else if (it.kind == "undone") undone = true;
    else if (it.kind == "none" && it.f.size() == 1) {
      for (auto i = items.rbegin(); i != items.rend(); ++i)
        if (!i->f.empty() && i->f[0] == it.f[0]) {
          items.erase(std::next(i).base());
          break;
        }
    } else if ((it.kind == "staged" || it.kind == "begun") && it.f.size() == 1) items.push_back(std::move(it));
    else if ((it.kind == "aside" && it.f.size() == 3) || (it.kind == "moved" && it.f.size() == 2))
      items.push_back(std::move(it));
  }
  OutputsFinished done;
  done.ended = ended;
  if (undone) return done;
  struct stat st, now;
  for (auto i = items.rbegin(); i != items.rend(); ++i) {
    const std::vector<std::string>& f = i->f;
    if (i->kind == "staged" || (i->kind == "begun" && !ended)) {
      if (remove_tree(f[0].c_str())) ++done.removed;
    } else if (i->kind == "aside") {
      const std::string &keep = f[0], &final = f[1];
      if (::lstat(keep.c_str(), &st) != 0) continue;  // never moved
      if (identity(st) != f[2]) {                     // the empty name made for it
        remove_tree(keep.c_str());
        continue;
      }
      const bool replaced = ::lstat(final.c_str(), &now) == 0;
      if (replaced && identity(now) == f[2]) {
        ::unlink(keep.c_str());  // a second link: the older file never left its name
      } else if (ended && replaced) {
        remove_tree(keep.c_str());
      } else {
        if (::rename(keep.c_str(), final.c_str()) != 0) {
          remove_tree(final.c_str());
          ::rename(keep.c_str(), final.c_str());
        }
        ++done.restored;
      }
    } else if (i->kind == "moved" && !ended) {
      const std::string &to = f[0], &kept = f[1];
      if (kept.empty()) {
        if (remove_tree(to.c_str())) ++done.removed;
      } else if (::lstat(kept.c_str(), &st) == 0) {
        remove_tree(to.c_str());
        if (::rename(kept.c_str(), to.c_str()) == 0) ++done.restored;
      }
    }
  }
  return done;
}
