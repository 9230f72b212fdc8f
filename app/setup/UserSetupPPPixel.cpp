/*
 * Edits the camera's binning setting in one of three modes: line/pixel binning (0, word LPB), area
 * binning (1, AB) or area extraction (2, AE). Each mode has its own group of values and a second
 * copy holding the last state read or written; comparing the two tells whether there is something
 * to send. Values pass from the controls to the members, are checked in TakeForWrite, where the
 * user can still be told, and then go to the camera. WriteToCamera relies on that check having
 * run. After a write the copies and the document's record take over the new values.
 */
#include "UserSetupPPPixel.h"

#include <charconv>
#include <cstdint>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "AppServices.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "VornDeviceTypes.h"

namespace {

// Template lists of the line and pixel combos and of the area combo.
const char* const kBinningTexts[] = {"manual", "none", "2", "4", "8", "16", "all"};
const char* const kAreaTexts[] = {"1x1", "2x2", "4x4", "8x8", "16x16"};
// These sizes bound the loops and range checks, so they must match the tables. Texts and codes run
// in parallel: index 3 is "4" in the combo and "4X" for the camera.
constexpr int kBinningCount = 7;
constexpr int kAreaCount = 5;
// Camera words of the binning indexes 1 to 6 (0 is the manual list) and of the area indexes.
const char* const kBinningCodes[] = {"", "N", "2X", "4X", "8X", "16X", "F"};
const char* const kAreaCodes[] = {"1X", "2X", "4X", "8X", "16X"};

// The binning index of a camera word, 0 for none.
int BinningIndexOf(const std::string& token) {
    // Starts at 1 because the manual list has no word of its own. "4X" gives 3, while the first
    // number of a list gives 0, which sends the caller on to the list parsing.
    for (int i = 1; i < kBinningCount; ++i)
        if (token == kBinningCodes[i]) return i;
    return 0;
}

// A whole decimal int: optional blanks around, an optional sign, digits, within the int range.
bool ParseInt(const std::string& text, int& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over here.
    if (b < e && text[b] == '+') ++b;
    if (b == e) return false;
    int v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    // The parse has to end at the end of the text, or "12a" would pass as 12. A number beyond the
    // int range comes back as an error, and `value` is written only on success.
    if (ec != std::errc() || ptr != text.data() + e) return false;
    value = v;
    return true;
}

// Shuts out the signs and blanks that ParseInt would accept, so a list number cannot be negative.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A manual-list token: digits within the int range, with an optional trailing "M" (cut into
// `marked`).
bool ListNumber(std::string token, int& value, bool& marked) {
    // The token is a copy, so cutting the mark leaves the caller's text whole. "12M" gives 12 with
    // `marked` set; a lone "M" becomes empty and fails the digit test.
    marked = !token.empty() && token.back() == 'M';
    if (marked) token.pop_back();
    if (!AllDigits(token)) return false;
    return ParseInt(token, value);
}

}  // namespace

CUserSetupPPPixel::CUserSetupPPPixel(CVornDevice& device)
    : CSetupPage(IDD, "Binning Format"), m_device(device) {
    BuildControls();
    tagBINNING_FORMAT_INFO doc;
    // The document's record, when there is one, fills the groups and their read copies alike. A
    // group the camera does not report later then holds the document's values and counts as
    // unchanged.
    if (DocumentAccess().GetDocBinningFormat(&doc) != 0) {
        m_lp = {LineIndexOfItemData(doc.lineChoice),
                doc.lineList,
                doc.lineDummyMask,
                doc.pixelChoice,
                doc.pixelList,
                doc.pixelDummyMask};
        m_area = {doc.areaChoice, doc.areaDummyMask};
        // Coordinates are stored as x1, x2, y1, y2. The camera's AE value lists them in the same
        // order, which lets the read copy its tokens by position.
        m_extract = {{doc.x1, doc.x2, doc.y1, doc.y2}, doc.extractDummyMask};
        m_readLp = m_lp;
        m_readArea = m_area;
        m_readExtract = m_extract;
    }
    m_modified = 0;
}

