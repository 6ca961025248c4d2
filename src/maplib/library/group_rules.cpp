// Group-by rule store: start, end, and saving into and reading from a
// selection file.
#include "maplib/library/group_rules.h"

#include "maplib/library/session_selection.h"
#include "vkbase/messages.h"
#include "vkbase/record_files.h"
#include "vkbase/stores.h"

namespace {
// The one rule store of the program, handed out by reference through gbyenv(); rules are numbered
// 1 to env.count.
gbyenv_t env;
int32_t text_active = 0;

// Turn a rule's integer words (class and state word) between native and a
// selection file's byte order; its texts stay as they are.
void integer_words(int file, int32_t* rule, void (*turn)(const int&, void*, const int&)) {
  // Words 32 and 97, counted from 0, are the only ones turned. A change to the rule layout must
  // change these indexes too.
  turn(file, &rule[32], 1);
  turn(file, &rule[97], 1);
}
}  // namespace

gbyenv_t& gbyenv() { return env; }
int32_t& gbytxt_active() { return text_active; }

void GBYINI() {
  // An earlier store is dropped first, so calling this again starts with no rules.
  if (env.store) MEMDEL(env.store);
  int st = 0;
  MEMCRE(env.store, GBY_RULE_WORDS, st);
  if (st != 0) {
    MESRTN("GBYINI", 6);
    FATAL("Unable to create group data file.", 33, -1);
  }
  env.count = 0;
  text_active = 0;
}

void GBYEND() {
  if (env.store) MEMDEL(env.store);
  env.count = 0;
}

void GBYWRT(const int& file) {
  int32_t zero = 0;
  int rec = 0, st = 0;
  // A dummy record is appended only to learn the next record number, then deleted. If it gets
  // number rec, the count goes to rec + 1 and rule i to rec + 1 + i.
  VWRITE(file, &zero, 1, rec, st);
  if (st != 0) return;
  VDELR(file, rec, st);
  // A copy is turned, since env.count must stay in native order for the loop.
  int32_t count = env.count;
  SWI4FN(file, &count, 1);
  VWRITR(file, rec + 1, &count, 1, st);
  int32_t rule[GBY_RULE_WORDS];
  int written = 0;
  for (int i = 1; i <= env.count; ++i) {
    MEMGET(env.store, i, rule, st);
    if (st != 0) break;
    integer_words(file, rule, SWI4FN);
    VWRITR(file, rec + 1 + i, rule, GBY_RULE_WORDS, st);
    if (st != 0) break;
    ++written;
  }
  if (VALSEL(5) == 1) {
    MESINT(written);
    INFORM("%1% Group-by rule(s) written to file", 36, 0);
  }
}

void GBYRED(const int& file, int& rec) {
  int32_t count = 0;
  int n = 0, st = 0;
  VREADR(file, rec, &count, 1, n, st);
  if (st != 0 || n < 1) return;
  SWI4TN(file, &count, 1);
  // Up to here rec is unchanged, so a missing or negative count leaves both the position and the
  // rules held as they were.
  if (count < 0) return;
  ++rec;
  if (!env.store) {
    MEMCRE(env.store, GBY_RULE_WORDS, st);
    if (st != 0) return;
  }
  int32_t rule[GBY_RULE_WORDS];
  int got = 0;
  // rec moves past each record read: starting at 10 with a count of 2, the rules are at 11 and 12
  // and rec ends at 13. Rules are stored from number 1, over those already held.
  for (int i = 1; i <= count; ++i) {
    VREADR(file, rec, rule, GBY_RULE_WORDS, n, st);
    if (st != 0) break;
    ++rec;
    integer_words(file, rule, SWI4TN);
    MEMPUT(env.store, i, rule, st);
    ++got;
  }
  env.count = got;
  if (VALSEL(5) == 1) {
    MESINT(got);
    INFORM("%1% Group-by rule(s) read.", 26, 0);
  }
}
