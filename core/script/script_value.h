// The tagged value of the action engine: number, boolean, string, object, movie clip, null
// or undefined. Copies take one more count on the shared payload, moves transfer it.
#pragma once

#include <cstdint>

namespace vexel {

struct DisplayObject;
class ScriptObject;
class ScriptString;

enum class ValueKind : int32_t {
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    MovieClip = 4,
    Null = 5,
    Undefined = 6,
};

// A counted link from movieclip values to one display object. The display object's owner
// clears it when the object goes away, so a value that outlives its clip resolves to null.
class ClipHandle {
public:
    static ClipHandle* make(DisplayObject* object);  // one count, or null
    ClipHandle(const ClipHandle&) = delete;
    ClipHandle& operator=(const ClipHandle&) = delete;

    DisplayObject* resolve() const { return object_; }
    void clear() { object_ = nullptr; }
    void retain() { ++refs_; }
    void release();

private:
    explicit ClipHandle(DisplayObject* object) : object_(object) {}
    ~ClipHandle() = default;
    DisplayObject* object_;
    uint32_t refs_ = 1;
};

class ScriptValue {
public:
    ScriptValue() = default;
    ScriptValue(const ScriptValue& o) : kind_(o.kind_), payload_(o.payload_) {
        if (isCounted(kind_)) retain();
    }
    ScriptValue(ScriptValue&& o) noexcept : kind_(o.kind_), payload_(o.payload_) {
        o.kind_ = ValueKind::Undefined;
    }
    // Values without a counted payload take the inline path, which is most of the stack
    // traffic.
    ScriptValue& operator=(const ScriptValue& o) {
        if (!isCounted(kind_) && !isCounted(o.kind_)) {
            kind_ = o.kind_;
            payload_ = o.payload_;
            return *this;
        }
        return assignCounted(o);
    }
    ScriptValue& operator=(ScriptValue&& o) noexcept {
        if (this == &o) return *this;
        if (isCounted(kind_)) releasePayload();
        kind_ = o.kind_;
        payload_ = o.payload_;
        o.kind_ = ValueKind::Undefined;
        return *this;
    }
    ~ScriptValue() {
        if (isCounted(kind_)) releasePayload();
    }

    static ScriptValue number(double v) {
        ScriptValue r;
        r.kind_ = ValueKind::Number;
        r.payload_.number = v;
        return r;
    }
    static ScriptValue boolean(bool v) {
        ScriptValue r;
        r.kind_ = ValueKind::Boolean;
        r.payload_.boolean = v ? 1 : 0;
        return r;
    }
    static ScriptValue null() {
        ScriptValue r;
        r.kind_ = ValueKind::Null;
        return r;
    }
    // These take one more count on the payload; a null pointer gives undefined.
    static ScriptValue string(ScriptString* s);
    static ScriptValue object(ScriptObject* o);
    static ScriptValue clip(ClipHandle* h);
    // Takes over a count the caller owns (a freshly made string).
    static ScriptValue adoptString(ScriptString* s);

    ValueKind kind() const { return kind_; }
    bool isNumber() const { return kind_ == ValueKind::Number; }
    bool isBoolean() const { return kind_ == ValueKind::Boolean; }
    bool isString() const { return kind_ == ValueKind::String; }
    bool isObject() const { return kind_ == ValueKind::Object; }
    bool isClip() const { return kind_ == ValueKind::MovieClip; }
    bool isNull() const { return kind_ == ValueKind::Null; }
    bool isUndefined() const { return kind_ == ValueKind::Undefined; }
    bool isNullish() const { return kind_ == ValueKind::Null || kind_ == ValueKind::Undefined; }

    double asNumber() const { return payload_.number; }
    bool asBoolean() const { return payload_.boolean != 0; }
    ScriptString* asString() const { return kind_ == ValueKind::String ? payload_.string : nullptr; }
    ScriptObject* asObject() const { return kind_ == ValueKind::Object ? payload_.object : nullptr; }
    ClipHandle* asClip() const { return kind_ == ValueKind::MovieClip ? payload_.clip : nullptr; }

    void setNumber(double v) {
        if (isCounted(kind_)) releasePayload();
        kind_ = ValueKind::Number;
        payload_.number = v;
    }
    // Releases the payload; the value becomes undefined.
    void reset() {
        if (isCounted(kind_)) releasePayload();
        kind_ = ValueKind::Undefined;
    }

private:
    // Strings, objects and clips carry a reference count.
    static bool isCounted(ValueKind k) {
        return k == ValueKind::String || k == ValueKind::Object || k == ValueKind::MovieClip;
    }
    ScriptValue& assignCounted(const ScriptValue& o);
    void retain() const;
    void releasePayload();

    ValueKind kind_ = ValueKind::Undefined;
    union Payload {
        double number;
        int32_t boolean;
        ScriptString* string;
        ScriptObject* object;
        ClipHandle* clip;
    } payload_{0.0};
};

// Stacks, registers and property slots hold values by the million: a kind and a payload.
static_assert(sizeof(ScriptValue) == 16, "a script value is a kind and an eight-byte payload");

}  // namespace vexel
