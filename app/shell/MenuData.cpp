/*
 * Holds the fixed tables of the user interface: menus, toolbars, shortcuts, command properties,
 * status panes and icon names. Small builder functions put the menu trees together from shared
 * popups, so a change to one popup reaches each menu that uses it. The trees and lists are
 * function-local statics, built on first use and then handed out as const references or pointers
 * that stay valid until the program ends. Lookups go by resource or command id, and an unknown id
 * yields a null pointer, an empty list or a default, depending on the function. Nothing here runs
 * a command or creates a widget.
 */
#include "MenuData.h"

#include <Qt>

#include "Resource.h"

namespace {

// A text id lets one command carry different wording in different menus: ID_GRAPH_ADJUST appears
// with an XY, an XZ and a YZ text. The default 0 names no separate text.
tagMENU_ITEM_INFO Item(int id, unsigned textId = 0) {
    tagMENU_ITEM_INFO item;
    item.id = id;
    item.textId = textId;
    return item;
}
// The item stays in the tree with a mark on it; whoever builds the real menu from this data has to
// act on factoryOnly.
tagMENU_ITEM_INFO Factory(int id) {
    tagMENU_ITEM_INFO item = Item(id);
    item.factoryOnly = true;
    return item;
}
// A separator is an entry left entirely at its default values, so changing the defaults of
// tagMENU_ITEM_INFO changes what a separator looks like.
tagMENU_ITEM_INFO Separator() { return tagMENU_ITEM_INFO{}; }
// Takes the items by value and moves them in, so a caller can pass a list in braces or give up a
// vector it has filled. A popup has a text id and children but no command id.
tagMENU_ITEM_INFO Popup(unsigned textId, std::vector<tagMENU_ITEM_INFO> items) {
    tagMENU_ITEM_INFO popup;
    popup.textId = textId;
    popup.isPopup = true;
    popup.items = std::move(items);
    return popup;
}

// The File popup of the frame menu and of the document menus.
tagMENU_ITEM_INFO FileMenu(bool document) {
    // The entries are appended in their display order. A document menu gets Close, Save As and the
    // print commands between Open and Print Setup; the frame menu goes from Open straight to Print
    // Setup.
    std::vector<tagMENU_ITEM_INFO> items = {Item(ID_FILE_NEW), Item(ID_FILE_OPEN)};
    if (document) {
        items.insert(items.end(), {Item(ID_FILE_CLOSE), Item(ID_FILE_SAVE_AS), Separator(),
                                   Item(ID_FILE_PRINT), Item(ID_FILE_PRINT_PREVIEW)});
    }
    // One entry stands for the recent files here, while FindCommandInfo accepts four consecutive
    // ids from ID_FILE_MRU_FILE1 on.
    items.insert(items.end(), {Item(ID_FILE_PRINT_SETUP), Separator(), Item(ID_FILE_MRU_FILE1),
                               Separator(), Item(ID_APP_EXIT)});
    return Popup(IDS_MENU_FILE, std::move(items));
}

// The Setup popup: every menu holds the seven factory items at its end.
tagMENU_ITEM_INFO SetupMenu() {
    // Monitor mode is a nested popup inside this one, so code that walks the menu has to descend
    // into items with isPopup set.
    return Popup(
        IDS_MENU_SETUP,
        {Item(ID_CONNECTION), Item(ID_CAMERA_SETUP), Separator(), Item(ID_CAMERA_PARAM_LOAD),
         Item(ID_CAMERA_PARAM_SAVE), Separator(), Item(ID_CAMERA_COMMAND), Separator(),
         Item(ID_LINE_SCANNING_MODE), Item(ID_AREA_SCANNING_MODE),
         Popup(IDS_MENU_MONITOR_MODE, {Item(ID_DATA_SKIPPING_MODE), Item(ID_CONTINUOUS_DATA_MODE)}),
         Factory(ID_FACTORY_SETUP1), Factory(ID_FACTORY_SETUP2), Factory(ID_FACTORY_SETUP3),
         Factory(ID_RESTRICTION_SETUP), Factory(ID_SYSTEM_GAIN), Factory(ID_TIMER_ACQUIRE),
         Factory(ID_SAVE_FILE_INFO)});
}

tagMENU_ITEM_INFO MeasureMenu() {
    return Popup(IDS_MENU_MEASURE, {Item(ID_ACQUIRE), Item(ID_MONITOR), Item(ID_STOP)});
}

tagMENU_ITEM_INFO ViewMenu(bool document) {
    // Toolbars, status bar and control bars can be switched with or without a document. The
    // different views of the data need one, so those entries are added only for document menus.
    std::vector<tagMENU_ITEM_INFO> items = {
        Item(ID_VIEW_STANDARD_TOOLBAR), Item(ID_VIEW_MEASURE_TOOLBAR),
        Item(ID_VIEW_STATUS_BAR),       Separator(),
        Item(ID_VIEW_MEASURE_BAR),      Item(ID_VIEW_GAIN_OFFSET_BAR),
        Item(ID_VIEW_EXPOSURE_BAR),     Item(ID_VIEW_COOLING_BAR),
        Item(ID_VIEW_PULSE_OUT_BAR),    Item(ID_VIEW_SENSOR_BAR),
        Item(ID_VIEW_CONSOLE)};
    if (document) {
        items.insert(items.end(), {Separator(), Item(ID_VIEW_IMAGE), Item(ID_VIEW_SINGLE_LINE),
                                   Item(ID_VIEW_MULTI_LINE), Item(ID_VIEW_MULTI_X),
                                   Item(ID_VIEW_MULTI_Y), Separator(), Item(ID_VIEW_SPREADSHEET)});
    }
    return Popup(IDS_MENU_VIEW, std::move(items));
}

// Used by DocumentMenu only; the frame menu, shown without a document, has no Window popup.
tagMENU_ITEM_INFO WindowMenu() { return Popup(IDS_MENU_WINDOW, {Item(ID_WINDOW_TILE_HORZ)}); }

tagMENU_ITEM_INFO HelpMenu() {
    return Popup(IDS_MENU_HELP,
                 {Item(ID_APP_ABOUT), Item(ID_ONLINE_HELP), Factory(ID_COMMAND_HISTORY)});
}

// The view popups (position 3 of the document menus).
tagMENU_ITEM_INFO ImagePopup() {
    // The histogram is a factory item in this popup, but a plain item in the single line profile's
    // popup, so the same command is marked differently depending on the menu.
    tagMENU_ITEM_INFO histogram = Factory(ID_HISTOGRAM);
    return Popup(IDS_MENU_IMAGE,
                 {Item(ID_BINNING), Separator(), Item(ID_IMAGE_BW), Item(ID_IMAGE_RGB), Separator(),
                  Popup(IDS_MENU_ZOOM, {Item(ID_ZOOM_25), Item(ID_ZOOM_50), Item(ID_ZOOM_100),
                                        Item(ID_ZOOM_200), Item(ID_ZOOM_400), Item(ID_ZOOM_AUTO)}),
                  Popup(IDS_MENU_ROTATE, {Item(ID_ROTATE_NONE), Item(ID_ROTATE_90),
                                          Item(ID_ROTATE_180), Item(ID_ROTATE_270)}),
                  Popup(IDS_MENU_FLIP,
                        {Item(ID_FLIP_NONE), Item(ID_FLIP_VERTICAL), Item(ID_FLIP_HORIZONTAL)}),
                  Separator(), Item(ID_CURSOR_CENTER), Item(ID_PROFILE_ON), Separator(),
                  Item(ID_IMAGE_PROPERTY), Separator(), Item(ID_SAVE_IMAGE), Item(ID_COPY_IMAGE),
                  histogram});
}

// Profile popups: the single line profile keeps its histogram item in every mode.
tagMENU_ITEM_INFO ProfilePopup(int menuId) {
    // The beginning depends on the profile type, the end is common to all of them. Only the texts
    // differ between the multi X and multi Y lists; the command ids are the same, so one handler
    // set serves both.
    std::vector<tagMENU_ITEM_INFO> items;
    switch (menuId) {
        case IDR_SINGLE_LINE_TYPE:
            // This type has no ROI portion entry, which the other three lists do have.
            items = {Item(ID_GRAPH_ADJUST, IDS_MENU_XY_ADJUST), Item(ID_GRAPH_AUTO_X),
                     Item(ID_GRAPH_AUTO_Y)};
            break;
        case IDR_MULTI_LINE_TYPE:
            items = {Item(ID_GRAPH_ADJUST, IDS_MENU_XY_ADJUST), Item(ID_GRAPH_AUTO_X),
                     Item(ID_GRAPH_AUTO_Y), Item(ID_GRAPH_ROI_PORTION)};
            break;
        case IDR_MULTI_X_TYPE:
            // The plot's vertical axis shows Z here, so ID_GRAPH_AUTO_Y keeps its command but gets
            // the Z text.
            items = {Item(ID_GRAPH_ADJUST, IDS_MENU_XZ_ADJUST), Item(ID_GRAPH_AUTO_X),
                     Item(ID_GRAPH_AUTO_Y, IDS_MENU_Z_AUTO_SCALE), Item(ID_GRAPH_ROI_PORTION)};
            break;
        default:  // multi Y
            // The horizontal axis is Y in this view: ID_GRAPH_AUTO_X therefore takes the id of the
            // Y command as its text id, and ID_GRAPH_AUTO_Y takes the Z text. An id that is none
            // of the types above lands here too.
            items = {Item(ID_GRAPH_ADJUST, IDS_MENU_YZ_ADJUST),
                     Item(ID_GRAPH_AUTO_X, ID_GRAPH_AUTO_Y),
                     Item(ID_GRAPH_AUTO_Y, IDS_MENU_Z_AUTO_SCALE), Item(ID_GRAPH_ROI_PORTION)};
            break;
    }
    // ID_SAVE_IMAGE is shared with the image menu and gets its own text here, while copying uses a
    // separate profile command.
    items.insert(items.end(),
                 {Separator(), Item(ID_GRAPH_PROPERTY), Separator(),
                  Item(ID_SAVE_IMAGE, IDS_MENU_SAVE_PROFILE_IMAGE), Item(ID_COPY_PROFILE_IMAGE)});
    // Appended after the common end, so the histogram is the last entry of the single line popup.
    if (menuId == IDR_SINGLE_LINE_TYPE) items.push_back(Item(ID_HISTOGRAM));
    return Popup(IDS_MENU_PROFILE, std::move(items));
}

tagMENU_ITEM_INFO SheetPopup() {
    return Popup(IDS_MENU_SHEET,
                 {Item(ID_SHEET_COPY), Item(ID_SELECT_ALL), Separator(), Item(ID_SHEET_DEC),
                  Item(ID_SHEET_HEX), Separator(), Item(ID_SHEET_IMAGE_DATA),
                  Item(ID_SHEET_X_PROFILE), Item(ID_SHEET_Y_PROFILE)});
}

// The fixed order is File 0, Setup 1, Measure 2, the view's own popup 3, View 4, Window 5, Help 6.
// Code that finds a popup by its position depends on this order, so a new one cannot be put in
// front without checking such uses.
MenuResource DocumentMenu(tagMENU_ITEM_INFO viewPopup) {
    return {FileMenu(true), SetupMenu(),  MeasureMenu(), std::move(viewPopup),
            ViewMenu(true), WindowMenu(), HelpMenu()};
}

// One complete menu tree for each resource id, built by the member initialisers. The frame menu
// has five popups against the seven of a document menu: it lacks the view's own popup and Window.
struct Menus {
    MenuResource frame = {FileMenu(false), SetupMenu(), MeasureMenu(), ViewMenu(false), HelpMenu()};
    MenuResource image = DocumentMenu(ImagePopup());
    MenuResource singleLine = DocumentMenu(ProfilePopup(IDR_SINGLE_LINE_TYPE));
    MenuResource multiLine = DocumentMenu(ProfilePopup(IDR_MULTI_LINE_TYPE));
    MenuResource sheet = DocumentMenu(SheetPopup());
    MenuResource multiY = DocumentMenu(ProfilePopup(IDR_MULTI_Y_TYPE));
    MenuResource multiX = DocumentMenu(ProfilePopup(IDR_MULTI_X_TYPE));
};

const Menus& AllMenus() {
    // Built at the first call and kept from then on; C++ guarantees that the initialisation of a
    // local static happens once, even with several threads. The pointers from FindMenuResource
    // point into this object.
    static const Menus menus;
    return menus;
}

}  // namespace

