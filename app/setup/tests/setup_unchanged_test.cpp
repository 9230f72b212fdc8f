// What the setup dialogs leave alone: a plain open and OK of every sheet against every model
// the simulator stands in for (text and binary-record cameras) leaves every value the camera
// holds as it was, and so does every control changed and back before the OK (spin edits, combo
// boxes, check boxes, radio buttons and text fields: every value shown is the camera's); a camera
// text longer than its edit lets the user type is shown whole and not written; a binning value the
// page cannot name does not block an unrelated change; every spin edit of every page enables
// Apply; a refused typed value stops the OK that follows it, clicked with the mouse or pressed
// with the keys, whatever the page takes in its own change handlers; and a value its page's
// check refuses stops the OK before any page has sent anything.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cctype>
#include <sstream>
#include <tuple>

#include "FCamSetupDialog.h"
#include "FCamSetupPPDacVol.h"
#include "FCamSetupPPTemp.h"
#include "FStdSetupDialog.h"
#include "FStdSetupPPInfo.h"
#include "FTmpSetupDialog.h"
#include "FTmpSetupPPInfo.h"
#include "FTmpSetupPPPid.h"
#include "FTmpSetupPPTemp.h"
#include "SpinEdit.h"
#include "SpinEditPage.h"
#include "UserSetupPPLEDOp.h"
#include "UserSetupPPPixel.h"
#include "UserSetupPPPulse.h"
#include "camsim/bincam.h"
#include "camsim/holdings.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "setup_fixture.h"

namespace {

enum class Which { CameraSetup, Factory1, Factory2, Factory3 };

const char* NameOf(Which w) {
    switch (w) {
        case Which::CameraSetup:
            return "CameraSetup";
        case Which::Factory1:
            return "FactorySetup1";
        case Which::Factory2:
            return "FactorySetup2";
        default:
            return "FactorySetup3";
    }
}

class UnchangedTest : public SetupTest {
protected:
    void TearDown() override {
        m_factory.reset();
        SetupTest::TearDown();
    }
    // A camera of the simulator's default kind for the model ("K21683", or "K21683 bin20006"
    // for a binary-record camera of that protocol), connected and identified by its model as
    // the application does.
    void MakeModel(const std::string& modelAndProtocol,
                   std::map<std::string, std::string> keys = {}) {
        keys.merge(camsim::KeysOfModelAndProtocol(modelAndProtocol));
        if (keys.count("protocol") == 0) {
            MakeCamera(keys);
            Connect();
        } else {
            camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
            for (const auto& [k, v] : keys) ASSERT_TRUE(config.Apply(k, v)) << k;
            m_sim = std::make_unique<camsim::Simulator>();
            m_sim->SetClock(&m_clock);
            m_camera = &m_sim->AddCamera(config);
            m_sim->Attach();
            m_device = std::make_unique<CVornDevice>();
            m_device->SetClock(&m_clock);
            ConnectDevice(0);
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(m_device->IdentifyCamera(), 1);
        ASSERT_NE(m_device->GetCameraType(), 0) << modelAndProtocol;
        ClearLines();
        m_boxes.Clear();
    }
    // Opens a dialog (Camera Setup in open mode 0) not modally; its frame.
    CSetupDialog* OpenDialog(Which which) {
        if (which == Which::CameraSetup) return Open() ? m_dialog.get() : nullptr;
        switch (which) {
            case Which::Factory1:
                m_factory = std::make_unique<CFStdSetupDialog>(*m_device);
                break;
            case Which::Factory2:
                m_factory = std::make_unique<CFCamSetupDialog>(*m_device);
                break;
            default:
                m_factory = std::make_unique<CFTmpSetupDialog>(*m_device);
                break;
        }
        if (!m_factory->Create()) return nullptr;
        m_factory->show();
        return m_factory.get();
    }
    // Shows every page as the user does by its tab, then the first again.
    static void VisitEveryPage(CSetupDialog& dialog) {
        CSetupSheet& sheet = *dialog.Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        sheet.setCurrentIndex(0);
    }
    // The setting lines starting with `prefix` the camera received.
    std::vector<std::string> Settings(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : Settings())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // The setting lines the camera (and its controller) received since the mark; a binary
    // camera's setting records as "code: parameter bytes".
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        if (m_text != nullptr) {
            for (const std::string& l : m_text->ReceivedLines())
                if (!l.empty() && l[0] != '?') out.push_back(l);
        } else if (camsim::BinaryCamera* binary = camsim::FindBinaryCamera(*m_camera)) {
            const auto requests = binary->Requests();
            for (std::size_t i = std::min(m_binaryMark, requests.size()); i < requests.size();
                 ++i) {
                const auto& r = requests[i];
                if (r.size() < 2 || r[1] >= 128) continue;  // queries
                std::string line = std::to_string(r[1]) + ':';
                for (std::size_t k = 2; k < r.size(); ++k) line += ' ' + std::to_string(r[k]);
                out.push_back(line);
            }
        }
        if (auto cooling = camsim::CoolingOf(*m_camera))
            for (const std::string& l : cooling->Lines())
                if (l.rfind("@?", 0) != 0 && l[0] != '?' && l.rfind("IIC", 0) != 0)
                    out.push_back(l);
        return out;
    }
    void ClearLines() {
        if (m_text != nullptr) m_text->ClearReceivedLines();
        if (camsim::BinaryCamera* binary = camsim::FindBinaryCamera(*m_camera))
            m_binaryMark = binary->Requests().size();
        if (auto cooling = camsim::CoolingOf(*m_camera)) cooling->ClearLines();
    }

