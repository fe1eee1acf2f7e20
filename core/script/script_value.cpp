#include "core/script/script_value.h"

#include <new>

#include "core/script/name_atom.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

ClipHandle* ClipHandle::make(DisplayObject* object) {
    return new (std::nothrow) ClipHandle(object);
}

void ClipHandle::release() {
    if (--refs_ == 0) delete this;
}

ScriptValue& ScriptValue::operator=(const ScriptValue& o) {
    if (this == &o) return *this;
    o.retain();
    releasePayload();
    kind_ = o.kind_;
    payload_ = o.payload_;
    return *this;
}

ScriptValue& ScriptValue::operator=(ScriptValue&& o) noexcept {
    if (this == &o) return *this;
    releasePayload();
    kind_ = o.kind_;
    payload_ = o.payload_;
    o.kind_ = ValueKind::Undefined;
    return *this;
}

ScriptValue::~ScriptValue() {
    releasePayload();
    if (slotName_ != nullptr) slotName_->release();
}

ScriptValue ScriptValue::number(double v) {
    ScriptValue r;
    r.kind_ = ValueKind::Number;
    r.payload_.number = v;
    return r;
}

ScriptValue ScriptValue::boolean(bool v) {
    ScriptValue r;
    r.kind_ = ValueKind::Boolean;
    r.payload_.boolean = v ? 1 : 0;
    return r;
}

ScriptValue ScriptValue::null() {
    ScriptValue r;
    r.kind_ = ValueKind::Null;
    return r;
}

ScriptValue ScriptValue::string(ScriptString* s) {
    if (s != nullptr) s->retain();
    return adoptString(s);
}

ScriptValue ScriptValue::adoptString(ScriptString* s) {
    ScriptValue r;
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

void ScriptValue::setNumber(double v) {
    releasePayload();
    kind_ = ValueKind::Number;
    payload_.number = v;
}

void ScriptValue::reset() {
    releasePayload();
    kind_ = ValueKind::Undefined;
}

void ScriptValue::setSlotName(NameAtom* name) {
    if (name != nullptr) name->retain();
    if (slotName_ != nullptr) slotName_->release();
    slotName_ = name;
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
    kind_ = ValueKind::Undefined;
    switch (kind) {
        case ValueKind::String: payload_.string->release(); break;
        case ValueKind::Object: payload_.object->releaseValue(); break;
        case ValueKind::MovieClip: payload_.clip->release(); break;
        default: break;
    }
}

}  // namespace vexel
