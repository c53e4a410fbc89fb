#include "frontend/help/help_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/system.h"
#include "text/utf8.h"

#ifndef QUOVEL_HELP_INSTALL_DIR
#define QUOVEL_HELP_INSTALL_DIR ""
#endif

namespace quovel::help {
namespace {

constexpr std::string_view kMagic = "QUOVEL-HELP 1";

// Characters (code points) in valid UTF-8 text.
size_t CharCount(std::string_view s) {
  size_t n = 0;
  for (const char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool ParseNumber(std::string_view s, int& value) {
  if (s.empty())
    return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc{} && end == s.data() + s.size() && value >= 0;
}

std::string LineError(size_t line, const std::string& what) {
  return Fill(Tr("строка %s: %s"), {std::to_string(line), what});
}

std::string NoMagicError() {
  return LineError(1, Fill(Tr("нет заголовка «%s»"), {kMagic}));
}

// Adds plain text, joining it to plain text before it.
void AppendPlain(std::vector<Span>& spans, std::string_view text) {
  if (!spans.empty() && spans.back().link < 0) {
    spans.back().text += text;
  } else {
    spans.push_back({std::string(text), -1});
  }
}

// Splits one text line into plain words and links; "" on success, else the error.
std::string ParseSpans(std::string_view line, std::vector<Span>& spans,
                       std::vector<int>& linkTargets) {
  while (!line.empty()) {
    const size_t open = line.find("[[");
    if (open != 0) {
      AppendPlain(spans, line.substr(0, open));
      if (open == std::string_view::npos)
        break;
      line.remove_prefix(open);
    }
    const size_t close = line.find("]]");
    if (close == std::string_view::npos)
      return Tr("ссылка «[[» не закрыта «]]» на той же строке");
    const std::string_view inside = line.substr(2, close - 2);
    const size_t bar = inside.find('|');
    int target;
    if (!ParseNumber(inside.substr(0, bar), target)) {
      return Fill(Tr("в ссылке «[[%s]]» нет номера страницы"), {inside});
    }
    spans.push_back(
        {bar == std::string_view::npos ? "" : std::string(inside.substr(bar + 1)), target});
    linkTargets.push_back(target);
    line.remove_prefix(close + 2);
  }
  return "";
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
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
}

// Links show their words in quotation marks.
std::string SpansAsText(const std::vector<Span>& spans) {
  std::string text;
  for (const Span& s : spans)
    text += s.link >= 0 ? Fill(Tr("«%s»"), {s.text}) : s.text;
  return text;
}

// Greedy word wrap; `indent` starts every line after the first.
void AppendWrapped(std::string& out, const std::string& text, size_t width,
                   const std::string& first, const std::string& indent) {
  std::istringstream words(text);
  std::string word, line = first;
  size_t lineChars = CharCount(first);
  bool lineEmpty = true;
  while (words >> word) {
    const size_t wordChars = CharCount(word);
    if (!lineEmpty && lineChars + 1 + wordChars > width) {
      out += line + '\n';
      line = indent;
      lineChars = CharCount(indent);
      lineEmpty = true;
    }
    if (!lineEmpty) {
      line += ' ';
      ++lineChars;
    }
    line += word;
    lineChars += wordChars;
    lineEmpty = false;
  }
  out += line + '\n';
}

// The line (from 1) of the first byte that is not part of valid UTF-8; 0 when all is.
size_t FirstLineNotUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Sequence(text.substr(i));
    if (n == 0)
      return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + i, '\n'));
    i += n;
  }
  return 0;
}

// Reads a help file line by line into result.document; the first error ends it, in
// result.error.
class HelpParser {
 public:
  explicit HelpParser(LoadResult& result) : result_(result) {}

  // Line `number` (from 1), without its line end. False on an error.
  bool Line(size_t number, std::string_view line) {
    lineNumber_ = number;
    if (number == 1)
      return MagicLine(line);
    if (line.starts_with('#'))
      return true;  // a comment
    if (line.starts_with("=="))
      return PageHead(line.substr(2));
    if (line.find_first_not_of(" \t") == std::string_view::npos)
      return BlankLine();
    return TextLine(line);
  }

  // After the last of `lines` lines: the file as a whole, then the links' titles. False on
  // an error.
  bool End(size_t lines) {
    if (lines == 0)
      return Fail(NoMagicError());
    if (result_.document.pages.empty())
      return Fail(Tr("в файле нет ни одной страницы"));
    if (!CheckLinks())
      return false;
    FillLinkTitles();
    return true;
  }

 private:
  bool Fail(std::string error) {
    result_.error = std::move(error);
    return false;
  }
  bool FailAtLine(const std::string& what) { return Fail(LineError(lineNumber_, what)); }