    std::unique_ptr<CSetupDialog> m_factory;
    std::size_t m_binaryMark = 0;
};

// ---------------------------------------------------------------- a plain open and OK

// Spin edits that choose which item the page shows, and so change nothing themselves.
const std::set<std::pair<int, int>> kSelectorSpins = {{127, 1037}, {203, 1258}};
// Spin edits whose change recomputes the gain table from the value typed (gain entry 1, and on
// the AD9826 page the PGAs that move with it): a step there rewrites what the camera held by
// design, whatever the page showed.
const std::set<std::pair<int, int>> kTableSpins = {
    {131, 1451}, {273, 1451}, {273, 1263}, {273, 1264}, {273, 1265}};

// Every model the simulator stands in for, every sheet: a sheet whose pages the camera does not
// answer opens empty, and its OK sends nothing either.
class DefaultCameraTest : public UnchangedTest,
                          public ::testing::WithParamInterface<std::tuple<std::string, Which>> {
protected:
    // The parameter's model as the simulator makes it and its sheet opened; what the camera
    // holds before.
    CSetupDialog* OpenSheet(std::map<std::string, std::string>& before) {
        const auto& [model, which] = GetParam();
        m_services.documents.hasDocument = 1;
        m_services.settings.partNumberFlag = 1;
        MakeModel(model);
        before = camsim::Holdings(*m_camera);
        ClearLines();
        return OpenDialog(which);
    }
    // OK ends the dialog without a box and the camera holds what it held.
    void OkLeavesTheCameraAsItWas(CSetupDialog& dialog,
                                  const std::map<std::string, std::string>& before) {
        ClearLines();
        dialog.OkButton()->click();
        EXPECT_FALSE(dialog.isVisible())
            << ::testing::PrintToString(m_boxes.Texts()) << ::testing::PrintToString(Settings());
        EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
        std::unique_ptr<camsim::TextCamera> fresh;
        if (m_text != nullptr) fresh = std::make_unique<camsim::TextCamera>(m_text->Type());
        EXPECT_EQ(camsim::HoldingChanges(before, camsim::Holdings(*m_camera), fresh.get()),
                  std::vector<std::string>{})
            << "sent " << ::testing::PrintToString(Settings());
    }
};

TEST_P(DefaultCameraTest, OpenAndOkChangesNothing) {
    std::map<std::string, std::string> before;
    CSetupDialog* dialog = OpenSheet(before);
    ASSERT_NE(dialog, nullptr);
    VisitEveryPage(*dialog);
    OkLeavesTheCameraAsItWas(*dialog, before);
}

// A point on a check box's or radio button's mark, which takes a click whatever the width of
// the button beyond its text.
QPoint OnIndicator(QWidget* button) { return QPoint(4, button->height() / 2); }

// Combo boxes whose choice loads a value of its own into other fields (the gain chosen loads
// its gain table entry into the VGA gain register): a choice there rewrites by design.
const std::set<std::pair<int, int>> kLoadingCombos = {{131, 1412}};

// Every control a user can change, changed with the keys or the mouse and back: each spin edit
// one step and back, each combo box to another item and back, each check box twice, each radio
// button group to another button and back, and each text field typed into and erased. Each page
// then holds, and on OK writes, the value it shows. A page whose control shows anything but what
// the camera answered (a reply outside its range, clamped; a value off its steps; a choice the
// list does not hold) changes the camera. A page with a selector (the item it shows) is worked
// through for every item.
void ChangeEveryControlAndBack(CSetupDialog& dialog, int& changed) {
    CSetupSheet& sheet = *dialog.Sheet();
    for (int i = 0; i < sheet.count(); ++i) {
        sheet.setCurrentIndex(i);
        auto* page = dynamic_cast<CSetupPage*>(sheet.widget(i));
        if (page == nullptr) continue;
        auto usable = [](QWidget* w) { return w->isVisible() && w->isEnabled(); };
        CSpinEdit* selector = nullptr;
        std::vector<CSpinEdit*> spins;
        std::vector<QWidget*> others;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            const std::pair<int, int> key{page->TemplateId(), child->objectName().toInt()};
            if (auto* spin = dynamic_cast<CSpinEdit*>(child)) {
                if (kSelectorSpins.count(key) != 0) selector = spin;
                // A held value outside the range cannot be stepped to and back (a step goes
                // into the range); a plain OK writes it back.
                else if (kTableSpins.count(key) == 0 && usable(spin) &&
                         spin->IsEnabledFlag() != 0 && !spin->IsHeldOutside())
                    spins.push_back(spin);
            } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
                if (kLoadingCombos.count(key) == 0 && usable(combo) && combo->count() > 1 &&
                    combo->currentIndex() >= 0)
                    others.push_back(combo);
            } else if (qobject_cast<QCheckBox*>(child) != nullptr ||
                       qobject_cast<QRadioButton*>(child) != nullptr) {
                if (usable(child)) others.push_back(child);
            } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
                // The in-place edits of the spin edits are theirs.
                if (dynamic_cast<CSpinEdit*>(edit->parentWidget()) == nullptr && usable(edit) &&
                    !edit->isReadOnly())
                    others.push_back(edit);
            }
        }
        for (;;) {
            for (CSpinEdit* spin : spins) {
                // Within the range: a step past its end is refused with a box.
                double low = 0.0, high = 0.0;
                spin->GetRange(low, high);
                const double value = spin->GetValue();
                if (value >= high && value <= low) continue;  // one value only
                const bool up = value < high;
                spin->setFocus();
                QTest::keyClick(spin, up ? Qt::Key_Up : Qt::Key_Down);
                QTest::keyClick(spin, up ? Qt::Key_Down : Qt::Key_Up);
                ++changed;
            }
            if (selector == nullptr || !selector->isEnabled()) break;
            double low = 0.0, high = 0.0;
            selector->GetRange(low, high);
            if (selector->GetValue() >= high) break;
            selector->setFocus();
            QTest::keyClick(selector, Qt::Key_Up);
        }
        for (QWidget* w : others) {
            if (!w->isVisible() || !w->isEnabled()) continue;  // an earlier change greyed it
            w->setFocus();
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const bool down = combo->currentIndex() + 1 < combo->count();
                QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
                QTest::keyClick(combo, down ? Qt::Key_Up : Qt::Key_Down);
            } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                QTest::mouseClick(check, Qt::LeftButton, {}, OnIndicator(check));
                QTest::mouseClick(check, Qt::LeftButton, {}, OnIndicator(check));
            } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                if (radio->isChecked()) continue;  // the group's other buttons come here
                // A group that names no option (the camera's value is none of its buttons), or
                // whose checked button is greyed, cannot be clicked back to that.
                if (radio->group() != nullptr && (radio->group()->checkedButton() == nullptr ||
                                                  !radio->group()->checkedButton()->isEnabled()))
                    continue;
                // The buttons checked now (of every group on the page), clicked back after.
                std::vector<QRadioButton*> checked;
                for (QRadioButton* other : page->findChildren<QRadioButton*>())
                    if (other->isChecked()) checked.push_back(other);
                QTest::mouseClick(radio, Qt::LeftButton, {}, OnIndicator(radio));
                for (QRadioButton* other : checked)
                    if (!other->isChecked() && other->isEnabled())
                        QTest::mouseClick(other, Qt::LeftButton, {}, OnIndicator(other));
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // A character typed and erased (a text at its limit takes none).
                const QString text = edit->text();
                edit->end(false);
                QTest::keyClicks(edit, "1");
                if (edit->text() != text) QTest::keyClick(edit, Qt::Key_Backspace);
            }
            ++changed;
        }
    }
}

