// Blob channels: ten files through which callers outside the system create
// or open a large-object file and read or write its bytes. Messages go to
// the caller's buffer (256 bytes); nothing is issued.
#pragma once

void blobcrC(int& channel, const char* name, int binary, int& status, char* message);
void blobopC(int& channel, const char* name, int access, int binary, int& status, char* message);
void blobxfC(int channel, long offset, int action, char* buffer, int length, int& count, int& status,
             char* message);
// The size of a blob channel's file, which is then rewound; a channel
// outside 0 to 9 or without a file answers -1 with its message.
void bloblnC(int channel, long& size, int& status, char* message);
void blob_close(int channel);
// Directory, name and extension of a path made full (256 bytes each).
void dbi_path_parts(const char* path, char* directory, char* name, char* extension);
