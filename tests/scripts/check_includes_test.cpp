// scripts/check-includes on small trees made here, each with one include,
// and on the real tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// The tree is the script's one argument. Both paths are quoted, so blanks in them do not split the
// command.
vmtest::CommandResult CheckIncludes(const std::string& tree) {
    return vmtest::RunCommand(vmtest::ShellQuote(CHECK_INCLUDES) + " " + vmtest::ShellQuote(tree));
}

void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    vmtest::WriteFile(path.string(), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(CheckIncludes, RefusesQtOutsideTheWindowGraphonoInternalsInTheProgramAndUpwardIncludes) {
    // The first rows allow Qt under app/ui and tests/app/ui and nowhere else shown. The next let
    // the program include graphono.h but no other graphono header, whether written in quotes, in
    // angle brackets, relatively or by bare name. The last rows give graphono's parts an order:
    // spectrogram may include render, but render may not include spectrogram. An include with
    // blanks around the # counts; one behind // does not.
    const struct {
        const char* file;
        const char* line;
        bool allowed;
    } cases[] = {
        {"app/ui/main_window/main_window.cpp", "#include <QMainWindow>", true},
        {"app/ui/adapters/progress.h", "#include <QtWidgets/QApplication>", true},
        {"tests/app/ui/main_window_test.cpp", "#include <QtTest/QSignalSpy>", true},
        {"app/export/save.cpp", "#include <QString>", false},
        {"tests/app/export/save_test.cpp", "#include <QString>", false},
        {"app/batch/runner.cpp", "  #  include <QtCore/qstring.h>", false},
        {"graphono/render/picture.cpp", "#include <QtGui>", false},
        {"platform/draw/text.cpp", "#include <QImage>", false},
        {"app/ui/waveform_view/view.cpp", "#include \"graphono.h\"", true},
        {"app/export/save.cpp", "#include \"graphono/api/include/graphono.h\"", true},
        {"app/export/save.cpp", "#include \"platform/ini/ini_file.h\"", true},
        {"app/export/save.cpp", "#include \"vorimend_audio.h\"", true},
        {"app/export/save.cpp", "// #include \"graphono/render/picture.h\"", true},
        {"app/export/save.cpp", "#include \"graphono/render/picture.h\"", false},
        {"app/ui/waveform_view/view.cpp", "#include <graphono/automation/tgraphono.h>", false},
        {"app/export/save.cpp", "#include \"../../graphono/render/picture.h\"", false},
        {"app/export/save.cpp", "#include \"picture.h\"", false},
        {"graphono/automation/tgraphono.cpp", "#include \"graphono/render/picture.h\"", true},
        {"graphono/api/exports.cpp", "#include \"graphono/automation/tgraphono.h\"", true},
        {"graphono/spectrogram/picture.cpp", "#include \"graphono/render/picture.h\"", true},
        {"graphono/source/name.cpp", "#include \"graphono/api/include/graphono.h\"", true},
        {"graphono/automation/tgraphono.cpp", "#include \"graphono/api/request.h\"", false},
        {"graphono/render/png_writer.cpp", "#include \"graphono/automation/tgraphono.h\"", false},
        {"graphono/render/picture.cpp", "#include \"graphono/spectrogram/color.h\"", false},
        {"graphono/source/name.cpp", "#include \"../analysis/reader.h\"", false},
        {"graphono/properties/table.h", "#include \"graphono/source/name.h\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        vmtest::TempDir tree;
        // These two headers are in every tree, so the row with the bare "picture.h" has a file to
        // refer to. Others, such as platform/ini/ini_file.h, do not exist here and must be judged
        // by their path alone.
        Put(tree.path() / "graphono/render/picture.h", "#pragma once\n");
        Put(tree.path() / "graphono/api/include/graphono.h", "#pragma once\n");
        Put(tree.path() / c.file, std::string(c.line) + "\nint x;\n");
        const vmtest::CommandResult run = CheckIncludes(tree.path().string());
        // A refusal must be exactly 1, so a script that is not found, for which a shell gives 127,
        // does not pass for one.
        EXPECT_EQ(run.status, c.allowed ? 0 : 1) << run.err;
        if (!c.allowed) {
            EXPECT_NE(run.err.find(std::string(c.file) + ":1:"), std::string::npos);
        }
    }
}

// Runs on the program's own sources, so a forbidden include added anywhere the script looks fails
// here, with the script's messages printed.
TEST(CheckIncludes, TheRealTreeKeepsTheRules) {
    const vmtest::CommandResult run = CheckIncludes(SOURCE_TREE);
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