// The result belongs to the static tables and must not be deleted. A caller has to test for null,
// which an id without a case returns.
const MenuResource* FindMenuResource(int menuId) {
    const Menus& m = AllMenus();
    switch (menuId) {
        case IDR_MAINFRAME:
            return &m.frame;
        case IDR_IMAGE_TYPE:
            return &m.image;
        case IDR_SINGLE_LINE_TYPE:
            return &m.singleLine;
        case IDR_MULTI_LINE_TYPE:
            return &m.multiLine;
        case IDR_SPREADSHEET_TYPE:
            return &m.sheet;
        case IDR_MULTI_Y_TYPE:
            return &m.multiY;
        case IDR_MULTI_X_TYPE:
            return &m.multiX;
        default:
            return nullptr;
    }
}

const std::vector<int>& MenuResourceIds() {
    // The same seven ids as the cases of FindMenuResource, so looking up an id from this list does
    // not give null. A new menu needs a Menus member, a case there and an entry here.
    static const std::vector<int> ids = {
        IDR_MAINFRAME,        IDR_IMAGE_TYPE,   IDR_SINGLE_LINE_TYPE, IDR_MULTI_LINE_TYPE,
        IDR_SPREADSHEET_TYPE, IDR_MULTI_Y_TYPE, IDR_MULTI_X_TYPE};
    return ids;
}

