// Interned texts: the string-view set, its copies and the process-wide instance.

#include "core/StringsStorage.h"

#include <cstring>

#include <xxhash.h>

namespace
{
// The one text every empty interned text points to.
constexpr char kEmptyText[] = "";

// The process-wide set. Created on first use, so static initialisers of any source file may
// intern; never destroyed, so interned pointers stay valid through static destruction.
qx::InternedStringSet& GetProcessSet()
{
    static qx::InternedStringSet* const set = new qx::InternedStringSet();
    return *set;
}
} // namespace

namespace qx
{

bool InternedTextEqual::operator()(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size())
        return false;
    return a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0;
}

InternedStringSet::InternedStringSet()
    : m_set(InternedTextSlot(), kInitialCapacity)
{
}

InternedStringSet::~InternedStringSet() = default;

const char* InternedStringSet::Get(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (text[0] == 0)
        return kEmptyText;
    return GetView(std::string_view(text, std::strlen(text))).data();
}

std::string_view InternedStringSet::GetView(std::string_view text)
{
    return Intern(text, nullptr);
}

std::string_view InternedStringSet::GetView(std::string_view text, size_t hash)
{
    return Intern(text, &hash);
}

std::string_view InternedStringSet::Intern(std::string_view text, const size_t* hashOfText)
{
    if (text.empty())
        return text;

    // Only the part before a zero byte is interned. Looking up that part (rather than the
    // whole view) keeps one copy per text however many views with trailing bytes ask for it.
    // A hash given for the whole text is not the cut text's.
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
    {
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - text.data()));
        hashOfText = nullptr;
    }
    if (text.empty())
        return std::string_view(kEmptyText, 0);
    // A slot keeps the length in 32 bits: a longer text would be cut anyway, so it is cut here.
    if (text.size() > UINT32_MAX)
    {
        text = text.substr(0, UINT32_MAX);
        hashOfText = nullptr;
    }

    const InternedTextSlot probe(text, hashOfText ? *hashOfText : InternedTextHash()(text));
    const InternedTextSlot* stored = m_set.FindOrInsert(probe, [this, &probe]() {
        return InternedTextSlot(m_texts.Store(probe.Text(), true), probe.hash);
    });
    return stored->Text();
}

size_t InternedStringSet::Prefetch(std::string_view text) const
{
    if (text.empty())
        return 0;
    const size_t hash = InternedTextHash()(text);
    m_set.Prefetch(hash);
    return hash;
}

void InternedStringSet::PrefetchStoredText(size_t hash) const
{
    const InternedTextSlot& slot = m_set.FirstProbedSlot(hash);
    if (slot.hash == static_cast<uint32_t>(hash) && slot.size != 0)
        qx::Prefetch(slot.data);
}

void InternedStringSet::ReleaseAll()
{
    m_set.Clear(kInitialCapacity);
    m_texts.Clear();
}

} // namespace qx

const char* StringsStorage::Get(const char* text)
{
    return GetProcessSet().Get(text);
}

const char* StringsStorage::Get(const std::string& text)
{
    return GetProcessSet().Get(text.c_str());
}

std::string_view StringsStorage::GetView(std::string_view text)
{
    return GetProcessSet().GetView(text);
}

std::string_view StringsStorage::GetView(std::string_view text, size_t hash)
{
    return GetProcessSet().GetView(text, hash);
}

size_t StringsStorage::Prefetch(std::string_view text)
{
    return GetProcessSet().Prefetch(text);
}

void StringsStorage::PrefetchStoredText(size_t hash)
{
    GetProcessSet().PrefetchStoredText(hash);
}

void StringsStorage::ReleaseAll()
{
    GetProcessSet().ReleaseAll();
}

size_t StringsStorage::GetCount()
{
    return GetProcessSet().GetCount();
}

size_t StringsStorage::GetCapacity()
{
    return GetProcessSet().GetCapacity();
}
