#pragma once
// Interned texts. StringsStorage keeps one zero-terminated copy of every distinct text
// and hands out pointers and views to it, so equal texts share one address and holders
// never free them. The set exists from program start; copies stay valid until the process
// ends, or until engine termination when "persistentStringsStorage" is false.
// Not thread-safe: intern on the main thread only.

#include "core/DenseHashSet.h"
#include "core/TextBlocks.h"
#include "core/TextHash.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx
{

/// XXH3 64-bit hash of a view's bytes.
using InternedTextHash = TextKeyHash;

/// Same length and equal bytes; a null view equals an empty one.
struct InternedTextEqual
{
    bool operator()(std::string_view a, std::string_view b) const;
};

/// One slot of an interned set: the stored text and the low half of its hash, kept so that
/// probing compares hashes before it reads any text and growing the table hashes nothing
/// again. Sixteen bytes, four to a cache line: the table is looked up once per address a
/// load interns. The table never has 2^32 slots, and no interned text is 4 GiB long.
struct InternedTextSlot
{
    InternedTextSlot() = default;
    InternedTextSlot(std::string_view inText, size_t inHash)
        : data(inText.data())
        , size(static_cast<uint32_t>(inText.size()))
        , hash(static_cast<uint32_t>(inHash))
    {
    }
    std::string_view Text() const { return {data, size}; }

    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t hash = 0;
};

/// The slot's kept hash.
struct InternedTextSlotHash
{
    size_t operator()(const InternedTextSlot& slot) const { return slot.hash; }
};

/// Equal hashes and equal texts.
struct InternedTextSlotEqual
{
    bool operator()(const InternedTextSlot& a, const InternedTextSlot& b) const
    {
        return a.hash == b.hash && InternedTextEqual()(a.Text(), b.Text());
    }
};

/// One set of interned texts: owns one zero-terminated copy of every distinct text it was
/// given. The engine uses the single process-wide set behind StringsStorage; separate sets
/// exist only where an independent lifetime is needed (tests).
class InternedStringSet
{
public:
    /// Slots of a new set, and of a set after ReleaseAll.
    static constexpr size_t kInitialCapacity = 65536;

    InternedStringSet();
    /// Frees every copy.
    ~InternedStringSet();
    InternedStringSet(const InternedStringSet&) = delete;
    InternedStringSet& operator=(const InternedStringSet&) = delete;

    /// The interned copy of a zero-terminated text; null for null, the static "" for "".
    const char* Get(const char* text);
    /// The interned copy of a view, cut at its first zero byte (and at 4 GiB); an empty view is
    /// returned unchanged, a view that starts with a zero byte gives a view of the static "".
    std::string_view GetView(std::string_view text);
    /// GetView of a text whose hash Prefetch gave: the text is not hashed again.
    std::string_view GetView(std::string_view text, size_t hash);
    /// Fetches the slot text would be looked up in ahead of a GetView of it (a hint only);
    /// gives the text's hash for PrefetchStoredText.
    size_t Prefetch(std::string_view text) const;
    /// Fetches the stored copy of the text of this hash when its slot (fetched by Prefetch a
    /// little before) holds it, ahead of the comparison a GetView makes (a hint only).
    void PrefetchStoredText(size_t hash) const;
    /// Frees every copy and resets the set to kInitialCapacity empty slots.
    void ReleaseAll();

    /// Number of interned texts.
    size_t GetCount() const { return m_set.Size(); }
    /// Number of slots of the set.
    size_t GetCapacity() const { return m_set.Capacity(); }

private:
    // GetView, with the text's hash when the caller has it (null: hashed here).
    std::string_view Intern(std::string_view text, const size_t* hashOfText);

    DenseHashSet<InternedTextSlot, InternedTextSlotHash, InternedTextSlotEqual> m_set;
    // The zero-terminated copies, packed one after another in 64 KiB blocks that never move:
    // one allocation per block instead of one per text, and texts interned together lie together.
    TextBlocks m_texts{size_t(64) << 10};
};

} // namespace qx

class StringsStorage
{
public:
    /// The interned copy of a zero-terminated text; null for null, a static "" for "".
    static const char* Get(const char* text);
    /// The interned copy of the string's zero-terminated contents.
    static const char* Get(const std::string& text);
    /// The interned copy of a view (only up to an embedded zero byte); an empty view is
    /// returned unchanged.
    static std::string_view GetView(std::string_view text);
    /// GetView of a text whose hash Prefetch gave: the text is not hashed again.
    static std::string_view GetView(std::string_view text, size_t hash);
    /// A hint that text is about to be interned: its slot is fetched from memory meanwhile.
    /// Gives the text's hash for PrefetchStoredText.
    static size_t Prefetch(std::string_view text);
    /// The second hint, a little later: the stored copy the slot points to is fetched.
    static void PrefetchStoredText(size_t hash);

    /// Frees every interned copy and starts again with an empty set of the initial capacity.
    /// Every pointer handed out before is invalid afterwards. Called at engine termination
    /// when "persistentStringsStorage" is false.
    static void ReleaseAll();

    /// Number of interned texts and slots of the set (for tests and the debug UI).
    static size_t GetCount();
    static size_t GetCapacity();
};
