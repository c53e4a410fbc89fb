// The program's help file, QUOVEL.HLP: reading it, finding it, and showing its pages.
//
// The file is UTF-8 text in a format of our own:
//
//   QUOVEL-HELP 1                 the first line: the format's name and version
//   # a comment                   a line that begins with '#' is skipped
//   == 0 Содержание               a page begins: "==", its number, its title;
//                                 page 0 is the contents page, the others are topics
//   Text lines ...                lines that follow one another form a paragraph;
//                                 a blank line ends it
//   - an item                     a line that begins with "- " is a list item
//     (two blanks) kept as is     a line that begins with two blanks is shown as it stands,
//                                 in a fixed-width font (examples, tables)
//   [[100]] or [[100|words]]      a link to page 100, shown as its title or as the words
//
// Every page number is written once, from 0 to 2147483647. A link must name a page of the file
// and must close on its own line. Anything else ("==" without a number, text before the first
// page, bytes that are not UTF-8) makes the file broken; the error names its line.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/language.h"

namespace quovel::help {

inline constexpr const char* kHelpFileName = "QUOVEL.HLP";
// The help file in the program's language: QUOVEL.HLP (Russian) or QUOVEL.en.HLP, with the
// same pages under the same numbers.
std::string HelpFileName(Language language);
inline constexpr int kContentsPage = 0;

// A piece of a text line: plain words, or a link to a page.
struct Span {
  std::string text;  // for a link without words, the page's title (filled in after reading)
  int link = -1;     // the page it leads to, or -1 for plain text
  friend bool operator==(const Span&, const Span&) = default;
};

struct Block {
  enum class Kind { kParagraph, kListItem, kVerbatim };
  Kind kind = Kind::kParagraph;
  std::vector<Span> spans;
};

struct Page {
  int number = 0;
  std::string title;
  std::vector<Block> blocks;
};

struct Document {
  std::map<int, Page> pages;
  const Page* Find(int number) const;
};

// The result of reading a help file: the document, or why it could not be read.
struct LoadResult {
  bool ok = false;
  std::string path;   // the file read ("" when none was found)
  std::string error;  // for the help window: what is wrong and on which line
  Document document;
};

LoadResult ParseHelpText(std::string_view text);
// Reads the help file at `path`: a regular file of at most kMaxHelpFileBytes (a FIFO there is
// refused, not waited on).
inline constexpr size_t kMaxHelpFileBytes = size_t(1) << 20;
LoadResult LoadHelpFile(const std::string& path);

// Where the help file is looked for, in order: beside the program, then in the data folder
// of an installation around it (PROGRAM_DIR/../share/quovel), then in the data folder the
// build was configured to install to. In each folder the file of `language` comes first,
// then (for a language other than Russian) the Russian file.
std::vector<std::string> HelpFileCandidates(const std::string& programDirectory,
                                            Language language = CurrentLanguage());
// The first candidate that exists is read; when none does, the error lists them all.
LoadResult FindAndLoadHelpFile(const std::string& programDirectory,
                               Language language = CurrentLanguage());

// The folder that holds the running program ("" when it cannot be told).
std::string ProgramDirectory();

// A page as plain text for a terminal: the title, then the paragraphs wrapped at `width`
// characters; links show their words.
std::string PageAsText(const Page& page, size_t width = 78);
// A page as the HTML subset that Qt's rich-text widgets show; a link to page N is
// <a href="page:N">.
std::string PageAsHtml(const Page& page);
// An error as a small HTML page, for the help window.
std::string MessageAsHtml(const std::string& title, const std::string& text);

}  // namespace quovel::help