// Lists the command ids of a toolbar from left to right, with 0 between groups in place of a
// command. A loop over the list has to treat 0 separately, since FindCommandInfo has no record for
// it. IDR_MAINFRAME names the standard toolbar here as well as the frame menu.
const std::vector<int>& ToolbarButtons(int toolbarId) {
    static const std::vector<int> standard = {ID_FILE_NEW,   ID_FILE_OPEN,    ID_FILE_SAVE_AS,
                                              ID_SAVE_IMAGE, ID_FILE_PRINT,   0,
                                              ID_CONNECTION, ID_CAMERA_SETUP, ID_CAMERA_COMMAND};
    static const std::vector<int> measure = {ID_ACQUIRE,
                                             ID_MONITOR,
                                             ID_STOP,
                                             0,
                                             ID_VIEW_IMAGE,
                                             ID_VIEW_SINGLE_LINE,
                                             ID_VIEW_MULTI_LINE,
                                             ID_VIEW_MULTI_X,
                                             ID_VIEW_MULTI_Y,
                                             0,
                                             ID_VIEW_SPREADSHEET};
    // Gives an unknown toolbar id something to refer to, since the function returns a reference;
    // the caller sees an empty list.
    static const std::vector<int> none;
    if (toolbarId == IDR_MAINFRAME) return standard;
    if (toolbarId == IDR_MEASURE_TOOLBAR) return measure;
    return none;
}

