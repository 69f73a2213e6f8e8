// Detection browsing on the form's controls: Next and Previous on both
// pages, the index labels, the " Distortion information: " labels, the
// boundary fields, the two channel selectors and the page change. The form
// creates the controls and hands them over by their designer names; the
// core functions of app/view decide every number and text.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <string>

#include "app/document/session.h"
#include "app/settings/parameters.h"
#include "vorimend/outcome.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace vm::ui {

class TWaveformView;

struct TBrowsingControls {
    QTabWidget* PageControl;
    QAbstractButton* ButtonNextDistortion;
    QAbstractButton* ButtonPreviousDistortion;
    QAbstractButton* Button12;  // Next skip
    QAbstractButton* Button13;  // Previous skip
    QLabel* Label15;            // index on the distortion page
    QLabel* Label33;            // index on the skip page
    QComboBox* ComboBoxChannel;
    QComboBox* ComboBoxChannelSkips;
    QLineEdit* Edit10;  // start of the selected detection
    QLineEdit* Edit11;  // its end
    QLabel* LabelStartValue;
    QLabel* LabelEndValue;
    QLabel* LabelLengthValue;
    QLabel* LabelTresholdValue;
    QAbstractButton* Button2;
    QAbstractButton* Button4;
    QAbstractButton* Button8;
};

class TDetectionBrowser final : public QObject {
  public:
    // The decimal separator is the user's, as the form reads it once.
    TDetectionBrowser(TSession& session, const IParameterControls& parameters, TWaveformView& view,
                      const TBrowsingControls& controls, std::string decimalSeparator,
                      QObject* parent = nullptr);

    // How boxes and errors reach the user; by default message boxes.
    void SetMessageHandler(std::function<void(const Message&)> handler);
    void SetErrorHandler(std::function<void(std::exception_ptr)> handler);

    void Next();
    void Previous();
    void DisplayDistortionInformation();

  private:
    void Step(bool next);
    void Show();
    void BoundaryChange(bool start);
    void ChannelChange(QComboBox* changed);
    void PageChange();
    QLabel* ActiveIndexLabel() const;

    TSession& FSession;
    const IParameterControls& FParameters;
    TWaveformView& FView;
    TBrowsingControls FC;
    std::string FDecimalSeparator;
    std::function<void(const Message&)> FShowMessage;
    std::function<void(std::exception_ptr)> FReportError;
};

}  // namespace vm::ui
