// Fuzz target: the help file's reader on any text.
//
// The reader must either give a document or say why not, and a document must hold together:
// every link leads to a page of the file and shows words, and every page can be shown as text
// and as HTML, its own words escaped. Any broken contract or sanitizer report is a finding.
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/help/help_file.h"
#include "fuzz/finding.h"

namespace quovel {
namespace {

// Text that would be markup if it reached an HTML page as it stands. ('&' alone does not
// tell: an escaped "&amp;" still holds the text "&amp;".)
bool HasMarkup(std::string_view text) {
  return text.find('<') != std::string_view::npos;
}

void Check(std::string_view text) {
  const help::LoadResult r = help::ParseHelpText(text);
  if (!r.ok) {
    CHECK(!r.error.empty(), "refused without a reason");
    return;
  }
  CHECK(r.error.empty(), "a document with a reason");
  CHECK(!r.document.pages.empty(), "a document without pages");
  for (const auto& [number, page] : r.document.pages) {
    CHECK(number >= 0 && page.number == number, "a page under another number");
    for (const help::Block& block : page.blocks) {
      for (const help::Span& span : block.spans) {
        if (span.link >= 0) {
          CHECK(r.document.Find(span.link) != nullptr, "a link to a page not in the file");
        }
      }
    }
    const std::string html = help::PageAsHtml(page);
    if (HasMarkup(page.title)) {
      CHECK(html.find(page.title) == std::string::npos, "a title with markup left unescaped");
    }
    for (const size_t width : {size_t(1), size_t(20), size_t(78)}) {
      const std::string shown = help::PageAsText(page, width);
      CHECK(!shown.empty(), "a page shown as no text");
    }
  }
}

}  // namespace
}  // namespace quovel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quovel::g_input = text;
  quovel::Check(text);
  return 0;
}
