// "Single Line Profile Setup".
#include "GraphSettingDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "AppServices.h"
#include "DialogService.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "SpinEdit.h"
#include "StringTable.h"

namespace {

void ShowAxisError(unsigned id) {
    AppMessageBox(vornres::LoadString(id), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Keeps the caller's info pointer, not a copy, so the structure must outlive the dialog. It is
// read once when the dialog is first shown and written only by an accepted OK.
CGraphSettingDlg::CGraphSettingDlg(tagGRAPH_SETTING_INFO* info, CVornDevice& device,
                                   QWidget* parent)
    : QDialog(parent), m_info(info), m_editor(this, IDC_Y_RATIO, &device, 4, 4) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Single Line Profile Setup"));
    setFixedSize(DluX(265), DluY(160));
    auto* xGroup = new QGroupBox(QStringLiteral("X-Axis"), this);
    xGroup->setGeometry(DluX(4), DluY(4), DluX(257), DluY(66));
    // Sibling widgets stack in order of creation, so each group box is sent to the back to keep it
    // from covering children made before it.
    xGroup->lower();
    auto* yGroup = new QGroupBox(QStringLiteral("Y-Axis"), this);
    yGroup->setGeometry(DluX(4), DluY(72), DluX(257), DluY(48));
    yGroup->lower();
    m_maxMark = new QCheckBox(QStringLiteral("Maximum Mark On/Off"), this);
    PlaceControl(m_maxMark, IDC_MAX_MARK, 10, 124, 100, 10);
    m_minMark = new QCheckBox(QStringLiteral("Minimum Mark On/Off"), this);
    PlaceControl(m_minMark, IDC_MIN_MARK, 120, 124, 100, 10);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(ok, IDC_OK, 150, 140, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    PlaceControl(cancel, IDC_CANCEL, 206, 140, 50, 14);
    SetSpinEditCancelButton(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CGraphSettingDlg::~CGraphSettingDlg() = default;

// Every result other than Accepted comes back as IDCANCEL, so a caller needs to test only for
// IDOK.
int CGraphSettingDlg::DoModal() {
    const int result = RunModal(*this);
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

// A dialog can be shown more than once. The flag limits loading to the first time, so showing it
// again does not overwrite what the user has entered.
void CGraphSettingDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialised) OnInitDialog();
}

void CGraphSettingDlg::OnInitDialog() {
    m_initialised = true;
    if (m_info == nullptr) return;
    m_maxMark->setChecked(m_info->maximumMark != 0);
    m_minMark->setChecked(m_info->minimumMark != 0);
    // In scanning mode 2 the mark boxes are hidden but keep the state loaded above, so OK still
    // stores it, reduced to 0 or 1: a loaded 5 comes back as 1.
    const bool area = AppSettings().GetScanningMode() == 2;
    m_maxMark->setVisible(!area);
    m_minMark->setVisible(!area);

    // OnOK copies the same fields back, so a field added here needs its counterpart there.
    tagSCALE_VALUES values;
    values.xMode = m_info->xMode;
    values.start = m_info->xStart;
    values.end = m_info->xEnd;
    values.ratio = m_info->xRatio;
    values.unitLabel = m_info->unitLabel;
    values.autoX = m_info->autoScaleX;
    values.autoY = m_info->autoScaleY;
    values.minX = m_info->minimumX;
    values.minY = m_info->minimumY;
    values.maxX = m_info->maximumX;
    values.maxY = m_info->maximumY;
    values.yUnitId = m_info->yUnitId;
    values.yRatio = m_info->yRatio;
    values.yUnitText = m_info->yUnitText;
    m_editor.Load(values);
}

long CGraphSettingDlg::OnNotify(std::uintptr_t, const NMHDR& header) {
    m_editor.OnNotify(header);
    return 0;
}

void CGraphSettingDlg::OnOK() {
    // Open edits first, so the checks see what was typed.
    if (!m_editor.CommitEdits()) return;
    const tagSCALE_VALUES values = m_editor.Read();
    // Equal limits pass: 5 to 5 is accepted, a maximum of 4 with a minimum of 5 is refused. The
    // test applies with autoscale on as well.
    if (values.maxX < values.minX) {
        ShowAxisError(30005);
        return;
    }
    if (values.maxY < values.minY) {
        ShowAxisError(30006);
        return;
    }
    // Nothing is stored before both range checks have passed, so a refused OK leaves the caller's
    // structure untouched. Without a structure the dialog still closes as accepted.
    if (m_info != nullptr) {
        m_info->xStart = values.start;
        m_info->xEnd = values.end;
        m_info->xRatio = values.ratio;
        m_info->unitLabel = values.unitLabel;
        m_info->autoScaleX = values.autoX;
        m_info->autoScaleY = values.autoY;
        m_info->minimumX = values.minX;
        m_info->maximumX = values.maxX;
        m_info->minimumY = values.minY;
        m_info->maximumY = values.maxY;
        m_info->xMode = values.xMode;
        m_info->yUnitId = values.yUnitId;
        m_info->yUnitText = values.yUnitText;
        m_info->yRatio = values.yRatio;
        m_info->maximumMark = m_maxMark->isChecked() ? 1 : 0;
        m_info->minimumMark = m_minMark->isChecked() ? 1 : 0;
    }
    accept();
}

// Needs no undo, because edits reach the caller's structure only through OnOK.
void CGraphSettingDlg::OnCancel() { reject(); }
