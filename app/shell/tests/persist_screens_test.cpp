// The main frame's stored placement on a desktop of two screens: the offscreen platform is
// given a primary screen and a second one to its right before the application starts.
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell_fixture.h"

namespace {

// Primary 1280 x 1024 at the origin, a second screen of 1920 x 1080 to its right.
const QRect kPrimary(0, 0, 1280, 1024);
const QRect kSecond(1280, 0, 1920, 1080);

// Runs before main, so the application that the test main creates sees both screens.
struct TwoScreens {
    TwoScreens() {
        const std::string path = m_dir.filePath("screens.json").toStdString();
        std::ofstream(path)
            << R"({"screens": [)"
            << R"({"name": "Primary", "x": 0, "y": 0, "width": 1280, "height": 1024},)"
            << R"({"name": "Second", "x": 1280, "y": 0, "width": 1920, "height": 1080}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    }
    QTemporaryDir m_dir;
} const g_twoScreens;

class PersistScreensTest : public ShellTest {
protected:
    void WriteRect(const QRect& r) {
        CVornAPLApp probe;
        std::string path;
        probe.GetProfilePath(path);
        std::ostringstream text;
        text << "[Management]\r\nVersion=4\r\n[Window.Main.Frame]\r\nFrame.Rect=" << r.left() << ","
             << r.top() << "," << r.right() + 1 << "," << r.bottom() + 1
             << ",0,0,0,0\r\nFrame.CmdShow=1\r\n";
        std::ofstream(path, std::ios::binary) << text.str();
    }
};

TEST_F(PersistScreensTest, AFrameStoredOnTheSecondScreenComesBackThere) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kPrimary);
    const QRect defaultPlace = CMainFrame::DefaultPlacement(kPrimary);
    struct Case {
        QRect stored;
        bool kept;
    } cases[] = {
        {QRect(1500, 100, 1200, 800), true},   // wholly on the second screen
        {QRect(1000, 560, 900, 500), true},    // past the primary's right and bottom edges
        {QRect(3000, 1000, 600, 400), false},  // past the right and bottom edges of both
        {QRect(5000, 100, 600, 400), false},   // right of every screen
    };
    for (const Case& c : cases) {
        WriteRect(c.stored);
        Start();
        EXPECT_EQ(Frame().geometry(), c.kept ? c.stored : defaultPlace)
            << c.stored.left() << "," << c.stored.top();
        m_app->ExitInstance();
        m_app.reset();
    }
}

TEST_F(PersistScreensTest, FirstStartPlacesTheFrameOnThePrimaryScreen) {
    Start();
    EXPECT_EQ(Frame().geometry(), CMainFrame::DefaultPlacement(kPrimary));
    EXPECT_TRUE(kPrimary.contains(Frame().geometry()));
}

}  // namespace
