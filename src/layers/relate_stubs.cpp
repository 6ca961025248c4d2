// Stand-ins for the relate routines, not built yet: no relate is defined,
// so every relate column is handed to the driver under its requested text.
#include "layers/relates.h"

void LAYERRELATE(const char*, int, int&, char*, int, int&, int& status) { status = -1; }
void LRLCLS(int& handle) { handle = 0; }
void LRLEXI(int&, const char*, int, char*, int& status) { status = -1; }
void LRLGET(int&, const double&, const char*, int, const char*, double&, char*, int, int& status) { status = -1; }
