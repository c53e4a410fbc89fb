// Fuzz target: the help file's reader on any text.
//
// The reader must either give a document or say why not, and a document must hold together:
// every link leads to a page of the file, and every page can be shown as text and as HTML,
// its title escaped. Any broken contract or sanitizer report is a finding.
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/help/help_file.h"
#include "fuzz/finding.h"

namespace quovel {
namespace {

// Text as an HTML page must carry it: each character that could be markup as its entity.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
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
    CHECK(html.starts_with("<h3>" + Escaped(page.title) + "</h3>"),
          "the page's HTML does not begin with its title, escaped");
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
