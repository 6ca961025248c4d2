// Scratch-file names and today's date of the base library.
#pragma once

// A name for a new scratch file in the temporary directory ($TMPDIR or
// /tmp) that no file has yet, blank-padded into the field.
void SCRNAM(char* name, int length);
// Today's date (local time), the year with four digits.
void IDATEF(int& day, int& month, int& year);
