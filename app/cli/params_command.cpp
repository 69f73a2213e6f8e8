/*
 * Checks that --defaults is given, then writes a freshly built parameter set to stdout as the text
 * of a parameters file.
 */
#include "app/cli/params_command.h"

#include <cstdio>

#include "app/cli/command_line.h"
#include "app/settings/decimal_separator.h"
#include "app/settings/parameters.h"
#include "app/settings/parameters_file.h"

namespace vm::cli {

int ParamsCommand::Run(const std::vector<std::string>& args) {
    bool defaults = false;
    CommandLine line("params", args);
    line.Walk(
        [&](const std::string& option) {
            // Unknown throws, so a wrong option never sets the flag: given alone, it is reported
            // together with the missing --defaults.
            if (option != "--defaults") line.Unknown(option);
            defaults = true;
        },
        [&](const std::string& operand) {
            line.Mistake("params takes only --defaults, not '" + operand + "'");
        });
    if (!defaults) line.Mistake("params takes --defaults");
    line.Finish();
    const std::string separator = UserDecimalSeparator();
    const std::string text = ParametersFileText(TParameterSet(separator), separator);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered output may fail only when flushed, for example on a full disk, so the status is
    // taken here.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vm::cli
