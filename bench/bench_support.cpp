/*
 * Makes ffmpeg fixtures once and reports the median time of repeated work, run either in this
 * process or in a freshly forked child per run. Shell commands go through Run, which throws on
 * failure, so a broken encode or timed command stops the benchmark instead of passing as a fast
 * run. A child sends its seconds back through a pipe, while its peak memory comes from the kernel
 * when it is reaped.
 */
#include "bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vmbench {

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value; an even count gives the upper middle, so four values yield index
    // 2, not a mean.
    return v[v.size() / 2];
}

}  // namespace

std::string FixtureFolder() {
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    // Two levels up from the program: /w/build/bench/x gives /w/build/bench-fixtures.
    auto folder = exe.parent_path().parent_path() / "bench-fixtures";
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string MusicInput(int minutes) {
    const std::string source =
        "aevalsrc=exprs='0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.3*t))+0.2*sin(2*PI*331*t+sin(t))"
        "+0.05*(random(0)-0.5)|0.3*sin(2*PI*277*t)+0.2*sin(2*PI*440*t)*(0.5+0.5*sin(t))"
        "+0.05*(random(1)-0.5)':s=44100:d=" +
        std::to_string(minutes * 60);
    return "-f lavfi -i " + ShellQuote(source);
}

std::string MusicFixturePath(int minutes, const std::string& extension) {
    return FixtureFolder() + "/music-" + std::to_string(minutes) + "min." + extension;
}

void MakeOnce(const std::string& path, const std::string& input, const std::string& codec) {
    if (std::filesystem::exists(path)) return;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    // The extension is repeated at the end (a.mp3.part.mp3) because ffmpeg picks the container
    // from it.
    const std::string part = path + ".part" + std::filesystem::path(path).extension().string();
    Run("ffmpeg -nostdin -v error -y " + input + " " + codec + " " + ShellQuote(part) + " && mv " +
        ShellQuote(part) + " " + ShellQuote(path));
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

double MedianSeconds(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = Now();
        work();
        times.push_back(Now() - start);
    }
    return Median(times);
}

double MedianSeconds(const std::string& command, int runs) {
    return MedianSeconds([&] { Run(command); }, runs);
}

ChildRun MedianInChild(const std::function<void()>& work, int runs) {
    return MedianInChild([] {}, work, runs);
}

ChildRun MedianInChild(const std::function<void()>& prepare, const std::function<void()>& work,
                       int runs) {
    std::vector<double> times;
    double peak = 0;
    for (int i = 0; i < runs; ++i) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            prepare();
            double start = Now();
            work();
            double seconds = Now() - start;
            ssize_t written = write(fds[1], &seconds, sizeof seconds);
            // _exit skips flushing stdio buffers copied from the parent, which would print their
            // text twice.
            _exit(written == sizeof seconds ? 0 : 1);
        }
        // Without this the read below would never see end of file if the child died before
        // writing.
        close(fds[1]);
        double seconds = -1;
        ssize_t got = read(fds[0], &seconds, sizeof seconds);
        close(fds[0]);
        int status = 0;
        rusage usage{};
        // Usage of this one child, including what prepare used; Linux gives ru_maxrss in KiB, so
        // 2048 becomes 2 MiB.
        wait4(pid, &status, 0, &usage);
        if (got != sizeof seconds || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("benchmark child failed");
        times.push_back(seconds);
        peak = std::max(peak, double(usage.ru_maxrss) / 1024.0);
    }
    return ChildRun{Median(times), peak};
}

}  // namespace vmbench