void CUserSetupPPPixel::BuildControls() {
    resize(DluX(262), DluY(130));
    m_modeGroup = new QButtonGroup(this);
    auto radio = [this](int id, const char* text, int y) {
        auto* r = new QRadioButton(text, this);
        PlaceControl(r, id, 7, y, 90, 10);
        // The control id doubles as the button id, so checkedId() can be compared with the
        // IDC_MODE values directly.
        m_modeGroup->addButton(r, id);
    };
    auto label = [this](const char* text, int x, int y, int cx) {
        auto* l = new QLabel(text, this);
        l->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(8));
    };
    auto combo = [this](int id, int y) {
        auto* c = new QComboBox(this);
        PlaceControl(c, id, 72, y, 50, 12);
        return c;
    };
    auto check = [this](int id, int y) {
        auto* c = new QCheckBox("Dummy mask", this);
        PlaceControl(c, id, 130, y + 1, 62, 10);
        return c;
    };
    auto edit = [this](int id, int x, int y, int cx) {
        auto* e = new QLineEdit(this);
        PlaceControl(e, id, x, y, cx, 12);
        return e;
    };

    radio(IDC_MODE_LINE_PIXEL, "Line/Pixel Binning", 7);
    label("Line Binning", 18, 22, 50);
    m_lineCombo = combo(IDC_LINE_COMBO, 20);
    m_lineDMBox = check(IDC_LINE_DM, 20);
    m_lineListEdit = edit(IDC_LINE_LIST, 196, 20, 60);
    label("Pixel Binning", 18, 38, 50);
    m_pixelCombo = combo(IDC_PIXEL_COMBO, 36);
    m_pixelDMBox = check(IDC_PIXEL_DM, 36);
    m_pixelListEdit = edit(IDC_PIXEL_LIST, 196, 36, 60);

    radio(IDC_MODE_AREA, "Area Binning", 56);
    m_areaCombo = combo(IDC_AREA_COMBO, 70);
    m_areaDMBox = check(IDC_AREA_DM, 70);

    radio(IDC_MODE_EXTRACT, "Area Extraction", 90);
    label("(", 18, 106, 4);
    // The boxes read (x1, y1) - (x2, y2) on the page, unlike the stored order. The COORD index
    // ties each box to its slot, so do not number them by position on the page.
    m_coordEdits[COORD_X1] = edit(IDC_X1, 23, 104, 32);
    label(",", 57, 106, 4);
    m_coordEdits[COORD_Y1] = edit(IDC_Y1, 61, 104, 32);
    label(")  -  (", 95, 106, 22);
    m_coordEdits[COORD_X2] = edit(IDC_X2, 118, 104, 32);
    label(",", 152, 106, 4);
    m_coordEdits[COORD_Y2] = edit(IDC_Y2, 156, 104, 32);
    label(")", 190, 106, 4);
    m_extractDMBox = check(IDC_EXTRACT_DM, 104);
    // Placed a second time: check() uses the column of the binning rows, x 130 to 192, which in
    // this row would cover the X2 and Y2 edits.
    PlaceControl(m_extractDMBox, IDC_EXTRACT_DM, 198, 105, 62, 10);

    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int) { OnModeClicked(); });
    for (QComboBox* c : {m_lineCombo, m_pixelCombo, m_areaCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            // Filling or loading the combos raises this signal too. Without the guard, Recompute
            // would take half-loaded controls back into the members.
            if (m_updating) return;
            Recompute();
            ApplyEnablingRules();
        });
    for (QLineEdit* e : {m_lineListEdit, m_pixelListEdit, m_coordEdits[0], m_coordEdits[1],
                         m_coordEdits[2], m_coordEdits[3]})
        connect(e, &QLineEdit::textChanged, this, [this](const QString&) {
            // No enabling rule looks at the texts, so only the values are recomputed here.
            if (!m_updating) Recompute();
        });
    // No guard is needed for the boxes, because setChecked does not raise clicked.
    for (QCheckBox* c : {m_lineDMBox, m_pixelDMBox, m_areaDMBox, m_extractDMBox})
        connect(c, &QCheckBox::clicked, this, [this](bool) { Recompute(); });
}

// The template's lists, then the pruning: the line list keeps only "all" (its entries carry
// their template index as item data) and the area list only "1x1".
void CUserSetupPPPixel::FillLists() {
    m_updating = true;
    for (QComboBox* c : {m_lineCombo, m_pixelCombo}) {
        c->clear();
        for (int i = 0; i < kBinningCount; ++i) c->addItem(kBinningTexts[i]);
    }
    m_areaCombo->clear();
    for (const char* text : kAreaTexts) m_areaCombo->addItem(text);
    // The index is stored before the removal below shifts the positions. The entry "all" ends at
    // position 0 and still carries 6, its index in kBinningCodes.
    for (int i = 0; i < m_lineCombo->count(); ++i) m_lineCombo->setItemData(i, i);
    // Goes from the highest index down, so a removal does not move the entries still to be
    // removed.
    for (int i : {5, 4, 3, 2, 1, 0}) m_lineCombo->removeItem(i);
    while (m_areaCombo->count() > 1) m_areaCombo->removeItem(m_areaCombo->count() - 1);
    m_updating = false;
}

void CUserSetupPPPixel::OnInitDialog() {
    // The lists come first because a selection can be set only on entries that exist. The enabling
    // rules come last because they read the checked mode and the current entries.
    FillLists();
    CSetupPage::OnInitDialog();
    ApplyEnablingRules();
}

// Turns a position in the shortened line combo into an index of kBinningCodes: position 0 gives 6,
// the word "F". A position outside the list gives -1, which CheckAvailable and WriteLinePixel both
// reject.
int CUserSetupPPPixel::LineItemData(int index) const {
    if (index < 0 || index >= m_lineCombo->count()) return -1;
    return m_lineCombo->itemData(index).toInt();
}

