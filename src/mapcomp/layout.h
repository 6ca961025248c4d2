// Page and map layout: the page size, extent and limits, the map extent,
// limits, position, scale, shifts, rotation and clipping, with their checks
// and the copies to the other canvases of the same class.
#pragma once

void PGESIZ(const float& width, const float& height);
void PGEEXT(const float& x1, const float& y1, const float& x2, const float& y2);
void PGELMT(const float& x1, const float& y1, const float& x2, const float& y2);
void PGECHK(int& status);
void MAPEXT(const double& x1, const double& y1, const double& x2, const double& y2);
void MAPLMT(const float& x1, const float& y1, const float& x2, const float& y2);
void MAPPOS(const int& map_flag, const double& mx, const double& my, const int& page_flag,
            const float& px, const float& py);
void MAPSCL(const double& scale);
void MAPSHT(const int& type, const double& dx, const double& dy);
void MAPANG(const double& angle);
void MAPCLP(const int& flag);
void MAPIMG(const int& flag);
void MAPSET(int& status);
void PGECPY();
void MAPCPY();
void TRNCPY(const int& n);
void CVIS(const double* box, int& visible);
void GETMAPE(double& x1, double& y1, double& x2, double& y2);
void GETDEX(double* box);