// The same sheets: every value a page shows at open is the value the camera answered, as every
// control changed and back, and OK, leaves the camera as it was.
TEST_P(DefaultCameraTest, EveryValueShownIsTheCamerasAnswer) {
    std::map<std::string, std::string> before;
    CSetupDialog* dialog = OpenSheet(before);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    int changed = 0;
    ChangeEveryControlAndBack(*dialog, changed);
    SCOPED_TRACE(std::to_string(changed) + " controls changed and back");
    OkLeavesTheCameraAsItWas(*dialog, before);
}

INSTANTIATE_TEST_SUITE_P(Models, DefaultCameraTest,
                         ::testing::Combine(::testing::ValuesIn(camsim::EveryModelAndProtocol()),
                                            ::testing::Values(Which::CameraSetup, Which::Factory1,
                                                              Which::Factory2, Which::Factory3)),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::get<0>(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name + NameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------- what a command carries

// A binary-record camera's DAC command carries a whole number: "Offset Voltage" takes whole
// volts there, refuses a fraction with a message that says so and nothing sent, and what it sends
// is what the camera keeps and the page shows again.
class WholeVoltsTest : public UnchangedTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WholeVoltsTest, BinaryCameraOffsetVoltagesAreWholeVolts) {
    {
        MakeModel(GetParam());
        CSetupDialog* dialog = OpenDialog(Which::Factory2);
        ASSERT_NE(dialog, nullptr);
        CSetupPage* page = dialog->Sheet()->Page(CFCamSetupPSheet::PAGE_DAC_VOL);
        ASSERT_NE(page, nullptr);
        dialog->Sheet()->setCurrentWidget(page);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* number = page->Control<CSpinEdit>(CFCamSetupPPDacVol::IDC_DAC_NO);
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Up);
        QTest::keyClick(number, Qt::Key_Up);
        ASSERT_EQ(number->GetValue(), 3.0);
        auto* channel = page->Control<CSpinEdit>(CFCamSetupPPDacVol::kChannelIds[0]);
        ASSERT_TRUE(channel->isEnabled());
        EXPECT_EQ(channel->GetValueText(), "2");
        QTest::mouseClick(channel, Qt::LeftButton, {}, channel->TextRect().center());
        ASSERT_TRUE(channel->IsEditOpen());
        channel->GetEdit()->selectAll();
        QTest::keyClicks(channel->GetEdit(), "2.50");
        ClearLines();
        m_boxes.Clear();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // 2.50 lies inside the range: the message names what the command carries.
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<std::string>{"the camera's DAC command carries whole volts only"});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Settings(), std::vector<std::string>{});
        QTest::mouseClick(channel, Qt::LeftButton, {}, channel->TextRect().center());
        ASSERT_TRUE(channel->IsEditOpen());
        channel->GetEdit()->selectAll();
        QTest::keyClicks(channel->GetEdit(), "3");
        QTest::keyClick(channel->GetEdit(), Qt::Key_Return);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        camsim::BinaryCamera* binary = camsim::FindBinaryCamera(*m_camera);
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(binary->Stored(30, {3, 1}).at(0), 3);
        // Opened again, the page shows what the camera keeps.
        m_factory.reset();
        dialog = OpenDialog(Which::Factory2);
        ASSERT_NE(dialog, nullptr);
        page = dialog->Sheet()->Page(CFCamSetupPSheet::PAGE_DAC_VOL);
        ASSERT_NE(page, nullptr);
        page->Control<CSpinEdit>(CFCamSetupPPDacVol::IDC_DAC_NO)->SetValue(3);
        static_cast<CFCamSetupPPDacVol*>(page)->ShowDac();
        EXPECT_EQ(page->Control<CSpinEdit>(CFCamSetupPPDacVol::kChannelIds[0])->GetValueText(),
                  "3");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, WholeVoltsTest,
                         ::testing::Values("K21683 bin20006", "K21327 bin20007"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// ---------------------------------------------------------------- camera texts

TEST_F(UnchangedTest, LongCameraTextIsShownWholeAndNotWritten) {
    MakeModel("K20946");
    m_text->SetState("CIF:DLN", "DLN/ABCDEFGHIJKLMNOPQRST");
    CSetupDialog* dialog = OpenDialog(Which::Factory1);
    ASSERT_NE(dialog, nullptr);
    auto* lot = dialog->Sheet()->Page(CFStdSetupPSheet::PAGE_INFO)->Control<QLineEdit>(1090);
    EXPECT_EQ(lot->text(), "ABCDEFGHIJKLMNOPQRST");
    ClearLines();
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    for (const std::string& l : Settings()) EXPECT_NE(l.rfind("CIF", 0), 0u) << l;
    EXPECT_EQ(m_text->State("CIF:DLN"), "DLN/ABCDEFGHIJKLMNOPQRST");
}

TEST_F(UnchangedTest, LongControllerVersionIsShownWholeAndNotWritten) {
    MakeModel("K3158");
    const std::string version = camsim::CoolingOf(*m_camera)->Parameters().version;
    ASSERT_GT(version.size(), 16u);  // the simulated controller's own version text
    CSetupDialog* dialog = OpenDialog(Which::Factory3);
    ASSERT_NE(dialog, nullptr);
    CSetupPage* info = dialog->Sheet()->Page(CFTmpSetupPSheet::PAGE_TEC_INFO);
    ASSERT_NE(info, nullptr);
    dialog->Sheet()->setCurrentWidget(info);
    EXPECT_EQ(info->Control<QLineEdit>(CFTmpSetupPPInfo::IDC_VERSION)->text().toStdString(),
              version);
    ClearLines();
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    for (const std::string& l : Settings()) EXPECT_NE(l.rfind("@TIF", 0), 0u) << l;
    EXPECT_EQ(camsim::CoolingOf(*m_camera)->Parameters().version, version);
}

// The limit holds what the user types: a long camera text can be shortened but never made
// longer, a text typed anew stops at 16 characters, and the reply separators are refused.
TEST_F(UnchangedTest, TypingIsHeldToTheLimit) {
    MakeModel("K20946");
    m_text->SetState("CIF:DLN", "DLN/ABCDEFGHIJKLMNOPQRST");
    CSetupDialog* dialog = OpenDialog(Which::Factory1);
    ASSERT_NE(dialog, nullptr);
    auto* lot = dialog->Sheet()->Page(CFStdSetupPSheet::PAGE_INFO)->Control<QLineEdit>(1090);
    lot->setFocus();
    lot->end(false);
    QTest::keyClicks(lot, "U");
    EXPECT_EQ(lot->text(), "ABCDEFGHIJKLMNOPQRST");
    QTest::keyClick(lot, Qt::Key_Backspace);
    EXPECT_EQ(lot->text(), "ABCDEFGHIJKLMNOPQRS");
    QTest::keyClicks(lot, "X");
    EXPECT_EQ(lot->text(), "ABCDEFGHIJKLMNOPQRS");
    lot->home(false);
    lot->cursorForward(true, 1);
    QTest::keyClicks(lot, "Z");  // changed in place, no longer
    EXPECT_EQ(lot->text(), "ZBCDEFGHIJKLMNOPQRS");
    lot->selectAll();
    QTest::keyClicks(lot, "L,O/T:1;2 3456789ABCDEFGHIJ");
    EXPECT_EQ(lot->text(), "LOT12 3456789ABC");
    ClearLines();
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    const auto settings = Settings();
    EXPECT_EQ(std::count(settings.begin(), settings.end(), "CIF:DLN/LOT12 3456789ABC"), 1);
}

// ---------------------------------------------------------------- binning the page cannot name

// An area sensor's page has no choice for an area code its one-entry list does not name: the
// value is the camera's, not the user's, and an unrelated change goes through.
TEST_F(UnchangedTest, UnnamedAreaCodeDoesNotBlockAnUnrelatedChange) {
    m_services.documents.hasDocument = 1;
    m_services.settings.scanningMode = 2;
    MakeModel("K20946");
    m_text->SetState("BPF", "AB/4X");
    ASSERT_TRUE(Open());
    CSetupPage* binning = Sheet().Page(CUserSetupPSheet::PAGE_BINNING);
    ASSERT_NE(binning, nullptr);
    ASSERT_EQ(Sheet().currentWidget(), binning);
    EXPECT_EQ(binning->Control<QComboBox>(CUserSetupPPPixel::IDC_AREA_COMBO)->currentIndex(), -1);
    ShowPage(CUserSetupPSheet::PAGE_LED);
    Sheet()
        .Page(CUserSetupPSheet::PAGE_LED)
        ->Control<QAbstractButton>(CUserSetupPPLEDOp::IDC_ON)
        ->click();
    ClearLines();
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(Settings(), std::vector<std::string>{"LED:ON"});
    EXPECT_EQ(m_text->State("BPF"), "AB/4X");
}

// ---------------------------------------------------------------- spin edits enable Apply

struct SpinPagesCase {
    const char* model;
    Which which;
};

class SpinEditApplyTest : public UnchangedTest,
                          public ::testing::WithParamInterface<SpinPagesCase> {
protected:
    // The usable spin edits of the page at `index` of a freshly opened dialog's sheet.
    std::vector<CSpinEdit*> SpinsOfPage(CSetupDialog& dialog, int index) {
        dialog.Sheet()->setCurrentIndex(index);
        auto* page = dynamic_cast<CSpinEditPage*>(dialog.Sheet()->widget(index));
        std::vector<CSpinEdit*> out;
        if (page == nullptr) return out;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            auto* spin = dynamic_cast<CSpinEdit*>(child);
            if (spin == nullptr) continue;
            if (kSelectorSpins.count({page->TemplateId(), spin->objectName().toInt()}) != 0)
                continue;
            out.push_back(spin->isVisible() && spin->isEnabled() && spin->IsEnabledFlag() != 0
                              ? spin
                              : nullptr);
        }
        return out;
    }
};

