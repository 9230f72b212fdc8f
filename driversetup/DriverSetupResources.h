// The pictures both programs show: icon 128 (the program icon) and bitmap 129 (the picture on
// the left of the wizard pages). Both are drawn, so the programs carry no image files.
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon128();
QPixmap WizardBitmap129();
