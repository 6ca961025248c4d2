// Cursor rows, pending changes and the large objects of the current row.
// A change of the current row, or a new row, stays pending until the
// caller moves on, inserts or closes; then it is sent as one request.
#include "dbaccess/cursors.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "dbaccess/cursor_access.h"
#include "vkbase/messages.h"

using namespace csa;

namespace {

constexpr const char* kInvalid = "Scan cursor is no longer valid.";
constexpr const char* kInsertFirst = "Warning: An Insert must be followed by a modification of data";

void nonfatal(const char* text) { nonftlC(text, 0); }
void inform(const std::string& text) { informC(text.c_str(), 0); }

// Gives nullptr while no segment is mapped and for numbers outside 0..kTableChannels-1. Functions
// that dereference the result directly rely on an earlier valid() check.
TableChannel* channel(int c) {
  Segment* seg = csa_segment();
  return seg && c >= 0 && c < kTableChannels ? &seg->tables[c] : nullptr;
}

// Also brings the client's record into step: when the segment is gone or the channel is free, the
// record is set to kClosed so that no old row state lingers.
bool valid(int c) {
  TableChannel* tc = channel(c);
  if (tc && tc->state != kFree) return true;
  if (c >= 0 && c < kTableChannels) cursor_record(c).state = kClosed;
  return false;
}

DbReply invalid() { return {-1, kInvalid}; }

// Send the pending change of the current row: update or insert.
DbReply send_row(int c, bool insert) {
  // The requests take a range of buffer rows; here it is just the current one, so current_row 3
  // gives first 3 and count 1. The record is left alone, and callers settle it themselves.
  TableChannel* tc = channel(c);
  if (insert) {
    tc->insert_first = tc->current_row;
    tc->insert_count = 1;
    return dbi_request_insert(c);
  }
  tc->update_first = tc->current_row;
  tc->update_count = 1;
  return dbi_request_update(c);
}

// Drops the mark of a pending change without sending it. The fetch state and blobs_loaded stay, so
// the place in the result set is not lost.
void settle(CursorRecord& r) {
  r.state = kOnRow;
  r.modified = 0;
}

// A pending change sent at close or rewind, with its messages.
void send_pending(int c, bool change_state) {
  // States other than kOnRow and kNewRow have nothing to send. Failures go out as messages because
  // the function returns no reply.
  CursorRecord& r = cursor_record(c);
  if (r.state == kOnRow && r.modified) {
    DbReply u = send_row(c, false);
    if (u.status < 0) {
      if (change_state) settle(r);
      nonfatal("Pending Update unsuccessful");
      inform(u.text);
    }
  } else if (r.state == kNewRow) {
    if (r.modified) {
      DbReply i = send_row(c, true);
      if (i.status < 0) {
        if (change_state) settle(r);
        nonfatal("Pending Insert unsuccessful");
        inform(i.text);
      }
    } else {
      if (change_state) settle(r);
      nonfatal(kInsertFirst);
    }
  }
}

// A file named in the row data is removed only when it is a regular file
// (not a link) in the locator's directory or in the server's own blob
// directory: a server cannot have the client delete other files.
void remove_server_file(int c, const BlobEntry& e, const std::string& file) {
  namespace fs = std::filesystem;
  // lstat does not follow a link, so a link fails the regular-file test here.
  const std::string full = blob_full_name(file);
  struct stat st;
  if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::error_code ec;
  // Resolving links and ".." in the parent makes the comparison one of real directories:
  // /a/x/../b/f counts as lying in /a/b.
  const fs::path dir = fs::weakly_canonical(fs::path(full).parent_path(), ec);
  if (ec) return;
  auto same = [&](const std::string& other) {
    // A locator path without a slash and a server that named no directory both give "", which must
    // match nothing.
    if (other.empty()) return false;
    std::error_code e2;
    fs::path o = fs::weakly_canonical(fs::path(blob_full_name(other)), e2);
    return !e2 && o == dir;
  };
  std::string located;
  blob_locator_path(e.locator, located, 1);
  const std::string located_dir = located.find('/') == std::string::npos ? "" : located.substr(0, located.rfind('/'));
  if (!same(located_dir) && !same(dbi_server_blob_directory(channel(c)->server_channel))) return;
  int removed = 0;
  blob_file_remove(file, removed);
}

}  // namespace

