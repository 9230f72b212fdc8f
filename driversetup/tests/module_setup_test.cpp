// ModuleSetup, headless: the mode per system, the preparation of the package files, the INF
// selection page, the installation results and the uninstaller it installs and registers.
#include "driversetup_fixture.h"

#include "AboutDlg.h"
#include "EndDialog.h"
#include "InstallSheet.h"
#include "ModuleSetupApp.h"
#include "plat/files.h"

#include <QAction>
#include <QLineEdit>

#include <functional>

namespace {

// Shared steps for walking the wizard. Both helpers hand the sheet to the caller, which has to
// keep it alive while it reads labels and buttons from it.
class ModuleSetupTest : public DriverSetupTest {
protected:
    // The application object is a temporary that is gone after this statement, so the sheet must
    // work without it. Pending events are processed before returning, so a test sees the page as
    // shown.
    std::unique_ptr<CInstallSheet> Show() {
        auto sheet = CModuleSetupApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }
    // Next on the welcome page; on the selection page the path is typed and Next taken too;
    // then the end page's timer is awaited.
    std::unique_ptr<CInstallSheet> Install(const QString& typedInf = {}) {
        auto sheet = Show();
        Click(*sheet, 12324);
        // The page reached tells whether a shipped package was taken up: 132 is the end page, 133
        // the selection page. With a package, typedInf goes unused; without one, an empty typedInf
        // would leave Next unavailable and the page check below would fail.
        if (sheet->currentId() == 133) {
            Find<QLineEdit>(sheet.get(), 1005)->setText(typedInf);
            Click(*sheet, 12324);
        }
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns the sheet.
        EXPECT_EQ(sheet->currentId(), 132);
        EXPECT_TRUE(WaitForFinish(*sheet));
        return sheet;
    }
    // Once the escapes are read, one backslash stands before the folder and two before
    // ModuleRemove.exe. The tests compare the registered command as exact text, so the doubled one
    // counts.
    std::string UninstallCommand() const { return win + "\\$QMXUSBUninstall$\\\\ModuleRemove.exe"; }
};

}  // namespace

