// fake_dbserver CHANNEL OWNERID: a scripted server for the fault cases of
// the database layer. Argument line 1 says how it answers statements
// (request 2); connect, disconnect and close cursor are answered normally.
//   ok           status 0
//   drop         status 999, "Server dropped all open cursors"
//   silent-exit  ends with exit code 3 without answering
//   answer-exit  answers 0, then ends with exit code 0
//   bad-text     a reply text that fills its field without an end
//   bad-pointers status 0 with the table channel's pointers outside the segment
//   hang         never answers anything again
//   fetch-dies   answers statements with 0; a fetch (request 3) begins its
//                reply and the server is killed before it is released
// Line 2 "refuse" makes the connect fail with -7 "Connection refused".
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dbserver/server_frame.h"
#include "support/tool_usage.h"

namespace {

using dbserver::Answer;

class FakeBackend : public dbserver::Backend {
 public:
  Answer connect(const std::vector<std::string>& lines) override {
    mode_ = lines.empty() ? "ok" : dbserver::trim(lines[0]);
    if (lines.size() > 1 && dbserver::trim(lines[1]) == "refuse") return {-7, "Connection refused"};
    return {0, "fake server in mode " + mode_};
  }
  Answer disconnect() override { return {0, "Disconnected"}; }
  Answer statement(csa::Segment& seg, int t) override {
    if (mode_ == "drop") return {csa::kDropped, "Server dropped all open cursors"};
    if (mode_ == "silent-exit") std::_Exit(3);
    if (mode_ == "hang")
      for (;;) pause();
    if (mode_ == "answer-exit") return {0, "", true};
    if (mode_ == "bad-text") {
      seg.reply.status = 0;
      std::memset(seg.reply.text, 'x', sizeof seg.reply.text);
      return {0, "", false, true};
    }
    if (mode_ == "bad-pointers") {
      csa::TableChannel& tc = seg.tables[t];
      tc.columns = static_cast<uint32_t>(csa::kSegmentSize - 4);
      tc.blobs = 0xFFFFFFF0u;
      tc.parameters = static_cast<uint32_t>(csa::kSegmentSize);
      tc.insert_columns = static_cast<uint32_t>(csa::kSegmentSize + 100);
    }
    return {0, ""};
  }
  Answer close_cursor(csa::Segment&, int) override { return {0, ""}; }
  Answer other(csa::Segment& seg, int code, int t) override {
    if (mode_ == "fetch-dies" && code == csa::kFetch) {
      seg.reply.status = 101;
      std::strcpy(seg.reply.text, "half an answer");
      raise(SIGKILL);
    }
    return Backend::other(seg, code, t);
  }
  void abandon() override {}

 private:
  std::string mode_ = "ok";
};

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv,
                   "usage: fake_dbserver CHANNEL OWNERID\n"
                   "  serves the scripted fake database over the shared segment of process OWNERID\n");
  FakeBackend backend;
  return dbserver::run(argc, argv, backend);
}
