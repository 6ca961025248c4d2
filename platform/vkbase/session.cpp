// Session-state parts of the base library: message settings, workspace,
// projection, log and code page, in the word file.
#include "vkbase/session.h"

#include <cstdint>
#include <vector>

#include "vkbase/files.h"
#include "vkbase/macro.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"

namespace {
// The message part is 6 numbers and a 32-word name, the log part 1 number and a 32-word name; a
// field added to a send routine must change its count here too.
constexpr int kMesWords = 38;
constexpr int kPrjWords = 2;
constexpr int kLogWords = 33;
constexpr int kCpgWords = 1;
constexpr int kMaxWorkspace = 1023;
}  // namespace

SessionState& session_state() {
  static SessionState s;
  return s;
}

void MESSND(int& status) {
  const MessageSettings& m = message_settings();
  // The order of these six words is the layout MESRCV reads back by index, so both must change
  // together.
  std::vector<int32_t> w{m.inform_on, m.warn_on, m.error_on, m.watch_unit, m.nonfatal_count, m.error_count};
  words_put_field(w, m.watch_name, 32);
  word_part_send(w, status);
}

void MESRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, kMesWords, kMesWords, status);
  // Settings are touched only after a good receive, so a failed one leaves them as they were.
  if (status != 0) return;
  MessageSettings& m = message_settings();
  m.inform_on = w[0];
  m.warn_on = w[1];
  m.error_on = w[2];
  m.watch_unit = w[3];
  m.nonfatal_count = w[4];
  m.error_count = w[5];
  m.watch_name = words_get_field(&w[6], 32);
}

void WRKSND(int& status) {
  char dir[kMaxWorkspace + 1];
  DGET(dir, kMaxWorkspace);
  std::string name = f772c(dir, kMaxWorkspace);
  std::vector<int32_t> w{static_cast<int32_t>(name.size())};
  // One word holds the character count and size/4 + 1 words hold the text: 10 characters take 1 +
  // 2 + 1 = 4 words. A length that divides by 4 still gets the extra word, and WRKRCV expects
  // exactly this size.
  w.resize(1 + name.size() / 4 + 1);
  CHRSTR(name.data(), static_cast<int>(name.size()), &w[1]);
  word_part_send(w, status);
}

void WRKRCV(int& status) {
  std::vector<int32_t> w;
  // The limits are 2 words for an empty name and 1 + 255 + 1 = 257 for one of 1023 characters.
  word_part_receive(w, 2, 1 + kMaxWorkspace / 4 + 1, status);
  if (status != 0) return;
  int n = w[0];
  // The count comes from the word file, so it must agree with the part's size before it is used to
  // unpack: a count of 10 needs 4 words. The range is tested first, so a negative count never
  // reaches the size comparison.
  if (n < 0 || n > kMaxWorkspace || static_cast<size_t>(n / 4 + 2) != w.size()) {
    status = -1;
    return;
  }
  // The string is given its full length first because STRCH writes straight into its storage.
  std::string name(static_cast<size_t>(n), ' ');
  STRCH(&w[1], n, name.data(), n);
  session_state().workspace = name;
}

void PRJSND(int& status) {
  std::vector<int32_t> w{PRJ_GET_CMD1(), 0};
  word_part_send(w, status);
}

void PRJRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, kPrjWords, kPrjWords, status);
  // A side other than 1 or 2 is ignored: the current projection stays and status is still 0.
  if (status == 0 && (w[0] == 1 || w[0] == 2)) PRJ_SET_CMD1(w[0]);
}

void LOGSND(const int&, int& status) {
  std::vector<int32_t> w{session_state().log_on};
  words_put_field(w, session_state().log_name, 32);
  word_part_send(w, status);
}

void LOGRCV(const int&, int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, kLogWords, kLogWords, status);
  if (status != 0) return;
  session_state().log_on = w[0];
  session_state().log_name = words_get_field(&w[1], 32);
}

void CPGSND(int& status) {
  std::vector<int32_t> w{session_state().codepage};
  word_part_send(w, status);
}

void CPGRCV(int& status) {
  std::vector<int32_t> w;
  word_part_receive(w, kCpgWords, kCpgWords, status);
  if (status == 0) session_state().codepage = w[0];
}
