// Projection-definition language: reads a definition written as keyword
// lines (a projection file, or typed at the prompt "Project") and copies it
// into a side of the display projection record.
#pragma once

// mode 0 interactive, 1 file, 2 interactive keeping the definition passed in.
// status 0 when the PARAMETERS line and its parameters were read; -1 after
// QUIT or END, and in file mode after the first error or the end of input.
void PRJPRS(int& flip, double& xshift, double& yshift, int& quadrant, int& projection, int& zone,
            int& units, double& units_factor, int& zunits, double& zunits_factor, char* zunits_name,
            int zunits_name_length, int& spheroid, double* params, char* format, int format_length,
            int& densify, double& densify_distance, int& generalize, double& generalize_distance,
            const int& mode, int& datum, int& status);
// Copy a definition into side 1 or 2 of the display projection and build
// its affine terms. status 0.
void PRJINI(const int& flip, const double& xshift, const double& yshift, const int& quadrant,
            const int& projection, const int& zone, const int& units, const double& units_factor,
            const int& zunits, const double& zunits_factor, const char* zunits_name,
            int zunits_name_length, const int& spheroid, const double* params, const int& densify,
            const double& densify_distance, const int& generalize, const double& generalize_distance,
            const int& side, const int& datum, int& status);
// Copy a definition into side 1 without affine terms, with its shifts and
// format; the first argument becomes the record's direction.
void PRJSTO(const int& flip, const double& xshift, const double& yshift, const int& quadrant,
            const int& projection, const int& zone, const int& units, const double& units_factor,
            const int& zunits, const double& zunits_factor, const char* zunits_name,
            int zunits_name_length, const int& spheroid, const double* params, const char* format,
            int format_length, const int& densify, const double& densify_distance,
            const int& generalize, const double& generalize_distance, const int& datum, int& status);
// The host's projection command side.
void PRJGSD(int& side);
void PRJSSD(const int& side);
