// The language the program speaks: Russian, its own, or English, chosen by the user's locale.
//
// Texts are written in Russian in the code and looked up in the English catalogue (gettext,
// domain "quovel") when the program speaks English. A text that the catalogue lacks is shown
// in Russian. Mark a text with Tr() where it is used, or with TrNoop() where it is only
// stored (a table, a constant) and passed to Tr() later; scripts/translations.sh gathers the
// marked texts into po/ and the window's texts into frontend/window/translations/.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quovel {

enum class Language { kRussian, kEnglish };

// The locale variables that decide the language, as the process sees them (null: unset).
struct LocaleEnvironment {
  const char* language = nullptr;  // LANGUAGE: a colon-separated list of preferences
  const char* lcAll = nullptr;
  const char* lcMessages = nullptr;
  const char* lang = nullptr;
};
LocaleEnvironment ProcessLocaleEnvironment();

// Russian when the locale (LC_ALL, else LC_MESSAGES, else LANG) is Russian or no locale at
// all (unset, empty, C, POSIX, C.UTF-8); otherwise the first language of LANGUAGE that the
// program ships, as gettext reads it; otherwise English.
Language ChooseLanguage(const LocaleEnvironment& environment);

// Where the compiled catalogues are looked for: beside the program (the build folder), the
// locale folder of an installation around it, the folder the build was configured to install
// to.
std::vector<std::string> CatalogueFolders(const std::string& programDirectory);

// Speaks `language` from now on, with its catalogue from the first of `folders` that holds
// one (folder/en/LC_MESSAGES/quovel.mo). Call before any thread starts: it may set the
// process's message locale.
void UseLanguage(Language language, const std::vector<std::string>& folders);
// ChooseLanguage on the process's environment, with the catalogues around the program.
Language StartLanguage(const std::string& programDirectory);
Language CurrentLanguage();
// "en" or "ru".
const char* LanguageCode(Language language);

// The text in the current language.
const char* Tr(const char* russian);
// Marks a text for the catalogue without translating it here.
constexpr const char* TrNoop(const char* russian) {
  return russian;
}
// A word for a count: Russian's three forms ("1 байт", "2 байта", "5 байт"), or the
// catalogue's forms for the count.
const char* TrPlural(uint64_t n, const char* one, const char* few, const char* many);

// `pattern` with each "%s" replaced by the next of `values`, in order.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace quovel