// Records live as long as the process and are reused by later cursors on the same channel. An
// out-of-range number gets a spare record, reset on each such call, so writes to it do not last.
CursorRecord& cursor_record(int c) {
  static std::array<CursorRecord, kTableChannels> records;
  static CursorRecord none;
  if (c < 0 || c >= kTableChannels) {
    none = CursorRecord{};
    return none;
  }
  return records[static_cast<size_t>(c)];
}

DbReply dbi_cursor_open(std::string& database, const std::string& statement) {
  const int s = csa_find_server(database);
  if (s < 0) return {-1, "No such database name"};
  // On success the status of the claim is the channel number, which becomes the cursor number
  // returned at the end.
  DbReply t = dbi_table_channel_claim();
  if (t.status < 0) return t;
  CursorRecord& r = cursor_record(t.status);
  r.blobs_loaded = 0;
  DbReply sent = dbi_send_statement(s, t.status, statement);
  if (sent.status < 0) {
    // The claimed channel has to be given back here, since the caller gets no cursor number to
    // close.
    dbi_table_channel_free(t.status);
    return {-3, sent.text};
  }
  r.state = kOpened;
  r.modified = 0;
  // Opening brings no rows; this value makes the first step request a buffer.
  r.fetch = kNothingFetched;
  return {t.status, sent.text};
}

void dbi_cursor_close(int c) {
  if (!valid(c)) return;
  // Must come before the close request and the freeing of the channel, as the change is sent
  // through that channel.
  send_pending(c, true);
  if (dbi_cursor_active(c)) dbi_request_close(c);
  dbi_table_channel_free(c);
  dbi_blob_release(c);
  CursorRecord& r = cursor_record(c);
  r.blobs_loaded = 0;
  r.state = kClosed;
  r.modified = 0;
}

DbReply dbi_cursor_first(int c) {
  if (!valid(c)) return invalid();
  // Makes the next step request a fetch with argument -1 even when rows remain in the buffer. A
  // pending change is still sent first, by next_row.
  cursor_record(c).fetch = kNothingFetched;
  return dbi_cursor_next(c);
}

namespace {
// The next row of cursor c in all the cases the common step does not cover.
[[gnu::noinline]] DbReply next_row(int c) {
  if (!valid(c)) return invalid();
  CursorRecord& r = cursor_record(c);
  TableChannel* tc = channel(c);
  // Finish with the row being left before moving. If its change fails, the step ends on the same
  // row with the change dropped, so calling again moves on instead of resending it.
  switch (r.state) {
    case kOnRow:
      if (r.modified) {
        DbReply u = send_row(c, false);
        if (u.status < 0) {
          settle(r);
          nonfatal("Update unsuccessful - fetch aborted");
          return u;
        }
      }
      break;
    case kDeleted:
      // Puts the position past a deleted last row. With 5 rows and row 4 deleted, current_row goes
      // to 5, then 6, and back to 5 below, so dbi_cursor_has_row answers 0; without this it would
      // end at 4 and the deleted row would still count.
      if ((r.fetch == kLastBuffer || r.fetch == kAtEnd) && tc->current_row >= tc->row_count - 1)
        ++tc->current_row;
      break;
    case kNewRow:
      if (r.modified) {
        DbReply i = send_row(c, true);
        if (i.status < 0) {
          settle(r);
          nonfatal("Insert unsuccessful");
          inform(i.text);
          // A failed insertion ends the step with its failure.
          return i;
        }
      } else {
        settle(r);
        nonfatal(kInsertFirst);
      }
      break;
    default: break;
  }
  // Has to run before current_row moves, because the file names are read from the row being left.
  if (r.blobs_loaded == 1) dbi_blob_release(c);  // nothing to release otherwise
  settle(r);
  if (r.fetch == kAtEnd) {
    nonfatal("End of Selected set reached");
    return {100, "End of Selected set reached"};
  }
  ++tc->current_row;
  if (tc->current_row >= tc->row_count || r.fetch == kNothingFetched) {
    if (r.fetch == kLastBuffer) {
      // Stay on the last row: with 5 rows, 4 became 5 and returns to 4. Further steps then stop at
      // the kAtEnd test above.
      --tc->current_row;
      r.fetch = kAtEnd;
      return {100, "End of Selected set reached"};
    }
    // The argument is -1 for the first fetch and 0 for those that continue.
    DbReply f = dbi_request_fetch(c, r.fetch == kNothingFetched ? -1 : 0);
    // Status 100 means no buffer follows, yet this one may still hold rows; only an empty one is
    // the end at once. Status 101 means more follow, and any other status ends the set and is
    // passed on.
    if (f.status == 100) {
      if (tc->row_count <= 0) {
        r.fetch = kAtEnd;
        return {100, "End of Selected set reached"};
      }
      r.fetch = kLastBuffer;
    } else if (f.status == 101) {
      r.fetch = kMoreRows;
    } else {
      r.fetch = kAtEnd;
      return f;
    }
    // The server's current row stands in the buffer it delivered.
    if (tc->current_row < 0 || tc->current_row >= tc->row_count) tc->current_row = 0;
  }
  return {0, ""};
}
}  // namespace