// Each spin edit is changed on a dialog of its own, so that no earlier change can have enabled
// Apply for it.
TEST_P(SpinEditApplyTest, EveryChangedSpinEditEnablesApply) {
    const SpinPagesCase& c = GetParam();
    m_services.documents.hasDocument = 1;
    MakeModel(c.model);
    CSetupDialog* dialog = OpenDialog(c.which);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::pair<int, std::size_t>> spins;  // page index, spin index
    for (int i = 0; i < dialog->Sheet()->count(); ++i) {
        const auto all = SpinsOfPage(*dialog, i);
        for (std::size_t k = 0; k < all.size(); ++k)
            if (all[k] != nullptr) spins.emplace_back(i, k);
    }
    ASSERT_FALSE(spins.empty());
    int changed = 0;
    for (const auto& [index, k] : spins) {
        m_dialog.reset();
        m_factory.reset();
        dialog = OpenDialog(c.which);
        ASSERT_NE(dialog, nullptr);
        CSpinEdit* spin = SpinsOfPage(*dialog, index).at(k);
        ASSERT_NE(spin, nullptr);
        const std::string where = dialog->Sheet()->tabText(index).toStdString() + " spin " +
                                  spin->objectName().toStdString();
        ASSERT_FALSE(dialog->ApplyButton()->isEnabled()) << where;
        const double before = spin->GetValue();
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        if (spin->GetValue() == before) QTest::keyClick(spin, Qt::Key_Down);
        if (spin->GetValue() == before) continue;  // a range of one value: nothing to change
        ++changed;
        EXPECT_TRUE(dialog->ApplyButton()->isEnabled()) << where;
    }
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, SpinEditApplyTest,
                         ::testing::Values(SpinPagesCase{"K20946", Which::CameraSetup},
                                           SpinPagesCase{"K51517", Which::CameraSetup},
                                           SpinPagesCase{"K20946", Which::Factory2},
                                           SpinPagesCase{"K51517", Which::Factory2},
                                           SpinPagesCase{"K21684", Which::Factory2},
                                           SpinPagesCase{"K3158", Which::Factory3},
                                           SpinPagesCase{"K22031", Which::Factory3},
                                           SpinPagesCase{"K51517", Which::Factory3}),
                         [](const auto& info) {
                             return std::string(info.param.model) + NameOf(info.param.which);
                         });

