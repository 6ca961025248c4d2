// Definition of one side of the display projection from a data set's
// projection file or from a definition typed at the prompt "Project".
#pragma once

// side 1 or 2; check 1 defines only while a redefinition is pending; itype
// the data set kind 0 to 6, or 2003 for the prompt. status 0 or -1.
void PRJSCM(const int& side, const int& check, const int& itype, const char* name, int length,
            int& status);
