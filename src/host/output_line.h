// Output line builder: one line of up to 128 characters assembled from words
// and numbers and handed to the message library.
#pragma once

struct OstSys {
  char line[128];
  int length;  // column after which the next item goes (0: empty line)
};
extern OstSys ostsys;

void OSTINI();
void OSTSTR(const char* text, int length);
void OSTINT(const int& value);
void OSTREL(const float& value);
void OSTDBL(const double& value);
void OSTSPC(const int& count);
void OSTBCK(const int& count);
void OSTSHF(const int& count);
void OSTTAB(const int& column);
void OSTLEN(int& length);
void OSTLIN();
void OSTOUT();
