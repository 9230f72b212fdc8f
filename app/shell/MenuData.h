// The shell's resources as data: menus, toolbars, accelerators and status panes.
#pragma once

#include <vector>

// One menu item: a command (id with its text's string id), a separator (id 0, no popup) or a
// popup (its text's string id and items).
struct tagMENU_ITEM_INFO {
    int id = 0;
    unsigned textId = 0;       // 0: the string of the id
    bool factoryOnly = false;  // shown only in factory mode
    bool isPopup = false;
    std::vector<tagMENU_ITEM_INFO> items;
};
using MenuResource = std::vector<tagMENU_ITEM_INFO>;  // the top-level popups

// The menu resource of id 128 (the frame) or a template id; null for another id.
const MenuResource* FindMenuResource(int menuId);
// The menu ids in resource order: 128, 130, 132, 133, 134, 144, 145.
const std::vector<int>& MenuResourceIds();

// Toolbar buttons in order; 0 is a separator.
const std::vector<int>& ToolbarButtons(int toolbarId);

struct tagACCELERATOR_INFO {
    int key;        // Qt key code
    int modifiers;  // Qt keyboard modifiers
    int id;
};
const std::vector<tagACCELERATOR_INFO>& MainAccelerators();

// What a command needs before it runs. A command that reads settings measures, sends or stores a
// setting, opens a sheet of settings, or writes, copies or prints what the fields select: the
// values typed into the fields and not yet confirmed are taken first, and a refused one ends
// the command. Every other command only shows, hides, arranges or closes a window (Stop among
// them) and runs at once, whatever a field holds.
struct tagCOMMAND_INFO {
    int id;
    bool readsSettings;
};
// The entry of a command id of the menus, toolbars, accelerators and context menus (the recent
// files and the Window menu's list of windows included); null for an id that is none of them.
const tagCOMMAND_INFO* FindCommandInfo(int id);
// Whether command `id` reads settings; false for an unknown id.
bool CommandReadsSettings(int id);

// One status pane: id (also the string id of its initial text, 0 for the message pane), style
// and width in pixels.
enum : int {
    PANE_NORMAL = 0,
    PANE_NOBORDERS = 0x1,
    PANE_DISABLED = 0x2,
    PANE_STRETCH = 0x4,
};
struct tagPANE_INFO {
    int id;
    int style;
    // Width in pixels of the 8-point template font, for a pane without texts.
    int width;
    // The widest texts the pane shows, separated by "|" (an icon pane's initial letter): the
    // pane is as wide as the widest of them in the status bar's font, and as its icon.
    const char* widest;
    // When the status bar is too narrow for every pane, the panes of the highest rank give way
    // (are hidden) first, all panes of a rank together; 0 never gives way.
    int giveWay;
};
const std::vector<tagPANE_INFO>& StatusPanes();

// The picture of a toolbar button: the desktop theme's icon name where a standard one fits
// (empty otherwise) and the name of our own picture, which stands in when the theme has none.
struct tagBUTTON_ICON_INFO {
    const char* themeName;
    const char* svgName;
};
// The picture of command `id`; null names for a command without one.
tagBUTTON_ICON_INFO ButtonIcon(int id);
// Our picture of the measurement windows of a template (menu resource id).
const char* ViewIconName(int templateId);
