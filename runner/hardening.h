// Process start hardening of the program.
#pragma once

// Marks the process not dumpable, removes the WebKit switches from the
// environment and picks the X11 backend under WSL (keeping a set value).
void harden_process();
