// Array.sort and Array.sortOn: a quicksort over an index array with the first element of
// each range as pivot, partitioned three ways so runs of equal elements cost no more.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/script/action_interpreter.h"
#include "core/script/array_class.h"
#include "core/script/case_mapping.h"
#include "core/script/conversions.h"
#include "core/script/number_format.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Bits that combine: 18 means descending and numeric. Sorter itself acts on kCaseInsensitive,
// kUniqueSort and kNumeric; sortArray applies the other two once the order is known.
enum SortOption : int32_t { kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4,
                            kReturnIndexedArray = 8, kNumeric = 16 };

// Orders indices into `values` and never moves the values themselves. `values` is a reference and
// must outlive the sorter.
struct Sorter {
    ActionInterpreter& e;
    const std::vector<ScriptValue>& values;
    ScriptValue compareFunction;
    std::vector<AtomRef> fields;
    int32_t options = 0;
    bool sawEqual = false;

    // Compares by code unit, with undefined as empty text. When one text is the start of the
    // other, the shorter comes first: "ab" before "abc".
    int compareText(const ScriptValue& a, const ScriptValue& b) {
        ScriptValue x = a.isUndefined() ? e.makeString("", 0) : toStringValue(e, a);
        ScriptValue y = b.isUndefined() ? e.makeString("", 0) : toStringValue(e, b);
        if (!x.isString() || !y.isString()) return 0;
        const ScriptString& s = *x.asString();
        const ScriptString& t = *y.asString();
        int32_t n = s.length() < t.length() ? s.length() : t.length();
        e.chargeCopy(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            char16_t c = s.units()[i], d = t.units()[i];
            // Folding to upper case also affects symbols: "_" (0x5F) sorts before "a" (0x61), but
            // after it once "a" has become "A" (0x41).
            if (options & kCaseInsensitive) {
                c = unicodeCase(asciiCase(c, true), true);
                d = unicodeCase(asciiCase(d, true), true);
            }
            if (c != d) return c < d ? -1 : 1;
        }
        return s.length() == t.length() ? 0 : s.length() < t.length() ? -1 : 1;
    }

    // A compare function overrides the options. kNumeric applies only when both values are
    // numbers; any other pair is compared as text, where 10 comes before 9.
    int compareValues(const ScriptValue& a, const ScriptValue& b) {
        if (compareFunction.isObject()) {
            ScriptValue args[2] = {a, b}, result;
            e.callValue(compareFunction, ScriptValue::null(), args, 2, result);
            double r = toNumber(e, result);
            // A NaN result fails both tests and counts as equal.
            return r > 0 ? 1 : r < 0 ? -1 : 0;
        }
        if ((options & kNumeric) && a.isNumber() && b.isNumber()) {
            double x = a.asNumber(), y = b.asNumber();
            // NaN gets a fixed place before the other numbers. Plain < and > would make it equal
            // to every number, and the order would be inconsistent.
            if (std::isnan(x)) return std::isnan(y) ? 0 : -1;
            if (std::isnan(y)) return 1;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return compareText(a, b);
    }

    // sortOn: two objects field by field, anything else as wholes.
    int compareElements(int32_t i, int32_t j) {
        e.chargeWork(1);
        const ScriptValue& a = values[size_t(i)];
        const ScriptValue& b = values[size_t(j)];
        ScriptObject* x = a.asObject();
        ScriptObject* y = b.asObject();
        if (fields.empty() || x == nullptr || y == nullptr) return compareValues(a, b);
        for (const AtomRef& field : fields) {
            ScriptValue p, q;
            // Only the object's own slots are searched, so an inherited field counts as missing.
            if (PropertySlot* s = x->findOwn(field.get())) p = s->value;
            if (PropertySlot* s = y->findOwn(field.get())) q = s->value;
            int c = compareValues(p, q);
            if (c != 0) return c;
        }
        return 0;
    }

    // Checked between comparisons because a compare function can throw or abort. A unique sort
    // also ends at the first tie, as sortArray then discards the order.
    bool stopped() const { return e.aborted() || e.throwing() || ((options & kUniqueSort) && sawEqual); }

    void sort(std::vector<int32_t>& order) {
        // Pending ranges wait in a vector instead of on the call stack: a pivot that is the
        // smallest of its range splits off only itself, so recursion could go nearly as deep as
        // the element count.
        std::vector<std::pair<int32_t, int32_t>> ranges{{0, int32_t(order.size())}};
        while (!ranges.empty() && !stopped()) {
            auto [lo, hi] = ranges.back();
            ranges.pop_back();
            if (hi - lo < 2) continue;
            // order[lo, lt) < pivot, [lt, gt) equal, [gt, hi) greater.
            int32_t pivot = order[size_t(lo)];
            int32_t lt = lo, i = lo + 1, gt = hi;
            while (i < gt && !stopped()) {
                int c = compareElements(order[size_t(i)], pivot);
                // Values 5, 3, 5, 8 with pivot 5: 3 swaps ahead of the pivot, the second 5 extends
                // the equal run and 8 goes to the end. After a swap with the end, `i` stays put
                // because the entry brought in has not been compared yet.
                if (c < 0) std::swap(order[size_t(lt++)], order[size_t(i++)]);
                else if (c > 0) std::swap(order[size_t(i)], order[size_t(--gt)]);
                else {
                    sawEqual = true;
                    ++i;
                }
            }
            // The equal run between `lt` and `gt` is already in its final place and is not queued.
            ranges.push_back({lo, lt});
            ranges.push_back({gt, hi});
        }
    }
};

// Accepts one field name or an array of them. An empty array leaves `fields` empty, and elements
// are then compared as wholes.
bool readFields(ActionInterpreter& e, const ScriptValue& arg, std::vector<AtomRef>& fields) {
    ScriptObject* list = arg.asObject();
    if (list != nullptr && list->isArray()) {
        std::vector<ScriptValue> names;
        if (!ArrayAccess{e, *list}.read(names)) return false;
        for (const ScriptValue& n : names) fields.push_back(e.atomOf(n));
    } else {
        fields.push_back(e.atomOf(arg));
    }
    return true;
}

}  // namespace

