// Route and section drawing of a route system: the switch between map
// drawing and route graphs, the map drawing system and its line weeding.
#pragma once
#include <cstdint>

#include "featuredraw/route_graphs.h"

// State of the map drawing system.
struct sdcmn_t {
  double epsilon = 9e-18;       // handed to the line offset
  double tolerance = 1e35;      // smallest coverage tolerance seen
  RouteSymbolState saved;
  int32_t initialised = 0;
};
sdcmn_t& sdcmn();

void SWRSET(int& status);
void SWSYS(const char* cover, int clen, const char* system, int slen, int& status);
void SWINIT(int& status);
void SWEND();
void SMSTAT(int& mode);

void SDRSET(int& status);
void SDSCAN(const char* cover, int clen, int& status);
void SDINIT(int& status);
void SDEND();
void SDTOL(double& tolerance);
void SEGDLN(const int& n, const double* xy, const double& length, const int& symbol, const double& offset,
            int& status);

// Routes (CDWRLN) or sections (CDWSLN) of a route system, each with the
// symbol of an item (blank: the current symbol) and the sideways offset of
// another (blank: none); recolour 1 draws every symbol in `colour`.
void CDWRLN(const char* cover, int clen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            const int& recolour, const int32_t* colour, int& status);
void CDWSLN(const char* cover, int clen, const char* system, int slen, const char* symitem, int silen,
            const char* symtable, int stlen, const char* offitem, int oilen, const char* offtable, int otlen,
            const int& recolour, const int32_t* colour, int& status);
