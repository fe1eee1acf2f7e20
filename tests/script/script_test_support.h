// A small harness for action-engine tests: a host with a scripted clock and recorded trace
// output, and an engine that assembles and runs action text against the global object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/movie/host_services.h"
#include "core/script/action_interpreter.h"
#include "core/script/conversions.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"
#include "tools/moviewriter/actions.h"

namespace vexel::testing {

class ScriptHost : public HostServices {
public:
    uint32_t milliseconds() override {
        now += step;
        return now;
    }
    bool askAbortSlowScript() override {
        ++questions;
        return abortAnswer;
    }
    void trace(const char* text) override { traces.emplace_back(text); }

    uint32_t now = 0;
    uint32_t step = 0;  // added on every read of the clock
    bool abortAnswer = true;
    int questions = 0;
    std::vector<std::string> traces;
};

class ScriptRunner {
public:
    ScriptRunner() : engine(&host) {}

    // Assembles and runs `text` as a frame action list of a movie of `version`.
    bool run(const std::string& text, int version = 7) {
        writer::AssembledActions a = writer::assembleActions(text);
        if (!a.ok) {
            lastError = a.error;
            return false;
        }
        bytes = a.bytes;
        engine.runActions(nullptr, bytes.data(), int32_t(bytes.size()), version);
        return true;
    }
    ScriptValue global(const char* name) {
        ScriptValue v;
        AtomRef atom(engine.names().intern(name));
        engine.global()->getMember(atom.get(), v);
        return v;
    }
    std::string text(const char* name) {
        ScriptValue v = global(name);
        return v.isString() ? v.asString()->bytes() : std::string("<") + typeOf(engine, v) + ">";
    }
    double number(const char* name) {
        ScriptValue v = global(name);
        return v.isNumber() ? v.asNumber() : -12345.0;
    }
    ScriptValue string(const char* s) { return engine.makeString(s, std::char_traits<char>::length(s)); }

    ScriptHost host;
    ActionInterpreter engine;
    std::vector<uint8_t> bytes;
    std::string lastError;
};

}  // namespace vexel::testing
