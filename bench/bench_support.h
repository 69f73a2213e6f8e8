// Helpers shared by the whole-process benchmarks: fixtures cached between
// runs, wall-clock timing of commands, and peak memory of work run in a
// child process.
#pragma once

#include <functional>
#include <string>

namespace vmbench {

// The folder where generated fixtures are kept between runs.
std::string FixtureFolder();

// A music-like test signal of that many minutes: two voices with slow
// modulation and a little noise, stereo at 44.1 kHz, as ffmpeg input
// arguments. Enough variety for encoders and decoders to work as on music.
std::string MusicInput(int minutes);

// fixture folder/music-<minutes>min.<extension>
std::string MusicFixturePath(int minutes, const std::string& extension);

// Makes `path` with an ffmpeg command (input arguments, then codec
// arguments) unless it exists already; writes through a temporary name so
// that an interrupted run leaves no half-written fixture behind.
void MakeOnce(const std::string& path, const std::string& input, const std::string& codec);

// Runs a shell command; throws when it fails.
void Run(const std::string& command);

// The median wall-clock seconds of `runs` runs of work in this process.
double MedianSeconds(const std::function<void()>& work, int runs);
// The median wall-clock seconds of `runs` runs of a shell command.
double MedianSeconds(const std::string& command, int runs);

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;  // the child's peak resident memory
};
// Runs `work` in a forked child (so its peak memory is its own) and returns
// the median time of `runs` runs and the largest peak.
ChildRun MedianInChild(const std::function<void()>& work, int runs);
// The same, each child first running `prepare`, untimed.
ChildRun MedianInChild(const std::function<void()>& prepare, const std::function<void()>& work,
                       int runs);

std::string ShellQuote(const std::string& s);

}  // namespace vmbench
