// Key scans and feature-id scans over a layer's selected features.
//
// A key scan walks, adds, deletes and tests the keys of one selected set:
// channel 1 is the classic current set (feature numbers), channel n >= 2
// is selection channel n - 2 (object ids).
//
// A feature-id scan delivers every selected feature of a layer with its
// feature number in its tile, its key and the tile's coverage, locking
// each tile while its features are handed out. Options: 1 every piece of
// every key, 2 the first piece of each key, 3 tile by tile with each key
// once (key reported 0), 4 as 3 with the key.
#pragma once
#include <cstdint>

// Key scans: the channel, or -1 parse error, -2 a library layer without
// database or found through a locator, -3 channel or key-list failure, -4
// a library layer without cross-tile index.
int lslkeyopenC(const char* name, int cls, const char* subclass, int state);
// 0 with a key, 1 at the end.
int lslkeyfirstC(int channel, int* key);
int lslkeynxtC(int channel, int* key);
// 0, or -1 when the key was not changed.
int lslkeyaddC(int channel, int key);
int lslkeydelC(int channel, int key);
// Nonzero when the key belongs to the set.
int lslkeyexiC(int channel, int key);
// 0, or -2 when sorting the list failed.
int lslkeyclsC(int channel);

// Feature-id scans. Start: the channel (1 or more), or -10/-11 lookup and
// memory failures, -12 index failure, -13 another scan of a kind other
// than 4 is open, -14 the same selection channel is being scanned, or the
// negative result of the path parse or of the library tile scan.
int lslfidstaC(const char* name, int cls, const char* subclass, int state, int option);
// 0 a feature, 1 a further piece of the key last delivered, 100 the end,
// -1 error, -2 bitmap or memory failure. tile receives at most 256
// characters and the terminator.
int lslfidnxtC(int channel, int* fid, int* key, int* newtile, char* tile);
void lslfidendC(int channel);
// End every open feature-id scan and free the channel table.
void lsl_fid_finish();