// The line list the page shows offers one entry, found for every item data.
int CUserSetupPPPixel::LineIndexOfItemData(int /*data*/) const { return 0; }

bool CUserSetupPPPixel::UpdateData(bool take) {
    if (take) {
        const int id = m_modeGroup->checkedId();
        m_mode = id == IDC_MODE_LINE_PIXEL ? 0
                 : id == IDC_MODE_AREA     ? 1
                 : id == IDC_MODE_EXTRACT  ? 2
                                           : -1;
        // A list without a selection shows a camera value it does not name: the user chose
        // nothing there, and the value stays as the camera reported it.
        auto takeSelection = [](const QComboBox* c, int& member) {
            if (c->currentIndex() >= 0) member = c->currentIndex();
        };
        takeSelection(m_lineCombo, m_lp.lineSel);
        takeSelection(m_pixelCombo, m_lp.pixelSel);
        takeSelection(m_areaCombo, m_area.sel);
        m_lp.lineDM = m_lineDMBox->isChecked() ? 1 : 0;
        m_lp.pixelDM = m_pixelDMBox->isChecked() ? 1 : 0;
        m_area.dm = m_areaDMBox->isChecked() ? 1 : 0;
        m_extract.dm = m_extractDMBox->isChecked() ? 1 : 0;
        m_lp.lineList = m_lineListEdit->text().toStdString();
        m_lp.pixelList = m_pixelListEdit->text().toStdString();
        // The coordinate edits take any text; a text that is no number is refused by the write.
        for (std::size_t i = 0; i < 4; ++i) {
            int v = 0;
            m_coordOk[i] = ParseInt(m_coordEdits[i]->text().toStdString(), v);
            // A text that does not parse leaves the coordinate at its former number and only
            // clears its flag. IsUnchanged looks at the flags first, so the page still counts as
            // changed.
            if (m_coordOk[i]) m_extract.coord[i] = v;
        }
        return true;
    }
    m_updating = true;
    const int ids[3] = {IDC_MODE_LINE_PIXEL, IDC_MODE_AREA, IDC_MODE_EXTRACT};
    if (m_mode >= 0 && m_mode <= 2) {
        m_modeGroup->button(ids[m_mode])->setChecked(true);
    } else if (QAbstractButton* b = m_modeGroup->checkedButton()) {
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // for this one step.
        m_modeGroup->setExclusive(false);
        b->setChecked(false);
        m_modeGroup->setExclusive(true);
    }
    // An index the list lacks shows as no selection, and a later take leaves the member alone. The
    // area list holds one entry, so an m_area.sel of 2 ("4X") shows blank and is still 2
    // afterwards.
    auto select = [](QComboBox* c, int index) {
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    };
    select(m_lineCombo, m_lp.lineSel);
    select(m_pixelCombo, m_lp.pixelSel);
    select(m_areaCombo, m_area.sel);
    m_lineDMBox->setChecked(m_lp.lineDM != 0);
    m_pixelDMBox->setChecked(m_lp.pixelDM != 0);
    m_areaDMBox->setChecked(m_area.dm != 0);
    m_extractDMBox->setChecked(m_extract.dm != 0);
    m_lineListEdit->setText(QString::fromStdString(m_lp.lineList));
    m_pixelListEdit->setText(QString::fromStdString(m_lp.pixelList));
    for (std::size_t i = 0; i < 4; ++i) {
        m_coordEdits[i]->setText(QString::number(m_extract.coord[i]));
        m_coordOk[i] = true;
    }
    m_updating = false;
    return true;
}

bool CUserSetupPPPixel::IsUnchanged() const {
    for (bool ok : m_coordOk)
        if (!ok) return false;  // a text that is no number differs from every value
    // All three groups are compared, not just the one of the current mode. An edit left in a group
    // that is no longer shown as active would therefore still count as a change, which is why
    // OnModeClicked resets the others.
    return m_mode == m_readMode && m_lp == m_readLp && m_area == m_readArea &&
           m_extract == m_readExtract;
}

void CUserSetupPPPixel::Recompute() {
    UpdateData(true);
    // The page is compared with the read copies instead of counting edits, so typing a value and
    // then restoring it makes the page unmodified again, and the sheet is told so.
    const bool unchanged = IsUnchanged();
    m_modified = unchanged ? 0 : 1;
    SendToSheet(unchanged ? WM_PAGE_UNCHANGED : WM_PAGE_MODIFIED);
}

// A new mode starts from the camera's values of the other modes' settings.
void CUserSetupPPPixel::OnModeClicked() {
    if (m_updating) return;
    UpdateData(true);
    // The groups of the modes not chosen drop their pending edits, while the chosen one keeps what
    // was just taken. Choosing mode 1, for example, resets the line/pixel and extraction values.
    if (m_mode != 0) m_lp = m_readLp;
    if (m_mode != 1) m_area = m_readArea;
    if (m_mode != 2) m_extract = m_readExtract;
    // The reset values must reach the controls before Recompute, which takes the controls again
    // and would otherwise bring the dropped edits back.
    UpdateData(false);
    Recompute();
    ApplyEnablingRules();
}

