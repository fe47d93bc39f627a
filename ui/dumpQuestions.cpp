/*
 * Builds the wording of three yes-or-no questions from counts, paths and a folder; it displays
 * nothing and leaves the files alone. Paths are shortened by shown() and joined by firstFew(), so
 * that a long list stays readable, and the counts decide between singular and plural words.
 */
#include "ui/dumpQuestions.h"

#include <algorithm>
#include <filesystem>

namespace kelvanorix {

namespace {

// How many files a question names before it counts the rest.
constexpr std::size_t namedFiles = 3;

// A file as the user finds it in the folder the question names.
QString shown(const std::string& path, const std::string& folder) {
    // Works on the text of the paths alone. In /out, /out/a/Pad.sfz becomes a/Pad.sfz, while
    // /tmp/Pad.sfz would become ../tmp/Pad.sfz and is named just Pad.sfz. An empty result is
    // caught before its first part is read.
    const std::filesystem::path inside = std::filesystem::path(path).lexically_relative(folder);
    const std::string name = inside.empty() || *inside.begin() == ".."
                                 ? std::filesystem::path(path).filename().string()
                                 : inside.string();
    return "\"" + QString::fromStdString(name) + "\"";
}

// The first few of names, and how many more there are.
QString firstFew(const std::vector<QString>& names) {
    // Five names give "a, b, c and 2 more"; three give no count, and an empty list gives an empty
    // text.
    QString text;
    for (std::size_t i = 0; i < std::min(namedFiles, names.size()); ++i)
        text += (i > 0 ? ", " : "") + names[i];
    if (names.size() > namedFiles)
        text += QString(" and %1 more").arg(names.size() - namedFiles);
    return text;
}

} // namespace

QString replaceQuestion(const std::vector<std::string>& existing,
                        const std::vector<writerRecord::otherFile>& others,
                        const std::string& folder) {
    // Another dump's files first: they are the ones a musician would miss.
    std::vector<QString> names;
    std::vector<QString> othersNamed;
    for (const writerRecord::otherFile& other : others) {
        names.push_back(shown(other.path, folder));
        othersNamed.push_back(shown(other.path, folder) + " (" +
                              QString::fromStdString(other.writer) + ")");
    }
    // A file in both lists is named once. Paths are compared as exact text, so both lists must
    // spell them alike.
    for (const std::string& file : existing)
        if (std::ranges::none_of(others, [&](const auto& other) { return other.path == file; }))
            names.push_back(shown(file, folder));
    // Taken from the merged list, including names that firstFew() only counts, and used again for
    // the closing "it" or "them".
    const bool one = names.size() == 1;
    QString text = QString("%1 of this dump's files already %2 in %3: %4.")
                       .arg(one ? QString("One") : QString::number(names.size()))
                       .arg(one ? "exists" : "exist")
                       .arg(QString::fromStdString(folder))
                       .arg(firstFew(names));
    if (!others.empty())
        text += " Another dump wrote " + firstFew(othersNamed) + ".";
    return text + QString(" Replace %1?").arg(one ? "it" : "them");
}

QString finishQuestion(std::size_t made, std::size_t planned) {
    // %1 stands twice and a single arg() fills both: 1 of 24 gives "1 of its 24 recordings" and
    // "the 1 note recorded".
    return QString("The dump stopped with %1 of its %2 recordings finished. Write the instrument "
                   "from the %1 %3 recorded? A dump of the same settings into this folder can "
                   "record the rest later.")
        .arg(made)
        .arg(planned)
        .arg(made == 1 ? "note" : "notes");
}

QString resumeQuestion(std::size_t made, std::size_t planned, const std::string& folder) {
    // The verb follows made, not planned: 1 of 24 "was" finished, 5 of 24 "were".
    return QString("%1 of this dump's %2 recordings %3 finished in %4 by a dump of the same "
                   "settings that was stopped. Record only the rest?")
        .arg(made)
        .arg(planned)
        .arg(made == 1 ? "was" : "were")
        .arg(QString::fromStdString(folder));
}

} // namespace kelvanorix
