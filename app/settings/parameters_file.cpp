/*
 * Saves and loads the user's parameters as a profile file, with one key table driving both
 * directions. Saving turns the controls' values into text and writes them key by key; loading
 * walks the same table and sets each control before it looks at the next key. That order matters,
 * because some keys fall back on what a control holds at that moment, which an earlier key may
 * just have changed. The variant for callers without a window runs the same load over a fresh
 * parameter set.
 */
#include "app/settings/parameters_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/settings/number_text.h"
#include "platform/ini/ini_file.h"

namespace vm {

namespace {

using enum TParameter;

enum class TKeyKind { Float, Integer, Boolean, Position };

// A parameter may have more than one row: STEEPNESS_SCAN_LENGTH is a float under Distortions and
// an integer under Repair, and the later Repair row decides the field's text after a load.
// DefaultFromControl is consulted for Integer rows only; Boolean and Position rows fall back on
// the control whatever it says.
struct TFileKey {
    const char* Section;
    const char* Key;
    TKeyKind Kind;
    TParameter Parameter;
    // On loading, an absent key keeps the control's current value instead
    // of taking the parameter's default.
    bool DefaultFromControl;
};

// The keys in the order they are written and loaded.
constexpr TFileKey kKeys[] = {
    {"Distortions", "CHECK_SAMPLE_DIFFERENCE", TKeyKind::Float, CHECK_SAMPLE_DIFFERENCE, false},
    {"Distortions", "FORWARD_CHECK_SAMPLE_COUNT", TKeyKind::Float, FORWARD_CHECK_SAMPLE_COUNT,
     false},
    {"Distortions", "FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE", TKeyKind::Float,
     FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE, false},
    {"Distortions", "CHECK_SAMPLE_DIFFERENCE_CONTINUE", TKeyKind::Float,
     CHECK_SAMPLE_DIFFERENCE_CONTINUE, false},
    {"Distortions", "MAX_SAMPLE_DIFFERENCE_LENGTH", TKeyKind::Float, MAX_SAMPLE_DIFFERENCE_LENGTH,
     false},
    {"Distortions", "STEEPNESS_SCAN_LENGTH", TKeyKind::Float, STEEPNESS_SCAN_LENGTH, false},
    {"Skips", "START_SAMPLE_MAXIMAL_VALUE", TKeyKind::Float, START_SAMPLE_MAXIMAL_VALUE, false},
    {"Skips", "MINIMAL_SILENCE_LENGTH", TKeyKind::Float, MINIMAL_SILENCE_LENGTH, false},
    {"Skips", "MAXIMAL_SILENCE_LENGTH", TKeyKind::Float, MAXIMAL_SILENCE_LENGTH, false},
    {"Skips", "NOT_SILENCE_LEVEL", TKeyKind::Float, NOT_SILENCE_LEVEL, false},
    {"Skips", "SILENCE_TRESHOLD", TKeyKind::Integer, SILENCE_TRESHOLD, false},
    {"Skips", "Cut out skips", TKeyKind::Boolean, CUT_OUT_SKIPS, true},
    {"Skips", "Reconstruct skipping part", TKeyKind::Boolean, RECONSTRUCT_SKIPPING_PART, true},
    {"Skips", "All channels at once", TKeyKind::Boolean, ALL_CHANNELS_AT_ONCE, true},
    {"Repair", "Waveform steepness scan length", TKeyKind::Integer, STEEPNESS_SCAN_LENGTH, true},
    {"Repair", "FFT modulation", TKeyKind::Position, FFT_MODULATION, true},
    {"Global", "Mode", TKeyKind::Position, MODE, true},
};

// False at the first key that could not be written.
bool WriteKeys(const IParameterControls& controls, ini::TIniFile& file,
               std::string_view decimalSeparator) {
    for (const TFileKey& key : kKeys) {
        std::string value;
        switch (key.Kind) {
            case TKeyKind::Float:
                // Parsing before writing means a text that is no number throws here and leaves
                // this key in the file untouched.
                value = FloatToText(ParseFloat(controls.Text(key.Parameter), decimalSeparator),
                                    decimalSeparator);
                break;
            case TKeyKind::Integer:
                // STEEPNESS_SCAN_LENGTH gets here after its float row, so a field holding 12.5 is
                // written under Distortions and then ends the save with a ConversionError.
                value = IntegerText(ParseInteger(controls.Text(key.Parameter)));
                break;
            case TKeyKind::Boolean:
                value = controls.Checked(key.Parameter) ? "1" : "0";
                break;
            case TKeyKind::Position:
                value = IntegerText(controls.Position(key.Parameter));
                break;
        }
        if (!file.WriteString(key.Section, key.Key, value)) return false;
    }
    return true;
}

}  // namespace

void SaveSettingsToFile(const std::string& fileName, const IParameterControls& controls,
                        std::string_view decimalSeparator) {
    ini::TIniFile file(fileName);
    if (!WriteKeys(controls, file, decimalSeparator))
        throw SettingsFileError("Unable to write to " + fileName);
}

std::string ParametersFileText(const IParameterControls& controls,
                               std::string_view decimalSeparator) {
    // Given no file name, the profile is built in memory and handed back through Bytes.
    ini::TIniFile file;
    WriteKeys(controls, file, decimalSeparator);
    return file.Bytes();
}

std::vector<std::string> LoadSettingsFromFile(const std::string& fileName,
                                              IParameterControls& controls,
                                              std::string_view decimalSeparator) {
    const ini::TIniFile file(fileName);
    // A missing file loads the defaults, but a file that is there and holds
    // no text was surely not meant: nothing is changed, and the user is told.
    if (!file.IsText())
        throw SettingsFileError("Unable to read " + fileName + ": it is not a text file.");
    std::vector<std::string> warnings;
    for (const TFileKey& key : kKeys) {
        const std::string raw = file.ReadString(key.Section, key.Key, "");
        auto fallBack = [&](const std::string& problem, const std::string& used) {
            warnings.push_back("[" + std::string(key.Section) + "] " + key.Key + ": " + problem +
                               "; using " + used);
        };
        // An integer value, or def when it is absent or does not convert.
        auto integer = [&](int32_t def) {
            // An absent key and an empty value look the same here, and neither gives a warning.
            if (raw.empty()) return def;
            if (const auto value = ini::ParseInteger(raw)) return *value;
            fallBack(NotAnIntegerMessage(raw), IntegerText(def));
            return def;
        };
        const TParameterInfo& info = Info(key.Parameter);
        switch (key.Kind) {
            case TKeyKind::Float: {
                double value = info.Default;
                try {
                    if (!raw.empty()) value = ParseFloat(raw, decimalSeparator);
                } catch (const ConversionError& error) {
                    // The failed parse never assigned value, so it still holds the default that
                    // the warning names.
                    fallBack(error.what(), FloatToText(value, decimalSeparator));
                }
                controls.SetText(key.Parameter, FloatToText(value, decimalSeparator));
                break;
            }
            case TKeyKind::Integer: {
                // The field's text as it stands is the default, so a whole
                // number written with a fraction stops the load here.
                const int32_t def = key.DefaultFromControl
                                        ? ParseInteger(controls.Text(key.Parameter))
                                        : static_cast<int32_t>(info.Default);
                // def is worked out before the file's value is looked at, so the Repair row needs
                // a whole number in the field even when its own key is present. If Distortions
                // gave 20 and Repair has no key, 20 is written back.
                controls.SetText(key.Parameter, IntegerText(integer(def)));
                break;
            }
            case TKeyKind::Boolean:
                // Any non-zero integer checks the control. The two skip fixing buttons clear each
                // other, so if the file sets both to 1, the later row, "Reconstruct skipping
                // part", wins.
                controls.SetChecked(key.Parameter, integer(controls.Checked(key.Parameter)) != 0);
                break;
            case TKeyKind::Position: {
                const int32_t current = controls.Position(key.Parameter);
                int32_t value = integer(current);
                // A page that does not exist would leave the window without
                // an active page; such a value counts as not converting.
                if (key.Parameter == MODE && (value < info.Minimum || value > info.Maximum)) {
                    fallBack("'" + raw + "' is not a page index", IntegerText(current));
                    value = current;
                }
                // A slider value beyond the ends is moved to the nearer one without a warning:
                // with a Maximum of 10, 15 becomes 10.
                controls.SetPosition(key.Parameter, std::clamp(value, info.Minimum, info.Maximum));
                break;
            }
        }
    }
    return warnings;
}

TParametersFile ReadParametersFile(const std::string& fileName, std::string_view decimalSeparator) {
    TParametersFile result{TParameterSet(std::string(decimalSeparator)), {}};
    std::error_code error;
    // Opening a temporary stream tests read permission, which the file type alone does not tell.
    // The error_code overload keeps a failed lookup from throwing.
    if (!std::filesystem::is_regular_file(fileName, error) || !std::ifstream(fileName))
        result.Warnings.push_back("'" + fileName +
                                  "' cannot be read; the parameters keep their defaults");
    // The load runs even after the warning above, and its exceptions pass on to the caller.
    std::vector<std::string> warnings =
        LoadSettingsFromFile(fileName, result.Parameters, decimalSeparator);
    result.Warnings.insert(result.Warnings.end(), warnings.begin(), warnings.end());
    return result;
}

}  // namespace vm
