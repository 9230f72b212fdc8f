// Every dialog with spin edits, opened from the menu against the simulator, after a refused
// text: typed and left open, then OK pressed with the mouse. The range message comes once, as
// the typing ends, and takes that click (as a modal box does, its release never reaches OK):
// nothing is sent and the dialog stays. Then the next OK acts on the values shown (what it
// sends, it sends once) and closes, or the next Esc closes with nothing sent. Cancel clicked
// while a text is typed gives the typing up and closes at once.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "ImageSettingDlg.h"
#include "SetupDialog.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "SystemGainDlg.h"
#include "event_wait.h"
#include "shell_fixture.h"

namespace {

const char* const kRefusedText = "--5";

// How the dialog is reached and which of its fields takes the text.
struct RefusalCase {
    const char* name;
    int command;
    int mode;      // the scanning mode the command needs: 1 line, 2 area
    int viewItem;  // the view whose menu holds the command, or 0
    // Readies the dialog (a radio that enables the field) and gives the field.
    std::function<CSpinEdit*(QDialog&)> field;
    bool sendsToCamera;
    // A setup sheet: Esc on a page moves the focus, Esc on Cancel closes.
    bool sheet = false;
};

// The first spin edit of a dialog that takes decimal typing (a setup sheet shows its page).
CSpinEdit* FirstField(QDialog& d) {
    if (auto* setup = dynamic_cast<CSetupDialog*>(&d)) {
        CSetupSheet& sheet = *setup->Sheet();
        for (int i = 0; i < sheet.count(); ++i) {
            sheet.setCurrentIndex(i);
            for (QWidget* w : sheet.widget(i)->findChildren<QWidget*>()) {
                auto* spin = dynamic_cast<CSpinEdit*>(w);
                if (spin != nullptr && spin->isVisible() && spin->isEnabled() &&
                    spin->IsEnabledFlag() == 1 && spin->GetType() <= SE_TYPE_REAL)
                    return spin;
            }
        }
        return nullptr;
    }
    for (QWidget* w : d.findChildren<QWidget*>()) {
        auto* spin = dynamic_cast<CSpinEdit*>(w);
        if (spin != nullptr && spin->isVisible() && spin->isEnabled() &&
            spin->IsEnabledFlag() == 1 && spin->GetType() <= SE_TYPE_REAL)
            return spin;
    }
    return nullptr;
}

QPushButton* OkOf(QWidget& d) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("OK") && b->isVisible()) return b;
    return nullptr;
}

QPushButton* CancelOf(QWidget& d) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == QLatin1String("Cancel") && b->isVisible())
            return b;
    return nullptr;
}

const RefusalCase kCases[] = {
    {"Camera Setup", ID_CAMERA_SETUP, 1, 0, FirstField, true, true},
    {"Factory Setup 2", ID_FACTORY_SETUP2, 1, 0, FirstField, true, true},
    {"Restriction Setup", ID_RESTRICTION_SETUP, 1, 0,
     [](QDialog& d) {
         auto* limit = d.findChild<QAbstractButton*>(QStringLiteral("1420"));
         if (limit != nullptr) limit->click();  // "limit" frame rate
         return d.findChild<CSpinEdit*>(QStringLiteral("1425"));
     },
     false},
    {"Image Property (manual low level)", ID_IMAGE_PROPERTY, 2, ID_VIEW_IMAGE,
     [](QDialog& d) {
         auto* manual =
             d.findChild<QAbstractButton*>(QString::number(CImageSettingDlg::IDC_MANUAL));
         if (manual != nullptr) manual->click();
         return d.findChild<CSpinEdit*>(QString::number(CImageSettingDlg::IDC_LEVEL_MIN));
     },
     false},
    {"Single Line Profile Setup", ID_GRAPH_PROPERTY, 1, ID_VIEW_SINGLE_LINE, FirstField, false},
    {"Multi Line Profile Setup", ID_GRAPH_PROPERTY, 1, ID_VIEW_MULTI_LINE, FirstField, false},
};