const std::vector<tagACCELERATOR_INFO>& MainAccelerators() {
    // Key and modifier count together: F6 is listed twice and goes to the next pane alone, to the
    // previous one with Shift. Escape and Home both lead to ID_AUTO_FIT, so one command can have
    // several keys.
    static const std::vector<tagACCELERATOR_INFO> accelerators = {
        {Qt::Key_A, Qt::ControlModifier, ID_SELECT_ALL},
        {Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW},
        {Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN},
        {Qt::Key_P, Qt::ControlModifier, ID_FILE_PRINT},
        {Qt::Key_S, Qt::ControlModifier, ID_FILE_SAVE_AS},
        {Qt::Key_Escape, Qt::NoModifier, ID_AUTO_FIT},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
        {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
        {Qt::Key_Home, Qt::NoModifier, ID_AUTO_FIT},
    };
    return accelerators;
}

// Finds a command's record, whose flag tells whether the command works with values that a field
// may still hold as an open edit. Ranges are tested first, then the table is searched from the
// top. Null means that the id is not a known command, as for the toolbar's 0.
const tagCOMMAND_INFO* FindCommandInfo(int id) {
    // A new command needs a row here; without one, CommandReadsSettings answers false for it, even
    // if the command does use the typed values.
    static const std::vector<tagCOMMAND_INFO> commands = {
        // File
        {ID_FILE_NEW, true},  // the new document starts from the camera's settings
        {ID_FILE_OPEN, false},
        {ID_FILE_CLOSE, false},
        {ID_FILE_SAVE_AS, true},
        {ID_FILE_PRINT, true},
        {ID_FILE_PRINT_DIRECT, true},
        {ID_FILE_PRINT_PREVIEW, true},
        {ID_FILE_PRINT_SETUP, false},
        {ID_APP_EXIT, false},
        // Setup
        {ID_CONNECTION, true},  // a typed value belongs to the camera it was typed for
        {ID_CAMERA_SETUP, true},
        {ID_CAMERA_PARAM_LOAD, true},
        {ID_CAMERA_PARAM_SAVE, true},
        {ID_CAMERA_COMMAND, false},
        {ID_LINE_SCANNING_MODE, true},
        {ID_AREA_SCANNING_MODE, true},
        {ID_DATA_SKIPPING_MODE, true},
        {ID_CONTINUOUS_DATA_MODE, true},
        {ID_FACTORY_SETUP1, true},
        {ID_FACTORY_SETUP2, true},
        {ID_FACTORY_SETUP3, true},
        {ID_RESTRICTION_SETUP, true},
        {ID_SYSTEM_GAIN, true},
        {ID_TIMER_ACQUIRE, true},
        {ID_SAVE_FILE_INFO, true},
        // Measure
        {ID_ACQUIRE, true},
        {ID_MONITOR, true},
        {ID_STOP, false},
        // View
        {ID_VIEW_STANDARD_TOOLBAR, false},
        {ID_VIEW_MEASURE_TOOLBAR, false},
        {ID_VIEW_STATUS_BAR, false},
        {ID_VIEW_MEASURE_BAR, false},
        {ID_VIEW_GAIN_OFFSET_BAR, false},
        {ID_VIEW_EXPOSURE_BAR, false},
        {ID_VIEW_COOLING_BAR, false},
        {ID_VIEW_PULSE_OUT_BAR, false},
        {ID_VIEW_SENSOR_BAR, false},
        {ID_VIEW_CONSOLE, false},
        {ID_VIEW_IMAGE, false},
        {ID_VIEW_SINGLE_LINE, false},
        {ID_VIEW_MULTI_LINE, false},
        {ID_VIEW_MULTI_X, false},
        {ID_VIEW_MULTI_Y, false},
        {ID_VIEW_SPREADSHEET, false},
        // Window and Help
        {ID_WINDOW_TILE_HORZ, false},
        {ID_APP_ABOUT, false},
        {ID_ONLINE_HELP, false},
        {ID_COMMAND_HISTORY, false},
        // Image
        {ID_BINNING, true},  // the Camera Setup sheet
        {ID_IMAGE_BW, false},
        {ID_IMAGE_RGB, false},
        {ID_ZOOM_25, false},
        {ID_ZOOM_50, false},
        {ID_ZOOM_100, false},
        {ID_ZOOM_200, false},
        {ID_ZOOM_400, false},
        {ID_ZOOM_AUTO, false},
        {ID_ROTATE_NONE, false},
        {ID_ROTATE_90, false},
        {ID_ROTATE_180, false},
        {ID_ROTATE_270, false},
        {ID_FLIP_NONE, false},
        {ID_FLIP_VERTICAL, false},
        {ID_FLIP_HORIZONTAL, false},
        {ID_CURSOR_CENTER, true},  // sets the cursor a field shows
        {ID_PROFILE_ON, false},
        {ID_IMAGE_PROPERTY, true},
        {ID_SAVE_IMAGE, true},
        {ID_COPY_IMAGE, true},
        {ID_HISTOGRAM, false},
        // Profile
        {ID_GRAPH_ADJUST, false},
        {ID_GRAPH_AUTO_X, false},
        {ID_GRAPH_AUTO_Y, false},
        {ID_GRAPH_ROI_PORTION, false},
        {ID_GRAPH_PROPERTY, true},
        {ID_COPY_PROFILE_IMAGE, true},
        // Sheet
        {ID_SHEET_COPY, true},
        {ID_SELECT_ALL, false},
        {ID_SHEET_DEC, false},
        {ID_SHEET_HEX, false},
        {ID_SHEET_IMAGE_DATA, false},
        {ID_SHEET_X_PROFILE, false},
        {ID_SHEET_Y_PROFILE, false},
        // Accelerators and the rate pane's menu
        {ID_AUTO_FIT, false},
        {ID_NEXT_PANE, false},
        {ID_PREV_PANE, false},
        {ID_RATE_PER_SECOND, false},
        {ID_RATE_MICROSECONDS, false},
    };
    // The recent files open a file; the Window menu's list activates a window.
    static const tagCOMMAND_INFO recentFile{ID_FILE_MRU_FILE1, false};
    // Shared by a whole range of ids, as is the recent file record: the id in the result is the
    // first of the range. For ID_FILE_MRU_FILE1 + 2 the record says ID_FILE_MRU_FILE1, so a caller
    // keeps the id it asked with.
    static const tagCOMMAND_INFO childWindow{ID_FIRST_MDICHILD, false};
    // Covers four ids, ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE1 + 3; a longer list of recent files
    // needs a larger number here.
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 4) return &recentFile;
    // Takes each id from ID_FIRST_MDICHILD up to 0xFFFF, the top of the 16-bit command range. A
    // fixed command numbered in there would be answered with the window record, as this test comes
    // before the table.
    if (id >= ID_FIRST_MDICHILD && id <= 0xFFFF) return &childWindow;
    for (const tagCOMMAND_INFO& info : commands)
        if (info.id == id) return &info;
    return nullptr;
}

