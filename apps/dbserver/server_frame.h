// Request loop shared by the database server programs: attach to the
// owner's segment and semaphores, wait for requests on the own server
// channel, hand each to the database backend and answer it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbaccess/row_ring.h"
#include "dbaccess/segment.h"

namespace dbserver {

struct Answer {
  int status = 0;
  std::string text;
  bool exit_after = false;  // end the process once the answer is out
  bool raw = false;         // the backend wrote the reply record itself
};

// The row ring of a server started with one (dbaccess/row_ring.h): the
// mapping and the pipe by which the server wakes a client that sleeps.
struct RingLink {
  csa::RowRing* ring = nullptr;
  int wake_fd = -1;
  explicit operator bool() const { return ring != nullptr; }
  // Wakes the client when it sleeps on the pipe: for anything, or (with
  // `published`) when that many buffers are what it waits for.
  void wake_client(uint32_t published = csa::kAnswerWait) const;
  // Sleeps up to `ms` until the client has taken `want` buffers or a
  // request has come; false when the time ran out first.
  bool wait_taken(uint32_t want, const std::function<bool()>& request_waiting, long ms) const;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Request 0: the argument lines of the connection.
  virtual Answer connect(const std::vector<std::string>& lines) = 0;
  // Request 1: end the connection (the frame exits after answering).
  virtual Answer disconnect() = 0;
  // Request 2: a statement on table channel `t` (its text is terminated).
  virtual Answer statement(csa::Segment& seg, int t) = 0;
  // Request 7: close the statement's cursor.
  virtual Answer close_cursor(csa::Segment& seg, int t) = 0;
  // Requests 3..6 and 8; the default refuses them.
  virtual Answer other(csa::Segment& seg, int code, int t);
  // The owner went away: end without a client (roll back).
  virtual void abandon() = 0;
  // Called once an answer is out, before the next request is waited for:
  // work the backend does while the client reads the answer (the next
  // rows of a cursor), to be left off soon once `request_waiting` says a
  // request has come. It must not touch the segment.
  virtual void ahead(const std::function<bool()>& request_waiting) { (void)request_waiting; }
  // The row ring, when the server was started with one: the backend may
  // put the buffers it reads ahead there.
  virtual void use_ring(const RingLink& ring) { (void)ring; }
  // Called before every request is served: the buffers the client took
  // from the ring count as fetched, the ring is emptied and the rest stays
  // read ahead.
  virtual void settle() {}
  // Non-zero while reading ahead waits for the client to take buffers from
  // a full ring: the count of buffers taken to wait for.
  virtual uint32_t taken_wanted() const { return 0; }
};

// Run the server for the command line "PROGRAM CHANNEL OWNERID"; the
// process's exit status. Interrupts and hangups of the terminal are left to
// the owner (the server ends when the owner does, removing the owner's
// segment and semaphores if the owner could not); a termination signal
// removes the server's own empty directory before it ends.
int run(int argc, char** argv, Backend& backend);
// The directory a termination signal removes ("" for none, and no files).
void remove_when_terminated(const std::string& dir);
// A file in it the signal removes first (of the first 64 given), or no
// longer (`removed`).
void file_removed_when_terminated(const std::string& file, bool removed);

// Helpers for backends.
std::string trim(const std::string& s);
std::string lower(std::string s);
// Split the argument text into lines (the last newline ends no line).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace dbserver
