#pragma once
// CrashHandler: reports a fatal signal (segmentation fault, bus error, illegal instruction,
// floating-point trap) with the crashing thread's call stack on standard error, then ends the
// process with exit code 1. The engine installs it at start-up and takes it out at
// termination, putting back whatever handlers were there before.

namespace CrashHandler
{
/// Installs the handler for the fatal signals; nothing when it is installed already.
void Install();
/// Restores the handlers that were installed before Install.
void Uninstall();
/// True while the handler is installed.
bool IsInstalled();
} // namespace CrashHandler
