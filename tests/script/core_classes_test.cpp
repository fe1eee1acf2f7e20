// The core classes method by method: a table of version, receiver, method, arguments and
// the result, including the odd cases of negative and fractional indexes, missing
// arguments and the version rules.
#include <gtest/gtest.h>

#include "tests/script/builtin_support.h"

namespace vexel::testing {
namespace {

// One row of a table. The expected text carries the type of the result as well as its value: n:
// for a number, s: for text, b: for a boolean, a:[x|y] for an array, and a bare u for undefined,
// so a number 1 and the text "1" can't pass for each other.
struct MethodCase {
    // Part of the input, since one call may answer differently by version: charCodeAt(10) on "abc"
    // is 0 in version 5 and NaN in version 6.
    int version;
    Arg receiver;
    const char* method;
    // An empty list is not the same as passing undefined: in version 7 join() on [1, undefined, 3]
    // uses commas, while join(undefined) on [1, 2] gives 1undefined2.
    std::vector<Arg> args;
    const char* expected;
};

// One runner serves the whole table, so a row that changes a shared object, such as unshift on
// Array.prototype, can affect the rows below it. Keep that in mind when adding or moving rows.
void runTable(const std::vector<MethodCase>& cases) {
    BuiltinRunner r;
    for (const MethodCase& c : cases) {
        std::string got = r.describe(r.call(c.version, c.receiver, c.method, c.args));
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. Rows have no
        // number, so the message names the method and version.
        EXPECT_EQ(got, c.expected) << c.method << " (version " << c.version << ")";
    }
}

// Version 5 differs in split: without arguments it cuts at commas where version 6 returns the
// whole text as one element, and the two-letter separator "ab" finds nothing in "xaby".
TEST(StringMethods, FollowTheirVersionRules) {
    // On "hello", substr(1, -3) takes 5 - 3 = 2 letters from index 1. substring(3, 1) swaps its
    // ends, but substring(9, 2) is empty: a start past the end is settled before any swap, which
    // would have given "llo". fromCharCode keeps the low 16 bits, so 0x10069 becomes 0x69, the
    // letter i. An empty search text is found at 6, the length of "abcabc", but not at 7.
    runTable({
        {7, S("hello"), "substr", {N(1), N(-3)}, "s:el"},
        {7, S("hello"), "substring", {N(3), N(1)}, "s:el"},
        {7, S("hello"), "substring", {N(-2), N(2)}, "s:he"},
        {7, S("hello"), "substring", {N(9), N(2)}, "s:"},
        {7, S("hello"), "slice", {N(-3)}, "s:llo"},
        {7, S("hello"), "slice", {N(3), N(1)}, "s:"},
        {7, S("hello"), "substr", {N(-3), N(2)}, "s:ll"},
        {7, S("hello"), "slice", {}, "u"},
        {6, S("abc"), "charCodeAt", {N(10)}, "n:NaN"},
        {5, S("abc"), "charCodeAt", {N(10)}, "n:0"},
        {7, S("abc"), "charCodeAt", {N(-1)}, "n:NaN"},
        {7, S("abc"), "charCodeAt", {N(1.9)}, "n:98"},
        {7, S("abc"), "charAt", {N(-1)}, "s:"},
        {7, S("abc"), "charAt", {}, "s:a"},
        {7, S("abcabc"), "indexOf", {S("c"), N(-5)}, "n:2"},
        {7, S("abcabc"), "indexOf", {S(""), N(6)}, "n:6"},
        {7, S("abcabc"), "indexOf", {S(""), N(7)}, "n:-1"},
        {7, S("abcabc"), "indexOf", {}, "u"},
        {7, S("abcabc"), "indexOf", {S("bc"), N(2147483647)}, "n:-1"},
        {7, S("abcabc"), "lastIndexOf", {S("b")}, "n:4"},
        {7, S("abcabc"), "lastIndexOf", {S("b"), N(3)}, "n:1"},
        {7, S("abcabc"), "lastIndexOf", {S("b"), N(-1)}, "n:-1"},
        {7, S("ab"), "concat", {N(1), U(), B(true)}, "s:ab1undefinedtrue"},
        {7, S("aBc\xC3\xA9"), "toUpperCase", {}, "s:ABC\xC3\x89"},
        {7, S("\xC3\x89Z"), "toLowerCase", {}, "s:\xC3\xA9z"},
        {7, G("String"), "fromCharCode", {N(104), N(105), N(0x10069)}, "s:hii"},
        {6, S("a,b"), "split", {}, "a:[a,b]"},
        {5, S("a,b"), "split", {}, "a:[a|b]"},
        {6, S("xaby"), "split", {S("ab")}, "a:[x|y]"},
        {5, S("xaby"), "split", {S("ab")}, "a:[xaby]"},
        {7, S("a,b,c"), "split", {S(","), N(0)}, "a:[]"},
        {7, S("a,b,c"), "split", {S(","), N(2)}, "a:[a|b]"},
        {7, S("abc"), "split", {S(""), N(2)}, "a:[a|b]"},
        {7, S(""), "split", {S("")}, "a:[]"},
        {7, S(""), "split", {S(",")}, "a:[]"},
        {5, S(""), "split", {S(",")}, "a:[]"},
        {7, S("a,,b,"), "split", {S(",")}, "a:[a||b|]"},
    });
}

// Writing in another radix drops the fraction, so 3.7 in radix 2 is 11. Radix 10, and 37, which is
// above the highest radix of 36, give the ordinary decimal text with its fraction.
TEST(NumberAndBoolean, ConvertAndWriteRadixText) {
    runTable({
        {7, N(255), "toString", {N(16)}, "s:ff"},
        {7, N(-255), "toString", {N(16)}, "s:-ff"},
        {7, N(3.7), "toString", {N(2)}, "s:11"},
        {7, N(3.5), "toString", {N(10)}, "s:3.5"},
        {7, N(3.5), "toString", {N(37)}, "s:3.5"},
        {7, N(35), "toString", {N(36)}, "s:z"},
        {7, N(1), "valueOf", {}, "n:1"},
        {7, B(true), "toString", {}, "s:true"},
        {7, G("Number.prototype"), "valueOf", {}, "u"},
    });
}

// A leading zero makes parseInt read octal: 017 is 1 * 8 + 7 = 15. Radix 37 gives NaN, but a
// missing argument gives undefined. escape works on UTF-8 bytes, so one accented letter becomes
// two % groups.
TEST(GlobalFunctions, ParseAndEscape) {
    runTable({
        {7, G(""), "parseInt", {S("0x1A")}, "n:26"},
        {7, G(""), "parseInt", {S("017")}, "n:15"},
        {7, G(""), "parseInt", {S("12abc")}, "n:12"},
        {7, G(""), "parseInt", {S("abc")}, "n:NaN"},
        {7, G(""), "parseInt", {S("  -ff"), N(16)}, "n:-255"},
        {7, G(""), "parseInt", {S("0x10"), N(16)}, "n:16"},
        {7, G(""), "parseInt", {S("10"), N(37)}, "n:NaN"},
        {7, G(""), "parseInt", {}, "u"},
        {7, G(""), "parseFloat", {S("3.5e2x")}, "n:350"},
        {7, G(""), "parseFloat", {S("x1")}, "n:NaN"},
        {7, G(""), "escape", {S("a b&\xC3\xA9")}, "s:a%20b%26%C3%A9"},
        {7, G(""), "unescape", {S("a%20b+%zz%4")}, "s:a b z"},
        {7, G(""), "isNaN", {S("x")}, "b:true"},
        {7, G(""), "isFinite", {S("12")}, "b:true"},
        {7, G(""), "isFinite", {G("Infinity")}, "b:false"},
    });
}

// min(3, 1, -5) is 1 because the third argument is ignored. Halves round towards positive
// infinity, as floor(x + 0.5) does: -2.5 goes to floor(-2.0) = -2 and 2.5 to floor(3.0) = 3.
TEST(MathMethods, LookAtTwoArgumentsAndRoundUp) {
    runTable({
        {7, G("Math"), "min", {}, "n:Infinity"},
        {7, G("Math"), "max", {}, "n:-Infinity"},
        {7, G("Math"), "max", {N(1), G("NaN")}, "n:NaN"},
        {7, G("Math"), "min", {N(3), N(1), N(-5)}, "n:1"},
        {7, G("Math"), "round", {N(-2.5)}, "n:-2"},
        {7, G("Math"), "round", {N(2.5)}, "n:3"},
        {7, G("Math"), "atan2", {N(1), N(0)}, "n:1.5707963267949"},
        {7, G("Math"), "pow", {N(2), N(10)}, "n:1024"},
        {7, G("Math"), "abs", {}, "n:NaN"},
        {7, G("Math"), "floor", {S("-1.5")}, "n:-2"},
    });
}

// The splice rows see the removed elements, not the edited array. A negative start counts from the
// end: -2 on three elements is index 1, so one element, 2, is removed. Fractions are cut towards
// zero: slice(1.7, -1.2) becomes slice(1, -1), which is [2]; rounding -1.2 down to -2 would leave
// nothing.
TEST(ArrayMethods, EditCopyAndJoin) {
    runTable({
        {7, A({N(1), N(2), N(3)}), "splice", {N(1)}, "a:[2|3]"},
        {7, A({N(1), N(2), N(3)}), "splice", {N(1), N(-1)}, "u"},
        {7, A({N(1), N(2), N(3)}), "splice", {U()}, "u"},
        {7, A({N(1), N(2), N(3)}), "splice", {N(-2), N(1), S("x"), S("y")}, "a:[2]"},
        {7, A({N(1), N(2), N(3)}), "slice", {N(-2)}, "a:[2|3]"},
        {7, A({N(1), N(2), N(3)}), "slice", {N(1.7), N(-1.2)}, "a:[2]"},
        {7, A({N(1), U(), N(3)}), "join", {}, "s:1,undefined,3"},
        {6, A({N(1), U(), N(3)}), "join", {}, "s:1,,3"},
        {7, A({N(1), N(2)}), "join", {U()}, "s:1undefined2"},
        {6, A({N(1), N(2)}), "join", {U()}, "s:12"},
        {7, A({N(1), N(2)}), "toString", {}, "s:1,2"},
        {7, A({N(1), N(2)}), "push", {N(3), N(4)}, "n:4"},
        {7, A({N(1), N(2)}), "pop", {}, "n:2"},
        {7, A({}), "pop", {}, "u"},
        {7, G("Array.prototype"), "unshift", {N(1)}, "n:1"},
        {7, A({N(1), N(2)}), "shift", {}, "n:1"},
        {7, A({N(1), N(2)}), "unshift", {N(0)}, "n:3"},
        {7, A({N(1), N(2)}), "concat", {A({N(3)}), N(4)}, "a:[1|2|3|4]"},
        {7, A({N(1), N(2), N(3)}), "reverse", {}, "a:[3|2|1]"},
    });
}

// The return value of splice and unshift says little about what is left in the array, so this test
// reads r.last, the receiver of the latest call. Each check must therefore come before the next
// call.
TEST(ArrayMethods, SpliceLeavesTheArrayEdited) {
    BuiltinRunner r;
    r.call(7, A({N(1), N(2), N(3)}), "splice", {N(1)});
    EXPECT_EQ(r.describe(r.last), "a:[1]");
    // Elements 2 and 3, from index 1, make way for the single x, so the 4 moves down one place.
    r.call(7, A({N(1), N(2), N(3), N(4)}), "splice", {N(1), N(2), S("x")});
    EXPECT_EQ(r.describe(r.last), "a:[1|x|4]");
    r.call(7, A({N(1), N(2)}), "unshift", {N(7), N(8)});
    EXPECT_EQ(r.describe(r.last), "a:[7|8|1|2]");
}

// Options are bits that can be added: 1 ignores case, 2 reverses, 4 refuses duplicates by
// returning 0, 8 returns indexes and 16 compares as numbers. Without 16 the order is that of text,
// so 10 comes before 9.
TEST(ArraySort, OrdersWithEveryOption) {
    // With option 8 the row b, c, a gives [2|0|1]: the smallest, a, sits at index 2, then b at 0
    // and c at 1. An option that is neither a number nor a function, such as "nope", gives
    // undefined.
    runTable({
        {7, A({N(3), N(1), N(2)}), "sort", {N(16 | 2)}, "a:[3|2|1]"},
        {7, A({N(10), N(9), N(1)}), "sort", {}, "a:[1|10|9]"},
        {7, A({N(10), N(9), N(1)}), "sort", {N(16)}, "a:[1|9|10]"},
        {7, A({N(2), N(2)}), "sort", {N(4)}, "n:0"},
        {7, A({N(2), N(1)}), "sort", {N(4)}, "a:[1|2]"},
        {7, A({S("b"), S("C"), S("a")}), "sort", {}, "a:[C|a|b]"},
        {7, A({S("b"), S("C"), S("a")}), "sort", {N(1)}, "a:[a|b|C]"},
        {7, A({S("b"), S("c"), S("a")}), "sort", {N(8)}, "a:[2|0|1]"},
        {7, A({N(5), S("x"), U(), N(1)}), "sort", {N(16)}, "a:[u|1|5|x]"},
        {7, A({N(3), G("NaN"), N(1)}), "sort", {N(16)}, "a:[NaN|1|3]"},
        {7, A({N(1), N(2)}), "sort", {S("nope")}, "u"},
    });
}

TEST(ArraySort, ComparatorAndFieldsThroughScript) {
    BuiltinRunner r;
    // sort with a comparator b - a; sortOn by two fields.
    ASSERT_TRUE(r.run(R"(
        push "list", 1, 3, 2, 3
        initArray
        setVariable
        defineFunction2 "" 3 0x2A r1:"a" r2:"b" Lend
          push r:2, r:1
          subtract
          return
        Lend:
        push 1, "list"
        getVariable
        push "sort"
        callMethod
        pop
        push "people", "b", 2, "a", 1, 2
        initObject
        push "b", 1, "a", 2, 2
        initObject
        push "b", 0, "a", 1, 2
        initObject
        push 3
        initArray
        setVariable
        push "a", "b", 2
        initArray
        push 1, "people"
        getVariable
        push "sortOn"
        callMethod
        pop
        push "people"
        getVariable
        push 0
        getMember
        push "b"
        getMember
        push "first"
        swap
        setVariable
    )"));
    // For a = 1 and b = 3 the comparator returns 2, and a positive result puts b first, hence the
    // falling order. The script pops what sort returned, so this also shows that the array itself
    // was sorted.
    EXPECT_EQ(r.describe(r.global("list")), "a:[3|2|1]");
    // Two records share a = 1 and differ in b, 2 against 0, so the one with b = 0 must lead. On
    // failure the whole list is printed.
    EXPECT_EQ(r.number("first"), 0) << r.describe(r.global("people"));
}

}  // namespace
}  // namespace vexel::testing
