// Entry points of modules these programs do not carry (an editing module,
// an image processor, a MIRREN database client, pull-down menu content, a
// grid editor). Each answers that its module is absent.
#pragma once
#include <cstdint>

// Code 4 gives 32010, codes 0 to 3 give 0; any other is fatal
// "Bad CODE (VALCDD)".
int VALCDD(const int& code);
// An item's four-word description (position, width, type, decimals) as the
// table services give it, their status passed on.
void ITMEXD(const int& table, const char* item, int length, int32_t* description, int& status);
// Image-processor queries: do nothing.
void IMPQRY(...);
void IMPGEO(...);
// Pull-down menu item providers: do nothing and fill nothing.
void PDTOP1(...);
void PDTOP2(...);
void PDSUB1(...);
void PDSUB2(...);
// The edit grid: there is none.
int EditGridExists(const char* grid);
int EditGridCellSize(const char* grid, double* cellsize);
int EditGridBnd(const char* grid, double* extent);
int EditGridOpen(const char* grid, ...);
// MIRREN database connections and locks: do nothing (a lock channel is
// not set).
void MRNCON(...);
void MRNDIS(...);
void MRNLCK(...);
void MRNREL(...);
void MRNQRY(...);
// Coverage building: the coverage is not built (-1).
int covbldC(const char* input, const char* output, int zero1, int zero2, double tolerance, int option);
