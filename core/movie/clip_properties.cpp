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

// A name's position is its property index, so the order must match the ClipProperty values that
// the switches below use.
constexpr const char* kPropertyNames[kClipPropertyCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
constexpr const char* kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwipsPerPixel = 20;

// Instances that fail this test report no frame numbers and no drop target, even when they have a
// timeline.
bool hasFrames(const DisplayObject* clip) { return clip->kind != kKindButton && clip->kind != kKindEditText; }

// The clip's bounds in the coordinates that `m` maps its own space to.
Rect boundsUnder(const DisplayObject* o, const Matrix& m) {
    Rect r;
    // A character's own bounds count only while the instance has no children; otherwise the size
    // comes from the children alone.
    if (o->character != nullptr && !o->character->bounds.isEmpty() && o->firstChild == nullptr)
        r = transformRect(m, o->character->bounds);
    for (const DisplayObject* c = o->firstChild; c != nullptr; c = c->nextSibling) {
        if (c->depth < 0) continue;
        // The child's matrix is applied first and `m` after it, so at each depth the result stays
        // in the coordinates the outermost caller asked for.
        Rect b = boundsUnder(c, concat(c->matrix, m));
        if (!b.isEmpty()) r = r.isEmpty() ? b : unionRect(r, b);
    }
    return r;
}

// Scale and rotation as scripts last saw them: cached in the clip's timeline, derived from
// the matrix for instances without one.
struct Transform {
    double xScale, yScale, rotation, axisAngle;
};

// The cached values keep what a matrix cannot: with an x scale of 0, a and b are both 0 and the
// rotation could not be recovered, and a negative scale would come back positive. In the derived
// case a = 65536, b = 0 gives 65536 / 655.36 = 100 percent. The axis angle is how far the y axis
// is turned beyond the x axis, 0 for a clip without skew or mirroring.
Transform currentTransform(const DisplayObject* clip, const Timeline* t) {
    if (t != nullptr) return {t->xScale, t->yScale, t->rotation, t->axisAngle};
    const Matrix& m = clip->matrix;
    const double r = std::atan2(double(m.b), double(m.a));
    return {std::hypot(double(m.a), double(m.b)) / 655.36, std::hypot(double(m.c), double(m.d)) / 655.36,
            r * 180 / kPi, std::atan2(-double(m.c), double(m.d)) - r};
}

Fixed toFixed(double v) {
    double scaled = std::round(v * 65536.0);
    // The negated test also catches NaN, which an infinite scale times a zero sine produces, so
    // the cast below sees only values in range. As an example, 1.5 becomes 98304, and 32768 is
    // held at INT32_MAX.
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
    // The map holds the reference that keeps the text behind nameAtom alive. Since nameAtom
    // already points at the new text, replacing the old reference here leaves no dangling pointer
    // in the clip.
    ownedNames_[clip] = atom;
    ++stage.childrenGeneration;
}

// Always returns true: a null clip or an index outside the table yields a default value, not a
// failure.
bool ScriptBridge::getPropertyByIndex(DisplayObject* clip, int32_t index, ScriptValue& out) {
    out = index >= 0 && index < kClipPropertyCount && clip != nullptr ? propertyValue(clip, index) : ScriptValue();
    return true;
}

void ScriptBridge::setPropertyByIndex(DisplayObject* clip, int32_t index, const ScriptValue& value) {
    if (clip != nullptr && index >= 0 && index < kClipPropertyCount) storeProperty(clip, index, value);
}

ScriptValue ScriptBridge::propertyValue(DisplayObject* clip, int32_t index) {
    switch (ClipProperty(index)) {
    case kPropX: case kPropY: case kPropXScale: case kPropYScale: case kPropAlpha: case kPropVisible:
    case kPropWidth: case kPropHeight: case kPropRotation:
        return transformValue(clip, index);
    case kPropCurrentFrame: case kPropTotalFrames: case kPropFramesLoaded: case kPropTarget:
    case kPropName: case kPropDropTarget: case kPropUrl:
        return timelineValue(clip, index);
    default:
        return playerValue(clip, index);
    }
}

ScriptValue ScriptBridge::transformValue(DisplayObject* clip, int32_t index) {
    const Transform now = currentTransform(clip, timelineOf(clip));
    using V = ScriptValue;
    switch (ClipProperty(index)) {
    case kPropX: return V::number(clip->matrix.tx / kTwipsPerPixel);
    case kPropY: return V::number(clip->matrix.ty / kTwipsPerPixel);
    case kPropXScale: return V::number(now.xScale);
    case kPropYScale: return V::number(now.yScale);
    // A multiplier of 256 is full opacity, so 128 reads as 50.
    case kPropAlpha: return V::number(clip->colorTransform.aMult * 100.0 / 256.0);
    case kPropVisible: return V::boolean(clip->visible != 0);
    case kPropRotation: {
        // The cache keeps the angle as the script set it, and only the reading is brought into
        // -180 to 180: 270 reads as -90, and 540 as 180.
        double r = std::fmod(now.rotation, 360.0);
        if (r > 180) r -= 360;
        else if (r < -180) r += 360;
        return V::number(r);
    }
    default: {
        // Passing the clip's own matrix measures it in its parent's space, so its scale and
        // rotation affect the width and height that scripts read.
        Rect b = boundsUnder(clip, clip->matrix);
        if (b.isEmpty()) return V::number(0);
        return V::number((index == kPropWidth ? b.width() : b.height()) / kTwipsPerPixel);
    }
    }
}

ScriptValue ScriptBridge::timelineValue(DisplayObject* clip, int32_t index) {
    Timeline* t = timelineOf(clip);
    const bool frames = t != nullptr && hasFrames(clip);
    using V = ScriptValue;
    switch (ClipProperty(index)) {
    // Frames are counted from 0 inside the timeline and from 1 in scripts.
    case kPropCurrentFrame: return frames ? V::number(t->currentFrame + 1) : V();
    case kPropTotalFrames: return frames ? V::number(t->frameCount) : V();
    case kPropFramesLoaded: return frames ? V::number(framesLoaded(clip)) : V();
    case kPropTarget: return interpreter.makeString(targetPath(clip, '/'));
    case kPropName:
        // An unnamed clip gives a zero-length string from version 6 on and a default value in
        // earlier versions.
        if (clip->nameAtom == nullptr) return versionOf(clip) >= 6 ? interpreter.makeString("", 0) : V();
        return interpreter.makeString(clip->nameAtom, std::strlen(clip->nameAtom));
    case kPropDropTarget: return hasFrames(clip) ? interpreter.makeString(dropTarget) : V();
    default: {
        MovieStream* s = t != nullptr ? t->ownerStream : nullptr;
        const char* url = s != nullptr && s->url != nullptr ? s->url : "";
        return interpreter.makeString(url, std::strlen(url));
    }
    }
}

ScriptValue ScriptBridge::playerValue(DisplayObject* clip, int32_t index) {
    const FrameDriver* f = stage.driver;
    // Best quality is a separate flag in the driver, not a quality level, so it is turned into
    // index 3 here to match kQualityNames. Without a driver, high is reported.
    const int quality = f == nullptr ? kQualityHigh : f->bestQuality ? 3 : f->quality;
    using V = ScriptValue;
    switch (ClipProperty(index)) {
    // Medium quality reads as 0 here, the same as low; only _quality tells the two apart.
    case kPropHighQuality: return V::number(quality == 3 ? 2 : quality == kQualityHigh ? 1 : 0);
    case kPropFocusRect: return versionOf(clip) <= 5 ? V::number(focusRect ? 1 : 0) : V::boolean(focusRect);
    case kPropSoundBufTime: return V::number(soundBufferTime);
    case kPropQuality: return interpreter.makeString(kQualityNames[quality], std::strlen(kQualityNames[quality]));
    case kPropXMouse:
    case kPropYMouse: {
        if (f == nullptr) return V::number(0);
        Matrix full;
        // Gathers the matrices from the clip up to, but not including, the stage root. The mouse
        // position first goes through the inverse stage matrix, then through the inverse of this
        // product, which gives it in the clip's own space: for an unscaled clip at x = 100, a
        // pointer at x = 150 on the stage reads as 50.
        for (DisplayObject* o = clip; o != nullptr && o != &stage.root; o = o->parent) full = concat(full, o->matrix);
        Point p = transformPoint(invert(full), transformPoint(invert(f->stageMatrix), f->mousePosition));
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
        // A value that converts to NaN leaves the property untouched and does not mark the clip as
        // script-controlled.
        if (!std::isnan(v)) storeTransform(clip, index, v);
        return;
    }
    case kPropWidth:
    case kPropHeight: {
        double v = numberArgument(interpreter, value);
        // Negative sizes are ignored, so a clip cannot be mirrored through its width or height,
        // only through its scale.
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
        // The limits are applied before the cast because converting an out-of-range double to
        // int32_t is undefined. Fractions of a twip are cut off: 1.27 pixels is 25.4 twips, stored
        // as 25 and read back as 1.25.
        int32_t twips = int32_t(std::fmax(std::fmin(v * kTwipsPerPixel, 2147483647.0), -2147483648.0));
        (index == kPropX ? m.tx : m.ty) = twips;
        return;
    }
    if (index == kPropAlpha) {
        // Truncation makes some values read back slightly lower: 33 gives 84.48, stored as 84,
        // which reads as 32.8125.
        double mult = std::trunc(v * 2.56);
        clip->colorTransform.aMult = int16_t(std::fmax(std::fmin(mult, 32767.0), -32768.0));
        clip->colorTransform.classify();
        return;
    }
    // Changing one of the three values rebuilds the whole linear part from all of them, so the
    // other two must be fetched first. The axis angle is carried through unchanged, which
    // preserves any skew.
    const Transform now = currentTransform(clip, t);
    double sx = now.xScale, sy = now.yScale, r = now.rotation;
    const double k = now.axisAngle;
    if (index == kPropXScale) sx = v;
    else if (index == kPropYScale) sy = v;
    else r = v;
    if (t != nullptr) {
        t->xScale = sx;
        t->yScale = sy;
        t->rotation = r;
    }
    // With scales 200 and 100, rotation 90 and axis angle 0, this gives a = 0, b = 131072, c =
    // -65536 and d = 0. The translation is not touched.
    const double rad = r * kPi / 180, s = sx / 100, u = sy / 100;
    m.a = toFixed(s * std::cos(rad));
    m.b = toFixed(s * std::sin(rad));
    m.c = toFixed(-u * std::sin(rad + k));
    m.d = toFixed(u * std::cos(rad + k));
}

void ScriptBridge::storeSize(DisplayObject* clip, bool width, double value) {
    Rect b = boundsUnder(clip, clip->matrix);
    if (b.isEmpty()) return;
    const double current = (width ? b.width() : b.height()) / kTwipsPerPixel;
    // A size of zero offers nothing to scale from. An unrotated clip whose _width was set to 0
    // therefore cannot be widened again through _width, only through _xscale.
    if (current <= 0) return;
    const Transform now = currentTransform(clip, timelineOf(clip));
    // The scale grows in proportion to the size: a clip 80 pixels wide at 100 percent, set to 120,
    // gets an x scale of 150.
    if (width) storeTransform(clip, kPropXScale, now.xScale * value / current);
    else storeTransform(clip, kPropYScale, now.yScale * value / current);
}

void ScriptBridge::renameClip(DisplayObject* clip, const ScriptValue& value) {
    // The root of a level keeps its name whatever a script assigns.
    if (clip->kind == kKindLevelRoot) return;
    ScriptValue text = toStringValue(interpreter, value);
    if (!text.isString()) return;
    // `text` must stay in scope during this call, as it holds the string whose bytes are passed
    // on.
    nameClip(clip, text.asString()->bytes());
}

void ScriptBridge::storeQuality(int32_t index, const ScriptValue& value) {
    if (stage.driver == nullptr) return;
    FrameDriver& f = *stage.driver;
    if (index == kPropHighQuality) {
        double v = numberArgument(interpreter, value);
        if (std::isnan(v)) return;
        // Any nonzero number selects high, and only values above 1.5 add the best flag: 1 is high,
        // 2 is best, 0 is low.
        f.quality = v != 0 ? kQualityHigh : kQualityLow;
        f.bestQuality = v > 1.5;
        f.autoQuality = false;
    } else {
        std::string name = toString(interpreter, value);
        // The prefix counts only when something follows it, so "AUTOHIGH" is split into automatic
        // and "HIGH", while a bare "AUTO" matches no level and changes nothing. "AUTOBEST" is
        // rejected as well, by the test in the loop.
        bool automatic = name.size() > 4 && asciiEqual(std::string_view(name).substr(0, 4), "AUTO", false);
        std::string_view level = std::string_view(name).substr(automatic ? 4 : 0);
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (asciiEqual(level, kQualityNames[i], false) && !(automatic && i == 3)) found = i;
        if (found < 0) return;
        // Best is stored as high plus the flag, the form playerValue turns back into index 3.
        f.quality = found == 3 ? kQualityHigh : found;
        f.bestQuality = found == 3;
        f.autoQuality = automatic;
    }
    stage.invalidateStage();
}

}  // namespace vexel
