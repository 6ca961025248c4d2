// Feature traversal: the replay of captured features on the canvases with
// generalisation at small scales, the display windows kept in step with the
// canvases, listings and switches of the cover list entries, and the
// selected words of captured features following the map library's sets.
#pragma once
#include <cstdint>

#include "display/lists/display_list.h"

namespace display {

void SetTraverseExtent(const double* extent);
void SetTraverseScale(double scale);

void InitTraverseFeatures(int* display_window, double* xmin, double* ymin, double* xmax,
                          double* ymax, int* ignored, int* clear);
void DrawFeatureTree(const featureTree* tree, int feature_class, int ignored);
void DrawSingleFeature(const char* cover, const char* subclass, int* code, int* recno);
void QueryDisplayWindow(int display_window, const double* extent);

// `size` bytes of the caller's buffer at most are written, the text
// terminated within them.
void ListCoverEntries(char* buffer, int size);
void ListActiveCoverEntries(char* buffer, int size);
void ReportCoverEntries();
void ReportActiveCoverEntries();
void SetAllCoverEntriesActive(int* flag);
void SetCoverEntryActive(int* id, int* flag, int* status);
void FindCoverEntry(int* id, int* status);
void SetCaptureFlag(int* tolerance);
void GetCaptureFlag(int* tolerance);
void SelectAllCaptured();
void SelectAllOfCover(const char* cover, const char* subclass, int* code);
void SyncAllSelections();
void SyncCoverSelection(const char* cover, const char* subclass, int* code);

// Replay of one window's features (exposed for the tests of its filter):
// a = canvas units per capture unit, f = the canvas's pixel factor.
void DrawTraversedFeatures(const featureTree& tree, double a, double f, double x0, double y0,
                           int dx0, int dy1, int feature_class);

}  // namespace display

// Routine-style bindings: a text followed by its length as an argument, the
// listings with the field length at the end.
void f77_InitTraverseFeatures(int& display_window, double* extent, int& ignored, int& clear);
void f77_ListCoverEntries(char* text, int length);
void f77_ListActiveCoverEntries(char* text, int length);
void f77_ReportCoverEntries();
void f77_ReportActiveCoverEntries();
void f77_SetAllCoverEntriesActive(int& flag);
void f77_SetCoverEntryActive(int& id, int& flag, int& status);
void f77_FindCoverEntry(int& id, int& status);
void f77_DrawSingleFeature(char* cover, int& cover_length, int& code, char* subclass,
                           int& subclass_length, int& recno);
void f77_SetCaptureFlag(int& tolerance);
void f77_GetCaptureFlag(int& tolerance);
void f77_SelectAllCaptured();
void f77_SyncAllSelections();
void f77_SelectAllOfCover(char* cover, int& cover_length, int& code, char* subclass,
                          int& subclass_length);
void f77_SyncCoverSelection(char* cover, int& cover_length, int& code, char* subclass,
                            int& subclass_length);
