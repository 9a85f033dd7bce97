// The scores page as a browser shows it: headless Chromium renders the page
// tglaux wrote and gives back the document it built from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/game_dir.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// A name as hostile as a stored record can hold it (a double quote would end
// the field, so it is stored as an apostrophe).
const std::string kHostile = "<script>alert(1)</script> & 'Q' \x1b[31m\x01\xe1";

tangloom::testing::ChildRun Chromium(const TempDir& profile, std::vector<std::string> args) {
  tangloom::testing::ChildSetup setup;
  setup.argv = {kChromium,
                "--headless",
                "--disable-gpu",
                "--disable-quic",
                "--no-first-run",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--user-data-dir=" + profile.File("profile")};
  // Its sandbox refuses to start as root.
  if (geteuid() == 0) setup.argv.push_back("--no-sandbox");
  setup.argv.insert(setup.argv.end(), args.begin(), args.end());
  // The browser keeps the real clock, and no layer the tests run under.
  setup.pinnedClock = false;
  setup.env = {"HOME=" + profile.path(), "XDG_CONFIG_HOME=" + profile.File("config"),
               "XDG_CACHE_HOME=" + profile.File("cache"), "LD_PRELOAD="};
  setup.capture = true;
  return tangloom::testing::RunChild(setup, 60);
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

TEST(ScoresPage, ChromiumShowsTheScoresAndTheHostileNameAsText) {
  if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
  GameDir game;
  std::string scores = "11\r\n\"" + kHostile + "\",\"12-20-2024\",1500\r\n";
  for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
  game.Write("score.dat", scores);
  tangloom::testing::ChildSetup html;
  html.argv = {ProgramPath("tglaux"), "html", "page.htm"};
  html.directory = game.path();
  html.capture = true;
  ASSERT_EQ(tangloom::testing::RunChild(html).status, 0);
  const std::string url = "file://" + game.File("page.htm");

  TempDir profile;
  const tangloom::testing::ChildRun dom = Chromium(profile, {"--dump-dom", url});
  ASSERT_EQ(dom.status, 0) << dom.err;
  // The document the browser built: the name is one text node (the
  // serialiser writes its & < > back as references), no element came of it.
  EXPECT_NE(dom.out.find("<tr><td class=\"place\">1</td><td>&lt;script&gt;alert(1)&lt;/script&gt;"
                         " &amp; 'Q' \u241b[31m\u2401\u00df</td><td class=\"score\">1500</td>"
                         "<td class=\"date\">12-20-2024</td></tr>"),
            std::string::npos)
      << dom.out;
  EXPECT_EQ(dom.out.find("<script>"), std::string::npos);
  EXPECT_NE(dom.out.find("<title>Tangloom's Top Ten Players</title>"), std::string::npos);
  EXPECT_NE(dom.out.find("<td class=\"place\">10</td><td>Nobody</td>"), std::string::npos);
  EXPECT_NE(dom.out.find("<p>This month's high scorer: Sysop with a score of 0</p>"),
            std::string::npos);

  // Rendered on a phone-sized window.
  const tangloom::testing::ChildRun shot =
      Chromium(profile, {"--window-size=360,720", "--screenshot=" + profile.File("page.png"), url});
  ASSERT_EQ(shot.status, 0) << shot.err;
  const std::string png = profile.Read("page.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 360u);
  EXPECT_EQ(BigEndian(png, 20), 720u);
}

}  // namespace
}  // namespace tangloom::e2e
