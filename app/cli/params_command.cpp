#include "app/cli/params_command.h"

#include <cstdio>

#include "app/cli/usage_error.h"
#include "app/settings/decimal_separator.h"
#include "app/settings/parameters.h"
#include "app/settings/parameters_file.h"

namespace vm::cli {

int ParamsCommand::Run(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != "--defaults") throw UsageError("params takes --defaults");
    const std::string separator = UserDecimalSeparator();
    const std::string text = ParametersFileText(TParameterSet(separator), separator);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vm::cli
