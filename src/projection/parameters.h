// Projection parameters by projection code: one routine per code asks for
// its parameters in a fixed order (read mode 1), lists them (show mode 2) or
// writes them as lines of a projection file (write mode 3, on a unit).
#pragma once

// Run the parameter routine of a projection code. Codes 10 and 32 may
// change the code. status 0 or -1.
void PRJPRM(int& projection, double* params, const int& zone, const int& mode, const int& unit,
            int& status);
// Per-parameter steps; the label is the host's current prompt name.
void PRMANG(const int& line_mode, const int& projection, double& value, const int& mode,
            const int& unit, int& status);
void PRMNUM(const int& line_mode, double& value, const int& mode, const int& unit, int& status);
void PRMSCL(const int& line_mode, double& value, const int& mode, const int& unit, int& status);
void PRMCHO(const char* text, int length, const int& mode, const int& unit, int& status);
// Store a central meridian (radians) as the display projection's seam.
void PRJCMS(const double& angle);
// The STEREOGRAPHIC type 1 prompts without the conversion to radians (not
// reached through PRJPRM).
void PRMSTP(double* params, const int& mode, const int& unit, int& status);
// Text of one definition item of the current side of the display
// projection; status 0, or 1 for an item it does not know.
void PRJSHOW(char* text, int length, const char* item, int item_length, int& status);
