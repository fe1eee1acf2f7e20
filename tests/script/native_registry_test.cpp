// The bootstrap functions, the global object the built-in script builds and its flags,
// the broadcaster mix-in, the error classes and the interval timers.
#include <gtest/gtest.h>

#include "core/script/builtin_script.h"
#include "core/script/native_registry.h"
#include "tests/script/builtin_support.h"

namespace vexel::testing {
namespace {

// Finds a property slot so that tests can check its flags as well as its value. A clip variable
// called objectPath wins over a path from the global object, and the empty path stands for the
// global object itself. The result is null when there is no such object or property, so a test
// must be sure of the slot before using it.
PropertySlot* slotOf(BuiltinRunner& r, const char* objectPath, const char* name) {
    // A frame variable of the test clip, else a path from the global object.
    ScriptValue v = r.global(objectPath);
    ScriptObject* o = v.isObject() ? v.asObject() : r.path(objectPath).asObject();
    AtomRef atom(r.engine.names().intern(name));
    return o != nullptr ? o->findOwn(atom.get()) : nullptr;
}

// The call reads ASSetNative(o, 900, "6a,b,7c", 0). Names are bound to consecutive native indexes
// from the last argument on, so a gets 0 and b gets 1. A leading digit is not part of the name but
// selects the version flag: "6a" becomes a with kVisibleFrom6, and a plain name gets no flags.
TEST(Bootstrap, SetNativeNamesMembersWithTheirVersionFlags) {
    BuiltinRunner r;
    ASSERT_TRUE(r.run(R"(
        push "o", 0, "Object"
        newObject
        setVariable
        push 0, "6a,b,7c", 900, "o"
        getVariable
        push 4, "ASSetNative"
        callFunction
        pop
    )"));
    PropertySlot* a = slotOf(r, "o", "a");
    PropertySlot* b = slotOf(r, "o", "b");
    PropertySlot* c = slotOf(r, "o", "c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->flags, kVisibleFrom6);
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(c->flags, kVisibleFrom7);
    EXPECT_EQ(a->value.asObject()->nativeIndex, 0);
    EXPECT_EQ(b->value.asObject()->nativeIndex, 1);
    // Class 900 must resolve to the same dispatch function that is registered under
    // kClassMovieClip.
    EXPECT_EQ(c->value.asObject()->nativeDispatch, r.engine.natives().find(kClassMovieClip));
}

// The first call sets mask 2 on the listed names and passes over "missing", which o does not have.
// The second has null for the names and two zero masks, and it empties the array instead of
// changing flags. The third has null with real masks, setting 4 and clearing 1 on all of o's
// properties. So y keeps the kDontDelete from the first call and gains kReadOnly, while x has
// kReadOnly alone.
TEST(Bootstrap, SetPropFlagsUpdatesNamedSlotsOrEmptiesTheLength) {
    BuiltinRunner r;
    ASSERT_TRUE(r.run(R"(
        push "o", "x", 1, "y", 2, 2
        initObject
        setVariable
        push 2, "y,missing", "o"
        getVariable
        push 3, "ASSetPropFlags"
        callFunction
        pop
        push "list", 1, 2, 3, 3
        initArray
        setVariable
        push 0, 0, null, "list"
        getVariable
        push 4, "ASSetPropFlags"
        callFunction
        pop
        push 1, 4, null, "o"
        getVariable
        push 4, "ASSetPropFlags"
        callFunction
        pop
    )"));
    EXPECT_EQ(slotOf(r, "o", "x")->flags, kReadOnly);
    EXPECT_EQ(slotOf(r, "o", "y")->flags, kDontDelete | kReadOnly);
    EXPECT_EQ(r.describe(r.global("list")), "a:[]");
    // An id and index with no native behind them give undefined rather than a function.
    EXPECT_EQ(r.describe(r.call(7, G("ASnative"), "call", {Nul(), N(1021), N(0)})), "u");
}

TEST(BuiltinScript, InstallsTheTableWithItsFlags) {
    BuiltinRunner r;
    struct Member {
        const char* object;
        const char* name;
        int32_t index;  // -1: not a native
        uint16_t flags;
    };
    // A sample across the built-in classes. An empty object name means the global object, and
    // index -1 skips the native check for plain values, objects and functions that come from
    // elsewhere. The flags are compared as a whole, so an extra flag fails just as a missing one
    // does.
    const Member members[] = {
        {"", "parseInt", 2, kDontEnum},
        {"", "setInterval", 0, kDontEnum | kVisibleFrom6},
        {"", "Stage", -1, kDontEnum | kVisibleFrom6},
        {"Object.prototype", "watch", 0, kDontEnum | kDontDelete | kVisibleFrom6},
        {"Object.prototype", "toString", 4, kDontEnum | kDontDelete},
        {"Function.prototype", "apply", 11, kDontEnum | kDontDelete | kVisibleFrom6},
        {"String.prototype", "substr", 13, kDontEnum | kDontDelete},
        {"Array.prototype", "sortOn", 12, kDontEnum | kDontDelete},
        {"Array", "NUMERIC", -1, kDontEnum | kDontDelete | kReadOnly},
        {"Date.prototype", "setUTCMilliseconds", 143, kDontEnum | kDontDelete},
        {"Math", "pow", 17, kDontEnum | kDontDelete | kReadOnly},
        {"MovieClip.prototype", "getNextHighestDepth", 22, kDontEnum | kDontDelete | kVisibleFrom7},
        {"Key", "addListener", -1, kDontEnum | kDontDelete | kVisibleFrom6},
        {"TextField.StyleSheet.prototype", "parseColor", 103, kDontEnum | kDontDelete | kVisibleFrom7},
    };
    for (const Member& m : members) {
        PropertySlot* s = slotOf(r, m.object, m.name);
        ASSERT_NE(s, nullptr) << m.object << "." << m.name;
        EXPECT_EQ(s->flags, m.flags) << m.object << "." << m.name;
        if (m.index >= 0) EXPECT_EQ(s->value.asObject()->nativeIndex, m.index) << m.name;
    }
    // Both names must hold the very same function object, not two functions that behave alike.
    EXPECT_EQ(slotOf(r, "Date.prototype", "valueOf")->value.asObject(),
              slotOf(r, "Date.prototype", "getTime")->value.asObject());
    EXPECT_EQ(r.describe(r.path("Number.MAX_VALUE")), "n:1.79769313486231e+308");
    EXPECT_EQ(r.describe(r.path("Key.PGDN")), "n:34");
    EXPECT_EQ(r.describe(r.path("LoadVars.prototype.contentType")), "s:application/x-www-form-urlencoded");
}

TEST(BuiltinScript, LeavesNothingEnumerable) {
    BuiltinRunner r;
    // Nothing the script installs shows in for..in.
    int visible = 0;
    // The walk goes from the oldest slot through the newer links, so it sees hidden properties
    // too, which a script's own enumeration would leave out. The empty path is the global object.
    for (const char* path : {"", "Object.prototype", "Array.prototype", "String.prototype", "Math"}) {
        ScriptObject* o = r.path(path).asObject();
        ASSERT_NE(o, nullptr) << path;
        for (PropertySlot* s = o->oldestSlot(); s != nullptr; s = s->newer) {
            if (!(s->flags & kDontEnum)) ++visible;
        }
    }
    EXPECT_EQ(visible, 0);
}

// The error part checks that a TypeError carries its message and its own name, that toString gives
// the message alone, and that instanceOf finds Error through the prototype chain. The broadcaster
// part adds one listener to Key twice and then sends onPing with the argument 5.
TEST(BuiltinScript, ErrorClassesAndBroadcasters) {
    BuiltinRunner r;
    ASSERT_TRUE(r.run(R"(
        push "boom", 1, "TypeError"
        newObject
        storeRegister 1
        push "message"
        getMember
        push "typeMessage"
        swap
        setVariable
        push r:1, "name"
        getMember
        push "typeName"
        swap
        setVariable
        push 0, r:1, "toString"
        callMethod
        push "typeText"
        swap
        setVariable
        push r:1, "Error"
        getVariable
        instanceOf
        push "isError"
        swap
        setVariable
        push "hit", 0
        setVariable
        push "listener", 0, "Object"
        newObject
        setVariable
        push "listener"
        getVariable
        push "onPing"
        defineFunction "" "x" Lend
          push "hit", "x"
          getVariable
          setVariable
        Lend:
        setMember
        push "listener"
        getVariable
        push 1, "Key"
        getVariable
        push "addListener"
        callMethod
        pop
        push "listener"
        getVariable
        push 1, "Key"
        getVariable
        push "addListener"
        callMethod
        pop
        push 5, "onPing", 2, "Key"
        getVariable
        push "broadcastMessage"
        callMethod
        push "reached"
        swap
        setVariable
        push "Key"
        getVariable
        push "_listeners"
        getMember
        push "length"
        getMember
        push "listeners"
        swap
        setVariable
    )"));
    EXPECT_EQ(r.text("typeMessage"), "boom");
    EXPECT_EQ(r.text("typeName"), "TypeError");
    EXPECT_EQ(r.text("typeText"), "boom");
    EXPECT_TRUE(r.global("isError").asBoolean());
    EXPECT_EQ(r.number("hit"), 5);
    EXPECT_TRUE(r.global("reached").asBoolean());
    // Adding the same listener again must not make a second entry, or it would be called twice for
    // one broadcast.
    EXPECT_EQ(r.number("listeners"), 1);
    // Broadcasting with no listeners gives undefined, not false, and removing a value that was
    // never added gives false.
    EXPECT_EQ(r.describe(r.call(7, G("Mouse"), "broadcastMessage", {S("onPing")})), "u");
    EXPECT_EQ(r.describe(r.call(7, G("Key"), "removeListener", {N(1)})), "b:false");
}

// The interval is created with the clock at 0 and a period of 100, and it runs only when poll is
// called with a time that has reached the due point. Polling at 50 does nothing, 100 brings the
// first tick and 210 the second.
TEST(Intervals, RunOnTheEngineClockUntilCleared) {
    BuiltinRunner r;
    ASSERT_TRUE(r.run(R"(
        push "ticks", 0
        setVariable
        push 100
        defineFunction "" Lend
          push "ticks", "ticks"
          getVariable
          increment
          setVariable
        Lend:
        push 2, "setInterval"
        callFunction
        push "id"
        swap
        setVariable
    )"));
    EXPECT_EQ(r.number("id"), 1);
    r.host.now = 50;
    r.engine.intervals().poll(r.engine, 50);
    EXPECT_EQ(r.number("ticks"), 0);
    r.engine.intervals().poll(r.engine, 100);
    r.engine.intervals().poll(r.engine, 210);
    EXPECT_EQ(r.number("ticks"), 2);
    // The id returned by setInterval is what clears it. Afterwards a poll far past the next due
    // time must not tick, and the list must be empty.
    r.call(7, G(""), "clearInterval", {N(1)});
    r.engine.intervals().poll(r.engine, 500);
    EXPECT_EQ(r.number("ticks"), 2);
    EXPECT_EQ(r.engine.intervals().size(), 0u);
}

}  // namespace
}  // namespace vexel::testing
