// The built-in clip properties: the 22-entry table by index and name, with the units and
// the get and set rules scripts see.
#include <cmath>
#include <cstring>

#include "core/movie/movie_stream.h"
#include "core/movie/frame_driver.h"
#include "core/movie/script_bridge.h"
#include "core/movie/timeline.h"
#include "core/script/conversions.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

constexpr const char* kPropertyNames[kClipPropertyCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
constexpr const char* kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwipsPerPixel = 20;

bool hasFrames(const DisplayObject* clip) { return clip->kind != kKindButton && clip->kind != kKindEditText; }

// The clip's bounds in the coordinates that `m` maps its own space to.
Rect boundsUnder(const DisplayObject* o, const Matrix& m) {
    Rect r;
    if (o->character != nullptr && !o->character->bounds.isEmpty() && o->firstChild == nullptr)
        r = transformRect(m, o->character->bounds);
    for (const DisplayObject* c = o->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->depth < 0) continue;
        Rect b = boundsUnder(c, concat(c->matrix, m));
        if (!b.isEmpty()) r = r.isEmpty() ? b : unionRect(r, b);
    }
    return r;
}

Fixed toFixed(double v) {
    double scaled = std::round(v * 65536.0);
    if (!(scaled > -2147483648.0)) return INT32_MIN;
    return scaled < 2147483647.0 ? Fixed(scaled) : INT32_MAX;
}

// NaN for values that do not convert, so every numeric set can leave the property as it is.
double numberArgument(ActionInterpreter& e, const ScriptValue& v) { return toNumber(e, v, true); }

}  // namespace

const char* clipPropertyName(int32_t index) {
    return index >= 0 && index < kClipPropertyCount ? kPropertyNames[index] : nullptr;
}

void ScriptBridge::nameClip(DisplayObject* clip, std::string_view name) {
    AtomRef atom(interpreter.names().intern(name));
    if (!atom) return;
    clip->nameAtom = atom->text();
    ownedNames_[clip] = atom;
    ++stage.childrenGeneration;
}

bool ScriptBridge::getPropertyByIndex(DisplayObject* clip, int32_t index, ScriptValue& out) {
    out = index >= 0 && index < kClipPropertyCount && clip != nullptr ? propertyValue(clip, index) : ScriptValue();
    return true;
}

void ScriptBridge::setPropertyByIndex(DisplayObject* clip, int32_t index, const ScriptValue& value) {
    if (clip != nullptr && index >= 0 && index < kClipPropertyCount) storeProperty(clip, index, value);
}

ScriptValue ScriptBridge::propertyValue(DisplayObject* clip, int32_t index) {
    Timeline* t = timelineOf(clip);
    const int version = versionOf(clip);
    using V = ScriptValue;
    switch (ClipProperty(index)) {
    case kPropX: return V::number(clip->matrix.tx / kTwipsPerPixel);
    case kPropY: return V::number(clip->matrix.ty / kTwipsPerPixel);
    case kPropXScale:
        return V::number(t != nullptr ? t->xScale : std::hypot(double(clip->matrix.a), double(clip->matrix.b)) / 655.36);
    case kPropYScale:
        return V::number(t != nullptr ? t->yScale : std::hypot(double(clip->matrix.c), double(clip->matrix.d)) / 655.36);
    case kPropCurrentFrame:
        return t != nullptr && hasFrames(clip) ? V::number(t->currentFrame + 1) : V();
    case kPropTotalFrames: return t != nullptr && hasFrames(clip) ? V::number(t->frameCount) : V();
    case kPropFramesLoaded: return t != nullptr && hasFrames(clip) ? V::number(framesLoaded(clip)) : V();
    case kPropAlpha: return V::number(clip->colorTransform.aMult * 100.0 / 256.0);
    case kPropVisible: return V::boolean(clip->visible != 0);
    case kPropWidth:
    case kPropHeight: {
        Rect b = boundsUnder(clip, clip->matrix);
        if (b.isEmpty()) return V::number(0);
        return V::number((index == kPropWidth ? b.width() : b.height()) / kTwipsPerPixel);
    }
    case kPropRotation: {
        double r = t != nullptr ? t->rotation : std::atan2(double(clip->matrix.b), double(clip->matrix.a)) * 180 / kPi;
        r = std::fmod(r, 360.0);
        if (r > 180) r -= 360;
        else if (r < -180) r += 360;
        return V::number(r);
    }
    case kPropTarget: return interpreter.makeString(targetPath(clip, '/'));
    case kPropName:
        if (clip->nameAtom == nullptr) return version >= 6 ? interpreter.makeString("", 0) : V();
        return interpreter.makeString(clip->nameAtom, std::strlen(clip->nameAtom));
    case kPropDropTarget: return hasFrames(clip) ? interpreter.makeString(dropTarget) : V();
    case kPropUrl: {
        MovieStream* s = t != nullptr ? t->ownerStream : nullptr;
        const char* url = s != nullptr && s->url != nullptr ? s->url : "";
        return interpreter.makeString(url, std::strlen(url));
    }
    case kPropHighQuality: {
        const FrameDriver* f = stage.driver;
        if (f == nullptr) return V::number(1);
        return V::number(f->bestQuality ? 2 : f->quality == kQualityHigh ? 1 : 0);
    }
    case kPropFocusRect:
        if (version <= 5) return V::number(focusRect ? 1 : 0);
        return V::boolean(focusRect);
    case kPropSoundBufTime: return V::number(soundBufferTime);
    case kPropQuality: {
        const FrameDriver* f = stage.driver;
        const char* name = kQualityNames[f == nullptr ? kQualityHigh : f->bestQuality ? 3 : f->quality];
        return interpreter.makeString(name, std::strlen(name));
    }
    case kPropXMouse:
    case kPropYMouse: {
        if (stage.driver == nullptr) return V::number(0);
        Matrix toStage = invert(stage.driver->stageMatrix);
        Matrix full;
        for (DisplayObject* o = clip; o != nullptr && o != &stage.root; o = o->parent) full = concat(full, o->matrix);
        Point p = transformPoint(invert(full), transformPoint(toStage, stage.driver->mousePosition));
        return V::number((index == kPropXMouse ? p.x : p.y) / kTwipsPerPixel);
    }
    default: return V();
    }
}

