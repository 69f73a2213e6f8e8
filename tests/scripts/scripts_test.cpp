// The entry-point scripts as a new user meets them: the package check of
// scripts/setup against stand-in dpkg-query and apt-get commands, and
// scripts/run saying which step failed instead of ending in silence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using vmtest::ShellQuote;

// Answers like dpkg-query: "installed" for the names in $STUB_INSTALLED,
// "not-installed" for those in $STUB_KNOWN, and for any other name the
// failure of a package this system has never heard of.
constexpr const char* kDpkgQuery = R"(#!/bin/sh
for name; do :; done
case " $STUB_INSTALLED " in *" $name "*) printf installed; exit 0 ;; esac
case " $STUB_KNOWN " in *" $name "*) printf not-installed; exit 0 ;; esac
echo "dpkg-query: no packages found matching $name" >&2
exit 1
)";
// Records what it was asked to do; fails when $STUB_APT_FAILS is set.
constexpr const char* kAptGet = R"(#!/bin/sh
echo "apt-get $*" >> "$STUB_LOG"
[ -z "$STUB_APT_FAILS" ]
)";
constexpr const char* kSudo = "#!/bin/sh\nexec \"$@\"\n";
// Configures (an empty build.ninja where -B points) unless told to fail;
// building fails when $STUB_BUILD_FAILS is set. Says nothing either way.
constexpr const char* kCmake = R"(#!/bin/sh
[ -z "$STUB_CONFIGURE_FAILS" ] || exit 1
case " $* " in *" --build "*) [ -z "$STUB_BUILD_FAILS" ]; exit ;; esac
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2" && : > "$2/build.ninja"; fi
  shift
done
)";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

class Scripts : public testing::Test {
  protected:
    Scripts() {
        fs::create_directories(dir.file("stubs"));
        Stub("dpkg-query", kDpkgQuery);
        Stub("apt-get", kAptGet);
        Stub("sudo", kSudo);
        Stub("cmake", kCmake);
    }

    void Stub(const std::string& name, const char* text) const {
        const std::string path = dir.file("stubs/" + name);
        vmtest::WriteFile(path, std::vector<uint8_t>(text, text + std::strlen(text)));
        chmod(path.c_str(), 0755);
    }

    // Runs `command` with the stand-ins first on PATH and `environment`
    // (NAME=value words) set.
    vmtest::CommandResult Run(const std::string& command,
                              const std::string& environment = "") const {
        return vmtest::RunCommand("env PATH=" + ShellQuote(dir.file("stubs")) + ":\"$PATH\" " +
                                  "STUB_LOG=" + ShellQuote(Log()) + " " + environment + " " +
                                  command);
    }

    // What setup installs, as a fresh machine lacks them all.
    std::vector<std::string> AllPackages() const {
        return Lines(Run(ShellQuote(std::string(SCRIPTS_DIR) + "/setup") + " --check-only").out);
    }

    std::string Log() const { return dir.file("apt-get.log"); }
    std::string Logged() const {
        if (!fs::exists(Log())) return "";
        const auto bytes = vmtest::ReadFile(Log());
        return std::string(bytes.begin(), bytes.end());
    }

    vmtest::TempDir dir;
};

TEST_F(Scripts, SetupInstallsExactlyWhatIsMissing) {
    const std::string setup = ShellQuote(std::string(SCRIPTS_DIR) + "/setup");
    // A fresh machine: dpkg-query has heard of none of them.
    const std::vector<std::string> all = AllPackages();
    ASSERT_GT(all.size(), 10u);
    for (const char* needed : {"cmake", "libsndfile1-dev", "libfreeimage3", "libgtest-dev"})
        EXPECT_NE(std::find(all.begin(), all.end(), needed), all.end()) << needed;

    std::vector<std::string> even, odd;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 ? odd : even).push_back(all[i]);
    const std::vector<std::string> allButLast(all.begin(), all.end() - 1);
    struct Case {
        const char* what;
        std::string installed, known;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"never heard of any", "", "", all},
        {"nothing installed", "", Joined(all), all},
        {"some installed", Joined(even), Joined(odd), odd},
        {"all installed", Joined(all), "", {}},
        {"one unknown to the system", Joined(allButLast), "", {all.back()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string environment =
            "STUB_INSTALLED=" + ShellQuote(c.installed) + " STUB_KNOWN=" + ShellQuote(c.known);
        const auto check = Run(setup + " --check-only", environment);
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(Lines(check.out), c.missing);
        EXPECT_EQ(check.err, "");

        fs::remove(Log());
        const auto install = Run(setup + " --packages-only", environment);
        EXPECT_EQ(install.status, 0) << install.err;
        if (c.missing.empty()) {
            EXPECT_EQ(Logged(), "");
            continue;
        }
        EXPECT_EQ(Logged(), "apt-get update -qq\napt-get install -y -qq --no-install-recommends " +
                                Joined(c.missing) + "\n");
        EXPECT_NE(install.out.find("installing " + std::to_string(c.missing.size()) +
                                   " missing packages: " + Joined(c.missing)),
                  std::string::npos)
            << install.out;
    }

    // apt-get failing is said, with the step.
    const auto failed = Run(setup + " --packages-only", "STUB_APT_FAILS=1");
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("scripts/setup: failed while updating the package lists"),
              std::string::npos)
        << failed.err;
}

TEST_F(Scripts, RunSaysWhichStepFailedOnACleanCopy) {
    // A clean copy: the scripts and nothing built; every package installed.
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree);
    fs::copy(SCRIPTS_DIR, tree / "scripts");
    const std::string run = ShellQuote((tree / "scripts/run").string());
    const std::string installed = "STUB_INSTALLED=" + ShellQuote(Joined(AllPackages()));
    struct Case {
        const char* what;
        std::string environment;
        const char* says;
    };
    const Case cases[] = {
        {"configuring", "STUB_CONFIGURE_FAILS=1", "scripts/setup: failed while configuring"},
        {"building", "STUB_BUILD_FAILS=1", "scripts/run: failed while building"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tree / "build");
        const auto r = Run(run + " vorimend --help", installed + " " + c.environment);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(Scripts, RunWithoutArgumentsListsThePrograms) {
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree);
    fs::copy(SCRIPTS_DIR, tree / "scripts");
    const std::string run = ShellQuote((tree / "scripts/run").string());
    const auto before = Run(run);
    EXPECT_EQ(before.status, 0);
    EXPECT_NE(before.out.find("none built yet"), std::string::npos) << before.out;

    fs::create_directories(tree / "build/main/bin");
    for (const char* name :
         {"vorimend", "graphono", "audio_tests", "bench_save", "libvm_test_decoder.so"}) {
        const std::string path = (tree / "build/main/bin" / name).string();
        vmtest::WriteFile(path, {'#', '!'});
        chmod(path.c_str(), 0755);
    }
    const auto after = Run(run);
    EXPECT_EQ(after.status, 0);
    EXPECT_NE(after.out.find("programs: graphono vorimend \n"), std::string::npos) << after.out;
}

}  // namespace
