/*
 * Drives the hash set, the text blocks and the string interning built on the same ideas with small
 * inputs whose slots, addresses and counts can be worked out by hand. The set cases read raw
 * slots, so they pin the probe order and the moment of growth as well as membership. The interning
 * cases compare pointers, because equal texts have to come back at one address. StringsStorage is
 * shared by the whole process, so its cases measure against the count and capacity they find,
 * while the cases that need a known start make their own InternedStringSet.
 */
#include <catch2/catch.hpp>

#include "core/DenseHashSet.h"
#include "core/StringsStorage.h"
#include "core/StringUtils.h"
#include "core/TextBlocks.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// Integer keys with -1 marking empty slots; the hash is chosen per test to force collisions.
struct IdentityHash
{
    // With the key as its own hash, a test picks the starting slot through the low bits: in 8
    // slots key 14 starts at 14 & 7 = 6.
    size_t operator()(int key) const { return static_cast<size_t>(key); }
};
struct ConstantHash
{
    // Each key starts at slot 5, so where a key lands depends only on the order of insertion.
    size_t operator()(int) const { return 5; }
};
struct IntEqual
{
    bool operator()(int a, int b) const { return a == b; }
};

template <class Hash>
using IntSet = qx::DenseHashSet<int, Hash, IntEqual>;

template <class Hash>
std::vector<int> Slots(const IntSet<Hash>& set)
{
    // Empty slots are copied too, as the empty key, so a comparison shows the exact layout and not
    // just which keys are present.
    std::vector<int> slots;
    for (size_t i = 0; i < set.Capacity(); ++i)
        slots.push_back(set.GetSlot(i));
    return slots;
}
} // namespace

TEST_CASE("DenseHashSet probes i + 1 slots further at the i-th collision, wrapping", "[core]")
{
    SECTION("all keys hash alike")
    {
        // Five keys stay well under three quarters of 16 slots, which is 12, so no growth
        // rearranges the layout being checked.
        IntSet<ConstantHash> set(-1, 16);
        for (int key : {10, 11, 12, 13, 14})
            set.Insert(key);
        // Start at 5, then 5+1, 6+2, 8+3, 11+4 = 15.
        std::vector<int> expected(16, -1);
        expected[5] = 10;
        expected[6] = 11;
        expected[8] = 12;
        expected[11] = 13;
        expected[15] = 14;
        CHECK(Slots(set) == expected);
        for (int key : {10, 11, 12, 13, 14})
            CHECK(set.Contains(key));
        // An absent key walks the same chain 5, 6, 8, 11, 15 and then 15 + 5 = 20 & 15 = 4, which
        // is empty and ends the search.
        CHECK_FALSE(set.Contains(15));
    }
    SECTION("the probe sequence wraps past the last slot")
    {
        IntSet<IdentityHash> set(-1, 8);
        set.Insert(6);
        set.Insert(14); // 14 & 7 = 6, taken: 7
        set.Insert(22); // 6, 7 taken: 7 + 2 = 9 & 7 = 1
        CHECK(Slots(set) == std::vector<int>{-1, 22, -1, -1, -1, -1, 6, 14});
        REQUIRE(set.Find(22) != nullptr);
        CHECK(*set.Find(22) == 22);
        // 30 & 7 = 6 as well: slots 6, 7 and 1 hold other keys, and 1 + 3 = 4 is empty, so the
        // lookup ends there.
        CHECK(set.Find(30) == nullptr);
    }
}

