#pragma once
// Assertion reporting: failed assertions of SDL and of the renderer libraries become Error
// lines in the log, optionally followed by the current call stack. The engine's start-up
// installs LogFailedAssertion as SDL's handler and sets the two process-wide switches below.

#include <SDL_assert.h>

#include <cstdarg>

/// When set, renderer-library assertions are followed by a call-stack dump.
extern bool qx_logCallstackOnAssertions;

/// SDL assertion handler: logs the failed assertion and answers SDL_ASSERTION_BREAK, or, in a
/// headless run, SDL_ASSERTION_IGNORE so that unattended runs carry on.
SDL_AssertState LogFailedAssertion(const SDL_AssertData* data, void* userdata);

/// Makes LogFailedAssertion continue instead of breaking into the debugger.
void SetAssertionsHeadless(bool headless);
/// True when failed SDL assertions continue instead of breaking.
bool AreAssertionsHeadless();
/// Puts both switches back to their load-time values (false), at engine termination.
void ResetAssertionReporting();

/// Reports a failed renderer-library assertion at file:line with its printf-style message,
/// followed by the call stack above the caller when qx_logCallstackOnAssertions is set.
void LogRendererAssertion(const char* file, unsigned line, const char* format, va_list args);
