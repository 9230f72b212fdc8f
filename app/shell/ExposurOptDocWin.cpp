#include "ExposurOptDocWin.h"

#include "Resource.h"

CExposurOptDocWin::CExposurOptDocWin(QWidget* parent) : CDialogBar(IDD_EXPOSURE_BAR, QStringLiteral("Exposure Timebase"), parent) {}

void CExposurOptDocWin::Refresh() { CountRefresh(); }

void CExposurOptDocWin::LoadTriggerList() {}