TEST_CASE("DenseHashSet doubles before inserting an absent key once three quarters are used", "[core]")
{
    IntSet<IdentityHash> set(-1, 8);
    // The six keys land in slots 0, 1, 3, 6, 2 and 7. Growing steps reach different slots of a
    // power-of-two table, so a full collision still finds room.
    for (int key = 0; key < 6; ++key)
        set.Insert(key * 8); // all collide at slot 0
    CHECK(set.Size() == 6);
    CHECK(set.Capacity() == 8);

    // Present keys never grow the table, even at the threshold.
    const int* existing = set.Insert(16);
    REQUIRE(existing != nullptr);
    CHECK(*existing == 16);
    CHECK(set.Size() == 6);
    CHECK(set.Capacity() == 8);

    // Six of 8 slots are used and 100 is absent, so the table grows to 16 first and then takes the
    // seventh key.
    set.Insert(100);
    CHECK(set.Size() == 7);
    CHECK(set.Capacity() == 16);
    // Doubling changes the mask, so keys must be placed anew: 8, 24 and 40 now start at slot 8,
    // while 0, 16 and 32 still start at slot 0.
    for (int key : {0, 8, 16, 24, 32, 40, 100})
        CHECK(set.Contains(key));

    SECTION("Clear resets to the given capacity")
    {
        // The capacity given may be smaller than the current one: here the table goes from 16
        // slots to 4.
        set.Clear(4);
        CHECK(set.Size() == 0);
        CHECK(set.Capacity() == 4);
        CHECK(Slots(set) == std::vector<int>(4, -1));
        CHECK_FALSE(set.Contains(100));
    }
}

TEST_CASE("DenseHashSet slots start empty whether or not the empty key is all zero bytes", "[core]")
{
    // A zero empty key takes the zeroed block as it comes; any other is copied into each slot.
    const int emptyKey = GENERATE(0, -1, 7);
    // The case runs once for each generated empty key. The keys inserted below are multiples of 16
    // from 128 to 224, so none of them equals 0, -1 or 7.
    IntSet<IdentityHash> set(emptyKey, 8);
    CHECK(Slots(set) == std::vector<int>(8, emptyKey));

    // Past three quarters the table doubles: the new slots are empty, the keys move over.
    for (int key = 8; key < 15; ++key)
        CHECK(set.Insert(key * 16) != nullptr); // all collide at slot 0
    // The sixth key brings the table to 6 of 8, and the seventh finds it at the threshold and
    // doubles it.
    CHECK(set.Capacity() == 16);
    int used = 0;
    // Counting the slots that differ from the empty key shows that the move neither lost a key nor
    // left one behind twice.
    for (int slot : Slots(set))
        used += slot != emptyKey;
    CHECK(used == 7);
    for (int key = 8; key < 15; ++key)
        CHECK(set.Contains(key * 16));
    CHECK_FALSE(set.Contains(15 * 16));

    set.Clear(32);
    CHECK(Slots(set) == std::vector<int>(32, emptyKey));
    // The empty key cannot be stored, since its slot would look unused; Insert answers null
    // instead of a pointer.
    CHECK(set.Insert(emptyKey) == nullptr);

    // A large table with a zero key: every slot reads empty without having been written.
    IntSet<IdentityHash> large(0, size_t(1) << 20);
    CHECK(large.Find(123456) == nullptr);
    CHECK(large.IsSlotEmpty((size_t(1) << 20) - 1));
    CHECK(large.Insert(123456) != nullptr);
    CHECK(large.Size() == 1);
}

TEST_CASE("DenseHashSet rejects the empty key and rounds capacities up", "[core]")
{
    IntSet<IdentityHash> set(-1, 5);
    CHECK(set.Capacity() == 8);
    CHECK(set.Insert(-1) == nullptr);
    CHECK(set.Find(-1) == nullptr);
    CHECK(set.Size() == 0);

    int made = 0;
    // The callback makes the key to store and runs only when the lookup misses, so the second call
    // returns without it and made stays at 1.
    const int* stored = set.FindOrInsert(3, [&made]() { ++made; return 3; });
    set.FindOrInsert(3, [&made]() { ++made; return 3; });
    REQUIRE(stored != nullptr);
    CHECK(*stored == 3);
    CHECK(made == 1);

    // A requested capacity of 0 still gives a table that can grow. With 128 slots the threshold is
    // 96, so the 97th key takes it to 256.
    IntSet<IdentityHash> tiny(-1, 0);
    for (int key = 0; key < 100; ++key)
        tiny.Insert(key);
    CHECK(tiny.Size() == 100);
    CHECK(tiny.Capacity() == 256);
    int sum = 0;
    tiny.ForEach([&sum](int key) { sum += key; });
    CHECK(sum == 4950);
}

