// Which language the program speaks, by the locale variables; texts in English from the
// catalogue, and Russian where the catalogue has none.
#include "text/language.h"

#include <gtest/gtest.h>

namespace quovel {
namespace {

// One row of the table: the variables go in and the expected language is compared. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct LocaleCase {
  const char* name;
  // A null pointer is a variable that is not set, "" one that is set to nothing. EmptyLcAllSkipped
  // has both kinds before LANG and still expects LANG to decide.
  LocaleEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  Language expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture holds no state: the variables come as an argument, so the test sets none in the
// process and the cases can run in any order.
class ChooseLanguageTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(ChooseLanguageTest, ByTheLocale) {
  EXPECT_EQ(ChooseLanguage(GetParam().environment), GetParam().expected);
}

constexpr Language kRu = Language::kRussian, kEn = Language::kEnglish;

// LanguageFirstShipped shows the search through LANGUAGE: in "de:fr_FR:ru_RU:en" the first two are
// passed over, ru_RU matches before en is reached, and the result is Russian although LANG is
// en_US. The two LanguageIgnored cases have the same list mechanism switched off, since LANG is
// "C" or not set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguageTest,
    testing::Values(
        // No locale: the program's own texts.
        LocaleCase{"Unset", {}, kRu}, LocaleCase{"Empty", {"", "", "", ""}, kRu},
        LocaleCase{"C", {nullptr, nullptr, nullptr, "C"}, kRu},
        LocaleCase{"POSIX", {nullptr, nullptr, nullptr, "POSIX"}, kRu},
        LocaleCase{"CUtf8", {nullptr, nullptr, nullptr, "C.UTF-8"}, kRu},
        // The locale's language.
        LocaleCase{"Russian", {nullptr, nullptr, nullptr, "ru_RU.UTF-8"}, kRu},
        LocaleCase{"RussianUkraine", {nullptr, nullptr, nullptr, "ru_UA.UTF-8"}, kRu},
        LocaleCase{"BareRu", {nullptr, nullptr, nullptr, "ru"}, kRu},
        LocaleCase{"English", {nullptr, nullptr, nullptr, "en_US.UTF-8"}, kEn},
        LocaleCase{"EnglishBritain", {nullptr, nullptr, nullptr, "en_GB"}, kEn},
        LocaleCase{"German", {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, kEn},
        LocaleCase{"Modifier", {nullptr, nullptr, nullptr, "ru_RU@euro"}, kRu},
        LocaleCase{"RussianLookalike", {nullptr, nullptr, nullptr, "rue_UA"}, kEn},
        // LC_ALL before LC_MESSAGES before LANG.
        LocaleCase{"LcAllWins", {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8"}, kEn},
        LocaleCase{"LcAllC", {nullptr, "C", nullptr, "en_US.UTF-8"}, kRu},
        LocaleCase{"LcMessagesWins", {nullptr, nullptr, "ru_RU.UTF-8", "en_US.UTF-8"}, kRu},
        LocaleCase{"EmptyLcAllSkipped", {nullptr, "", nullptr, "en_US.UTF-8"}, kEn},
        // LANGUAGE: the first language shipped, where a locale is set.
        LocaleCase{"LanguageEnglish", {"en", nullptr, nullptr, "ru_RU.UTF-8"}, kEn},
        LocaleCase{"LanguageRussian", {"ru", nullptr, nullptr, "en_US.UTF-8"}, kRu},
        LocaleCase{"LanguageFirstShipped", {"de:fr_FR:ru_RU:en", nullptr, nullptr, "en_US"}, kRu},
        LocaleCase{"LanguageNoneShipped", {"de:fr", nullptr, nullptr, "ru_RU.UTF-8"}, kRu},
        LocaleCase{"LanguageNoneShippedEnglishLocale", {"de:fr", nullptr, nullptr, "en_US"}, kEn},
        LocaleCase{"LanguageEmptyItems", {"::en_GB", nullptr, nullptr, "ru_RU.UTF-8"}, kEn},
        LocaleCase{"LanguageIgnoredInC", {"en", nullptr, nullptr, "C"}, kRu},
        LocaleCase{"LanguageIgnoredUnset", {"en", nullptr, nullptr, nullptr}, kRu}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// The values are used from left to right, and their number need not match the number of
// placeholders.
TEST(Fill, ReplacesEachPlaceholderInTurn) {
  EXPECT_EQ(Fill("a %s b %s c", {"1", "2"}), "a 1 b 2 c");
  EXPECT_EQ(Fill("%s%s", {"%s", "x"}), "%sx");  // a value is never read as a pattern
  // With one value for two placeholders the second becomes empty text, and the space before it
  // stays.
  EXPECT_EQ(Fill("%s и %s", {"один"}), "один и ");
  // A value without a placeholder is dropped.
  EXPECT_EQ(Fill("без", {"x"}), "без");
}

// The last two digits decide. From 11 to 14 they take the third form, otherwise a last digit of 1
// takes the first, 2 to 4 the second and the rest the third. So 22 and 122 give "байта", but 12
// and 112 give "байт".
TEST(RussianPlural, ThreeForms) {
  // The language is shared by the later Tr and TrPlural calls, so the test sets it first and does
  // not rely on what an earlier test left.
  UseLanguage(Language::kRussian, {});
  for (const auto& [n, word] : std::vector<std::pair<uint64_t, std::string>>{{0, "байт"},
                                                                             {1, "байт"},
                                                                             {2, "байта"},
                                                                             {4, "байта"},
                                                                             {5, "байт"},
                                                                             {11, "байт"},
                                                                             {12, "байт"},
                                                                             {14, "байт"},
                                                                             {21, "байт"},
                                                                             {22, "байта"},
                                                                             {101, "байт"},
                                                                             {111, "байт"},
                                                                             {112, "байт"},
                                                                             {122, "байта"}}) {
    EXPECT_EQ(TrPlural(n, "байт", "байта", "байт"), word) << n;
  }
}

// The texts are collected as strings first and checked after the language is set back, so the
// checks do not depend on the catalogue still being in use.
TEST(EnglishCatalogue, TranslatesAndFallsBackToRussian) {
  // The first folder does not exist, so the test passes only when the search goes on to the
  // second, where the build puts the catalogue.
  UseLanguage(Language::kEnglish, {"/nonexistent", QUOVEL_BINARY_DIR "/locale"});
  const std::string reportText = Tr("Ошибка! Не удалось создать ");
  // A text that the catalogue lacks comes back as it was passed in.
  const std::string missing = Tr("Текста нет в каталоге");
  // The call passes three Russian forms, yet the English answer has two: 1 gives "byte" and 5
  // gives "bytes".
  const std::string one = TrPlural(1, "байт", "байта", "байт");
  const std::string many = TrPlural(5, "байт", "байта", "байт");
  // Later tests in the same process find Russian again.
  UseLanguage(Language::kRussian, {});
  EXPECT_EQ(reportText, "Error! Could not create ");
  EXPECT_EQ(missing, "Текста нет в каталоге");
  EXPECT_EQ(one, "byte");
  EXPECT_EQ(many, "bytes");
}

}  // namespace
}  // namespace quovel
