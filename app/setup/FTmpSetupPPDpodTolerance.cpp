/*
 * Lays out four rows, one per channel, and fills each from the device's tolerance for it, with the
 * resistance worked out here rather than read.
 */
#include "FTmpSetupPPDpodTolerance.h"

#include <QLabel>

#include "DialogSupport.h"
#include "VornDevice.h"

const int CFTmpSetupPPDpodTolerance::kToleranceIds[4] = {1485, 1486, 1487, 1488};
const int CFTmpSetupPPDpodTolerance::kResistanceIds[4] = {1489, 1490, 1491, 1492};

CFTmpSetupPPDpodTolerance::CFTmpSetupPPDpodTolerance(CVornDevice& device)
    : CSetupPage(IDD, "DPOT Tolerance"), m_device(device) {
    resize(DluX(213), DluY(68));
    for (int ch = 0; ch < 4; ++ch) {
        auto add = [this](const QString& text, int id, int x, int y, int cx) {
            auto* label = new QLabel(text, this);
            label->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(10));
            // Only the two value labels of a row carry an id as their name; captions and units
            // pass 0 and are never updated.
            if (id != 0) label->setObjectName(QString::number(id));
        };
        const int y = 8 + ch * 14;
        add(QString("RDAC%1 Tolerance").arg(ch), 0, 8, y, 70);
        add("000.000", kToleranceIds[ch], 80, y, 40);
        add("%", 0, 122, y, 10);
        add("000.000", kResistanceIds[ch], 140, y, 40);
        add("kohm", 0, 182, y, 24);
    }
}

int CFTmpSetupPPDpodTolerance::ReadFromCamera() {
    for (int ch = 0; ch < 4; ++ch) {
        double t = 0.0;
        if (m_device.GetRdacTolerance(ch, &t, 0) == 0) return 0;
        Control<QLabel>(kToleranceIds[ch])->setText(QString::asprintf("%.3f", t));
        // The tolerance is a percentage of the nominal value: t = 10 gives (0.1 + 1) * 50 =
        // 55.000, and t = -10 gives 45.000.
        Control<QLabel>(kResistanceIds[ch])
            ->setText(QString::asprintf("%.3f", (t * 0.01 + 1) * 50));
    }
    return 1;
}
