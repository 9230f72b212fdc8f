// The value unit of the three scale dialogs (Single Line Profile Setup, the Scale page of the
// Multi X profile's setup and Image Setup), opened from the menus over a K20946 whose system
// gain is 1.25 e-/ADU: every switch between "ADC Count (ADU)", "Voltage (mV)" and "Electron
// Numbers (e-)" shows the ratio in the new unit's own terms, the Y range follows it, and OK
// stores it in the document.
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "GraphSetupDialog.h"
#include "GraphSettingDlg.h"
#include "ImageSettingDlg.h"
#include "SpinEdit.h"
#include "shell_fixture.h"

namespace {

// A row of the unit table: combo position, combo text, ratio unit and stored unit text.
struct ScaleUnitRow {
    int id;
    const char* name;
    const char* ratioUnit;
    const char* axisUnit;
};
const ScaleUnitRow kScaleUnitRows[] = {
    {0, "ADC Count (ADU)", "", "ADU"},
    {1, "Voltage (mV)", "uV/ADU", "mV"},
    {2, "Electron Numbers (e-)", "e-/ADU", "e-"},
};
constexpr int kAdu = 0, kMv = 1, kEl = 2;

// One dialog: how it is opened and where its unit controls are.
struct ScaleDialog {
    const char* name;
    int modeCommand;
    int viewCommand;
    int viewId;
    int propertyCommand;
    int graphType;  // -1: the image's scale
    int combo, ratio, ratioUnit;
    bool hasYRange;
};
const ScaleDialog kScaleDialogs[] = {
    {"Single Line Profile Setup", ID_LINE_SCANNING_MODE, ID_VIEW_SINGLE_LINE, VIEWID_SINGLE_LINE,
     ID_GRAPH_PROPERTY, GRAPH_SINGLE_LINE, CScaleEditor::IDC_UNIT, CGraphSettingDlg::IDC_Y_RATIO,
     CScaleEditor::IDC_RATIO_UNIT, true},
    {"Multi X Scale page", ID_AREA_SCANNING_MODE, ID_VIEW_MULTI_X, VIEWID_MULTI_X,
     ID_GRAPH_PROPERTY, GRAPH_MULTI_X, CScaleEditor::IDC_UNIT, CGraphSetupPPScale::IDC_Y_RATIO,
     CScaleEditor::IDC_RATIO_UNIT, true},
    {"Image Setup", ID_AREA_SCANNING_MODE, ID_VIEW_IMAGE, VIEWID_IMAGE, ID_IMAGE_PROPERTY, -1,
     CImageSettingDlg::IDC_UNIT, CImageSettingDlg::IDC_RATIO, CImageSettingDlg::IDC_RATIO_UNIT,
     false},
};

void PrintTo(const ScaleDialog& d, std::ostream* os) { *os << d.name; }

// A path of unit switches from a stored unit and ratio; the ratio shown at its end and the
// ratio stored by OK (per ADU in the stored unit, mV per ADU for mV).
struct UnitPath {
    int startUnit;
    double startRatio;
    std::vector<int> switches;
    const char* shown;
    double stored;
};
const UnitPath kUnitPaths[] = {
    // From mV at 2 uV/ADU, below the 10 uV/ADU the other units' spins can hold.
    {kMv, 0.002, {kAdu}, "1.00", 1.0},
    {kMv, 0.002, {kEl}, "1.25", 1.25},  // the camera's gain, not a scaled mV ratio
    {kMv, 0.002, {kAdu, kMv}, "2.00", 0.002},
    {kMv, 0.002, {kAdu, kEl}, "1.25", 1.25},
    {kMv, 0.002, {kEl, kMv}, "1250.00", 1.25},
    {kMv, 0.002, {kEl, kAdu, kMv}, "1250.00", 1.25},
    // From ADU.
    {kAdu, 1.0, {kMv}, "1000.00", 1.0},
    {kAdu, 1.0, {kEl}, "1.25", 1.25},
    {kAdu, 1.0, {kMv, kEl}, "1.25", 1.25},
    {kAdu, 1.0, {kEl, kAdu}, "1.00", 1.0},
    {kAdu, 1.0, {kMv, kAdu, kMv}, "1000.00", 1.0},
    // From e- at a ratio of its own.
    {kEl, 1.5, {kMv}, "1500.00", 1.5},
    {kEl, 1.5, {kAdu, kEl}, "1.25", 1.25},
    {kEl, 1.5, {kMv, kEl}, "1.25", 1.25},
    {kEl, 1.5, {kMv, kAdu}, "1.00", 1.0},
};

std::string UnitPathName(const UnitPath& p) {
    std::string out = kScaleUnitRows[p.startUnit].axisUnit;
    for (int u : p.switches) out += std::string(" > ") + kScaleUnitRows[u].axisUnit;
    return out;
}

class ScaleUnitTest : public ShellTest, public ::testing::WithParamInterface<ScaleDialog> {
protected:
    void SetUp() override {
        Start();
        ASSERT_FALSE(HasFatalFailure());
        AddCamera({{"model", "K20946"}});
        ConnectThroughTheMenu();
    }

