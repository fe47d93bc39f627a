/*
 * Reads a check's report from JSON into the plain structs that the pictures and the page use.
 * readCheckReport loads the bytes and hands them to parseCheckReport, which parses the JSON and
 * lets report() walk it from the top down. Small typed readers fetch each field and carry its path
 * along, so an error can name the exact place. The first bad field throws badField, which
 * parseCheckReport catches and turns into the error text, so callers get either a filled report or
 * a reason.
 */
#include "report/checkReport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace kelvanorix {

namespace {

// Reading stops at the first field that is missing or of the wrong kind, naming it.
struct badField {
    // The field's path and the reason together, such as "notes[1].tap.plugin[3]: expected a
    // number".
    std::string text;
};

// Being noreturn, it lets the readers below go straight on after a failed check, with no value to
// make up for the bad case.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw badField{where + ": " + what};
}

// At the top level where is empty and the key stands alone, without a leading dot: "" and
// "version" give "version", "notes[1]" and "tap" give "notes[1].tap".
std::string joined(const std::string& where, const char* key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

// Only an absent key fails here. A JSON null is a value of its own and is passed on, so the caller
// decides whether it is allowed; criterion() relies on that for "worst".
QJsonValue need(const QJsonObject& object, const char* key, const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        fail(joined(where, key), "missing");
    return value;
}

std::string text(const QJsonObject& object, const char* key, const std::string& where) {
    const QJsonValue value = need(object, key, where);
    if (!value.isString())
        fail(joined(where, key), "expected a text");
    return value.toString().toStdString();
}

// Absent and null both become an empty text, so the caller cannot tell them from a text that is
// empty. A value of another kind still fails, through text().
std::string textOr(const QJsonObject& object, const char* key, const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() ? std::string() : text(object, key, where);
}

// Takes the path of the value itself, for array elements; the overload below takes the parent's
// path and adds the key.
double number(const QJsonValue& value, const std::string& where) {
    if (!value.isDouble())
        fail(where, "expected a number");
    return value.toDouble();
}

double number(const QJsonObject& object, const char* key, const std::string& where) {
    return number(need(object, key, where), joined(where, key));
}

// Optional means absent or null. A text or an object in its place is still an error, not a missing
// value.
std::optional<double> numberOrNull(const QJsonObject& object, const char* key,
                                   const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return number(value, joined(where, key));
}

int whole(const QJsonObject& object, const char* key, const std::string& where) {
    const double value = number(object, key, where);
    if (value != std::floor(value) || std::abs(value) > 1e9)
        fail(joined(where, key), "expected a whole number");
    return static_cast<int>(value);
}

QJsonObject object(const QJsonValue& value, const std::string& where) {
    if (!value.isObject())
        fail(where, "expected an object");
    return value.toObject();
}

QJsonObject object(const QJsonObject& parent, const char* key, const std::string& where) {
    return object(need(parent, key, where), joined(where, key));
}

// Calls read(element, "where[i]") for each element of the array at key.
template <typename Read>
void eachOf(const QJsonObject& parent, const char* key, const std::string& where, bool required,
            Read read) {
    // Uses value() and not need(), as an absent key is no error when the array is optional. A null
    // in a required array's place is reported as "expected an array", not as "missing".
    const QJsonValue value = parent.value(QLatin1String(key));
    if (!required && (value.isUndefined() || value.isNull()))
        return;
    const std::string at = joined(where, key);
    if (value.isUndefined())
        fail(at, "missing");
    if (!value.isArray())
        fail(at, "expected an array");
    const QJsonArray array = value.toArray();
    // Elements are read in order and their index counts from 0, so the second note is "notes[1]".
    // An empty array passes and read is not called; a failure thrown by read ends the loop.
    for (qsizetype i = 0; i < array.size(); ++i)
        read(array.at(i), at + "[" + std::to_string(i) + "]");
}

// Every element must be a number, a null included among the failures. The lengths of the plugin's
// and the instrument's lists are not compared, so code using both must allow for one being
// shorter, as the charts do by taking the larger size.
std::vector<double> levels(const QJsonObject& parent, const char* key, const std::string& where) {
    std::vector<double> values;
    eachOf(parent, key, where, true, [&](const QJsonValue& value, const std::string& at) {
        values.push_back(number(value, at));
    });
    return values;
}

// The take's "seconds" in the JSON is the time of the key-up.
checkEnvelope envelope(const QJsonObject& note, const char* key, const std::string& where) {
    const QJsonObject take = object(note, key, where);
    const std::string at = joined(where, key);
    checkEnvelope read;
    read.keyUpSeconds = number(take, "seconds", at);
    read.plugin = levels(take, "plugin", at);
    read.instrument = levels(take, "instrument", at);
    return read;
}

checkLoop loopOf(const QJsonObject& points, const std::string& where) {
    // The braces evaluate from left to right, so with several bad fields the error names the first
    // in this order. The wave is filled in below, when there is one.
    checkLoop read{number(points, "startSeconds", where), number(points, "endSeconds", where),
                   numberOrNull(points, "clickDb", where), std::nullopt};
    // A loop without a wave is still a loop: the note keeps its start and end, and its chart shows
    // a text in place of the curves.
    const QJsonValue around = points.value("aroundWrap");
    if (around.isUndefined() || around.isNull())
        return read;
    const std::string at = where + ".aroundWrap";
    const QJsonObject wave = object(around, at);
    read.aroundWrap = checkWave{number(wave, "fromSeconds", at), number(wave, "stepSeconds", at),
                                levels(wave, "plugin", at), levels(wave, "instrument", at)};
    // The step spaces the samples in time; at 0 they would all be drawn at one x. The negated
    // comparison would refuse a NaN as well.
    if (!(read.aroundWrap->stepSeconds > 0))
        fail(at + ".stepSeconds", "must be more than 0");
    return read;
}

// Where a criterion comes in the check's own order; one it does not know comes last.
std::size_t criterionRank(const std::string& name) {
    static const char* const order[] = {"pitch",         "level",      "step",        "brightness",
                                        "held",          "releaseTap", "releaseHold", "loopClicks",
                                        "stopsSounding", "structure"};
    // The element type is const char*, but the comparison with a std::string goes by content.
    // "pitch" gives 0, "brightness" 3, and a name not in the list gives the distance to the end,
    // 10.
    const auto found = std::find(std::begin(order), std::end(order), name);
    return static_cast<std::size_t>(found - std::begin(order));
}

checkNote note(const QJsonValue& value, const std::string& where) {
    const QJsonObject fields = object(value, where);
    checkNote read;
    read.format = text(fields, "format", where);
    read.key = whole(fields, "key", where);
    read.note = text(fields, "note", where);
    // Unlike the fields around it, this one may be left out, and then reads as false.
    read.root = fields.value("root").toBool(false);
    read.pitchCents = numberOrNull(fields, "pitchCents", where);
    read.envelopeStepSeconds = number(fields, "envelopeStepSeconds", where);
    // Checked here because the charts multiply each index by the step to get its time; a step of 0
    // would pile the whole curve on one x.
    if (!(read.envelopeStepSeconds > 0))
        fail(where + ".envelopeStepSeconds", "must be more than 0");
    read.tap = envelope(fields, "tap", where);
    read.hold = envelope(fields, "hold", where);
    // The report keeps this inside "hold", while the struct keeps it on the note. The object was
    // already accepted by envelope() above, so only the time itself can fail here.
    read.stopsSoundingAt =
        numberOrNull(object(fields, "hold", where), "stopsSoundingAt", where + ".hold");
    // The key must be there, but the array may be empty; the velocity and brightness charts then
    // have no points.
    eachOf(fields, "velocities", where, true, [&](const QJsonValue& entry, const std::string& at) {
        const QJsonObject layer = object(entry, at);
        read.velocities.push_back({whole(layer, "velocity", at), number(layer, "pluginDb", at),
                                   number(layer, "instrumentDb", at),
                                   number(layer, "pluginBrightness", at),
                                   number(layer, "instrumentBrightness", at)});
    });
    // Absent or null leaves read.loop empty, and that alone decides whether hasPlot grants the
    // note its loop plot.
    const QJsonValue loop = fields.value("loop");
    if (!loop.isUndefined() && !loop.isNull())
        read.loop = loopOf(object(loop, where + ".loop"), where + ".loop");
    const QJsonObject verdicts = object(fields, "verdicts", where);
    for (auto it = verdicts.begin(); it != verdicts.end(); ++it) {
        if (!it.value().isBool())
            fail(where + ".verdicts." + it.key().toStdString(), "expected true or false");
        read.verdicts.emplace_back(it.key().toStdString(), it.value().toBool());
    }
    // A JSON object keeps no order: the verdicts go in the order the check makes them.
    std::stable_sort(read.verdicts.begin(), read.verdicts.end(),
                     [](const auto& one, const auto& other) {
                         return criterionRank(one.first) < criterionRank(other.first);
                     });
    return read;
}

checkCriterion criterion(const QJsonValue& value, const std::string& where) {
    const QJsonObject fields = object(value, where);
    checkCriterion read;
    read.criterion = text(fields, "criterion", where);
    read.format = text(fields, "format", where);
    read.unit = textOr(fields, "unit", where);
    read.tolerance = numberOrNull(fields, "tolerance", where);
    read.passed = whole(fields, "passed", where);
    read.checked = whole(fields, "checked", where);
    // The key is required but may be null, which leaves worst empty. That keeps a criterion with
    // nothing to show apart from a report that lacks the field.
    const QJsonValue worst = need(fields, "worst", where);
    if (!worst.isNull()) {
        const std::string at = where + ".worst";
        const QJsonObject note = object(worst, at);
        read.worst =
            checkWorst{text(note, "note", at), whole(note, "key", at), whole(note, "velocity", at),
                       numberOrNull(note, "value", at), std::nullopt};
        // Reports written before releases that never came were told apart have none.
        if (const QJsonValue never = note.value(QLatin1String("unreached"));
            !never.isUndefined() && !never.isNull()) {
            const QJsonObject fall = object(never, at + ".unreached");
            read.worst->unreached = checkUnreached{
                text(fall, "side", at + ".unreached"), number(fall, "fallDb", at + ".unreached"),
                number(fall, "withinSeconds", at + ".unreached")};
        }
        // A worst note has to carry a value or an unreached release, so whoever shows it can rely
        // on finding at least one of them. The message names the value, the usual case.
        if (!read.worst->value && !read.worst->unreached)
            fail(at + ".value", "expected a number");
    }
    return read;
}

checkReport report(const QJsonObject& fields) {
    // The version is tested before anything else is read, so that a report of another version gets
    // this message and not a complaint about some field that differs.
    const double version = number(fields, "version", "");
    if (version != 1)
        fail("version", "this program reads version 1 of the check's report, not " +
                            QString::number(version).toStdString());
    checkReport read;
    read.instrument = text(fields, "instrument", "");
    read.plugin = text(fields, "plugin", "");
    read.programName = textOr(fields, "programName", "");
    if (const auto program = numberOrNull(fields, "program", ""))
        read.program = static_cast<int>(*program);
    // The whole group is optional: without a tolerances object, or without the slack in it, the
    // field stays empty.
    if (const QJsonValue tolerances = fields.value("tolerances"); tolerances.isObject())
        read.releaseSlackSeconds =
            numberOrNull(tolerances.toObject(), "releaseSlackSeconds", "tolerances");
    eachOf(fields, "played", "", true, [&](const QJsonValue& value, const std::string& at) {
        const QJsonObject entry = object(value, at);
        read.played.push_back(
            {text(entry, "format", at), text(entry, "player", at), textOr(entry, "file", at)});
    });
    // Skipped formats and structure problems may be left out of the report, which reads as none;
    // played, criteria and notes must be present, even if empty.
    eachOf(fields, "skipped", "", false, [&](const QJsonValue& value, const std::string& at) {
        const QJsonObject entry = object(value, at);
        read.skipped.push_back({text(entry, "format", at), textOr(entry, "reason", at)});
    });
    eachOf(fields, "criteria", "", true, [&](const QJsonValue& value, const std::string& at) {
        read.criteria.push_back(criterion(value, at));
    });
    eachOf(fields, "notes", "", true, [&](const QJsonValue& value, const std::string& at) {
        read.notes.push_back(note(value, at));
    });
    eachOf(fields, "structure", "", false, [&](const QJsonValue& value, const std::string& at) {
        const QJsonObject entry = object(value, at);
        read.structure.push_back({text(entry, "format", at), textOr(entry, "file", at),
                                  textOr(entry, "zone", at), text(entry, "problem", at)});
    });
    return read;
}

} // namespace

