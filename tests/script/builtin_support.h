// Calls built-in methods straight from a test: receivers and arguments are written as small
// value descriptions, results come back as text ("s:ab", "n:3", "a:[x|y]", "b:true", "u").
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core/script/number_format.h"
#include "tests/script/script_test_support.h"

namespace vexel::testing {

// Lets a test run one method of a script object from C++ and compare the answer as a short string.
// A test builds Arg trees; call() turns the receiver and then the arguments into engine values,
// invokes the method and returns a ScriptValue, which describe() turns into text. Number and Bool
// use `number`, Text and Global use `text`, and Array uses `items`, which may hold further arrays.
// The values come from the runner's own engine, so converting, calling and describing belong to
// the same BuiltinRunner.
struct Arg {
    enum Kind { Number, Text, Undefined, Null, Bool, Array, Global } kind;
    double number = 0;
    std::string text;
    std::vector<Arg> items;
};

inline Arg N(double v) { return {Arg::Number, v, {}, {}}; }
inline Arg S(const char* s) { return {Arg::Text, 0, s, {}}; }
inline Arg U() { return {Arg::Undefined, 0, {}, {}}; }
inline Arg Nul() { return {Arg::Null, 0, {}, {}}; }
inline Arg B(bool v) { return {Arg::Bool, v ? 1.0 : 0.0, {}, {}}; }
inline Arg A(std::vector<Arg> items) { return {Arg::Array, 0, {}, std::move(items)}; }
// A global value by dotted path ("Math", "Array.prototype").
inline Arg G(const char* path) { return {Arg::Global, 0, path, {}}; }

class BuiltinRunner : public ScriptRunner {
public:
    ScriptValue value(const Arg& a) {
        switch (a.kind) {
            case Arg::Number: return ScriptValue::number(a.number);
            case Arg::Text: return engine.makeString(a.text);
            case Arg::Null: return ScriptValue::null();
            case Arg::Bool: return ScriptValue::boolean(a.number != 0);
            case Arg::Array: {
                ScriptObject* array = engine.newArray();
                // The array is held by a value before its elements are built, since building them
                // can allocate further objects.
                ScriptValue keep = ScriptValue::object(array);
                for (size_t i = 0; i < a.items.size(); ++i) {
                    AtomRef index(engine.names().internInteger(int32_t(i)));
                    array->putMember(index.get(), value(a.items[i]));
                }
                return keep;
            }
            case Arg::Global: return path(a.text);
            default: return {};
        }
    }
    ScriptValue path(const std::string& dotted) {
        ScriptValue v = ScriptValue::object(engine.global());
        // An empty path skips the loop and yields the global object itself. "Array.prototype"
        // takes two rounds: start 0 finds the dot at 5 and looks up "Array", then start 6 finds no
        // dot and takes the rest up to 15, "prototype"; start 16 ends the loop.
        size_t start = dotted.empty() ? 1 : 0;
        while (start <= dotted.size()) {
            size_t dot = dotted.find('.', start);
            if (dot == std::string::npos) dot = dotted.size();
            ScriptObject* o = engine.toObject(v);
            AtomRef name(engine.names().intern(dotted.substr(start, dot - start)));
            v.reset();
            if (o != nullptr) o->getMember(name.get(), v);
            start = dot + 1;
        }
        return v;
    }
    // receiver.method(args) as code of `version` runs it.
    ScriptValue call(int version, const Arg& receiver, const char* method, const std::vector<Arg>& args) {
        engine.setRootVersion(version);
        ScriptValue self = value(receiver);
        std::vector<ScriptValue> values;
        for (const Arg& a : args) values.push_back(value(a));
        ScriptObject* object = engine.toObject(self);
        ScriptValue result;
        AtomRef name(engine.names().intern(method));
        // With no object to call on, result stays undefined and reads as "u", the same text as for
        // a method that returned undefined.
        if (object != nullptr) engine.callMethod(object, name.get(), values.data(), int32_t(values.size()), result);
        // Keeps the value from before toObject(), so a test can look at an array that the method
        // changed in place.
        last = self;
        return result;
    }
    std::string describe(const ScriptValue& v) {
        if (v.isUndefined()) return "u";
        if (v.isNull()) return "null";
        if (v.isBoolean()) return v.asBoolean() ? "b:true" : "b:false";
        if (v.isNumber()) {
            char text[kNumberTextCapacity];
            formatNumber(v.asNumber(), text);
            return std::string("n:") + text;
        }
        if (v.isString()) return "s:" + v.asString()->bytes();
        ScriptObject* o = v.asObject();
        if (o != nullptr && o->isArray()) {
            ScriptValue length;
            o->getMember(engine.names().length, length);
            std::string out = "a:[";
            // At most 64 elements are written, so a huge length cannot flood the text; a longer
            // array is cut without a mark.
            for (int32_t i = 0; i < int32_t(length.asNumber()) && i < 64; ++i) {
                AtomRef index(engine.names().internInteger(i));
                ScriptValue e;
                o->getMember(index.get(), e);
                // Elements lose their two-character kind prefix, so the number 1 and the text "1"
                // both show as 1. The lone "u" of undefined is kept whole, because substr(2) on it
                // would throw.
                out += (i ? "|" : "") + describe(e).substr(e.isUndefined() ? 0 : 2);
            }
            return out + "]";
        }
        return std::string("<") + typeOf(engine, v) + ">";
    }
    ScriptValue last;  // the receiver of the latest call
};

}  // namespace vexel::testing
