#pragma once

// STAND-INS until the symbol windows are built: nothing is done and the
// status is left as the caller set it.
void SYMOPN(const int& kind, const char* list, int length, const int& style, const int& value,
            const int& window, int& status);
// Redraws the symbol window bound to the id from (x, y); none is open here.
void SYMRDW(const double& x, const double& y, const int& window);
void SYMCHS(const int& kind, const char* list, int length, const int& style, const int& value,
            const int& window, int& status);
