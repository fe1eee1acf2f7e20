// The action interpreter: a stack machine over script values that runs the action lists of
// frames, events and function bodies, with constant pools, registers, a scope chain,
// try/catch/finally and re-entrant calls from native code. It also holds the engine state
// of scripts: interned names, the object heap, the global object and the limits.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/script/clip_services.h"
#include "core/script/interval_list.h"
#include "core/script/name_atom.h"
#include "core/script/native_registry.h"
#include "core/script/object_heap.h"
#include "core/script/script_heap_budget.h"
#include "core/script/script_value.h"

namespace vexel {

class HostServices;
class ConstantPool;
struct ActionContext;
struct ScriptFunction;
struct NativeCall;
using NativeDispatch = void (*)(NativeCall& call);

// What a native function receives: `this`, the arguments (argument 0 first) and the result.
struct NativeCall {
    ActionInterpreter& engine;
    ScriptObject* thisObject;
    const ScriptValue& thisValue;
    const ScriptValue* args;
    int32_t argc;
    bool construct;
    int32_t index;
    ScriptValue result;

    const ScriptValue& arg(int32_t i) const;
};

// A request made by the URL opcodes, left for the loading work to dispatch.
struct UrlRequest {
    std::string url;
    std::string target;
    ClipHandle* targetClip = nullptr;  // counted, or null
    int method = 0;                    // 0 none, 1 GET, 2 POST
    uint8_t flags = 0;                 // bit 6 load into a clip, bit 7 load variables
    std::string variables;
    DisplayObject* requester = nullptr;
    int version = 7;
};

class ActionInterpreter {
public:
    explicit ActionInterpreter(HostServices* host = nullptr, ClipServices* clips = nullptr);
    ActionInterpreter(const ActionInterpreter&) = delete;
    ActionInterpreter& operator=(const ActionInterpreter&) = delete;
    ~ActionInterpreter();

    // Runs one action list at once in a frame context on `target` (the frame driver's seam).
    void runActions(DisplayObject* target, const uint8_t* bytes, int32_t length, int version);

    // Runs an action list at once with the global object as scope and `this` (the built-in
    // script's seam: its assignments land in the global object).
    void runGlobalScript(const uint8_t* bytes, int32_t length, int version);

    // Calls a function value with arguments; false when it is not callable or the engine
    // gave up. The result is undefined when the call threw or was aborted.
    bool callValue(const ScriptValue& function, const ScriptValue& thisValue,
                   const ScriptValue* args, int32_t argc, ScriptValue& result);
    // Calls object.name(args) through the ordinary member lookup.
    bool callMethod(ScriptObject* object, NameAtom* name, const ScriptValue* args, int32_t argc,
                    ScriptValue& result);

    // The running code's movie version and legacy mode.
    int version() const { return version_; }
    bool legacyMode() const { return legacy_; }
    bool utf8() const { return version_ >= 6; }
    void setRootVersion(int version);

    NameTable& names() { return names_; }
    // The timers of setInterval, polled by the frame driver.
    IntervalList& intervals() { return intervals_; }
    // updateAfterEvent asks for a redraw after the event being handled; the frame driver
    // takes the request.
    void requestUpdateAfterEvent() { updateRequested_ = true; }
    bool takeUpdateRequest() {
        bool requested = updateRequested_;
        updateRequested_ = false;
        return requested;
    }
    // The native class table; the player classes fill their numbers in it.
    NativeRegistry& natives() { return natives_; }
    ObjectHeap& heap() { return heap_; }
    HostServices* host() const { return host_; }
    ClipServices& clips() const { return *clips_; }

    // The global object, made with the core classes on first demand.
    ScriptObject* global();
    ScriptObject* newObject();  // a plain object with Object.prototype
    ScriptObject* newArray();
    ScriptObject* newNativeFunction(NativeDispatch dispatch, int32_t index);
    ScriptObject* toObject(const ScriptValue& value);
    // A string value of bytes in the running code's encoding.
    ScriptValue makeString(const char* bytes, size_t length);
    ScriptValue makeString(const std::string& bytes) { return makeString(bytes.data(), bytes.size()); }
    // The string of a push literal at a fixed address in action code: made once and reused
    // while the bytes at that address stay the same.
    ScriptValue literalString(const char* bytes, size_t length);
    // The pool of a constant-pool action at a fixed address (a new count for the caller):
    // made once and reused while the operand bytes at that address stay the same, so its
    // strings and their names are made once.
    ConstantPool* poolFor(const uint8_t* operand, int32_t length);
    // The atom of a value used as a property name.
    AtomRef atomOf(const ScriptValue& value);
    // The atom of a string's text (cached in the string, not counted for the caller); the
    // first interning of a text is charged by its length.
    NameAtom* atomOfString(const ScriptString& s);
    NameAtom* internCharged(std::string_view text) {
        chargeCopy(text.size() * 2);
        return names_.intern(text);
    }

    // While held, the slow-script limit runs from the moment of holding (the frame driver's
    // outermost drain of its queues) instead of from each outermost entry.
    void holdRunStart(bool hold);

    // The engine-wide abort flag: once set, scripts stop until clearAbort().
    void abort();
    bool aborted() const { return aborted_; }
    void clearAbort() { aborted_ = false; }

    int32_t maxRecursion = 256;
    int32_t scriptTimeout = 15000;

    // Scripts stop, through the slow-script path, once the script heap of this thread holds
    // more than this many bytes; it is compared where the time limit is checked.
    size_t scriptHeapLimit = kDefaultScriptHeapLimit;