// Sets the controls in passes: by the checked mode, by the scanning mode, by what the camera type
// can use, and finally by the mode last read. The last call for a control wins, so the order of
// the passes decides the result.
void CUserSetupPPPixel::ApplyEnablingRules() {
    const int id = m_modeGroup->checkedId();
    const bool L = id == IDC_MODE_LINE_PIXEL;
    const bool A = id == IDC_MODE_AREA;
    const bool E = id == IDC_MODE_EXTRACT;
    const int measureMode = AppSettings().GetScanningMode();
    auto en = [this](int controlId, bool on) {
        if (QWidget* w = Control<QWidget>(controlId)) w->setEnabled(on);
    };
    const int coordIds[4] = {IDC_X1, IDC_X2, IDC_Y1, IDC_Y2};

    // Each mode's controls with its radio.
    en(IDC_LINE_COMBO, L);
    en(IDC_LINE_DM, L);
    // The list edits open for template index 0, "manual". The line combo needs the lookup through
    // its item data, as its position 0 is "all"; the pixel combo is complete, so its position is
    // the index.
    en(IDC_LINE_LIST, L && LineItemData(m_lineCombo->currentIndex()) == 0);
    en(IDC_PIXEL_COMBO, L);
    en(IDC_PIXEL_DM, L);
    en(IDC_PIXEL_LIST, L && m_pixelCombo->currentIndex() == 0);
    en(IDC_AREA_COMBO, A);
    en(IDC_AREA_DM, A);
    for (int c : coordIds) en(c, E);
    en(IDC_EXTRACT_DM, E);
    // A line sensor has no line binning and no area modes.
    if (L && measureMode == 1) {
        for (int c : {int(IDC_MODE_AREA), int(IDC_MODE_EXTRACT), int(IDC_LINE_COMBO),
                      int(IDC_LINE_LIST), int(IDC_LINE_DM)})
            en(c, false);
    }
    // An area sensor takes no area binning choice.
    const bool areaOfAreaSensor = A && measureMode == 2;
    if (areaOfAreaSensor) {
        en(IDC_AREA_COMBO, false);
        en(IDC_AREA_DM, false);
    }
    // What the camera type can use of each binning kind, and whether it takes a dummy mask.
    int dm = 0;
    const bool lineUse = m_device.GetBinningUse(KIND_LINE, &dm) != 0;
    if (lineUse) {
        en(IDC_LINE_DM, L && dm != 0);
    } else {
        for (int c : {int(IDC_LINE_COMBO), int(IDC_LINE_LIST), int(IDC_LINE_DM)}) en(c, false);
    }
    // Cleared before each query, so a mask flag from the previous kind cannot carry over.
    dm = 0;
    if (m_device.GetBinningUse(KIND_PIXEL, &dm) != 0) {
        en(IDC_PIXEL_DM, L && dm != 0);
    } else {
        for (int c : {int(IDC_PIXEL_COMBO), int(IDC_PIXEL_LIST), int(IDC_PIXEL_DM)}) en(c, false);
        // One radio serves both line and pixel binning. Without pixel binning it is disabled only
        // if line binning is unusable too, or while area binning is checked in scanning mode 2.
        if (!lineUse || areaOfAreaSensor) en(IDC_MODE_LINE_PIXEL, false);
    }
    dm = 0;
    if (m_device.GetBinningUse(KIND_AREA, &dm) != 0) {
        en(IDC_AREA_DM, A && dm != 0);
    } else {
        for (int c : {int(IDC_MODE_AREA), int(IDC_AREA_COMBO), int(IDC_AREA_DM)}) en(c, false);
    }
    dm = 0;
    if (m_device.GetBinningUse(KIND_EXTRACT, &dm) != 0) {
        en(IDC_EXTRACT_DM, E && dm != 0);
    } else {
        en(IDC_MODE_EXTRACT, false);
        for (int c : coordIds) en(c, false);
        en(IDC_EXTRACT_DM, false);
    }
    // The mode the camera's setting is shown in stays a choice: a mode chosen away from it can
    // be chosen back, which leaves the camera's setting as it was.
    const int modeIds[3] = {IDC_MODE_LINE_PIXEL, IDC_MODE_AREA, IDC_MODE_EXTRACT};
    if (m_readMode >= 0 && m_readMode <= 2) en(modeIds[m_readMode], true);
}

bool CUserSetupPPPixel::ReadImageFormat(tagIMAGE_FORMAT_INFO& format) {
    // Needed for the call only; its content is dropped.
    tagMEAS_AREA_INFO area;
    return m_device.QueryCameraConfig(&format, &area) != 0;
}