// ---------------------------------------------------------------- a refused typed value

class RefusedValueTest : public UnchangedTest {
protected:
    // Camera Setup on the Pulse Out page of a camera whose delay goes up to 255, the dialog
    // active; the delay spin edit.
    CSpinEdit* OpenOnDelay() {
        MakeModel("K20946");
        m_text->SetState("EPM", "E,P,5,6,S");
        EXPECT_TRUE(Open());
        if (Sheet().Page(CUserSetupPSheet::PAGE_PULSE_OUT) == nullptr) {
            ADD_FAILURE() << ::testing::PrintToString(Captions());
            return nullptr;
        }
        ShowPage(CUserSetupPSheet::PAGE_PULSE_OUT);
        m_dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return Sheet()
            .Page(CUserSetupPSheet::PAGE_PULSE_OUT)
            ->Control<CSpinEdit>(CUserSetupPPPulse::IDC_DELAY);
    }
    // Clicks into the delay's text and types a value above its range, leaving the in-place
    // edit open; the camera's lines and the boxes so far cleared. The delay spin edit.
    CSpinEdit* TypeTooLargeDelay() {
        CSpinEdit* spin = OpenOnDelay();
        if (spin == nullptr) return nullptr;
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        EXPECT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), "99999");
        ClearLines();
        m_boxes.Clear();
        return spin;
    }
    // After the refusal: the dialog open on the refused field, nothing sent; then the next OK
    // sends the value the field shows.
    void ExpectRefusalStoppedTheOk(CSpinEdit* delay) {
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"an input range is from 0 to 255"});
        EXPECT_FALSE(Ended());
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), delay);
        EXPECT_EQ(Settings(), std::vector<std::string>{});
        EXPECT_EQ(delay->GetValue(), 5.0);
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_TRUE(Ended());
        EXPECT_EQ(Settings("EPM"), std::vector<std::string>{"EPM:E,P,5,6,S"});
    }
};