// On failure the report in the answer is a default one, so the error has to be tested before the
// report is used; an empty error means that the whole report was read.
checkReportReading parseCheckReport(const std::string& text) {
    QJsonParseError parsing;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(text), &parsing);
    if (parsing.error != QJsonParseError::NoError)
        return {{},
                "not valid JSON at byte " + std::to_string(parsing.offset) + ": " +
                    parsing.errorString().toStdString()};
    if (!document.isObject())
        return {{}, "not a check's report: the JSON is not an object"};
    // A throw drops the half-built report along with report()'s locals, so no caller sees a partly
    // read one.
    try {
        return {report(document.object()), {}};
    } catch (const badField& bad) {
        return {{}, bad.text};
    }
}

checkReportReading readCheckReport(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {{}, path + ": " + file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failure in its result: a read that breaks off just gives
    // fewer bytes. Without this test such a file would be blamed for broken JSON.
    if (file.error() != QFileDevice::NoError)
        return {{}, path + ": " + file.errorString().toStdString()};
    checkReportReading reading = parseCheckReport(bytes.toStdString());
    // parseCheckReport knows no file, so the path is put in front here, giving "PATH:
    // notes[1].key: missing".
    if (!reading.error.empty())
        reading.error = path + ": " + reading.error;
    return reading;
}

} // namespace kelvanorix