void ScriptBridge::storeProperty(DisplayObject* clip, int32_t index, const ScriptValue& value) {
    switch (ClipProperty(index)) {
    case kPropX:
    case kPropY:
    case kPropXScale:
    case kPropYScale:
    case kPropRotation:
    case kPropAlpha: {
        double v = numberArgument(interpreter, value);
        if (!std::isnan(v)) storeTransform(clip, index, v);
        return;
    }
    case kPropWidth:
    case kPropHeight: {
        double v = numberArgument(interpreter, value);
        if (!std::isnan(v) && v >= 0) storeSize(clip, index == kPropWidth, v);
        return;
    }
    case kPropVisible: {
        double v = numberArgument(interpreter, value);
        if (std::isnan(v)) return;
        clip->visible = v != 0 ? 1 : 0;
        stage.markDirty(clip);
        return;
    }
    case kPropName: renameClip(clip, value); return;
    case kPropHighQuality:
    case kPropQuality: storeQuality(index, value); return;
    case kPropFocusRect: focusRect = toBoolean(interpreter, value); return;
    case kPropSoundBufTime: {
        double v = numberArgument(interpreter, value);
        if (!std::isnan(v)) soundBufferTime = std::trunc(v);
        return;
    }
    default: return;  // read-only
    }
}

void ScriptBridge::storeTransform(DisplayObject* clip, int32_t index, double v) {
    Timeline* t = timelineOf(clip);
    Matrix& m = clip->matrix;
    stage.markDirty(clip);
    clip->scriptControlled = 1;
    if (index == kPropX || index == kPropY) {
        int32_t twips = int32_t(std::fmax(std::fmin(v * kTwipsPerPixel, 2147483647.0), -2147483648.0));
        (index == kPropX ? m.tx : m.ty) = twips;
        return;
    }
    if (index == kPropAlpha) {
        double mult = std::trunc(v * 2.56);
        clip->colorTransform.aMult = int16_t(std::fmax(std::fmin(mult, 32767.0), -32768.0));
        clip->colorTransform.classify();
        return;
    }
    double sx = t != nullptr ? t->xScale : std::hypot(double(m.a), double(m.b)) / 655.36;
    double sy = t != nullptr ? t->yScale : std::hypot(double(m.c), double(m.d)) / 655.36;
    double r = t != nullptr ? t->rotation : std::atan2(double(m.b), double(m.a)) * 180 / kPi;
    double k = t != nullptr ? t->axisAngle : 0;
    if (index == kPropXScale) sx = v;
    else if (index == kPropYScale) sy = v;
    else r = v;
    if (t != nullptr) {
        t->xScale = sx;
        t->yScale = sy;
        t->rotation = r;
    }
    const double rad = r * kPi / 180, s = sx / 100, u = sy / 100;
    m.a = toFixed(s * std::cos(rad));
    m.b = toFixed(s * std::sin(rad));
    m.c = toFixed(-u * std::sin(rad + k));
    m.d = toFixed(u * std::cos(rad + k));
}

void ScriptBridge::storeSize(DisplayObject* clip, bool width, double value) {
    Rect b = boundsUnder(clip, clip->matrix);
    if (b.isEmpty()) return;
    Timeline* t = timelineOf(clip);
    const double current = (width ? b.width() : b.height()) / kTwipsPerPixel;
    if (current <= 0) return;
    double sx = t != nullptr ? t->xScale : 100, sy = t != nullptr ? t->yScale : 100;
    if (width) storeTransform(clip, kPropXScale, sx * value / current);
    else storeTransform(clip, kPropYScale, sy * value / current);
}

void ScriptBridge::renameClip(DisplayObject* clip, const ScriptValue& value) {
    if (clip->kind == kKindLevelRoot) return;
    ScriptValue text = toStringValue(interpreter, value);
    if (!text.isString()) return;
    nameClip(clip, text.asString()->bytes());
}

void ScriptBridge::storeQuality(int32_t index, const ScriptValue& value) {
    if (stage.driver == nullptr) return;
    FrameDriver& f = *stage.driver;
    if (index == kPropHighQuality) {
        double v = numberArgument(interpreter, value);
        if (std::isnan(v)) return;
        f.quality = v != 0 ? kQualityHigh : kQualityLow;
        f.bestQuality = v > 1.5;
        f.autoQuality = false;
    } else {
        std::string name = toString(interpreter, value);
        bool automatic = name.size() > 4 && asciiEqual(std::string_view(name).substr(0, 4), "AUTO", false);
        std::string_view level = std::string_view(name).substr(automatic ? 4 : 0);
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (asciiEqual(level, kQualityNames[i], false) && !(automatic && i == 3)) found = i;
        if (found < 0) return;
        f.quality = found == 3 ? kQualityHigh : found;
        f.bestQuality = found == 3;
        f.autoQuality = automatic;
    }
    stage.invalidateStage();
}

}  // namespace vexel
