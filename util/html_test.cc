// SPDX-License-Identifier: MIT
#include "util/html.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "util/test_support.h"

namespace tangloom::util {
namespace {

// Checks the escaping of stored text and the finished web page, mostly by running the program's
// own commands in a test directory. HtmlPageTest writes one small set of game files before each of
// its tests; a test then changes single files or the clock, calls Run and searches the page that
// was written. Exact fragments pin the markup, while the colour test computes contrast from the
// style sheet found in the page. The last tests cover the page named in a file and runs that must
// fail.
TEST(HtmlText, MarkupControlBytesAndCodePage437) {
  struct Case {
    std::string stored;
    std::string html;
  };
  const std::vector<Case> cases = {
      {"Plain Name", "Plain Name"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & \"Jerry\" O'Hara", "Tom &amp; &quot;Jerry&quot; O&#39;Hara"},
      {"&amp;", "&amp;amp;"},
      // Control bytes as carets, which every font draws.
      {std::string("a\0b", 3), "a^@b"},
      {"\x1b[31mRED\r\n\x7f\x1f", "^[[31mRED^M^J^?^_"},
      // Code page 437, as the door shows names to callers.
      {"\x80\x81\xe1\xdb\xff", "\u00c7\u00fc\u00df\u2588\u00a0"},
      {"J\x81rgen \xdb", "J\u00fcrgen \u2588"},
      // UTF-8 that another tool wrote: its characters, not their bytes.
      {"J\xc3\xbcrgen Stra\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x98\x80",
       "J\u00fcrgen Stra\u00dfe \u20ac \U0001F600"},
      {"\xc3\xbc\x1b", "\u00fc^["},
      // Not UTF-8 after all (a lone lead byte, an overlong form, a surrogate).
      {"\xc3(", "\u251c("},
      {"\xc0\xaf", "\u2514\u00bb"},
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},
      {"\xe2\x82", "\u0393\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlText(c.stored), c.html) << c.stored;
}

class HtmlPageTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    // The fourth line is the reset month, 12; the heading test writes this file anew with other
    // values there.
    WriteFile("sysop.cfg", "10\r\n1\r\n1\r\n12\r\nN\r\nbull.ans\r\nbull.txt\r\n");
    // Eleven records are stored, one player and ten placeholders, so that the page has one more
    // than it may show. The name carries markup to prove that it is escaped.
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
  EXPECT_NE(page.find("<title>Tangloom's Top Ten Players, December 2024</title>"),
            std::string::npos);
  EXPECT_NE(page.find("<h1>TANGLOOM'S!!</h1>\n<h2>TOP TEN PLAYERS!</h2>\n"
                      "<p class=\"when\">December 2024, updated <time "
                      "datetime=\"2024-12-21T10:11\">12-21-2024 10:11</time></p>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<tr><td class=\"place\">1</td><td class=\"name\"><div title=\"&lt;b&gt;"
                      "Bo &amp; Al&lt;/b&gt;\">&lt;b&gt;Bo &amp; Al&lt;/b&gt;</div></td>"
                      "<td class=\"score\">1500</td><td class=\"date\">12-20-2024</td></tr>\n"
                      "<tr><td class=\"place\">2</td><td class=\"name\"><div "
                      "title=\"Nobody\">Nobody</div></td>"),
            std::string::npos)
      << page;
  // Row 10 is there and row 11 is not, although the file holds eleven records.
  EXPECT_NE(page.find("<tr><td class=\"place\">10</td><td class=\"name\">"), std::string::npos);
  EXPECT_EQ(page.find("<td class=\"place\">11</td>"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"leader\">This month's high scorer: &lt;b&gt;Bo &amp; "
                      "Al&lt;/b&gt; with a score of 1500</p>\n<p class=\"leader\">Last month's "
                      "high scorer: Sysop with a score of -2.5</p>"),
            std::string::npos);
  // Nothing runs and nothing is fetched.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // The page goes to its file and nothing to standard output.
  EXPECT_EQ(out_.str(), "");
}

// WCAG's relative luminance of "#rrggbb".
double Luminance(const std::string& hex) {
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    // Two hex digits per channel, at offsets 1, 3 and 5, scaled to the range 0 to 1.
    const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    channels[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  // The weights add up to 1, so white has luminance 1 and black 0.
  return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

// Doubles each digit of a short colour: "#fff" becomes "#ffffff". Anything but seven characters is
// taken to be a "#" and three digits.
std::string LongForm(const std::string& colour) {
  if (colour.size() == 7) return colour;
  return {'#', colour[1], colour[1], colour[2], colour[2], colour[3], colour[3]};
}

// Every text colour of the page against its one background, black.
TEST_F(HtmlPageTest, EveryTextColourReadsOnTheBackground) {
  ASSERT_EQ(Run({"html", "scores.htm"}), 0) << err_.str();
  const std::string page = ReadFile("scores.htm");
  std::vector<std::string> backgrounds;
  std::vector<std::string> colours;
  // Finds colours set directly by "background:" or "color:". The character before "color" must not
  // be a hyphen, which leaves out properties that merely end in it, and border colours do not
  // match at all.
  const std::regex declaration("(background|[^-]color):(#[0-9a-f]{3,6})\\b");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    ((*it)[1] == "background" ? backgrounds : colours).push_back(LongForm((*it)[2]));
  }
  // One background in the whole style sheet is what lets each text colour be compared with black
  // alone.
  EXPECT_EQ(backgrounds, std::vector<std::string>{"#000000"});
  // Without a least number, a pattern that stopped matching would let the loop below pass with
  // nothing checked.
  ASSERT_GE(colours.size(), 6u);
  for (const std::string& colour : colours) {
    // WCAG's contrast ratio. Black's luminance is 0, so the divisor is 0.05; 4.5 is the least for
    // normal text at level AA.
    const double contrast = (Luminance(colour) + 0.05) / (Luminance("#000000") + 0.05);
    EXPECT_GE(contrast, 4.5) << colour;
  }
  // The bulletin's blue would not do.
  EXPECT_LT((Luminance("#5555ff") + 0.05) / 0.05, 4.5);
}

// Each case sets the naming file, the reset month and the clock, then looks for the title and the
// line with the date. The reset month 0 names no month, so the clock's is expected.
TEST_F(HtmlPageTest, HeadingNamesTheBbsAndTheMonthOfTheScores) {
  struct Case {
    std::string web;     // "tangloom.web"; empty: none
    std::string config;  // sysop.cfg's ResetMonth
    ClockReading now;
    std::string title;
    std::string when;
  };
  const std::vector<Case> cases = {
      {"", "12", TestDay(), "<title>Tangloom's Top Ten Players, December 2024</title>",
       "December 2024, updated <time datetime=\"2024-12-21T10:11\">12-21-2024 10:11</time>"},
      // The scores are the ones since the last reset: December's on New Year's Day.
      {"", "12", ClockReading::At(2025, 1, 1, 0, 0, 5),
       "<title>Tangloom's Top Ten Players, December 2024</title>",
       "December 2024, updated <time datetime=\"2025-01-01T00:00\">01-01-2025 00:00</time>"},
      {"", "0", ClockReading::At(2025, 3, 9, 23, 59, 59),
       "<title>Tangloom's Top Ten Players, March 2025</title>",
       "March 2025, updated <time datetime=\"2025-03-09T23:59\">03-09-2025 23:59</time>"},
      {"other.htm\r\n", "12", TestDay(), "<title>Tangloom's Top Ten Players, December 2024</title>",
       "December 2024, updated"},
      {"other.htm\r\nThe <Word> Works BBS \xc3\xa9\r\nmore\r\n", "12", TestDay(),
       "<title>Tangloom's Top Ten Players on The &lt;Word&gt; Works BBS \u00e9, December "
       "2024</title>",
       "December 2024, updated"},
  };
  for (const Case& c : cases) {
    // The file of the case before must not lend its BBS name to this one.
    std::filesystem::remove(PathOf("tangloom.web"));
    if (!c.web.empty()) WriteFile("tangloom.web", c.web);
    WriteFile("sysop.cfg", "10\r\n1\r\n1\r\n" + c.config + "\r\nN\r\nbull.ans\r\nbull.txt\r\n");
    // The clock refers to the case itself, which outlives the run below.
    clock_ = [&c] { return c.now; };
    ASSERT_EQ(Run({"html", "scores.htm"}), 0) << err_.str();
    const std::string page = ReadFile("scores.htm");
    EXPECT_NE(page.find(c.title), std::string::npos) << c.web << page;
    EXPECT_NE(page.find("<p class=\"when\">" + c.when), std::string::npos) << c.web << page;
    // Just one case names a BBS. The comparison works both ways: the line must be there for that
    // case and absent for the others.
    const bool named = c.web.find("BBS") != std::string::npos;
    EXPECT_EQ(page.find("<h1>TANGLOOM'S!!</h1>\n<p class=\"bbs\">on The &lt;Word&gt; Works BBS "
                        "\u00e9</p>\n<h2>") != std::string::npos,
              named);
  }
}

// Follows one directory through its states: no page named, a page named, a BBS name added, and a
// path that cannot be written.
TEST_F(HtmlPageTest, BullRebuildsThePageTheDirectoryNames) {
  ASSERT_EQ(Run({"bull"}), 0);
  EXPECT_FALSE(Exists("web/scores.htm"));  // no page named: none written

  std::filesystem::create_directory(PathOf("web"));
  // The blanks after the path must be dropped, or the page would land under another name.
  WriteFile("tangloom.web", "web/scores.htm  \r\n");
  ASSERT_EQ(Run({"bull"}), 0) << err_.str();
  const std::string page = ReadFile("web/scores.htm");
  ASSERT_EQ(Run({"html", "direct.htm"}), 0);
  // The rebuild after the bulletins and the direct command must give the same bytes.
  EXPECT_EQ(page, ReadFile("direct.htm"));
  // A second line names the BBS; the first still names the page.
  WriteFile("tangloom.web", "web/scores.htm\r\nMy BBS\r\n");
  ASSERT_EQ(Run({"bull"}), 0) << err_.str();
  EXPECT_NE(ReadFile("web/scores.htm").find("<p class=\"bbs\">on My BBS</p>"), std::string::npos);

  // A page that cannot be written stops BULL after the bulletins.
  WriteFile("tangloom.web", "nowhere/scores.htm\r\n");
  // Removed first, so that finding it afterwards proves this run wrote it before the page failed.
  std::filesystem::remove(PathOf("highbull.dat"));
  EXPECT_EQ(Run({"bull"}), 1);
  EXPECT_TRUE(Exists("highbull.dat"));
  EXPECT_EQ(WithoutSysopLine(err_.str()), "Path not found\n");
}

TEST_F(HtmlPageTest, MissingScoresStopItAndLeaveTheOldPage) {
  WriteFile("scores.htm", "old page");
  // The scores are still there; the missing leader file alone must stop the run before the old
  // page is touched.
  std::filesystem::remove(PathOf("tangloom.sco"));
  EXPECT_EQ(Run({"html", "scores.htm"}), 1);
  EXPECT_EQ(WithoutSysopLine(err_.str()), "File not found\n");
  EXPECT_EQ(ReadFile("scores.htm"), "old page");
}

}  // namespace
}  // namespace tangloom::util
