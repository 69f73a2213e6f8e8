// Parameters files written and read back through real files: the keys and
// their order, the load rules, the other separator, and the failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings/number_text.h"
#include "app/settings/parameters_file.h"
#include "fixtures.h"

namespace {

using enum vm::TParameter;

// The exact text a default set produces. Check boxes are stored as 0 or 1, and the scan length
// appears twice: as STEEPNESS_SCAN_LENGTH and again under [Repair]. SENSITIVITY and
// CALIBRATION_TARGET_COUNT have no key, which the round-trip test has to allow for.
const char* const kDefaultFile =
    "[Distortions]\n"
    "CHECK_SAMPLE_DIFFERENCE=0.05\n"
    "FORWARD_CHECK_SAMPLE_COUNT=5\n"
    "FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE=0.5\n"
    "CHECK_SAMPLE_DIFFERENCE_CONTINUE=0.05\n"
    "MAX_SAMPLE_DIFFERENCE_LENGTH=100\n"
    "STEEPNESS_SCAN_LENGTH=200\n"
    "[Skips]\n"
    "START_SAMPLE_MAXIMAL_VALUE=0.025\n"
    "MINIMAL_SILENCE_LENGTH=1000\n"
    "MAXIMAL_SILENCE_LENGTH=2000\n"
    "NOT_SILENCE_LEVEL=0.004\n"
    "SILENCE_TRESHOLD=30\n"
    "Cut out skips=1\n"
    "Reconstruct skipping part=0\n"
    "All channels at once=0\n"
    "[Repair]\n"
    "Waveform steepness scan length=200\n"
    "FFT modulation=80\n"
    "[Global]\n"
    "Mode=0\n";

// Built from the byte range, so carriage returns and zero bytes stay visible to the comparisons.
std::string ReadText(const std::string& path) {
    const auto bytes = vmtest::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    vmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every parameter's value, for comparing two sets as a whole.
std::vector<std::string> State(const vm::TParameterSet& set) {
    std::vector<std::string> state;
    // Walks the parameter table, so a parameter added there is compared without a change here.
    for (const vm::TParameterInfo& info : vm::Parameters()) {
        // The accessor has to fit the kind of control: asking for another kind's value throws
        // std::invalid_argument. The default branch covers the kinds that are checked or
        // unchecked.
        switch (info.Control) {
            case vm::TControlKind::Field:
                state.push_back(info.Name + std::string("=") + set.Text(info.Id));
                break;
            case vm::TControlKind::Slider:
            case vm::TControlKind::PageControl:
                state.push_back(info.Name + std::string("=") +
                                std::to_string(set.Position(info.Id)));
                break;
            default:
                state.push_back(info.Name + std::string("=") + (set.Checked(info.Id) ? "1" : "0"));
        }
    }
    return state;
}

// A plain string comparison, so a moved key, a renamed key or a differently written number fails
// it.
TEST(ParametersFile, DefaultsInKeyOrder) {
    EXPECT_EQ(vm::ParametersFileText(vm::TParameterSet(), "."), kDefaultFile);
}

// Saves into a file that already has content, loads it into a second set and compares the two as a
// whole, once for each separator.
TEST(ParametersFile, SaveThenLoadLeavesEveryParameterAsItWas) {
    for (const std::string separator : {".", ","}) {
        SCOPED_TRACE(separator);
        vmtest::TempDir dir;
        const std::string path = dir.file("my parameters.vmpr");
        // Someone else's content in the file stays.
        WriteText(path, "; notes\r\n[Other]\r\nkeep=me\r\n[skips]\r\nextra=1\r\n");

        // The set and the file functions get the same separator; the number texts in the fields
        // must follow it too, hence the FloatToText calls below.
        vm::TParameterSet saved(separator);
        saved.SetText(CHECK_SAMPLE_DIFFERENCE, vm::FloatToText(0.0575, separator));
        saved.SetText(FORWARD_CHECK_SAMPLE_COUNT, "7");
        // Small enough to be written with an exponent, so the file's number reader is tried on
        // that form as well.
        saved.SetText(NOT_SILENCE_LEVEL, vm::FloatToText(1.5e-7, separator));
        saved.SetText(STEEPNESS_SCAN_LENGTH, "330");
        saved.SetText(SILENCE_TRESHOLD, "-4");
        // Also clears CUT_OUT_SKIPS, so both keys in the file differ from their defaults.
        saved.SetChecked(RECONSTRUCT_SKIPPING_PART, true);
        saved.SetChecked(ALL_CHANNELS_AT_ONCE, true);
        saved.SetPosition(FFT_MODULATION, 135);
        saved.SetPosition(MODE, 1);
        // Moving this slider from 100 also rewrites CHECK_SAMPLE_DIFFERENCE and
        // FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE. Its place after the SetText calls therefore decides
        // what those two fields hold when they are saved.
        saved.SetPosition(SENSITIVITY, 70);
        saved.SetText(CALIBRATION_TARGET_COUNT, "25");
        vm::SaveSettingsToFile(path, saved, separator);

        vm::TParameterSet loaded(separator);
        // The file does not carry these two values, so they are set by hand; otherwise the
        // comparison of the whole states would fail. The two fields the slider changes are then
        // read from the file.
        loaded.SetPosition(SENSITIVITY, 70);
        loaded.SetText(CALIBRATION_TARGET_COUNT, "25");
        EXPECT_TRUE(vm::LoadSettingsFromFile(path, loaded, separator).empty());
        EXPECT_EQ(State(loaded), State(saved));

        // A set that was not prepared keeps its default sensitivity and target count after the
        // load, which shows that the file has no say in them.
        const vm::TParameterSet untouched(separator);
        vm::TParameterSet other(separator);
        vm::LoadSettingsFromFile(path, other, separator);
        EXPECT_EQ(other.Position(SENSITIVITY), untouched.Position(SENSITIVITY));
        EXPECT_EQ(other.Text(CALIBRATION_TARGET_COUNT), untouched.Text(CALIBRATION_TARGET_COUNT));

        const std::string text = ReadText(path);
        // rfind with position 0 can match only at the start, so the old content must still be
        // there as an unchanged prefix.
        EXPECT_EQ(text.rfind("; notes\r\n[Other]\r\nkeep=me\r\n[skips]\r\nextra=1\r\n", 0), 0u)
            << text;
        // The file came with CRLF line ends, and the added lines use them too.
        EXPECT_NE(text.find("NOT_SILENCE_LEVEL=1" + separator + "5E-7\r\n"), std::string::npos);
    }
}

// A set that works with commas reads a file written with points. Numbers with a point fail one by
// one, each falling back to its default with a warning, and the load goes on.
TEST(ParametersFile, TheOtherSeparatorFallsBackToDefaults) {
    vmtest::TempDir dir;
    const std::string path = dir.file("point.vmpr");
    vm::TParameterSet written;
    written.SetText(CHECK_SAMPLE_DIFFERENCE, "0.06");
    written.SetText(MINIMAL_SILENCE_LENGTH, "1500");
    vm::SaveSettingsToFile(path, written, ".");

    vm::TParameterSet loaded(",");
    // Neither the default nor the file's value, so the check below can tell a fallback from a
    // field that was left alone.
    loaded.SetText(CHECK_SAMPLE_DIFFERENCE, "9");
    const std::vector<std::string> warnings = vm::LoadSettingsFromFile(path, loaded, ",");
    EXPECT_EQ(loaded.Text(CHECK_SAMPLE_DIFFERENCE), "0,05");  // the default, not the old "9"
    EXPECT_EQ(loaded.Text(MINIMAL_SILENCE_LENGTH), "1500");   // whole numbers read either way
    EXPECT_EQ(loaded.Text(NOT_SILENCE_LEVEL), "0,004");
    // One entry for each fractional number, in the order of the keys. An entry names the section
    // and key, repeats the reader's message and ends with the default in the set's own notation.
    const std::vector<std::string> expected = {
        "[Distortions] CHECK_SAMPLE_DIFFERENCE: '0.06' is not a valid floating point value; "
        "using 0,05",
        "[Distortions] FORWARD_CHECK_SAMPLE_SUM_DIFFERENCE: '0.5' is not a valid floating point "
        "value; using 0,5",
        "[Distortions] CHECK_SAMPLE_DIFFERENCE_CONTINUE: '0.05' is not a valid floating point "
        "value; using 0,05",
        "[Skips] START_SAMPLE_MAXIMAL_VALUE: '0.025' is not a valid floating point value; using "
        "0,025",
        "[Skips] NOT_SILENCE_LEVEL: '0.004' is not a valid floating point value; using 0,004",
    };
    EXPECT_EQ(warnings, expected);
}

// Every case loads a small file into a default set, where CUT_OUT_SKIPS starts checked, and then
// looks up selected entries of the state.
TEST(ParametersFile, LoadRules) {
    // An empty value takes the default silently: in "empty and unconvertible values" the two
    // warnings come from 1,5 and x, not from the empty SILENCE_TRESHOLD. The same case shows that
    // quotes around a value are removed. For booleans 0x10 is 16, and a number other than zero
    // counts as checked. A slider value out of range is clamped without a warning, but a page out
    // of range gives one.
    const struct {
        const char* name;
        const char* file;
        std::vector<std::string> expected;  // entries of State() after the load
        size_t warnings;
    } cases[] = {
        {"reconstruction alone enables all channels",
         "[Skips]\nReconstruct skipping part=1\n",
         {"CUT_OUT_SKIPS=0", "RECONSTRUCT_SKIPPING_PART=1"},
         0},
        {"both modes: the later one wins",
         "[skips]\ncut out skips=1\nRECONSTRUCT SKIPPING PART=1\n",
         {"CUT_OUT_SKIPS=0", "RECONSTRUCT_SKIPPING_PART=1"},
         0},
        {"a 0 unchecks without checking the other",
         "[Skips]\nCut out skips=0\n",
         {"CUT_OUT_SKIPS=0", "RECONSTRUCT_SKIPPING_PART=0"},
         0},
        {"Booleans are integers",
         "[Skips]\nAll channels at once=0x10\n",
         {"ALL_CHANNELS_AT_ONCE=1"},
         0},
        {"FFT modulation clamped above",
         "[Repair]\nFFT modulation=400\n",
         {"FFT_MODULATION=150"},
         0},
        {"FFT modulation clamped below", "[Repair]\nFFT modulation=-5\n", {"FFT_MODULATION=0"}, 0},
        {"FFT modulation in hexadecimal",
         "[Repair]\nFFT modulation=0x20\n",
         {"FFT_MODULATION=32"},
         0},
        {"Mode 1 selects the skip page", "[Global]\nMode=1\n", {"MODE=1"}, 0},
        {"a page that does not exist", "[Global]\nMode=5\n", {"MODE=0"}, 1},
        {"the Repair key wins",
         "[Distortions]\nSTEEPNESS_SCAN_LENGTH=300\n[Repair]\nWaveform steepness scan length=250\n",
         {"STEEPNESS_SCAN_LENGTH=250"},
         0},
        {"the Distortions key alone",
         "[Distortions]\nSTEEPNESS_SCAN_LENGTH=300\n",
         {"STEEPNESS_SCAN_LENGTH=300"},
         0},
        {"empty and unconvertible values",
         "[Skips]\nSILENCE_TRESHOLD=\nNOT_SILENCE_LEVEL=1,5\n"
         "MAXIMAL_SILENCE_LENGTH=\"3000\"\n[Global]\nMode=x\n",
         {"SILENCE_TRESHOLD=30", "NOT_SILENCE_LEVEL=0.004", "MAXIMAL_SILENCE_LENGTH=3000"},
         2},
        {"huge numbers",
         "[Skips]\nSILENCE_TRESHOLD=99999999999999999999\nNOT_SILENCE_LEVEL=1E999\n",
         {"SILENCE_TRESHOLD=30", "NOT_SILENCE_LEVEL=0.004"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempDir dir;
        const std::string path = dir.file("rules.vmpr");
        WriteText(path, c.file);
        // A new set for each case, so nothing loaded earlier can satisfy a later expectation.
        vm::TParameterSet set;
        EXPECT_EQ(vm::LoadSettingsFromFile(path, set, ".").size(), c.warnings);
        const std::vector<std::string> state = State(set);
        for (const std::string& entry : c.expected)
            EXPECT_NE(std::find(state.begin(), state.end(), entry), state.end()) << entry;
        // The box is enabled exactly when reconstruction is checked, whatever its own state: after
        // the 0x10 case it is checked but disabled.
        EXPECT_EQ(set.AllChannelsAtOnceEnabled(), set.Checked(RECONSTRUCT_SKIPPING_PART));
    }
}

// The fraction is accepted as the field's text under [Distortions] and fails only when [Repair] is
// reached, where the scan length must be an integer. The readable 100 stored there does not help,
// as the message about 200.5 shows.
TEST(ParametersFile, AFractionalScanLengthStopsTheLoad) {
    vmtest::TempDir dir;
    const std::string path = dir.file("fraction.vmpr");
    WriteText(path,
              "[Distortions]\nSTEEPNESS_SCAN_LENGTH=200.5\n[Skips]\nSILENCE_TRESHOLD=12\n"
              "Reconstruct skipping part=1\n[Repair]\nWaveform steepness scan length=100\n"
              "FFT modulation=10\n[Global]\nMode=1\n");
    vm::TParameterSet set;
    try {
        vm::LoadSettingsFromFile(path, set, ".");
        ADD_FAILURE() << "loaded";
    } catch (const vm::ConversionError& error) {
        EXPECT_STREQ(error.what(), "'200.5' is not a valid integer value");
    }
    // Nothing is rolled back: what was read before the failure stays in the set, while the later
    // slider and page keep their old values.
    EXPECT_EQ(set.Text(STEEPNESS_SCAN_LENGTH), "200.5");
    EXPECT_EQ(set.Text(SILENCE_TRESHOLD), "12");
    EXPECT_TRUE(set.Checked(RECONSTRUCT_SKIPPING_PART));
    EXPECT_EQ(set.Position(FFT_MODULATION), 80);  // not read
    EXPECT_EQ(set.Position(MODE), 0);
}

// A missing file is no error for this function and gives no warning. The number fields take their
// defaults, as for absent keys, while sliders, page and radio buttons keep what they had.
TEST(ParametersFile, AMissingFileResetsTheNumbersOnly) {
    vmtest::TempDir dir;
    vm::TParameterSet set;
    set.SetText(CHECK_SAMPLE_DIFFERENCE, "0.3");
    // Not a number, so the reset cannot depend on the old text being convertible.
    set.SetText(SILENCE_TRESHOLD, "x");
    set.SetPosition(FFT_MODULATION, 12);
    set.SetPosition(MODE, 1);
    set.SetChecked(RECONSTRUCT_SKIPPING_PART, true);
    EXPECT_TRUE(vm::LoadSettingsFromFile(dir.file("none.vmpr"), set, ".").empty());
    EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.05");
    EXPECT_EQ(set.Text(SILENCE_TRESHOLD), "30");
    EXPECT_EQ(set.Position(FFT_MODULATION), 12);
    EXPECT_EQ(set.Position(MODE), 1);
    EXPECT_TRUE(set.Checked(RECONSTRUCT_SKIPPING_PART));
}

// A file saved as UTF-16 by another editor, with or without a mark, loads
// like the UTF-8 one.
TEST(ParametersFile, LoadsEveryUnicodeEncoding) {
    using namespace std::string_literals;
    // Pure ASCII, so one char is one UTF-16 unit. Both values differ from the defaults 0.05 and 0;
    // a file that was misread as having no known keys would not pass.
    const std::string text =
        "[Distortions]\r\nCHECK_SAMPLE_DIFFERENCE=0.125\r\n"
        "[Global]\r\nMode=1\r\n";
    // Pairs each character with a zero byte, in front for big-endian and behind for little-endian:
    // "[" becomes 00 5B or 5B 00. The mark is put in front as given.
    const auto utf16 = [&](bool bigEndian, const std::string& bom) {
        std::string bytes = bom;
        // The s suffix is needed: a plain "\0" literal would be taken as an empty C string and the
        // zero byte would be lost.
        for (char c : text) bytes += bigEndian ? "\0"s + c : std::string(1, c) + "\0"s;
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", text},
        {"UTF-16LE", utf16(false, "\xFF\xFE")},
        {"UTF-16LE without BOM", utf16(false, "")},
        {"UTF-16BE", utf16(true, "\xFE\xFF")},
        {"UTF-16BE without BOM", utf16(true, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempDir dir;
        const std::string path = dir.file("p.vmpr");
        vmtest::WriteFile(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        vm::TParameterSet set;
        EXPECT_TRUE(vm::LoadSettingsFromFile(path, set, ".").empty());
        EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.125");
        EXPECT_EQ(set.Position(MODE), 1);
    }
}

// What holds no text is refused before anything changes, and saving into it
// would destroy it, so that is refused too.
TEST(ParametersFile, AFileThatIsNoTextIsRefused) {
    using namespace std::string_literals;
    // The last case is a valid parameters text apart from one zero byte at its end, and that is
    // enough for a refusal. The s suffix keeps the zero bytes that a C string would stop at.
    const std::string cases[] = {
        "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s,
        std::string(100, '\0'),
        "[Distortions]\nCHECK_SAMPLE_DIFFERENCE=0.125\n\0"s,
    };
    for (const std::string& bytes : cases) {
        // PrintToString escapes the bytes, as they include zeros and unprintable ones.
        SCOPED_TRACE(testing::PrintToString(bytes));
        vmtest::TempDir dir;
        const std::string path = dir.file("p.vmpr");
        vmtest::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        vm::TParameterSet set;
        // Differs from the default and from the 0.125 in the last case, so both a reset and a
        // partial load would be noticed.
        set.SetText(CHECK_SAMPLE_DIFFERENCE, "0.3");
        try {
            vm::LoadSettingsFromFile(path, set, ".");
            ADD_FAILURE() << "loaded";
        } catch (const vm::SettingsFileError& error) {
            EXPECT_EQ(error.what(), "Unable to read " + path + ": it is not a text file.");
        }
        EXPECT_EQ(set.Text(CHECK_SAMPLE_DIFFERENCE), "0.3");
        // The save has to look at the existing content before it writes, and the comparison below
        // checks that not one byte changed.
        EXPECT_THROW(vm::SaveSettingsToFile(path, set, "."), vm::SettingsFileError);
        EXPECT_EQ(vmtest::ReadFile(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

// Covers two kinds of failure: a path that cannot be written gives SettingsFileError, and a field
// that cannot be converted gives ConversionError after part of the file was written.
TEST(ParametersFile, SaveFailures) {
    vmtest::TempDir dir;
    const std::string blocker = dir.file("plain file");
    WriteText(blocker, "x");
    // The first path needs a folder where a regular file stands; the second is itself a folder.
    // Both give the same message.
    for (const std::string& path : {blocker + "/p.vmpr", dir.path().string()}) {
        SCOPED_TRACE(path);
        try {
            vm::SaveSettingsToFile(path, vm::TParameterSet(), ".");
            ADD_FAILURE() << "saved";
        } catch (const vm::SettingsFileError& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + path);
        }
    }

    // A field that does not convert stops the save at its key; the keys
    // before it are in the file.
    const std::string path = dir.file("partial.vmpr");
    // START_SAMPLE_MAXIMAL_VALUE is the first key of [Skips], so the failure falls exactly between
    // two sections.
    vm::TParameterSet set;
    set.SetText(START_SAMPLE_MAXIMAL_VALUE, "0,5");
    EXPECT_THROW(vm::SaveSettingsToFile(path, set, "."), vm::ConversionError);
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("STEEPNESS_SCAN_LENGTH=200\n"), std::string::npos);
    // The section header is not written ahead of its first key, so it is missing too.
    EXPECT_EQ(text.find("[Skips]"), std::string::npos);
}

// Unlike LoadSettingsFromFile, this function returns a new set together with its warnings, and it
// does warn about a missing file.
TEST(ReadParametersFile, WarnsForEveryFallBack) {
    vmtest::TempDir dir;
    const vm::TParametersFile missing = vm::ReadParametersFile(dir.file("gone.vmpr"), ".");
    // ASSERT, because the next line indexes the first warning and must not run on an empty list.
    ASSERT_EQ(missing.Warnings.size(), 1u);
    EXPECT_NE(missing.Warnings[0].find("gone.vmpr"), std::string::npos);

    const std::string path = dir.file("mixed.vmpr");
    WriteText(path,
              "[Skips]\nMINIMAL_SILENCE_LENGTH=12,5\nSILENCE_TRESHOLD=40\n"
              "Cut out skips=yes\n[Repair]\nFFT modulation=9.5\n");
    const vm::TParametersFile read = vm::ReadParametersFile(path, ".");
    // The wording shows which reader a key goes through: MINIMAL_SILENCE_LENGTH is read as a
    // floating point number although its default is whole, whereas check boxes and the slider are
    // read as integers.
    const std::vector<std::string> expected = {
        "[Skips] MINIMAL_SILENCE_LENGTH: '12,5' is not a valid floating point value; using 1000",
        "[Skips] Cut out skips: 'yes' is not a valid integer value; using 1",
        "[Repair] FFT modulation: '9.5' is not a valid integer value; using 80",
    };
    EXPECT_EQ(read.Warnings, expected);
    // The valid key between the bad ones is still applied.
    EXPECT_EQ(read.Parameters.Text(SILENCE_TRESHOLD), "40");
}

}  // namespace
