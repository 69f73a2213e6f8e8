// Parameters files (".vmpr"): the parameters the user saves and loads, as a
// profile file in the user's number notation.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/parameters.h"

namespace vm {

// A settings or parameters file that could not be created or written;
// what() is the text the user sees ("Unable to write to %s").
class SettingsFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the seventeen keys into fileName (created when missing; every other
// section and key stays), each straight to the file. A field that does not
// convert throws ConversionError, a key that cannot be written throws
// SettingsFileError; the keys before it stay written.
void SaveSettingsToFile(const std::string& fileName, const IParameterControls& controls,
                        std::string_view decimalSeparator);

// The file SaveSettingsToFile writes into an empty file, as UTF-8 text.
std::string ParametersFileText(const IParameterControls& controls,
                               std::string_view decimalSeparator);

// Reads fileName and applies each value to its control at once, in the load
// order. An absent key, an empty value or one that does not convert takes its
// default; a missing file is no error. A "Waveform steepness scan length"
// that is not whole ends the load with a ConversionError: the values applied
// before it stay. A file that holds no text (binary data, or text in no
// encoding a profile reader knows) throws SettingsFileError ("Unable to read
// %s: it is not a text file.") before anything is applied. Returns one
// warning per key whose value was there but did not convert, naming the key,
// the value and what was used instead.
std::vector<std::string> LoadSettingsFromFile(const std::string& fileName,
                                              IParameterControls& controls,
                                              std::string_view decimalSeparator);

// `--params FILE` of the command line: the defaults with the file loaded over
// them, and the warnings to print. Unlike the window, a file that does not
// exist is worth a warning too.
struct TParametersFile {
    TParameterSet Parameters;
    std::vector<std::string> Warnings;
};
TParametersFile ReadParametersFile(const std::string& fileName, std::string_view decimalSeparator);

}  // namespace vm