class RefusalDialogsTest : public ShellTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // K20946 in factory mode with one line acquired in the mode the case needs, its view open.
    void StartFor(const RefusalCase& c) {
        StartK20946InFactoryMode();
        if (HasFatalFailure()) return;
        if (m_app->MeasureMode() != c.mode)
            Trigger(c.mode == 2 ? ID_AREA_SCANNING_MODE : ID_LINE_SCANNING_MODE);
        Trigger(ID_ACQUIRE);
        ASSERT_TRUE(PumpEventsUntil([&] {
            return m_app->GetDevice().GetMeasureState() == 0 &&
                   !m_app->CurrentDocument()->IsMeasurementActive();
        }));
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        if (c.viewItem != 0) Trigger(c.viewItem);
    }

    // The text typed into the field and left open, then OK pressed: the message, the dialog
    // open on the field, nothing sent.
    void RefuseWithOkPressed(QWidget& d, CSpinEdit* spin) {
        ASSERT_NE(spin, nullptr);
        QPushButton* ok = OkOf(d);
        ASSERT_NE(ok, nullptr);
        const double before = spin->GetValue();
        m_sim->ClearLog();
        m_boxes.Clear();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(kRefusedText));
        // The press ends the typing; the message box takes the release.
        QTest::mousePress(ok, Qt::LeftButton);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0].rfind("an input range is from ", 0), 0u);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(ok->isDown());
        EXPECT_EQ(QApplication::focusWidget(), spin);
        EXPECT_EQ(spin->GetValue(), before);
        EXPECT_EQ(SettingLines(), std::vector<std::string>{});
    }
};

TEST_P(RefusalDialogsTest, AfterTheMessageTheNextOkActsAndTheNextEscCloses) {
    const RefusalCase& c = GetParam();
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "then Esc" : "then OK");
        if (m_app) {
            TearDown();
            NewSimulator();
        }
        StartFor(c);
        ASSERT_FALSE(HasFatalFailure());
        bool closed = false;
        std::vector<std::string> sent;
        std::size_t boxes = 0;
        m_dialogs.QueueHandler([&](QDialog& d) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            RefuseWithOkPressed(d, c.field(d));
            if (HasFailure()) return int(QDialog::Rejected);
            if (esc && c.sheet) dynamic_cast<CSetupDialog&>(d).CancelButton()->setFocus();
            if (esc) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else QTest::mouseClick(OkOf(d), Qt::LeftButton);
            closed = !d.isVisible();
            sent = SettingLines();
            boxes = m_boxes.Texts().size();
            return d.result();
        });
        Trigger(c.command);
        EXPECT_TRUE(closed);
        EXPECT_EQ(boxes, 1u);
        if (esc || !c.sendsToCamera) {
            EXPECT_EQ(sent, std::vector<std::string>{});
        } else {
            // One pass: every setting once.
            EXPECT_FALSE(sent.empty());
            for (std::size_t i = 0; i < sent.size(); ++i)
                for (std::size_t j = i + 1; j < sent.size(); ++j) {
                    EXPECT_NE(sent[i], sent[j]);
                }
        }
    }
}

// Cancel gives up what a field holds typed: one click closes the dialog with no message and
// nothing sent, for a refused text as for a valid one; the field shows its value as before.
TEST_P(RefusalDialogsTest, CancelClosesAtTheFirstClickWhateverAFieldHolds) {
    const RefusalCase& c = GetParam();
    StartFor(c);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* typed : {kRefusedText, "1"}) {
        SCOPED_TRACE(typed);
        bool closed = false;
        bool kept = false;
        std::vector<std::string> sent;
        m_dialogs.QueueHandler([&](QDialog& d) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            CSpinEdit* spin = c.field(d);
            EXPECT_NE(spin, nullptr);
            QPushButton* cancel = CancelOf(d);
            EXPECT_NE(cancel, nullptr);
            if (spin == nullptr || cancel == nullptr) return int(QDialog::Rejected);
            const double before = spin->GetValue();
            m_sim->ClearLog();
            m_boxes.Clear();
            QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
            EXPECT_TRUE(spin->IsEditOpen());
            QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(typed));
            QTest::mouseClick(cancel, Qt::LeftButton);
            closed = !d.isVisible();
            kept = spin->GetValue() == before && !spin->IsEditOpen() && spin->HasInputError() == 0;
            sent = SettingLines();
            return d.result();
        });
        Trigger(c.command);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(kept);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        EXPECT_EQ(sent, std::vector<std::string>{});
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, RefusalDialogsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// System Gain, kept between openings: after the refusal the next OK sends the gain shown once
// and closes, the next Apply sends it once and keeps the dialog, the next Esc closes.
class SystemGainRefusalTest : public ShellTest {
protected:
    int GainWrites() const {
        int n = 0;
        for (const std::string& line : m_sim->Log())
            if (line.find(" CMD CDT:SGN,") != std::string::npos) ++n;
        return n;
    }
};

