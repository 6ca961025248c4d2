// The symbol layer's pen: the current pen value (`pencmn`), the pen position
// in the caller's drawing units (`movdrw`), and batch drawing.
#pragma once

void PENGET(float& value);
void pen_set_value(float value);  // test-only setter of the pen value

// Move the pen to (x, y) in the current drawing units.
void CMOVE(const double& x, const double& y);
// Draw from the pen position to (x, y) with the current line symbol.
void CDRAW(const double& x, const double& y);
// The pen position last stored by a move or a draw.
void pen_position(double& x, double& y);
// Set the batch state of the line table for a run of lines (flag non-zero)
// or for single lines (flag 0).
void CLNBAT(const int& flag);
// CLNBAT, then start or end batched drawing in the current canvas.
void BATDRW(const int& flag);
