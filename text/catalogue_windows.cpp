// The catalogue built into the program (a compiled gettext catalogue, read here), the language
// from the user's Windows display language.
#include <windows.h>

#include <cstring>

#include "text/catalogue.h"

// The English catalogue's bytes, generated at build time from po/en.po.
extern const unsigned char kEnglishCatalogue[];
extern const size_t kEnglishCatalogueSize;

namespace quovel::catalogue {
namespace {

// A compiled catalogue: a header of 32-bit numbers, then two tables of (length, offset) pairs,
// one of the original texts in sorted order and one of their translations.
class Catalogue {
 public:
  Catalogue(const unsigned char* data, size_t size) : data_(data), size_(size) {
    if (size_ < 28 || Word(0) != 0x950412DEu || Word(4) != 0)
      return;
    count_ = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
    if (originals_ > size_ || translations_ > size_ || count_ > (size_ - originals_) / 8 ||
        count_ > (size_ - translations_) / 8)
      count_ = 0;
  }

  // The translation of `key` (a whole original text, or a plural's singular), or null.
  const char* Find(const char* key) const {
    uint32_t low = 0, high = count_;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const char* original = String(originals_, middle);
      if (original == nullptr)
        return nullptr;
      const int order = std::strcmp(key, original);
      if (order == 0)
        return String(translations_, middle);
      if (order < 0)
        high = middle;
      else
        low = middle + 1;
    }
    return nullptr;
  }

 private:
  uint32_t Word(size_t at) const {
    uint32_t w;
    std::memcpy(&w, data_ + at, sizeof w);
    return w;
  }
  // Entry `i` of the table at `table`, where it ends with its NUL inside the catalogue.
  const char* String(uint32_t table, uint32_t i) const {
    const uint32_t length = Word(table + size_t{8} * i);
    const uint32_t offset = Word(table + size_t{8} * i + 4);
    if (offset >= size_ || length >= size_ - offset || data_[offset + length] != '\0')
      return nullptr;
    return reinterpret_cast<const char*>(data_ + offset);
  }

  const unsigned char* data_;
  size_t size_;
  uint32_t count_ = 0;
  uint32_t originals_ = 0;
  uint32_t translations_ = 0;
};

const Catalogue& English() {
  static const Catalogue catalogue(kEnglishCatalogue, kEnglishCatalogueSize);
  return catalogue;
}

}  // namespace

Language SystemLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::kRussian
                                                                   : Language::kEnglish;
}

void Open(const std::string&, const std::vector<std::string>&) {
  // Built in: nothing to look for.
}

const char* Text(const char* russian) {
  const char* text = English().Find(russian);
  return text != nullptr && *text != '\0' ? text : russian;
}

const char* Plural(uint64_t n, const char* one, const char* few) {
  const char* forms = English().Find(one);
  if (forms == nullptr || *forms == '\0')
    return n == 1 ? one : few;
  // English has two forms, "one" and "other", one after the other with a NUL between.
  return n == 1 ? forms : forms + std::strlen(forms) + 1;
}

}  // namespace quovel::catalogue