DbReply dbi_cursor_next(int c) {
  // The common step, kept short as it is taken for nearly every row: from
  // an unchanged row without loaded large objects to the next row of the
  // buffer in hand. Everything else, as that step when the buffer ends,
  // takes the full way.
  if (TableChannel* tc = channel(c); tc && tc->state != kFree) {
    CursorRecord& r = cursor_record(c);
    // With 10 rows in the buffer, the move from 8 to 9 is made here, while leaving 9 goes to
    // next_row. Loaded objects exclude this way because their files must be released first.
    if (r.state == kOnRow && !r.modified && r.blobs_loaded != 1 && (r.fetch == kMoreRows || r.fetch == kLastBuffer) &&
        tc->current_row < tc->row_count - 1) {
      ++tc->current_row;
      return {0, ""};
    }
  }
  return next_row(c);
}

DbReply dbi_cursor_delete(int c) {
  if (!valid(c)) return invalid();
  if (!dbi_cursor_updatable(c)) return {-1, "Scan cursor is Read Only.  Delete not permitted."};
  CursorRecord& r = cursor_record(c);
  // The new row was never sent, so no request is needed. Settling it first keeps the following
  // step from inserting it.
  if (r.state == kNewRow) {
    inform("An Insert followed by a Delete is a Nil Operation");
    settle(r);
    return dbi_cursor_next(c);
  }
  // Covers kOpened, kOnRow and kDeleted. A pending update is dropped, as its row is about to go.
  if (r.state >= kOpened && r.state <= kDeleted) {
    if (r.modified) inform("Warning: Modified data will not be updated");
    settle(r);
  }
  if (!dbi_cursor_has_row(c)) return {-1, "Current row is undefined.  No delete possible."};
  // Released before the request, while the current row still holds the file names.
  dbi_blob_release(c);
  TableChannel* tc = channel(c);
  tc->delete_first = tc->current_row;
  tc->delete_count = 1;
  DbReply d = dbi_request_delete(c);
  if (d.status < 0) {
    nonfatal("No delete of the current row occured");
    return d;
  }
  // Tells next_row to treat a deleted last row specially. The reply is that of the step, so 100
  // here means the delete was done and no row follows.
  r.state = kDeleted;
  return dbi_cursor_next(c);
}

DbReply dbi_cursor_new_row(int c) {
  if (!valid(c)) return invalid();
  if (!dbi_cursor_updatable(c)) return {-1, "Scan cursor is Read Only.  Insert not permitted."};
  CursorRecord& r = cursor_record(c);
  if (r.state >= kOpened && r.state <= kDeleted && r.modified) {
    DbReply u = send_row(c, false);
    // Settled whether or not the update succeeded, so it is not sent twice and
    // dbi_cursor_blank_row does not warn of discarded changes.
    settle(r);
    if (u.status < 0) {
      inform("Update unsuccessful - insert aborted");
      return u;
    }
  }
  if (r.state == kNewRow) {
    // A new row that was never touched is not sent; the call is refused and that row stays
    // current, waiting for data.
    if (!r.modified) {
      nonfatal(kInsertFirst);
      return {-1, kInsertFirst};
    }
    DbReply i = send_row(c, true);
    settle(r);
    if (i.status < 0) {
      nonfatal("Pending Insertion failed");
      inform(i.text);
      // A failed pending insertion is the result, as for an update.
      return i;
    }
  }
  DbReply b = dbi_cursor_blank_row(c);
  if (b.status < 0) {
    // Without a blank row the cursor moves on to the next row, yet the result is -1, carrying the
    // text of that step.
    settle(r);
    nonfatal("Error occured getting blank row.");
    DbReply n = dbi_cursor_next(c);
    return {-1, n.text};
  }
  // Set only after dbi_cursor_blank_row, which settles the record to kOnRow itself.
  r.state = kNewRow;
  r.modified = 0;
  return {0, ""};
}