TEST_CASE("DenseHashSet emptied keeping its slots finds nothing and fills again at the same size", "[core]")
{
    IntSet<IdentityHash> set(-1, 4);
    for (int key = 0; key < 40; ++key)
        set.Insert(key);
    // 32 slots would double at 24 keys, while 64 hold up to 48, so 40 keys settle at 64.
    REQUIRE(set.Capacity() == 64);
    set.ClearKeepingSlots();
    CHECK(set.Size() == 0);
    CHECK(set.Capacity() == 64);
    CHECK(Slots(set) == std::vector<int>(64, -1));
    for (int key = 0; key < 40; ++key)
        CHECK(set.Find(key) == nullptr);
    // The same keys again: no growth, each found once.
    for (int key = 100; key < 140; ++key)
        set.Insert(key);
    // The count has to restart at zero along with the slots: carried over at 40, it would reach 48
    // after eight new keys and the ninth would double the table.
    CHECK(set.Capacity() == 64);
    CHECK(set.Size() == 40);
    CHECK(set.Contains(139));
    // Key 103 now sits in slot 39, where 39 starts, so the lookup has to compare keys and probe on
    // until it meets an empty slot.
    CHECK_FALSE(set.Contains(39));
}

TEST_CASE("TextBlocks rewound reuse a lone block and never fill the own block of a long text", "[core]")
{
    qx::TextBlocks blocks(64);
    SECTION("a lone block being filled is kept, and filled again from its start")
    {
        const std::string_view first = blocks.Store("first");
        blocks.Store("second");
        blocks.Rewind();
        const std::string_view again = blocks.Store("again");
        // The rewound block is written over, so the bytes behind the first view have changed; only
        // its address is still compared.
        CHECK(again.data() == first.data());
        CHECK(again == "again");
    }
    SECTION("after a long text alone or several blocks, new texts get blocks of full size")
    {
        const std::string longText(20, 'x'); // above a quarter of a block: a block of its own
        for (const int filled : {0, 1})
        {
            // Five texts of 15 characters need 75 bytes, more than one block of 64, so this pass
            // rewinds several blocks; the other pass rewinds one long text's own block.
            if (filled == 0)
                blocks.Store(longText);
            else
                for (int i = 0; i < 5; ++i)
                    blocks.Store(std::string(15, char('a' + i)));
            blocks.Rewind();
            // A block's worth of short texts: every one stays as stored (under the sanitizer
            // preset, a reused own block would also be written past its end).
            std::vector<std::pair<std::string_view, std::string>> stored;
            for (int i = 0; i < 4; ++i)
            {
                // 16 characters are exactly a quarter of a block, which still counts as short, and
                // four such texts fill the 64 bytes completely.
                const std::string text(16, char('k' + i));
                stored.emplace_back(blocks.Store(text), text);
            }
            for (const auto& [view, text] : stored)
                CHECK(view == text);
            // The fourth text starts 3 * 16 = 48 bytes after the first: all four share one block,
            // with no closing zero bytes between them.
            CHECK(stored[3].first.data() == stored[0].first.data() + 48);
            blocks.Rewind();
        }
    }
}

