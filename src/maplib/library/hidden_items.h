// Hidden items: the value of the pseudo item $HIDDEN marks features that are
// left out while a map-library scan runs.
#pragma once

struct hidenv_t {
  int item = 0;   // hidden item number (set and read by callers)
  int value = 0;  // the integer value of $HIDDEN
  int on = 0;     // handling active (during library scans)
};
hidenv_t& hidenv();

void HIDINI();
void HIDON();
void HIDOFF();
void HIDSET(const int& number);
// 1 while handling is on and value is the hidden value, else 0.
int HIDTST(const int& value);
// 1 the on flag, 2 the item number, 3 the hidden value; other codes fatal.
int HIDINF(const int& code);
// Bridges for the layer-scan library.
void hidonC();
void hidoffC();
