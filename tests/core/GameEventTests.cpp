#include <catch2/catch.hpp>

#include "core/GameEvent.h"

#include <map>
#include <string>
#include <vector>

namespace
{
// Handlers named by letters append their name to a log; one of them, on its first call,
// runs a script of changes to the event: "-X" unsubscribes X, "+X" subscribes a new handler
// X, "*" unsubscribes all.
struct EventFixture
{
    GameEvent<> event;
    std::map<char, GameEventHandle> handles;
    std::string calls;
    char actor = 0;
    std::string script;
    bool scriptDone = false;

    void Add(char name)
    {
        handles[name] = event.Subscribe([this, name]() { OnCalled(name); });
    }

    void OnCalled(char name)
    {
        calls += name;
        if (name != actor || scriptDone)
            return;
        scriptDone = true;
        for (size_t i = 0; i < script.size(); ++i)
        {
            if (script[i] == '*')
                event.UnsubscribeAll();
            else if (script[i] == '-')
                event.Unsubscribe(handles[script[++i]]);
            else if (script[i] == '+')
                Add(script[++i]);
        }
    }

    std::string Run(bool reversed)
    {
        calls.clear();
        if (reversed)
            event.InvokeReversedOrder();
        else
            event.Invoke();
        return calls;
    }
};
} // namespace

TEST_CASE("GameEvent calls exactly the handlers not called yet when the list changes", "[core]")
{
    struct Row
    {
        bool reversed;
        char actor;
        const char* script;
        const char* firstRun;
        const char* secondRun;
    };
    const Row rows[] = {
        {false, 0, "", "ABC", "ABC"},
        {true, 0, "", "CBA", "CBA"},
        {false, 'B', "-B", "ABC", "AC"},
        {false, 'B', "-A", "ABC", "BC"},
        {false, 'B', "-C", "AB", "AB"},
        {false, 'C', "-A", "ABC", "BC"},
        {false, 'A', "-B-C", "A", "A"},
        {true, 'B', "-A", "CB", "CB"},
        {true, 'B', "-C", "CBA", "BA"},
        {true, 'B', "-B", "CBA", "CA"},
        {true, 'C', "-A-B", "C", "C"},
        {false, 'A', "+D", "ABCD", "ABCD"},
        {true, 'A', "+D", "CBA", "DCBA"},
        {false, 'B', "+D-B", "ABCD", "ACD"},
        {true, 'B', "+D-B", "CBA", "DCA"},
        {false, 'B', "*", "AB", ""},
        {true, 'B', "*", "CB", ""},
        {true, 'B', "*+D", "CB", "D"},
        {false, 'B', "*+D", "AB", "D"},
        {false, 'C', "-C-A-B", "ABC", ""},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.reversed, row.actor, row.script);
        EventFixture fixture;
        fixture.actor = row.actor;
        fixture.script = row.script;
        for (char name : {'A', 'B', 'C'})
            fixture.Add(name);
        CHECK(fixture.Run(row.reversed) == row.firstRun);
        CHECK(fixture.Run(row.reversed) == row.secondRun);
    }
}

TEST_CASE("GameEvent handles: identifiers, double and foreign unsubscription", "[core]")
{
    EventFixture fixture;
    fixture.Add('A');
    fixture.Add('B');
    fixture.Add('C');
    CHECK(fixture.handles['A'].id == 0);
    CHECK(fixture.handles['C'].id == 2);

    fixture.event.Unsubscribe(fixture.handles['B']);
    fixture.event.Unsubscribe(fixture.handles['B']);
    fixture.event.Unsubscribe(GameEventHandle{42});
    fixture.event.Unsubscribe(GameEventHandle{});
    CHECK(fixture.Run(false) == "AC");

    // A handle of another event whose identifier is not present here changes nothing.
    GameEvent<> other;
    GameEventHandle foreign;
    for (int i = 0; i < 4; ++i)
        foreign = other.Subscribe([]() {});
    fixture.event.Unsubscribe(foreign);
    CHECK(fixture.Run(false) == "AC");

    fixture.event.UnsubscribeAll();
    CHECK(fixture.Run(false).empty());
    fixture.Add('D');
    CHECK(fixture.handles['D'].id == 3);
    CHECK(fixture.Run(true) == "D");
}

TEST_CASE("GameEvent skips empty callables and passes arguments to each handler", "[core]")
{
    SECTION("empty callable")
    {
        EventFixture fixture;
        fixture.Add('A');
        fixture.event.Subscribe(GameEvent<>::Handler());
        fixture.Add('B');
        CHECK(fixture.Run(false) == "AB");
        CHECK(fixture.Run(true) == "BA");
    }
    SECTION("by-value arguments are copied for every handler")
    {
        GameEvent<std::string> event;
        std::vector<std::string> received;
        for (int i = 0; i < 2; ++i)
            event.Subscribe([&received](std::string text) { received.push_back(std::move(text)); });
        event.Invoke("payload");
        event.InvokeReversedOrder("back");
        CHECK(received == std::vector<std::string>{"payload", "payload", "back", "back"});
    }
    SECTION("reference arguments reach the caller's object")
    {
        GameEvent<int&> event;
        event.Subscribe([](int& value) { value += 1; });
        event.Subscribe([](int& value) { value *= 10; });
        int value = 1;
        event.Invoke(value);
        CHECK(value == 20);
    }
    SECTION("a handler that unsubscribes itself keeps running on its own copy")
    {
        GameEvent<> event;
        GameEventHandle self;
        std::string captured = "intact";
        std::string seen;
        self = event.Subscribe([&event, &self, &seen, captured]() {
            event.Unsubscribe(self);
            seen = captured;
        });
        event.Invoke();
        CHECK(seen == "intact");
        seen.clear();
        event.Invoke();
        CHECK(seen.empty());
    }
}
