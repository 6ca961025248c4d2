// Message translation of the host and its alarm timer. The host supplies no
// translation catalogue on this platform, so texts pass unchanged; no alarm
// is ever set, so the timer has nothing to run.
#pragma once

// Selects the translation domain of the texts that follow.
void i18ndomC(int domain);
// The translation of `text` into `out` (`size` bytes, terminated, cut to fit).
void i18nsubC(const char* text, char* out, int size);
// The domain last selected (0 before any).
int i18n_domain();
// Runs the alarms that are due.
void almtimer();
