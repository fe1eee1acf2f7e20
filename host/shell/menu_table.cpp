/*
 * Holds the player's menus and keyboard shortcuts as constant tables and gives out pointers and
 * references to them. Menu rows pair a command with a label and a shortcut text, while a separate
 * list pairs keys with commands; the command id is what ties the two together. The data is static,
 * so callers may keep what they get and free nothing.
 */
#include "host/shell/menu_table.h"

namespace vexel::shell {
namespace {

// N is deduced from the array, so the item count follows the table when rows are added or removed.
template <size_t N>
constexpr MenuDefinition menu(const char* title, const MenuItemEntry (&items)[N]) {
    return {title, items, N};
}

// Each shortcut text shown in the menu bar has a matching row in kAccelerators, so changing a key
// means editing both places.
constexpr MenuItemEntry kFileItems[] = {
    {kCmdOpen, "&Open...", "Ctrl+O"},
    {kCmdRecentMenu, "Open &Recent", ""},
    {kCmdClose, "&Close", "Ctrl+W"},
    {kSeparator, "", ""},
    {kCmdCreateProjector, "C&reate Projector...", ""},
    {kCmdPrint, "Print...", ""},
    {kSeparator, "", ""},
    {kCmdExit, "E&xit", "Ctrl+Q"},
};

constexpr MenuItemEntry kViewItems[] = {
    {kCmdZoomIn, "Zoom &In", ""},
    {kCmdZoomOut, "Zoom &Out", ""},
    {kCmdShowAll, "Show &All", ""},
    {kCmdActualSize, "100%", ""},
    {kSeparator, "", ""},
    {kCmdQualityLow, "Low", ""},
    {kCmdQualityMedium, "Medium", ""},
    {kCmdQualityHigh, "&High Quality", "Ctrl+H"},
    {kSeparator, "", ""},
    {kCmdFullScreen, "Full &Screen", "Ctrl+F"},
    {kCmdStatusLine, "Status &Line", ""},
};

constexpr MenuItemEntry kControlItems[] = {
    {kCmdPlay, "&Play", "Ctrl+Return"},
    {kCmdRewind, "&Rewind", "Ctrl+R"},
    {kCmdStepForward, "Step &Forward", "Ctrl+Right"},
    {kCmdStepBack, "Step &Back", "Ctrl+Left"},
    {kCmdLoop, "&Loop", ""},
    {kSeparator, "", ""},
    {kCmdSettings, "&Settings...", ""},
};

constexpr MenuItemEntry kHelpItems[] = {
    {kCmdAbout, "About Quorvadyne Vexel Player 7...", ""},
};

constexpr MenuDefinition kMenuBar[] = {
    menu("&File", kFileItems),
    menu("&View", kViewItems),
    menu("&Control", kControlItems),
    menu("&Help", kHelpItems),
};

// Zoom In and About have command ids of their own here, which lets the receiver tell them from the
// menu bar's. The other rows that also appear in the bar reuse its ids.
constexpr MenuItemEntry kStandardItems[] = {
    {kCmdMovieNotLoaded, "Movie not loaded...", ""},
    {kCmdZoomInAtPoint, "Zoom &In", ""},
    {kCmdZoomOut, "Zoom &Out", ""},
    {kCmdShowAll, "Show &All", ""},
    {kCmdActualSize, "100%", ""},
    {kSeparator, "", ""},
    {kCmdQualityLow, "Low", ""},
    {kCmdQualityMedium, "Medium", ""},
    {kCmdQualityHigh, "&High Quality", ""},
    {kSeparator, "", ""},
    {kCmdPlay, "&Play", ""},
    {kCmdLoop, "&Loop", ""},
    {kSeparator, "", ""},
    {kCmdRewind, "&Rewind", ""},
    {kCmdStepForward, "Step &Forward", ""},
    {kCmdStepBack, "Step &Back", ""},
    {kSeparator, "", ""},
    {kCmdPrint, "Print...", ""},
    {kCmdSettings, "&Settings...", ""},
    {kSeparator, "", ""},
    {kCmdAboutFromMenu, "&About Quorvadyne Vexel Player 7...", ""},
};

// Cut, Copy, Paste and Select All share their ids with rows in kAccelerators; Delete has no key
// there.
constexpr MenuItemEntry kEditItems[] = {
    {kCmdEditCut, "Cu&t", ""},
    {kCmdEditCopy, "&Copy", ""},
    {kCmdEditPaste, "&Paste", ""},
    {kCmdEditDelete, "&Delete", ""},
    {kSeparator, "", ""},
    {kCmdEditSelectAll, "Select &All", ""},
};

constexpr MenuItemEntry kLinkItems[] = {
    {kCmdLinkOpen, "&Open", ""},
    {kCmdLinkCopy, "&Copy link", ""},
};

// Pop-up menus stand alone rather than in a bar, so their titles are empty.
constexpr MenuDefinition kStandardMenu = menu("", kStandardItems);
constexpr MenuDefinition kEditMenu = menu("", kEditItems);
constexpr MenuDefinition kLinkMenu = menu("", kLinkItems);

// Several keys may lead to one command, as Ctrl+Return, Ctrl+Enter and Space do for kCmdPlay. A
// key text must occur only once, or it would name two commands.
constexpr AcceleratorSpec kAccelerators[] = {
    {"Alt+/", kCmdAbout},          {"Alt+?", kCmdAbout},
    {"Ctrl+A", kCmdEditSelectAll}, {"Ctrl+C", kCmdEditCopy},
    {"Ctrl+F", kCmdFullScreen},    {"Ctrl+H", kCmdQualityHigh},
    {"Ctrl+O", kCmdOpen},          {"Ctrl+Q", kCmdExit},
    {"Ctrl+R", kCmdRewind},        {"Ctrl+V", kCmdEditPaste},
    {"Ctrl+W", kCmdClose},         {"Ctrl+X", kCmdEditCut},
    {"Esc", kCmdLeaveFullScreen},  {"Ctrl+Return", kCmdPlay},
    {"Ctrl+Enter", kCmdPlay},      {"Ctrl+Left", kCmdStepBack},
    {"Ctrl+Right", kCmdStepForward},
    // Desktop habits on keys the table above leaves free.
    {"F11", kCmdFullScreen},       {"Space", kCmdPlay},
    {"+", kCmdZoomIn},             {"=", kCmdZoomIn},
    {"-", kCmdZoomOut},            {"0", kCmdShowAll},
};

}  // namespace

// The array has no end marker, so the caller needs the count to walk it; the pointer is written
// without a check and must not be null.
const MenuDefinition* menuBarMenus(size_t* count) {
    *count = sizeof kMenuBar / sizeof kMenuBar[0];
    return kMenuBar;
}

const MenuDefinition& standardContextMenu() { return kStandardMenu; }
const MenuDefinition& editContextMenu() { return kEditMenu; }
const MenuDefinition& linkContextMenu() { return kLinkMenu; }

// As with menuBarMenus, count must point to a variable, and it bounds the returned array.
const AcceleratorSpec* accelerators(size_t* count) {
    *count = sizeof kAccelerators / sizeof kAccelerators[0];
    return kAccelerators;
}

}  // namespace vexel::shell
