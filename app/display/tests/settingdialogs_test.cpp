// The profile graph setting dialogs and the image setup dialog, shown without a modal loop and
// answered by the test services: X triple, units and ratios, range checks after committing open
// edits, the multi-line sheet with its pages and permissions, and the level settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "DialogService.h"
#include "GraphSettingDlg.h"
#include "GraphSetupDialog.h"
#include "ImageSettingDlg.h"
#include "PageKeys.h"
#include "SpinEdit.h"
#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"
#include "device_fixture.h"

namespace {

// A document whose bit depth the test sets.
class TestDoc : public CVornAPLDoc {
public:
    // Writes the depth straight into the document's format and does nothing else. The 12-bit test
    // calls it before building the dialog, because it asks GetBits right after construction.
    void SetBits(int bits) { CVornAPLDocTestAccess::Format(*this).bitsPerPixel = bits; }
};

// Controls are found by object name, which is the dialog id written in decimal, so id 1306 looks
// for a child named "1306" at any depth. The class must match as well. A miss fails the test with
// the id in the message, and the null pointer goes back to the caller.
template <class T>
T* Find(QWidget& dialog, int id) {
    T* widget = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(nullptr, widget) << id;
    return widget;
}

CSpinEdit* Spin(QWidget& dialog, int id) { return Find<CSpinEdit>(dialog, id); }

// Types text into a spin edit and leaves the edit open.
void TypeOpen(CSpinEdit* spin, const QString& text) {
    // The first character goes to the spin edit itself, which opens its inner edit; the rest is
    // typed into that edit. "70000" is sent as "7" and then "0000". No Enter follows, so the value
    // stays uncommitted until the dialog's OK handling picks it up. The text must not be empty,
    // since its first character is read unconditionally.
    QTest::keyClick(spin, text.at(0).toLatin1());
    QTest::keyClicks(spin->GetEdit(), text.mid(1));
}

// Searching by the common base class lets one helper press push buttons, radio buttons and check
// boxes. QAbstractButton::click does nothing on a disabled button, so a control has to be enabled
// first for the press to count.
void Click(QWidget& dialog, int id) { Find<QAbstractButton>(dialog, id)->click(); }

void ChooseUnit(QWidget& dialog, int comboId, int index) {
    auto* combo = Find<QComboBox>(dialog, comboId);
    combo->setCurrentIndex(index);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is raised
    // by hand to give the dialog what a real selection would.
    emit combo->activated(index);
}

// Gives each test a device, a current document and a dialog service that runs the test's handler
// in place of a modal loop. A test fills a record, builds the dialog on it, sets the handler and
// then calls DoModal; the handler works the controls and returns the dialog's result.
class SettingDialogTest : public DeviceTest {
protected:
    SettingDialogTest() {
        // The device has to exist before a test body runs, because the dialogs are constructed
        // with a reference to it.
        m_device = std::make_unique<CVornDevice>();
        m_app.documents.currentDocument = &m_doc;
        m_app.documents.hasDocument = 1;
    }
    CTestDialogService m_dialogs;
    // Declared after m_dialogs because members are destroyed in reverse order: the scope ends
    // while the service it points to is still alive.
    CScopedDialogService m_dialogScope{&m_dialogs};
    TestDoc m_doc;
};

// ============================================================================ dialog 174

TEST_F(SettingDialogTest, SingleLineXTripleAndMillivoltRatio) {
    // The record keeps the ratio in mV per ADU while the dialog shows uV per ADU, so 0.002 appears
    // as 2.00 and has to come back as 0.002 on OK.
    tagGRAPH_SETTING_INFO info;
    info.xMode = 2;
    info.xStart = 1.0;
    info.xEnd = 5.0;
    info.xRatio = 0.5;
    info.yUnitId = 1;
    info.yRatio = 0.002;  // mV per ADU
    info.yUnitText = "mV";
    info.autoScaleY = 0;
    info.minimumY = 2.0;   // raw 1000 ADU
    info.maximumY = 20.0;  // raw 10000 ADU
    info.maximumX = 10.0;
    CGraphSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([](QDialog& d) {
        EXPECT_EQ("Single Line Profile Setup", d.windowTitle().toStdString());
        auto& dlg = static_cast<CGraphSettingDlg&>(d);
        EXPECT_EQ(2, dlg.Editor().GetXMode());
        EXPECT_EQ("2.00", Spin(d, 1306)->FormatText(true));
        EXPECT_EQ("uV/ADU", Find<QLabel>(d, 1307)->text().toStdString());
        auto* combo = Find<QComboBox>(d, 1305);
        EXPECT_EQ(3, combo->count());
        EXPECT_EQ("Electron Numbers (e-)", combo->itemText(2).toStdString());

        // "End Value" makes the end derived.
        Click(d, 1318);
        // Mode 1 derives the end from the other two values, so the field for the end is locked
        // while start and ratio stay open to input.
        EXPECT_EQ(1, dlg.Editor().GetXMode());
        EXPECT_FALSE(Spin(d, 1310)->isEnabled());
        EXPECT_TRUE(Spin(d, 1311)->isEnabled());
        EXPECT_TRUE(Spin(d, 1312)->isEnabled());

        // Raising the ratio rescales the Y range from the raw ADU values.
        Spin(d, 1306)->SetValue(4.0);
        // NotifyOwner makes the dialog act on the value just set. The limits are recomputed from
        // raw ADU: 4 uV is 0.004 mV, so 1000 ADU becomes 4.0 and 10000 ADU becomes 40.0.
        Spin(d, 1306)->NotifyOwner();
        EXPECT_DOUBLE_EQ(4.0, Spin(d, 1315)->GetValue());
        EXPECT_DOUBLE_EQ(40.0, Spin(d, 1316)->GetValue());
        // Returning to 2.0 checks that rescaling is reversible: the record must end with the ratio
        // 0.002 and the minimum 2.0 it began with.
        Spin(d, 1306)->SetValue(2.0);
        Spin(d, 1306)->NotifyOwner();
        dlg.OnOK();
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(1, info.xMode);
    EXPECT_DOUBLE_EQ(0.002, info.yRatio);
    EXPECT_EQ(1, info.yUnitId);
    EXPECT_EQ("mV", info.yUnitText);
    EXPECT_DOUBLE_EQ(2.0, info.minimumY);
}

// Choosing ADU divides the limits by the old ratio: 2.0 / 0.002 = 1000 and 20.0 / 0.002 = 10000.
// The ratio becomes 1 and is locked, its unit label is emptied, and OK stores the raw limits
// together with the new unit.
TEST_F(SettingDialogTest, SingleLineSwitchToAduShowsTheRawRange) {
    tagGRAPH_SETTING_INFO info;
    info.yUnitId = 1;
    info.yRatio = 0.002;
    info.yUnitText = "mV";
    info.minimumY = 2.0;
    info.maximumY = 20.0;
    info.maximumX = 1.0;
    CGraphSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([](QDialog& d) {
        ChooseUnit(d, 1305, 0);
        EXPECT_EQ("1.00", Spin(d, 1306)->FormatText(true));
        EXPECT_FALSE(Spin(d, 1306)->isEnabled());
        EXPECT_EQ("1000", Spin(d, 1315)->FormatText(true));
        EXPECT_EQ("10000", Spin(d, 1316)->FormatText(true));
        EXPECT_EQ("", Find<QLabel>(d, 1307)->text().toStdString());
        static_cast<CGraphSettingDlg&>(d).OnOK();
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(0, info.yUnitId);
    EXPECT_EQ("ADU", info.yUnitText);
    EXPECT_EQ(1.0, info.yRatio);
    EXPECT_EQ(1000.0, info.minimumY);
}

// The typed 10 lies below the minimum of 50, but the stored maximum of 100 does not. The message
// can appear only if OnOK commits the open edit before it compares the limits.
TEST_F(SettingDialogTest, SingleLineRangeCheckSeesTheTypedValue) {
    tagGRAPH_SETTING_INFO info;
    info.autoScaleX = 0;
    info.minimumX = 50.0;
    info.maximumX = 100.0;
    info.maximumY = 1.0;
    info.maximumMark = 1;
    m_app.settings.scanningMode = 2;
    CGraphSettingDlg dialog(&info, *m_device);
    // The copy is taken after the dialog is constructed and before it runs, so the final
    // comparison covers just what happens while it is shown.
    const tagGRAPH_SETTING_INFO before = info;
    m_dialogs.SetHandler([this](QDialog& d) {
        EXPECT_TRUE(Find<QCheckBox>(d, 1308)->isHidden());  // area scanning hides the marks
        TypeOpen(Spin(d, 1314), "10");  // maximum below the minimum, still in the edit
        static_cast<CGraphSettingDlg&>(d).OnOK();
        // A refused OK must leave the dialog open and unaccepted; the handler then leaves through
        // Cancel, and the record must keep its maximum of 100.
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        EXPECT_EQ(std::vector<std::string>{"X axial value is abnormal."}, m_boxes.Texts());
        EXPECT_EQ(static_cast<unsigned>(MB_ICONEXCLAMATION),
                  m_boxes.Boxes().at(0).type & MB_ICONMASK);
        Click(d, 2);
        return d.result();
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(before.maximumX, info.maximumX);
    EXPECT_EQ(before.xMode, info.xMode);
}

TEST_F(SettingDialogTest, ElectronRatioComesFromTheCamerasSystemGain) {
    // The camera is made and connected before the dialog is built, since the ratio for electrons
    // is read from it. The gain of 1.25 is shown and stored without the factor of 1000 used for
    // millivolts, and the raw maximum of 100 becomes 100 * 1.25 = 125.
    MakeCamera({{"model", "K21683"}});
    Connect(0x20006);
    tagGRAPH_SETTING_INFO info;
    info.maximumX = 1.0;
    info.maximumY = 100.0;
    info.autoScaleY = 0;
    CGraphSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([](QDialog& d) {
        ChooseUnit(d, 1305, 2);
        EXPECT_EQ("1.25", Spin(d, 1306)->FormatText(true));
        EXPECT_EQ("e-/ADU", Find<QLabel>(d, 1307)->text().toStdString());
        EXPECT_DOUBLE_EQ(125.0, Spin(d, 1316)->GetValue());
        static_cast<CGraphSettingDlg&>(d).OnOK();
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(2, info.yUnitId);
    EXPECT_EQ("e-", info.yUnitText);
    EXPECT_DOUBLE_EQ(1.25, info.yRatio);
}

// ============================================================================ dialog 212

TEST_F(SettingDialogTest, MultiYRangeErrorsNameTheAxesOfItsType) {
    tagGRAPH_SETUP_INFO info;
    info.graphType = GRAPH_MULTI_Y;
    info.autoScaleFirst = 0;
    info.autoScaleSecond = 0;
    info.maximumFirst = 10.0;
    info.maximumSecond = 10.0;
    CGraphSetupDialog dialog(&info, *m_device);
    ASSERT_TRUE(dialog.Created());
    m_dialogs.SetHandler([this](QDialog& d) {
        EXPECT_EQ("Multi Line Profile Setup ", d.windowTitle().toStdString());
        auto* sheet = Find<QTabWidget>(d, 300);
        EXPECT_EQ(2, sheet->count());
        EXPECT_EQ("Y-Axis", Find<QGroupBox>(d, 1397)->title().toStdString());
        EXPECT_EQ("Z-Axis", Find<QGroupBox>(d, 1398)->title().toStdString());
        EXPECT_TRUE(Find<QPushButton>(d, 12321)->isHidden());
        auto& dlg = static_cast<CGraphSetupDialog&>(d);
        // A minimum of 20 over a maximum of 10 breaks the first axis. It must go back to 0 before
        // the second axis is tried, so that the second OK gets past the first check and names Z
        // instead of Y.
        Spin(d, 1313)->SetValue(20.0);
        dlg.OnOK();
        Spin(d, 1313)->SetValue(0.0);
        Spin(d, 1315)->SetValue(20.0);
        dlg.OnOK();
        EXPECT_EQ(
            (std::vector<std::string>{"Y axial value is abnormal.", "Z axial value is abnormal."}),
            m_boxes.Texts());
        Click(d, 2);
        return d.result();
    });
    // The sheet returns 135 after Cancel here and after OK in the next test, so this value does
    // not tell the two apart. The unchanged limits of the record show that nothing was applied.
    EXPECT_EQ(135, dialog.DoModal());
    EXPECT_EQ(10.0, info.maximumSecond);
    EXPECT_EQ(0.0, info.minimumSecond);
}

TEST_F(SettingDialogTest, MultiLineSetupWritesTheDocumentAndTheRecord) {
    m_doc.SetImageSize(1, 1);  // one point: the ratio is end - start
    // Mode 2 derives the ratio, so the 9.0 passed here is replaced: with one point it is 7.0 - 3.0
    // = 4.0, the value the dialog shows and the document still holds after OK.
    ASSERT_EQ(1, m_doc.SetXAxisScale(GRAPH_MULTI_LINE, 2, 3.0, 7.0, 9.0, "nm", 0));
    tagGRAPH_SETUP_INFO info;
    info.graphType = GRAPH_MULTI_LINE;
    CGraphSetupDialog dialog(&info, *m_device);
    ASSERT_TRUE(dialog.Created());
    m_dialogs.SetHandler([](QDialog& d) {
        EXPECT_DOUBLE_EQ(4.0, Spin(d, 1312)->GetValue());
        Find<QCheckBox>(d, 1127)->click();  // Y auto scale off
        Spin(d, 1316)->SetValue(500.0);
        // Calculation: clearing the only calculation turns the other on.
        auto* line = Find<QCheckBox>(d, 1344);
        EXPECT_TRUE(line->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, 1348)->isEnabled());
        // Clearing 1344 turns 1345 on, because one of the two calculations must stay selected. The
        // mark boxes follow: 1346 is locked and 1348, locked until now, can be clicked. Clicking
        // 1348 before this step would have no effect.
        line->click();
        EXPECT_TRUE(Find<QCheckBox>(d, 1345)->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, 1346)->isEnabled());
        Find<QCheckBox>(d, 1348)->click();
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(135, dialog.DoModal());
    // OK writes to two places: the Y scale goes into the record, while the X scale, the
    // calculation choice and the marks go into the document.
    EXPECT_EQ(0, info.autoScaleSecond);
    EXPECT_EQ(500.0, info.maximumSecond);
    int mode = -1;
    double start = 0, end = 0, ratio = 0;
    std::string unit;
    m_doc.GetXAxisScale(GRAPH_MULTI_LINE, &mode, &start, &end, &ratio, &unit);
    EXPECT_EQ(2, mode);
    EXPECT_DOUBLE_EQ(4.0, ratio);
    EXPECT_EQ("nm", unit);
    // Starting at -1, which is neither flag value, shows that the getters really filled the
    // variables in.
    int lineFlag = -1, pixelFlag = -1, maxFlag = -1, minFlag = -1;
    m_doc.GetGraphCalculation(GRAPH_MULTI_LINE, &lineFlag, &pixelFlag);
    EXPECT_EQ(0, lineFlag);
    EXPECT_EQ(1, pixelFlag);
    m_doc.GetGraphMarks(GRAPH_MULTI_LINE, 1, &maxFlag, &minFlag);
    EXPECT_EQ(1, maxFlag);
}

TEST_F(SettingDialogTest, RefusedPagesAreNotAppliedAndNoDocumentMeansNoDialog) {
    // Permission is lowered before the sheet is built, and the scale page shows the refusal by its
    // forbidden cursor.
    m_app.settings.permission = 0;
    tagGRAPH_SETUP_INFO info;
    info.graphType = GRAPH_MULTI_X;
    CGraphSetupDialog dialog(&info, *m_device);
    ASSERT_TRUE(dialog.Created());
    EXPECT_EQ(Qt::ForbiddenCursor, dialog.Sheet()->m_scale->cursor().shape());
    m_dialogs.SetHandler([](QDialog& d) {
        // setText changes a field from code even when the user could not edit it, so the page does
        // hold a new unit when OK is pressed. The document must still not receive it.
        Find<QLineEdit>(d, 1132)->setText("changed");
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(135, dialog.DoModal());
    std::string unit;
    // The getter takes null for outputs the caller does not want; here just the unit matters.
    m_doc.GetXAxisScale(GRAPH_MULTI_X, nullptr, nullptr, nullptr, nullptr, &unit);
    EXPECT_NE("changed", unit);

    // Clearing the pointer is enough to refuse the dialog, although hasDocument is still 1.
    // Created is then false, DoModal returns -1 and one message is shown, which is why the other
    // tests assert Created first.
    m_app.documents.currentDocument = nullptr;
    CGraphSetupDialog none(&info, *m_device);
    EXPECT_FALSE(none.Created());
    EXPECT_EQ(-1, none.DoModal());
    EXPECT_EQ(std::vector<std::string>{"I can't use this setting dialog."}, m_boxes.Texts());
}

// Ctrl+Tab and its siblings turn the sheet's page from a field of a page (the spin edit's
// typing open too), round the ends; Esc on the tab bar closes the dialog at once.
TEST_F(SettingDialogTest, GraphSetupPagesTurnByCtrlTabFromAField) {
    tagGRAPH_SETUP_INFO info;
    info.graphType = GRAPH_MULTI_LINE;
    CGraphSetupDialog dialog(&info, *m_device);
    ASSERT_TRUE(dialog.Created());
    std::vector<int> turned;
    bool closedByEsc = false;
    m_dialogs.SetHandler([&](QDialog& d) {
        d.activateWindow();
        // The key presses below go to QApplication::focusWidget, which needs an active window to
        // report a widget.
        QApplication::setActiveWindow(&d);
        auto* sheet = Find<QTabWidget>(d, 300);
        sheet->setCurrentIndex(0);
        CSpinEdit* field = Spin(d, 1312);
        field->setFocus(Qt::TabFocusReason);
        // The target is looked up anew for each press because turning the page moves the focus.
        // The page reached is recorded and the whole sequence is compared after the dialog closes.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
            turned.push_back(sheet->currentIndex());
        };
        // With two pages the six presses give 1, 0, 1, 0, 1, 0. The second PageDown wraps from the
        // last page to the first, and PageUp wraps the other way. Shift+Tab is sent both as Tab
        // with Shift and as Backtab, the form in which Qt usually delivers it.
        press(Qt::Key_Tab, Qt::ControlModifier);
        press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        press(Qt::Key_PageDown, Qt::ControlModifier);
        press(Qt::Key_PageDown, Qt::ControlModifier);
        press(Qt::Key_PageUp, Qt::ControlModifier);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        sheet->setCurrentIndex(0);
        // A click inside the text area opens the inner edit, so the next Ctrl+Tab is pressed while
        // typing is in progress and must still turn the page, adding the final 1.
        QTest::mouseClick(field, Qt::LeftButton, {}, field->TextRect().center());
        EXPECT_TRUE(field->IsEditOpen());
        press(Qt::Key_Tab, Qt::ControlModifier);
        sheet->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->tabBar(), Qt::Key_Escape);
        closedByEsc = !d.isVisible();
        // If Esc did not close the dialog, Cancel does, so the handler ends normally and the
        // failure shows up in closedByEsc.
        if (d.isVisible()) Click(d, 2);
        return d.result();
    });
    EXPECT_EQ(135, dialog.DoModal());
    EXPECT_EQ(turned, (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(closedByEsc);
}

// The page keys from every control of the graph setup dialog, its OK and Cancel included: each
// key turns the page round the ends; from a page's control the focus goes on to the new page,
// from the tab bar or a button it stays where it was.
TEST_F(SettingDialogTest, GraphSetupPagesTurnFromEveryControl) {
    tagGRAPH_SETUP_INFO info;
    info.graphType = GRAPH_MULTI_LINE;
    CGraphSetupDialog dialog(&info, *m_device);
    ASSERT_TRUE(dialog.Created());
    int pages = 0;
    std::size_t tried = 0;
    bool okTried = false, cancelTried = false;
    // Faults are collected as text and compared with an empty list at the end, so one run names
    // each failing combination of page, control and key.
    std::vector<std::string> faults;
    m_dialogs.SetHandler([&](QDialog& d) {
        d.activateWindow();
        QApplication::setActiveWindow(&d);
        auto* sheet = Find<QTabWidget>(d, 300);
        pages = sheet->count();
        for (int p = 0; p < pages; ++p) {
            sheet->setCurrentIndex(p);
            for (QWidget* control : FocusableControls(d)) {
                ++tried;
                okTried = okTried || control->objectName() == "1";
                cancelTried = cancelTried || control->objectName() == "2";
                // Decides which focus rule applies below: controls inside the page pass the focus
                // on, while the tab bar and the dialog's buttons keep it.
                const bool onPage = sheet->widget(p)->isAncestorOf(control);
                for (const PageKey& k : kPageKeys) {
                    // The previous key has turned the page, so page p is restored before the
                    // control is focused; a control on a hidden page could not take the focus.
                    sheet->setCurrentIndex(p);
                    control->setFocus(Qt::TabFocusReason);
                    const std::string what = "page " + std::to_string(p) + ", #" +
                                             control->objectName().toStdString() + " " +
                                             control->metaObject()->className() + ", " + k.name;
                    // Without the focus the key press would prove nothing, so the control is noted
                    // as a fault and the key is skipped.
                    if (QApplication::focusWidget() != control) {
                        faults.push_back(what + ": takes no focus");
                        continue;
                    }
                    QTest::keyClick(control, k.key, k.mods);
                    if (sheet->currentIndex() != TurnedPage(p, k.direction, pages))
                        faults.push_back(what + ": page " + std::to_string(sheet->currentIndex()));
                    QWidget* focus = QApplication::focusWidget();
                    // The focus must be on a visible widget. Coming from a page's control, it may
                    // land inside the page now shown or on the tab bar; otherwise it must still be
                    // on the same control.
                    const bool where = focus != nullptr && focus->isVisible() &&
                                       (onPage ? sheet->currentWidget()->isAncestorOf(focus) ||
                                                     focus == sheet->tabBar()
                                               : focus == control);
                    if (!where)
                        faults.push_back(what + ": the focus on " +
                                         (focus != nullptr
                                              ? "#" + focus->objectName().toStdString() + " " +
                                                    focus->metaObject()->className()
                                              : std::string("nothing")));
                }
            }
        }
        Click(d, 2);
        return d.result();
    });
    dialog.DoModal();
    EXPECT_EQ(pages, 2);
    // These counts guard against an empty pass: had the loops found no controls, or missed OK and
    // Cancel, the fault list would be empty too.
    EXPECT_GT(tried, 4u);
    EXPECT_TRUE(okTried);
    EXPECT_TRUE(cancelTried);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// ============================================================================ dialog 209

TEST_F(SettingDialogTest, ImageSetupLevelsFollowTheDepth) {
    m_doc.SetBits(12);
    tagIMAGE_SETTING_INFO info;
    info.profileOn = 1;
    info.profileMaximumMark = 1;
    info.profileMinimumMark = 1;
    info.levelMode = LEVEL_MANUAL;
    info.levelMinimum = 100;
    info.levelMaximum = 200;
    CImageSettingDlg dialog(&info, *m_device);
    EXPECT_EQ(12, dialog.GetBits());
    m_dialogs.SetHandler([](QDialog& d) {
        double low = 0, high = 0;
        // The upper limit follows the document's depth: 12 bits give 2^12 - 1 = 4095.
        Spin(d, 1298)->GetRange(low, high);
        EXPECT_EQ(4095.0, high);
        EXPECT_EQ(200.0, Spin(d, 1299)->GetValue());
        EXPECT_TRUE(Spin(d, 1298)->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, 1406)->isEnabled());
        // Fixed mode locks the level fields and makes OK store the full range, so the manual
        // 100..200 in the record becomes 0..4095.
        Click(d, 1403);  // Fixed
        EXPECT_FALSE(Spin(d, 1298)->isEnabled());
        // Switching the profile off locks both mark boxes, and OK clears the two mark flags that
        // were set in the record.
        Click(d, 1293);  // profile off
        EXPECT_FALSE(Find<QCheckBox>(d, 1303)->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, 1300)->isEnabled());
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(LEVEL_FIXED, info.levelMode);
    EXPECT_EQ(0, info.levelMinimum);
    EXPECT_EQ(4095, info.levelMaximum);
    EXPECT_EQ(0, info.profileOn);
    EXPECT_EQ(0, info.profileMaximumMark);
    EXPECT_EQ(0, info.profileMinimumMark);

    // Without a current document this dialog can still be built, unlike the graph setup sheet, and
    // takes a depth of 16 bits.
    m_app.documents.currentDocument = nullptr;
    CImageSettingDlg without(&info, *m_device);
    EXPECT_EQ(16, without.GetBits());
}

// As in the graph dialog, the ratio is stored in mV and edited in uV: 0.0035 shows as 3.50, and
// entering 5.0 stores 0.005. Auto mode keeps its ROI flag, and the stored maximum is the 16-bit
// limit, 2^16 - 1 = 65535.
TEST_F(SettingDialogTest, ImageSetupMillivoltRatioAndAutoRoi) {
    tagIMAGE_SETTING_INFO info;
    info.unitId = 1;
    info.unitRatio = 0.0035;
    info.unitText = "mV";
    info.levelMode = LEVEL_AUTO;
    info.levelRoi = 1;
    CImageSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([](QDialog& d) {
        EXPECT_EQ("3.50", Spin(d, 1297)->FormatText(true));
        EXPECT_EQ("uV/ADU", Find<QLabel>(d, 1304)->text().toStdString());
        EXPECT_TRUE(Find<QCheckBox>(d, 1406)->isChecked());
        Spin(d, 1297)->SetValue(5.0);
        Spin(d, 1297)->NotifyOwner();
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_DOUBLE_EQ(0.005, info.unitRatio);
    EXPECT_EQ(LEVEL_AUTO, info.levelMode);
    EXPECT_EQ(1, info.levelRoi);
    EXPECT_EQ(65535, info.levelMaximum);
}

// With this camera the unit list has two entries, so the record's unit 2 matches none and the
// selection is -1. OK then leaves the unit id alone but stores an empty unit text. The graph
// setting dialog does offer electrons for the same model.
TEST_F(SettingDialogTest, ImageSetupWithoutElectronsOnTheLineRateCamera) {
    MakeCamera({{"model", "K21683"}});
    Connect(0x20006);
    tagIMAGE_SETTING_INFO info;
    info.unitId = 2;
    info.unitText = "e-";
    CImageSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([](QDialog& d) {
        auto* combo = Find<QComboBox>(d, 1295);
        EXPECT_EQ(2, combo->count());
        EXPECT_EQ(-1, combo->currentIndex());
        Click(d, 1);
        return d.result();
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(2, info.unitId);  // kept
    EXPECT_EQ("", info.unitText);
}

// 70000 exceeds 65535 and is still in the open edit when OnOK runs. The commit is refused with a
// single message, the dialog stays open, and Cancel then leaves the level mode as it was.
TEST_F(SettingDialogTest, ImageSetupRefusedEntryKeepsTheDialogOpen) {
    tagIMAGE_SETTING_INFO info;
    info.levelMode = LEVEL_MANUAL;
    CImageSettingDlg dialog(&info, *m_device);
    m_dialogs.SetHandler([this](QDialog& d) {
        TypeOpen(Spin(d, 1299), "70000");
        static_cast<CImageSettingDlg&>(d).OnOK();
        EXPECT_NE(QDialog::Accepted, d.result());
        EXPECT_EQ(std::vector<std::string>{"an input range is from 0 to 65,535"}, m_boxes.Texts());
        Click(d, 2);
        return d.result();
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(LEVEL_MANUAL, info.levelMode);
}

}  // namespace
