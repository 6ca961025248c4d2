// Start of the base library, the release query, terminal output and the
// inter-application channel.
#include "vkbase/basesys.h"

#include <cstdio>

#include "vkbase/settings.h"
#include "vkbase/text.h"

namespace {
bool iac_open = false;
// Outlives the channel: VKSRVR_DISCONNECT clears only iac_open, so MESWHO still reports the last
// partner until iac_set_partner replaces it.
std::string iac_partner;
int disconnects = 0;
}  // namespace

std::string vkbase_release() {
  if (const char* r = KEVO_getenv("VKBASE_RELEASE")) return r;
  return "7.1.2";
}

void BASEINIT(int& status) { status = 0; }

void ALMINF(const int& selector, const int& index, char* text, int length, int& status) {
  if (selector == 12 && index == 0) {
    c2f77(vkbase_release(), text, length);
    status = 0;
    return;
  }
  c2f77("", text, length);
  status = -1;
}

void TTINIT() { std::fflush(stdout); }

void TTWLIN(const char* text, int length, const int& count) {
  // Clamps count to 0..length so fwrite stays inside the field: with length 80, a count of 100
  // writes 80 characters, and -3 writes just the line end.
  int n = count < 0 ? 0 : count > length ? length : count;
  std::fwrite(text, 1, static_cast<size_t>(n), stdout);
  std::fputc('\n', stdout);
}

void TTEND() { std::fflush(stdout); }

int QIACOPEN() { return iac_open ? 1 : 0; }

void MESWHO(char* name, int length, int& namelen) {
  c2f77(iac_partner, name, length);
  // Measured on the filled field rather than on iac_partner, so it describes what the caller
  // received.
  namelen = LENCHR(name, length);
}

void VKSRVR_DISCONNECT() {
  // Counts each call, even when no channel was open.
  ++disconnects;
  iac_open = false;
}

void iac_set_partner(bool open, const std::string& partner) {
  iac_open = open;
  iac_partner = partner;
}

int iac_disconnect_count() { return disconnects; }

void CMCLOS() {}
void CMOPEN() {}
