// Symbol windows: scrolling page canvases that show the symbols of one kind
// (1 line, 2 marker, 3 shade, 4 text) as a column of sample cells, or one
// chosen symbol, and answer which symbol lies under the pointer. The slots
// are the records of symbol_windows.h.
#pragma once

// Open a window of `kind` listing `list` ("1-5,7"; 0 is the "None" row) on
// display window `window`; mode 1 a list, 2 a single symbol; numbers 1
// labels every cell with its number. Status 0, -1 when every slot is taken
// or a number lies outside 0..1035, else the canvas creation's status.
void SYMOPN(const int& kind, const char* list, int length, const int& mode, const int& numbers,
            const int& window, int& status);
// Change what an open window shows; redrawn only when something differs.
void SYMCHS(const int& kind, const char* list, int length, const int& mode, const int& numbers,
            const int& window, int& status);
// Free the window's slot; status -1 when no slot has that id.
void SYMCLS(const int& window, int& status);
// Full redraw (the canvas's redraw callback); nothing while a redraw runs.
void SYMDRW(const int& window);
// Draw the cells not drawn yet whose reference line lies between the page
// heights y1 and y2 (the display system's scroll and expose callback).
void SYMRDW(const double& y1, const double& y2, const int& window);
// Draw the cells of slot `slot` (0-based) between y1 - 0.2 and y2 + 0.2 on
// a page `width` wide.
void SYMCEL(const double& width, const double& y1, const double& y2, const int& slot);
// Cell positions and content height of slot `slot`; status 0, or -3 when
// no cell was placed.
void SYMLAY(const int& slot, int& status);
// Redraw every window flagged for redraw that shows `kind` (0 = any).
void SYMUPD(const int& kind);
// The selected symbol of a window; -1 when no slot has that id.
void SYMGET(const int& window, int& symbol);
// Show symbol `n` in a single-symbol window.
void SYMSEL(const int& window, const int& n, int& status);
// Outline the cell of symbol `n` in a list window.
void SYMBOX(const int& window, const int& n, int& status);
// The symbol whose cell contains the page height y (x is not used); -1 for
// none.
void SYMPIK(const int& window, const double& x, const double& y, int& symbol);
// 1 when symbol n of the kind exists (symbol 0 always does), else 0.
void SYMEXI(const int& kind, const int& n, int& exists);
