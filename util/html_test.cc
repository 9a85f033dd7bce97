/*
 * Checks the page at two levels: HtmlText directly on stored strings, and the html and bull
 * commands through Run in a directory of data files. The fixture writes a configuration, a score
 * table and two leader files. The page tests then run a command and look at the resulting file,
 * the exit code and the error text.
 */
#include "util/html.h"

#include <filesystem>
#include <string>
#include <vector>

#include "util/test_support.h"

namespace tangloom::util {
namespace {

TEST(HtmlText, MarkupControlBytesAndCodePage437) {
  struct Case {
    std::string stored;
    std::string html;
  };
  // The explicit length 3 keeps the NUL inside its string; built from the literal alone, it would
  // end after the first letter. The ampersand that is already escaped shows that escaping is
  // applied again.
  const std::vector<Case> cases = {
      {"Plain Name", "Plain Name"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & \"Jerry\" O'Hara", "Tom &amp; &quot;Jerry&quot; O&#39;Hara"},
      {"&amp;", "&amp;amp;"},
      {std::string("a\0b", 3), "a\u2400b"},
      {"\x1b[31mRED\r\n\x7f", "\u241b[31mRED\u240d\u240a\u2421"},
      {"\x80\x81\xe1\xdb\xff", "\u00c7\u00fc\u00df\u2588\u00a0"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlText(c.stored), c.html) << c.stored;
}

class HtmlPageTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    WriteFile("sysop.cfg", "10\r\n1\r\n1\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
    // Eleven records, one more than the page shows, and a name with markup in it, so that both the
    // cut at ten and the escaping are exercised.
    std::string scores = "11\r\n\"<b>Bo & Al</b>\",\"12-20-2024\",1500\r\n";
    for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
    WriteFile("score.dat", scores);
    WriteFile("tangloom.sco", "1500,\"<b>Bo & Al</b>\"\r\n");
    WriteFile("tangloom.mon", "-2.5,\"Sysop\"\r\n");
  }
};

TEST_F(HtmlPageTest, TopTenAndLeadersOnOneSelfContainedPage) {
  ASSERT_EQ(Run({"html", "scores.htm"}), 0) << err_.str();
  const std::string page = ReadFile("scores.htm");
  EXPECT_TRUE(
      page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                       "<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, "
                       "initial-scale=1\">\n"));
  EXPECT_NE(page.find("<tr><td class=\"place\">1</td><td>&lt;b&gt;Bo &amp; Al&lt;/b&gt;</td>"
                      "<td class=\"score\">1500</td><td class=\"date\">12-20-2024</td></tr>\n"
                      "<tr><td class=\"place\">2</td><td>Nobody</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td class=\"place\">10</td><td>Nobody</td>"), std::string::npos);
  EXPECT_EQ(page.find("<td class=\"place\">11</td>"), std::string::npos);
  EXPECT_NE(page.find("<p>This month's high scorer: &lt;b&gt;Bo &amp; Al&lt;/b&gt; with a score "
                      "of 1500</p>\n<p>Last month's high scorer: Sysop with a score of -2.5</p>"),
            std::string::npos);
  // Nothing runs and nothing is fetched.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // The page goes to the file, so standard output stays empty.
  EXPECT_EQ(out_.str(), "");
}

TEST_F(HtmlPageTest, BullRebuildsThePageTheDirectoryNames) {
  ASSERT_EQ(Run({"bull"}), 0);
  EXPECT_FALSE(Exists("web/scores.htm"));  // no page named: none written

  std::filesystem::create_directory(PathOf("web"));
  // The blanks after the path must be trimmed, or the page would land under another name.
  WriteFile("tangloom.web", "web/scores.htm  \r\n");
  ASSERT_EQ(Run({"bull"}), 0) << err_.str();
  const std::string page = ReadFile("web/scores.htm");
  ASSERT_EQ(Run({"html", "direct.htm"}), 0);
  // BULL and HTML must give the same bytes for the same data files.
  EXPECT_EQ(page, ReadFile("direct.htm"));

  // A page that cannot be written stops BULL after the bulletins.
  WriteFile("tangloom.web", "nowhere/scores.htm\r\n");
  // Removed first, so that finding it afterwards proves that the failing run wrote it.
  std::filesystem::remove(PathOf("highbull.dat"));
  EXPECT_EQ(Run({"bull"}), 1);
  EXPECT_TRUE(Exists("highbull.dat"));
  EXPECT_EQ(WithoutSysopLine(err_.str()), "Path not found\n");
}

TEST_F(HtmlPageTest, MissingScoresStopItAndLeaveTheOldPage) {
  WriteFile("scores.htm", "old page");
  // This leader file is read before the page is replaced, which is why the old page can survive.
  std::filesystem::remove(PathOf("tangloom.sco"));
  EXPECT_EQ(Run({"html", "scores.htm"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "File not found\n");
  EXPECT_EQ(ReadFile("scores.htm"), "old page");
}

}  // namespace
}  // namespace tangloom::util
