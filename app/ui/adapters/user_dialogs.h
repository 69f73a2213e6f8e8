// Message boxes and file dialogs behind one interface, so the window's
// commands can be driven by a test that answers them.
#pragma once

#include <optional>
#include <string>

#include "vorimend/outcome.h"

class QWidget;

namespace vm::ui {

// What a file picker asks: its filter ("Parameters files (*.vmpr)|*.vmpr"),
// the extension added to a name typed without one, and the name proposed.
struct TFileDialogRequest {
    std::string Filter;
    std::string DefaultExtension;
    std::string FileName;
};

class IUserDialogs {
  public:
    virtual ~IUserDialogs() = default;
    // A command's box: information (OK), error (Cancel), error (OK) or a
    // Yes/Cancel question; true when the user answered Yes.
    virtual bool ShowMessage(const Message& message) = 0;
    // The application's standard error box for an error that ended a
    // command (a conversion error, a settings file that cannot be written).
    virtual void ShowError(const std::string& text) = 0;
    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFileName(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileName(const TFileDialogRequest& request) = 0;
};

// The real boxes and pickers, owned by `parent`.
class TQtUserDialogs final : public IUserDialogs {
  public:
    explicit TQtUserDialogs(QWidget* parent) : FParent(parent) {}
    bool ShowMessage(const Message& message) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> OpenFileName(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFileName(const TFileDialogRequest& request) override;

  private:
    QWidget* FParent;
};

}  // namespace vm::ui
