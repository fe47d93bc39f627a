/*
 * Turns a check report's JSON into an HTML page with a PNG for each plot. writeCheckPage drives
 * it: it reads the report, makes sure Qt can draw, writes the pictures and then the page, and
 * gives back the text of the first problem it meets. checkPageHtml builds the page as one string,
 * to which the section helpers append in turn. Links and picture files agree because both sides go
 * through plotsOf and pictureName with the note's index in the report.
 */
#include "report/checkPage.h"

#include "platform/stagedFile.h"
#include "report/checkSummary.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kelvanorix {

namespace {

// One pass over the characters, so the ampersand of a replacement just written is not escaped
// again. The quote marks are covered because results also go into quoted attributes, such as a
// picture's address and its alternative text.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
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
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Formats are the report's own texts: in a file name only letters, digits and '-' stay.
std::string fileNamePart(const std::string& text) {
    // "SF2 (24 bit)" becomes "SF2__24_bit_". The cast is needed because isalnum is undefined for
    // the negative values that bytes above 127 have where char is signed.
    std::string out;
    for (const char c : text)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    return out.empty() ? "_" : out;
}

// The names returned must match the classes in the style sheet below. A state that is neither
// passed nor failed falls through to the neutral one.
const char* stateClass(checkSummaryRow::state verdict) {
    switch (verdict) {
    case checkSummaryRow::state::passed:
        return "pass";
    case checkSummaryRow::state::failed:
        return "fail";
    case checkSummaryRow::state::unchecked:
        break;
    }
    return "none";
}

const char* const style = R"(<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; }
th { background: #eee; }
.pass { background: #d7f0d2; }
.fail { background: #f7cfcc; }
.none { background: #eee; color: #666; }
.verdict { display: inline-block; margin: 0 0.3em 0.3em 0; padding: 0.1em 0.5em; border-radius: 0.3em; }
img { display: inline-block; vertical-align: top; margin: 0.3em 0.6em 1em 0; border: 1px solid #ddd; }
</style>
)";

void summary(std::string& html, const checkReport& report) {
    html += "<h2>Summary</h2>\n<table>\n<tr><th>Criterion</th><th>Format</th><th>Passed</th>"
            "<th>Worst note</th></tr>\n";
    for (const checkSummaryRow& row : summaryRows(report))
        html += std::string("<tr class=\"") + stateClass(row.verdict) + "\"><td>" +
                escaped(row.criterion) + "</td><td>" + escaped(row.format) + "</td><td>" +
                escaped(row.passes) + "</td><td>" + escaped(row.worst) + "</td></tr>\n";
    html += "</table>\n";
}

void players(std::string& html, const checkReport& report) {
    html += "<ul>\n";
    for (const checkPlayed& each : report.played)
        html += "<li>" + escaped(each.format) + ": played with " + escaped(each.player) +
                (each.file.empty() ? "" : " (" + escaped(each.file) + ")") + "</li>\n";
    for (const checkSkipped& each : report.skipped)
        html += "<li>" + escaped(each.format) + ": not played, " + escaped(each.reason) + "</li>\n";
    html += "</ul>\n";
}

void structure(std::string& html, const checkReport& report) {
    // A report without structure problems gets no heading and no empty table.
    if (report.structure.empty())
        return;
    html += "<h2>Against the instrument map</h2>\n<table>\n<tr><th>Format</th><th>File</th>"
            "<th>Zone</th><th>Problem</th></tr>\n";
    for (const checkStructure& each : report.structure)
        html += "<tr class=\"fail\"><td>" + escaped(each.format) + "</td><td>" +
                escaped(each.file) + "</td><td>" + escaped(each.zone) + "</td><td>" +
                escaped(each.problem) + "</td></tr>\n";
    html += "</table>\n";
}

// index is the note's place in the report, not its key, and must be the one writeCheckPage names
// the pictures with. folder is the picture folder as seen from the page.
void noteSection(std::string& html, const checkNote& note, std::size_t index,
                 const std::string& folder) {
    html += "<h2>" + escaped(noteHeading(note)) + "</h2>\n<p>";
    for (const auto& [criterion, passed] : note.verdicts)
        html += std::string("<span class=\"verdict ") + (passed ? "pass" : "fail") + "\">" +
                escaped(criterion) + (passed ? ": passed" : ": failed") + "</span>";
    // The sign is put into words and the number shown as a magnitude: -3.24 reads as 3.2 cents
    // flat.
    if (note.pitchCents)
        html += "<br>Pitch: the instrument is " +
                QString::number(std::abs(*note.pitchCents), 'f', 1).toStdString() + " cents " +
                (*note.pitchCents < 0 ? "flat of" : "sharp of") + " the plugin.";
    html += "</p>\n";
    for (const notePlot plot : plotsOf(note))
        html +=
            "<img src=\"" + escaped(folder + "/" + pictureName(note, index, plot)) + "\" width=\"" +
            std::to_string(plotWidth) + "\" height=\"" + std::to_string(plotHeight) + "\" alt=\"" +
            escaped(note.note + " " + note.format + ": " + plotTitle(plot).toStdString()) + "\">\n";
}

// QPainter's text needs a QGuiApplication; a program without one gets one for the while.
class guiApplication {
public:
    // Qt allows one application object in a process, so an existing one is used as it is. The one
    // made here lasts as long as this object, which must therefore outlive the drawing. Its
    // offscreen platform needs no display.
    guiApplication() {
        if (QCoreApplication::instance() == nullptr)
            made = std::make_unique<QGuiApplication>(count, arguments);
    }
    // An application that exists but is a plain QCoreApplication fails the cast, so the answer is
    // false.
    bool usable() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

private:
    // Qt keeps referring to the count and the argument array for as long as the application lives.
    // They are members declared before it, so they are destroyed after it. The closing null of the
    // array is not counted.
    int count = 3;
    char name[11] = "kelvanorix", option[10] = "-platform", platform[10] = "offscreen";
    char* arguments[4] = {name, option, platform, nullptr};
    std::unique_ptr<QGuiApplication> made;
};

std::string writePicture(const std::string& folder, const std::string& name, const QImage& image) {
    stagedFile file(folder, name);
    if (!file.isReady())
        return folder + "/" + name + ": " + file.error();
    // The format is named outright, so it does not depend on how the staging path ends. The
    // picture gets its final name only at the commit, which a failed write never reaches.
    QImageWriter writer(QString::fromStdString(file.stagingPath()), "png");
    if (!writer.write(image))
        return folder + "/" + name + ": " + writer.errorString().toStdString();
    if (!file.commit())
        return folder + "/" + name + ": " + file.error();
    return {};
}

// The page goes beside its report, named as it is: DIR/BASE.check.json gives DIR and BASE.
struct pagePlace {
    std::string folder, base;
};
pagePlace placeOf(const std::string& reportJsonPath) {
    const std::filesystem::path path(reportJsonPath);
    std::string base = path.filename().string();
    // The longer ending comes first: "Pad.check.json" gives "Pad", where ".json" alone would leave
    // "Pad.check" and lead to a page called "Pad.check.check.html". A name that is nothing but an
    // ending is kept whole.
    for (const std::string ending : {".check.json", ".json"})
        if (base.size() > ending.size() && base.ends_with(ending)) {
            base.resize(base.size() - ending.size());
            break;
        }
    // A bare file name has an empty parent; "." keeps the paths joined to it with a slash from
    // starting at the root.
    return {path.parent_path().empty() ? "." : path.parent_path().string(), base};
}

} // namespace

// The number keeps apart notes that share a format and a key, and formats that fileNamePart makes
// equal.
std::string pictureName(const checkNote& note, std::size_t index, notePlot plot) {
    // Index 0 gives "01" and index 9 gives "10", so names sort in the report's order up to 99
    // notes.
    const std::string number = (index + 1 < 10 ? "0" : "") + std::to_string(index + 1);
    return number + "-" + fileNamePart(note.format) + "-" + std::to_string(note.key) + "-" +
           plotName(plot) + ".png";
}

QImage notePlotImage(const checkNote& note, notePlot plot) {
    QImage image(plotWidth, plotHeight, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintNotePlot(painter, image.rect(), note, plot);
    return image;
}

std::string checkPageHtml(const checkReport& report, const std::string& folder) {
    std::string title = "Check of " + report.instrument + " against " + report.plugin;
    // What is tested is whether a number is there, not its value, so program 0 is named too.
    if (report.program)
        title += ", program " + std::to_string(*report.program);
    if (!report.programName.empty())
        title += " " + report.programName;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>" +
                       escaped(title) + "</title>\n" + style + "</head>\n<body>\n<h1>" +
                       escaped(title) + "</h1>\n";
    players(html, report);
    summary(html, report);
    structure(html, report);
    for (std::size_t i = 0; i < report.notes.size(); ++i)
        noteSection(html, report.notes[i], i, folder);
    html += "</body>\n</html>\n";
    return html;
}

std::string checkPagePath(const std::string& reportJsonPath) {
    const pagePlace place = placeOf(reportJsonPath);
    return place.folder + "/" + place.base + ".check.html";
}

std::string writeCheckPage(const std::string& reportJsonPath) {
    const checkReportReading reading = readCheckReport(reportJsonPath);
    if (!reading.error.empty())
        return reading.error;
    const auto [folder, base] = placeOf(reportJsonPath);
    const std::string pictures = base + ".check";

    const guiApplication application;
    if (!application.usable())
        return "the check's pictures need Qt's Gui application, and this program made another";
    std::error_code failure;
    // A folder that is already there is no error, so a page can be written again over an earlier
    // one.
    std::filesystem::create_directories(folder + "/" + pictures, failure);
    if (failure)
        return folder + "/" + pictures + ": " + failure.message();
    for (std::size_t i = 0; i < reading.report.notes.size(); ++i)
        for (const notePlot plot : plotsOf(reading.report.notes[i])) {
            const checkNote& note = reading.report.notes[i];
            const std::string problem = writePicture(
                folder + "/" + pictures, pictureName(note, i, plot), notePlotImage(note, plot));
            if (!problem.empty())
                return problem;
        }
    // The page comes last, so a picture that fails leaves no new page linking to it. It is given
    // the folder's name without the path before it, so the links still hold when page and pictures
    // are moved together.
    return writeStaged(folder, base + ".check.html", checkPageHtml(reading.report, pictures));
}

} // namespace kelvanorix
