// Progress of a long command in the window's caption: "<caption> - P%".
#pragma once

#include <QString>

#include "vorimend/progress.h"

class QWidget;

namespace vm::ui {

class TCaptionProgress final : public ProgressSink {
  public:
    // Remembers the caption of the moment the command starts. Loading shows
    // its progress without servicing the message queue: serviceMessages false.
    TCaptionProgress(QWidget& window, bool serviceMessages);
    ~TCaptionProgress() override;
    TCaptionProgress(const TCaptionProgress&) = delete;
    TCaptionProgress& operator=(const TCaptionProgress&) = delete;

    void Progress(int percent) override;
    void ServiceMessages() override;
    void Finished() override;

  private:
    QWidget& FWindow;
    QString FCaption;
    bool FServiceMessages;
};

}  // namespace vm::ui
