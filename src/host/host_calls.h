// The routines of higher floors that the host's pieces call: the digitizer
// start of the control-point fits (display information), the plot file's
// suspension query and the page values (graphics files), the segment-box
// test of the selection sets and the line weeding of route drawing (route
// pieces), and the selection bits, the text symbols' decimals setting and
// numbers as text (item channels). The table is filled at program start.
#pragma once

struct HostCalls {
  void (*DGINIT)() = nullptr;
  int (*PLTQSU)(int& flag) = nullptr;
  float (*VALPGE)(const int& kinfo) = nullptr;
  void (*SEGBOX)(const double* p1, const double* p2, const double* box, int& meets) = nullptr;
  void (*WEDPTS)(double* xy, int& count) = nullptr;
  void (*SELBIT)(int& bits) = nullptr;
  float (*VALCTX)(const int& itype) = nullptr;
  void (*CTXPRE)(const int& decimals) = nullptr;
  void (*CTXNUM)(const double& value, char* text, int length) = nullptr;
};
HostCalls& host_calls();
