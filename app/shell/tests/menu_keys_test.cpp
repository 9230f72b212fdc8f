// Menu mnemonics as the main window builds its menus, in English and in Japanese: within each
// menu (the menu bar of every window kind, every popup and submenu, factory items shown) each
// item's letter is its own, so Alt with the letter (or the letter in the open menu) reaches
// exactly one item.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MenuData.h"
#include "StringTable.h"
#include "shell_fixture.h"

namespace {

// The letter Qt underlines in a menu text ("&&" is a plain "&"); an empty text when none.
QString MnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.mid(i + 1, 1).toUpper();
    }
    return QString();
}

// The items of a menu that share a letter, as "menu: "letter" on text, text".
std::set<std::string> ClashesIn(const QString& menuName, const QList<QAction*>& actions) {
    std::map<QString, QStringList> byLetter;
    std::set<std::string> clashes;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // The Window menu's list of windows numbers its items itself.
        if (a->property("windowList").toBool()) continue;
        const QString text = a->menu() != nullptr ? a->menu()->title() : a->text();
        const QString letter = MnemonicOf(text);
        if (!letter.isEmpty()) byLetter[letter].push_back(text);
    }
    for (const auto& [letter, texts] : byLetter)
        if (texts.size() > 1)
            clashes.insert(menuName.toStdString() + ": \"" + letter.toStdString() + "\" on " +
                           texts.join(QStringLiteral(", ")).toStdString());
    return clashes;
}

class MenuKeysTest : public ShellTest, public ::testing::WithParamInterface<vornres::Language> {
protected:
    void SetUp() override { vornres::SetForcedLanguage(GetParam()); }
    void TearDown() override {
        ShellTest::TearDown();
        vornres::SetForcedLanguage(std::nullopt);
    }
};

TEST_P(MenuKeysTest, EveryItemOfAMenuHasALetterOfItsOwn) {
    Start();
    m_app->SetFactoryMode(1);
    Frame().ApplyFactoryMenus();
    std::set<std::string> clashes;
    auto add = [&](const std::set<std::string>& more) { clashes.insert(more.begin(), more.end()); };
    // The menu bar of each window kind.
    for (int menuId : MenuResourceIds()) {
        Frame().SetActiveMenu(menuId);
        add(ClashesIn(QStringLiteral("menu bar %1").arg(menuId), Frame().menuBar()->actions()));
    }
    // Every popup and submenu the frame built, the rate pane's menu among them.
    const QList<QMenu*> menus = Frame().findChildren<QMenu*>();
    ASSERT_GT(menus.size(), 20);
    for (QMenu* menu : menus) {
        if (menu->actions().isEmpty()) continue;
        const QString name = menu->title().isEmpty() ? menu->objectName() : menu->title();
        add(ClashesIn(name, menu->actions()));
    }
    std::string all;
    for (const std::string& clash : clashes) all += clash + "\n";
    EXPECT_TRUE(clashes.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MenuKeysTest,
                         ::testing::Values(vornres::Language::English, vornres::Language::Japanese),
                         [](const ::testing::TestParamInfo<vornres::Language>& info) {
                             return info.param == vornres::Language::English
                                        ? std::string("English")
                                        : std::string("Japanese");
                         });

}  // namespace
