// Group-by rules over the rule store: defining, deleting, looking up and
// listing rules, widening a selection to whole groups, grouped drawing and
// listing, and labelling each group with one text.
#pragma once
#include <cstdint>

void GBYADD(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            const int& select_now, int& status);
void GBYDEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
// number below 1: look up by name, class and subclass (item out); 1 or
// more: rule `number` is given back in name, class, subclass and item.
void GBYLKP(int& number, char* name, int nlen, int& cls, char* subclass, int slen, char* item, int ilen,
            int& status);
void GBYLST(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item, int ilen,
            char* line1, int l1len, char* line2, int l2len, char* line3, int l3len);
void GBYSEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            int& selected, int& total, int& status);

// The three item-list arguments that grouped listing hands on unchanged.
struct gby_list_args {
  const void* items = nullptr;
  const void* count = nullptr;
  const void* options = nullptr;
};

// The map-library selection, drawing and listing routines grouped drawing
// calls, registered by the program that has them. An empty entry answers -1.
struct gby_drawing {
  // Selection by expression over a layer (mode 2 with a blank expression
  // clears the layer's selection).
  int (*select)(const char* layer, int cls, const char* subclass, int mode, const char* expression) = nullptr;
  // Draw the selected features of one class of a layer.
  int (*draw)(const char* layer, int cls, const char* subclass) = nullptr;
  // List the items of the selected features of a layer.
  int (*list_layer)(const char* layer, int cls, const char* subclass, const gby_list_args& args, int word) = nullptr;
  // List the selected records of an open attribute table, taking the
  // records through the sorted draw list.
  int (*list_table)(int table, const gby_list_args& args, int word) = nullptr;
};
// Install the routines (null: none again).
void gby_set_drawing(const gby_drawing* drawing);

void GBYDRW(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* cover,
            int clen, const gby_list_args& args, const int& word, int& status);


// Group text: one label for each group. GBYTXT starts it for a layer or
// coverage (status 0, also when no group item applies and it stays off; -1
// a failing lookup; -2 no scratch text file); GBYTXO opens each coverage
// in turn; GBYTXQ is 1 when a record's text is to be drawn now; GBYTXA
// records a group's text (-1 when off); GBYTXD marks a record's group as
// having none; GBYTXF draws the recorded texts and ends.
void GBYTXT(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void GBYTXO(const char* cover, int clen);
int GBYTXQ(const int& record);
void GBYTXA(const int& record, const double& x, const double& y, const char* text, int tlen, int& status);
void GBYTXD(const int& record);
void GBYTXF();
