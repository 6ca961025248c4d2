// Selection call-backs of the feature library (feature slots 2, 3 and 4).
// Until the selection system is built these are stand-ins.
#pragma once

// One selection setting: 0 for every code here.
int VALSEL(const int& code);
// Set the selection state word (kept, nothing else).
void SELSTA(const int& value);
// Read a selection file's set for a table: no set (the bit set is left as it
// is).
void SELGIB(const char* table, int tlen, const char* dir, int dlen, const char* owner, int olen,
            int* bits);
