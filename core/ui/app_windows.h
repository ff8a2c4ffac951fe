#pragma once
// The program's windows and clipboard as the lower layers see them: the session's window hooks
// (session/session_windows.h) and the address clipboard (addresses/address_services.h).

// Plugs them in; the programs' application object does it at start-up.
void InstallAppWindows();