DbReply dbi_cursor_flush(int c) {
  if (!valid(c)) return invalid();
  if (!dbi_cursor_updatable(c)) return {0, ""};
  CursorRecord& r = cursor_record(c);
  // Only updates are flushed; a new row stays pending until a step, another new row, a rewind or a
  // close.
  if (r.state == kNewRow) return {0, ""};
  if (r.state >= kOpened && r.state <= kDeleted && r.modified) {
    DbReply u = send_row(c, false);
    settle(r);
    if (u.status < 0) {
      inform("Update unsuccessful - insert aborted");
      return u;
    }
    return {0, ""};
  }
  settle(r);
  return {0, ""};
}

DbReply dbi_cursor_rewind(int c) {
  if (!valid(c)) return invalid();
  CursorRecord& r = cursor_record(c);
  if (r.state == kOpened) return {0, ""};
  // Sent before the close request. The state needs no settling here because it is reset below in
  // any case.
  send_pending(c, false);
  DbReply last{0, ""};
  if (dbi_cursor_active(c)) last = dbi_request_close(c);
  // The channel is kept, so the next step fetches from the start again without a new
  // dbi_cursor_open.
  r.state = kOpened;
  r.modified = 0;
  r.fetch = kNothingFetched;
  return last;
}

DbReply dbi_cursor_blank_row(int c) {
  if (!valid(c)) return invalid();
  CursorRecord& r = cursor_record(c);
  if (r.state == kOpened) return {0, ""};
  if (r.state == kOnRow && r.modified) inform("Warning: Modifications to current row discarded.");
  if (r.state == kNewRow && r.modified) inform("Warning: Modifications to inserted row discarded.");
  if (!dbi_cursor_active(c)) return {-1, "Cursor is not open"};
  // The loop below overwrites the file names in this row, so their files must be released first.
  dbi_blob_release(c);
  const int row = channel(c)->current_row;
  const int n = dbcursor::descriptor_count(c);
  for (int k = 0; k < n; ++k) {
    dbcursor::ColumnView col;
    if (!dbcursor::column(c, k, col)) continue;
    char* v = dbcursor::value(col, row);
    if (!v) continue;
    const double zero = 0;
    const int32_t izero = 0;
    switch (col.type) {
      // Clears at most 8 bytes and no more than the column's stride: a stride of 4 clears 4.
      case kDate: std::memset(v, 0, std::min(col.stride, 8)); break;
      case kMoney: case kDecimal: case kZoned: case kSmallFloat: case kDouble: std::memcpy(v, &zero, 8); break;
      case kSmallInt: case kInteger: case kTinyInt: std::memcpy(v, &izero, 4); break;
      default:
        if (is_text_type(col.type)) dbcursor::set_text(col, row, " ");
        else inform("Bad data type");
    }
    // Marks the column as holding no value; the large-object code reads a file name only where the
    // indicator is 0.
    dbcursor::set_indicator(col, row, -1);
  }
  settle(r);
  return {0, ""};
}

// This mark is what makes a change pending: without it a changed row is not updated and a new row
// is not inserted.
void dbi_cursor_touch(int c) {
  if (valid(c)) cursor_record(c).modified = 1;
}

int dbi_cursor_has_row(int c) {
  if (!valid(c)) return 0;
  // A new row counts whatever the buffer holds.
  if (cursor_record(c).state == kNewRow) return 1;
  TableChannel* tc = channel(c);
  return tc->row_count > 0 && tc->current_row < tc->row_count ? 1 : 0;
}

