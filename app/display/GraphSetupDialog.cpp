// "Multi Line Profile Setup " with its "Scale" and "Calculation" pages.
#include "GraphSetupDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "AppServices.h"
#include "DialogService.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "PermissionItem.h"
#include "SheetPageKeys.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"

namespace {

// The text comes from the string table, so a caller picks the axis that the message names by
// picking the id.
void ShowAxisError(unsigned id) {
    AppMessageBox(vornres::LoadString(id), MB_OK | MB_ICONEXCLAMATION);
}

// The first axis runs along the data and the second carries the values. GRAPH_MULTI_Y gives Y and
// Z, GRAPH_MULTI_X gives X and Z, the other types X and Y. Apply() repeats these type tests to
// choose its error ids, so the two must change together.
const char* FirstAxisName(int type) { return type == GRAPH_MULTI_Y ? "Y-Axis" : "X-Axis"; }
const char* SecondAxisName(int type) {
    return (type == GRAPH_MULTI_Y || type == GRAPH_MULTI_X) ? "Z-Axis" : "Y-Axis";
}

}  // namespace

// ============================================================================ "Scale"

CGraphSetupPPScale::CGraphSetupPPScale(CVornDevice* device, QWidget* parent)
    : CGraphSetupPage(parent), m_editor(this, IDC_Y_RATIO, device, 4, 4) {
    setObjectName(QString::number(IDD));
    m_firstGroup = new QGroupBox(QStringLiteral("X-Axis"), this);
    m_firstGroup->setObjectName(QString::number(IDC_FIRST_GROUP));
    m_firstGroup->setGeometry(DluX(4), DluY(4), DluX(257), DluY(66));
    // The editor member is built before this body runs, so a group box made here would stack above
    // controls already on the page. Lowering it keeps the frame from covering them and taking
    // their clicks.
    m_firstGroup->lower();
    m_secondGroup = new QGroupBox(QStringLiteral("Y-Axis"), this);
    m_secondGroup->setObjectName(QString::number(IDC_SECOND_GROUP));
    m_secondGroup->setGeometry(DluX(4), DluY(72), DluX(257), DluY(48));
    m_secondGroup->lower();
    // The groups plus a margin of 4 units: 4 + 257 + 4 = 265 across and 72 + 48 + 4 = 124 down.
    setMinimumSize(DluX(265), DluY(124));
    // Defaults until the document is read.
    m_values.xMode = 1;
    m_values.unitLabel = "Pixel";
    m_values.yUnitText = "ADU";
}

// Must run before LoadFromDocument() and Apply(), which pass the type to the document to select
// the settings. A refused type leaves the previous one and the titles as they were.
bool CGraphSetupPPScale::SetGraphType(int type) {
    if (type < GRAPH_SINGLE_LINE || type > GRAPH_MULTI_X) return false;
    m_graphType = type;
    m_firstGroup->setTitle(QString::fromLatin1(FirstAxisName(type)));
    m_secondGroup->setTitle(QString::fromLatin1(SecondAxisName(type)));
    return true;
}

// Reads into a copy, so a failure on either axis leaves the page's values, editor and document
// pointer unchanged.
bool CGraphSetupPPScale::LoadFromDocument(CVornAPLDoc* doc) {
    if (doc == nullptr) return false;
    tagSCALE_VALUES values = m_values;
    if (!doc->GetXAxisScale(m_graphType, &values.xMode, &values.start, &values.end, &values.ratio,
                            &values.unitLabel) ||
        !doc->GetYAxisScale(m_graphType, &values.yUnitId, &values.yRatio, &values.yUnitText))
        return false;
    // The derived value follows from the point count; without points the loaded values stay.
    int width = 0, height = 0;
    // Both sizes start at 0, so if the call leaves them alone the recalculation below is skipped.
    doc->GetImageSize(-1, &width, &height);
    // A multi-Y profile runs down the image, so its point count is the height.
    const int n = m_graphType == GRAPH_MULTI_Y ? height : width;
    if (n >= 1) {
        // n points span n - 1 steps. With 101 points, start 10 and ratio 0.5, mode 1 gives end =
        // 10 + 100 * 0.5 = 60; mode 0 gets start 10 back from end 60, and mode 2 gets ratio (60 -
        // 10) / 100 = 0.5.
        const double d = n - 1;
        switch (values.xMode) {
            case 0:
                values.start = values.end - d * values.ratio;
                break;
            case 1:
                values.end = values.start + d * values.ratio;
                break;
            case 2:
                // A single point has no step to divide by, so the whole span becomes the ratio:
                // start 2 and end 5 give 3.
                values.ratio = n == 1 ? values.end - values.start : (values.end - values.start) / d;
                break;
            default:
                break;
        }
    }
    m_doc = doc;
    m_values = values;
    m_editor.Load(m_values);
    return true;
}

