// The window under test: a headless application, boxes and pickers answered
// by the test, and a settings file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/adapters/user_dialogs.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/selection_slider.h"
#include "fixtures.h"
#include "test_application.h"

namespace vmtest {

// Remembers every box and error the window showed; answers questions and
// pickers from what the test queued.
class TRecordingDialogs final : public vm::ui::IUserDialogs {
  public:
    bool ShowMessage(const vm::Message& message) override {
        if (message.shown()) Messages.push_back(message);
        return ConfirmAnswer;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::optional<std::string> OpenFileName(const vm::ui::TFileDialogRequest& request) override {
        Requests.push_back(request);
        return Next();
    }
    std::optional<std::string> SaveFileName(const vm::ui::TFileDialogRequest& request) override {
        Requests.push_back(request);
        return Next();
    }

    std::vector<vm::Message> Messages;
    std::vector<std::string> Errors;
    std::vector<vm::ui::TFileDialogRequest> Requests;
    std::deque<std::optional<std::string>> FileNames;
    bool ConfirmAnswer = true;

  private:
    std::optional<std::string> Next() {
        if (FileNames.empty()) return {};
        auto name = FileNames.front();
        FileNames.pop_front();
        return name;
    }
};

class FormTest : public ::testing::Test {
  protected:
    // The start-up hint is off unless a test removes this file: a modal
    // dialog would wait for an answer.
    FormTest() {
        TestApplication();
        const std::string hintOff = "[Hints]\nStartup=0\n";
        WriteFile(folder.file("VorimendAudioFile.ini"),
                  std::vector<uint8_t>(hintOff.begin(), hintOff.end()));
    }

    // A fresh window with this test's dialogs and settings file.
    std::unique_ptr<vm::ui::TForm1> NewForm() {
        vm::ui::TFormOptions options;
        options.Dialogs = &dialogs;
        options.ProgramFolder = folder.path().string();
        options.SettingsFile = folder.file("VorimendAudioFile.ini");
        options.DecimalSeparator = ".";
        options.StartupTimerInterval = 0;
        return std::make_unique<vm::ui::TForm1>(options);
    }

    static void Click(QAbstractButton* button) { button->click(); }
    static std::string Text(const QLineEdit* field) { return field->text().toStdString(); }

    TempDir folder;
    TRecordingDialogs dialogs;
};

}  // namespace vmtest
