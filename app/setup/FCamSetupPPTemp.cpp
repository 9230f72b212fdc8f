/*
 * Sets the vertical and horizontal clocks and, on some camera types, the readout frequency, and
 * shows the resulting FPH and FPV in kHz. The calculation kind reported by the camera decides
 * which query supplies the horizontal clock, which formula applies and whether the list can be
 * changed. A user change runs through OnChange: controls into members, recomputation, members back
 * into the lists. m_updating marks the stretches where code fills or selects in the lists, so that
 * their signals do not count as user changes.
 */
#include "FCamSetupPPTemp.h"

#include <QComboBox>
#include <QLabel>

#include "CameraTypeGroups.h"
#include "DialogSupport.h"
#include "VornDevice.h"

CFCamSetupPPTemp::CFCamSetupPPTemp(CVornDevice& device)
    : CSpinEditPage(IDD, "CLK Frequency"), m_device(device) {
    resize(DluX(195), DluY(106));
    AddLabel("Vertical Clock Frequency ", 8, 10, 90);
    AddSpin(IDC_VCF, 100, 8, 44, 12, SE_TYPE_INT, 0, 1, 1023);
    AddLabel("(0-1023)", 148, 10, 40);
    AddLabel("Horizontal Clock Frequency ", 8, 28, 90, IDC_HCLOCK_LABEL);
    AddLabel("Basic Frequency", 8, 28, 90, IDC_BASIC_LABEL);
    m_hClock = new QComboBox(this);
    PlaceControl(m_hClock, IDC_HCLOCK, 100, 26, 60, 12);
    AddLabel("Readout Frequency", 8, 46, 90, IDC_READOUT_LABEL);
    m_readout = new QComboBox(this);
    PlaceControl(m_readout, IDC_READOUT, 100, 44, 60, 12);
    AddKilohertzReadout("FPH", IDC_FPH, 8, 68);
    AddKilohertzReadout("FPV", IDC_FPV, 8, 86);
    for (QComboBox* c : {m_hClock, m_readout})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            if (!m_updating) OnChange();
        });
}

// Adds three equal entries, so the same frequency shows whichever selection from 0 to 2 is held;
// 12000 gives "12 M Hz". m_updating is false on return, even if the caller had set it.
void CFCamSetupPPTemp::FillBasicFrequency(int kiloHertz) {
    m_updating = true;
    m_hClock->clear();
    const QString text = QString::asprintf("%g M Hz", kiloHertz * 0.001);
    for (int i = 0; i < 3; ++i) m_hClock->addItem(text);
    m_updating = false;
}

void CFCamSetupPPTemp::OnInitDialog() {
    int kind = -1;
    const bool known = m_device.GetFrequencyCalc(&kind) != 0;
    auto show = [this](int id, bool on) {
        if (QWidget* w = Control<QWidget>(id)) w->setVisible(on);
    };
    // Adding to an empty list selects its first entry and raises the change signal. Unguarded,
    // OnChange would mark the page modified and overwrite m_hSel with 0.
    m_updating = true;
    if (known && kind == 2) {
        for (const char* t : {" 1 M Hz ", " 2 M Hz ", " 4 M Hz "}) m_hClock->addItem(t);
        show(IDC_HCLOCK_LABEL, true);
        show(IDC_BASIC_LABEL, false);
    } else if (known && (kind == 3 || kind == 5)) {
        for (const char* t : {" 12 M Hz ", " 24 M Hz ", " 48 M Hz "}) m_hClock->addItem(t);
        // Display only for these kinds: WriteToCamera sends a horizontal clock for kind 2 alone.
        m_hClock->setEnabled(false);
        show(IDC_HCLOCK_LABEL, false);
        show(IDC_BASIC_LABEL, true);
    } else if (known && kind == 6) {
        int first = 0, second = 0;
        if (m_device.GetBasicFrequencyPair(&first, &second, 0) != 0) {
            m_updating = false;
            FillBasicFrequency(second);
            // FillBasicFrequency cleared the flag, and the readout list below must still be filled
            // without signals.
            m_updating = true;
            m_hClock->setEnabled(false);
            Spin(IDC_VCF)->Enable(0);
            show(IDC_HCLOCK_LABEL, false);
            show(IDC_BASIC_LABEL, true);
        }
    }
    if (HasReadoutFrequencyChoice(m_device.GetCameraType())) {
        // The entry's position is the value WriteToCamera sends, and it must match the 5000, 1000
        // and 500 cases in ReadFromCamera.
        for (const char* t : {" 5 M Hz ", " 1 M Hz ", " 500 K Hz "}) m_readout->addItem(t);
    } else {
        show(IDC_READOUT_LABEL, false);
        show(IDC_READOUT, false);
    }
    m_updating = false;
    CSpinEditPage::OnInitDialog();
}

bool CFCamSetupPPTemp::UpdateData(bool take) {
    if (take) {
        // A list without a selection shows a clock the camera holds that it does not name: the
        // user chose nothing there, and the clock stays as the camera holds it.
        if (m_hClock->currentIndex() >= 0) m_hSel = m_hClock->currentIndex();
        m_readoutSel = m_readout->currentIndex();
        return CSpinEditPage::UpdateData(true);
    }
    // A member outside its list clears the selection instead of showing a wrong clock. This
    // direction does not call the base class.
    m_updating = true;
    m_hClock->setCurrentIndex(m_hSel >= 0 && m_hSel < m_hClock->count() ? m_hSel : -1);
    m_readout->setCurrentIndex(m_readoutSel >= 0 && m_readoutSel < m_readout->count() ? m_readoutSel
                                                                                      : -1);
    m_updating = false;
    return true;
}