// The auto flags and ranges come from the caller's record and not from the document.
// LoadFromDocument() starts from m_values, so they also survive a later reload.
void CGraphSetupPPScale::SetAxes(const tagGRAPH_SETUP_INFO& info) {
    m_values.autoX = info.autoScaleFirst;
    m_values.autoY = info.autoScaleSecond;
    m_values.minX = info.minimumFirst;
    m_values.maxX = info.maximumFirst;
    m_values.minY = info.minimumSecond;
    m_values.maxY = info.maximumSecond;
    m_editor.Load(m_values);
}

long CGraphSetupPPScale::OnNotify(std::uintptr_t, const NMHDR& header) {
    m_editor.OnNotify(header);
    return 0;
}

// Pending edits are committed first so that Read() sees them. Both range checks come before the
// first store, so a refused range leaves m_values and the document as they were. Equal limits
// pass.
bool CGraphSetupPPScale::Apply() {
    if (!m_editor.CommitEdits()) return false;
    const tagSCALE_VALUES values = m_editor.Read();
    if (values.maxX < values.minX) {
        // The id follows the axis title: 30005 goes with X, 30006 with Y and 30007 with Z. That is
        // why 30006 serves the first axis of a multi-Y graph and the second axis of the line
        // graphs.
        ShowAxisError(m_graphType == GRAPH_MULTI_Y ? 30006 : 30005);
        return false;
    }
    if (values.maxY < values.minY) {
        ShowAxisError((m_graphType == GRAPH_MULTI_Y || m_graphType == GRAPH_MULTI_X) ? 30007
                                                                                     : 30006);
        return false;
    }
    m_values = values;
    // Only the scale and unit settings go to the document. The auto flags and ranges stay in
    // m_values, where CGraphSetupDialog::OnOK() collects them.
    if (m_doc != nullptr) {
        m_doc->SetXAxisScale(m_graphType, values.xMode, values.start, values.end, values.ratio,
                             values.unitLabel, 1);
        m_doc->SetYAxisScale(m_graphType, values.yUnitId, values.yRatio, values.yUnitText, 1);
    }
    return true;
}

// ============================================================================ "Calculation"

CGraphSetupPPCalc::CGraphSetupPPCalc(QWidget* parent) : CGraphSetupPage(parent) {
    setObjectName(QString::number(IDD));
    auto check = [this](int id, const char* text, int x, int y) {
        auto* box = new QCheckBox(QString::fromLatin1(text), this);
        PlaceControl(box, id, x, y, 110, 10);
        return box;
    };
    line = check(IDC_LINE, "Single Line Calculation", 10, 12);
    lineMax = check(IDC_LINE_MAX, "Maximum Mark On/Off", 24, 28);
    lineMin = check(IDC_LINE_MIN, "Minimum Mark On/Off", 24, 42);
    pixel = check(IDC_PIXEL, "Single Pixel Calculation", 140, 12);
    pixelMax = check(IDC_PIXEL_MAX, "Maximum Mark On/Off", 154, 28);
    pixelMin = check(IDC_PIXEL_MIN, "Minimum Mark On/Off", 154, 42);
    // One calculation has to be on from the start, because OnCalculationClicked() only restores
    // that rule after a click.
    line->setChecked(true);
    // clicked is emitted for user clicks and not for setChecked(), so loading the page or
    // switching the other box on in code does not re-enter the handler.
    connect(line, &QCheckBox::clicked, this, [this] { OnCalculationClicked(true); });
    connect(pixel, &QCheckBox::clicked, this, [this] { OnCalculationClicked(false); });
    UpdateEnables();
}

bool CGraphSetupPPCalc::SetGraphType(int type) {
    if (type < GRAPH_SINGLE_LINE || type > GRAPH_MULTI_X) return false;
    m_graphType = type;
    return true;
}

