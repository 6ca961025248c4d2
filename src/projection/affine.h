// Six-term affine transformations of the plane, held by columns:
// a11, a21, a12, a22, a13, a23 (x' = a11 x + a12 y + a13, y' = a21 x + a22 y + a23).
#pragma once

void AFFAPL(const double* m, const double& x, const double& y, double& xo, double& yo,
            const int& unused);
// status 0, or 1 when the matrix cannot be inverted (inverse untouched).
void AFFINV(const double* m, double* inverse, int& status);
// The point that m carries onto (xp, yp); status 1 on a zero divisor.
void AFFPNV(const double* m, const double& xp, const double& yp, double& x, double& y, int& status);
// Linear part divided by its largest magnitude, translation 0; status 1 when
// the linear part is all zero.
void AFFNRM(const double* m, double* normalised, int& status);
