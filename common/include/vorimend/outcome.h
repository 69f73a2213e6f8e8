// What a command hands back to its adapter: which message to show, in what
// kind of box, and with which buttons. The core never shows anything itself.
#pragma once

#include <string>

namespace vm {

enum class MessageKind {
    None,          // nothing to show
    Information,   // information box, OK button
    Error,         // error box, single Cancel button
    ErrorOk,       // error box, OK button (invalid parameter combinations)
    Confirmation,  // Yes and Cancel
};

struct Message {
    MessageKind kind = MessageKind::None;
    std::string text;

    bool shown() const { return kind != MessageKind::None; }
    static Message Info(std::string t) { return {MessageKind::Information, std::move(t)}; }
    static Message Fail(std::string t) { return {MessageKind::Error, std::move(t)}; }
};

}  // namespace vm