TEST_CASE("Interning gives one pointer per distinct text", "[core]")
{
    SECTION("null and empty")
    {
        CHECK(StringsStorage::Get(static_cast<const char*>(nullptr)) == nullptr);
        const char* empty = StringsStorage::Get("");
        REQUIRE(empty != nullptr);
        CHECK(empty[0] == 0);
        CHECK(StringsStorage::Get("") == empty);
        CHECK(StringsStorage::Get(std::string()) == empty);

        const char buffer[] = "xyz";
        const std::string_view emptyView(buffer, 0);
        const std::string_view result = StringsStorage::GetView(emptyView);
        // A view of length zero is handed back as it came, still pointing into the caller's
        // buffer, unlike Get, which gives the shared empty text.
        CHECK(result.data() == buffer);
        CHECK(result.size() == 0);
    }
    SECTION("Get and GetView of a view into another buffer meet")
    {
        const std::string source = "--qxi--";
        const std::string_view inner = std::string_view(source).substr(2, 3);
        const char* fromGet = StringsStorage::Get("qxi");
        const std::string_view fromView = StringsStorage::GetView(inner);
        CHECK(fromView.data() == fromGet);
        CHECK(fromView.size() == 3);
        CHECK(fromView.data() != inner.data());
        CHECK(StringsStorage::Get(std::string("qxi")) == fromGet);
        CHECK(std::strcmp(fromGet, "qxi") == 0);
    }
    SECTION("a view that is not zero-terminated gets a terminated copy")
    {
        const char bytes[] = {'n', 'o', 'z', 'e', 'r', 'o', '!'};
        const std::string_view view = StringsStorage::GetView(std::string_view(bytes, 6));
        CHECK(view == "nozero");
        CHECK(view.data()[6] == 0);
    }
    SECTION("a view with an embedded zero byte is interned up to it, once")
    {
        // Other cases may have interned texts already, so only the difference in the count means
        // anything.
        const size_t before = StringsStorage::GetCount();
        const std::string_view withZero("qxz\0tail", 8);
        const std::string_view first = StringsStorage::GetView(withZero);
        const std::string_view second = StringsStorage::GetView(withZero);
        CHECK(first == "qxz");
        CHECK(first.data() == second.data());
        CHECK(StringsStorage::Get("qxz") == first.data());
        CHECK(StringsStorage::GetCount() == before + 1);

        const std::string_view leadingZero = StringsStorage::GetView(std::string_view("\0abc", 4));
        CHECK(leadingZero.empty());
        // This view is not empty itself but is cut to nothing at its first byte, so it gives the
        // shared empty text and leaves the count alone.
        CHECK(leadingZero.data() == StringsStorage::Get(""));
        CHECK(StringsStorage::GetCount() == before + 1);
    }
    SECTION("a text interned with the hash Prefetch gave meets the same text interned without it")
    {
        const std::string_view text = "qx-hashed-address$42";
        const std::string_view hashed = StringsStorage::GetView(text, StringsStorage::Prefetch(text));
        CHECK(hashed == text);
        CHECK(StringsStorage::GetView(text).data() == hashed.data());
        // The hash of a whole view with a zero byte is not that of the part interned.
        const std::string_view withZero("qx-cut\0rest", 11);
        const std::string_view cut = StringsStorage::GetView(withZero, StringsStorage::Prefetch(withZero));
        CHECK(cut == "qx-cut");
        // Get hashes just the six letters. Had the copy been filed under the hash of all 11 bytes,
        // this lookup would miss it.
        CHECK(StringsStorage::Get("qx-cut") == cut.data());
    }
}

TEST_CASE("The process-wide set doubles after three quarters and keeps earlier pointers", "[core]")
{
    const size_t capacity = StringsStorage::GetCapacity();
    REQUIRE(capacity >= qx::InternedStringSet::kInitialCapacity);
    const size_t threshold = capacity * 3 / 4;
    REQUIRE(StringsStorage::GetCount() < threshold);

    std::vector<std::pair<const char*, std::string>> kept;
    size_t next = 0;
    // The loop watches the count and not the number of calls, because a text that is already
    // interned adds nothing. It stops exactly at the threshold, 49152 for 65536 slots.
    while (StringsStorage::GetCount() < threshold)
    {
        std::string text = FormatString("storage-growth/%zu", next++);
        const char* interned = StringsStorage::Get(text);
        // Checking a sample is enough and keeps memory low: the first 64 texts, then one in a
        // thousand. The pointer refers to the interned copy, so moving the text away does not
        // affect it.
        if (kept.size() < 64 || next % 1000 == 0)
            kept.emplace_back(interned, std::move(text));
    }
    CHECK(StringsStorage::GetCapacity() == capacity);

    StringsStorage::Get(FormatString("storage-growth/%zu", next++));
    CHECK(StringsStorage::GetCount() == threshold + 1);
    CHECK(StringsStorage::GetCapacity() == capacity * 2);
    if (capacity == qx::InternedStringSet::kInitialCapacity)
        CHECK(StringsStorage::GetCapacity() == 131072);

    for (const auto& [pointer, text] : kept)
    {
        REQUIRE(std::strcmp(pointer, text.c_str()) == 0);
        // Growth may move the slots but not the characters, so a lookup in the larger table still
        // leads to the old pointer.
        REQUIRE(StringsStorage::Get(text) == pointer);
    }
}

