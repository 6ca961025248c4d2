// Table channels of the shared segment: claiming and freeing them, sending
// statements and relaying the row requests, and the text helpers of the
// database interface (case folding outside quotes, blanks, SQL literals).
#include <cctype>
#include <cstring>

#include "dbaccess/dbaccess.h"
#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

using namespace csa;

namespace {

bool valid_table(int t) { return t >= 0 && t < kTableChannels; }

// CsaCall receives only the server channel and the request code, so the table channel is selected
// in the segment first. The server channel is the one dbi_send_statement stored, so a statement
// must have gone out on this channel before any row request.
DbReply relay(int t, int code) {
  Segment* seg = csa_segment();
  if (!seg || !valid_table(t)) return {-1, "There are no table channels available"};
  seg->table_channel = t;
  return CsaCall(seg->tables[t].server_channel, code);
}

// Taking an unsigned char keeps bytes of 0x80 and above valid as arguments to isalpha.
bool is_letter(unsigned char c) { return std::isalpha(c) != 0; }

// Multibyte code sets take a non-letter byte as the first of two.
bool lead_byte(unsigned char c, int codeset) {
  if (codeset != 12 && codeset != 13 && codeset != 22) return false;
  if (is_letter(c)) return false;
  if (codeset == 22) return (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEA);
  return true;
}

}  // namespace

// Returns the lowest free index but does not mark it. The channel stays free until
// dbi_send_statement makes it active, so a second claim before that gives the same index.
DbReply dbi_table_channel_claim() {
  Segment* seg = csa_segment();
  if (seg)
    for (int t = 0; t < kTableChannels; ++t)
      if (seg->tables[t].state == kFree) return {t, ""};
  return {-1, "There are no table channels available"};
}

void dbi_table_channel_free(int t) {
  Segment* seg = csa_segment();
  if (seg && valid_table(t)) seg->tables[t].state = kFree;
}

DbReply dbi_send_statement(int s, int t, const std::string& text) {
  Segment* seg = csa_segment();
  if (!seg || !valid_table(t)) return {-1, "There are no table channels available"};
  TableChannel& tc = seg->tables[t];
  // The text must be shorter than the buffer, because the copy below also writes the terminating
  // zero. Refusing here leaves the channel and the segment's selection unchanged.
  if (text.size() >= sizeof tc.statement) return {-1, "Statement too long for a table channel"};
  seg->table_channel = t;
  std::memcpy(tc.statement, text.c_str(), text.size() + 1);
  // State and server channel are set before the call, so the cleanup after a dropped reply also
  // covers this channel.
  tc.state = kActive;
  tc.server_channel = s;
  DbReply r = CsaCall(s, kStatement);
  if (r.status == kDropped) {
    // The server dropped its open cursors: their channels are free again.
    int freed = 0;
    for (TableChannel& c : seg->tables) {
      if (c.server_channel == s && c.state == kActive) {
        c.state = kFree;
        ++freed;
      }
    }
    // The channel of this statement can itself be one of those freed, so the message is shown only
    // when more than one was. The status then becomes 0, and the caller sees no error.
    if (freed > 1) nonftlC(r.text.c_str(), 0);
    r.status = 0;
  }
  return r;
}

DbReply dbi_request_fetch(int t, int fetch_argument) {
  Segment* seg = csa_segment();
  // The argument is stored before either path runs. Only argument 0 may be answered from the ring;
  // otherwise, or when the ring has no reply, the request goes to the server.
  if (seg && valid_table(t)) seg->tables[t].fetch = fetch_argument;
  // The next buffer, when the server has read it ahead into its ring.
  if (DbReply r; fetch_argument == 0 && csa_ring_fetch(t, r)) return r;
  return relay(t, kFetch);
}
DbReply dbi_request_update(int t) { return relay(t, kUpdate); }
DbReply dbi_request_insert(int t) { return relay(t, kInsert); }
DbReply dbi_request_delete(int t) { return relay(t, kDelete); }
DbReply dbi_request_close(int t) { return relay(t, kCloseCursor); }
DbReply dbi_request_blobs(int t) { return relay(t, kLoadBlobs); }

// Folds in place and leaves quoted text alone: NAME='It''S' becomes name='It''S'.
void dbi_fold_lower(char* text) {
  const int codeset = ceucchk();
  bool in_single = false, in_double = false;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); p && *p; ++p) {
    if (*p == '\'' && !in_double) {
      // A doubled quote is stepped over as a pair, so neither an escaped quote nor an empty
      // literal changes the quoting state.
      if (p[1] == '\'') ++p;
      else in_single = !in_single;
    } else if (*p == '"' && !in_single) {
      if (p[1] == '"') ++p;
      else in_double = !in_double;
    } else if (!in_single && !in_double) {
      // The second byte of a pair may have the value of a letter and must not be folded, so it is
      // skipped. Testing p[1] keeps the loop from stepping past the terminator.
      if (is_letter(*p)) *p = static_cast<unsigned char>(std::tolower(*p));
      else if (lead_byte(*p, codeset) && p[1]) ++p;
    }
  }
}

void dbi_fold_lower(std::string& text) {
  if (!text.empty()) dbi_fold_lower(text.data());
}

// Quotes have no effect here, unlike in dbi_fold_lower: quoted text is raised too.
void dbi_fold_upper(char* text) {
  const int codeset = ceucchk();
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); p && *p; ++p) {
    if (is_letter(*p)) *p = static_cast<unsigned char>(std::toupper(*p));
    else if (lead_byte(*p, codeset) && p[1]) ++p;
  }
}

const char* dbi_skip_blanks(const char* text) {
  while (text && (*text == ' ' || *text == '\t')) ++text;
  return text;
}

// Removes blanks but not tabs; an all-blank text becomes empty. The pointer must not be null.
void dbi_trim_right(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// Quotes only text that starts with a blank or contains a single quote, so O'Brien becomes
// 'O''Brien' and Smith stays as it is.
bool dbi_quote_literal(std::string& text) {
  if (!(text.starts_with(' ') || text.find('\'') != std::string::npos)) return true;
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  q += '\'';
  // The limit counts the added quotes. It is tested before the assignment, so on false the text is
  // unchanged.
  if (q.size() > 1023) return false;
  text = q;
  return true;
}

// The buffer must have room for the quoted form, up to 1023 characters and the terminator, since
// no length is passed in.
void dbi_quote_literal(char* text) {
  std::string t = text;
  if (dbi_quote_literal(t)) std::memcpy(text, t.c_str(), t.size() + 1);
}

// A quoted form longer than the field is dropped, and the field keeps its old content.
void dbi_quote_literal_field(char* text, int length) {
  std::string t = f772c(text, length);
  if (dbi_quote_literal(t) && t.size() <= static_cast<size_t>(length)) c2f77(t, text, length);
}
