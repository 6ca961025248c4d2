// Annotation: drawing the annotation records (`annrec`) of coverages, the
// plotters that draw one record (its leader and its text pieces), and the
// recording of drawn text as annotation records (`anncmn`).
#pragma once
#include <cstdint>
#include <string>

#include "vkfeat/annotation_links.h"

constexpr int ANN_MAX_PIECES = 20;
constexpr int ANN_MAX_LEADER = 5;
constexpr int ANN_MAX_CHARS = 320;

// True when a record of `length` words can be read as it says: at most 20
// pieces, 5 leader points and 320 characters, and its points within the
// length.
bool ann_record_usable(const annrec& rec, int length);

// --- Plotting one record -----------------------------------------------------
// mode 1 draws, 2 erases, any other value erases and then draws; length in
// words (nothing below 1); with the recolour flag the text and the leader
// take the colour record (three words).
void ANNPLT(const int& mode, const annrec& rec, const int& length, const int& recolour, const int32_t* colour);
// As ANNPLT, each piece read in the direction nearer the reference angle
// (degrees); the height is not rescaled by the text scale.
void SANPLT(const int& mode, const annrec& rec, const int& length, const float& reference, const int& recolour,
            const int32_t* colour);

// --- Drawing a coverage's annotation -----------------------------------------
// One subclass or "*" for all; a text item (blank: the records' texts, or
// the one the table's "VK_ANNO_ITEM" names); a level list (count 0: all);
// spline flag 0 ANNPLT, else SANPLT with the reference angle; a symbol of
// 1 or more replaces the records'; the recolour flag copies it to 1002 with
// the colour. status 0, -2 no such coverage, -1 no such text item, or the
// status of a failed open.
void ANNTXT(const char* cover, int clen, const char* subclass, int slen, const char* item, int ilen,
            const int& nlevels, const int* levels, const int& spline, const float& reference, const int& symbol,
            const int& recolour, const int32_t* colour, int& status);

// --- Recording drawn text ------------------------------------------------------
struct AnnCmn {
  std::string layer;  // layer being loaded (at most 128 characters)
  int32_t suppress = 0;
  int32_t layer_flag = 0;
  int32_t file = 0;   // open annotation file, 1 or more
  int32_t table = 0;  // open annotation attribute table, 1 or more
  int32_t level = 0;
  int32_t symbol = 0;
};
const AnnCmn& anncmn();

// Record one string of `count` characters: mode below 2, points holds its
// reference point; mode n of 2 or more, the n points it was set along.
void ANNPUT(const int& count, const char* text, int length, const int& mode, const double* points);
// Suppression flag: nonzero records nothing.
void ANNZZZ(const int& flag);

// Settings of the recording, for the drivers that switch it on.
void ann_set_level(int level);
void ann_set_symbol(int symbol);
void ann_set_file(int file);
void ann_set_table(int table);
void ann_set_layer(int flag, const std::string& name);
