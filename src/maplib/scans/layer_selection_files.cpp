// Selection files holding library-layer selections: the channel sets as
// header and key-list record pairs ahead of a deleted marker record, the
// classic sets and the group-by rules after it; written in one call or
// layer by layer, read back replacing, keeping or combining channels, and
// listed.
#include "maplib/scans/layer_selection_files.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/group_rules.h"
#include "maplib/core/key_lists.h"
#include "maplib/scans/layer_scan.h"
#include "maplib/core/libraries.h"
#include "maplib/library/mirren.h"
#include "maplib/library/selection.h"
#include "maplib/scans/selection_channels.h"
#include "maplib/library/selection_forms.h"
#include "vkbase/feature_classes.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/text.h"

namespace {

// The key fills words 0 to 31, the three integers words 32 to 34 and the subclass words 35 to 38,
// so word 39 is written as zero.
constexpr int kHeaderWords = 40;
constexpr int kKeyWords = 32;  // 128 bytes of layer key
// Class, count and state must stay adjacent and in this run of three: a single SWI4TN or SWI4FN
// call of length 3, starting at kClass, converts them together.
constexpr int kClass = 32, kCount = 33, kState = 34, kSubclass = 35;
constexpr int kSubWords = 4;  // 16 bytes of subclass
constexpr size_t kPendingStep = 20;
using Header = std::array<int32_t, kHeaderWords>;

bool messages_on() { return valselC(5) != 0; }

void routine(const char* name) { MESRTN(name, static_cast<int>(std::strlen(name))); }

// A message under the selection messages switch, with a text argument.
void say(const char* text, const std::string& arg, void (*issue)(const char*, int) = nonftlC,
         const char* name = nullptr) {
  if (!messages_on()) return;
  if (name) routine(name);
  meschrC(arg.c_str(), 0);
  issue(text, 0);
}

// The arguments fill the text in the order they are queued, so the count becomes %1% and the file
// name %2%.
void say_count(const char* text, int count, const std::string& file) {
  if (!messages_on()) return;
  mesintC(count);
  meschrC(file.c_str(), 0);
  informC(text, 0);
}

void unchanged(const char* text, const std::string& file) {
  say(text, file);
  if (messages_on()) informC("No selection sets read. Current selected sets unchanged", 0);
}

// Pack text into `words` words, blank-padded.
void pack(const std::string& text, int words, int32_t* out) {
  // Text longer than the field is cut here, so a key is stored with at most 128 bytes and a
  // subclass with at most 16.
  std::string field = text.substr(0, static_cast<size_t>(words) * 4);
  field.resize(static_cast<size_t>(words) * 4, ' ');
  // The spare word takes whatever CHRSTR may put just past the field; copying back only `words`
  // words keeps it out of the header word that follows `out`.
  std::vector<int32_t> packed(static_cast<size_t>(words) + 1);
  CHRSTR(field.data(), words * 4, packed.data());
  std::memcpy(out, packed.data(), static_cast<size_t>(words) * 4);
}

// Strips the blanks that pack added. A field of blanks only gives an empty string, so an empty
// subclass survives the round trip.
std::string unpack(const int32_t* words, int count) {
  std::string s(static_cast<size_t>(count) * 4, ' ');
  STRCH(words, count * 4, s.data(), count * 4);
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

// Whether a channel's keys are stored (a list of keys, or of keys left out).
bool keys_stored(int count) { return count > 0 || count < -1; }

// The header at a record, integers native; false when it cannot be read.
bool read_header(int file, int record, Header& h) {
  int n = 0, st = 0;
  // Cleared first, so words that a short record does not fill read as zero instead of being
  // undefined.
  h.fill(0);
  VREADR(file, record, h.data(), kHeaderWords, n, st);
  // A deleted record fails here too, and that is how the marker ends the library part for
  // S_LSL_ReadR and lsllstC.
  if (st != 0 || n <= 0) return false;
  SWI4TN(file, &h[kClass], 3);
  return true;
}

// The key list of a set read back, or negative.
int read_keys(int file, int record, int count) {
  // The count is a code: positive for that many listed keys, 0 for none, -1 for every key, and
  // below -1 for every key but some. A count of -4 means three keys are left out.
  if (keys_stored(count)) {
    int list = KEYLIST_ReadR(file, record + 1);
    // The record holds the keys left out, so the list is inverted to stand for the selected ones.
    if (list >= 0 && count < -1) KEYLIST_Inverse(list);
    return list;
  }
  // Nothing was stored for counts 0 and -1; the list is rebuilt from the code alone, empty or as
  // the universe.
  int list = KEYLIST_Create();
  if (list >= 0 && count == -1) KEYLIST_Universe(list);
  return list;
}

// Takes over `list`: the channel holds it on success, and it is destroyed here on failure, so
// callers must not release it in either case.
int new_channel(const std::string& key, int cls, const std::string& sub, int state, int list, int count) {
  int ch = S_LSL_Create(key.c_str(), cls, sub.c_str(), state, list);
  if (ch < 0) {
    KEYLIST_Destroy(list);
    return -2;
  }
  lsl_record(ch)->count = count;
  return ch;
}

// Combine a channel with the file's set (options 3 to 6).
int combine(int ch, int file, int record, int option, int count) {
  lsl_channel& c = *lsl_record(ch);
  // Copied because a channel is added below; after that the record is looked up again instead of
  // going on with `c`.
  const std::string key = c.key, sub = c.subclass;
  const int cls = c.cls, state = c.state;
  // Read before the current state is switched, so a failure can return with nothing to restore.
  int list = read_keys(file, record, count);
  if (list < 0) return -2;
  const int before = valselC(4);
  // The lsljoin functions take their first operand from the current state. Making the channel's
  // own state current, and naming it as the output too, puts the result back into this channel.
  selstaC(state);
  // The file's set becomes a temporary channel under the reader state, since the joins find their
  // operands by state. It is destroyed once the join is done.
  int temp = new_channel(key, cls, sub, LSL_READER_STATE, list, count);
  int r = temp < 0 ? -2 : 0;
  if (r == 0) {
    const char* k = key.c_str();
    const char* s = sub.c_str();
    switch (option) {
      case 3: r = lsljoin_andC(k, cls, s, LSL_READER_STATE, state); break;
      case 4: r = lsljoin_orC(k, cls, s, LSL_READER_STATE, state); break;
      case 5: r = lsljoin_xorC(k, cls, s, LSL_READER_STATE, state); break;
      default: r = lsljoin_diffC(k, cls, s, LSL_READER_STATE, state); break;
    }
    S_LSL_Destroy(temp);
    const lsl_channel* now = lsl_record(ch);
    // Union and symmetric difference can bring in keys from outside the reference copy, so the
    // result is cut back to it. With reference {1,2,3}, channel {1,2} and file {3,4}, the union
    // {1,2,3,4} ends as {1,2,3}. The other two options only take keys away.
    if (r == 0 && (option == 4 || option == 5) && now && now->reference >= 0)
      r = lsljoin_andC(k, cls, s, LSL_REFERENCE_STATE, state);
  }
  selstaC(before);
  return r == 0 ? ch : -2;
}

// The channel to save for a layer name under a state.
enum class Found { Error, Channel, Classic, Missing };
// The default, Classic without a channel, is the answer for a name that does not lead to a
// selection channel.
struct Resolved {
  Found what = Found::Classic;
  int channel = -1;
};

Resolved resolve(const char* name, int cls, const char* subclass, int state) {
  Resolved r;
  std::string key;
  if (cls > 0) {
    int slot = 0;
    char db[33], lib[33], layer[33];
    int p = libprsC(name, &slot, db, lib, layer, 0);
    if (p < 0) return {Found::Error, -1};
    // Without a database the layer has no channel key, so it is left to the classic writer.
    if (p == 2 || !db[0]) return r;
    key = lsl_lower(std::string(db) + "." + lib + "." + layer);
  } else {
    key = lsl_table_key(name);
    // The table is opened only to test that it can be, and closed at once; one that does not open
    // counts as classic.
    int lock = 0, index = key.empty() ? -1 : lslmtopenC(key.c_str(), 1, &lock);
    if (index <= 0) return r;
    lslmtcloseC(index, lock);
  }
  r.channel = S_LSL_Find(key.c_str(), cls, subclass, state);
  // The layer is of the channel kind but has no set under this state, which callers treat as
  // nothing to write, not as an error.
  if (r.channel < 0) return {Found::Missing, -1};
  const lsl_channel& c = *lsl_record(r.channel);
  // The same test as saved_channel; the two must agree, or the one-layer and the whole-file writes
  // would sort a channel differently.
  r.what = c.cross_tile || c.cls == 0 ? Found::Channel : Found::Classic;
  return r;
}

bool saved_channel(const lsl_channel& c) { return c.cross_tile || c.cls == 0; }

// Write every saved channel (of one state with `only_state`) at the next
// odd records; false on a failed write.
bool write_channels(int file, int& record, int& sets, bool only_state, int state) {
  for (int i = 0; i < lsl_channel_slots(); ++i) {
    const lsl_channel* c = lsl_record(i);
    if (!c || !saved_channel(*c) || c->state == LSL_REFERENCE_STATE) continue;
    if (only_state && c->state != state) continue;
    // `record` starts at -1 and steps before each write, so the pairs begin at records 1, 3, 5 and
    // so on.
    record += 2;
    if (S_LSL_WriteR(file, record, i) != 0) return false;
    ++sets;
  }
  return true;
}

// The pending classic entries of an incremental write.
struct PendingEntry {
  // Classic entries must follow the marker, and the marker must follow the last library pair, so
  // they wait here until lslwtl_closeC.
  std::string name, subclass;
  int cls = 0, state = 0;
};
struct Writer {
  // 0 means that no incremental write is open; the write and close calls test it.
  int file = 0;
  // First record of the last pair written; -1 makes the first step of two land on record 1.
  int record = -1;
  std::string name;
  std::vector<PendingEntry> pending;
};
Writer& writer() {
  // One writer is shared by the open, write and close calls, so only one incremental write can be
  // under way at a time.
  static Writer w;
  return w;
}

// One line of the listing of a set: selected and total as the count text
// shows them.
bool list_line(const std::string& key, int cls, const std::string& sub, int count) {
  int selected = count, total = -1;
  // Every key selected is shown as 0 of 0. Below -1 the code is shifted by one, so -4 is passed as
  // -3, the negated number of keys left out. The total otherwise stays -1.
  if (count == -1) selected = 0, total = 0;
  else if (count < -1) selected = count + 1;
  char text[256];
  selmsgTextC(key.c_str(), cls, sub.c_str(), selected, total, text);
  // False means the listing should stop, as the write of the line did not return 0.
  return p23wrtC(text) == 0;
}

using ClassicReader = int (*)(int file, int option, int from, int to, int record);

int read_any(const char* file, int option, bool filter, int from, int to, ClassicReader classic) {
  const std::string name = file ? file : "";
  int f = 0, recsize = 0, kind = 0, st = 0;
  VOPEN(f, name.data(), static_cast<int>(name.size()), 1, recsize, kind, st);
  if (st != 0) {
    unchanged("Unable to open selection file %1%.", name);
    return -1;
  }
  int result = 0;
  // The record-size word tells the forms apart: this value has library pairs first, 0 is refused,
  // and others are read as classic from record 1.
  if (recsize == LSL_FILE_FORM) {
    int cleared = 0;
    if (option == 0)
      cleared = lslclrC(0, "", 0, "", 0);
    else if (option == 10 && !filter)
      cleared = lslclrC(4, "", 0, "", 0);
    // Once the clearing is done, option 10 reads like option 0. S_LSL_ReadR accepts only 0 to 6
    // and would raise a fatal message for 10.
    if (option == 10) option = 0;
    if (cleared < 0) {
      VCLOSE(f);
      return -1;
    }
    int record = 1, sets = 0;
    for (;; record += 2) {
      int r = S_LSL_ReadR(f, record, option, filter ? 1 : 0, from, to);
      if (r == -1) break;
      if (r == -10) continue;
      ++sets;
      // Stops at the first set that fails; the sets restored before it stay as they are.
      if (r < -1) {
        say("Error occurred restoring selections from file %1%.", name);
        VCLOSE(f);
        return -1;
      }
    }
    // `record` now stands on the marker. After two library sets in records 1 to 4 the marker is
    // record 5, and the classic part starts at 6.
    int n = classic(f, option, from, to, record + 1);
    if (n >= 0)
      say_count("%1% selection set(s) read from %2%", sets + n, name);
    else
      result = n;
  } else if (recsize == 0) {
    unchanged("Selection file %1% is in an obsolete format.", name);
    result = -1;
  } else {
    if (option == 10) option = 0;
    int n = classic(f, option, from, to, 1);
    if (n >= 0)
      say_count("%1% selection set(s) read from %2%", n, name);
    else
      result = n;
  }
  VCLOSE(f);
  return result;
}

}  // namespace

int S_LSL_WriteR(int file, int record, int channel) {
  const lsl_channel& c = *lsl_record(channel);
  Header h{};
  pack(c.key, kKeyWords, h.data());
  h[kClass] = c.cls, h[kCount] = c.count, h[kState] = c.state;
  pack(c.subclass, kSubWords, &h[kSubclass]);
  // From here the integers in `h` are in the file's form, so the code below tests c.count and not
  // h[kCount].
  SWI4FN(file, &h[kClass], 3);
  int st = 0;
  VWRITR(file, record, h.data(), kHeaderWords, st);
  if (st != 0) return -1;
  if (keys_stored(c.count)) return KEYLIST_WriteR(file, record + 1, c.keylist) < 0 ? -1 : 0;
  // A placeholder takes the key list's record when no keys are stored, which keeps every set two
  // records long and the next header where readers look for it.
  const int32_t none[4] = {0, 0, 0, 0};
  VWRITR(file, record + 1, none, 4, st);
  return st == 0 ? 0 : -1;
}

int S_LSL_ReadR(int file, int record, int option, int filter, int from, int to) {
  Header h;
  if (!read_header(file, record, h)) return -1;
  const std::string key = unpack(h.data(), kKeyWords), sub = unpack(&h[kSubclass], kSubWords);
  const int cls = h[kClass], count = h[kCount];
  int state = h[kState];
  if (filter) {
    if (state != from) return -10;
    // The state is replaced before the lookup, so the set is matched against, or created as, a
    // channel of the target state.
    state = to;
  }
  if (option < 0 || option > 6) {
    routine("S_LSL_ReadR");
    mesintC(option);
    static const char text[] = "Invalid option %1%.";
    FATAL(text, sizeof text - 1, 0);
  }
  // Option 0 skips the lookup and creates a channel outright; read_any clears the old selections
  // beforehand.
  int ch = option == 0 ? -1 : S_LSL_Find(key.c_str(), cls, sub.c_str(), state);
  if (ch < 0) {
    int list = read_keys(file, record, count);
    return list < 0 ? -2 : new_channel(key, cls, sub, state, list, count);
  }
  lsl_channel& c = *lsl_record(ch);
  if (option == 2) return ch;
  if (option == 1) {
    // The new list is read before the old one is destroyed, so a failed read leaves the channel
    // with its keys.
    int list = read_keys(file, record, count);
    if (list < 0) return -2;
    if (c.keylist >= 0) KEYLIST_Destroy(c.keylist);
    c.keylist = list;
    c.count = count;
    return ch;
  }
  return combine(ch, file, record, option, count);
}

int lslwtlC(const char* file, int option, const char* name, int cls, const char* subclass, int state) {
  const std::string fname = file ? file : "";
  const char* n = name ? name : "";
  const char* sub = subclass ? subclass : "";
  int f = 0, st = 0;
  VCREAT(f, fname.data(), static_cast<int>(fname.size()), LSL_FILE_FORM, 2, 1, 2, 0, st);
  if (st != 0 || f <= 0) return -1;
  int record = -1, sets = 0;
  bool ok = true, classic = true;
  if (option == 0 || option == 3) {
    ok = write_channels(f, record, sets, option == 3, state);
  } else {
    // A single table's channel is looked up under the current state.
    Resolved r = resolve(n, cls, sub, option == 1 || cls == 0 ? valselC(4) : state);
    if (r.what == Found::Error) {
      ok = false;
    } else if (r.what == Found::Channel) {
      ok = S_LSL_WriteR(f, 1, r.channel) == 0;
      sets = ok ? 1 : 0;
      classic = false;
    } else if (r.what == Found::Missing) {
      // A layer without a set is no failure: the file is kept, zero sets are reported and the
      // result is 0.
      classic = false;
    }
  }
  if (ok && classic) sets += selwt3C(f, option, n, cls, sub, state);
  VCLOSE(f);
  // The file is closed first and then deleted, so a failed write leaves no partial file behind.
  if (!ok) {
    VDELET(fname.data(), static_cast<int>(fname.size()), st);
    say("Error during write to %1%.\\No selected sets saved.", fname);
    return -1;
  }
  say_count("%1% selection set(s) written to %2%", sets, fname);
  return 0;
}

int lslwtl_openC(const char* file) {
  Writer& w = writer();
  // Opening while a write is under way drops its pending entries and closes its file before the
  // new one is created.
  w.pending.clear();
  w.record = -1;
  if (w.file) VCLOSE(w.file);
  w.file = 0;
  w.name = file ? file : "";
  int st = 0;
  VCREAT(w.file, w.name.data(), static_cast<int>(w.name.size()), LSL_FILE_FORM, 2, 1, 2, 0, st);
  if (st != 0 || w.file <= 0) {
    // Reset so that later write and close calls return -1 instead of using a file that was not
    // created.
    w.file = 0;
    say("Unable to create selection file %1%.", w.name, nonftlC, "lslwtl_openC");
    return -1;
  }
  return 0;
}

int lslwtl_writeC(const char* name, int cls, const char* subclass, int state) {
  Writer& w = writer();
  if (!w.file) return -1;
  const char* n = name ? name : "";
  const char* sub = subclass ? subclass : "";
  Resolved r = resolve(n, cls, sub, state);
  if (r.what == Found::Error) return -1;
  if (r.what == Found::Missing) return 0;
  if (r.what == Found::Channel) {
    // Channel sets go to the file at once; only classic ones are queued.
    w.record += 2;
    return S_LSL_WriteR(w.file, w.record, r.channel) == 0 ? 0 : -1;
  }
  // Makes room for kPendingStep more entries whenever the list is full.
  if (w.pending.size() == w.pending.capacity()) w.pending.reserve(w.pending.capacity() + kPendingStep);
  // The name keeps its case: it names files on a case-sensitive system.
  w.pending.push_back({n, lsl_lower(sub), cls, state});
  return 0;
}

int lslwtl_closeC() {
  Writer& w = writer();
  if (!w.file) return -1;
  // The deleted marker ends the library part.
  const Header marker{};
  int st = 0;
  // Moves from the last pair to the record after it: with two sets, from 3 to 5. With no sets the
  // marker is record 1.
  w.record += 2;
  VWRITR(w.file, w.record, marker.data(), kHeaderWords, st);
  // The record is written first because there must be one to delete; its deletion is what makes
  // read_header fail there.
  VDELR(w.file, w.record, st);
  for (const PendingEntry& e : w.pending) {
    ++w.record;
    // `record` goes by address and is stepped before each call, which counts on selwt4C leaving it
    // at the last record it used.
    selwt4C(w.file, &w.record, e.name.c_str(), e.cls, e.subclass.c_str(), e.state);
  }
  w.pending.clear();
  // The writer is static and lives on, so the list's memory is given back explicitly.
  w.pending.shrink_to_fit();
  GBYWRT(w.file);
  VCLOSE(w.file);
  w.file = 0;
  return 0;
}

int lslrdfC(const char* file, int option) {
  // The classic reader used here takes no states, so the adapter drops the two state arguments.
  return read_any(file, option, false, 0, 0,
                  [](int f, int opt, int, int, int record) { return selrdfChanC(f, opt, record); });
}

int lslrdfmrgC(const char* file, int option, int from, int to) {
  return read_any(file, option, true, from, to, [](int f, int opt, int a, int b, int record) {
    return selrdfmrgChanC(f, opt, a, b, record);
  });
}

int lsllstC(const char* file) {
  const std::string name = file ? file : "";
  int f = 0, recsize = 0;
  if (!name.empty()) {
    int kind = 0, st = 0;
    VOPEN(f, name.data(), static_cast<int>(name.size()), 1, recsize, kind, st);
    if (st != 0) {
      unchanged("Unable to open selection file %1%.", name);
      return -1;
    }
    if (recsize == 0) {
      say("Selection file %1% is in an obsolete format.", name);
      VCLOSE(f);
      return -1;
    }
  }
  const int state = valselC(4);
  bool listed = false, going = true;
  int found = 0;
  p23iniC();
  if (name.empty()) {
    for (int i = 0; i < lsl_channel_slots() && going; ++i) {
      const lsl_channel* c = lsl_record(i);
      if (!c || c->state != state || !saved_channel(*c)) continue;
      listed = true;
      going = list_line(c->key, c->cls, c->subclass, c->count);
    }
    if (going) SELLST2(0, 1, 0, found);
  } else if (recsize == LSL_FILE_FORM) {
    int record = 1;
    for (Header h; read_header(f, record, h); record += 2) {
      // Skipped sets still advance `record`, so the loop ends on the marker and the classic
      // listing can start at record + 1.
      if (!going || h[kState] != state) continue;
      listed = true;
      going = list_line(unpack(h.data(), kKeyWords), h[kClass], unpack(&h[kSubclass], kSubWords), h[kCount]);
    }
    if (going) SELLST2(f, record + 1, 1, found);
  } else {
    SELLST2(f, 1, 1, found);
  }
  p23endC();
  // `listed` covers the channel sets and `found` the classic ones, so the message needs both to be
  // empty.
  if (!listed && !found) informC("There are no subsets defined.", 0);
  if (f) VCLOSE(f);
  return 0;
}