// Keeps the numbers that rise strictly and drops the other tokens without a message: "3,7M,5,7,12"
// becomes "3,7M,12". The dummy mask is reported only when "DM" is the last token. If no number is
// kept, `list` is left as the caller passed it.
void CUserSetupPPPixel::NormalizeList(const std::string& text, std::string& list, int& dummyMask) {
    std::vector<std::string> tokens;
    vorncmd::SplitTokens(vorncmd::Upper(text), tokens);
    dummyMask = !tokens.empty() && tokens.back() == "DM" ? 1 : 0;
    std::string out;
    std::int64_t next = 0;  // the smallest number still allowed
    bool taken = false;
    for (const std::string& token : tokens) {
        if (token == "DM") continue;
        int value = 0;
        bool marked = false;
        if (!ListNumber(token, value, marked) || value < next) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(value);
        if (marked) out += 'M';
        // Widened before the addition, so the largest int does not overflow; it simply leaves no
        // further number allowed.
        next = static_cast<std::int64_t>(value) + 1;
        taken = true;
    }
    if (taken) list = out;
}

// The type word decides which values are filled and which mode is shown. m_readMode is set last,
// so a failed read leaves the former one in place.
int CUserSetupPPPixel::ReadFromCamera() {
    std::string type, value;
    if (m_device.GetBinningFormat(type, value, 0) == 0) return 0;
    std::vector<std::string> tokens;
    if (type == "LPB") {
        bool noBinning = false;
        // The value holds the line part, then "&", then the pixel part. "F&2X,DM" gives lineDM 0,
        // pixelSel 2 and pixelDM 1. Each part is split by itself, so a mask belongs to its own
        // part only.
        const std::size_t amp = value.find('&');
        if (amp != std::string::npos) {
            const std::string linePart = value.substr(0, amp);
            const std::string pixelPart = value.substr(amp + 1);
            std::string lineCode;
            if (vorncmd::SplitTokens(linePart, tokens) >= 1) {
                m_lp.lineList.clear();
                m_lp.lineDM = 0;
                const int index = BinningIndexOf(tokens[0]);
                if (index != 0) {
                    lineCode = tokens[0];
                    m_lp.lineSel = LineIndexOfItemData(index);
                    if (tokens.size() > 1 && tokens[1] == "DM") m_lp.lineDM = 1;
                } else {
                    tagIMAGE_FORMAT_INFO format;
                    if (!ReadImageFormat(format)) return 0;
                    // The first token was no binning word, so the whole part is a manual list.
                    // NormalizeList also finds the trailing "DM".
                    NormalizeList(linePart, m_lp.lineList, m_lp.lineDM);
                    m_lp.lineSel = LineIndexOfItemData(0);
                }
            }
            if (vorncmd::SplitTokens(pixelPart, tokens) >= 1) {
                m_lp.pixelList.clear();
                m_lp.pixelDM = 0;
                const int index = BinningIndexOf(tokens[0]);
                if (index != 0) {
                    m_lp.pixelSel = index;
                    if (tokens.size() > 1 && tokens[1] == "DM") m_lp.pixelDM = 1;
                } else {
                    tagIMAGE_FORMAT_INFO format;
                    if (!ReadImageFormat(format)) return 0;
                    NormalizeList(pixelPart, m_lp.pixelList, m_lp.pixelDM);
                    m_lp.pixelSel = 0;
                }
            }
            // The line part is tested by its word, because lineSel is 0 for every line entry and
            // cannot tell "N" from "F". "N&N" counts as no binning; "N&2X" does not.
            noBinning = lineCode == "N" && m_lp.pixelSel == 1;
        }
        if (noBinning) {
            // No binning at all shows as area binning 1x1.
            m_mode = 1;
            m_area.sel = 0;
            m_area.dm = 0;
            m_readArea = m_area;
        } else {
            m_readLp = m_lp;
            // Only the mode shown differs here; the values stay in the line/pixel group. As
            // m_readMode takes the same mode below, showing the setting this way does not count as
            // a change by itself.
            m_mode = ShowsAreaBinningWhenScanningAreas(m_device.GetCameraType()) &&
                             AppSettings().GetScanningMode() == 2
                         ? 1
                         : 0;
        }
    } else if (type == "AB") {
        if (vorncmd::SplitTokens(value, tokens) >= 1) {
            m_area.dm = 0;
            // A word outside the table leaves the former selection. "4X,DM" gives sel 2 and dm 1.
            for (int i = 0; i < kAreaCount; ++i)
                if (tokens[0] == kAreaCodes[i]) m_area.sel = i;
            if (tokens.size() > 1 && tokens[1] == "DM") m_area.dm = 1;
        }
        m_readArea = m_area;
        m_mode = 1;
    } else if (type == "AE") {
        if (vorncmd::SplitTokens(value, tokens) > 3) {
            m_extract.dm = 0;
            for (std::size_t i = 0; i < 4; ++i) m_extract.coord[i] = vorncmd::ToSigned(tokens[i]);
            if (tokens.size() > 4) {
                if (tokens[4] == "DM") {
                    m_extract.dm = 1;
                } else {
                    // Coordinates that count the dummy pixels.
                    tagIMAGE_FORMAT_INFO format;
                    if (!ReadImageFormat(format)) return 0;
                    // With h1 = 10 and h3 = 6, an X2 of 1039 becomes 1023. X1 and Y1 keep the
                    // numbers the camera sent.
                    m_extract.coord[COORD_X2] -= format.h1 + format.h3;
                    m_extract.coord[COORD_Y2] -= format.v1 + format.v3;
                }
            }
        }
        m_readExtract = m_extract;
        m_mode = 2;
    } else {
        return 1;  // members unchanged
    }
    m_readMode = m_mode;
    return 1;
}