bool CGraphSetupPPCalc::LoadFromDocument(CVornAPLDoc* doc) {
    if (doc == nullptr) return false;
    int lineFlag = 1, pixelFlag = 0, lineMaxFlag = 0, lineMinFlag = 0, pixelMaxFlag = 0,
        pixelMinFlag = 0;
    // All three reads must succeed before a box changes. The second argument of GetGraphMarks
    // selects the calculation: 0 for line, 1 for pixel.
    if (!doc->GetGraphCalculation(m_graphType, &lineFlag, &pixelFlag) ||
        !doc->GetGraphMarks(m_graphType, 0, &lineMaxFlag, &lineMinFlag) ||
        !doc->GetGraphMarks(m_graphType, 1, &pixelMaxFlag, &pixelMinFlag))
        return false;
    m_doc = doc;
    line->setChecked(lineFlag != 0);
    pixel->setChecked(pixelFlag != 0);
    lineMax->setChecked(lineMaxFlag != 0);
    lineMin->setChecked(lineMinFlag != 0);
    pixelMax->setChecked(pixelMaxFlag != 0);
    pixelMin->setChecked(pixelMinFlag != 0);
    // setChecked() does not run the click handler, so the mark boxes have to be brought into step
    // here.
    UpdateEnables();
    return true;
}

void CGraphSetupPPCalc::OnCalculationClicked(bool lineClicked) {
    QCheckBox* clicked = lineClicked ? line : pixel;
    QCheckBox* other = lineClicked ? pixel : line;
    // The clicked box has already changed state. With only line on, clicking it leaves both off,
    // so pixel is switched on in its place. Having both on is allowed.
    if (!clicked->isChecked() && !other->isChecked()) other->setChecked(true);
    UpdateEnables();
}

// Disabling a mark box keeps its tick, so the earlier choice reappears when its calculation is
// turned on again.
void CGraphSetupPPCalc::UpdateEnables() {
    lineMax->setEnabled(line->isChecked());
    lineMin->setEnabled(line->isChecked());
    pixelMax->setEnabled(pixel->isChecked());
    pixelMin->setEnabled(pixel->isChecked());
}

bool CGraphSetupPPCalc::Apply() {
    if (m_doc == nullptr) return false;
    const int lineFlag = line->isChecked() ? 1 : 0;
    const int pixelFlag = pixel->isChecked() ? 1 : 0;
    m_doc->SetGraphCalculation(m_graphType, lineFlag, pixelFlag, 1);
    // A mark counts only while its calculation is on: a ticked but disabled maximum box is stored
    // as 0.
    m_doc->SetGraphMarks(m_graphType, 0, lineFlag && lineMax->isChecked() ? 1 : 0,
                         lineFlag && lineMin->isChecked() ? 1 : 0, 1);
    m_doc->SetGraphMarks(m_graphType, 1, pixelFlag && pixelMax->isChecked() ? 1 : 0,
                         pixelFlag && pixelMin->isChecked() ? 1 : 0, 1);
    return true;
}

// ============================================================================ sheet and dialog

CGraphSetupPSheet::CGraphSetupPSheet(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QString::number(IDC_SHEET));
    CSheetPageKeys::Install(this);
}