    // The dialog's scale as the document keeps it.
    void Stored(int* unit, double* ratio, std::string* text) {
        const ScaleDialog& d = GetParam();
        if (d.graphType < 0) ASSERT_EQ(Doc()->GetImageScale(unit, ratio, text), 1);
        else ASSERT_EQ(Doc()->GetYAxisScale(d.graphType, unit, ratio, text), 1);
    }
    void Store(int unit, double ratio) {
        const ScaleDialog& d = GetParam();
        const std::string text = kScaleUnitRows[unit].axisUnit;
        if (d.graphType < 0) ASSERT_EQ(Doc()->SetImageScale(unit, ratio, text, 1), 1);
        else ASSERT_EQ(Doc()->SetYAxisScale(d.graphType, unit, ratio, text, 1), 1);
    }
};

TEST_P(ScaleUnitTest, EverySwitchShowsAndStoresTheRatioOfTheNewUnit) {
    const ScaleDialog& d = GetParam();
    if (m_app->MeasureMode() != (d.modeCommand == ID_AREA_SCANNING_MODE ? 2 : 1))
        Trigger(d.modeCommand);
    if (Doc()->FindViewFrame(d.viewId) == nullptr) Trigger(d.viewCommand);
    Trigger(ID_ACQUIRE);
    ASSERT_TRUE(WaitIdle());
    for (const UnitPath& p : kUnitPaths) {
        SCOPED_TRACE(UnitPathName(p));
        ASSERT_NO_FATAL_FAILURE(Store(p.startUnit, p.startRatio));
        QMdiSubWindow* frame = Doc()->FindViewFrame(d.viewId);
        ASSERT_NE(frame, nullptr);
        Frame().MdiClient()->setActiveSubWindow(frame);
        Pump();
        std::vector<std::string> items;
        std::string shown, ratioUnit;
        double minY0 = 0, maxY0 = 0, minY = 0, maxY = 0;
        bool opened = false;
        m_dialogs.QueueHandler([&](QDialog& dialog) {
            QWidget* page = &dialog;
            if (auto* sheet = dialog.findChild<QTabWidget*>()) page = sheet->widget(0);
            auto* combo = page->findChild<QComboBox*>(QString::number(d.combo));
            auto* ratio = page->findChild<CSpinEdit*>(QString::number(d.ratio));
            auto* unitLabel = page->findChild<QLabel*>(QString::number(d.ratioUnit));
            auto* lo = page->findChild<CSpinEdit*>(QString::number(CScaleEditor::IDC_MIN_Y));
            auto* hi = page->findChild<CSpinEdit*>(QString::number(CScaleEditor::IDC_MAX_Y));
            if (combo == nullptr || ratio == nullptr || unitLabel == nullptr ||
                (d.hasYRange && (lo == nullptr || hi == nullptr)))
                return int(QDialog::Rejected);
            opened = true;
            for (int i = 0; i < combo->count(); ++i)
                items.push_back(combo->itemText(i).toStdString());
            if (d.hasYRange) {
                minY0 = lo->GetValue();
                maxY0 = hi->GetValue();
            }
            for (int unit : p.switches) {
                combo->setCurrentIndex(unit);
                emit combo->activated(unit);
            }
            shown = ratio->FormatText(false);
            ratioUnit = unitLabel->text().toStdString();
            if (d.hasYRange) {
                minY = lo->GetValue();
                maxY = hi->GetValue();
            }
            dialog.findChild<QPushButton*>("1")->click();
            return dialog.result();
        });
        Trigger(d.propertyCommand);
        ASSERT_TRUE(opened);
        EXPECT_EQ(items, (std::vector<std::string>{kScaleUnitRows[0].name, kScaleUnitRows[1].name,
                                                   kScaleUnitRows[2].name}));
        const ScaleUnitRow& last = kScaleUnitRows[p.switches.back()];
        EXPECT_EQ(shown, p.shown);
        EXPECT_EQ(ratioUnit, last.ratioUnit);
        if (d.hasYRange) {
            // The range in ADU the dialog opened with, in the new unit.
            const double start = p.startUnit == kAdu ? 1.0 : p.startRatio;
            const double now = last.id == kAdu ? 1.0 : p.stored;
            EXPECT_NEAR(minY, minY0 / start * now, 1e-9 * (1 + std::fabs(minY)));
            EXPECT_NEAR(maxY, maxY0 / start * now, 1e-9 * (1 + std::fabs(maxY)));
            EXPECT_GT(maxY0, 0.0);
        }
        int unit = -1;
        double ratio = 0;
        std::string text;
        ASSERT_NO_FATAL_FAILURE(Stored(&unit, &ratio, &text));
        EXPECT_EQ(unit, last.id);
        EXPECT_EQ(text, last.axisUnit);
        EXPECT_DOUBLE_EQ(ratio, p.stored);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ScaleUnitTest, ::testing::ValuesIn(kScaleDialogs),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != 0; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
