// Integer geometry and colour types shared by every part of the engine: coordinates in
// twips (1/20 pixel), transforms in 16.16 fixed point, colour transforms in 8.8, colours as
// 8-bit channels. All arithmetic here is exact integer arithmetic; results are bit-exact
// because hit tests, bounds, invalidation and pixels depend on them.
#pragma once

#include <cstdint>

namespace vexel {

using Fixed = int32_t;  // 16.16; 0x10000 = 1.0. Angles are degrees as Fixed.

constexpr Fixed kFixedOne = 0x10000;

Fixed fixedMul(Fixed a, Fixed b);
Fixed fixedDiv(Fixed a, Fixed b);
Fixed sinDeg(Fixed angle);
Fixed cosDeg(Fixed angle);
Fixed atan2Deg(int32_t dy, int32_t dx);

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

Point scaleVector(Point v, Fixed f);
Point lerpPoint(Point p1, Point p0, Fixed t);
int32_t vectorLength(Point v);
int32_t approxLength(Point v);
int32_t approxDistance(Point p, Point q);
int32_t distance(Point p, Point q);
Fixed vectorAngle(Point v);
Fixed vectorAngle(Point v, Point origin);
Point polarPoint(int32_t length, Fixed angle);
Point polarPoint(int32_t length, Fixed angle, Point origin);
void setLength(Point& v, int32_t len);

// Empty: every field 0x7FFFFFF; only xmin is tested. Non-empty rectangles are inclusive.
struct Rect {
    static constexpr int32_t kEmpty = 0x7FFFFFF;
    static constexpr int32_t kUnboundedMin = -4194304;
    static constexpr int32_t kUnboundedMax = 4194303;

    int32_t xmin = kEmpty;
    int32_t xmax = kEmpty;
    int32_t ymin = kEmpty;
    int32_t ymax = kEmpty;

    bool isEmpty() const { return xmin == kEmpty; }
    // Wrapping differences: extents from movie data may span more than 31 bits.
    int32_t width() const {
        return static_cast<int32_t>(static_cast<uint32_t>(xmax) - static_cast<uint32_t>(xmin));
    }
    int32_t height() const {
        return static_cast<int32_t>(static_cast<uint32_t>(ymax) - static_cast<uint32_t>(ymin));
    }
    void setEmpty() { xmin = xmax = ymin = ymax = kEmpty; }
    void setUnbounded() {
        xmin = ymin = kUnboundedMin;
        xmax = ymax = kUnboundedMax;
    }
    static Rect make(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
        Rect r;
        r.xmin = xmin;
        r.xmax = xmax;
        r.ymin = ymin;
        r.ymax = ymax;
        return r;
    }
};

bool operator==(const Rect& a, const Rect& b);

Rect fromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
Rect fromPoint(Point p);
void offset(Rect& r, int32_t dx, int32_t dy);
void inset(Rect& r, int32_t n);
void outset(Rect& r, int32_t n);
void normalize(Rect& r);
Point anchor(const Rect& r, int k);
Rect unionRect(const Rect& r1, const Rect& r2);  // "union" is a keyword
void includePoint(Rect& r, Point p);
Rect intersect(const Rect& r1, const Rect& r2);
bool overlaps(const Rect& r1, const Rect& r2);
bool containsPoint(const Rect& r, Point p);
bool nearlyEqual(const Rect& r1, const Rect& r2, int32_t tol);

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Matrix {
    Fixed a = kFixedOne;
    Fixed b = 0;
    Fixed c = 0;
    Fixed d = kFixedOne;
    int32_t tx = 0;
    int32_t ty = 0;

    void setIdentity() { *this = Matrix(); }
    void setScale(Fixed sx, Fixed sy) {
        a = sx;
        d = sy;
        b = c = tx = ty = 0;
    }
    void setRotation(Fixed angle);
    bool isIdentity() const {
        return a == kFixedOne && d == kFixedOne && b == 0 && c == 0 && tx == 0 && ty == 0;
    }
};

bool operator==(const Matrix& a, const Matrix& b);

Point transformPoint(const Matrix& m, Point p);
Point transformVector(const Matrix& m, Point v);
Rect transformRect(const Matrix& m, const Rect& r);
Matrix concat(const Matrix& m1, const Matrix& m2);  // m1 first, then m2
Matrix invert(const Matrix& m);
Matrix rectToRect(const Rect& src, const Rect& dst);
int32_t lengthScale(const Matrix& m, int32_t len);
bool nearlyEqual(const Matrix& m1, const Matrix& m2, int32_t tol);
bool isPlainScale(const Matrix& m);

// flags bit 0: some multiplier differs from 256; bit 1: some add term differs from 0.
struct ColorTransform {
    int32_t flags = 0;
    int16_t aMult = 256, aAdd = 0;
    int16_t rMult = 256, rAdd = 0;
    int16_t gMult = 256, gAdd = 0;
    int16_t bMult = 256, bAdd = 0;

    void setIdentity() { *this = ColorTransform(); }
    void classify();
    bool equals(const ColorTransform& o) const;
};

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31; not premultiplied.
using Rgba = uint32_t;

constexpr Rgba makeRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}
constexpr uint32_t rgbaRed(Rgba c) { return c & 0xFF; }
constexpr uint32_t rgbaGreen(Rgba c) { return c >> 8 & 0xFF; }
constexpr uint32_t rgbaBlue(Rgba c) { return c >> 16 & 0xFF; }
constexpr uint32_t rgbaAlpha(Rgba c) { return c >> 24; }

// Channels in memory order blue, green, red, alpha, each 0..255.
struct RgbaWide {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
};

// The colour records of a gradient: at most 8 are processed.
struct GradientColorList {
    static constexpr int kMaxRecords = 8;
    int count = 0;
    uint8_t ratio[16] = {};
    uint8_t rgba[16][4] = {};  // red, green, blue, alpha
};

int applyChannel(int x, int mult, int add);
int applyAdd(int x, int add);
Rgba applyToRgba(const ColorTransform& ct, Rgba colour);
void applyToWide(const ColorTransform& ct, RgbaWide* colours, int n);
void applyToGradient(const ColorTransform& ct, GradientColorList& list);
void concat(ColorTransform& outer, const ColorTransform& inner);

// A rectangle of window pixels: [left, right) x [top, bottom).
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool isEmpty() const { return right <= left || bottom <= top; }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

}  // namespace vexel
