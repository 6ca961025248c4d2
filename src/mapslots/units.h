// Conversion from the current drawing units to page units, the units the
// graphics kernel draws in, and back to map and graph units, with the current
// slot's transformation and the display projection. Six coefficients travel
// as one matrix column by column (a, d, b, e, c, f).
#pragma once

void MMULT(const double* a, const double* b, double* c);
void TRNPGE(const double& x, const double& y, double& px, double& py, const int& units);
void TRNPGS(const int& n, const double* in, double* out, const int& units);
void TRNPG2(const int& n, const double* in, float* out, const int& units);
// The parts of a projected line go to partspan as (first, count) pairs, at
// most 16; it may be null when the caller wants no parts back.
void TRNPRJ(double* xy, const int& n, const int& kind, const int& idir, int& parts, int* partspan,
            int& status);
double TRNDIS(const double& d);
double TRNDIS2(const double& d, const double& x, const double& y);
float SYMSCL(const float& size);
void TRNGPH(const double& x, const double& y, double& gx, double& gy, const int& units);
void TRNMAP(const double& x, const double& y, double& mx, double& my, const int& units);
