// The check's page and pictures, made from a hand-made report of two notes in two formats (a
// failing criterion, a loop, a criterion that checked nothing), in a program with no Qt
// application of its own, as the command line is.

#include "report/checkPage.h"
#include "tests/report/plotPixels.h"
#include "tests/support/testSupport.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <regex>

namespace kelvanorix {
namespace {

using testing::filesUnder;
using testing::pixelsOf;
using testing::readFile;
using testing::temporaryFolder;

const std::string sample = readFile(KELVANORIX_SAMPLE_CHECK);

struct picture {
    std::string source, alt;
    int width = 0, height = 0;
};

std::vector<picture> picturesOf(const std::string& html) {
    static const std::regex image(
        R"html(<img src="([^"]*)" width="(\d+)" height="(\d+)" alt="([^"]*)">)html");
    std::vector<picture> found;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), image);
         it != std::sregex_iterator(); ++it)
        found.push_back({(*it)[1], (*it)[4], std::stoi((*it)[2]), std::stoi((*it)[3])});
    return found;
}

TEST(CheckPage, WritesThePageWithEveryPictureItNames) {
    const temporaryFolder folder;
    const std::string report = folder.write("Pad.check.json", sample);
    ASSERT_EQ(writeCheckPage(report), "");
    EXPECT_EQ(checkPagePath(report), folder.file("Pad.check.html"));

    const std::string html = readFile(folder.file("Pad.check.html"));
    const std::vector<picture> pictures = picturesOf(html);
    ASSERT_EQ(pictures.size(), 9u) << "two notes, four plots each, the looped one's wrap";
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos) << "nothing fetched from elsewhere";
    for (const picture& each : pictures) {
        SCOPED_TRACE(each.source);
        EXPECT_EQ(each.source.rfind("Pad.check/", 0), 0u) << "relative, in the page's folder";
        EXPECT_FALSE(each.alt.empty());
        const std::string bytes = readFile(folder.file(each.source));
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        const QImage image(QString::fromStdString(folder.file(each.source)), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), each.width);
        EXPECT_EQ(image.height(), each.height);
        EXPECT_GT(pixelsOf(image, pluginColour), 100) << "the plugin's curve is drawn";
        EXPECT_GT(pixelsOf(image, instrumentColour), 100) << "the instrument's curve is drawn";
    }
    // Nothing but the page, its pictures and the report; no staging file left.
    EXPECT_EQ(filesUnder(folder.path()).size(), 2u + pictures.size());
}

TEST(CheckPage, ShowsTheSummaryAndEscapesTheReportsText) {
    const temporaryFolder folder;
    ASSERT_EQ(writeCheckPage(folder.write("Pad.check.json", sample)), "");
    const std::string html = readFile(folder.file("Pad.check.html"));

    EXPECT_NE(html.find("Pads &amp; &lt;Strings&gt; &quot;soft&quot;"), std::string::npos);
    EXPECT_NE(html.find("the map&#39;s at 88210 &amp; &lt;later&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<Strings>"), std::string::npos);
    EXPECT_EQ(html.find("<later>"), std::string::npos);

    for (const char* row :
         {"<tr class=\"pass\"><td>pitch</td><td>sf2</td><td>2 of 2</td><td>C-4 v127: 0.40 cents "
          "(tolerance 3.00 cents)</td></tr>",
          "<tr class=\"fail\"><td>brightness</td><td>sfz</td><td>0 of 1</td>",
          "<tr class=\"none\"><td>loopClicks</td><td>sfz</td><td>0 of 0</td><td>none "
          "checked</td></tr>"})
        EXPECT_NE(html.find(row), std::string::npos) << row;
    EXPECT_NE(html.find("<h2>C-4 (key 60) sf2, root</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>E-4 (key 64) sfz</h2>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"verdict fail\">brightness: failed</span>"),
              std::string::npos);
    // The verdicts in the check's order, though a JSON object keeps none.
    EXPECT_NE(html.find("<span class=\"verdict pass\">pitch: passed</span><span class=\"verdict "
                        "pass\">level: passed</span><span class=\"verdict pass\">step: "
                        "passed</span><span class=\"verdict fail\">brightness: failed</span>"),
              std::string::npos);
    EXPECT_NE(html.find("the instrument is 0.4 cents sharp of the plugin"), std::string::npos);
    EXPECT_NE(html.find("the instrument is 1.2 cents flat of the plugin"), std::string::npos);
}

