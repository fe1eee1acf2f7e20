// The registry of every script object of an engine: objects are freed when their counts
// reach zero (iteratively, so long chains do not exhaust the stack), and a mark-and-sweep
// pass from the engine's roots reclaims the cycles that counting cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexel {

class ActionInterpreter;
class ScriptObject;
class ScriptValue;

class ObjectHeap {
public:
    explicit ObjectHeap(ActionInterpreter& engine) : engine_(engine) {}
    ObjectHeap(const ObjectHeap&) = delete;
    ObjectHeap& operator=(const ObjectHeap&) = delete;
    ~ObjectHeap();

    // A new registered object with no counts; null when out of memory.
    ScriptObject* make();
    // Frees the object of a clip that goes away (clip objects are not counted).
    void destroyClipObject(ScriptObject* object);
    // Called when an object's counts reach zero.
    void release(ScriptObject* object);

    // Objects kept alive by work in progress (pending loads, connections, tests).
    void addRoot(ScriptObject* object);
    void removeRoot(ScriptObject* object);

    class Marker {
    public:
        void mark(ScriptObject* object);
        void mark(const ScriptValue& value);

    private:
        friend class ObjectHeap;
        std::vector<ScriptObject*> work_;
    };

    // Marks from the engine's roots and frees every object left unreached.
    void collect();
    // The trigger rule: more than 60000 ms since the last pass, or growth past the threshold.
    bool shouldCollect(uint32_t now) const;

    size_t size() const { return count_; }
    size_t threshold() const { return threshold_; }
    uint32_t lastCollection() const { return lastCollection_; }
    // Frees every object (the engine's teardown).
    void freeAll();

private:
    void drain();
    void unlink(ScriptObject* object);
    void traverse(Marker& marker, ScriptObject* object);

    ActionInterpreter& engine_;
    ScriptObject* head_ = nullptr;
    size_t count_ = 0;
    size_t threshold_ = 20000;
    uint32_t lastCollection_ = 0;
    std::vector<ScriptObject*> pending_;
    std::vector<ScriptObject*> roots_;
    bool draining_ = false;
};

}  // namespace vexel