TEST_F(RefusedValueTest, StopsTheOkClickedWithTheMouse) {
    CSpinEdit* delay = TypeTooLargeDelay();
    ASSERT_NE(delay, nullptr);
    // The click moves the focus to OK, which ends the edit and refuses the value first.
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ExpectRefusalStoppedTheOk(delay);
}

// A refusal is reported once, when the typing ends: after Tab has ended it with the message, the
// OK pressed with the keys sends the value the field shows.
TEST_F(RefusedValueTest, AfterItsMessageTheOkPressedWithTheKeysSendsTheValueShown) {
    CSpinEdit* delay = TypeTooLargeDelay();
    ASSERT_NE(delay, nullptr);
    QTest::keyClick(delay->GetEdit(), Qt::Key_Tab);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"an input range is from 0 to 255"});
    EXPECT_EQ(Settings(), std::vector<std::string>{});
    EXPECT_EQ(delay->GetValue(), 5.0);
    Ok()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Ok(), Qt::Key_Space);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(Settings("EPM"), std::vector<std::string>{"EPM:E,P,5,6,S"});
}

// A value set after the refusal stands in its place: the OK then goes through.
TEST_F(RefusedValueTest, ValueSetAfterTheRefusalIsSent) {
    CSpinEdit* delay = TypeTooLargeDelay();
    ASSERT_NE(delay, nullptr);
    QTest::keyClick(delay->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    QTest::keyClick(delay, Qt::Key_Up);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Settings("EPM"), std::vector<std::string>{"EPM:E,P,6,6,S"});
}

