// The group-by rule store (`gbyenv`): rules of 98 words in a memory store,
// started and ended with the selection system and carried in selection files.
#pragma once
#include <cstdint>

constexpr int GBY_RULE_WORDS = 98;

// A rule: coverage name (words 1-32), feature class (33), subclass (34-65),
// group item (66-97), all texts upper case and packed four characters a
// word, and the selection state word it was defined under (98).
struct gbyenv_t {
  int32_t store = 0;  // memory store of rules, numbered from 1
  int32_t count = 0;  // rules in use
};
gbyenv_t& gbyenv();
// The active flag of the group text.
int32_t& gbytxt_active();

void GBYINI();
void GBYEND();
// Append the rules to an open record file: a deleted placeholder record,
// the count record, then one record per rule; the count and each rule's
// class and state words are in the file's byte order.
void GBYWRT(const int& file);
// Read the rules back: the count from record `rec`, the rules from the
// records after it; rec is left on the record after the last rule read.
void GBYRED(const int& file, int& rec);
