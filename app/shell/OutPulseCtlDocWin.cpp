#include "OutPulseCtlDocWin.h"

#include "Resource.h"

COutPulseCtlDocWin::COutPulseCtlDocWin(QWidget* parent) : CDialogBar(IDD_PULSE_OUT_BAR, QStringLiteral("Pulse Out"), parent) {}

void COutPulseCtlDocWin::Refresh() { CountRefresh(); }