    // The operand stack; popping an empty stack gives undefined.
    // A copy is assigned into its slot; only growing takes a temporary first, since the
    // value may live in the stack that moves.
    void push(const ScriptValue& value) {
        if (stackSize_ == stackCapacity_) {
            push(ScriptValue(value));
            return;
        }
        stack_[stackSize_++] = value;
    }
    void push(ScriptValue&& value) {
        if (stackSize_ == stackCapacity_ && !growStack()) return;  // out of memory: dropped
        stack_[stackSize_++] = std::move(value);
    }
    ScriptValue pop() {
        if (stackSize_ == 0) return {};
        return std::move(stack_[--stackSize_]);
    }
    int32_t stackSize() const { return stackSize_; }
    ScriptValue& stackTop(int32_t fromTop = 0) { return stack_[stackSize_ - 1 - fromTop]; }
    // Drops values from the top that hold nothing counted (numbers, booleans): they stay in
    // their slots, which every later write assigns over.
    void dropNumbers(int32_t n) { stackSize_ -= n; }

    // Charges work to the slow-script budget; the time limit is checked each time a budget
    // of actions' worth is used up. Costly operations charge in proportion to their size.
    void chargeWork(uint32_t units) {
        workCounter_ += units;
        if (workCounter_ >= kWorkPerTimeCheck) {
            workCounter_ = 0;
            checkTimeLimit();
        }
    }
    // About one action's worth per 32 code units or bytes copied or scanned.
    void chargeCopy(size_t units) {
        if (units >= 32) chargeWork(units >= (size_t(1) << 30) ? kWorkPerTimeCheck : uint32_t(units / 32));
    }
    static constexpr uint32_t kWorkPerTimeCheck = 65536;

    // Requests wait here until the loading work takes them; a script that asks for more than
    // this many before they are taken has the rest dropped, so a loop cannot grow it unbounded.
    static constexpr size_t kMaxUrlRequests = 1024;
    std::vector<UrlRequest>& urlRequests() { return urlRequests_; }
    void clearUrlRequests();

    // The random generator of the random opcode and Math.random.
    int32_t nextRandom();
    uint32_t milliseconds() const;
    // The clock of the slow-script limit (the host's real clock where its own one is virtual).
    uint32_t scriptClock() const;

    // The class registered for a symbol's export name (ASCII case ignored), or undefined;
    // registering null removes the entry. False when the name is empty.
    ScriptValue registeredClass(std::string_view exportName);
    bool registerClass(std::string_view exportName, const ScriptValue& constructor);

    // Runs the collector now (normally at the end of an outermost run).
    void collectGarbage();
    int32_t contextDepth() const { return contextCount_; }

    // Function bodies run compiled (on by default); off, everything runs from the bytes,
    // which is the reference the compiled form is tested against.
    bool compileFunctions = true;
    // For the compiled-code loop.
    ScriptValue* globalRegisters() { return registers_; }
    bool throwing() const { return throwState_ != 0; }
    const ActionContext* topContext() const { return top_; }
    void setRunningVersion(int version, bool legacy) {
        version_ = version;
        legacy_ = legacy;
    }

private:
    friend struct OpcodeHandlers;
    friend class ObjectHeap;
    friend struct Interp;

    bool growStack();
    void enter();
    void leave(bool reentrant);
    void execute(int32_t stopDepth);
    bool step(ActionContext& ctx);
    void finishContext(ActionContext& ctx);
    ActionContext* pushContext();
    void popContext();
    void checkTimeLimit();
    void stopForHeapLimit();
    void visitRoots(ObjectHeap::Marker& marker);
    void makeGlobal();
    void runList(DisplayObject* target, bool globalScope, const uint8_t* bytes, int32_t length, int version);

    NameTable names_;
    NativeRegistry natives_;
    IntervalList intervals_;
    bool updateRequested_ = false;
    ObjectHeap heap_;
    HostServices* host_;
    ClipServices* clips_;
    ClipServices defaultClips_;

    ScriptValue* stack_ = nullptr;
    int32_t stackSize_ = 0;
    int32_t stackCapacity_ = 0;

    ActionContext* top_ = nullptr;
    ActionContext* freeContexts_ = nullptr;
    int32_t contextCount_ = 0;

    ScriptValue registers_[4];
    ScriptValue thrown_;
    int throwState_ = 0;
    int32_t nesting_ = 0;
    uint32_t startTime_ = 0;
    uint32_t playerStart_ = 0;
    uint32_t lastCollect_ = 0;
    uint32_t workCounter_ = 0;
    bool runStartHeld_ = false;
    bool questionPending_ = false;
    bool aborted_ = false;
    int version_ = 7;
    bool legacy_ = false;
    int rootVersion_ = 7;
    uint32_t randomState_ = 0;
    bool randomSeeded_ = false;

    struct LiteralEntry {
        const char* bytes = nullptr;
        ScriptString* string = nullptr;  // counted
    };
    static constexpr size_t kLiteralCacheSize = 256;
    LiteralEntry literals_[kLiteralCacheSize];
    struct PoolEntry {
        const uint8_t* operand = nullptr;
        ConstantPool* pool = nullptr;  // counted
    };
    static constexpr size_t kPoolCacheSize = 64;
    PoolEntry pools_[kPoolCacheSize];

    // Action lists run in frame contexts, by their address, with their compiled forms.
    std::unordered_map<const uint8_t*, std::unique_ptr<ScriptFunction>> compiledLists_;
    static constexpr int32_t kMaxCompiledList = 1 << 20;
    ScriptObject* global_ = nullptr;  // holder count
    // Export names (lower case) to their registered constructors (holder count).
    ScriptObject* classRegistry_ = nullptr;
    bool makingGlobal_ = false;
    std::vector<UrlRequest> urlRequests_;
};

}  // namespace vexel
