// Drawing a stored plot file onto the current device.
#pragma once

// Draw the plot file `name` at `scale` and offset (x_offset, y_offset) in
// the current world units, every position times `factor`. Status 0 once
// the file was read (whatever ended it), -1 when it is the plot file being
// written or cannot be opened (each with its message).
void FDWPLT(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
            const float& factor, int& status);
