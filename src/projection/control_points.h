// Plane transformations fitted to control points (affine, projective,
// similarity) and the current transformation they leave in `dgtcmn`.
#pragma once

// The current transformation: M by columns (m11, m21, m12, m22, m13, m23,
// m14, m24) and its type (1 affine, 2 projective, 3 similarity). A run
// starts with the identity.
struct DgtCommon {
  double M[8] = {1, 0, 0, 1, 0, 0, 0, 0};
  int TRNTYP = 1;
};
DgtCommon& dgtcmn();

// Back to the identity.
void DGINIT();
void DGMATX(int& mode, int& type, double* matrix);
void DGTRAN(int& n, const double* to, const double* from, int& type, double& scale, double& inverse_rms,
            double& rms, double* inverse_residuals, double* residuals, int& status);

// The fits: coefficients out as for M (affine and projective) or as
// a, b, c, d of x' = a x + b y + c, y' = -b x + a y + d (similarity).
void ORTAFF(int& n, const double* to, const double* from, double* coefficients, int& status);
void ORTSIM(int& n, const double* to, const double* from, double* coefficients, int& status);
void ORTPRJ(int& n, const double* to, const double* from, double* coefficients, int& status);
// Apply M of `type` to a point.
void dg_apply(const double* M, int type, double x, double y, double& xo, double& yo);