void CUserSetupPPPixel::Refuse(const std::string& text, int controlId) {
    AppMessageBox(text, MB_OK | MB_ICONWARNING);
    auto* edit = Control<QLineEdit>(controlId);
    // A disabled edit cannot take the focus, so in that case the message is all the user gets.
    if (edit != nullptr && edit->isEnabled()) {
        edit->setFocus();
        edit->selectAll();
    }
}

bool CUserSetupPPPixel::ValidateExtraction() {
    tagIMAGE_FORMAT_INFO format;
    if (!ReadImageFormat(format)) return false;
    struct Check {
        int coord;
        int id;
        int limit;
        const char* text;
    };
    // Each limit is the last index of the effective area: h2 = 2048 allows 0 to 2047. The rows
    // follow the order of the boxes on the page, and the first bad one ends the check with its own
    // message.
    const Check checks[4] = {
        {COORD_X1, IDC_X1, format.h2 - 1, "Invarid X1 value."},
        {COORD_Y1, IDC_Y1, format.v2 - 1, "Invarid Y1 value."},
        {COORD_X2, IDC_X2, format.h2 - 1, "Invarid X2 value."},
        {COORD_Y2, IDC_Y2, format.v2 - 1, "Invarid Y2 value."},
    };
    for (const Check& c : checks) {
        const std::size_t i = static_cast<std::size_t>(c.coord);
        // A coordinate of the camera's extraction the user left goes back as held.
        if (m_mode == m_readMode && m_coordOk[i] && m_extract.coord[i] == m_readExtract.coord[i])
            continue;
        // Negative values and values past the effective area (none when it is empty).
        if (!m_coordOk[i] || m_extract.coord[i] < 0 || m_extract.coord[i] > c.limit) {
            Refuse(c.text, c.id);
            return false;
        }
    }
    return true;
}

// Refuses the whole list at the first bad token, where NormalizeList would drop it. With a limit
// of 1023, "0,4M,9" passes; "4,4" fails because it does not rise, "1024" because it is past the
// limit, and "DM" alone because it holds no number.
bool CUserSetupPPPixel::ValidateList(const std::string& list, int limit, int controlId) {
    std::vector<std::string> tokens;
    vorncmd::SplitTokens(vorncmd::Upper(list), tokens);
    bool ok = !list.empty();
    bool anyNumber = false;
    std::int64_t next = 0;
    for (const std::string& token : tokens) {
        if (!ok) break;
        if (token == "DM") continue;
        int value = 0;
        bool marked = false;
        if (!ListNumber(token, value, marked) || value < next || value > limit) {
            ok = false;
        } else {
            next = static_cast<std::int64_t>(value) + 1;
            anyNumber = true;
        }
    }
    if (ok && anyNumber) return true;
    Refuse("Invarid parameter.", controlId);
    return false;
}

