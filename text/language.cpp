#include "text/language.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#ifndef QUOVEL_LOCALE_INSTALL_DIR
#define QUOVEL_LOCALE_INSTALL_DIR ""
#endif

namespace quovel {
namespace {

constexpr const char* kDomain = "quovel";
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
  const char* locale = IsSet(e.lcAll) ? e.lcAll : IsSet(e.lcMessages) ? e.lcMessages : e.lang;
  // As with gettext, LANGUAGE counts only where a locale is set.
  if (!IsSet(locale) || IsNoLocale(locale))
    return Language::kRussian;
  if (IsSet(e.language)) {
    std::string_view list = e.language;
    while (!list.empty()) {
      const size_t colon = list.find(':');
      const std::string_view language = LanguagePart(list.substr(0, colon));
      if (language == "ru")
        return Language::kRussian;
      if (language == "en")
        return Language::kEnglish;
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
  if (language == Language::kRussian)
    return;
  const std::string code = LanguageCode(language);
  for (const std::string& folder : folders) {
    const std::string catalogue = folder + "/" + code + "/LC_MESSAGES/" + kDomain + ".mo";
    if (access(catalogue.c_str(), R_OK) == 0) {
      bindtextdomain(kDomain, folder.c_str());
      break;
    }
  }
  bind_textdomain_codeset(kDomain, "UTF-8");
  // gettext looks catalogues up by the message locale and LANGUAGE, and ignores both in the
  // "C" locale: the language chosen here must win even where the user's locale is not
  // installed (C.UTF-8 always is) or names another language.
  if (std::setlocale(LC_MESSAGES, "") == nullptr ||
      std::strcmp(std::setlocale(LC_MESSAGES, nullptr), "C") == 0) {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  const char* preferred = std::getenv("LANGUAGE");
  if (preferred == nullptr || code != preferred)
    setenv("LANGUAGE", code.c_str(), 1);
}

Language StartLanguage(const std::string& programDirectory) {
  UseLanguage(ChooseLanguage(ProcessLocaleEnvironment()), CatalogueFolders(programDirectory));
  return current;
}

Language CurrentLanguage() {
  return current;
}

const char* LanguageCode(Language language) {
  return language == Language::kEnglish ? "en" : "ru";
}

const char* Tr(const char* russian) {
  return current == Language::kRussian ? russian : dgettext(kDomain, russian);
}

const char* TrPlural(uint64_t n, const char* one, const char* few, const char* many) {
  if (current != Language::kRussian)
    return dngettext(kDomain, one, few, static_cast<unsigned long>(n));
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
    out += pattern.substr(0, at);
    if (at == std::string_view::npos)
      break;
    if (value != values.end())
      out += *value++;
    pattern.remove_prefix(at + 2);
  }
  return out;
}

}  // namespace quovel
