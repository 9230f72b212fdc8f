// The application's string tables: languages, the device error texts and the camera error
// texts formatted from their number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "StringTable.h"
#include "test_support.h"

namespace {

// Checks the text lookup by number and the choice of language. Device errors sit in the table
// under fixed numbers and read the same in both languages, while user texts are translated. Camera
// errors are formatted from their number. LoadString() comes in two forms: one takes a language
// and reports whether the number exists, the other uses CurrentLanguage(). That choice rests on
// process-wide state, the forced language and the environment, which the last test sets and clears
// in a fixed order.
TEST(StringTableTest, DeviceErrorTextsInBothLanguages) {
    const std::pair<unsigned, const char*> cases[] = {
        {50001, "Parameter Error"},
        {50003, "Unknown Error"},
        {50100, "No Connection"},
        {50104, "Driver Anomaly"},
        {50503, "Sio Baudrate Parameter Error"},
        {50506, "Sio Stop Bits Parameter Error"},
        {50600, "Img Already Start"},
        {50605, "Img Physical Memory Error"},
        {52001, "Command Transfer Timeout"},
    };
    for (vornres::Language lang : {vornres::Language::English, vornres::Language::Japanese}) {
        for (const auto& [id, text] : cases) {
            std::string s;
            EXPECT_TRUE(vornres::LoadString(lang, id, s)) << id;
            EXPECT_EQ(s, text) << id;
        }
    }
}

TEST(StringTableTest, EveryCameraErrorNumberHasItsText) {
    // The text is built from the number minus 51000, padded to three digits: 51002 gives 2 and so
    // Err002. The range ends at 51999.
    const std::pair<unsigned, const char*> cases[] = {
        {51000, "Return Value = [Err000]"},
        {51002, "Return Value = [Err002]"},
        {51099, "Return Value = [Err099]"},
        {51999, "Return Value = [Err999]"},
    };
    for (const auto& [id, text] : cases) {
        std::string s;
        EXPECT_TRUE(vornres::LoadString(vornres::Language::Japanese, id, s));
        EXPECT_EQ(s, text);
    }
    // A failed lookup empties the string, so a caller that ignores the result does not show an
    // earlier text. 52000 is the first number past the camera range.
    std::string s = "stale";
    EXPECT_FALSE(vornres::LoadString(vornres::Language::English, 52000, s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(vornres::LoadString(vornres::Language::English, 50004, s));
}

TEST(StringTableTest, UserTextsDifferByLanguage) {
    std::string en, ja;
    ASSERT_TRUE(
        vornres::LoadString(vornres::Language::English, vornres::IDS_NO_USB_CONNECTIONS, en));
    ASSERT_TRUE(
        vornres::LoadString(vornres::Language::Japanese, vornres::IDS_NO_USB_CONNECTIONS, ja));
    EXPECT_EQ(en, "No USB connections.");
    EXPECT_NE(ja, en);
}

TEST(StringTableTest, LanguageFollowsTheLocaleUnlessForced) {
    // Other tests force a language for the whole process; that has to be undone first, or the
    // environment would have no effect here.
    vornres::SetForcedLanguage(std::nullopt);
    CScopedEnv forced("VORN_LANGUAGE", nullptr);
    CScopedEnv all("LC_ALL", nullptr);
    CScopedEnv messages("LC_MESSAGES", nullptr);
    {
        CScopedEnv lang("LANG", "ja_JP.UTF-8");
        EXPECT_EQ(vornres::SystemLanguage(), vornres::Language::Japanese);
        EXPECT_EQ(vornres::CurrentLanguage(), vornres::Language::Japanese);
        // The expected text is loaded with the language named, so the Japanese wording need not be
        // repeated here.
        EXPECT_EQ(vornres::LoadString(vornres::IDS_NO_USB_CONNECTIONS), [] {
            std::string s;
            vornres::LoadString(vornres::Language::Japanese, vornres::IDS_NO_USB_CONNECTIONS, s);
            return s;
        }());
        CScopedEnv lcAll("LC_ALL", "C");  // LC_ALL comes first
        EXPECT_EQ(vornres::SystemLanguage(), vornres::Language::English);
    }
    {
        CScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(vornres::CurrentLanguage(), vornres::Language::English);
        CScopedEnv env("VORN_LANGUAGE", "ja");
        // VORN_LANGUAGE beats the German locale, which by itself falls back to English.
        EXPECT_EQ(vornres::CurrentLanguage(), vornres::Language::Japanese);
        vornres::SetForcedLanguage(
            vornres::Language::English);  // the setting wins over the environment
        EXPECT_EQ(vornres::CurrentLanguage(), vornres::Language::English);
        EXPECT_EQ(vornres::LoadString(vornres::IDS_NO_USB_CONNECTIONS), "No USB connections.");
        vornres::SetForcedLanguage(std::nullopt);
        EXPECT_EQ(vornres::CurrentLanguage(), vornres::Language::Japanese);
    }
}

}  // namespace
