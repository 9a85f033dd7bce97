// SPDX-License-Identifier: MIT
// The scores page as a browser shows it: headless Chromium renders the page
// tglaux wrote, gives back the document it built from it and measures it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/caller.h"
#include "e2e/game_dir.h"
#include "testing/child.h"

namespace tangloom::e2e {
namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

// 21 December 2024, 10:11:12 UTC: the page's "updated" time.
constexpr const char* kPinnedWallClock = "TANGLOOM_WALL_START=1734775872";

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
                "--hide-scrollbars",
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

// Writes the page with tglaux at the pinned time; its file URL.
std::string WritePage(GameDir& game, const std::string& scores) {
  game.Write("score.dat", scores);
  tangloom::testing::ChildSetup html;
  html.argv = {ProgramPath("tglaux"), "html", "page.htm"};
  html.directory = game.path();
  html.env = {kPinnedWallClock, "TZ=UTC"};
  html.capture = true;
  EXPECT_EQ(tangloom::testing::RunChild(html).status, 0);
  return "file://" + game.File("page.htm");
}

std::string Table(const std::string& first) {
  std::string scores = "11\r\n\"" + first + "\",\"12-20-2024\",1500\r\n";
  for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
  return scores;
}

TEST(ScoresPage, ChromiumShowsTheScoresAndTheHostileNameAsText) {
  if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
  GameDir game;
  const std::string url = WritePage(game, Table(kHostile));

  TempDir profile;
  const tangloom::testing::ChildRun dom = Chromium(profile, {"--dump-dom", url});
  ASSERT_EQ(dom.status, 0) << dom.err;
  // The document the browser built: the name is one text node (the
  // serialiser writes its & < > back as references), no element came of it.
  EXPECT_NE(dom.out.find("\">&lt;script&gt;alert(1)&lt;/script&gt; &amp; 'Q' ^[[31m^A\u00df</div>"
                         "</td><td class=\"score\">1500</td><td class=\"date\">12-20-2024</td>"
                         "</tr>"),
            std::string::npos)
      << dom.out;
  EXPECT_EQ(dom.out.find("<script>"), std::string::npos);
  EXPECT_NE(dom.out.find("<title>Tangloom's Top Ten Players, December 2024</title>"),
            std::string::npos);
  EXPECT_NE(dom.out.find("December 2024, updated <time datetime=\"2024-12-21T10:11\">12-21-2024 "
                         "10:11</time>"),
            std::string::npos)
      << dom.out;
  EXPECT_NE(dom.out.find("<td class=\"place\">10</td><td class=\"name\"><div title=\"Nobody\">"
                         "Nobody</div></td>"),
            std::string::npos);
  EXPECT_NE(
      dom.out.find("<p class=\"leader\">This month's high scorer: Sysop with a score of 0</p>"),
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

// Measures the page as laid out in a frame `width` pixels wide (a window
// cannot be made as narrow as a phone): each row's height in lines of its
// text, the colour of every element holding text with the background it
// stands on, and the page's width against the frame's. The page itself runs
// nothing: the script is in the harness around it.
std::string Harness(const std::string& page, int width) {
  std::string attribute;
  for (const char c : page) {
    if (c == '&') {
      attribute += "&amp;";
    } else if (c == '"') {
      attribute += "&quot;";
    } else {
      attribute += c;
    }
  }
  return "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" style=\"border:0\" "
         "width=\"" +
         std::to_string(width) + "\" height=\"900\" onload=\"measure()\" srcdoc=\"" + attribute +
         "\"></iframe>" + R"(<script>
function measure() {
  const doc = document.getElementById('f').contentDocument;
  const win = doc.defaultView;
  const out = [];
  for (const row of doc.querySelectorAll('tr')) {
    const cell = row.querySelector('td.name, th:nth-child(2)');
    const style = win.getComputedStyle(cell);
    const pad = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    out.push('row ' + ((row.getBoundingClientRect().height - pad) /
                       parseFloat(style.lineHeight)).toFixed(2));
  }
  function background(e) {
    for (; e; e = e.parentElement) {
      const c = win.getComputedStyle(e).backgroundColor;
      if (c !== 'rgba(0, 0, 0, 0)' && c !== 'transparent') return c;
    }
    return 'rgb(255, 255, 255)';
  }
  for (const e of doc.querySelectorAll('body *')) {
    if ([...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim() !== '')) {
      out.push('colour ' + win.getComputedStyle(e).color + ' ' + background(e));
    }
  }
  out.push('width ' + doc.documentElement.scrollWidth + ' ' + win.innerWidth);
  const pre = document.createElement('pre');
  pre.id = 'measured';
  pre.textContent = '\n' + out.join('\n') + '\n';
  document.body.appendChild(pre);
}
</script></body></html>
)";
}

struct Measured {
  std::vector<double> rows;  // lines, the head's row first
  std::vector<std::pair<std::string, std::string>> colours;
  int pageWidth = 0;
  int windowWidth = 0;
};

Measured Measure(const std::string& dom) {
  Measured m;
  const size_t start = dom.find("<pre id=\"measured\">");
  const size_t end = dom.find("</pre>", start);
  std::istringstream lines(dom.substr(start, end - start));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("row ")) m.rows.push_back(std::stod(line.substr(4)));
    if (line.starts_with("colour ")) {
      const size_t split = line.find(") rgb");
      if (split != std::string::npos) {
        m.colours.emplace_back(line.substr(7, split - 6), line.substr(split + 2));
      }
    }
    if (line.starts_with("width "))
      std::istringstream(line.substr(6)) >> m.pageWidth >> m.windowWidth;
  }
  return m;
}