// ---------------------------------------------------------------- checked before anything is sent

// A page that takes its values in its own change handler (the clock page recomputes its
// frequencies from them) keeps the refusal all the same: the OK clicked with the mouse sends
// nothing, and only the OK after it sends the value the field shows.
class RefusedInChangeHandlerTest : public UnchangedTest,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedInChangeHandlerTest, RefusedVcfStopsTheOkClickedWithTheMouse) {
    MakeModel(GetParam());
    CSetupDialog* dialog = OpenDialog(Which::Factory2);
    ASSERT_NE(dialog, nullptr);
    VisitEveryPage(*dialog);
    CSetupPage* page = dialog->Sheet()->Page(CFCamSetupPSheet::PAGE_TEMP);
    ASSERT_NE(page, nullptr);
    dialog->Sheet()->setCurrentWidget(page);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* vcf = page->Control<CSpinEdit>(CFCamSetupPPTemp::IDC_VCF);
    ASSERT_NE(vcf, nullptr);
    ASSERT_EQ(vcf->GetValue(), 10.0);
    QTest::mouseClick(vcf, Qt::LeftButton, {}, vcf->TextRect().center());
    ASSERT_TRUE(vcf->IsEditOpen());
    QTest::keyClicks(vcf->GetEdit(), "5000");
    ClearLines();
    m_boxes.Clear();
    // The click moves the focus to OK, which ends the edit and refuses the value first.
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"an input range is from 1 to 1,023"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Settings(), std::vector<std::string>{});
    EXPECT_EQ(QApplication::focusWidget(), vcf);
    EXPECT_EQ(vcf->GetValue(), 10.0);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // The synthesizer's page writes its clock divider with the same command first.
    const auto lines = Settings("VCF");
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l, "VCF:10");
}

