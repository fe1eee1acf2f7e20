#include "host/shell/menu_table.h"

#include <initializer_list>

namespace vexel::shell {
namespace {

template <size_t N>
constexpr MenuSpec menu(const char* title, const MenuItemSpec (&items)[N]) {
    return {title, items, N};
}

constexpr MenuItemSpec kFileItems[] = {
    {kCmdOpen, "&Open...", "Ctrl+O"},
    {kCmdClose, "&Close", "Ctrl+W"},
    {kSeparator, "", ""},
    {kCmdCreateProjector, "C&reate Projector...", ""},
    {kCmdPrint, "Print...", ""},
    {kSeparator, "", ""},
    {kCmdExit, "E&xit", "Ctrl+Q"},
};

constexpr MenuItemSpec kViewItems[] = {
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
};

constexpr MenuItemSpec kControlItems[] = {
    {kCmdPlay, "&Play", "Ctrl+Return"},
    {kCmdRewind, "&Rewind", "Ctrl+R"},
    {kCmdStepForward, "Step &Forward", "Ctrl+Right"},
    {kCmdStepBack, "Step &Back", "Ctrl+Left"},
    {kCmdLoop, "&Loop", ""},
    {kSeparator, "", ""},
    {kCmdSettings, "&Settings...", ""},
};

constexpr MenuItemSpec kHelpItems[] = {
    {kCmdAbout, "About Quorvadyne Vexel Player 7...", ""},
};

constexpr MenuSpec kMenuBar[] = {
    menu("&File", kFileItems),
    menu("&View", kViewItems),
    menu("&Control", kControlItems),
    menu("&Help", kHelpItems),
};

constexpr MenuItemSpec kStandardItems[] = {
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

constexpr MenuItemSpec kEditItems[] = {
    {kCmdEditCut, "Cu&t", ""},
    {kCmdEditCopy, "&Copy", ""},
    {kCmdEditPaste, "&Paste", ""},
    {kCmdEditDelete, "&Delete", ""},
    {kSeparator, "", ""},
    {kCmdEditSelectAll, "Select &All", ""},
};

constexpr MenuItemSpec kLinkItems[] = {
    {kCmdLinkOpen, "&Open", ""},
    {kCmdLinkCopy, "&Copy link", ""},
};

constexpr MenuSpec kStandardMenu = menu("", kStandardItems);
constexpr MenuSpec kEditMenu = menu("", kEditItems);
constexpr MenuSpec kLinkMenu = menu("", kLinkItems);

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
};

const MenuItemSpec* findIn(const MenuSpec& spec, int id) {
    for (size_t i = 0; i < spec.count; ++i) {
        if (spec.items[i].id == id) return &spec.items[i];
    }
    return nullptr;
}

}  // namespace

const MenuSpec* menuBarMenus(size_t* count) {
    *count = sizeof kMenuBar / sizeof kMenuBar[0];
    return kMenuBar;
}

const MenuSpec& standardContextMenu() { return kStandardMenu; }
const MenuSpec& editContextMenu() { return kEditMenu; }
const MenuSpec& linkContextMenu() { return kLinkMenu; }

const AcceleratorSpec* accelerators(size_t* count) {
    *count = sizeof kAccelerators / sizeof kAccelerators[0];
    return kAccelerators;
}

const MenuItemSpec* findMenuItem(int id) {
    for (const MenuSpec& spec : kMenuBar) {
        if (const MenuItemSpec* item = findIn(spec, id)) return item;
    }
    for (const MenuSpec* spec : {&kStandardMenu, &kEditMenu, &kLinkMenu}) {
        if (const MenuItemSpec* item = findIn(*spec, id)) return item;
    }
    return nullptr;
}

bool isDisabledInProjector(int id) {
    return id == kCmdOpen || id == kCmdCreateProjector;
}

}  // namespace vexel::shell