// Builds the pages at once and keeps those that load. m_sheet is set only when at least one did,
// and Created(), DoModal() and OnOK() use it to tell whether the dialog is usable.
CGraphSetupDialog::CGraphSetupDialog(tagGRAPH_SETUP_INFO* info, CVornDevice& device,
                                     QWidget* parent)
    : QDialog(parent), m_info(info) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Multi Line Profile Setup "));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(m_ok, IDC_OK, 0, 0, 50, 14);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    PlaceControl(m_cancel, IDC_CANCEL, 0, 0, 50, 14);
    SetSpinEditCancelButton(m_cancel);
    auto* apply = new QPushButton(QStringLiteral("&Apply"), this);
    PlaceControl(apply, IDC_APPLY, 0, 0, 50, 14);
    apply->setEnabled(false);
    apply->hide();
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* sheet = new CGraphSetupPSheet(this);
    // The sheet works on its own copy; the caller's record is written only in OnOK(). Without a
    // record the defaults apply, with graph type 0.
    if (info != nullptr) sheet->m_info = *info;
    sheet->m_measureState = device.GetMeasureState();
    sheet->m_cooling = 0;
    CVornAPLDoc* doc = DocumentAccess().CurrentDocument();

    // A refused page is still added and shown, with a forbidden cursor, and OnOK() skips it. The
    // lambda reads the sheet's measure state and cooling, so both are set beforehand.
    auto permit = [sheet](CGraphSetupPage* page, int item) {
        page->m_permitted =
            AppSettings().GetPermission(item, sheet->m_measureState, sheet->m_cooling) != 0;
        if (!page->m_permitted) page->setCursor(Qt::ForbiddenCursor);
    };
    auto* scale = new CGraphSetupPPScale(&device, sheet);
    // The type has to be set before loading. A null document makes the load fail, so without a
    // current document neither page is kept.
    if (scale->SetGraphType(sheet->m_info.graphType) && scale->LoadFromDocument(doc)) {
        scale->SetAxes(sheet->m_info);
        permit(scale, PERM_GRAPH_SCALE_PAGE);
        sheet->addTab(scale, QStringLiteral("Scale"));
        sheet->m_scale = scale;
    } else {
        // The pointer in the sheet stays null, which OnOK() takes as a page to skip. The other
        // page can still open the dialog alone.
        delete scale;
    }
    auto* calc = new CGraphSetupPPCalc(sheet);
    if (calc->SetGraphType(sheet->m_info.graphType) && calc->LoadFromDocument(doc)) {
        permit(calc, PERM_GRAPH_CALC_PAGE);
        sheet->addTab(calc, QStringLiteral("Calculation"));
        sheet->m_calc = calc;
    } else {
        delete calc;
    }
    if (sheet->count() == 0) {
        // Nothing to set: the dialog cannot be used.
        delete sheet;
        // The message appears during construction; a later DoModal() then just returns -1.
        AppMessageBox(vornres::LoadString(30002), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    sheet->setCurrentIndex(0);
    m_sheet = sheet;
    Arrange();
}

CGraphSetupDialog::~CGraphSetupDialog() = default;

void CGraphSetupDialog::Arrange() {
    // The pages place their controls without a layout: each page asks for the room its
    // controls take, and the sheet is sized to its largest page.
    for (int i = 0; i < m_sheet->count(); ++i) {
        QWidget* page = m_sheet->widget(i);
        const QRect used = page->childrenRect();
        // QRect::right() is the last column inside, so 1 is added to get the width: a control at
        // 10 that is 20 wide has right() 29 and needs 30. expandedTo() keeps a larger minimum set
        // by the page.
        page->setMinimumSize(page->minimumSize().expandedTo(
            QSize(used.right() + 1 + DluX(4), used.bottom() + 1 + DluY(4))));
    }
    m_sheet->move(0, 0);
    m_sheet->resize(m_sheet->minimumSizeHint().expandedTo(m_sheet->sizeHint()));
    const QSize sheetSize = m_sheet->size();
    const int buttonHeight = m_ok->height();
    // The strip below the sheet is two button heights tall and the buttons sit half a height down.
    // With 20-pixel buttons that leaves 10 pixels above and 10 below.
    setFixedSize(sheetSize.width(), sheetSize.height() + 2 * buttonHeight);
    const int y = sheetSize.height() + buttonHeight / 2;
    // Buttons are placed from the right edge, Cancel first because OK is positioned from it. With
    // a 400-pixel sheet and 75-pixel buttons, Cancel lands at 319 and OK at 238.
    m_cancel->move(sheetSize.width() - m_cancel->width() - 6, y);
    m_ok->move(m_cancel->x() - m_ok->width() - 6, y);
}

// The return value does not tell OK from Cancel.
int CGraphSetupDialog::DoModal() {
    if (m_sheet == nullptr) return -1;
    RunModal(*this);
    return RESULT_CLOSED;
}

void CGraphSetupDialog::OnOK() {
    if (m_sheet == nullptr) return;
    CWaitCursor wait;
    // Scale is applied before Calculation. The first page that refuses its values ends the loop
    // and leaves the dialog open for correction.
    for (CGraphSetupPage* page : {static_cast<CGraphSetupPage*>(m_sheet->m_scale),
                                  static_cast<CGraphSetupPage*>(m_sheet->m_calc)}) {
        if (page == nullptr || !page->m_permitted) continue;
        if (!page->Apply()) return;
    }
    // If the scale page was refused by permission, Apply() has not run and Values() still holds
    // what was loaded.
    if (m_info != nullptr && m_sheet->m_scale != nullptr) {
        const tagSCALE_VALUES& values = m_sheet->m_scale->Values();
        m_info->autoScaleFirst = values.autoX;
        m_info->autoScaleSecond = values.autoY;
        m_info->minimumFirst = values.minX;
        m_info->maximumFirst = values.maxX;
        m_info->minimumSecond = values.minY;
        m_info->maximumSecond = values.maxY;
    }
    done(RESULT_CLOSED);
}

// The pages write to the document only in Apply(), so closing here discards the edits.
void CGraphSetupDialog::OnCancel() { done(RESULT_CLOSED); }
