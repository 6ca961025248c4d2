// Overflow text (`ovfcmn`): a label with no room at its feature gets the
// feature's number there, and the number with the text goes into a list of
// columns in a reserved area of the page.
#pragma once

struct OvfCmn {
  float column_width = 0;  // x step between columns; the list needs it above 0
  float list_height = 0;   // below the list top; the list needs it above 0
  float third = 0;         // returned by VALOVF(3) only
  float list_top = 0;
  float number_gap = 0;    // from an entry's number to its text
  float entry_gap = 0;     // extra space below each entry
  int mode = 0;            // 1 off; 0 the list; else at the feature
  float x = 0, y = 0;      // current column's left edge, top of the next entry
  int listed = 0;          // bit set of the feature numbers listed (0: none)
};
OvfCmn& ovfcmn();

// Draw one label (x, y in current units) for feature `feature`.
void OVFTXT(const int& feature, const double& x, const double& y, const int& count, const char* text, int length);
// Item 1..7 of the overflow settings; another item is fatal.
float VALOVF(const int& item);
