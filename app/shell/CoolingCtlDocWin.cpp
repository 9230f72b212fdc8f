#include "CoolingCtlDocWin.h"

#include "Resource.h"

CCoolingCtlDocWin::CCoolingCtlDocWin(QWidget* parent) : CDialogBar(IDD_COOLING_BAR, QStringLiteral("Cooling Control"), parent) {}

void CCoolingCtlDocWin::Refresh() { CountRefresh(); }

void CCoolingCtlDocWin::UpdateFromDocument() {}

void CCoolingCtlDocWin::StopRampThread() {}