TEST_CASE("ReleaseAll frees every copy and starts again at 65536 slots", "[core]")
{
    // A set of its own is needed because ReleaseAll ends the life of its copies, and pointers from
    // the process-wide storage may be held elsewhere.
    auto set = std::make_unique<qx::InternedStringSet>();
    CHECK(set->GetCapacity() == 65536);
    CHECK(set->GetCount() == 0);

    const char* first = set->Get("released");
    for (size_t i = 0; set->GetCount() <= 49152; ++i)
        set->Get(FormatString("release/%zu", i).c_str());
    CHECK(set->GetCapacity() == 131072);
    CHECK(set->Get("released") == first);

    // From here on the pointer in first must not be read, as its copy is gone.
    set->ReleaseAll();
    CHECK(set->GetCount() == 0);
    CHECK(set->GetCapacity() == 65536);

    const std::string_view again = set->GetView("released");
    CHECK(again == "released");
    CHECK(set->GetCount() == 1);
    // The empty text is one address for separate sets, which is why it also outlasts a release.
    CHECK(set->Get("") == StringsStorage::Get(""));
}

TEST_CASE("Copies of short and long texts stay intact and in place while more are interned", "[core]")
{
    qx::InternedStringSet set;
    const std::string longText(40000, 'l');
    std::vector<std::pair<std::string_view, std::string>> kept;
    for (int i = 0; i < 5000; ++i)
    {
        std::string text = i % 500 == 7 ? longText + std::to_string(i) : FormatString("packed/%d", i);
        // std::move is only a cast here; the text is moved from when the pair is built, after
        // GetView has already copied it.
        kept.emplace_back(set.GetView(text), std::move(text));
    }
    for (const auto& [view, text] : kept)
    {
        REQUIRE(view == text);
        REQUIRE(view.data()[view.size()] == 0);
        REQUIRE(set.GetView(text).data() == view.data());
    }
    // Short texts are packed one after another, each with its closing zero byte.
    const std::string_view first = set.GetView("adjacent/one");
    const std::string_view second = set.GetView("adjacent/two");
    // Each text has 12 characters, so the second copy begins 13 bytes after the first.
    CHECK(second.data() == first.data() + first.size() + 1);
}

TEST_CASE("Interned lookup against std::unordered_set", "[!benchmark][core]")
{
    constexpr int kTexts = 10000;
    std::vector<std::string> texts;
    texts.reserve(kTexts);
    for (int i = 0; i < kTexts; ++i)
        texts.push_back(FormatString("assets/benchmark/folder%d/object_%05d.yaml", i % 37, i));

    std::unordered_set<std::string> stdSet(texts.begin(), texts.end());
    // Interning the texts beforehand means the benchmark times lookups of existing texts and not
    // the copying.
    for (const std::string& text : texts)
        StringsStorage::GetView(text);

    BENCHMARK("StringsStorage::GetView of 10000 existing texts")
    {
        size_t total = 0;
        for (const std::string& text : texts)
            total += StringsStorage::GetView(text).size();
        return total;
    };
    BENCHMARK("std::unordered_set<std::string>::find of 10000 texts")
    {
        size_t total = 0;
        // The iterator is used without a check because stdSet was built from these same texts.
        for (const std::string& text : texts)
            total += stdSet.find(text)->size();
        return total;
    };
}
