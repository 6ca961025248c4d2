// Start of the drawing surfaces and the switch of the current slot. PGEINI
// also starts the canvases (CANINI, with the symbol windows), the graph
// frames and overposting; trnkur makes slot n the current transformation,
// map, page and graph and loads its window into the graphics kernel.
#pragma once

void PGEINI();
void CANINI();
void trnkur(const int& n);