  bool MagicLine(std::string_view line) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
      line.remove_prefix(3);
    return line == kMagic || Fail(NoMagicError());
  }

  // "== NUMBER TITLE" after the "==": a new page.
  bool PageHead(std::string_view head) {
    while (head.starts_with(' '))
      head.remove_prefix(1);
    const size_t blank = head.find(' ');
    int number;
    if (!ParseNumber(head.substr(0, blank), number))
      return FailAtLine(Tr("после «==» нет номера страницы"));
    std::string_view title = blank == std::string_view::npos ? "" : head.substr(blank + 1);
    while (title.starts_with(' '))
      title.remove_prefix(1);
    if (title.empty())
      return FailAtLine(Fill(Tr("у страницы %s нет заголовка"), {std::to_string(number)}));
    const auto [it, added] = result_.document.pages.try_emplace(number);
    if (!added)
      return FailAtLine(Fill(Tr("страница %s уже была"), {std::to_string(number)}));
    page_ = &it->second;
    page_->number = number;
    page_->title = std::string(title);
    paragraph_ = nullptr;
    return true;
  }

  // Blank lines end a paragraph; before the first page they are all there may be.
  bool BlankLine() {
    paragraph_ = nullptr;
    return true;
  }

  bool TextLine(std::string_view line) {
    if (page_ == nullptr)
      return FailAtLine(Tr("текст до первой страницы («== номер заголовок»)"));
    std::string_view content = line;
    Block& block = BlockFor(content);
    std::vector<int> targets;
    const std::string error = ParseSpans(content, block.spans, targets);
    if (!error.empty())
      return FailAtLine(error);
    for (const int t : targets)
      links_.emplace_back(t, lineNumber_);
    return true;
  }

  // The block a text line goes into, by its start (which is taken off `content`): verbatim
  // lines ("  "), a list item ("- "), or a paragraph or list item that goes on.
  Block& BlockFor(std::string_view& content) {
    if (content.starts_with("  ")) {
      // Verbatim lines that follow one another stay one block, one line each.
      content.remove_prefix(2);
      if (paragraph_ == nullptr || paragraph_->kind != Block::Kind::kVerbatim) {
        paragraph_ = &page_->blocks.emplace_back(Block{Block::Kind::kVerbatim, {}});
      } else {
        AppendPlain(paragraph_->spans, "\n");
      }
      return *paragraph_;
    }
    if (content.starts_with("- ")) {
      content.remove_prefix(2);
      return *(paragraph_ = &page_->blocks.emplace_back(Block{Block::Kind::kListItem, {}}));
    }
    if (paragraph_ != nullptr && paragraph_->kind != Block::Kind::kVerbatim) {
      AppendPlain(paragraph_->spans, " ");  // a paragraph or list item continues
      return *paragraph_;
    }
    return *(paragraph_ = &page_->blocks.emplace_back(Block{Block::Kind::kParagraph, {}}));
  }

  // Every link leads to a page of the file.
  bool CheckLinks() {
    for (const auto& [target, line] : links_) {
      if (result_.document.Find(target) == nullptr) {
        return Fail(LineError(line, Fill(Tr("ссылка на страницу %s, которой нет в файле"),
                                         {std::to_string(target)})));
      }
    }
    return true;
  }

  // A link without its own text shows the title of its page.
  void FillLinkTitles() {
    for (auto& [number, p] : result_.document.pages) {
      for (Block& b : p.blocks) {
        for (Span& s : b.spans) {
          if (s.link >= 0 && s.text.empty())
            s.text = result_.document.Find(s.link)->title;
        }
      }
    }
  }

  LoadResult& result_;
  Page* page_ = nullptr;
  Block* paragraph_ = nullptr;                 // the paragraph that the next text line continues
  std::vector<std::pair<int, size_t>> links_;  // target, line
  size_t lineNumber_ = 0;
};

}  // namespace

const Page* Document::Find(int number) const {
  const auto it = pages.find(number);
  return it == pages.end() ? nullptr : &it->second;
}

LoadResult ParseHelpText(std::string_view text) {
  LoadResult result;
  if (const size_t line = FirstLineNotUtf8(text); line != 0) {
    result.error = LineError(line, Tr("байт, который не входит в текст UTF-8"));
    return result;
  }
  HelpParser parser(result);
  size_t lineNumber = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!parser.Line(++lineNumber, line))
      return result;
  }
  result.ok = parser.End(lineNumber);
  return result;
}

