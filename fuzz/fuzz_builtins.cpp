// Calls the built-in classes' methods with arguments chosen by the input: each step picks a
// version, a receiver from a pool of values, one of the members its prototype chain shows
// and up to four arguments from the pool; results join the pool. Odd values (huge and
// negative lengths, self-containing arrays, NaN and infinite dates) are in it from the start.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/host/host_services.h"
#include "core/script/action_interpreter.h"
#include "core/script/script_object.h"

namespace {

// Every answer is fixed or counted, so nothing here depends on the machine's clock or time zone.
// Each clock read adds 50 ms, which lets a script reach the 1000 ms limit after a bounded number
// of reads.
class FuzzHost : public vexel::HostServices {
public:
    uint32_t milliseconds() override { return now += 50; }
    bool askAbortSlowScript() override { return true; }
    double standardOffsetMs() override { return 3600000.0; }
    uint32_t now = 0;
};

using vexel::ScriptObject;
using vexel::ScriptValue;

// Holds the engine by reference, so it must be destroyed first; declaring it after the engine does
// that.
struct Pool {
    vexel::ActionInterpreter& e;
    std::vector<ScriptValue> values;

    ScriptValue global(const char* name) {
        ScriptValue v;
        vexel::AtomRef atom(e.names().intern(name));
        e.global()->getMember(atom.get(), v);
        return v;
    }
    // Calls the class twice with the same arguments: first as a plain function, whose result is
    // kept unless undefined, then with a fresh object as the receiver. That object joins the pool
    // whatever the call returned, so one or two values are added.
    void construct(const char* cls, std::vector<ScriptValue> args) {
        ScriptValue ctor = global(cls), result;
        e.callValue(ctor, ScriptValue(), args.data(), int32_t(args.size()), result);
        if (!result.isUndefined()) values.push_back(result);
        ScriptObject* o = e.newObject();
        ScriptValue self = ScriptValue::object(o);
        e.callValue(ctor, self, args.data(), int32_t(args.size()), result);
        values.push_back(self);
    }
    // The order of the entries matters to the caller: 13 numbers take indexes 0 to 12 and the
    // strings start at 13, so pick(14) is "a,b".
    void seed() {
        const double numbers[] = {0, -1, 1, 0.5, 16, 4e9, -4e9, 1e8, -1e8, 2147483647,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (double n : numbers) values.push_back(ScriptValue::number(n));
        for (const char* s : {"", "a,b", "xaby", "0x1A", "%zz%4", "\xC3\xA9Z", "3.5e2x"}) {
            values.push_back(e.makeString(s, std::char_traits<char>::length(s)));
        }
        values.push_back(ScriptValue());
        values.push_back(ScriptValue::null());
        values.push_back(ScriptValue::boolean(true));
        for (const char* g : {"Math", "String", "Array", "Date", "Object", "Number", "Key", "Stage", "AsBroadcaster"}) {
            values.push_back(global(g));
        }
        ScriptValue array = ScriptValue::object(e.newArray());
        values.push_back(array);
        vexel::AtomRef zero(e.names().internInteger(0));
        array.asObject()->putMember(zero.get(), array);  // contains itself
        values.push_back(global("parseInt"));
    }
    // Needs a seeded pool, since an empty one would mean a modulo by zero. The reference lasts
    // only until the next push_back, so arguments are copied out before a call.
    const ScriptValue& pick(uint8_t b) const { return values[b % values.size()]; }
};

// The n-th member name visible on the object's chain (own slots first), or null.
vexel::NameAtom* memberAt(ScriptObject* o, uint8_t n) {
    std::vector<vexel::NameAtom*> names;
    // The limit of four objects also ends the walk on a circular prototype chain. A name shadowed
    // further down the chain is listed once for each object that has it.
    for (int depth = 0; o != nullptr && depth < 4; ++depth, o = o->getPrototype()) {
        for (vexel::PropertySlot* s = o->oldestSlot(); s != nullptr; s = s->newer) names.push_back(s->name);
    }
    return names.empty() ? nullptr : names[n % names.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    FuzzHost host;
    vexel::ActionInterpreter engine(&host);
    engine.scriptTimeout = 1000;
    Pool pool{engine, {}};
    pool.seed();
    pool.construct("Date", {ScriptValue::number(1e8), ScriptValue::number(-5)});
    pool.construct("Array", {ScriptValue::number(4e9)});
    pool.construct("String", {pool.pick(14)});
    // A step needs three bytes: version, receiver and member. The cap of 512 bounds the pool,
    // because each completed call adds a value.
    for (size_t at = 0; at + 3 <= size && pool.values.size() < 512 && !engine.aborted();) {
        engine.setRootVersion(5 + data[at] % 3);
        ScriptObject* receiver = engine.toObject(pool.pick(data[at + 1]));
        vexel::NameAtom* method = receiver != nullptr ? memberAt(receiver, data[at + 2]) : nullptr;
        at += 3;
        // An optional fourth byte asks for zero to four arguments. If the input ends early, fewer
        // are passed, and the call uses the size of args rather than argc.
        int32_t argc = at < size ? data[at++] % 5 : 0;
        std::vector<ScriptValue> args;
        for (int32_t i = 0; i < argc && at < size; ++i) args.push_back(pool.pick(data[at++]));
        if (method == nullptr) continue;
        ScriptValue result;
        engine.callMethod(receiver, method, args.data(), int32_t(args.size()), result);
        pool.values.push_back(result);
    }
    // Emptied before the collection, so that the pool no longer holds any values when the
    // collector runs.
    pool.values.clear();
    engine.collectGarbage();
    return 0;
}
