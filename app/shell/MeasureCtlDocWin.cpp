#include "MeasureCtlDocWin.h"

#include "Resource.h"

CMeasureCtlDocWin::CMeasureCtlDocWin(QWidget* parent) : CDialogBar(IDD_MEASURE_BAR, QStringLiteral("Measurement Control"), parent) {}

void CMeasureCtlDocWin::RefreshFromCamera() { CountRefresh(); }

void CMeasureCtlDocWin::UpdateFromDocument(std::uint32_t hint) { m_hints.push_back(hint); }

void CMeasureCtlDocWin::ClearAveragingAndMultiLine() {
    m_averaging = 0;
    m_multiLine = 0;
}
