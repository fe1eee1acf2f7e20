/*
 * Keeps the reference counts right for values that hold strings, objects or clips. The factories
 * either add a count or adopt the caller's, and assignment and destruction give it back through
 * releasePayload.
 */
#include "core/script/script_value.h"

#include <new>

#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

ClipHandle* ClipHandle::make(DisplayObject* object) {
    return new (std::nothrow) ClipHandle(object);
}

void ClipHandle::release() {
    if (--refs_ == 0) delete this;
}

ScriptValue& ScriptValue::assignCounted(const ScriptValue& o) {
    // Without this check releasePayload would set the kind to Undefined before it is read back,
    // losing the value and its count.
    if (this == &o) return *this;
    o.retain();
    releasePayload();
    kind_ = o.kind_;
    payload_ = o.payload_;
    return *this;
}

ScriptValue ScriptValue::string(ScriptString* s) {
    if (s != nullptr) s->retain();
    return adoptString(s);
}

ScriptValue ScriptValue::adoptString(ScriptString* s) {
    ScriptValue r;
    // String creation returns null on failure, so a failed string reaches scripts as undefined.
    if (s == nullptr) return r;
    r.kind_ = ValueKind::String;
    r.payload_.string = s;
    return r;
}

ScriptValue ScriptValue::object(ScriptObject* o) {
    ScriptValue r;
    if (o == nullptr) return r;
    r.kind_ = ValueKind::Object;
    r.payload_.object = o;
    o->retainValue();
    return r;
}

ScriptValue ScriptValue::clip(ClipHandle* h) {
    ScriptValue r;
    if (h == nullptr) return r;
    r.kind_ = ValueKind::MovieClip;
    r.payload_.clip = h;
    h->retain();
    return r;
}

void ScriptValue::retain() const {
    switch (kind_) {
        case ValueKind::String: payload_.string->retain(); break;
        case ValueKind::Object: payload_.object->retainValue(); break;
        case ValueKind::MovieClip: payload_.clip->retain(); break;
        default: break;
    }
}

void ScriptValue::releasePayload() {
    ValueKind kind = kind_;
    // The kind is cleared before the count is dropped, so if the release leads back to this value
    // it finds undefined and does not release twice.
    kind_ = ValueKind::Undefined;
    switch (kind) {
        case ValueKind::String: payload_.string->release(); break;
        case ValueKind::Object: payload_.object->releaseValue(); break;
        case ValueKind::MovieClip: payload_.clip->release(); break;
        default: break;
    }
}

}  // namespace vexel