int dbi_cursor_row_available(int c) {
  if (!valid(c)) return 0;
  const CursorRecord& r = cursor_record(c);
  // Judged by the fetch state and not by the buffer, so it answers 1 right after opening, when
  // dbi_cursor_has_row may still answer 0.
  return r.fetch == kAtEnd && r.state != kNewRow ? 0 : 1;
}

int dbi_cursor_active(int c) {
  if (!valid(c)) return 0;
  const int s = cursor_record(c).state;
  // A cursor that is opened but not yet stepped is not active, so close and rewind send no close
  // request for it.
  return s != kOpened && s != kClosed ? 1 : 0;
}

int dbi_cursor_valid(int c) { return valid(c) ? 1 : 0; }

int dbi_cursor_updatable(int c) {
  TableChannel* tc = channel(c);
  return tc && tc->read_write == 1 ? 1 : 0;
}

DbReply dbi_blob_load(int c) {
  CursorRecord& r = cursor_record(c);
  // Makes the next step take the full way through next_row, which releases the files.
  r.blobs_loaded = 1;
  if (!valid(c)) return invalid();
  if (r.state == kNewRow) return {0, ""};
  BlobAreaHeader* h = dbcursor::blob_area(c);
  // State 0 means not loaded for this row, so repeated calls send one request. An area managed by
  // the caller is left alone.
  if (h && h->caller_managed == 0 && h->state == 0) {
    DbReply l = dbi_request_blobs(c);
    if (l.status != 0 && l.status != 100) return l;
    // The area is looked up again after the request instead of trusting the earlier pointer.
    if ((h = dbcursor::blob_area(c))) h->state = 1;
  }
  return {0, ""};
}

DbReply dbi_blob_release(int c) {
  CursorRecord& r = cursor_record(c);
  if (r.blobs_loaded != 1) return {0, ""};
  BlobAreaHeader* h = dbcursor::blob_area(c);
  if (!h || h->caller_managed != 0) return {0, ""};
  if (h->state != 0) {
    const int row = channel(c)->current_row;
    for (int k = 0; k < h->entries; ++k) {
      BlobEntry* e = dbcursor::blob_entry(c, k);
      dbcursor::ColumnView col;
      // Entries with a flag other than 0, such as those set by dbi_blob_set_file, name the
      // caller's files and are not removed.
      if (!e || e->flag != 0 || !dbcursor::column(c, e->column, col)) continue;
      if (dbcursor::indicator(col, row) != 0) continue;
      const std::string file = dbcursor::text_value(col, row);
      if (!file.empty()) remove_server_file(c, *e, file);
    }
    // Lets the next load request the objects again, and keeps a second release from going through
    // the files again.
    h->state = 0;
  }
  return {0, ""};
}

DbReply dbi_blob_set_file(int c, int column, int row, const char* file) {
  if (!valid(c)) return invalid();
  BlobAreaHeader* h = dbcursor::blob_area(c);
  // Loading first brings in the server's file name, so the file being replaced can be removed
  // below.
  if (h && h->state == 0) {
    DbReply l = dbi_blob_load(c);
    if (l.status != 0 && l.status != 100) return l;
  }
  if (!file) return {-1, "Invalid blob data pointer."};
  BlobEntry* e = dbcursor::blob_entry_of_column(c, column);
  dbcursor::ColumnView col;
  if (!e || !dbcursor::column(c, column, col) || !(h = dbcursor::blob_area(c))) return {0, ""};
  if (e->flag == 0 && dbcursor::indicator(col, row) == 0) {
    const std::string old = dbcursor::text_value(col, row);
    // The old file goes only if the server supplied it and the new name differs; setting the same
    // name again must not delete the file in use.
    if (!old.empty() && old != file) remove_server_file(c, *e, old);
  }
  dbcursor::set_text(col, row, file);
  dbcursor::set_indicator(col, row, 0);
  // State 2 keeps dbi_blob_load from requesting the objects again, and flag 2 keeps
  // dbi_blob_release from deleting the caller's file.
  h->state = 2;
  e->flag = 2;
  return {0, ""};
}