bool CommandReadsSettings(int id) {
    const tagCOMMAND_INFO* info = FindCommandInfo(id);
    // An unknown id counts as reading no settings, so the null result needs no handling by the
    // caller.
    return info != nullptr && info->readsSettings;
}

// Panes are listed from left to right with id, style, width, sample texts and rank. A bar
// separates alternative samples. The rank is the order of giving way described below: 7 goes
// first, 1 last and 0 stays. Panes with the same rank belong together, such as the label, value
// and lamp of the rate at 2, so a label does not remain without its value.
const std::vector<tagPANE_INFO>& StatusPanes() {
    // Giving way: the capacitance first, then the currents, the heat-side and ambient
    // temperatures, the H and V line frequencies and the rate with its lamp; the sensor
    // temperature with its status icon last. The message pane stays.
    static const std::vector<tagPANE_INFO> panes = {
        {ID_SEPARATOR, PANE_STRETCH | PANE_NOBORDERS, 0, "", 0},
        {ID_INDICATOR_CAPACITY, PANE_DISABLED | PANE_NOBORDERS, 40, "10.0 [pF]|20.0 [pF]", 7},
        {ID_INDICATOR_TMP, PANE_NOBORDERS, 30, "TMP =", 1},
        {ID_INDICATOR_COOLING_ICON, PANE_DISABLED | PANE_NOBORDERS, 15, "X", 1},
        {ID_INDICATOR_TEMP_C, PANE_NORMAL, 65, "C:+00.000deg.C|C:-000.00deg.C |65535", 1},
        {ID_INDICATOR_TEMP_H, PANE_NORMAL, 65, "H:+00.000deg.C|H:-000.00deg.C |65535", 5},
        {ID_INDICATOR_TEMP_A, PANE_NORMAL, 65, "A:+00.000deg.C|A:-000.00deg.C |65535", 5},
        {ID_INDICATOR_COUNT1, PANE_NORMAL, 45, "-000.000A|65535", 6},
        {ID_INDICATOR_COUNT2, PANE_NORMAL, 45, "-000.000A|65535", 6},
        {ID_INDICATOR_FPV, PANE_NOBORDERS, 30, "FPV =", 3},
        {ID_INDICATOR_FPV_VALUE, PANE_NORMAL, 80, "000,000.000 KHz", 3},
        {ID_INDICATOR_FPH, PANE_NOBORDERS, 30, "FPH =", 4},
        {ID_INDICATOR_FPH_VALUE, PANE_NORMAL, 80, "000,000.000 KHz", 4},
        {ID_INDICATOR_RATE, PANE_NOBORDERS, 30, "Rate =", 2},
        {ID_INDICATOR_RATE_VALUE, PANE_NORMAL, 70, "0000000.00usec|0000000.00fps|0000000.00lps", 2},
        {ID_INDICATOR_LAMP, PANE_DISABLED | PANE_NOBORDERS, 3, "L", 2},
    };
    return panes;
}