INSTANTIATE_TEST_SUITE_P(Models, RefusedInChangeHandlerTest, ::testing::Values("K20946", "K22031"));

// A refused value ended by a click on a mode radio of the PID page: the message once, the click
// swallowed with it (the mode stays), and the next OK sends the values the page shows.
TEST_F(UnchangedTest, RefusedPidValueEndedByAModeClickIsReportedOnce) {
    MakeModel("K3158");
    CSetupDialog* dialog = OpenDialog(Which::Factory3);
    ASSERT_NE(dialog, nullptr);
    CSetupPage* page = dialog->Sheet()->Page(CFTmpSetupPSheet::PAGE_PID);
    ASSERT_NE(page, nullptr);
    dialog->Sheet()->setCurrentWidget(page);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* manual = page->Control<QAbstractButton>(CFTmpSetupPPPid::IDC_MANUAL);
    QTest::mouseClick(manual, Qt::LeftButton);
    ASSERT_TRUE(manual->isChecked());
    auto* p = page->Control<CSpinEdit>(CFTmpSetupPPPid::IDC_P);
    ASSERT_TRUE(p->isEnabled());
    const double before = p->GetValue();
    QTest::mouseClick(p, Qt::LeftButton, {}, p->TextRect().center());
    ASSERT_TRUE(p->IsEditOpen());
    QTest::keyClicks(p->GetEdit(), "5000");
    ClearLines();
    m_boxes.Clear();
    QTest::mouseClick(manual, Qt::LeftButton);  // ends the edit with the refusal
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"an input range is from -1,000.00 to 1,000.00"});
    EXPECT_EQ(QApplication::focusWidget(), p);
    EXPECT_EQ(p->GetValue(), before);
    EXPECT_TRUE(manual->isChecked());
    EXPECT_EQ(Settings(), std::vector<std::string>{});
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(Settings(), std::vector<std::string>{});
}

// A range whose upper temperature lies below its lower one is refused before the pages written
// ahead of it in the pass send anything.
TEST_F(UnchangedTest, ReversedCoolingRangeSendsNothing) {
    MakeModel("K22031");
    CSetupDialog* dialog = OpenDialog(Which::Factory3);
    ASSERT_NE(dialog, nullptr);
    VisitEveryPage(*dialog);
    CSetupPage* range = dialog->Sheet()->Page(CFTmpSetupPSheet::PAGE_COOLING_RANGE);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(dialog->Sheet()->Page(CFTmpSetupPSheet::PAGE_TIME), nullptr);
    dialog->Sheet()->setCurrentWidget(range);
    range->Control<CSpinEdit>(CFTmpSetupPPTemp::IDC_UPPER)->SetValue(-40);
    range->Control<CSpinEdit>(CFTmpSetupPPTemp::IDC_LOWER)->SetValue(-20);
    ClearLines();
    m_boxes.Clear();
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Parameter Error"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Settings(), std::vector<std::string>{});
    // Corrected, the whole pass goes out.
    range->Control<CSpinEdit>(CFTmpSetupPPTemp::IDC_LOWER)->SetValue(-45);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Settings("CTP"), std::vector<std::string>{"CTP:-45,-40"});
    EXPECT_EQ(Settings("@TPR").size(), 1u);
}

}  // namespace
