// Alias channels, the drawing memory channels and the quick-map flags.
#pragma once

// Alias channels: the loaded channel's entries (a memory store of one-word
// elements) and count, and the pool of (entries store, count) pairs stored
// under each channel number.
struct AkaCmn {
  int entries = 0;
  int count = 0;
  int pool = 0;
  int current = 0;
};
AkaCmn& akacmn();
void akamgr(const int& channel, const int& op);
void AKAGET(const int& channel, const int& i, int& value);

// Drawing memory channels.
struct RglCmn {
  int channel[4] = {};
  int count = 0;
  int words[3] = {};
};
struct RglLin {
  int words[5] = {};
};
RglCmn& rglcmn();
RglLin& rgllin();
void RGLEND();
void rglini();

// Quick-map flags.
struct VeskDefines {
  int spare = 0;
  int capture = 0;
  int page_copy = 0;
};
VeskDefines& vesk_defines();
int VESK();
void VESKCF(const int& flag);
int VESKPF();
void VESKSP(const int& flag);
int VESKGT();
void VESKST(const int& flag);
