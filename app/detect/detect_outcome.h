// What the detection commands hand back to their adapter (window or command
// line): the box to show, the index label's new text, and the error that
// ended the command early, if any.
#pragma once

#include <exception>
#include <string>

#include "app/document/session.h"
#include "vorimend/outcome.h"

namespace vm {

// The page's index label after a scan: no detection selected.
inline constexpr const char* EmptyIndexText = "Index: 0/0";

struct TDetectOutcome {
    Message message;         // the box to show
    std::string indexLabel;  // the page's index label; empty when it stays as it is
    // The error that ended the command early (a field that does not convert,
    // say). The adapter shows the message first, then passes the error on to
    // its ordinary error report.
    std::exception_ptr error;
};

}  // namespace vm
