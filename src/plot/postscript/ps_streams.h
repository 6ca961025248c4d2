// PostScript output streams: a table of 16 open files (standard output
// among them), the driver's numbered stream slots with their active flags,
// the line writer every PostScript line goes through, a builder of operand
// lines, hexadecimal data lines and the copying of include files.
#pragma once

#include <cstddef>
#include <string>

constexpr int kPsStreams = 16;
constexpr int kPsSlots = 4;
constexpr int kPsLine = 512;

// Stream table. An empty (blank) name opens standard output; others are
// created for reading and writing. -1 when no slot is free or the file
// cannot be created.
int ps_open_stream(const char* name, int length);
void ps_close_stream(int stream);
long ps_tell_stream(int stream);
void ps_seek_stream(int stream, long position, int origin);
// The text, trailing blanks cut, padded with blanks (or cut) to `width`
// characters, then a line feed; returns the bytes written less one.
int ps_write_line(int stream, const char* text, int length, int width);
void ps_write_bytes(int stream, const char* bytes, std::size_t count);

// The driver's stream slots, numbered from 1: a stream index and an active
// flag each, and the number of slots in use.
struct PsSlots {
  int stream[kPsSlots + 1] = {-1, -1, -1, -1, -1};
  int active[kPsSlots + 1] = {};
  int count = 1;
};
PsSlots& ps_slots();
// The image and pattern writers' copy of the slots' streams.
void ps_set_streams(const int* streams, int count);

// One line (cut at 512 characters, trailing blanks cut) to one active
// slot, or with a slot of 0 or below to every active slot.
void PSTOUT(const int& slot, const char* text, int length);
// A terminated line through PSTOUT; one holding a line feed is written
// unchanged, with a line feed after it.
void ps_put_line(int slot, const char* text);
void ps_put_line(int slot, const std::string& text);
// A line of any length, unchanged, to the slot (0: every active slot).
void ps_put_whole_line(int slot, const std::string& text);
void ps_put_data_line(int stream, const char* bytes, int count);

// Line builder: operands separated by one blank.
void ps_line_reset();
void ps_line_int(int value);
void ps_line_real(double value, int decimals);
void ps_line_text(const char* text, int length);
void ps_line_text(const std::string& text);
void ps_line_get(char* text, int length);
// The built line through PSTOUT to every active slot.
void ps_line_write();

// Hexadecimal data: two upper-case digits a byte, a line written to the
// first stream at every 78 digits; a count of 0 writes what is left.
void ps_data_put(const unsigned char* bytes, int count);
void ps_data_line();

// Copy a file into the output line by line: status 0, -1 with "Include
// file %1% does not exist", -2 with "Cannot open include file %1%".
void PSTFIL(const char* name, int length, const int& slot, int& status);

// A text as the inside of a PostScript string: "(", ")" and "\" escaped,
// characters outside printable ASCII written as octal escapes.
std::string ps_escape(const std::string& text);
