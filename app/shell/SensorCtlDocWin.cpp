#include "SensorCtlDocWin.h"

#include "Resource.h"

CSensorCtlDocWin::CSensorCtlDocWin(QWidget* parent) : CDialogBar(IDD_SENSOR_BAR, QStringLiteral("Sensor Control"), parent) {}

void CSensorCtlDocWin::Refresh() { CountRefresh(); }