// A release that never came has no figure: the page says whose fall it was and how long the take
// held, and names no velocity, as the terminal names none for a release; a worst with neither a
// figure nor that is a broken report.
TEST(CheckPage, AReleaseThatNeverCameIsShownAsSuch) {
    std::string never = sample;
    const std::string figure = "\"velocity\": 127,\n    \"value\": 3.1";
    ASSERT_NE(never.find(figure), std::string::npos);
    never.replace(never.find(figure), figure.size(),
                  "\"velocity\": 0, \"value\": null, \"unreached\": {\"side\": \"instrument\", "
                  "\"fallDb\": 20, "
                  "\"withinSeconds\": 8.31}");
    const temporaryFolder folder;
    ASSERT_EQ(writeCheckPage(folder.write("Pad.check.json", never)), "");
    const std::string html = readFile(folder.file("Pad.check.html"));
    EXPECT_NE(html.find("<td>E-4: the instrument never fell 20 dB within 8.3 s (tolerance "),
              std::string::npos)
        << html;

    // A release's tolerance is a factor of the other's time and some slack, not seconds.
    std::string release = never;
    const auto replace = [&release](const std::string& from, const std::string& to) {
        release.replace(release.find(from), from.size(), to);
    };
    replace("\"criterion\": \"brightness\"", "\"criterion\": \"releaseHold\"");
    replace("\"tolerance\": 2,", "\"tolerance\": 1.5,");
    ASSERT_EQ(writeCheckPage(folder.write("Pad.check.json", release)), "");
    EXPECT_NE(readFile(folder.file("Pad.check.html"))
                  .find("8.3 s (tolerance 1.5 times the other + 0.1 s, both ways)</td>"),
              std::string::npos);

    std::string broken = sample;
    broken.replace(broken.find(figure), figure.size(), "\"velocity\": 0, \"value\": null");
    EXPECT_EQ(parseCheckReport(broken).error, "criteria[1].worst.value: expected a number");
}

// The loop, taken from the report, is shaded on the hold's plot of the note that has one.
TEST(CheckPage, MarksTheLoopOnTheLevelCurve) {
    const checkReportReading reading = parseCheckReport(sample);
    ASSERT_EQ(reading.error, "");
    ASSERT_TRUE(reading.report.notes[0].loop);
    ASSERT_FALSE(reading.report.notes[1].loop);
    const temporaryFolder folder;
    ASSERT_EQ(writeCheckPage(folder.write("Pad.check.json", sample)), "");
    const QImage looped(QString::fromStdString(folder.file("Pad.check/01-sf2-60-level-hold.png")));
    const QImage unlooped(
        QString::fromStdString(folder.file("Pad.check/02-sfz-64-level-hold.png")));
    const QColor shade(212, 234, 216); // the loop's green at its alpha over white
    EXPECT_GT(pixelsOf(looped, shade, 4), 1000);
    EXPECT_LT(pixelsOf(unlooped, shade, 4), 50);
}

// The looped note has a picture of its wave across the wrap, the wrap marked, and the page shows
// it; the note without a loop has none.
TEST(CheckPage, ShowsTheWaveAtTheLoopsWrap) {
    const temporaryFolder folder;
    ASSERT_EQ(writeCheckPage(folder.write("Pad.check.json", sample)), "");
    const std::string html = readFile(folder.file("Pad.check.html"));
    std::vector<std::string> wraps;
    for (const picture& each : picturesOf(html))
        if (each.source.ends_with("-loop-wrap.png"))
            wraps.push_back(each.source);
    ASSERT_EQ(wraps, std::vector<std::string>{"Pad.check/01-sf2-60-loop-wrap.png"});
    const QImage wave(QString::fromStdString(folder.file(wraps[0])));
    ASSERT_FALSE(wave.isNull());
    EXPECT_GT(pixelsOf(wave, QColor(40, 150, 60), 8), 100) << "the wrap is marked";
    EXPECT_NE(html.find("wave at the loop&#39;s wrap"), std::string::npos);
}

// A report that cannot be read writes nothing, and leaves the page of an earlier check as it
// was.
TEST(CheckPage, ReportsItCannotReadWriteNothing) {
    const std::string notes = "\"notes\": [";
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = sample;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        std::string name, text, message;
    } cases[] = {
        {"cut short", sample.substr(0, sample.size() / 2), "not valid JSON at byte"},
        {"not an object", "[1, 2]", "not a check's report: the JSON is not an object"},
        {"no notes", replaced(notes, "\"nothing\": ["), "notes: missing"},
        {"levels not numbers", replaced("\"plugin\": [", "\"plugin\": [\"loud\", "),
         "notes[0].tap.plugin[0]: expected a number"},
        {"a later version", replaced("\"version\": 1", "\"version\": 2"),
         "version: this program reads version 1 of the check's report, not 2"},
        {"a verdict not true or false", replaced("\"pitch\": true", "\"pitch\": 1"),
         "notes[0].verdicts.pitch: expected true or false"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const temporaryFolder folder;
        const std::string report = folder.write("Pad.check.json", each.text);
        folder.write("Pad.check.html", "an earlier check's page");
        const std::string error = writeCheckPage(report);
        EXPECT_NE(error.find(report + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(each.message), std::string::npos) << error;
        EXPECT_EQ(filesUnder(folder.path()).size(), 2u);
        EXPECT_EQ(readFile(folder.file("Pad.check.html")), "an earlier check's page");
    }
    {
        // The pictures' folder cannot be made: nothing is written, and the folder is named.
        const temporaryFolder folder;
        const std::string report = folder.write("Pad.check.json", sample);
        folder.write("Pad.check", "a file where the pictures' folder goes");
        const std::string error = writeCheckPage(report);
        EXPECT_EQ(error.rfind(folder.file("Pad.check") + ": ", 0), 0u) << error;
        EXPECT_EQ(filesUnder(folder.path()).size(), 2u);
    }
    const temporaryFolder folder;
    const std::string error = writeCheckPage(folder.file("Gone.check.json"));
    EXPECT_EQ(error, folder.file("Gone.check.json") + ": No such file or directory");
    EXPECT_TRUE(filesUnder(folder.path()).empty());
}

} // namespace
} // namespace kelvanorix