// The entry the user chose must be one the connected camera names for the kind; a value the
// user did not choose goes back as the camera reported it. An entry outside the page's table
// is never sent.
bool CUserSetupPPPixel::CheckAvailable(int kind, int comboId, int index, int tableSize, bool chosen,
                                       const char* what) {
    auto* combo = Control<QComboBox>(comboId);
    const QString shown = combo != nullptr ? combo->currentText() : QString();
    bool ok = index >= 0 && index < tableSize;
    // The names are searched only for a user's choice in an enabled combo of a kind the camera
    // type can use. Otherwise the table range alone decides.
    if (ok && chosen && m_device.GetBinningUse(kind, nullptr) != 0 && combo != nullptr &&
        combo->isEnabled()) {
        ok = false;
        std::string name;
        // At most ten names are asked for, and the first index without one ends the search. They
        // are compared with the text shown, so the combo texts must be spelled as the device
        // spells them.
        for (int i = 0; i < 10 && m_device.GetBinningName(kind, i, name) != 0; ++i) {
            if (QString::fromStdString(name) == shown) {
                ok = true;
                break;
            }
        }
    }
    if (!ok) {
        std::string text(1, '"');
        text += shown.toStdString();
        text += "\" selected in the ";
        text += what;
        text += " cannot be used with the connected camera.";
        AppMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    return ok;
}

bool CUserSetupPPPixel::CheckMode() {
    switch (m_mode) {
        case 0: {
            tagIMAGE_FORMAT_INFO format;
            if (!ReadImageFormat(format)) return false;
            const int lineData = LineItemData(m_lp.lineSel);
            // After a change of mode, the new mode's values all count as chosen, even those equal
            // to the ones read, so none of them skips its check.
            const bool modeChosen = m_mode != m_readMode;
            // A manual list of the camera's setting the user left goes back as held.
            const bool lineHeld = !modeChosen && m_lp.lineSel == m_readLp.lineSel &&
                                  m_lp.lineList == m_readLp.lineList;
            const bool pixelHeld = !modeChosen && m_lp.pixelSel == m_readLp.pixelSel &&
                                   m_lp.pixelList == m_readLp.pixelList;
            // Lines are numbered from 0 along v2 and pixels from 0 along h2, hence the two limits.
            if (lineData == 0 && !lineHeld &&
                !ValidateList(m_lp.lineList, format.v2 - 1, IDC_LINE_LIST))
                return false;
            if (m_lp.pixelSel == 0 && !pixelHeld &&
                !ValidateList(m_lp.pixelList, format.h2 - 1, IDC_PIXEL_LIST))
                return false;
            // A refused line entry stops the && here, so the user gets one message at a time.
            return CheckAvailable(KIND_LINE, IDC_LINE_COMBO, lineData, kBinningCount,
                                  modeChosen || m_lp.lineSel != m_readLp.lineSel, "Line Binning") &&
                   CheckAvailable(KIND_PIXEL, IDC_PIXEL_COMBO, m_lp.pixelSel, kBinningCount,
                                  modeChosen || m_lp.pixelSel != m_readLp.pixelSel,
                                  "Pixel Binning");
        }
        case 1:
            return CheckAvailable(KIND_AREA, IDC_AREA_COMBO, m_area.sel, kAreaCount,
                                  m_mode != m_readMode || m_area.sel != m_readArea.sel,
                                  "Area Binning");
        case 2:
            return ValidateExtraction();
        // With no mode checked there is nothing to validate. WriteToCamera ends in its own default
        // for that mode and fails, unless the page is unchanged.
        default:
            return true;
    }
}

// Brings the controls into the members and runs the checks only when the write would send
// something. The conditions mirror the early exits of WriteToCamera, so a change to one side needs
// the same change on the other.
bool CUserSetupPPPixel::TakeForWrite() {
    if (!UpdateData(true)) return false;
    if (m_enabled == 0 || DocumentAccess().HasCurrentDocument() == 0 || IsUnchanged()) return true;
    return CheckMode();
}

int CUserSetupPPPixel::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // Must stay ahead of any sending: TakeForWrite skips its checks when there is no document, so
    // the values may be unchecked at this point.
    if (DocumentAccess().HasCurrentDocument() == 0) return 0;
    if (IsUnchanged()) {
        // Nothing the user changed: the camera keeps its setting as it is (the page may show
        // it in another form, as "no binning" shows as area binning 1x1); the document's record
        // follows the page all the same.
        RememberWritten();
        return 1;
    }
    switch (m_mode) {
        case 0:
            return WriteLinePixel();
        case 1:
            return WriteArea();
        case 2:
            return WriteExtraction();
        default:
            return 0;
    }
}

int CUserSetupPPPixel::WriteArea() {
    // The take has checked the entry.
    if (m_area.sel < 0 || m_area.sel >= kAreaCount) return 0;
    // The mask follows the code as a second token, the form ReadFromCamera splits: sel 0 with the
    // mask gives "1X,DM".
    std::string value = kAreaCodes[m_area.sel];
    if (m_area.dm != 0) value += ",DM";
    if (m_device.SetBinningFormat("AB", value, 1) == 0) return 0;
    // Called only after the camera has taken the value. Until then the page has to count as
    // changed, so that a failed write can be tried again.
    RememberWritten();
    return 1;
}

// Starts from the document's full record and replaces the current mode's fields, so the other
// modes' settings in it are kept. The read copy and m_readMode move on even if there is no record
// to update.
void CUserSetupPPPixel::RememberWritten() {
    tagBINNING_FORMAT_INFO doc;
    const bool hasDoc = DocumentAccess().GetDocBinningFormat(&doc) != 0;
    switch (m_mode) {
        case 0:
            // The record keeps the template index, 6 for "all", and not the position in the
            // shortened combo.
            doc.lineChoice = LineItemData(m_lp.lineSel);
            doc.lineList = m_lp.lineList;
            doc.lineDummyMask = m_lp.lineDM;
            doc.pixelChoice = m_lp.pixelSel;
            doc.pixelList = m_lp.pixelList;
            doc.pixelDummyMask = m_lp.pixelDM;
            m_readLp = m_lp;
            break;
        case 1:
            doc.areaChoice = m_area.sel;
            doc.areaDummyMask = m_area.dm;
            m_readArea = m_area;
            break;
        case 2:
            doc.x1 = m_extract.coord[COORD_X1];
            doc.x2 = m_extract.coord[COORD_X2];
            doc.y1 = m_extract.coord[COORD_Y1];
            doc.y2 = m_extract.coord[COORD_Y2];
            doc.extractDummyMask = m_extract.dm;
            m_readExtract = m_extract;
            break;
        default:
            return;
    }
    if (hasDoc) DocumentAccess().SetDocBinningFormat(doc);
    m_readMode = m_mode;
}