// sort takes an optional function and then options, or options alone; sortOn takes fields and then
// options. `optionsAt` is the position of the options argument.
void sortArray(NativeCall& call, bool byFields) {
    ActionInterpreter& e = call.engine;
    ArrayAccess array{e, *call.thisObject};
    std::vector<ScriptValue> values;
    if (!array.read(values)) return;
    Sorter sorter{e, values, {}, {}, 0};
    int32_t optionsAt = 0;
    if (byFields) {
        if (call.argc == 0 || !readFields(e, call.arg(0), sorter.fields)) return;
        optionsAt = 1;
    } else if (call.argc > 0) {
        ScriptObject* f = call.arg(0).asObject();
        if (f != nullptr && f->isFunction()) {
            sorter.compareFunction = call.arg(0);
            optionsAt = 1;
        } else if (!call.arg(0).isNumber()) {
            // A first argument that is neither a function nor a number leaves the array unsorted
            // and sets no result.
            return;
        }
    }
    if (call.argc > optionsAt) sorter.options = toInt32(toNumber(e, call.arg(optionsAt)));
    std::vector<int32_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    sorter.sort(order);
    // Nothing has been written back yet, so a failed compare function leaves the array as it was.
    if (e.aborted() || e.throwing()) return;
    // A tie under kUniqueSort returns 0 and leaves the array unchanged.
    if ((sorter.options & kUniqueSort) && sorter.sawEqual) {
        call.result = ScriptValue::number(0);
        return;
    }
    if (sorter.options & kDescending) std::reverse(order.begin(), order.end());
    // Returns positions instead of moving elements: "c", "a", "b" gives 1, 2, 0.
    if (sorter.options & kReturnIndexedArray) {
        std::vector<ScriptValue> indices;
        for (int32_t i : order) indices.push_back(ScriptValue::number(i));
        call.result = makeArray(e, indices);
        return;
    }
    // `values` is a copy taken before sorting, so writing into the array cannot lose an element
    // that is still to be placed.
    for (size_t i = 0; i < order.size(); ++i) array.put(int32_t(i), values[size_t(order[i])]);
    call.result = call.thisValue;
}

}  // namespace vexel
