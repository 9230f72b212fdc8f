#include "GainOffsetCtlDocWin.h"

#include "Resource.h"

CGainOffsetCtlDocWin::CGainOffsetCtlDocWin(QWidget* parent) : CDialogBar(IDD_GAIN_OFFSET_BAR, QStringLiteral("Gain & Offset"), parent) {}

void CGainOffsetCtlDocWin::Refresh() { CountRefresh(); }
