// A stand-in for the form in the view's widget tests and screenshots: the
// browsing controls of both pages under their designer names, the waveform
// view under them, and the parameters as a plain set whose page follows the
// page control.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "app/settings/parameters.h"
#include "app/ui/waveform_view/detection_browser.h"
#include "app/ui/waveform_view/waveform_view.h"
#include "test_application.h"

namespace vmtest {

// Builds the whole window in its constructor, so a test can click the controls and read the view
// right away. The session stays with the caller and must outlive the host, because the view and
// the browser go on reading it: a test may drop CurrentFile afterwards and see the view react.
class BrowsingHost {
  public:
    BrowsingHost(vm::TSession& session, int viewWidth, int viewHeight) {
        window.setObjectName("TForm1");
        auto* layout = new QVBoxLayout(&window);
        auto* pages = new QTabWidget(&window);
        auto* distortions = new QWidget(pages);
        auto* skips = new QWidget(pages);
        pages->addTab(distortions, " Distortions fixer ");
        pages->addTab(skips, " Skip silences fixer ");
        auto* d = new QVBoxLayout(distortions);
        auto* s = new QVBoxLayout(skips);
        auto button = [](QLayout* l, const char* text) {
            auto* b = new QPushButton(text);
            l->addWidget(b);
            return b;
        };
        auto label = [](QLayout* l, const char* text) {
            auto* x = new QLabel(text);
            l->addWidget(x);
            return x;
        };
        // One entry per channel, numbered from 1. The session needs a CurrentFile while the host
        // is built, even one without streams, since it is read here.
        auto combo = [&](QLayout* l) {
            auto* c = new QComboBox;
            for (size_t i = 0; i < session.CurrentFile->Streams.size(); ++i)
                c->addItem(QString::number(i + 1));
            l->addWidget(c);
            return c;
        };
        auto edit = [](QLayout* l) {
            auto* e = new QLineEdit("0");
            l->addWidget(e);
            return e;
        };
        // The values go in by position, so their order must match the fields of TBrowsingControls.
        // Braces evaluate from left to right, which also fixes the order of the widgets in each
        // layout.
        controls = {pages,
                    button(d, "Next distortion"),
                    button(d, "Previous distortion"),
                    button(s, "Next skip"),
                    button(s, "Previous skip"),
                    label(d, "Index: 0/0"),
                    label(s, "Index: 0/0"),
                    combo(d),
                    combo(s),
                    edit(layout),
                    edit(layout),
                    label(layout, "00:00:00.000"),
                    label(layout, "00:00:00.000"),
                    label(layout, "N/A"),
                    label(layout, "N/A"),
                    button(layout, "Fix all detected distortions"),
                    button(layout, "Fix this distortion"),
                    button(layout, "Remove this detection")};
        layout->insertWidget(0, pages);
        // The tab index is cast straight to TPage, so the tabs must be added in the order of its
        // values. Slots run in the order they were connected: whatever is connected to this signal
        // later finds the page already set.
        QObject::connect(pages, &QTabWidget::currentChanged,
                         [this](int index) { vm::SetActivePage(parameters, vm::TPage(index)); });
        view = new vm::ui::TWaveformView(session, parameters, &window);
        view->setFixedSize(viewWidth, viewHeight);
        layout->addWidget(view);
        view->SetMessageHandler([this](const vm::Message& m) { messages.push_back(m.text); });
        view->SetErrorHandler([this](std::exception_ptr) { ++errors; });
        browser =
            std::make_unique<vm::ui::TDetectionBrowser>(session, parameters, *view, controls, ".");
        browser->SetMessageHandler([this](const vm::Message& m) { messages.push_back(m.text); });
        browser->SetErrorHandler([this](std::exception_ptr) { ++errors; });
        window.show();
        // Lets the layout settle, so that the image has its real width before it is measured. With
        // a frame of 2 pixels a view of 1000 gives an image of 998, and 2 * 1000 - 998 = 1002
        // brings it to 1000.
        QApplication::processEvents();
        // The image is to be exactly the size asked for, whatever the
        // panel's frame takes.
        view->setFixedSize(2 * viewWidth - view->Image()->width(),
                           2 * viewHeight - view->Image()->height());
        QApplication::processEvents();
    }

    QApplication& app = TestApplication();  // before any widget
    QWidget window;
    vm::TParameterSet parameters;
    vm::ui::TBrowsingControls controls{};
    // Owned by the window as its Qt parent.
    vm::ui::TWaveformView* view = nullptr;
    // Declared after the window and the controls, so it is destroyed before the widgets it works
    // on.
    std::unique_ptr<vm::ui::TDetectionBrowser> browser;
    // Texts from the view and the browser together, in order of arrival.
    std::vector<std::string> messages;
    int errors = 0;
};

}  // namespace vmtest
