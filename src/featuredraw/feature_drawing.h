// Drawing the features of one coverage with the current symbols: arcs,
// polygon boundaries, nodes, label points and region arcs, optionally with
// their identifiers, and the shared-arc walk of the plot-file device.
#pragma once

void FDWARC(const char* cover, int length, const int& mode, int& status);
void FDWPOL(const char* cover, int length, int& status);
void FDWNOD(const char* cover, int length, const int& mode, const char* item, int ilen, int& status);
void FDWPNT(const char* cover, int length, const int& mode, int& status);
void FDWREG(const char* cover, int length, const char* subclass, int sublen, int& status);
void FDWARP(const int& cls, const char* cover, int length, const int& mode, int& status);
void ADWNOD(const double& x, const double& y, const int& id, const int& mode, int& status);
void ADWAID(const int& n, const double* xy, const int& id, const int& where, int& status);
void ADWLAB(const int& id, const double* point, const double* box, const int& mode, int& status);
void AMIDPT(const int& n, const double* xy, int& segment, double& x, double& y);
void CMKROT(const float& angle);
void ERRMSG(const int& code);

// Shared by the feature drawing loops: a user-break scope, and the next
// feature of a loop (the next selected one when by_selection, else the
// next record number); false at the end.
struct BreakScope {
  BreakScope();
  ~BreakScope();
  BreakScope(const BreakScope&) = delete;
  BreakScope& operator=(const BreakScope&) = delete;
};
bool next_feature(bool by_selection, int& rec);
