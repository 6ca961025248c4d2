// Terminated-string forms of the selection routines: strings are passed
// with their lengths, values by address, and a result is returned where
// one is useful to the caller.
#pragma once

// Declares the C-style entry points to the selection sets, with null-free plain types so that a
// caller needs no length arguments or references. A set is addressed by name, class and, in many
// of the calls, subclass, and the calls that change or look up a set commonly hand back two
// counts, selected and total, through pointers. Others work on whole files or on an already open
// channel.
void seliniC();
void selendC();
void selbitC(int* handle);
void selgetC(const char* name, int cls, int* selected, int* total);
int qselctC(int feature);
int selrd2C(const char* name, int cls, const char* subclass, int count);
void selwrtC();
// The buffer comes as a bare pointer with no length, so this interface cannot check its size;
// selrstC takes the same type read-only.
void selsavC(int* buffer);
void selrstC(const int* buffer);
void selubmC(const char* name, int cls, const char* subclass, int bits, int selected, int total);
int selselC(const char* name, int cls, const char* subclass, int mode, const char* expression, int* selected,
            int* total);
int selboxC(const char* name, int cls, const char* subclass, int mode, const double* box, int* selected,
            int* total);
int selkeyC(const char* name, int cls, const char* subclass, const char* item, int opcode, int keytable,
            const char* keyitem, int keybits, int* selected, int* total);
int rbmlm0C(const char* name, int cls, const char* subclass);
void selcpyC(const char* name, int cls, const char* subclass, int from, int to);
int seljoinC(const char* name, int cls, const char* subclass, int opcode, int a, int b, int c);
void selclrC();
int selcl1C(const char* name, int cls, const char* subclass);
void selclcC(const char* name);
void selclsC(int state);
void selgagC(int gag);
int seloprC(int code);
void selmsgC(const char* name, int cls, const char* subclass, int selected, int total);
// text receives at most 255 characters and the terminator.
void selmsgTextC(const char* name, int cls, const char* subclass, int selected, int total, char* text);
void selwtfC(const char* file);
void selwtsC(const char* file);
void selrdfC(const char* file, int mode);
void selrdfmrgC(const char* file, int mode, int filter, int state);
// The ChanC forms take a channel number where selrdfC and selrdfmrgC take a file name, and add a
// start argument.
int selrdfChanC(int channel, int mode, int start);
int selrdfmrgChanC(int channel, int mode, int filter, int state, int start);
int selwt3C(int channel, int mode, const char* name, int cls, const char* subclass, int state);
void selwt4C(int channel, int* record, const char* name, int cls, const char* subclass, int state);
