// A small harness for action-engine tests: a host with a scripted clock and recorded trace
// output, and an engine that assembles and runs action text against the global object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/host_services.h"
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
    // Answers "abort" from the `abortAt`-th question on.
    bool askAbortSlowScript() override {
        heapAtQuestion = ScriptHeapTally::used();
        return ++questions >= abortAt;
    }
    void trace(const char* text) override { traces.emplace_back(text); }
    // A fixed calendar clock and zone: daylight saving adds `dstMs` between the UTC
    // instants dstFrom and dstUntil.
    double currentTimeMs() override { return wallClock; }
    double standardOffsetMs() override { return zoneMs; }
    double daylightSavingMs(double utc) override { return utc >= dstFrom && utc < dstUntil ? dstMs : 0; }
    void note(const char* text) override { notes.emplace_back(text); }

    uint32_t now = 0;
    uint32_t step = 0;  // added on every read of the clock
    int abortAt = 1;
    int questions = 0;
    std::vector<std::string> traces;
    double wallClock = 0;
    double zoneMs = 0;
    double dstMs = 0;
    double dstFrom = 0;
    double dstUntil = 0;
    std::vector<std::string> notes;
    size_t heapAtQuestion = 0;
};

// A stage of one clip (never dereferenced by the engine): its object holds the frame
// variables, so scripts see the same search list as on a real timeline.
class OneClipStage : public ClipServices {
public:
    DisplayObject* root() { return reinterpret_cast<DisplayObject*>(&storage_); }
    ScriptObject* objectOf(DisplayObject* clip) override {
        if (clip != root() || engine == nullptr) return nullptr;
        if (object_ == nullptr) {
            object_ = engine->newObject();
            object_->bindClip(clip);
        }
        return object_;
    }
    std::string targetPath(DisplayObject* clip, char separator) override {
        return separator == '.' ? "_level0" : "/";
    }
    void release() {
        if (object_ != nullptr && engine != nullptr) engine->heap().destroyClipObject(object_);
        object_ = nullptr;
    }

    ActionInterpreter* engine = nullptr;

private:
    alignas(8) char storage_[8] = {};
    ScriptObject* object_ = nullptr;
};

class ScriptRunner {
public:
    ScriptRunner() : engine(&host, &stage) { stage.engine = &engine; }
    ~ScriptRunner() { stage.release(); }

    // Assembles and runs `text` as a frame action list of a movie of `version`.
    bool run(const std::string& text, int version = 7) {
        writer::AssembledActions a = writer::assembleActions(text);
        if (!a.ok) {
            lastError = a.error;
            return false;
        }
        bytes = a.bytes;
        engine.runActions(stage.root(), bytes.data(), int32_t(bytes.size()), version);
        return true;
    }
    // A variable of the clip, else of the global object.
    ScriptValue global(const char* name) {
        ScriptValue v;
        AtomRef atom(engine.names().intern(name));
        if (stage.objectOf(stage.root())->getMember(atom.get(), v)) return v;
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
    OneClipStage stage;
    ActionInterpreter engine;
    std::vector<uint8_t> bytes;
    std::string lastError;
};

}  // namespace vexel::testing
