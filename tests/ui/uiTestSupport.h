#pragma once

#include "tests/support/testSupport.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix::testing {

// Runs action on the next output dialog once it is shown modally; counts the dialogs seen.
class dialogDriver {
public:
    void onNextDialog(std::function<void(TForm2&)> action) {
        QTimer::singleShot(0, [this, action] {
            auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++shown;
            action(*dialog);
        });
    }
    int shown = 0;
};

// A main window whose open dialog answers with a chosen path, and whose message boxes are
// recorded.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.choosePluginFile = [this] { return QString::fromStdString(nextPlugin); };
    }
    // A dialog action that found no dialog must not wait for the next test's.
    void TearDown() override { QApplication::processEvents(); }

    void load(const std::string& path) {
        nextPlugin = path;
        window.LoadVSTplugin1Click();
    }

    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& [text, caption] : messages.messages)
            texts.push_back(text);
        return texts;
    }

    diagnosticCapture quiet;
    messageRecorder messages;
    TForm1 window;
    std::string nextPlugin;
    dialogDriver dialogs;
};

// A main window test whose process works in a temporary folder of its own, where the output
// dialog saves unless told otherwise.
class FolderWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        previousFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder.path()));
    }
    void TearDown() override {
        WindowTest::TearDown();
        QDir::setCurrent(previousFolder);
    }

    temporaryFolder folder;
    QString previousFolder;
};

} // namespace kelvanorix::testing
