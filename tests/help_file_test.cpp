// The help file: the shipped QUOVEL.HLP, the format's rules and errors, and its pages as text
// and HTML.
#include "frontend/help/help_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "tests/test_files.h"

namespace quovel::help {
namespace {

#ifndef QUOVEL_SOURCE_DIR
#error "QUOVEL_SOURCE_DIR must name the source folder"
#endif

}  // namespace

// Stays outside the unnamed namespace: the test framework finds PrintTo by argument-dependent
// lookup, which searches the namespace of Span itself. Without it a failed comparison would print
// raw bytes.
void PrintTo(const Span& s, std::ostream* os) {
  *os << "{\"" << s.text << "\", " << s.link << "}";
}

namespace {

// The shipped help files, one per language: the same tests run on each.
struct ShippedFile {
  Language language;
  // Differs by language, so it also shows that the file really is in the language its name
  // promises.
  const char* usage;  // how topic 2 begins its usage line
};

// This one belongs inside the unnamed namespace, where ShippedFile is declared, for the same
// lookup to find it.
void PrintTo(const ShippedFile& f, std::ostream* os) {
  *os << LanguageCode(f.language);
}

// Reads straight from the source folder and not through the search, so an installed help file
// cannot be tested by mistake. The macro has to be a string literal, since it is joined to the
// next one.
LoadResult Shipped(Language language) {
  return LoadHelpFile(QUOVEL_SOURCE_DIR "/frontend/help/" + HelpFileName(language));
}

class ShippedHelpFile : public ::testing::TestWithParam<ShippedFile> {
 protected:
  // Loads the file again for each test, so the tests share no document.
  LoadResult Load() const { return Shipped(GetParam().language); }
};

TEST_P(ShippedHelpFile, ReadsWithTheTopicsTheProgramAsksFor) {
  const LoadResult loaded = Load();
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // Find gives null for a number without a page, so a renumbered topic fails here by its number.
  for (const int topic : {kContentsPage, 2, 100, 101, 102}) {
    EXPECT_NE(loaded.document.Find(topic), nullptr) << "topic " << topic;
  }
}

// Walks the links from the contents page. A page is marked when it is first seen, so it is queued
// once and pages that link to each other do not loop. The queue is emptied from its end; the order
// does not matter for what can be reached.
TEST_P(ShippedHelpFile, EveryPageCanBeReachedFromTheContents) {
  const LoadResult loaded = Load();
  ASSERT_TRUE(loaded.ok) << loaded.error;
  std::set<int> reached = {kContentsPage};
  std::vector<int> queue = {kContentsPage};
  while (!queue.empty()) {
    // Used without a null check: a file that loaded has no link to a missing page, because the
    // parser refuses such a file.
    const Page* page = loaded.document.Find(queue.back());
    queue.pop_back();
    for (const Block& b : page->blocks) {
      for (const Span& s : b.spans) {
        // A negative link marks plain text. The second part of insert's result is true only for a
        // page not seen before.
        if (s.link >= 0 && reached.insert(s.link).second)
          queue.push_back(s.link);
      }
    }
  }
  for (const auto& [number, page] : loaded.document.pages) {
    EXPECT_TRUE(reached.count(number)) << "page " << number << " " << page.title;
  }
}

TEST_P(ShippedHelpFile, TopicTwoTellsHowToRunTheProgram) {
  const LoadResult loaded = Load();
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const std::string text = PageAsText(*loaded.document.Find(2));
  EXPECT_NE(text.find(GetParam().usage), std::string::npos) << text;
  EXPECT_NE(text.find("/cd"), std::string::npos);
}

// A translation has the Russian file's pages, each linking to the same pages.
TEST_P(ShippedHelpFile, HasTheRussianFilesPagesAndLinks) {
  // For the Russian parameter the file is compared with itself; the test matters for the
  // translations.
  const LoadResult loaded = Load(), russian = Shipped(Language::kRussian);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  ASSERT_TRUE(russian.ok) << russian.error;
  // Collects the targets in reading order with repeats, so a translation that moves, drops or
  // doubles a link on a page differs.
  auto links = [](const Page& page) {
    std::vector<int> targets;
    for (const Block& b : page.blocks) {
      for (const Span& s : b.spans) {
        // Zero counts as a link, since the contents page has that number.
        if (s.link >= 0)
          targets.push_back(s.link);
      }
    }
    return targets;
  };
  // Equal counts together with the search below prove the same set of page numbers: a translation
  // can neither lack a page nor have one of its own.
  ASSERT_EQ(loaded.document.pages.size(), russian.document.pages.size());
  for (const auto& [number, page] : russian.document.pages) {
    const Page* translated = loaded.document.Find(number);
    ASSERT_NE(translated, nullptr) << "page " << number;
    EXPECT_EQ(links(*translated), links(page)) << "page " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedHelpFile,
                         ::testing::Values(ShippedFile{Language::kRussian, "Использование: quovel"},
                                           ShippedFile{Language::kEnglish, "Usage: quovel"}),
                         [](const ::testing::TestParamInfo<ShippedFile>& info) {
                           // The code becomes the end of the test's name, so it has to be unique
                           // and made only of characters the framework allows there.
                           return std::string(LanguageCode(info.param.language));
                         });

// A plain TEST, so it runs once and on the Russian file alone: the words it looks for are Russian.
TEST(ShippedHelpFile, TellsHowToOpenThePreview) {
  const LoadResult loaded = Shipped(Language::kRussian);
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const Page* page = loaded.document.Find(14);
  ASSERT_NE(page, nullptr);
  // The large width keeps lines from wrapping, which could put a line break inside a phrase of
  // several words and hide it from the search.
  const std::string text = PageAsText(*page, 1000);
  for (const char* words : {"Ctrl+P", "«Прослушать»", "«Показать форму волны»", "«Открыть папку»",
                            "нет звукового устройства", "Esc"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words;
  }
}

TEST(HelpFormat, PagesBlocksAndLinks) {
  // One text with a byte order mark, a CR LF after the header, a comment and all three kinds of
  // block. Page 0 links to page 7 before that page appears, so titles can be filled in only once
  // every page is known.
  const LoadResult r = ParseHelpText(
      "\xEF\xBB\xBFQUOVEL-HELP 1\r\n"
      "# a comment\n"
      "== 0 Содержание\n"
      "Первая строка\n"
      "и вторая.\n"
      "\n"
      "- пункт [[7]]\n"
      "  как есть  с  пробелами\n"
      "  вторая строка\n"
      "== 7   Раздел семь\n"
      "Назад: [[0|к оглавлению]].\n");
  ASSERT_TRUE(r.ok) << r.error;
  const Page& contents = *r.document.Find(0);
  EXPECT_EQ(contents.title, "Содержание");
  // The verbatim lines follow the list item with no blank line between, and still form a block of
  // their own.
  ASSERT_EQ(contents.blocks.size(), 3u);
  EXPECT_EQ(contents.blocks[0].kind, Block::Kind::kParagraph);
  // Two source lines become one paragraph, with a space where the line break was.
  EXPECT_EQ(contents.blocks[0].spans, (std::vector<Span>{{"Первая строка и вторая.", -1}}));
  EXPECT_EQ(contents.blocks[1].kind, Block::Kind::kListItem);
  // A link without words of its own takes the title of its page. The spaces before that title in
  // the source are dropped.
  EXPECT_EQ(contents.blocks[1].spans, (std::vector<Span>{{"пункт ", -1}, {"Раздел семь", 7}}));
  EXPECT_EQ(contents.blocks[2].kind, Block::Kind::kVerbatim);
  // The two leading spaces mark the line and are removed; the inner ones stay, and the lines are
  // joined by a line break.
  EXPECT_EQ(contents.blocks[2].spans,
            (std::vector<Span>{{"как есть  с  пробелами\nвторая строка", -1}}));
  EXPECT_EQ(r.document.Find(7)->title, "Раздел семь");
  // Words after the bar replace the title of the page.
  EXPECT_EQ(r.document.Find(7)->blocks[0].spans[1], (Span{"к оглавлению", 0}));
}

struct BrokenCase {
  const char* name;
  std::string text;
  // Often only the line number, so the wording can change without breaking the case.
  const char* error;  // a part of the message
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenHelpFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenHelpFile, NamesTheLineAndTheFault) {
  const LoadResult r = ParseHelpText(GetParam().text);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

// Lines are counted from 1, with the header, comments and blank lines included. 2147483648 is one
// more than a 32-bit int holds. A link has to close on its own line. The last three are bytes that
// strict UTF-8 forbids: lead bytes without continuation, a two-byte form of "/", and the surrogate
// U+D800.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenHelpFile,
    ::testing::Values(
        BrokenCase{"Empty", "", "строка 1"},
        BrokenCase{"NoHeader", "== 0 Содержание\n", "строка 1: нет заголовка"},
        BrokenCase{"WrongVersion", "QUOVEL-HELP 2\n== 0 a\n", "строка 1"},
        BrokenCase{"NoPages", "QUOVEL-HELP 1\n# only a comment\n", "нет ни одной страницы"},
        BrokenCase{"TextBeforeFirstPage", "QUOVEL-HELP 1\n\nслова\n== 0 a\n", "строка 3"},
        BrokenCase{"PageWithoutNumber", "QUOVEL-HELP 1\n== Содержание\n", "строка 2"},
        BrokenCase{"NegativeNumber", "QUOVEL-HELP 1\n== -1 a\n", "строка 2"},
        BrokenCase{"NumberTooLarge", "QUOVEL-HELP 1\n== 2147483648 a\n", "строка 2"},
        BrokenCase{"PageWithoutTitle", "QUOVEL-HELP 1\n== 5\n", "нет заголовка"},
        BrokenCase{"PageTwice", "QUOVEL-HELP 1\n== 5 a\n== 5 b\n", "строка 3: страница 5 уже была"},
        BrokenCase{"LinkNotClosed", "QUOVEL-HELP 1\n== 0 a\nсм. [[0\n]]\n", "строка 3"},
        BrokenCase{"LinkWithoutNumber", "QUOVEL-HELP 1\n== 0 a\n[[abc]]\n", "строка 3"},
        BrokenCase{"LinkToMissingPage", "QUOVEL-HELP 1\n== 0 a\n\nсм. [[9]]\n", "строка 4"},
        BrokenCase{"NotUtf8", "QUOVEL-HELP 1\n== 0 a\n\xE0\xE1\xE2\n", "строка 3"},
        BrokenCase{"OverlongUtf8", "QUOVEL-HELP 1\n== 0 a\n\xC0\xAF\n", "строка 3"},
        BrokenCase{"Surrogate", "QUOVEL-HELP 1\n== 0 a\n\xED\xA0\x80\n", "строка 3"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(HelpText, WrapsParagraphsAndKeepsVerbatimLines) {
  // Traced at width 16: "один два три" has 12 characters and the next word would make 19, so the
  // line breaks. A list item starts with 4 characters, so "пункт" ends at 9 and "длинный" would
  // end at 17; it moves down and is indented by 4. The verbatim line is longer than 16 and stays
  // whole.
  const LoadResult r = ParseHelpText(
      "QUOVEL-HELP 1\n== 0 Заголовок\n"
      "один два три четыре пять шесть\n\n"
      "- пункт длинный длинный\n- ещё\n"
      "  не  трогать   эту строку никак\n"
      "ссылка [[0]]\n");
  ASSERT_TRUE(r.ok) << r.error;
  // Width 16 counts characters, not the two bytes of each Cyrillic letter.
  EXPECT_EQ(PageAsText(*r.document.Find(0), 16),
            "Заголовок\n\n"
            "один два три\nчетыре пять\nшесть\n\n"
            "  - пункт\n    длинный\n    длинный\n  - ещё\n\n"
            "  не  трогать   эту строку никак\n\n"
            "ссылка\n«Заголовок»\n");
}

TEST(HelpText, HtmlEscapesTextAndLinksPages) {
  // Puts special characters in a title, a list item and a verbatim line, since each is written by
  // a different tag and all must be escaped.
  const LoadResult r =
      ParseHelpText("QUOVEL-HELP 1\n== 0 A & <B>\n- x < y & \"z\" [[3|дальше]]\n== 3 C\n  <pre>\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The link is the one piece of markup in the item that must survive. Its address is the scheme
  // "page:" with the page number, not a file name.
  EXPECT_EQ(PageAsHtml(*r.document.Find(0)),
            "<h3>A &amp; &lt;B&gt;</h3>\n<ul>\n"
            "<li>x &lt; y &amp; &quot;z&quot; <a href=\"page:3\">дальше</a></li>\n</ul>\n");
  EXPECT_EQ(PageAsHtml(*r.document.Find(3)), "<h3>C</h3>\n<pre>&lt;pre&gt;</pre>\n");
}

TEST(HelpFileSearch, BesideTheProgramFirstThenTheDataFolder) {
  const std::vector<std::string> candidates = HelpFileCandidates("/opt/q/bin");
  // Stops before the indexing below if the list is too short. It may be longer, so only its
  // beginning is fixed.
  ASSERT_GE(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/q/bin/QUOVEL.HLP");
  EXPECT_EQ(candidates[1], "/opt/q/bin/../share/quovel/QUOVEL.HLP");
}

// The folder outranks the language: a Russian file beside the program comes before an English one
// in the data folder.
TEST(HelpFileSearch, InEnglishTheEnglishFileFirstThenTheRussianOneInEachFolder) {
  const std::vector<std::string> candidates = HelpFileCandidates("/opt/q/bin", Language::kEnglish);
  ASSERT_GE(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], "/opt/q/bin/QUOVEL.en.HLP");
  EXPECT_EQ(candidates[1], "/opt/q/bin/QUOVEL.HLP");
  EXPECT_EQ(candidates[2], "/opt/q/bin/../share/quovel/QUOVEL.en.HLP");
  EXPECT_EQ(candidates[3], "/opt/q/bin/../share/quovel/QUOVEL.HLP");
}

TEST(HelpFileSearch, TheLanguagesFileIsReadAndRussianStandsInForAMissingOne) {
  const quovel::testing::ScratchDir scratch;
  const std::string dir = scratch.path().generic_string();
  // The stream is a temporary that is destroyed at the end of the statement, so the file is
  // written out and closed before it is read.
  std::ofstream(dir + "/QUOVEL.HLP") << "QUOVEL-HELP 1\n== 0 Содержание\n";
  EXPECT_EQ(FindAndLoadHelpFile(dir, Language::kEnglish).document.Find(0)->title, "Содержание");
  std::ofstream(dir + "/QUOVEL.en.HLP") << "QUOVEL-HELP 1\n== 0 Contents\n";
  EXPECT_EQ(FindAndLoadHelpFile(dir, Language::kEnglish).document.Find(0)->title, "Contents");
  // With both files there, Russian must not pick up the English one: the fallback works in one
  // direction.
  EXPECT_EQ(FindAndLoadHelpFile(dir, Language::kRussian).document.Find(0)->title, "Содержание");
}

// The reader's errors come from the catalogue in English.
TEST(HelpFileErrors, InEnglish) {
  // Switches the whole program, so both calls have to run before the switch back; their messages
  // are made in the language of the moment.
  UseLanguage(Language::kEnglish, {QUOVEL_BINARY_DIR "/locale"});
  const LoadResult r = ParseHelpText("QUOVEL-HELP 1\n== 5 a\n== 5 b\n");
  const LoadResult missing = FindAndLoadHelpFile("/nonexistent/quovel/bin");
  // Without this, later tests in the same run would look for English messages and file names.
  UseLanguage(Language::kRussian, {});
  EXPECT_EQ(r.error, "line 3: page 5 was already given");
  // A help file may be installed in a system folder the search also covers; then there is no error
  // text to check.
  if (!missing.ok) {
    // Position 0 means the message begins with these words; the folders that follow depend on the
    // system.
    EXPECT_EQ(missing.error.find("file QUOVEL.en.HLP not found. It was looked for here:"), 0u)
        << missing.error;
  }
}

TEST(HelpFileSearch, TheFirstThatExistsIsRead) {
  const quovel::testing::ScratchDir scratch;
  const std::string dir = scratch.path().generic_string();
  const std::string shareDir = dir + "/share/quovel";
  // Needed though it stays empty at first: the data folder is reached as bin/../share/quovel, and
  // on POSIX systems that path does not resolve unless bin exists.
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::create_directories(shareDir);
  std::ofstream(shareDir + "/QUOVEL.HLP") << "QUOVEL-HELP 1\n== 0 Из папки данных\n";
  LoadResult r = FindAndLoadHelpFile(dir + "/bin");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.document.Find(0)->title, "Из папки данных");

  // Now both places have a file, and the one beside the program must win.
  std::ofstream(dir + "/bin/QUOVEL.HLP") << "QUOVEL-HELP 1\n== 0 Рядом с программой\n";
  r = FindAndLoadHelpFile(dir + "/bin");
  EXPECT_EQ(r.document.Find(0)->title, "Рядом с программой");
  EXPECT_EQ(r.path, dir + "/bin/QUOVEL.HLP");
}

#ifndef _WIN32
// Only a regular file of bounded size is read: a FIFO without a writer is refused at once
// (not waited on), a device is not read without end, and a file past the bound is refused
// whole. A file just at the bound is read.
TEST(HelpFileRead, OnlyARegularFileOfBoundedSize) {
  const quovel::testing::ScratchDir scratch;
  const std::string folder = scratch.path().generic_string();
  const std::string fifo = folder + "/fifo.HLP", zero = folder + "/zero.HLP",
                    big = folder + "/big.HLP", bound = folder + "/bound.HLP";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A symbolic link, so the check has to look at what the link leads to; reading that device would
  // never reach an end.
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  const std::string page = "QUOVEL-HELP 1\n== 0 Содержание\n";
  // One file is a byte over the bound and the other exactly at it. Both are filled up with line
  // breaks after a valid page, so size is the only reason to refuse one.
  for (const auto& [path, size] :
       {std::pair{big, kMaxHelpFileBytes + 1}, {bound, kMaxHelpFileBytes}}) {
    std::ofstream(path, std::ios::binary) << page + std::string(size - page.size(), '\n');
  }
  struct Case {
    std::string path;
    bool ok;
    std::string error;
  } cases[] = {
      {fifo, false, "это не обычный файл"},
      {zero, false, "это не обычный файл"},
      {big, false, "файл справки больше 1048576 байт"},
      {bound, true, ""},
  };
  // The error is compared whole, and the path has to be reported for refused files too.
  for (const Case& c : cases) {
    const LoadResult r = LoadHelpFile(c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_EQ(r.path, c.path);
  }
}
#endif

TEST(HelpFileSearch, NoneFoundListsWhereItLooked) {
  const LoadResult r = FindAndLoadHelpFile("/nonexistent/quovel/bin");
  // Leaves the test as skipped, not failed, because an installed file is a legitimate find of the
  // search.
  if (r.ok)
    GTEST_SKIP() << "a help file is installed at " << r.path;
  // No file was read, so there is no path to report; the places tried are named in the error
  // instead.
  EXPECT_TRUE(r.path.empty());
  EXPECT_NE(r.error.find("/nonexistent/quovel/bin/QUOVEL.HLP"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace quovel::help
