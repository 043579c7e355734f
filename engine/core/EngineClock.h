#pragma once
// EngineClock: the clocks the main loop and the global clock read, the wall clock in
// milliseconds (SDL's tick count) and the high-resolution performance counter, plus the
// processor yield of the fixed-frame-rate wait. Tests install their own source to drive the
// loop with exact times and without waiting; null puts the system clock back.

#include <cstdint>

/// A source of time for the engine.
class IEngineClock
{
public:
    virtual ~IEngineClock() = default;
    /// Milliseconds of the wall clock.
    virtual uint64_t GetTicks() = 0;
    /// The performance counter.
    virtual uint64_t GetPerformanceCounter() = 0;
    /// Performance-counter ticks per second (never 0).
    virtual uint64_t GetPerformanceFrequency() = 0;
    /// Gives the processor away while the loop waits for its frame time.
    virtual void Yield() = 0;
};

namespace EngineClock
{
/// Milliseconds of the installed wall clock.
uint64_t GetTicks();
/// The installed performance counter.
uint64_t GetPerformanceCounter();
/// Ticks per second of the installed performance counter.
uint64_t GetPerformanceFrequency();
/// Yields through the installed source.
void Yield();
/// Installs clock (not owned; it must outlive its use); null restores the system clock.
void SetSource(IEngineClock* clock);
/// The installed source (the system clock when none was set).
IEngineClock& GetSource();
} // namespace EngineClock