TEST_F(ModuleSetupTest, ModeFollowsTheSystemVersion) {
    // Mode 0 refuses the system, 1 covers 2000 and XP, and 2 is 32-bit Vista. Both older and newer
    // systems fall to 0, as "98" and "7" show, and so does 64-bit Vista.
    const struct {
        const char* os;
        int mode;
    } cases[] = {{"98", 0}, {"me", 0},   {"nt4", 0}, {"vista64", 0},
                 {"7", 0},  {"2000", 1}, {"xp", 1},  {"vista", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        // The system is set before the sheet is created, so that SystemMode() and the new sheet's
        // Mode() are compared for the same system.
        SetOs(c.os);
        EXPECT_EQ(CModuleSetupApp::SystemMode(), c.mode);
        auto sheet = Show();
        EXPECT_EQ(sheet->Mode(), c.mode);
        EXPECT_EQ(sheet->windowTitle(), "ModuleSetup");
        EXPECT_EQ(Text(sheet.get(), 1000), "Welcome to the Driver Installer");
        EXPECT_EQ(Text(sheet.get(), 1008), "Install module driver");
        if (c.mode == 0) {
            EXPECT_EQ(Text(sheet.get(), 1007),
                      "This Product is not supported on current Operating System");
            // On an unsupported system neither Next nor Finish is offered. Cancel is the way out,
            // and it closes the sheet as rejected.
            EXPECT_FALSE(Offered(*sheet, 12324));
            EXPECT_FALSE(Offered(*sheet, 12325));
            Click(*sheet, 2);
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(sheet->result(), QDialog::Rejected);
        } else {
            EXPECT_EQ(Text(sheet.get(), 1007),
                      "Click \"Next\" button to install the module driver.");
            EXPECT_TRUE(Offered(*sheet, 12324));
            EXPECT_FALSE(Offered(*sheet, 12323));
        }
    }
    // Vista where the kernel has no IsWow64Process: the 32-bit mode.
    SetOs("vista64");
    // The same vista64 that gave mode 0 in the table now gives 2, since the 64-bit check depends
    // on this function being there. The switch is set back afterwards, and the EXPECT between the
    // two calls does not return early on failure, so the restore is reached either way.
    plat::SetBuiltinLibraryAvailable("IsWow64Process", false);
    EXPECT_EQ(CModuleSetupApp::SystemMode(), 2);
    plat::SetBuiltinLibraryAvailable("IsWow64Process", true);
}

TEST_F(ModuleSetupTest, WelcomeTitleIsBoldTwentyPixelsAndAbortOpensTheAboutBox) {
    auto sheet = Show();
    const QFont f = Find<QLabel>(sheet.get(), 1000)->font();
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_EQ(f.pixelSize(), 20);
    // Buttons are looked up by object name, which is the control number as text. A rename would
    // break this lookup even if the button still worked.
    for (const char* id : {"12323", "12324", "12325", "2"})
        EXPECT_NE(sheet->findChild<QAbstractButton*>(id), nullptr) << id;
    EXPECT_FALSE(sheet->testOption(QWizard::HaveHelpButton));
    QAction* abort = nullptr;
    for (QAction* a : sheet->actions())
        if (a->text() == "&Abort...") abort = a;
    // Fatal on purpose: the lines below dereference the action, so the test has to stop here if no
    // entry carries that text.
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->data().toInt(), 16);
    abort->trigger();
    // Comparing the whole list checks both that box 100 was opened and that triggering the action
    // opened nothing else.
    EXPECT_EQ(modals, std::vector<std::string>{"100"});

    // The about box: the program's name and its version, and OK closing it.
    CAboutDlg about("ModuleSetup");
    EXPECT_EQ(about.windowTitle(), "ModuleSetup");
    EXPECT_EQ(about.findChild<QLabel*>("name")->text(), "ModuleSetup Version 1.0.0.1");
    about.show();
    // The button named "1" is OK; its click has to end the dialog as accepted, not merely hide it.
    about.findChild<QAbstractButton*>("1")->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(ModuleSetupTest, ShippedPackageGoesStraightToTheEndPageUnderItsPlainNames) {
    const struct {
        const char* os;
        const char* suffix;
    } cases[] = {{"xp", "-2000XP32"}, {"vista", "-VISTA32"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        SetOs(c.os);
        // Clears the driver store left by the previous pass, so that each system installs from an
        // empty one. In the first pass there is nothing to remove, which is no error.
        std::filesystem::remove(win + "/driverstore.ini");
        ShipPackage(c.suffix);
        ShipUninstaller();
        AttachCamera();
        auto sheet = Show();
        Click(*sheet, 12324);
        EXPECT_EQ(sheet->currentId(), 132);
        // Checked before the end page's timer is awaited: the page is already up but the
        // installation has not run, so Cancel is disabled and neither Back nor Next is offered.
        EXPECT_EQ(Text(sheet.get(), 1003), "Installing...");
        EXPECT_FALSE(Button(*sheet, 2)->isEnabled());
        EXPECT_FALSE(Offered(*sheet, 12323));
        EXPECT_FALSE(Offered(*sheet, 12324));
        // While the installation is pending, Esc does not cut it off.
        sheet->reject();
        EXPECT_TRUE(sheet->isVisible());
        ASSERT_TRUE(WaitForFinish(*sheet));
        EXPECT_TRUE(Button(*sheet, 2)->isEnabled());
        // The installation is called with Tarnwick.inf, although the package was shipped with the
        // system's suffix in its names. The last field is the call's result, 0 here.
        EXPECT_EQ(Call(1), "Install|" + prog + "\\Tarnwick.inf|0x00000015|0x00000000");
        EXPECT_EQ(Text(sheet.get(), 1003),
                  "The Quillmark USB Camera Driver was successfully installed.");
        // The plain names last only for the installation. By the time it has finished, and before
        // Finish is clicked, both files are back under their suffixed names and no plain ones
        // remain.
        EXPECT_TRUE(Exists(prog + "/Tarnwick" + c.suffix + ".inf"));
        EXPECT_TRUE(Exists(prog + "/Tarnwick" + c.suffix + ".sys"));
        EXPECT_FALSE(Exists(prog + "/Tarnwick.inf"));
        EXPECT_FALSE(Exists(prog + "/Tarnwick.sys"));
        Click(*sheet, 12325);
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        // Both passes share one program folder, so the XP package has to go before the Vista one
        // is shipped; otherwise the second pass would find two packages.
        std::filesystem::remove(prog + "/Tarnwick" + std::string(c.suffix) + ".inf");
        std::filesystem::remove(prog + "/Tarnwick" + std::string(c.suffix) + ".sys");
    }
    // The fake clock adds up over both passes: 500 for XP and 500 for Vista make 1000. A pause
    // left out or taken twice would change the sum.
    EXPECT_EQ(clock.slept, 2 * 500u);  // the pause before each installation
}

TEST_F(ModuleSetupTest, WithoutPackageTheSelectionPageWaitsForAPath) {
    auto sheet = Show();
    Click(*sheet, 12324);
    ASSERT_EQ(sheet->currentId(), 133);
    auto* edit = Find<QLineEdit>(sheet.get(), 1005);
    // Next follows the box's content as it changes: not offered while empty, offered after typing,
    // withdrawn again once cleared.
    EXPECT_FALSE(Offered(*sheet, 12324));
    edit->setText("/typed/Tarnwick.inf");
    EXPECT_TRUE(Offered(*sheet, 12324));
    edit->clear();
    EXPECT_FALSE(Offered(*sheet, 12324));

    // The file service's answer goes into the box, with Back and Next.
    openFileAnswer = QString::fromStdString(prog + "/chosen.inf");
    Find<QAbstractButton>(sheet.get(), 1006)->click();
    // The request carries the default extension, then the filter in the Windows form of label and
    // pattern, each closed by '|'.
    EXPECT_EQ(openFileArgs, std::vector<std::string>{"inf|INF file (*.inf)|*.inf|"});
    EXPECT_EQ(edit->text(), openFileAnswer);
    EXPECT_TRUE(Offered(*sheet, 12324));
    EXPECT_TRUE(Offered(*sheet, 12323));
    Click(*sheet, 12324);
    ASSERT_TRUE(WaitForFinish(*sheet));
    // The chosen file was never created, so the call returns 2, which the end page words as a
    // missing INF. The path is passed on as chosen, with its forward slash.
    EXPECT_EQ(Call(1), "Install|" + prog + "/chosen.inf|0x00000015|0x00000002");
    EXPECT_EQ(Text(sheet.get(), 1003), "Failed to Install the Driver; INF file not found");
}

TEST_F(ModuleSetupTest, APlainDriverFileAlreadyThereLeavesTheShippedInfAsItWas) {
    ShipPackage("-2000XP32");
    // The plain driver name is taken before the wizard starts, so the package cannot be given its
    // plain names.
    Write(prog + "/Tarnwick.sys", "someone else's");
    auto sheet = Show();
    Click(*sheet, 12324);
    EXPECT_EQ(sheet->currentId(), 133);
    // An empty path is what sends the wizard to the selection page. The INF must not be left under
    // its plain name either, or the package would be half renamed.
    EXPECT_TRUE(sheet->InfPath().empty());
    EXPECT_TRUE(Exists(prog + "/Tarnwick-2000XP32.inf"));
    EXPECT_FALSE(Exists(prog + "/Tarnwick.inf"));
    EXPECT_EQ(Read(prog + "/Tarnwick.sys"), "someone else's");
    // Cancel now leaves the package exactly as shipped.
    Click(*sheet, 2);
    EXPECT_TRUE(Exists(prog + "/Tarnwick-2000XP32.sys"));
}

// Each result's text; the uninstaller is installed and registered whatever the result.
TEST_F(ModuleSetupTest, ResultTextsAndTheUninstallerWhateverTheResult) {
    // Each case prepares a fresh sandbox and names the text expected on the end page. typed stays
    // empty where a package is shipped, since the selection page is then skipped.
    const struct {
        const char* name;
        std::function<void(ModuleSetupTest&)> prepare;
        QString typed;  // the path typed on the selection page, when the package is not shipped
        QString text;
    } cases[] = {
        {"device present",
         [](ModuleSetupTest& t) {
             t.ShipPackage("-2000XP32");
             t.AttachCamera();
         },
         {},
         "The Quillmark USB Camera Driver was successfully installed."},
        {"no device",
         [](ModuleSetupTest& t) { t.ShipPackage("-2000XP32"); },
         {},
         "Driver was successfully installed;\nNote : No suitable Connected Device for the "
         "installed driver was found."},
        {"INF missing", [](ModuleSetupTest&) {}, "/nowhere/Tarnwick.inf",
         "Failed to Install the Driver; INF file not found"},
        {"no ClassGuid",
         [](ModuleSetupTest& t) { t.ShipPackage("-2000XP32", "[Version]\r\nClass=Image\r\n"); },
         {},
         "Failed to Install the Driver; Specified INF file is not valid"},
        {"driver file missing",
         [](ModuleSetupTest& t) {
             t.ShipPackage("-2000XP32");
             // Only the driver goes; the INF stays. That is still enough to pass from the welcome
             // page to the end page, so the missing file is reported by the installation and not
             // by the selection page.
             std::filesystem::remove(t.prog + "/Tarnwick-2000XP32.sys");
         },
         {},
         "Failed to Install the Driver; Missing driver package files"},
        {"259",
         [](ModuleSetupTest& t) {
             t.ShipPackage("-2000XP32");
             // Makes the Install call give this result, so the end page's wording can be checked
             // without a real condition behind it.
             t.Inject("Install", 259);
         },
         {},
         "All devices found already have a better driver than current driver under installation."},
        {"1603",
         [](ModuleSetupTest& t) {
             t.ShipPackage("-2000XP32");
             t.Inject("Install", 1603);
         },
         {},
         "Failed to Install the Driver; Unspecified reason"},
        {"74565",
         [](ModuleSetupTest& t) {
             t.ShipPackage("-2000XP32");
             // A code with no wording of its own: the text falls back to printing the number in
             // decimal.
             t.Inject("Install", 74565);
         },
         {},
         "Failed to Install the Driver; Unknown err, Ret Value : 74565"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the fixture by hand keeps cases apart within one test: without it the
        // package, camera or injected result of one case would reach the next. The calls stay
        // balanced, because the framework runs SetUp before the body and TearDown after it.
        // Anything shipped has to come after SetUp.
        TearDown();
        SetUp();
        ShipUninstaller();
        c.prepare(*this);
        auto sheet = Install(c.typed);
        EXPECT_EQ(Text(sheet.get(), 1003), c.text);
        // On the end page 1006 is the line for uninstaller trouble, while on the selection page
        // the same number is the browse button. Empty means the uninstaller went in without
        // complaint.
        EXPECT_EQ(Text(sheet.get(), 1006), "");
        // Compared for equality, so the folder must carry exactly these two attributes and no
        // others.
        EXPECT_EQ(plat::GetFileAttributes(Hidden().c_str()),
                  plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(Read(Hidden() + "/ModuleRemove"), "uninstaller program");
        EXPECT_EQ(Read(Hidden() + "/libdifxapi.so"), "driver store library");
        EXPECT_EQ(RegText(kEntry, "DisplayName"), "QUILLMARK CCD Signaling Process Module");
        EXPECT_EQ(RegText(kEntry, "UninstallString"), UninstallCommand());
    }
}

// A failed installation replaces an earlier uninstaller and its entry as a successful one does.
TEST_F(ModuleSetupTest, AFailedInstallationReplacesAnEarlierUninstaller) {
    // Entry and program are given recognisable old contents, so that the checks below can tell a
    // replacement from something merely left in place.
    SetRegText(kEntry, "DisplayName", "earlier");
    Write(Hidden() + "/ModuleRemove", "earlier uninstaller");
    ShipUninstaller();
    ShipPackage("-2000XP32");
    Inject("Install", 1603);
    auto sheet = Install();
    EXPECT_EQ(Text(sheet.get(), 1003), "Failed to Install the Driver; Unspecified reason");
    EXPECT_EQ(Text(sheet.get(), 1006), "");
    EXPECT_EQ(RegText(kEntry, "DisplayName"), "QUILLMARK CCD Signaling Process Module");
    EXPECT_EQ(RegText(kEntry, "UninstallString"), UninstallCommand());
    EXPECT_EQ(Read(Hidden() + "/ModuleRemove"), "uninstaller program");
}

// An uninstaller whose copy failed gets no entry, whether the installation succeeded or not.
TEST_F(ModuleSetupTest, MissingUninstallerIsReportedAndWritesNoEntry) {
    const struct {
        const char* name;
        std::uint32_t injected;  // 0: none
        QString text;
    } cases[] = {
        {"installed", 0, "The Quillmark USB Camera Driver was successfully installed."},
        {"failed", 1603, "Failed to Install the Driver; Unspecified reason"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ShipPackage("-2000XP32");
        AttachCamera();
        if (c.injected) Inject("Install", c.injected);
        // With the library present, the absent program is the one thing that can make the
        // uninstaller's copy fail.
        Write(prog + "/libdifxapi.so", "driver store library");  // but no ModuleRemove
        auto sheet = Install();
        EXPECT_EQ(Text(sheet.get(), 1003), c.text);
        // The spaces at both ends belong to the text. The driver's own result in 1003 is
        // unaffected by this failure, and Finish is still offered.
        EXPECT_EQ(Text(sheet.get(), 1006), " Failed to Install the Uninstaller. ");
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_TRUE(Offered(*sheet, 12325));
    }
}

// A FIFO in place of the uninstaller to copy is refused at once, not waited on.
TEST_F(ModuleSetupTest, AFifoInPlaceOfTheUninstallerFailsItsCopyAtOnce) {
    ShipPackage("-2000XP32");
    AttachCamera();
    Write(prog + "/libdifxapi.so", "driver store library");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a copy
    // that simply opened its source would hang the wizard here.
    FifoGuard fifo(prog + "/ModuleRemove");
    auto sheet = Install();
    EXPECT_FALSE(fifo.Released()) << "the copy waited on the FIFO";
    EXPECT_EQ(Text(sheet.get(), 1003),
              "The Quillmark USB Camera Driver was successfully installed.");
    EXPECT_EQ(Text(sheet.get(), 1006), " Failed to Install the Uninstaller. ");
    EXPECT_FALSE(KeyExists(kEntry));
}

// Links planted in the uninstaller's place lead nowhere: a link at a copy's name or in place of
// the folder fails the installation before anything is installed, naming it; the link and the
// file outside stay as they were.
TEST_F(ModuleSetupTest, LinksAtTheUninstallersPlaceAreNotWrittenThrough) {
    const std::string outside = (root / "outside").string();
    ShipPackage("-2000XP32");
    ShipUninstaller();
    AttachCamera();
    Write(outside + "/victim", "precious");
    std::filesystem::create_directories(Hidden());
    // Both copy names point at the same outside file, so writing through either link would spoil
    // it. The message names ModuleRemove, the first obstacle met.
    std::filesystem::create_symlink(outside + "/victim", Hidden() + "/ModuleRemove");
    std::filesystem::create_symlink(outside + "/victim", Hidden() + "/libdifxapi.so");
    {
        // The inner scope destroys the first sheet before the links are rearranged for the second
        // run.
        auto sheet = Install();
        EXPECT_EQ(Text(sheet.get(), 1003).toStdString(),
                  "Failed to Install the Driver; Unknown err, Ret Value : 5\n" + Hidden() +
                      "/ModuleRemove is a symbolic link to " + outside +
                      "/victim: Access is denied.");
        EXPECT_EQ(Read(outside + "/victim"), "precious");
        EXPECT_TRUE(std::filesystem::is_symlink(Hidden() + "/ModuleRemove"));
        EXPECT_TRUE(std::filesystem::is_symlink(Hidden() + "/libdifxapi.so"));
        // The INF's copy in the Windows folder would be the trace of an installation, so its
        // absence shows that the links were found beforehand.
        EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
    }

    // remove_all deletes the links themselves and does not follow them, so the victim file is
    // still there for the second half.
    std::filesystem::remove_all(Hidden());
    std::filesystem::create_directory_symlink(outside, Hidden());
    auto sheet = Install();
    EXPECT_EQ(Text(sheet.get(), 1003).toStdString(),
              "Failed to Install the Driver; Unknown err, Ret Value : 5\n" + Hidden() +
                  " is a symbolic link to " + outside + ": Access is denied.");
    EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
    // With the folder itself a link, a copy made through it would land outside under a new name.
    // Listing everything there catches that, which reading the victim alone would not.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(outside))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"victim"});
    EXPECT_EQ(Read(outside + "/victim"), "precious");
    EXPECT_FALSE(KeyExists(kEntry));
}

// The hidden folder's attribute is kept under a Windows directory whose path holds '=', and a
// file of attributes that cannot be read fails the installation before anything is installed.
TEST_F(ModuleSetupTest, TheUninstallerFolderIsHiddenAndUnusableAttributesFailTheInstallation) {
    // A path holding '=' is awkward as a name in a name=value file, where it could be cut short at
    // that sign. The folders are switched first, because everything below is written under win and
    // prog.
    UseFolders("win=dows", "prog");
    ShipPackage("-2000XP32");
    ShipUninstaller();
    AttachCamera();
    {
        auto sheet = Install();
        EXPECT_EQ(Text(sheet.get(), 1006), "");
        EXPECT_EQ(plat::GetFileAttributes(Hidden().c_str()),
                  plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(RegText(kEntry, "UninstallString"), UninstallCommand());
    }

    // The attributes cannot be stored: a folder stands where their file would be.
    std::filesystem::remove_all(Hidden());
    // The first run left a file here, which has to go before a folder can take its name.
    std::filesystem::remove(win + "/attributes.ini");
    std::filesystem::create_directory(win + "/attributes.ini");
    // The entry and the driver store of the first run are cleared, so that finding neither at the
    // end says something about the second run.
    plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, kEntry);
    std::filesystem::remove(win + "/driverstore.ini");
    // The package need not be shipped again: the first run gave its files back their suffixed
    // names, so this one reaches the end page without a typed path.
    auto sheet = Install();
    EXPECT_EQ(Text(sheet.get(), 1003).toStdString(),
              "Failed to Install the Driver; Unknown err, Ret Value : 5\n" + win +
                  "/attributes.ini is a folder, not a file: Access is denied.");
    EXPECT_EQ(Text(sheet.get(), 1006), "");
    EXPECT_FALSE(Exists(win + "/driverstore.ini"));
    // Unlike an installation that ran and failed, such as result 1603, a failure found beforehand
    // leaves no uninstaller folder and no entry. The line for uninstaller trouble stays empty too,
    // as its copy was not the problem.
    EXPECT_FALSE(Exists(Hidden()));
    EXPECT_FALSE(KeyExists(kEntry));
}

// A device list that cannot be read (a folder in its place) is no system without devices: the
// installation fails naming it, and nothing is installed.
TEST_F(ModuleSetupTest, AnUnreadableDeviceListFailsTheInstallationNamingIt) {
    ShipPackage("-2000XP32");
    ShipUninstaller();
    // A folder exists under the name but cannot be read as a list, which sets this apart from a
    // missing file, the ordinary case of no devices.
    std::filesystem::create_directory(win + "/devices.ini");
    auto sheet = Install();
    EXPECT_EQ(Text(sheet.get(), 1003).toStdString(),
              "Failed to Install the Driver; Unknown err, Ret Value : 5\n" + win +
                  "/devices.ini is a folder, not a file: Access is denied.");
    EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
    EXPECT_FALSE(KeyExists(kCameraClassKey));
    EXPECT_FALSE(Exists(Hidden()));
    EXPECT_FALSE(KeyExists(kEntry));
}

TEST_F(ModuleSetupTest, AnEarlierClassKeyWithoutSubkeysIsReplaced) {
    ShipPackage("-2000XP32");
    ShipUninstaller();
    AttachCamera();
    // The key is given a value but no subkeys, the state in which it may be thrown away and made
    // anew.
    SetRegText(kCameraClassKey, "Stale", "x");
    auto sheet = Install();
    EXPECT_EQ(RegText(kCameraClassKey, "Stale"), "<none>");
    EXPECT_EQ(RegText(std::string(kCameraClassKey) + "\\0000", "DriverDesc"),
              "Quillmark USB Camera");
}

TEST_F(ModuleSetupTest, DriverDescriptionIsCutTo99Characters) {
    const std::string desc(150, 'D');
    SetRegText(std::string(kCameraClassKey) + "\\0000", "DriverDesc", desc);
    // Of the 150 characters stored, the first 99 are kept. The success text is then built around
    // the shortened name, with nothing marking the cut.
    EXPECT_EQ(ReadDriverDesc(), desc.substr(0, 99));
    EXPECT_EQ(CEndDialog::ResultText(0, QString::fromStdString(ReadDriverDesc())),
              QString::fromStdString("The " + desc.substr(0, 99) +
                                     " Driver was successfully installed."));
}

TEST(OpenFileService, WindowsFiltersBecomeQtNameFilters) {
    // The label already shows its pattern in brackets, so it is kept as it is and the pattern is
    // not added twice. The closing '|' yields no empty filter.
    EXPECT_EQ(QtNameFilter("INF file (*.inf)|*.inf|"), "INF file (*.inf)");
    // "Drivers" has no pattern in its label, so "*.inf;*.sys" is appended in brackets with a space
    // for the ';'. The two filters are joined by ";;", as Qt expects.
    EXPECT_EQ(QtNameFilter("Drivers|*.inf;*.sys|All files (*.*)|*.*||"),
              "Drivers (*.inf *.sys);;All files (*.*)");
}

// ModuleSetup with a device attached whose hardware ids are only a prefix, a piece or a comment
// of the INF's: the installation notes that no suitable device was found and writes no class
// key; a device with the INF's id in another letter case is the package's. An INF whose
// ClassGuid is a %key% of [Strings] and whose lines are continued with '\' installs as the plain
// one does.
TEST_F(ModuleSetupTest, DevicesMatchByWholeIdsAndTheInfIsReadAsInfFilesAreWritten) {
    // The id ending in 9999 stands only in a comment line, so a device with that id must not
    // match; the package's one real id ends in 3400.
    const std::string commented =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
        "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
        "[Models]\r\n; USB\\VID_FFFF&PID_9999\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n"
        "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";
    // The class GUID is reached in two steps: the '\' carries the value over to the next line, and
    // %CameraClass% there is looked up in [Strings]. The hardware id is likewise on a continued
    // line.
    const std::string written =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClassGuid=\\\r\n  %CameraClass%\r\n"
        "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
        "[Models]\r\n%DeviceDesc%=Camera,\\\r\n USB\\VID_FFFF&PID_3400\r\n"
        "[Strings]\r\nCameraClass=\"{8E4FD20C-48DD-4485-BB71-C5847A8F582B}\"\r\n"
        "DeviceDesc=\"Quillmark USB Camera\"\r\n";
    const QString installed = "The Quillmark USB Camera Driver was successfully installed.";
    const QString noDevice =
        "Driver was successfully installed;\nNote : No suitable Connected Device for the "
        "installed driver was found.";
    // The INF and the expected text are held as pointers, and the loop compares those addresses to
    // tell which INF is in use and whether a match is expected. An equal string stored elsewhere
    // would not count.
    const struct Case {
        const char* id;
        const std::string* inf;
        const QString* text;
    } cases[] = {
        {"USB", &commented, &noDevice},
        {"USB\\VID_FFFF", &commented, &noDevice},
        {"USB\\Vid_FFFF&Pid_34", &commented, &noDevice},
        {"VID_FFFF&PID_3400", &commented, &noDevice},
        {"USB\\VID_FFFF&PID_9999", &commented, &noDevice},
        {"usb\\vid_ffff&pid_3400", &commented, &installed},
        {"USB\\VID_FFFF&PID_3400", &written, &installed},
        {"USB\\VID_FFFF&PID_34", &written, &noDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.inf == &written ? ", %key% and continued lines" : ""));
        TearDown();
        SetUp();
        ShipUninstaller();
        ShipPackage("-2000XP32", *c.inf);
        // One device with just this hardware id is listed. For example, "USB\VID_FFFF&PID_34"
        // begins like the INF's "USB\VID_FFFF&PID_3400" but is not the whole id, so no suitable
        // device is found.
        Devices(std::string("[USB\\CAM\\1]\r\nHardwareID=") + c.id + "\r\n");
        auto sheet = Install();
        EXPECT_EQ(Text(sheet.get(), 1003), *c.text);
        // The class key is written only for a matching device, while the uninstaller's entry and
        // the driver store record below are expected in either outcome.
        EXPECT_EQ(KeyExists(std::string(kCameraClassKey)), c.text == &installed);
        EXPECT_EQ(RegText(kEntry, "DisplayName"), "QUILLMARK CCD Signaling Process Module");
        // The store must hold the GUID itself, not the %CameraClass% key or the continuation mark,
        // so both INFs end in the same value.
        EXPECT_EQ(plat::ReadProfileValue(win + "/driverstore.ini", "oem0.inf", "ClassGuid", ""),
                  "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}");
    }
}
