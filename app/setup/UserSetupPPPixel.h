// CUserSetupPPPixel: the "Binning Format" page of Camera Setup (template 123). It shows and
// sets the camera's "BPF" setting: line and pixel binning (codes or manual lists of lines or
// pixels), area binning, or the extraction of a rectangular area, each with a dummy mask.
// After a successful write the current document's binning record follows the camera; the next
// Camera Setup starts from that record. A page the user left as read sends nothing.
//
// BPF values: "LPB/<line part>&<pixel part>", each part a binning code (N, 2X, 4X, 8X, 16X, F)
// or a manual list ("3,5M", ascending, "M" marks a number) with an optional ",DM";
// "AB/<1X..16X>[,DM]"; "AE/<X1>,<X2>,<Y1>,<Y2>[,DM]".
#pragma once

#include <array>
#include <string>

#include "SetupPage.h"

class CVornDevice;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
struct tagIMAGE_FORMAT_INFO;

class CUserSetupPPPixel : public CSetupPage {
public:
    enum : int {
        IDD = 123,
        IDC_MODE_LINE_PIXEL = 1016,  // "Line/Pixel Binning"
        IDC_MODE_AREA = 1019,        // "Area Binning"
        IDC_MODE_EXTRACT = 1020,     // "Area Extraction"
        IDC_LINE_COMBO = 1018,
        IDC_PIXEL_COMBO = 1110,
        IDC_AREA_COMBO = 1024,
        IDC_LINE_DM = 1113,
        IDC_PIXEL_DM = 1112,
        IDC_AREA_DM = 1023,
        IDC_EXTRACT_DM = 1025,
        IDC_LINE_LIST = 1111,
        IDC_PIXEL_LIST = 1104,
        IDC_X1 = 1008,
        IDC_Y1 = 1009,
        IDC_X2 = 1010,
        IDC_Y2 = 1011,
    };
    // Binning kinds of the command library.
    enum : int { KIND_LINE = 0, KIND_PIXEL = 1, KIND_AREA = 2, KIND_EXTRACT = 3 };

    explicit CUserSetupPPPixel(CVornDevice& device);

    int ReadFromCamera() override;
    // Takes the page and, when the user changed it, checks the chosen mode's values (lists,
    // coordinates, entries the camera names) before the pass sends anything.
    bool TakeForWrite() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;
    // A rectangle drawn on an image (image pixels) as the extraction, clamped to the effective
    // area; nothing changes when the camera type cannot extract.
    void SetExtractionFromRectangle(int left, int top, int right, int bottom);

    // The manual-list normaliser: the numbers of `text` (upper-cased) that ascend, "%dM" or
    // "%d", joined by ","; `list` is replaced only when a number was taken. `dummyMask` is 1
    // when the last token is "DM".
    static void NormalizeList(const std::string& text, std::string& list, int& dummyMask);

    // The settings of each mode.
    struct LinePixelValues {
        int lineSel = 1;  // index of the line list (which offers "all" only)
        std::string lineList;
        int lineDM = 0;
        int pixelSel = 1;  // 0 manual, 1 none, 2 "2" .. 5 "16", 6 all
        std::string pixelList;
        int pixelDM = 0;
        bool operator==(const LinePixelValues&) const = default;
    };
    struct AreaValues {
        int sel = 0;  // index of the area list (which offers "1x1" only)
        int dm = 0;
        bool operator==(const AreaValues&) const = default;
    };
    struct ExtractValues {
        std::array<int, 4> coord{};  // X1, X2, Y1, Y2
        int dm = 0;
        bool operator==(const ExtractValues&) const = default;
    };

    // ---- as the controls show them
    int m_mode = 0;  // 0 line/pixel binning, 1 area binning, 2 area extraction
    LinePixelValues m_lp;
    AreaValues m_area;
    ExtractValues m_extract;
    // Whether each coordinate edit held a number when its value was last taken.
    std::array<bool, 4> m_coordOk{true, true, true, true};

    // ---- as read from the camera (or last written)
    int m_readMode = 0;
    LinePixelValues m_readLp;
    AreaValues m_readArea;
    ExtractValues m_readExtract;

protected:
    void OnInitDialog() override;

private:
    enum : int { COORD_X1 = 0, COORD_X2 = 1, COORD_Y1 = 2, COORD_Y2 = 3 };

    void BuildControls();
    void FillLists();
    // Every member equals its read value.
    bool IsUnchanged() const;
    // Takes the controls' values, sets the modified flag and tells the sheet.
    void Recompute();
    void OnModeClicked();
    void ApplyEnablingRules();
    // Item data of a line-list entry (0 manual .. 6 all), -1 for none.
    int LineItemData(int index) const;
    int LineIndexOfItemData(int data) const;
    bool ReadImageFormat(tagIMAGE_FORMAT_INFO& format);
    // Shows a warning and puts the focus into the control (when enabled), its text selected.
    void Refuse(const std::string& text, int controlId);
    bool ValidateExtraction();
    bool ValidateList(const std::string& list, int limit, int controlId);
    // chosen: the user picked the entry (only then must the camera name it).
    bool CheckAvailable(int kind, int comboId, int index, int tableSize, bool chosen,
                        const char* what);
    // The checks of the current mode's values: false when one refused them (the user told). A
    // value of the camera's setting the user left (its mode kept) goes back as held, unchecked.
    bool CheckMode();
    // After a write (or none, the page being unchanged): the document's binning record and the
    // read values follow the page's current mode.
    void RememberWritten();
    int WriteLinePixel();
    int WriteArea();
    int WriteExtraction();

    CVornDevice& m_device;
    QButtonGroup* m_modeGroup = nullptr;
    QComboBox* m_lineCombo = nullptr;
    QComboBox* m_pixelCombo = nullptr;
    QComboBox* m_areaCombo = nullptr;
    QCheckBox* m_lineDMBox = nullptr;
    QCheckBox* m_pixelDMBox = nullptr;
    QCheckBox* m_areaDMBox = nullptr;
    QCheckBox* m_extractDMBox = nullptr;
    QLineEdit* m_lineListEdit = nullptr;
    QLineEdit* m_pixelListEdit = nullptr;
    std::array<QLineEdit*, 4> m_coordEdits{};  // X1, X2, Y1, Y2
    bool m_updating = false;  // members going into the controls: no change handling
};
