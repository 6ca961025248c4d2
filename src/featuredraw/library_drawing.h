// Drawing, listing and selecting one feature class of a layer that may be a
// map-library layer split over tiles: the layer scan hands out the tiles
// (a plain coverage is a scan of one tile) and the coverage routine runs on
// each, in every canvas of the canvas loop, with batch drawing on and user
// breaks armed. Each routine leaves the scan ended, batch drawing off and
// break handling off. Text arguments are fields with their lengths.
#pragma once
#include <cstdint>

void LDWPNT(const char* layer, int llen, const int& mode, int& status);
void LDWARC(const char* layer, int llen, const int& mode, int& status);
void LDWPOL(const char* layer, int llen, int& status);
void LDWNOD(const char* layer, int llen, const int& mode, const char* item, int ilen, int& status);
// Regions of one subclass; tiles without the subclass are passed over.
void LDWREG(const char* layer, int llen, const char* subclass, int slen, int& status);
// Routes (LDWRLN) or sections (LDWSLN) of a route system with the symbol
// and offset items and their tables (blank: none).
void LDWRLN(const char* layer, int llen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            int& status);
void LDWSLN(const char* layer, int llen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            int& status);
// Annotation of one subclass ("*": every subclass of every tile).
void LANTXT(const char* layer, int llen, const char* subclass, int slen, const char* item, int ilen,
            const int& nlevels, const int* levels, const int& spline, const float& reference, int& status);
// 1 in `exists` when the coverage holds annotation of the subclass ("*":
// of any subclass).
void ANNEXI(const char* cover, int clen, const char* subclass, int slen, int& exists);
// The attribute records of the selected features of a layer, tile by tile.
void LLISTI(const char* layer, int llen, const int& cls, const char* subclass, int slen, const char* items, int ilen,
            const int& width, const int& numbered, const int& first, const int& last, int& status);
// Select the features of one class of a layer by a logical expression,
// tile by tile, widened to whole groups for classes other than 0. status
// 0, the unchanged status of a failing expression or tile, or a scan or
// group failure lowered by 5.
void LEQSEL(const char* layer, int llen, const int& cls, const char* subclass, int slen, const int& mode,
            const char* expression, int elen, int& status);

// Grouped drawing: the features of a layer in the groups of its group-by
// rule that the selected features of the selection coverage `cover` touch
// are erased and drawn again, then their items listed (items, width and
// numbered as LLISTI takes them); the layer's selection and the selection
// state are restored. Without a rule nothing is drawn or listed: status 0,
// or -4 when the selection coverage's table does not open. `word` is taken
// and not used.
void GBYDRW(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* cover,
            int clen, const char* items, int ilen, const int& width, const int& numbered, const int& word,
            int& status);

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

// Put the feature-id scans of library layers into the slot of item
// listing.
void library_drawing_register();
