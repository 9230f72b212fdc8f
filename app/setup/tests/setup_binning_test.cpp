// The "Binning Format" page on a simulated text camera: what it shows for each "BPF" reply,
// the exact line it writes, its validation and availability messages, the enabling rules, a
// rectangle from an image, and the document's binning record.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <functional>

#include "UserSetupPPPixel.h"
#include "setup_fixture.h"

namespace {

using P = CUserSetupPPPixel;

// H: 10 front, 1024 effective, 14 back; V: 2, 256, 2.
const std::map<std::string, std::string> kAreaCamera = {
    {"text.com", "FFT,2P,HS,IMG,1,16B"}, {"text.pxf.h", "10,1024,14"}, {"text.pxf.v", "2,256,2"}};

class BinningPageTest : public SetupTest {
protected:
    // A camera with `bpf`, told `type` (0: every binning kind usable, dummy masks allowed).
    void MakeBinningCamera(const std::string& bpf, int type = 0,
                           std::map<std::string, std::string> keys = kAreaCamera) {
        keys["text.bpf"] = bpf;
        MakeCamera(keys);
        Connect(type);
        if (type == 0) {
            ASSERT_EQ(m_device->CamConvert().SelectCamara(0), 1);
        }
        m_services.documents.hasDocument = 1;
        m_services.settings.scanningMode = 2;
    }
    // Opens Camera Setup on the binning page.
    void OpenPage(int openMode = 1, const tagSETUP_RECT* rect = nullptr) {
        ASSERT_TRUE(Open(openMode, rect));
        m_page = dynamic_cast<P*>(Sheet().Page(CUserSetupPSheet::PAGE_BINNING));
        ASSERT_NE(m_page, nullptr);
        ASSERT_EQ(Sheet().currentWidget(), m_page);
        m_text->ClearReceivedLines();
    }
    template <typename T>
    T* Get(int id) {
        T* w = m_page->Control<T>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QString Text(int id) { return Get<QLineEdit>(id)->text(); }
    bool Checked(int id) { return Get<QAbstractButton>(id)->isChecked(); }
    bool Enabled(int id) { return Get<QWidget>(id)->isEnabled(); }
    int ModeShown() {
        if (Checked(P::IDC_MODE_LINE_PIXEL)) return 0;
        if (Checked(P::IDC_MODE_AREA)) return 1;
        if (Checked(P::IDC_MODE_EXTRACT)) return 2;
        return -1;
    }
    // The settings the camera received ("BPF:..." lines).
    std::vector<std::string> Written() {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (l.rfind("BPF:", 0) == 0) out.push_back(l);
        return out;
    }
    void Type(int id, const char* text) { Get<QLineEdit>(id)->setText(text); }

    P* m_page = nullptr;
};

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    const char* bpf;
    int mode;
    QString line, pixel, area;  // the combos' texts ("" for no selection)
    bool lineDM, pixelDM, areaDM, extractDM;
    QString pixelList;
    QString x1, y1, x2, y2;
};

class BinningReadTest : public BinningPageTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BinningReadTest, ReplyShownOnThePage) {
    const ReadCase& c = GetParam();
    MakeBinningCamera(c.bpf);
    OpenPage();
    EXPECT_EQ(ModeShown(), c.mode);
    EXPECT_EQ(Get<QComboBox>(P::IDC_LINE_COMBO)->currentText(), c.line);
    EXPECT_EQ(Get<QComboBox>(P::IDC_PIXEL_COMBO)->currentText(), c.pixel);
    EXPECT_EQ(Get<QComboBox>(P::IDC_AREA_COMBO)->currentText(), c.area);
    EXPECT_EQ(Checked(P::IDC_LINE_DM), c.lineDM);
    EXPECT_EQ(Checked(P::IDC_PIXEL_DM), c.pixelDM);
    EXPECT_EQ(Checked(P::IDC_AREA_DM), c.areaDM);
    EXPECT_EQ(Checked(P::IDC_EXTRACT_DM), c.extractDM);
    EXPECT_EQ(Text(P::IDC_PIXEL_LIST), c.pixelList);
    EXPECT_EQ(Text(P::IDC_X1), c.x1);
    EXPECT_EQ(Text(P::IDC_Y1), c.y1);
    EXPECT_EQ(Text(P::IDC_X2), c.x2);
    EXPECT_EQ(Text(P::IDC_Y2), c.y2);
    // As read, the page is unchanged.
    EXPECT_EQ(m_page->m_modified, 0);
    EXPECT_FALSE(Apply()->isEnabled());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BinningReadTest,
    ::testing::Values(
        ReadCase{"LineDummyMaskPixel2", "LPB/F,DM&2X", 0, "all", "2", "1x1", true, false, false,
                 false, "", "0", "0", "0", "0"},
        ReadCase{"NoBinningIsArea1x1", "LPB/N&N", 1, "all", "none", "1x1", false, false, false,
                 false, "", "0", "0", "0", "0"},
        ReadCase{"PixelListPruned", "LPB/F&3,1,2,5m", 0, "all", "manual", "1x1", false, false,
                 false, false, "3,5M", "0", "0", "0", "0"},
        ReadCase{"ManualLineListShownAsAll", "LPB/1,2,3M&N", 0, "all", "none", "1x1", false, false,
                 false, false, "", "0", "0", "0", "0"},
        // The area list offers 1x1 only: another area code leaves it without a selection.
        ReadCase{"AreaCodeTheListLacks", "AB/4X,DM", 1, "all", "none", "", false, false, true,
                 false, "", "0", "0", "0", "0"},
        ReadCase{"Extraction", "AE/10,1023,5,100,DM", 2, "all", "none", "1x1", false, false, false,
                 true, "", "10", "5", "1023", "100"},
        // Coordinates that count the dummies lose the front and back dummy counts.
        ReadCase{"ExtractionWithDummies", "AE/20,1057,5,270,XX", 2, "all", "none", "1x1", false,
                 false, false, false, "", "20", "5", "1033", "266"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(BinningPageTest, AreaCameraOfType20009OpensLineBinningAsAreaBinning) {
    MakeBinningCamera("LPB/F&N", 0x20009);
    OpenPage();
    EXPECT_EQ(ModeShown(), 1);
    m_services.settings.scanningMode = 1;
    m_dialog.reset();
    OpenPage();
    EXPECT_EQ(ModeShown(), 0);
}

TEST_F(BinningPageTest, FailedQueryDropsThePage) {
    MakeBinningCamera("LPB/F&N");
    m_text->InjectFault("BPF", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    ASSERT_TRUE(Open(1));
    EXPECT_EQ(Sheet().count(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());  // read without report
}

TEST_F(BinningPageTest, NormaliserKeepsAscendingNumbers) {
    struct {
        const char* text;
        const char* list;
        int dm;
    } cases[] = {
        {"3,1,2,5m", "3,5M", 0},
        {"1,2,3m,dm", "1,2,3M", 1},
        {"x,4,4,99999999999,7", "4,7", 0},  // a word, a repeat and a number past the range skipped
        {"a,b", "kept", 0},                 // nothing taken: the list stays
        {"dm", "kept", 1},
    };
    for (const auto& c : cases) {
        std::string list = "kept";
        int dm = -1;
        P::NormalizeList(c.text, list, dm);
        EXPECT_EQ(list, c.list) << c.text;
        EXPECT_EQ(dm, c.dm) << c.text;
    }
}

// ---------------------------------------------------------------- writing

// A page left as read sends nothing, whatever form it shows the camera's setting in; the
// document's record follows the page all the same.
struct UnchangedCase {
    const char* name;
    const char* bpf;
    tagBINNING_FORMAT_INFO doc;  // the record after OK
};

tagBINNING_FORMAT_INFO Record(std::function<void(tagBINNING_FORMAT_INFO&)> set) {
    tagBINNING_FORMAT_INFO d;
    d.areaChoice = 3;  // the record before the dialog opened
    d.areaDummyMask = 1;
    set(d);
    return d;
}

class BinningUnchangedTest : public BinningPageTest,
                             public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(BinningUnchangedTest, SendsNothing) {
    const UnchangedCase& c = GetParam();
    m_services.documents.docBinning = Record([](tagBINNING_FORMAT_INFO&) {});
    MakeBinningCamera(c.bpf);
    OpenPage();
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(m_text->State("BPF"), c.bpf);
    const tagBINNING_FORMAT_INFO& d = m_services.documents.docBinning;
    EXPECT_EQ(d.lineChoice, c.doc.lineChoice);
    EXPECT_EQ(d.lineDummyMask, c.doc.lineDummyMask);
    EXPECT_EQ(d.pixelChoice, c.doc.pixelChoice);
    EXPECT_EQ(d.areaChoice, c.doc.areaChoice);
    EXPECT_EQ(d.areaDummyMask, c.doc.areaDummyMask);
    EXPECT_EQ(std::vector<int>({d.x1, d.x2, d.y1, d.y2, d.extractDummyMask}),
              std::vector<int>({c.doc.x1, c.doc.x2, c.doc.y1, c.doc.y2, c.doc.extractDummyMask}));
}

INSTANTIATE_TEST_SUITE_P(Settings, BinningUnchangedTest,
                         ::testing::Values(UnchangedCase{"LinePixel", "LPB/F,DM&2X",
                                                         Record([](tagBINNING_FORMAT_INFO& d) {
                                                             d.lineDummyMask = 1;
                                                             d.pixelChoice = 2;
                                                         })},
                                           // No binning shows as area binning 1x1.
                                           UnchangedCase{"NoBinning", "LPB/N&N",
                                                         Record([](tagBINNING_FORMAT_INFO& d) {
                                                             d.areaChoice = 0;
                                                             d.areaDummyMask = 0;
                                                         })},
                                           UnchangedCase{"Extraction", "AE/10,1023,5,100,DM",
                                                         Record([](tagBINNING_FORMAT_INFO& d) {
                                                             d.x1 = 10;
                                                             d.x2 = 1023;
                                                             d.y1 = 5;
                                                             d.y2 = 100;
                                                             d.extractDummyMask = 1;
                                                         })}),
                         [](const ::testing::TestParamInfo<UnchangedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BinningPageTest, LinePartWrittenBackWithAChangedPixelPart) {
    MakeBinningCamera("LPB/F,DM&2X");
    OpenPage();
    Get<QComboBox>(P::IDC_PIXEL_COMBO)->setCurrentIndex(3);  // "4"
    Ok()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:LPB/F,DM&4X"}));
    EXPECT_TRUE(Ended());
}

TEST_F(BinningPageTest, PixelListWrittenNormalisedWithItsDummyMask) {
    MakeBinningCamera("LPB/F&3,1,2,5m");
    OpenPage();
    Get<QCheckBox>(P::IDC_PIXEL_DM)->click();
    EXPECT_TRUE(Apply()->isEnabled());
    Type(P::IDC_PIXEL_LIST, "3,5m");
    Apply()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:LPB/F&3,5M,DM"}));
    EXPECT_FALSE(Apply()->isEnabled());
    // The document keeps the list as typed.
    EXPECT_EQ(m_services.documents.docBinning.lineChoice, 6);
    EXPECT_EQ(m_services.documents.docBinning.pixelChoice, 0);
    EXPECT_EQ(m_services.documents.docBinning.pixelList, "3,5m");
    EXPECT_EQ(m_services.documents.docBinning.pixelDummyMask, 1);
    EXPECT_EQ(m_services.documents.docBinning.lineDummyMask, 0);
}

TEST_F(BinningPageTest, ExtractionWrittenWithItsDummyMask) {
    MakeBinningCamera("AE/10,1023,5,100,DM");
    OpenPage();
    Type(P::IDC_X1, "11");
    Ok()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:AE/11,1023,5,100,DM"}));
    EXPECT_EQ(m_services.documents.docBinning.x1, 11);
    EXPECT_EQ(m_services.documents.docBinning.x2, 1023);
    EXPECT_EQ(m_services.documents.docBinning.y1, 5);
    EXPECT_EQ(m_services.documents.docBinning.y2, 100);
    EXPECT_EQ(m_services.documents.docBinning.extractDummyMask, 1);
}

TEST_F(BinningPageTest, RefusedSettingLeavesTheDocumentAndTheDialog) {
    MakeBinningCamera("AE/10,1023,5,100,DM");
    OpenPage();
    Type(P::IDC_X1, "11");
    m_text->InjectFault("BPF", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    const tagBINNING_FORMAT_INFO before = m_services.documents.docBinning;
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(m_boxes.Texts().size(), 1u);  // the device's message for the refused command
    EXPECT_EQ(m_services.documents.docBinning.x1, before.x1);
    EXPECT_TRUE(Apply()->isEnabled());
}

// ---------------------------------------------------------------- validation

struct RefusalCase {
    const char* name;
    const char* bpf;
    int control;
    const char* typed;
    const char* message;
};

class BinningRefusalTest : public BinningPageTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BinningRefusalTest, RefusedWithMessageFocusAndNothingSent) {
    const RefusalCase& c = GetParam();
    MakeBinningCamera(c.bpf);
    OpenPage();
    m_dialog->activateWindow();
    QApplication::setActiveWindow(m_dialog.get());
    const tagBINNING_FORMAT_INFO before = m_services.documents.docBinning;
    Type(c.control, c.typed);  // typing raises no box
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_TRUE(Apply()->isEnabled());
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{c.message}));
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_EQ(QApplication::focusWidget(), Get<QWidget>(c.control));
    EXPECT_EQ(Get<QLineEdit>(c.control)->selectedText(), Text(c.control));
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(m_services.documents.docBinning.pixelList, before.pixelList);
    EXPECT_EQ(m_services.documents.docBinning.x1, before.x1);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BinningRefusalTest,
    ::testing::Values(
        RefusalCase{"ListNotAscending", "LPB/F&3,5", P::IDC_PIXEL_LIST, "3,1",
                    "Invarid parameter."},
        RefusalCase{"LetterInANumber", "LPB/F&3,5", P::IDC_PIXEL_LIST, "3,X5",
                    "Invarid parameter."},
        RefusalCase{"EmptyToken", "LPB/F&3,5", P::IDC_PIXEL_LIST, "1,,3", "Invarid parameter."},
        RefusalCase{"BareM", "LPB/F&3,5", P::IDC_PIXEL_LIST, "1,M", "Invarid parameter."},
        RefusalCase{"ListPastTheEffectivePixels", "LPB/F&3,5", P::IDC_PIXEL_LIST, "3,1024",
                    "Invarid parameter."},
        RefusalCase{"ListNumberPastTheIntRange", "LPB/F&3,5", P::IDC_PIXEL_LIST, "3,4294967299",
                    "Invarid parameter."},
        RefusalCase{"EmptyList", "LPB/F&3,5", P::IDC_PIXEL_LIST, "", "Invarid parameter."},
        RefusalCase{"X2AtTheEffectiveWidth", "AE/10,1023,5,100", P::IDC_X2, "1024",
                    "Invarid X2 value."},
        RefusalCase{"Y1Negative", "AE/10,1023,5,100", P::IDC_Y1, "-1", "Invarid Y1 value."},
        RefusalCase{"Y2PastTheEffectiveHeight", "AE/10,1023,5,100", P::IDC_Y2, "256",
                    "Invarid Y2 value."},
        RefusalCase{"X1PastTheIntRange", "AE/10,1023,5,100", P::IDC_X1, "4294967306",
                    "Invarid X1 value."},
        RefusalCase{"X1NotANumber", "AE/10,1023,5,100", P::IDC_X1, "1o", "Invarid X1 value."},
        // Beside a value the camera holds past the effective area, a typed one is checked.
        RefusalCase{"Y2TypedBesideAHeldX2", "AE/10,5000,5,100", P::IDC_Y2, "256",
                    "Invarid Y2 value."},
        RefusalCase{"X2TypedOverAHeldOne", "AE/10,5000,5,100", P::IDC_X2, "4000",
                    "Invarid X2 value."},
        RefusalCase{"PixelListTypedOverAHeldOne", "LPB/F&3,5000", P::IDC_PIXEL_LIST, "3,4000",
                    "Invarid parameter."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A value of the camera's setting past what the user may type goes back as the camera holds
// it when the user changes another one of the same mode.
struct HeldBesideCase {
    const char* name;
    const char* bpf;
    int control;        // the edit typed into, or the check box clicked
    const char* typed;  // null for a click
    const char* written;
};

class BinningHeldBesideTest : public BinningPageTest,
                              public ::testing::WithParamInterface<HeldBesideCase> {};

TEST_P(BinningHeldBesideTest, WrittenBackBesideTheChange) {
    const HeldBesideCase& c = GetParam();
    MakeBinningCamera(c.bpf);
    OpenPage();
    if (c.typed != nullptr) Type(c.control, c.typed);
    else Get<QAbstractButton>(c.control)->click();
    Ok()->click();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Written(), std::vector<std::string>{c.written});
}

INSTANTIATE_TEST_SUITE_P(Settings, BinningHeldBesideTest,
                         ::testing::Values(HeldBesideCase{"X2PastTheWidth", "AE/10,5000,5,100",
                                                          P::IDC_X1, "11", "BPF:AE/11,5000,5,100"},
                                           HeldBesideCase{"Y1Negative", "AE/10,20,-3,100",
                                                          P::IDC_Y2, "99", "BPF:AE/10,20,-3,99"},
                                           HeldBesideCase{"PixelListPastTheWidth", "LPB/F&3,5000",
                                                          P::IDC_PIXEL_DM, nullptr,
                                                          "BPF:LPB/F&3,5000,DM"}),
                         [](const ::testing::TestParamInfo<HeldBesideCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BinningPageTest, X1AboveX2IsAccepted) {
    MakeBinningCamera("AE/10,1023,5,100");
    OpenPage();
    Type(P::IDC_X1, "1000");
    Type(P::IDC_X2, "20");
    Ok()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:AE/1000,20,5,100"}));
}

TEST_F(BinningPageTest, EmptyEffectiveAreaRefusesEveryCoordinate) {
    auto keys = kAreaCamera;
    keys["text.pxf.h"] = "10,0,14";
    MakeBinningCamera("AE/1,1,0,0,DM", 0, keys);
    OpenPage();
    // Even 0, typed; the held coordinates beside it go back as held.
    Type(P::IDC_X1, "0");
    Ok()->click();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Invarid X1 value."}));
    EXPECT_TRUE(Written().empty());
}

// ---------------------------------------------------------------- availability

// An area code the one-entry list does not name shows no selection: the user chose nothing
// there, so a change beside it sends the code as the camera reported it.
TEST_F(BinningPageTest, AreaCodeTheListDoesNotNameGoesBackAsReported) {
    MakeBinningCamera("AB/4X");
    m_services.settings.scanningMode = 1;
    OpenPage();
    ASSERT_TRUE(Enabled(P::IDC_AREA_COMBO));
    EXPECT_EQ(Get<QComboBox>(P::IDC_AREA_COMBO)->currentIndex(), -1);
    Get<QCheckBox>(P::IDC_AREA_DM)->click();
    Ok()->click();
    EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:AB/4X,DM"}));
    EXPECT_TRUE(Ended());
}

// A mode the user chose on an admitted type: its lists the user cannot change (the line list
// of a line sensor, a pixel binning the type lacks) pass the check.
TEST_F(BinningPageTest, AvailableEntriesOfAnAdmittedTypePass) {
    auto keys = kAreaCamera;
    keys["text.com"] = "FFT,2P,HS,LN,1,16B";
    MakeBinningCamera("AB/1X", 0x2003, keys);
    m_services.settings.scanningMode = 1;
    OpenPage();
    ASSERT_TRUE(Enabled(P::IDC_MODE_LINE_PIXEL));
    Get<QRadioButton>(P::IDC_MODE_LINE_PIXEL)->click();
    ASSERT_FALSE(Enabled(P::IDC_LINE_COMBO));
    Ok()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:LPB/F&N"}));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// ---------------------------------------------------------------- editing and enabling

TEST_F(BinningPageTest, ModeRadioRestoresTheOtherModesAsRead) {
    MakeBinningCamera("LPB/F&2X");
    OpenPage();
    Get<QComboBox>(P::IDC_PIXEL_COMBO)->setCurrentIndex(3);  // "4"
    EXPECT_TRUE(Apply()->isEnabled());
    Get<QRadioButton>(P::IDC_MODE_EXTRACT)->click();
    Type(P::IDC_X1, "7");
    Get<QRadioButton>(P::IDC_MODE_LINE_PIXEL)->click();
    EXPECT_EQ(Get<QComboBox>(P::IDC_PIXEL_COMBO)->currentText(), "2");
    EXPECT_EQ(Text(P::IDC_X1), "0");
    EXPECT_EQ(m_page->m_modified, 0);
    EXPECT_FALSE(Apply()->isEnabled());
}

TEST_F(BinningPageTest, NonNumberCoordinateCountsAsAChange) {
    MakeBinningCamera("AE/10,1023,5,100");
    OpenPage();
    Type(P::IDC_X1, "ten");
    EXPECT_EQ(m_page->m_modified, 1);
    EXPECT_TRUE(Apply()->isEnabled());
    Type(P::IDC_X1, "10");
    EXPECT_EQ(m_page->m_modified, 0);
    EXPECT_FALSE(Apply()->isEnabled());
}

struct EnableCase {
    const char* name;
    const char* bpf;
    int type;
    int scanningMode;
    std::set<int> enabled;  // every other control of the page is disabled
};

class BinningEnableTest : public BinningPageTest,
                          public ::testing::WithParamInterface<EnableCase> {};

TEST_P(BinningEnableTest, ControlsEnabledByModeSensorAndCameraType) {
    const EnableCase& c = GetParam();
    MakeBinningCamera(c.bpf, c.type);
    m_services.settings.scanningMode = c.scanningMode;
    OpenPage();
    for (int id : {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_MODE_EXTRACT, P::IDC_LINE_COMBO,
                   P::IDC_PIXEL_COMBO, P::IDC_AREA_COMBO, P::IDC_LINE_DM, P::IDC_PIXEL_DM,
                   P::IDC_AREA_DM, P::IDC_EXTRACT_DM, P::IDC_LINE_LIST, P::IDC_PIXEL_LIST,
                   P::IDC_X1, P::IDC_Y1, P::IDC_X2, P::IDC_Y2})
        EXPECT_EQ(Enabled(id), c.enabled.count(id) != 0) << id;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BinningEnableTest,
    ::testing::Values(
        // Line sensor: no area modes and no line binning choice (its dummy mask stays).
        EnableCase{"LineSensorLinePixel",
                   "LPB/F&2X",
                   0,
                   1,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_PIXEL_COMBO, P::IDC_PIXEL_DM, P::IDC_LINE_DM}},
        EnableCase{
            "AreaSensorLinePixelManual",
            "LPB/F&3,5",
            0,
            2,
            {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_MODE_EXTRACT, P::IDC_LINE_COMBO,
             P::IDC_LINE_DM, P::IDC_PIXEL_COMBO, P::IDC_PIXEL_DM, P::IDC_PIXEL_LIST}},
        // Area sensor: the area binning is fixed.
        EnableCase{"AreaSensorArea",
                   "AB/1X",
                   0,
                   2,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_MODE_EXTRACT, P::IDC_AREA_DM}},
        EnableCase{"LineSensorArea",
                   "AB/1X",
                   0,
                   1,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_MODE_EXTRACT,
                    P::IDC_AREA_COMBO, P::IDC_AREA_DM}},
        EnableCase{"Extraction",
                   "AE/1,2,3,4",
                   0,
                   2,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_MODE_EXTRACT, P::IDC_X1,
                    P::IDC_Y1, P::IDC_X2, P::IDC_Y2, P::IDC_EXTRACT_DM}},
        // An admitted type: line and area binning without dummy masks, no pixel binning, no
        // extraction.
        EnableCase{"AdmittedTypeArea",
                   "AB/1X",
                   0x2003,
                   1,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_AREA_COMBO}},
        EnableCase{"AdmittedTypeLinePixelOnAreaSensor",
                   "LPB/F&N",
                   0x2003,
                   2,
                   {P::IDC_MODE_LINE_PIXEL, P::IDC_MODE_AREA, P::IDC_LINE_COMBO}}),
    [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

TEST_F(BinningPageTest, DisabledPageDisablesEveryControl) {
    MakeBinningCamera("LPB/F&2X");
    // A table that allows nothing, as while capturing.
    class CNothing : public CPlainAppSettings {
        int GetPermission(int, int, int) override { return 0; }
    } nothing;
    CScopedAppService<CAppSettings> scope(&nothing);
    OpenPage();
    EXPECT_EQ(m_page->m_enabled, 0);
    EXPECT_FALSE(m_page->isEnabled());
    Ok()->click();
    EXPECT_TRUE(Written().empty());  // a disabled page is not written
    EXPECT_TRUE(Ended());
}

// ---------------------------------------------------------------- a rectangle from an image

TEST_F(BinningPageTest, RectangleLosesTheFrontDummiesAndEnablesApply) {
    MakeBinningCamera("LPB/N&N");  // the image counts the dummies
    const tagSETUP_RECT rect{30, 20, 200, 100};
    OpenPage(1, &rect);
    EXPECT_EQ(ModeShown(), 2);
    EXPECT_EQ(Text(P::IDC_X1), "20");
    EXPECT_EQ(Text(P::IDC_Y1), "18");
    EXPECT_EQ(Text(P::IDC_X2), "190");
    EXPECT_EQ(Text(P::IDC_Y2), "98");
    EXPECT_TRUE(Apply()->isEnabled());
    Apply()->click();
    EXPECT_EQ(Written(), (std::vector<std::string>{"BPF:AE/20,190,18,98"}));
}

TEST_F(BinningPageTest, RectangleKeepsTheRowsOfABinnedImage) {
    MakeBinningCamera("LPB/F&N");  // all lines binned: the image is no taller than the sensor
    const tagSETUP_RECT rect{30, 2, 200, 3};
    OpenPage(1, &rect);
    EXPECT_EQ(Text(P::IDC_X1), "20");
    EXPECT_EQ(Text(P::IDC_Y1), "2");
    EXPECT_EQ(Text(P::IDC_Y2), "3");
}

TEST_F(BinningPageTest, RectangleClampedToTheEffectiveArea) {
    MakeBinningCamera("LPB/N&N", 0,
                      {{"text.com", "FFT,2P,HS,IMG,1,16B"},
                       {"text.pxf.h", "0,1024,0"},
                       {"text.pxf.v", "0,256,0"}});
    const tagSETUP_RECT rect{10, 5, 2000, 300};
    OpenPage(1, &rect);
    EXPECT_EQ(Text(P::IDC_X1), "10");
    EXPECT_EQ(Text(P::IDC_X2), "1023");
    EXPECT_EQ(Text(P::IDC_Y1), "5");
    EXPECT_EQ(Text(P::IDC_Y2), "255");
}

TEST_F(BinningPageTest, RectangleKeptAsGivenWithTheDocumentsDummyMask) {
    MakeBinningCamera("LPB/F&N");
    m_services.documents.docBinning.extractDummyMask = 1;
    const tagSETUP_RECT rect{30, 20, 2000, 100};
    OpenPage(1, &rect);
    EXPECT_EQ(Text(P::IDC_X1), "30");
    EXPECT_EQ(Text(P::IDC_X2), "2000");
    EXPECT_TRUE(Checked(P::IDC_EXTRACT_DM));
}

TEST_F(BinningPageTest, RectangleIgnoredWhereTheTypeCannotExtract) {
    auto keys = kAreaCamera;
    MakeBinningCamera("LPB/F&N", 0x2003, keys);
    const tagSETUP_RECT rect{30, 20, 200, 100};
    OpenPage(1, &rect);
    EXPECT_EQ(ModeShown(), 0);
    EXPECT_EQ(m_page->m_modified, 0);
    EXPECT_FALSE(Apply()->isEnabled());
}

TEST_F(BinningPageTest, DocumentRecordGivesTheModesTheCameraDoesNotReport) {
    MakeBinningCamera("LPB/F&2X");
    m_services.documents.docBinning.areaDummyMask = 1;
    m_services.documents.docBinning.x1 = 3;
    m_services.documents.docBinning.x2 = 40;
    OpenPage();
    Get<QRadioButton>(P::IDC_MODE_AREA)->click();
    EXPECT_TRUE(Checked(P::IDC_AREA_DM));
    Get<QRadioButton>(P::IDC_MODE_EXTRACT)->click();
    EXPECT_EQ(Text(P::IDC_X1), "3");
    EXPECT_EQ(Text(P::IDC_X2), "40");
}

}  // namespace
