// Start of the base library, its queries, terminal output and the
// inter-application channel to a partner program.
#pragma once
#include <string>

// The release text of the base libraries ("7.1.2"); the environment variable
// VKBASE_RELEASE replaces it (to run a program against "other" libraries).
std::string vkbase_release();
// Start the base library; status 0.
void BASEINIT(int& status);
// Base-library query. Selector 12, index 0: the libraries' release text into
// a field. Other selectors: a blank field and status -1.
void ALMINF(const int& selector, const int& index, char* text, int length, int& status);

// Terminal output: open, write one line of `count` characters, close.
void TTINIT();
void TTWLIN(const char* text, int length, const int& count);
void TTEND();

// The base library's drawing channel, closed and reopened after a redraw
// (nothing to flush on this platform).
void CMCLOS();
void CMOPEN();

// Inter-application channel: nonzero while a channel to a partner program is
// open (never in these programs unless a test opens one), the partner's
// name, and the server disconnect.
int QIACOPEN();
void MESWHO(char* name, int length, int& namelen);
void VKSRVR_DISCONNECT();
// For tests: open or close a channel to a named partner; the number of
// disconnects made so far.
void iac_set_partner(bool open, const std::string& partner);
int iac_disconnect_count();
