#pragma once
// Frame profiler. Code opens a timed scope at the start of a function or block with one of
// the QX_PROFILE_* macros; each scope appends one event (site, start, end, enclosing event)
// to the calling thread's current frame. TinyProfilerFrame, called by the main loop where no
// scope is open, ends the frame: its events stay readable through
// TinyProfilerGetLastFrameEvents until the next frame ends. A thread that never started a
// frame records nothing, and all state is per thread, so no lock is taken.

#include <cstddef>
#include <cstdint>
#include <vector>

/// The constant description of one scope site, created once at the site.
struct TinyProfilerScopeDescription
{
    const char* fileName;
    const char* functionName;
    /// The scope's name; null for a scope that stands for the whole function.
    const char* scopeName;
    size_t line;
};

/// One recorded scope of a frame.
struct TinyProfilerEvent
{
    const TinyProfilerScopeDescription* description;
    const char* dynamicName;
    /// Profiler counter ticks (see TinyProfilerGetTimeFrequency); endTime is 0 while open.
    int64_t startTime;
    int64_t endTime;
    /// Index of the enclosing event in the same frame, -1 at top level.
    int64_t parentIndex;
    /// Left 0 by the recorder, for the consumer's use.
    int64_t index;
};

/// Ends the thread's current frame and starts a new one; recording is on unless paused.
void TinyProfilerFrame();
/// Opens an event for description.
void TinyProfilerBegin(const TinyProfilerScopeDescription& description);
/// Opens an event for description carrying a name given at run time.
void TinyProfilerBegin(const TinyProfilerScopeDescription& description, const char* dynamicName);
/// Closes the innermost open event.
void TinyProfilerEnd();
/// Closes the innermost open event and opens the next one beside it, both edges at one reading
/// of the counter: the end of one event is the start of the next.
void TinyProfilerNext(const TinyProfilerScopeDescription& description, const char* dynamicName);
/// Suspends recording on the thread; pauses nest.
void TinyProfilerPause();
/// Ends one pause; recording resumes when the outermost pause ends and it was on before.
void TinyProfilerContinue();
/// The events of the thread's last finished frame.
std::vector<TinyProfilerEvent>& TinyProfilerGetLastFrameEvents();
/// The events of the thread's frame in progress, open ones included.
std::vector<TinyProfilerEvent>& TinyProfilerGetCurrentFrameEvents();
/// Ticks per second of the counter that events are timed with.
uint64_t TinyProfilerGetTimeFrequency();
/// Returns the calling thread to its initial state: not recording, no pause, both frame
/// buffers emptied and released. For tests and tools that must leave a thread as found.
void TinyProfilerResetThread();
/// A copy of name that lives until the process ends (one per distinct text), for dynamic
/// scope names whose owner, a game library say, may be gone before the frames are read.
const char* TinyProfilerPermanentName(const char* name);

/// Opens an event on construction and closes it on destruction.
class TinyProfilerScope
{
public:
    /// Opens an event for the site.
    explicit TinyProfilerScope(const TinyProfilerScopeDescription& description)
        : desc(description)
    {
        TinyProfilerBegin(desc);
    }
    /// Opens an event for the site with a name given at run time.
    TinyProfilerScope(const TinyProfilerScopeDescription& description, const char* dynamicName)
        : desc(description)
    {
        TinyProfilerBegin(desc, dynamicName);
    }
    ~TinyProfilerScope() { TinyProfilerEnd(); }

    TinyProfilerScope(const TinyProfilerScope&) = delete;
    TinyProfilerScope& operator=(const TinyProfilerScope&) = delete;

    const TinyProfilerScopeDescription& desc;
};

/// A TinyProfilerScope that opens its event only when on: steps that run many times a frame
/// under one timed caller (a deep copy's write and read, say) leave theirs out.
class TinyProfilerScopeIf
{
public:
    TinyProfilerScopeIf(const TinyProfilerScopeDescription& description, bool on)
        : m_on(on)
    {
        if (m_on)
            TinyProfilerBegin(description);
    }
    ~TinyProfilerScopeIf()
    {
        if (m_on)
            TinyProfilerEnd();
    }

    TinyProfilerScopeIf(const TinyProfilerScopeIf&) = delete;
    TinyProfilerScopeIf& operator=(const TinyProfilerScopeIf&) = delete;

private:
    const bool m_on;
};

