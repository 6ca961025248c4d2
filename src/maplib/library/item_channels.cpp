// Item access channels over TAVO tables: constants, single items, item
// lists and lookups, a pool of shared open tables and a one-record cache.
#include "maplib/library/item_channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "maplib/library/routes.h"
#include "vkbase/chars.h"
#include "vkbase/dates.h"
#include "vkbase/field_forms.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/selection_services.h"
#include "vkfeat/table_services.h"
#include "vkfeat/tables.h"
#include "maplib/library/selection.h"

namespace {
// Opens numbered channels onto table items and reads their values by record number, as numbers or
// as texts. GETOPE binds a channel to a constant or to an entry of the shared table pool, GETVAL
// and GETSTR read through it, and GETCLS gives it up; GETINT closes everything and resets the
// store. Channels on the same table share one pool entry, counted by its users, while a lookup
// table is opened for its own channel alone. Main-table reads go through a single one-record
// cache, so several channels on one table can read the same record at the cost of one table read.
constexpr int kConstant = -1000;
constexpr int kOutText = 128;

// The raw bytes of the last main-table record read; they mean something only while cache_pool and
// cache_record in the store name that record.
std::vector<char> cache(TAV_MAXREC);

void routine(const char* name) { MESRTN(name, static_cast<int>(std::strlen(name))); }
void nonfatal(const char* text) { NONFTL(text, static_cast<int>(std::strlen(text)), 0); }
void push(const std::string& s) { MESCHR(s.data(), static_cast<int>(s.size()), 0); }

// Gives null both for a number outside 1..GET_CHANNELS and for a free channel, so callers need one
// test. The comparison is with 0, not "above 0", because a constant channel has main -1000.
GetChannel* open_channel(int channel) {
  if (channel < 1 || channel > GET_CHANNELS) return nullptr;
  GetChannel& c = getsys().channel[channel - 1];
  return c.main != 0 ? &c : nullptr;
}

tavitm def_of(const int32_t* d) {
  tavitm t;
  t.start = d[0];
  t.width = d[1];
  t.type = d[2];
  t.decimals = d[3];
  // The four words kept for an item hold no output width, so the stored width stands in for it.
  t.outwidth = d[1];
  return t;
}

std::string trim_left(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

// Gives back one use of a pool entry; the table is closed only when the last user leaves.
void release_pool(int entry) {
  if (entry < 1 || entry > GET_POOL) return;
  GetSys& g = getsys();
  GetPoolEntry& p = g.pool[entry - 1];
  if (--p.users > 0) return;
  TAVCLS(p.table);
  // The cache tags must go with the table: the entry can be reused for another table, and
  // read_record would then answer from the old table's record.
  if (g.cache_pool == entry) g.cache_pool = g.cache_record = 0;
  p = GetPoolEntry{};
  // These are blank-padded fields, but GetPoolEntry{} leaves them zero-filled.
  std::memset(p.name, ' ', sizeof p.name);
  std::memset(p.dir, ' ', sizeof p.dir);
  std::memset(p.owner, ' ', sizeof p.owner);
}

// The lookup table belongs to this channel and is closed outright, while the main table is only
// released to the pool. A constant's main is negative, so it releases nothing.
void free_channel(GetChannel& c) {
  if (c.lookup > 0) TAVCLS(c.lookup);
  if (c.main > 0) release_pool(c.main);
  c = GetChannel{};
  std::memset(c.text, ' ', sizeof c.text);
}

// An item that must exist in a table: 0 with its description, else the
// message "%1% does not exist within %2%".
int need_item(int table, const std::string& item, const std::string& tname, int32_t* desc) {
  int status = 0;
  TAVEX2(table, item.data(), static_cast<int>(item.size()), desc, status);
  if (status == 0) return 0;
  // The pushes follow the order of %1% and %2% in the message: item first, then table.
  push(item);
  push(tname);
  nonfatal("%1% does not exist within %2%");
  return -2;
}

// Read a record of a pool table into the cache: 0, -3 a failed read, -10 a
// record beyond the table's end.
int read_record(int entry, int record) {
  GetSys& g = getsys();
  // A hit returns before any option or range work, so repeated reads of one record stay cheap.
  if (g.cache_pool == entry && g.cache_record == record) return 0;
  GetPoolEntry& p = g.pool[entry - 1];
  int event = 0;
  EVTVQG(event);
  // The option is set at the first real read, not at the open, and once per opened table. While
  // EVTVQG reports an event it is put off, and option_set stays 0 so that a later read tries
  // again.
  if (!p.option_set && event == 0) {
    int bits = 0, st = 0;
    SELBIT(bits);
    TAVOPT(p.table, 3, bits, st);
    p.option_set = 1;
  }
  int status = 0;
  // A record past the end gets status -2 without a table call, and a -2 from TAVGET is treated
  // alike: both come back as -10.
  if (record > p.records) status = -2;
  else TAVGET(p.table, record, cache.data(), status);
  if (status != 0) {
    // A failed read may have disturbed the buffer, so the tags are cleared and the next request
    // reads afresh.
    g.cache_pool = g.cache_record = 0;
    return status == -2 ? -10 : -3;
  }
  g.cache_pool = entry;
  g.cache_record = record;
  return 0;
}

// Decode an item of a row; 0, or -2 after the decoding message (the
// numeric reader names the kind of error, the text reader does not).
int decode(const char* row, const int32_t* desc, double& value, std::string& text, bool numeric = true) {
  tavitm def = def_of(desc);
  // The text buffer is 32 characters longer than the item, and still 33 long when the width is
  // zero or negative.
  std::vector<char> t(static_cast<size_t>(std::max(def.width, 1)) + 32);
  int st = 0;
  TAVDEC(row, TAV_MAXREC, def, value, t.data(), static_cast<int>(t.size()), st);
  text = f772c(t.data(), static_cast<int>(t.size()));
  if (st == 0) return 0;
  // Clearing both results keeps a half-decoded value from reaching the caller.
  value = 0;
  text.clear();
  if (numeric && st == -1) nonfatal("Illegal item type.");
  else if (numeric && st == -2) nonfatal("Bad numeric value.");
  else if (st != -3) nonfatal("Cannot decode TAVO item");
  return -2;
}

// The row of the lookup table that translates the key of the main row, into
// `row`; 0 or -3 (reported).
int lookup_row(const GetChannel& c, int record, const char* main_row, std::vector<char>& row) {
  double key = 0;
  std::string ktext;
  // A key that cannot be decoded gives -2, and no search is made.
  if (decode(main_row, c.item[0], key, ktext) != 0) return -2;
  // The search text has to be as wide as the lookup key item: "AB" for a key of width 5 becomes
  // "AB" and three blanks, and a longer text is cut to 5.
  std::vector<char> padded(static_cast<size_t>(std::max(c.key[1], 1)), ' ');
  std::copy_n(ktext.begin(), std::min(ktext.size(), padded.size()), padded.begin());
  int rec = 0, st = 0;
  TAVBIN(c.lookup, c.key, key, padded.data(), static_cast<int>(padded.size()), rec, st);
  // A search that ends past the table falls back to its last row: with 12 rows and rec 13, a
  // warning is given and row 12 is read. With no rows at all rec becomes 0, which the test below
  // turns into -3.
  if (st == 1 && rec > c.lookup_records) {
    MESINT(record);
    MESINT(c.lookup_records);
    static const char text[] =
        "Attribute value for record %1% exceeds lookup table/&Last record (# %2%) in lookup table will be used";
    WARN(text, sizeof text - 1, 0);
    rec = c.lookup_records;
  }
  row.assign(TAV_MAXREC, ' ');
  // TAVGET writes its status over st, so the one test that follows covers a failed search and a
  // failed read.
  if (st >= 0) TAVGET(c.lookup, rec, row.data(), st);
  if (st < 0 || rec < 1) {
    MESINT(rec);
    nonfatal("Error reading record #%1% from lookup table");
    return -3;
  }
  return 0;
}

// The checks both readers share; 0 to go on, else the status.
int check_channel(int channel, int record, const char* name, const char* fatal_text, GetChannel*& c) {
  c = open_channel(channel);
  if (!c) {
    routine(name);
    nonfatal("Channel not open");
    return -1;
  }
  // Constants need no record, so 0 passes for them. A stored item (position above 0) makes record
  // 0 fatal; an item with position 0 or less goes on to read_main, which answers -3.
  if (record == 0 && c->main != kConstant && c->item[0][0] > 0)
    FATAL(fatal_text, static_cast<int>(std::strlen(fatal_text)), 0);
  return 0;
}

// The text of a decoded item as GETSTR gives it.
std::string item_text(const int32_t* desc, double value, const std::string& decoded) {
  // The type decides the form: characters as decoded, dates in the format MESRDF gives, everything
  // else as a number.
  int type = desc[2];
  if (type == TAV_CHAR) return decoded;
  char out[kOutText];
  if (type == TAV_DATE) {
    char format[6];
    int st = 0;
    MESRDF(format, 6);
    DTECHR(value, format, 6, out, kOutText, st);
    // A date that DTECHR cannot format falls back to its decoded text.
    return st == 0 ? f772c(out, kOutText) : decoded;
  }
  const int decimals = getsys().decimals;
  // The caller's decimals setting does not touch TAV_INT and TAV_BIN items: with a setting of 2,
  // those still use the item's own decimals.
  if (decimals == 99 || type == TAV_INT || type == TAV_BIN) CHRNUM(value, desc[3], out, kOutText);
  else number_text(value, decimals, out, kOutText);
  return f772c(out, kOutText);
}

// Record numbers below 1 are turned away here, before they can reach the cache or the table.
int read_main(const GetChannel& c, int record) {
  return record > 0 ? read_record(c.main, record) : -3;
}
}  // namespace

GetSys& getsys() {
  static GetSys g;
  return g;
}

void number_text(double value, int decimals, char* text, int length) {
  if (decimals == 99) {
    CHRDBL(value, text, length);
    return;
  }
  if (decimals >= 0) {
    CHRNUM(value, decimals, text, length);
    return;
  }
  std::string s = chrnum(value, 0);
  size_t start = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // A worked case: decimals -3 keeps three digits, so 1234567 becomes "123xxxx." and -1234567
  // becomes "-123xxxx.", because the sign is not counted among the digits.
  size_t keep = static_cast<size_t>(-static_cast<long>(decimals));
  for (size_t i = start; i < s.size(); ++i)
    if (i - start >= keep && s[i] >= '0' && s[i] <= '9') s[i] = 'x';
  c2f77(s + ".", text, length);
}

void item_number_decimals(int decimals) { getsys().decimals = decimals; }

// Tables are closed directly rather than through release_pool, because every channel is dropped
// and the user counts no longer matter.
void GETINT() {
  GetSys& g = getsys();
  for (GetChannel& c : g.channel) {
    if (c.lookup > 0) TAVCLS(c.lookup);
    c = GetChannel{};
    std::memset(c.text, ' ', sizeof c.text);
  }
  for (GetPoolEntry& p : g.pool) {
    if (p.table > 0) TAVCLS(p.table);
    p = GetPoolEntry{};
    std::memset(p.name, ' ', sizeof p.name);
    std::memset(p.dir, ' ', sizeof p.dir);
    std::memset(p.owner, ' ', sizeof p.owner);
  }
  g.cache_pool = g.cache_record = 0;
  g.decimals = 99;
}

void GETOPE(int& channel, const char* name, int nlen, const int& cls, const char* subclass, int sublen,
            const char* item, int ilen, const char* lookup, int llen, const char* lookup_item, int lilen,
            int& status) {
  GetSys& g = getsys();
  // The channel number stays 0 until the open has fully succeeded, so callers get no number for a
  // half-open channel.
  channel = 0;
  int slot = 0;
  for (int c = 1; c <= GET_CHANNELS && !slot; ++c)
    if (g.channel[c - 1].main == 0) slot = c;
  if (!slot) {
    routine("GETOPN");
    nonfatal("No free channels");
    status = -1;
    return;
  }
  if (cls >= 100) {
    nonfatal("Invalid coverage type (GETOPE) ");
    status = -2;
    return;
  }
  // The slot still counts as free until main is set, so the early returns before that point have
  // nothing to undo.
  GetChannel& c = g.channel[slot - 1];
  c = GetChannel{};
  std::string text = f772c(item, ilen);
  if (text.size() > static_cast<size_t>(GET_TEXTLEN)) {
    push(text.substr(0, 32));
    push(f772c(name, nlen));
    nonfatal("%1% does not exist within %2%");
    status = -2;
    return;
  }
  c2f77(text, c.text, GET_TEXTLEN);
  double number = 0;
  int st = 0;
  DECSTR(text.data(), static_cast<int>(text.size()), number, st);
  if (st == 0 && !text.empty()) {
    // An item text that is a number makes a constant: "12" is kept as TAV_BIN 12, "12.5" as
    // TAV_FLOAT, and "3000000000" also as TAV_FLOAT, since it lies outside the 32-bit bounds.
    bool real = text.find('.') != std::string::npos || !(number > -2147483647.0 && number < 2147483647.0);
    c.constant = real ? number : std::round(number);
    c.item[0][2] = real ? TAV_FLOAT : TAV_BIN;
    c.nitems = 1;
    c.main = kConstant;
    channel = slot;
    status = 0;
    return;
  }
  // The table: a feature class's attribute table or a named table.
  char dir[128], owner[8], tname[32];
  if (cls > 0) {
    char prefix[32];
    TAVARC(name, nlen, dir, 128, owner, 8, prefix, 32);
    TAVCOV(prefix, 32, cls, subclass, sublen, tname, 32);
  } else {
    TAVPTH(name, nlen, dir, 128, owner, 8, tname, 32);
  }
  std::string table_name = f772c(tname, 32);
  int entry = 0;
  for (int p = 1; p <= GET_POOL && !entry; ++p) {
    const GetPoolEntry& e = g.pool[p - 1];
    // Sharing needs name, directory and owner to agree byte for byte over the whole padded fields;
    // the same table reached through a differently written directory gets an entry of its own.
    if (e.table > 0 && std::memcmp(e.name, tname, 32) == 0 && std::memcmp(e.dir, dir, 128) == 0 &&
        std::memcmp(e.owner, owner, 8) == 0)
      entry = p;
  }
  if (entry) {
    ++g.pool[entry - 1].users;
  } else {
    for (int p = 1; p <= GET_POOL && !entry; ++p)
      if (g.pool[p - 1].table == 0) entry = p;
    if (!entry) {
      routine("GETOPN");
      nonfatal("No free channels");
      status = -1;
      return;
    }
    GetPoolEntry& e = g.pool[entry - 1];
    int handle = 0, nrec = 0, event = 0;
    EVTVQG(event);
    if (event) {
      TAVECH(tname, 32, dir, 128, owner, 8, item, ilen, 1, handle, nrec, st);
    } else {
      tavinf info;
      TAVOPN(tname, 32, dir, 128, owner, 8, 1, handle, nrec, info, st);
    }
    if (st != 0) {
      push(table_name);
      nonfatal("Cannot open TAVO file %1%");
      status = -2;
      return;
    }
    // The entry is filled only after a good open, so a failed open leaves it free with table 0.
    e.table = handle;
    e.records = nrec;
    e.items = TAVINF(handle, 4);
    std::memcpy(e.name, tname, 32);
    std::memcpy(e.dir, dir, 128);
    std::memcpy(e.owner, owner, 8);
    e.users = 1;
    e.option_set = 0;
  }
  // From here on the channel holds a use of the pool entry, so every failure has to leave through
  // fail, which gives that use back.
  c.main = entry;
  const GetPoolEntry& e = g.pool[entry - 1];
  c.main_items = e.items;
  c.main_records = e.records;
  // Closes the lookup table if one is already stored, releases the pool entry and resets the slot,
  // which makes it free again.
  auto fail = [&](int code) {
    free_channel(c);
    status = code;
  };
  std::string lookup_name = f772c(lookup, llen);
  // A list such as "A\B|C" gives items A, B and C with sep[1] the backslash and sep[2] the bar;
  // sep[0] stays unused. GETSTR writes the backslash into its text but not the bar, so values x,
  // y, z read as "x\yz".
  if (text.find_first_of("\\|") != std::string::npos) {
    std::vector<std::string> items;
    std::string cur;
    for (char ch : text) {
      if (ch == '\\' || ch == '|') {
        items.push_back(cur);
        c.sep[items.size()] = ch;
        cur.clear();
        if (items.size() >= static_cast<size_t>(GET_MAXITEMS)) break;
      } else {
        cur += ch;
      }
    }
    if (items.size() >= static_cast<size_t>(GET_MAXITEMS)) {
      MESINT(GET_MAXITEMS);
      nonfatal("Maximum number of stacked items exceeds limit of %1%");
      return fail(-2);
    }
    items.push_back(cur);
    for (size_t i = 0; i < items.size(); ++i)
      if (need_item(e.table, trim_left(items[i]), table_name, c.item[i]) != 0) return fail(-2);
    // A list ends here: a lookup table passed along with it is not opened.
    c.nitems = static_cast<int>(items.size());
    channel = slot;
    status = 0;
    return;
  }
  size_t slashes = text.rfind("//");
  // With a lookup table, "ZONE//CODE" means main item ZONE and lookup key CODE; without the
  // slashes one name serves for both. Without a lookup table the whole text is the item name,
  // slashes included.
  std::string main_item = lookup_name.empty() || slashes == std::string::npos ? text : text.substr(0, slashes);
  if (need_item(e.table, trim_left(main_item), table_name, c.item[0]) != 0) return fail(-2);
  c.nitems = 1;
  if (!lookup_name.empty()) {
    char ldir[128], lowner[8], lname[32];
    TAVPTH(lookup, llen, ldir, 128, lowner, 8, lname, 32);
    int handle = 0, nrec = 0;
    tavinf info;
    TAVOPN(lname, 32, ldir, 128, lowner, 8, 1, handle, nrec, info, st);
    if (st != 0) {
      push(lookup_name);
      nonfatal("Cannot open TAVO file %1%");
      return fail(-2);
    }
    // Stored before the key and value items are checked, so that fail closes this table too.
    c.lookup = handle;
    c.lookup_records = nrec;
    c.lookup_items = TAVINF(handle, 4);
    std::string key = slashes == std::string::npos ? text : text.substr(slashes + 2);
    std::string lname_text = f772c(lname, 32);
    if (need_item(handle, trim_left(key), lname_text, c.key) != 0) return fail(-2);
    // The decoded main value becomes the search key, so text must meet text and number must meet
    // number; two different numeric types are accepted.
    if ((c.key[2] == TAV_CHAR) != (c.item[0][2] == TAV_CHAR)) {
      push(trim_left(key));
      nonfatal("%1% is character in one file and numeric in the other");
      return fail(-2);
    }
    if (need_item(handle, trim_left(f772c(lookup_item, lilen)), lname_text, c.value) != 0) return fail(-2);
  }
  channel = slot;
  status = 0;
}

// Opens through GETOPE with a blank subclass; the message routine name "GETOPN" there serves both
// entries.
void GETOPN(int& channel, const char* name, int nlen, const int& cls, const char* item, int ilen,
            const char* lookup, int llen, const char* lookup_item, int lilen, int& status) {
  GETOPE(channel, name, nlen, cls, " ", 1, item, ilen, lookup, llen, lookup_item, lilen, status);
}

void GETVAL(const int& channel, const int& record, double& value, int& status) {
  // Set first, so a failed read leaves 0 rather than an old value.
  value = 0;
  GetChannel* c = nullptr;
  status = check_channel(channel, record, "GETVAL", "NO ID FOR NON-RELATED ITEM (GETVAL)", c);
  if (status != 0) return;
  if (c->main == kConstant) {
    value = c->constant;
    return;
  }
  // The item to be checked is the one finally decoded: the lookup's value item when there is a
  // lookup, else the first item. On a list channel the remaining items are ignored.
  const int32_t* desc = c->lookup ? c->value : c->item[0];
  // Type codes up to TAV_CHAR are refused before any record is read.
  if (desc[2] <= TAV_CHAR) {
    nonfatal("The TAVO item is not numeric.");
    status = -2;
    return;
  }
  status = read_main(*c, record);
  if (status != 0) return;
  std::string text;
  if (!c->lookup) {
    status = decode(cache.data(), desc, value, text);
    return;
  }
  // The lookup row has its own buffer, so the main record stays valid in the cache for the next
  // channel.
  std::vector<char> row;
  status = lookup_row(*c, record, cache.data(), row);
  if (status == 0) status = decode(row.data(), c->value, value, text);
}

void GETSTR(const int& channel, const int& record, char* text, int tlen, int& length, int& status) {
  length = 0;
  // Blanked before the checks, so an error return leaves a blank text and length 0.
  c2f77("", text, tlen);
  GetChannel* c = nullptr;
  status = check_channel(channel, record, "GETSTR", "NO ID FOR NON-RELATED ITEM (GETSTR)", c);
  if (status != 0) return;
  std::string out;
  if (c->main == kConstant) {
    // A constant gives back the item text as it was passed to GETOPE, not the number formatted
    // again: "1.50" stays "1.50".
    out = f772c(c->text, GET_TEXTLEN);
  } else {
    status = read_main(*c, record);
    if (status != 0) return;
    double value = 0;
    std::string decoded;
    if (c->lookup) {
      std::vector<char> row;
      status = lookup_row(*c, record, cache.data(), row);
      if (status == 0) status = decode(row.data(), c->value, value, decoded, false);
      if (status != 0) return;
      out = item_text(c->value, value, decoded);
    } else {
      for (int i = 0; i < c->nitems; ++i) {
        status = decode(cache.data(), c->item[i], value, decoded, false);
        if (status != 0) return;
        std::string t = item_text(c->item[i], value, decoded);
        // An empty value still takes one blank: the values "A", empty and "B" joined by bars give
        // "A B".
        if (t.empty()) t = " ";
        if (i > 0 && c->sep[i] == '\\') out += '\\';
        out += t;
      }
    }
  }
  c2f77(out, text, tlen);
  // The length is taken after the text was fitted to the caller's field, so it counts what arrived
  // there, not what was cut off.
  length = std::min(LENCHR(text, tlen), tlen);
}

int GETINF(const int& channel, const int& kind) {
  if (channel < 1 || channel > GET_CHANNELS) {
    routine("GETINF");
    nonfatal("Illegal GETSYS channel number");
    return 0;
  }
  // A free channel is no error here; only a number out of range is reported.
  const GetChannel& c = getsys().channel[channel - 1];
  switch (kind) {
    case 0:
    case 11: return 0;
    case 2: return c.main_records;
    case 3: return c.item[0][2];
    case 4: return c.item[0][3];
    case 5: return c.key[2];
    case 6: return c.lookup_records;
    case 7: return c.lookup_items;
    case 8: return c.value[2];
    // Turns the pool entry into its table handle; a constant or free channel has no entry, so main
    // itself (-1000 or 0) is the answer.
    case 9: return c.main > 0 ? getsys().pool[c.main - 1].table : c.main;
    case 10: return c.item[0][0];
    default: return c.main_items;
  }
}

void GETCLS(const int& channel) {
  // Closing a free channel or a bad number does nothing and gives no message.
  if (GetChannel* c = open_channel(channel)) free_channel(*c);
}

void getintC() { GETINT(); }

int getopnC(const char* name, int cls, const char* item, const char* lookup, const char* lookup_item) {
  return getopeC(name, cls, "", item, lookup, lookup_item);
}

int getopeC(const char* name, int cls, const char* subclass, const char* item, const char* lookup,
            const char* lookup_item) {
  // Null arguments count as empty texts, so a caller without a lookup may pass null.
  auto n = [](const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; };
  auto t = [](const char* s) { return s ? s : ""; };
  int channel = 0, status = 0;
  GETOPE(channel, t(name), n(name), cls, t(subclass), n(subclass), t(item), n(item), t(lookup), n(lookup),
         t(lookup_item), n(lookup_item), status);
  // One result can carry both because failure statuses are negative and channel numbers start at
  // 1.
  return status < 0 ? status : channel;
}

int getvalC(int channel, int record, double* value) {
  double v = 0;
  int status = 0;
  GETVAL(channel, record, v, status);
  if (value) *value = v;
  return status;
}

int getstrC(int channel, int record, char* text) {
  // The text is read at a fixed 128 characters, so the caller's buffer needs room for 129 bytes
  // with the terminator.
  char field[kOutText];
  int length = 0, status = 0;
  GETSTR(channel, record, field, kOutText, length, status);
  if (text) f772cee(field, kOutText, text, kOutText + 1);
  return status;
}

int getinfC(int channel, int kind) { return GETINF(channel, kind); }
void getclsC(int channel) { GETCLS(channel); }
