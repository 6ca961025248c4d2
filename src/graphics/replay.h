// Replay of graphics files: every record of a recorded drawing is handed
// back to the kernel routine of its opcode, placed at the caller's scale
// and offsets; a record may name a further file, replayed in its place.
#pragma once

// Replay the graphics file `name` (at most 128 characters of it, case kept)
// scaled by `scale` and moved by the offsets (page units). A non-zero trace
// writes "OPEN: ", "CLOSE" and error tally lines through the device's text
// output. Errors are reported in the error word.
void REPLAY(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
            const int& trace);

// Largest operand counts of one record.
constexpr int IGL_REPLAY_INTS = 2052;
constexpr int IGL_REPLAY_REALS = 10000;
