// Key lists: sets of positive 32-bit feature keys held in numbered channels
// over memory channels, with universe and inverse lists, set algebra, the
// sort that squeezes duplicates and deleted keys out, and the stored form
// (one record of a record file, keys big-endian and ascending).
#pragma once
#include <cstdint>

constexpr int32_t KEYLIST_NONE = -999999;  // a deleted slot; no largest key yet

int KEYLIST_Create();
int KEYLIST_Destroy(int channel);
int KEYLIST_Clone(int channel);
int KEYLIST_CloneSwapped(int channel);
int KEYLIST_ReadR(int file, int record);
int KEYLIST_WriteR(int file, int record, int channel);
int KEYLIST_Open(int channel);
int KEYLIST_Next(int channel, int32_t& key);
int KEYLIST_Close(int channel);
int KEYLIST_AddKey(int channel, int32_t key);
int KEYLIST_DeleteKey(int channel, int32_t key);
int KEYLIST_Purge(int channel);
int KEYLIST_ContainsKey(int channel, int32_t key);
int KEYLIST_Count(int channel);
int KEYLIST_Empty(int channel);
int KEYLIST_Universe(int channel);
int KEYLIST_Inverse(int channel);
int KEYLIST_IsInverse(int channel);
int KEYLIST_IsSorted(int channel);
int KEYLIST_IsUniverse(int channel);
int KEYLIST_IsEmpty(int channel);
int KEYLIST_Union(int a, int b);
int KEYLIST_Intersect(int a, int b);
int KEYLIST_Diff(int a, int b);
int KEYLIST_SymDiff(int a, int b);
int KEYLIST_Sort(int channel);
int KEYLIST_Term();

int S_KEYLIST_Sort(int channel);
int S_KEYLIST_Find(int channel, int32_t key);
int S_KEYLIST_Merge(int a, int b, int kind);
int S_KEYLIST_MergeUnion(int a, int b, int result);
int S_KEYLIST_MergeIntersect(int a, int b, int result);
int S_KEYLIST_MergeDiff(int a, int b, int result);
int S_KEYLIST_MergeSymDiff(int a, int b, int result);

// The sort's callbacks (the running sort finds its list through its state).
void S_KEYLIST_SortRead(int& lrec, int32_t* slot, int& end);
int S_KEYLIST_SortCompare(const int32_t* a, const int32_t* b);
void S_KEYLIST_SortWrite(int& lrec, int32_t* slot);

// A channel's record, for tests and tools.
struct keylist_channel {
  bool in_use = false;
  bool inverse = false;
  int32_t count = 0;
  int32_t slots = 0;
  bool sorted = true;
  bool holes = false;
  int32_t largest = KEYLIST_NONE;
  int32_t cursor = -1;
  int memory = 0;
};
const keylist_channel* keylist_record(int channel);
