// Locks on library layers and single tables kept in a MIRREN database,
// taken through the MIRREN lock service. A lock channel is the service's
// channel plus 1; channel 1 holds no lock (a name that is no library layer,
// or a lock the service refused).
#pragma once

// access 1 or 2 (another is fatal). status 0; -1 the name or path cannot be
// resolved, or its library is not set; -2 no connection (channel 0).
void LOCK_LAYER(const char* name, int namelen, const int& access, const int& extra, int& channel, int& status);
void LOCK_TAVO(const char* path, int pathlen, const int& access, const int& extra, int& channel, int& status);
// Release a channel; 1 does nothing, 0 or less is fatal.
void UNLOCK_LAYER(const int& channel);
void UNLOCK_TAVO(const int& channel);

// Terminated-string bridges: the status when negative, else the channel.
int lock_layerC(const char* name, int access, int extra);
void unlock_layerC(int channel);
int lock_tavoC(const char* path, int access, int extra);
void unlock_tavoC(int channel);