/// Records, under the innermost open event, an event of no duration for an item known to do
/// nothing (a system without a render update, say). With closeOpen the innermost open event is
/// closed first, at a new reading that the instant takes too; otherwise the instant takes
/// reading, a reading of this frame (0 reads anew). Returns the reading taken, 0 while
/// recording is off.
int64_t TinyProfilerInstant(const TinyProfilerScopeDescription& description, const char* dynamicName, bool closeOpen,
                            int64_t reading);

/// A run of sibling events of one site, one per item of a loop: Next closes the previous
/// event (if any) and opens the next, the destructor closes the last. Each edge between two
/// items reads the counter once instead of twice. An item known to do nothing gets an event of
/// no duration from NextInstant, at the edge where the previous item ended; a run of such items
/// reads the counter once at most.
class TinyProfilerSiblingScopes
{
public:
    explicit TinyProfilerSiblingScopes(const TinyProfilerScopeDescription& description)
        : desc(description)
    {
    }
    ~TinyProfilerSiblingScopes()
    {
        if (m_open)
            TinyProfilerEnd();
    }
    /// Ends the previous item's event and opens one for the next item, named dynamicName.
    void Next(const char* dynamicName)
    {
        if (m_open)
            TinyProfilerNext(desc, dynamicName);
        else
            TinyProfilerBegin(desc, dynamicName);
        m_open = true;
        m_edge = 0;
    }
    /// Ends the previous item's event and records one of no duration for an item that does
    /// nothing, named dynamicName.
    void NextInstant(const char* dynamicName)
    {
        m_edge = TinyProfilerInstant(desc, dynamicName, m_open, m_edge);
        m_open = false;
    }

    TinyProfilerSiblingScopes(const TinyProfilerSiblingScopes&) = delete;
    TinyProfilerSiblingScopes& operator=(const TinyProfilerSiblingScopes&) = delete;

    const TinyProfilerScopeDescription& desc;

private:
    bool m_open = false;
    // The reading the last instant item took; 0 after a timed item.
    int64_t m_edge = 0;
};

#define QX_PROFILER_CONCAT_INNER(a, b) a##b
#define QX_PROFILER_CONCAT(a, b) QX_PROFILER_CONCAT_INNER(a, b)
#define QX_PROFILER_SITE(scopeName)                                                                   \
    static constexpr TinyProfilerScopeDescription QX_PROFILER_CONCAT(qxProfilerSite, __LINE__){      \
        __FILE__, __PRETTY_FUNCTION__, scopeName, __LINE__}

/// Profiles the rest of the enclosing function.
#define QX_PROFILE_FUNCTION()                                                                         \
    QX_PROFILER_SITE(nullptr);                                                                        \
    TinyProfilerScope QX_PROFILER_CONCAT(qxProfilerScope, __LINE__)(QX_PROFILER_CONCAT(qxProfilerSite, __LINE__))

/// Profiles the rest of the enclosing block under a fixed name (a string literal).
#define QX_PROFILE_SCOPE(name)                                                                        \
    QX_PROFILER_SITE(name);                                                                           \
    TinyProfilerScope QX_PROFILER_CONCAT(qxProfilerScope, __LINE__)(QX_PROFILER_CONCAT(qxProfilerSite, __LINE__))

/// QX_PROFILE_SCOPE when on is true (name null: the function's scope), nothing otherwise.
#define QX_PROFILE_SCOPE_IF(name, on)                                                                 \
    QX_PROFILER_SITE(name);                                                                           \
    TinyProfilerScopeIf QX_PROFILER_CONCAT(qxProfilerScope, __LINE__)(QX_PROFILER_CONCAT(qxProfilerSite, __LINE__), on)

/// Declares sibling scopes named var for the items of a loop (function scopes carrying run-time
/// names given to var.Next, each valid as QX_PROFILE_FUNCTION_DYNAMIC's).
#define QX_PROFILE_SIBLINGS(var)                                                                      \
    QX_PROFILER_SITE(nullptr);                                                                        \
    TinyProfilerSiblingScopes var(QX_PROFILER_CONCAT(qxProfilerSite, __LINE__))

/// Profiles the rest of the enclosing block as a function scope carrying a run-time name,
/// which must stay valid until the frame's events are no longer read (an interned text).
#define QX_PROFILE_FUNCTION_DYNAMIC(dynamicName)                                                      \
    QX_PROFILER_SITE(nullptr);                                                                        \
    TinyProfilerScope QX_PROFILER_CONCAT(qxProfilerScope, __LINE__)(QX_PROFILER_CONCAT(qxProfilerSite, __LINE__), dynamicName)