int CUserSetupPPPixel::WriteExtraction() {
    if (m_extract.dm != 0) {
        tagIMAGE_FORMAT_INFO format;
        if (!ReadImageFormat(format)) return 0;
    }
    // Both columns come before both rows: an extraction from (10, 20) to (109, 219) is sent as
    // "10,109,20,219".
    std::string value = std::to_string(m_extract.coord[COORD_X1]) + "," +
                        std::to_string(m_extract.coord[COORD_X2]) + "," +
                        std::to_string(m_extract.coord[COORD_Y1]) + "," +
                        std::to_string(m_extract.coord[COORD_Y2]);
    if (m_extract.dm != 0) value += ",DM";
    if (m_device.SetBinningFormat("AE", value, 1) == 0) return 0;
    RememberWritten();
    return 1;
}

int CUserSetupPPPixel::WriteLinePixel() {
    // The take has checked the lists and entries.
    const int lineData = LineItemData(m_lp.lineSel);
    // Both values index kBinningCodes below, so they are held to its range first.
    if (lineData < 0 || lineData >= kBinningCount || m_lp.pixelSel < 0 ||
        m_lp.pixelSel >= kBinningCount)
        return 0;
    // A part: the code of its entry, or its manual list normalised; the dummy mask after it.
    auto part = [](int index, const std::string& list, int dm) {
        // Index 6 without the mask gives "F", and index 2 with it gives "2X,DM".
        if (index != 0) return std::string(kBinningCodes[index]) + (dm != 0 ? ",DM" : "");
        const std::string source = list + (dm != 0 ? ",DM" : "");
        std::string text = source;
        int dummy = 0;
        NormalizeList(source, text, dummy);
        // NormalizeList leaves "DM" out of the text it builds, so the mask is put back here:
        // "3,7m" with the mask goes out as "3,7M,DM".
        return text + (dm != 0 ? ",DM" : "");
    };
    tagIMAGE_FORMAT_INFO format;
    if (!ReadImageFormat(format)) return 0;
    const std::string value = part(lineData, m_lp.lineList, m_lp.lineDM) + "&" +
                              part(m_lp.pixelSel, m_lp.pixelList, m_lp.pixelDM);
    if (m_device.SetBinningFormat("LPB", value, 1) == 0) return 0;
    RememberWritten();
    return 1;
}

void CUserSetupPPPixel::SetExtractionFromRectangle(int left, int top, int right, int bottom) {
    // The command library offers the extraction to no such camera type: a drawn rectangle
    // would be sent as no binning at all.
    if (m_device.GetBinningUse(KIND_EXTRACT, nullptr) == 0) return;
    // The arguments come as left, top, right, bottom and are reordered to x1, x2, y1, y2. These
    // numbers stand as drawn if the format or the document's record cannot be had, or if that
    // record has the extraction's dummy mask set.
    m_extract.coord = {left, right, top, bottom};
    m_coordOk = {true, true, true, true};
    m_mode = 2;
    tagIMAGE_FORMAT_INFO format;
    if (ReadImageFormat(format)) {
        tagBINNING_FORMAT_INFO doc;
        if (DocumentAccess().GetDocBinningFormat(&doc) != 0 && doc.extractDummyMask == 0) {
            // Image pixels count the front dummies; the extraction counts effective pixels.
            if (format.h2 < format.width) {
                // With h1 = 8, h2 = 1024 and a width of 1040, a left edge of 100 becomes 92. With
                // a width of 1024 the image holds no dummy columns and 100 stays.
                left -= format.h1;
                right -= format.h1;
            }
            if (format.v2 < format.height) {
                top -= format.v1;
                bottom -= format.v1;
            }
            // Cuts a rectangle that reaches into the dummy pixels back to the effective area. A
            // left edge of 3 less 8 front dummies is -5 and becomes 0; with h2 = 1024, a right
            // edge past the area becomes 1023.
            auto clamp = [](int v, int limit) {
                if (v < 0) v = 0;
                return v < limit ? v : limit;
            };
            m_extract.coord[COORD_X1] = clamp(left, format.h2 - 1);
            m_extract.coord[COORD_X2] = clamp(right, format.h2 - 1);
            m_extract.coord[COORD_Y1] = clamp(top, format.v2 - 1);
            m_extract.coord[COORD_Y2] = clamp(bottom, format.v2 - 1);
        }
    }
    // Sets the flag directly because Recompute would first take the controls, which still show the
    // former values, and so overwrite the rectangle.
    m_modified = IsUnchanged() ? 0 : 1;
}