LoadResult LoadHelpFile(const std::string& path) {
  LoadResult result;
  result.path = path;
  // Only a regular file is opened, and no more of it read than a help file can hold: a FIFO
  // there would hold up the program for good, a device or a link to /dev/zero feed it without
  // end. (The folders it is looked for in are the program's own: whoever could put a FIFO
  // there between this look and the opening could as well replace the program.)
  const std::filesystem::path name = PathFromUtf8(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (error) {
    result.error = Fill(Tr("не удалось открыть файл: %s"), {std::strerror(error.value())});
    return result;
  }
  if (!std::filesystem::is_regular_file(status)) {
    result.error = Tr("это не обычный файл");
    return result;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    const int openError = errno;
    result.error = Fill(Tr("не удалось открыть файл: %s"), {std::strerror(openError)});
    return result;
  }
  // One byte past the bound tells a file that grew past it.
  std::string text(kMaxHelpFileBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad()) {
    result.error = Tr("ошибка чтения файла");
    return result;
  }
  text.resize(size_t(in.gcount()));
  if (text.size() > kMaxHelpFileBytes) {
    result.error = Fill(Tr("файл справки больше %s байт"), {std::to_string(kMaxHelpFileBytes)});
    return result;
  }
  result = ParseHelpText(text);
  result.path = path;
  return result;
}

std::string HelpFileName(Language language) {
  return language == Language::kRussian ? kHelpFileName
                                        : std::string("QUOVEL.") + LanguageCode(language) + ".HLP";
}

std::vector<std::string> HelpFileCandidates(const std::string& programDirectory,
                                            Language language) {
  std::vector<std::string> folders;
  if (!programDirectory.empty()) {
    folders.push_back(programDirectory);
    folders.push_back(programDirectory + "/../share/quovel");
  }
  const std::string installed = QUOVEL_HELP_INSTALL_DIR;
  if (!installed.empty() && std::find(folders.begin(), folders.end(), installed) == folders.end())
    folders.push_back(installed);
  std::vector<std::string> names = {HelpFileName(language)};
  if (language != Language::kRussian)
    names.push_back(kHelpFileName);
  std::vector<std::string> candidates;
  for (const std::string& folder : folders) {
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      if (std::find(candidates.begin(), candidates.end(), path) == candidates.end())
        candidates.push_back(path);
    }
  }
  return candidates;
}

LoadResult FindAndLoadHelpFile(const std::string& programDirectory, Language language) {
  const std::vector<std::string> candidates = HelpFileCandidates(programDirectory, language);
  for (const std::string& path : candidates) {
    if (FileExists(path))
      return LoadHelpFile(path);
  }
  LoadResult result;
  result.error = Fill(Tr("файл %s не найден. Он искался здесь:"), {HelpFileName(language)});
  for (const std::string& path : candidates)
    result.error += "\n" + path;
  return result;
}

std::string ProgramDirectory() {
  return ExecutableDirectory();
}

std::string PageAsText(const Page& page, size_t width) {
  std::string out = page.title + "\n\n";
  const Block* previous = nullptr;
  for (const Block& b : page.blocks) {
    // List items follow one another without a blank line between them.
    const bool item = b.kind == Block::Kind::kListItem;
    if (previous != nullptr && !(item && previous->kind == Block::Kind::kListItem))
      out += '\n';
    previous = &b;
    const std::string text = SpansAsText(b.spans);
    switch (b.kind) {
      case Block::Kind::kParagraph:
        AppendWrapped(out, text, width, "", "");
        break;
      case Block::Kind::kListItem:
        AppendWrapped(out, text, width, "  - ", "    ");
        break;
      case Block::Kind::kVerbatim: {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
          out += "  " + line + '\n';
        break;
      }
    }
  }
  return out;
}

std::string PageAsHtml(const Page& page) {
  std::string out = "<h3>";
  AppendHtmlEscaped(out, page.title);
  out += "</h3>\n";
  bool inList = false;
  for (const Block& b : page.blocks) {
    const bool item = b.kind == Block::Kind::kListItem;
    if (item && !inList)
      out += "<ul>\n";
    if (!item && inList)
      out += "</ul>\n";
    inList = item;
    out += item ? "<li>" : b.kind == Block::Kind::kVerbatim ? "<pre>" : "<p>";
    for (const Span& s : b.spans) {
      if (s.link >= 0) {
        out += "<a href=\"page:" + std::to_string(s.link) + "\">";
        AppendHtmlEscaped(out, s.text);
        out += "</a>";
      } else {
        AppendHtmlEscaped(out, s.text);
      }
    }
    out += item ? "</li>\n" : b.kind == Block::Kind::kVerbatim ? "</pre>\n" : "</p>\n";
  }
  if (inList)
    out += "</ul>\n";
  return out;
}

std::string MessageAsHtml(const std::string& title, const std::string& text) {
  std::string out = "<h3>";
  AppendHtmlEscaped(out, title);
  out += "</h3>\n<p>";
  std::string escaped;
  AppendHtmlEscaped(escaped, text);
  for (const char c : escaped) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  out += "</p>\n";
  return out;
}

}  // namespace quovel::help
