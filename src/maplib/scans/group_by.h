// Group-by rules over the rule store: defining, deleting, looking up and
// listing rules and widening a selection to whole groups (grouped drawing
// and the group text are feature drawing's, featuredraw/library_drawing.h).
#pragma once
#include <cstdint>
#include <string>

void GBYADD(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            const int& select_now, int& status);
void GBYDEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
// number below 1: look up by name, class and subclass (item out); 1 or
// more: rule `number` is given back in name, class, subclass and item.
void GBYLKP(int& number, char* name, int nlen, int& cls, char* subclass, int slen, char* item, int ilen,
            int& status);
void GBYLST(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            char* line1, int l1len, char* line2, int l2len, char* line3, int l3len);
// The rule's name of a coverage or layer: the library full name, the full
// path of a plain coverage, upper case; plain tells which. A negative
// status of the name lookup, else 0.
int gby_rule_name(const std::string& name, std::string& out, bool* plain = nullptr);
// Select in a layer every feature sharing the group value of a selected
// feature of `cover`, and for a database layer also its OBJECT__ID.
void gby_select_groups(const std::string& name, int cls, const std::string& sub, const std::string& cover, int op,
                       const std::string& item, int& selected, int& total, int& status);

void GBYSEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            int& selected, int& total, int& status);
