/*
 * Picks Russian or English and hands out texts in that language. StartLanguage passes the system's
 * choice and the catalogue folders to UseLanguage, which stores the language in `current` and
 * opens a catalogue unless it is Russian. Tr and TrPlural read `current` on each call, so a
 * pointer fetched before a switch keeps its earlier text.
 */
#include "text/language.h"

#include <cstdlib>

#include "text/catalogue.h"

#ifndef QUOVEL_LOCALE_INSTALL_DIR
#define QUOVEL_LOCALE_INSTALL_DIR ""
#endif

namespace quovel {
namespace {

Language current = Language::kRussian;

bool IsSet(const char* value) {
  return value != nullptr && *value != '\0';
}

// The language part of a locale name: "en" of "en_GB.UTF-8@euro".
std::string_view LanguagePart(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

bool IsNoLocale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

LocaleEnvironment ProcessLocaleEnvironment() {
  return {std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
          std::getenv("LANG")};
}

Language ChooseLanguage(const LocaleEnvironment& e) {
  // An empty variable counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
  const char* locale = IsSet(e.lcAll) ? e.lcAll : IsSet(e.lcMessages) ? e.lcMessages : e.lang;
  // As with gettext, LANGUAGE counts only where a locale is set.
  if (!IsSet(locale) || IsNoLocale(locale))
    return Language::kRussian;
  // LANGUAGE is tried before the locale's own language: LANG=ru_RU with LANGUAGE=en gives English.
  if (IsSet(e.language)) {
    std::string_view list = e.language;
    while (!list.empty()) {
      const size_t colon = list.find(':');
      const std::string_view language = LanguagePart(list.substr(0, colon));
      if (language == "ru")
        return Language::kRussian;
      if (language == "en")
        return Language::kEnglish;
      // Drops an entry that is neither language, with its colon: "de:en_GB" becomes "en_GB" and
      // gives English. After the last entry the list is empty, and the locale decides.
      list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
    }
  }
  return LanguagePart(locale) == "ru" ? Language::kRussian : Language::kEnglish;
}

std::vector<std::string> CatalogueFolders(const std::string& programDirectory) {
  std::vector<std::string> folders;
  if (!programDirectory.empty()) {
    folders.push_back(programDirectory + "/locale");
    folders.push_back(programDirectory + "/../share/locale");
  }
  if (*QUOVEL_LOCALE_INSTALL_DIR != '\0')
    folders.push_back(QUOVEL_LOCALE_INSTALL_DIR);
  return folders;
}

void UseLanguage(Language language, const std::vector<std::string>& folders) {
  current = language;
  if (language != Language::kRussian)
    catalogue::Open(LanguageCode(language), folders);
}

Language StartLanguage(const std::string& programDirectory) {
  UseLanguage(catalogue::SystemLanguage(), CatalogueFolders(programDirectory));
  return current;
}

Language CurrentLanguage() {
  return current;
}

const char* LanguageCode(Language language) {
  return language == Language::kEnglish ? "en" : "ru";
}

const char* Tr(const char* russian) {
  return current == Language::kRussian ? russian : catalogue::Text(russian);
}

const char* TrPlural(uint64_t n, const char* one, const char* few, const char* many) {
  if (current != Language::kRussian)
    return catalogue::Plural(n, one, few);
  // The last two digits single out 11 to 14, which take `many`: 21 gives `one` but 11 `many`, 22
  // gives `few` but 12 `many`.
  const uint64_t last = n % 10, lastTwo = n % 100;
  if (last == 1 && lastTwo != 11)
    return one;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
    return few;
  return many;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  while (!pattern.empty()) {
    const size_t at = pattern.find("%s");
    // With no "%s" left, `at` is npos and this appends the whole remainder.
    out += pattern.substr(0, at);
    if (at == std::string_view::npos)
      break;
    // A "%s" beyond the last value is dropped, and surplus values are ignored. Inserted values are
    // not searched for "%s".
    if (value != values.end())
      out += *value++;
    pattern.remove_prefix(at + 2);
  }
  return out;
}

}  // namespace quovel