// Cancel with a text typed into any field, refused or not: one click closes the dialog with no
// message and no gain sent, and the next opening shows no typing.
TEST_F(SystemGainRefusalTest, CancelClosesAtTheFirstClickWhateverAFieldHolds) {
    StartK20946InFactoryMode();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* field : {"1601", "1603", "1608"}) {
        for (const char* typed : {kRefusedText, "1"}) {
            SCOPED_TRACE(std::string(field) + ", " + typed);
            CSystemGainDlg* dlg = nullptr;
            OpenSystemGain(&dlg);
            ASSERT_FALSE(HasFatalFailure());
            auto* spin = dlg->findChild<CSpinEdit*>(QString::fromLatin1(field));
            ASSERT_NE(spin, nullptr);
            const double before = spin->GetValue();
            m_sim->ClearLog();
            m_boxes.Clear();
            QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
            ASSERT_TRUE(spin->IsEditOpen());
            QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(typed));
            QTest::mouseClick(CancelOf(*dlg), Qt::LeftButton);
            Pump();
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
            EXPECT_EQ(GainWrites(), 0);
            EXPECT_FALSE(spin->IsEditOpen());
            EXPECT_EQ(spin->GetValue(), before);
            EXPECT_EQ(spin->HasInputError(), 0);
        }
    }
}

TEST_F(SystemGainRefusalTest, AfterTheMessageTheNextOkOrApplyActsOnceAndTheNextEscCloses) {
    StartK20946InFactoryMode();
    ASSERT_FALSE(HasFatalFailure());
    enum class Next { Ok, Apply, Esc };
    for (Next next : {Next::Ok, Next::Apply, Next::Esc}) {
        SCOPED_TRACE(next == Next::Ok ? "OK" : next == Next::Apply ? "Apply" : "Esc");
        CSystemGainDlg* dlg = nullptr;
        OpenSystemGain(&dlg);
        ASSERT_FALSE(HasFatalFailure());
        auto* gain = dlg->findChild<CSpinEdit*>(QStringLiteral("1608"));
        auto* apply = dlg->findChild<QPushButton*>(QStringLiteral("1600"));
        ASSERT_NE(gain, nullptr);
        ASSERT_NE(apply, nullptr);
        if (next == Next::Apply) {  // a change enables Apply
            gain->setFocus();
            QTest::keyClick(gain, Qt::Key_Up);
        }
        const std::string shown = gain->FormatText(false);
        m_sim->ClearLog();
        m_boxes.Clear();
        QTest::mouseClick(gain, Qt::LeftButton, {}, gain->TextRect().center());
        ASSERT_TRUE(gain->IsEditOpen());
        QTest::keyClicks(gain->GetEdit(), QString::fromLatin1(kRefusedText));
        QPushButton* pressed = next == Next::Apply ? apply : OkOf(*dlg);
        ASSERT_TRUE(pressed->isEnabled());
        // The press ends the typing as the focus moves, and the message box takes the release;
        // a button that takes no focus ends it in its own handler when released.
        QTest::mousePress(pressed, Qt::LeftButton);
        if (m_boxes.Texts().empty()) QTest::mouseRelease(pressed, Qt::LeftButton);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(pressed->isDown());
        EXPECT_EQ(GainWrites(), 0);
        switch (next) {
            case Next::Ok:
                QTest::mouseClick(pressed, Qt::LeftButton);
                EXPECT_FALSE(dlg->isVisible());
                break;
            case Next::Apply:
                QTest::mouseClick(pressed, Qt::LeftButton);
                EXPECT_TRUE(dlg->isVisible());
                dlg->findChild<QPushButton*>(QStringLiteral("2"))->click();
                break;
            case Next::Esc:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                EXPECT_FALSE(dlg->isVisible());
                break;
        }
        Pump();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(GainWrites(), next == Next::Esc ? 0 : 1);
        if (next != Next::Esc) {
            bool sentShown = false;
            for (const std::string& line : m_sim->Log())
                if (line.find(" CMD CDT:SGN," + shown) != std::string::npos) sentShown = true;
            EXPECT_TRUE(sentShown) << shown;
        }
    }
}

}  // namespace
