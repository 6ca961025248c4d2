// User break: while catching is on, an interrupt from the terminal (SIGINT)
// is noted instead of ending the program, and long drawings poll for it
// between items.
#pragma once

// Switch catching on and forget an earlier break. Sections nest: only the
// outermost BRKSET installs the handler and only its BRKCLR removes it.
void BRKSET();
// True once the user asked to break since catching was switched on.
bool QBREAK();
// Switch catching off, restoring the handler in force before BRKSET.
void BRKCLR();

// Terminated-argument forms of the three, as the display workers call them.
void brksetC();
int qbreakC();  // non-zero once the user asked to stop
void brkclrC();
// Test hook: the break is raised at the `polls`-th qbreakC from now on
// (0 switches the countdown off). A pending countdown survives brksetC.
void user_break_after(int polls);
