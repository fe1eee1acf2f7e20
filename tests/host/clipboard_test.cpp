/*
 * Drives ClipboardText over an in-memory clipboard and checks the code-page conversions on their
 * own. The fixture's tests fill one side and read the other, so each conversion shows as raw
 * bytes. The number passed with a call is a version: 5 keeps 8-bit text as it is, while 6 and 7
 * use UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/platform/clipboard.h"
#include "host/platform/code_page.h"

namespace vexel {
namespace {

// Takes ownership of text that must be released with free. Null becomes "<null>", so a failed read
// shows up as a mismatch.
std::string take(char* text) {
    std::string out = text ? text : "<null>";
    std::free(text);
    return out;
}

class ClipboardTest : public ::testing::Test {
protected:
    MemoryClipboard system;
    // Declared after `system` because it is built on it and members are constructed in order.
    ClipboardText clipboard{system};
};

TEST_F(ClipboardTest, ReadingDropsCarriageReturnsAndConvertsByVersion) {
    // The final lone \r must go too, not just the one in the \r\n pair.
    system.setText("a\r\nb\xE9\r");
    EXPECT_EQ(take(clipboard.getClipboardText(5)), "a\nb\xE9") << "8-bit text as it is";
    EXPECT_EQ(take(clipboard.getClipboardText(6)), "a\nb\xC3\xA9") << "code page to UTF-8";
    system.setUnicodeText(u"x\r\n\u20AC");
    EXPECT_EQ(take(clipboard.getClipboardText(7)), "x\n\xE2\x82\xAC") << "Unicode preferred";
}

TEST_F(ClipboardTest, WritingPicksTheFormByVersionAndWhatIsOffered) {
    clipboard.setClipboardText("caf\xC3\xA9", 6);
    std::string bytes;
    ASSERT_TRUE(system.text(bytes));
    EXPECT_EQ(bytes, "caf\xE9") << "no Unicode offered: converted to the code page";
    EXPECT_FALSE(system.hasUnicodeText());

    // Unicode text already on the clipboard is what makes the next write choose the Unicode form.
    system.setUnicodeText(u"old");
    clipboard.setClipboardText("\xE2\x82\xAC!", 6);
    std::u16string wide;
    ASSERT_TRUE(system.unicodeText(wide));
    EXPECT_EQ(wide, u"\u20AC!");
    EXPECT_FALSE(system.hasText()) << "emptied before the text is placed";

    // Version 5 places 8-bit bytes even though the clipboard holds Unicode text at this point.
    clipboard.setClipboardText("raw\xE9", 5);
    ASSERT_TRUE(system.text(bytes));
    EXPECT_EQ(bytes, "raw\xE9");
}

TEST_F(ClipboardTest, EmptyInvalidOrUnavailableChangesNothing) {
    system.setText("keep");
    clipboard.setClipboardText("", 6);
    clipboard.setClipboardText(nullptr, 6);
    // 0xFF never occurs in UTF-8, so conversion fails, and it must do so before the old text is
    // emptied.
    clipboard.setClipboardText("bad \xFF utf8", 6);
    std::string bytes;
    ASSERT_TRUE(system.text(bytes));
    EXPECT_EQ(bytes, "keep");
    EXPECT_TRUE(clipboard.clipboardHasText());

    system.available = false;
    EXPECT_EQ(clipboard.getClipboardText(6), nullptr);
    EXPECT_FALSE(clipboard.clipboardHasText());
    clipboard.setClipboardText("new", 5);
    system.available = true;
    ASSERT_TRUE(system.text(bytes));
    EXPECT_EQ(bytes, "keep");
    system.empty();
    EXPECT_FALSE(clipboard.clipboardHasText());
    EXPECT_EQ(clipboard.getClipboardText(5), nullptr);
}

TEST(CodePageTest, TheSettingSelectsTheConversion) {
    std::string out;
    EXPECT_STREQ(systemCodePageName(), "WINDOWS-1252");
    ASSERT_TRUE(codePageToUtf8("\x80", out));
    EXPECT_EQ(out, "\xE2\x82\xAC");
    setSystemCodePage("ISO-8859-1");
    ASSERT_TRUE(codePageToUtf8("\xE9", out));
    EXPECT_EQ(out, "\xC3\xA9");
    EXPECT_FALSE(utf8ToCodePage("\xE2\x82\xAC", out)) << "no euro sign in Latin-1";
    // Null brings back the default code page, where the euro sign is the single byte 0x80.
    setSystemCodePage(nullptr);
    EXPECT_STREQ(systemCodePageName(), "WINDOWS-1252");
    ASSERT_TRUE(utf8ToCodePage("\xE2\x82\xAC", out));
    EXPECT_EQ(out, "\x80");
}

}  // namespace
}  // namespace vexel
