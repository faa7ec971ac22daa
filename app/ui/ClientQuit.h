#pragma once
// The one way the client ends: Exit answered Yes, SIGTERM/SIGINT, the end of the
// desktop session and the toolkit's own quit requests all leave the event loop here.

namespace ClientQuit {

// Leaves every running event loop, modal ones included, with exit code 0,
// whatever windows or tray icons are shown: no window is asked to close.
// main() then stops the engine. Safe to call more than once and before the
// main loop runs.
void request();

// True once request() ran: nothing may show the main window again.
bool requested();

} // namespace ClientQuit