// Works in Hz and assigns the outputs only on success. Kind 3 with selection 1 and count 10 gives
// 24 MHz / 192 = 125 kHz for FPH and 24 MHz / 80 = 300 kHz for FPV.
bool CFCamSetupPPTemp::Frequencies(int kind, int vcf, int selection, double& fph, double& fpv) {
    static const double kClock[3] = {1e6, 2e6, 4e6};
    static const double kBasic[3] = {12e6, 24e6, 48e6};
    double h = 0.0, v = 0.0;
    switch (kind) {
        case 2:
        case 3:
        case 5: {
            if (selection < 0 || selection > 2) return false;
            const double f = kind == 2 ? kClock[selection] : kBasic[selection];
            h = kind == 2 ? f : kind == 3 ? f / 192.0 : f / 12.0;
            // A zero count would divide by zero, so FPV stays 0. Kinds 3 and 5 then zero FPH too,
            // while kind 2 keeps its clock.
            if (vcf != 0) v = f / (8.0 * vcf);
            else if (kind != 2) h = 0.0;
            break;
        }
        case 6: {
            // The camera gives FPH itself, in kHz, and FPV stays 0. This local hides the output
            // parameter of the same name, which is assigned after the switch.
            int fph = 0;
            if (m_device.GetHorizontalFrequency(&fph, 0) == 0) return false;
            h = fph * 1000.0;
            break;
        }
        default:
            break;
    }
    fph = h;
    fpv = v;
    return true;
}

bool CFCamSetupPPTemp::ShowFrequencies() {
    double fph = 0.0, fpv = 0.0;
    if (!Frequencies(m_kind, SpinInt(IDC_VCF), m_hSel, fph, fpv)) return false;
    SetText(IDC_FPH, QString::asprintf("%.3lf", fph * 0.001));
    SetText(IDC_FPV, QString::asprintf("%.3lf", fpv * 0.001));
    return true;
}

void CFCamSetupPPTemp::OnChange() {
    SendToSheet(WM_PAGE_MODIFIED);
    // Must come before ShowFrequencies, which computes from m_hSel and not from the list.
    UpdateData(true);
    ShowFrequencies();
    UpdateData(false);
}

void CFCamSetupPPTemp::OnSpinChanged(int /*id*/) { OnChange(); }

// Recomputes with m_kind and m_hSel as they stand; if that fails, the old frequency texts remain
// beside the new count.
void CFCamSetupPPTemp::ShowVerticalCount(int count) {
    ShowHeld(IDC_VCF, count);
    ShowFrequencies();
}

// A return of 0 can come after the vertical count or m_hSel has changed. The lists themselves are
// not touched here; UpdateData(false) shows the selections.
int CFCamSetupPPTemp::ReadFromCamera() {
    if (m_device.GetFrequencyCalc(&m_kind) == 0) return 0;
    int vcf = 0;
    if (m_device.GetVerticalClockFrequency(&vcf, 0) == 0) return 0;
    ShowHeld(IDC_VCF, vcf);
    int h = -1, second = 0;
    switch (m_kind) {
        case 2:
            if (m_device.GetHorizontalClockFrequency(&h, 0) == 0) return 0;
            break;
        case 3:
        case 5:
            if (m_device.GetBasicFrequency(&h, 0) == 0) return 0;
            break;
        case 6:
            if (m_device.GetBasicFrequencyPair(&h, &second, 0) == 0) return 0;
            break;
        default:
            return 0;
    }
    m_hSel = h;
    ShowFrequencies();
    if (HasReadoutFrequencyChoice(m_device.GetCameraType())) {
        int fph = 0;
        if (m_device.GetHorizontalFrequency(&fph, 0) == 0) return 0;
        if (fph == 5000) m_readoutSel = 0;
        else if (fph == 1000) m_readoutSel = 1;
        else if (fph == 500) m_readoutSel = 2;
        else return 0;
    }
    return 1;
}

// Sends the vertical count first, then the horizontal clock, then the readout choice. A refusal
// ends the write, and what was already accepted stays.
int CFCamSetupPPTemp::WriteToCamera() {
    if (m_enabled == 0) return 1;
    if (m_device.GetFrequencyCalc(&m_kind) == 0) return 0;
    if (m_device.SetVerticalClockFrequency(SpinInt(IDC_VCF), 1) == 0) return 0;
    // A horizontal clock outside the list is one the camera holds and the user left: the camera
    // keeps it, nothing is sent for it.
    if (m_kind == 2 && m_hSel >= 0 && m_hSel <= 2 &&
        m_device.SetHorizontalClockFrequency(static_cast<unsigned int>(m_hSel), 1) == 0)
        return 0;
    if (HasReadoutFrequencyChoice(m_device.GetCameraType())) {
        if (m_device.SetShfValue(m_readoutSel, 1) == 0) return 0;
        int first = 0, second = 0;
        // The basic frequency is read again once the readout choice is set. Refilling the list
        // loses its selection, so UpdateData(false) has to follow and restore it from m_hSel.
        if (m_device.GetBasicFrequencyPair(&first, &second, 1) == 0) return 0;
        FillBasicFrequency(second);
        UpdateData(false);
    }
    return 1;
}

int CFCamSetupPPTemp::RefreshAfterWrite() {
    // A display that cannot be computed leaves the texts; the write itself succeeded.
    ShowFrequencies();
    UpdateData(false);
    return 1;
}