// Gives two icon names for a command: first a name from the desktop icon theme, then the program's
// own. The strings are literals, so the pointers stay valid after the small struct is copied.
tagBUTTON_ICON_INFO ButtonIcon(int id) {
    switch (id) {
        case ID_FILE_NEW:
            return {"document-new", "new"};
        case ID_FILE_OPEN:
            return {"document-open", "open"};
        case ID_FILE_SAVE_AS:
            return {"document-save", "save"};
        case ID_SAVE_IMAGE:
            return {"", "save-image"};
        case ID_FILE_PRINT:
            return {"document-print", "print"};
        case ID_CONNECTION:
            return {"", "connect"};
        case ID_CAMERA_SETUP:
            return {"preferences-system", "setup"};
        case ID_CAMERA_COMMAND:
            return {"utilities-terminal", "command"};
        case ID_ACQUIRE:
            return {"camera-photo", "acquire"};
        case ID_MONITOR:
            return {"media-playback-start", "monitor"};
        case ID_STOP:
            return {"media-playback-stop", "stop"};
        case ID_VIEW_IMAGE:
            // The view commands take their name from ViewIconName, so a toolbar button and the
            // matching view share one icon, and a renamed icon is changed in one place.
            return {"", ViewIconName(IDR_IMAGE_TYPE)};
        case ID_VIEW_SINGLE_LINE:
            return {"", ViewIconName(IDR_SINGLE_LINE_TYPE)};
        case ID_VIEW_MULTI_LINE:
            return {"", ViewIconName(IDR_MULTI_LINE_TYPE)};
        case ID_VIEW_MULTI_X:
            return {"", ViewIconName(IDR_MULTI_X_TYPE)};
        case ID_VIEW_MULTI_Y:
            return {"", ViewIconName(IDR_MULTI_Y_TYPE)};
        case ID_VIEW_SPREADSHEET:
            return {"", ViewIconName(IDR_SPREADSHEET_TYPE)};
        default:
            // A command without an icon gives two null pointers, so a caller tests the pointer
            // before it reads the name.
            return {nullptr, nullptr};
    }
}

// Works on the document type's resource id, not on the command id that ButtonIcon takes. It does
// not return null: an id that is no view type, IDR_MAINFRAME included, gets the general name
// "app".
const char* ViewIconName(int templateId) {
    switch (templateId) {
        case IDR_IMAGE_TYPE:
            return "view-image";
        case IDR_SINGLE_LINE_TYPE:
            return "view-single-line";
        case IDR_MULTI_LINE_TYPE:
            return "view-multi-line";
        case IDR_MULTI_X_TYPE:
            return "view-multi-x";
        case IDR_MULTI_Y_TYPE:
            return "view-multi-y";
        case IDR_SPREADSHEET_TYPE:
            return "view-spreadsheet";
        default:
            return "app";
    }
}