double Luminance(const std::string& rgb) {
  double c[3] = {0, 0, 0};
  std::sscanf(rgb.c_str(), "rgb(%lf, %lf, %lf)", &c[0], &c[1], &c[2]);
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    const double v = c[i] / 255.0;
    channels[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

double Contrast(const std::string& a, const std::string& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ScoresPage, RowsFitAtPhoneAndDesktopWidthsAndEveryColourReads) {
  if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
  GameDir game;
  // A name of 200 characters without a break in it, and one a player may
  // well choose.
  std::string scores = "12\r\n\"" + std::string(200, 'W') + "\",\"12-20-2024\",987654\r\n";
  scores += "\"Sir Lancelot of the Lake\",\"12-20-2024\",15000\r\n";
  for (int i = 0; i < 10; ++i) scores += "\"Nobody\",\"12-21-2024\",\"0\"\r\n";
  WritePage(game, scores);
  const std::string page = game.Read("page.htm");

  TempDir profile;
  for (const int width : {360, 1280}) {
    game.Write("measure.htm", Harness(page, width));
    const std::string url = "file://" + game.File("measure.htm");
    const tangloom::testing::ChildRun dom =
        Chromium(profile, {"--window-size=1400,1000", "--dump-dom", url});
    ASSERT_EQ(dom.status, 0) << dom.err;
    const Measured m = Measure(dom.out);
    ASSERT_EQ(m.rows.size(), 11u) << dom.out;  // the head and ten players
    EXPECT_EQ(m.windowWidth, width);
    // Nothing wider than the window: the table is not broken on a phone.
    EXPECT_LE(m.pageWidth, width) << width;
    for (size_t i = 0; i < m.rows.size(); ++i) {
      EXPECT_LE(m.rows[i], 2.05) << width << " px, row " << i;
      EXPECT_GE(m.rows[i], 0.95) << width << " px, row " << i;
    }
    // The long name takes two lines and is cut there; the others take one.
    EXPECT_NEAR(m.rows[1], 2, 0.05) << width;
    if (width == 1280) {
      for (size_t i = 2; i < m.rows.size(); ++i) EXPECT_NEAR(m.rows[i], 1, 0.05) << "row " << i;
    }
    EXPECT_NEAR(m.rows[0], 1, 0.05) << width << " px: the head on one line";
    ASSERT_GE(m.colours.size(), 30u) << dom.out;
    for (const auto& [colour, background] : m.colours) {
      EXPECT_GE(Contrast(colour, background), 4.5) << colour << " on " << background;
    }
  }
}

}  // namespace
}  // namespace tangloom::e2e
