// The catalogue through gettext, the language from the locale variables.
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "text/catalogue.h"

namespace quovel::catalogue {
namespace {

constexpr const char* kDomain = "quovel";

}  // namespace

Language SystemLanguage() {
  return ChooseLanguage(ProcessLocaleEnvironment());
}

void Open(const std::string& code, const std::vector<std::string>& folders) {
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

const char* Text(const char* russian) {
  return dgettext(kDomain, russian);
}

const char* Plural(uint64_t n, const char* one, const char* few) {
  return dngettext(kDomain, one, few, static_cast<unsigned long>(n));
}

}  // namespace quovel::catalogue
