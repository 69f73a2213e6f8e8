/*
 * Searches a file's channels for damaged stretches and rebuilds them in place. Scan finds clip
 * levels, then stretches part by part, then click tails, and gives findings per channel; FoundText
 * and ListFindings present them, and Repair consumes them. Repair solves neighbouring short
 * stretches as groups, rebuilds groups with clipping a second time from an estimate of the whole
 * channel, and passes long or failed stretches to FixDistortion. Parallel steps write only to
 * their own element and leave the samples alone; results are merged or written back between those
 * steps.
 */
#include "app/predictive/predictive_repair.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <span>

#include "app/predictive/detector.h"
#include "app/predictive/interpolation.h"
#include "app/predictive/parallel.h"
#include "app/repair/reconstruction.h"

namespace vm::predictive {

namespace {

// Channels are searched in parts of this many samples: enough for the
// search's look around each part to cost little.
constexpr int64_t PartLength = 1 << 18;

std::span<const float> Samples(const TVorimendStream& stream) {
    return {stream.SampleData, size_t(stream.SampleCount())};
}

// Stretches nearer each other than the model's reach share prediction
// errors and are solved together, up to a size a solve handles quickly.
std::vector<std::span<const Stretch>> Groups(const std::vector<Stretch>& stretches,
                                             const Settings& settings) {
    std::vector<std::span<const Stretch>> groups;
    size_t first = 0;
    int64_t samples = 0;
    for (size_t i = 0; i < stretches.size(); ++i) {
        const Stretch& s = stretches[i];
        // A stretch too long to interpolate gets a group of its own: it joins nothing before it,
        // and the check of the previous length keeps the next one from joining it.
        const bool alone = s.Length() > settings.longestInterpolated;
        // For example, with an order of 32 and longestInterpolated at 500, stretches of 400 and
        // 500 samples with 20 between them are solved together (900 of at most 1000); a third of
        // 200 just after them would make 1100 and starts a new group.
        const bool joins = i > first && !alone &&
                           s.start - stretches[i - 1].end <= settings.order &&
                           stretches[i - 1].Length() <= settings.longestInterpolated &&
                           samples + s.Length() <= 2 * settings.longestInterpolated;
        if (i > first && !joins) {
            groups.emplace_back(stretches.data() + first, i - first);
            first = i;
            samples = 0;
        }
        samples += s.Length();
    }
    // The last group is still open when the loop ends.
    if (first < stretches.size())
        groups.emplace_back(stretches.data() + first, stretches.size() - first);
    return groups;
}

// Writes `values` over the samples of `group` in `x`, in order.
void WriteGroup(std::span<const Stretch> group, const std::vector<float>& values, float* x) {
    size_t next = 0;
    for (const Stretch& s : group)
        for (int64_t n = s.start; n < s.end; ++n) x[n] = values[next++];
}

// One clipped stretch is enough, so clicks grouped with it go through the second rebuild as well.
bool HoldsClipping(std::span<const Stretch> group) {
    return std::any_of(group.begin(), group.end(),
                       [](const Stretch& s) { return s.kind == StretchKind::Clip; });
}

// The rate Settings::context is given for.
constexpr double ContextRate = 44100.0;

// The settings with the context around a stretch spanning the same time at
// `rate` (when known) as at ContextRate: sound changes over milliseconds,
// and at 16 kHz the samples of the context would reach over more than one
// speech sound and fit a model to neither.
Settings AtRate(Settings settings, uint32_t rate) {
    // A context of 1000 becomes 363 at 16000 Hz (1000 * 16000 / 44100 = 362.8) and stays 1000 at
    // 44100 Hz.
    if (rate > 0)
        settings.context = int32_t(std::lround(double(settings.context) * rate / ContextRate));
    return settings;
}

float ValueAt(const TVorimendStream& stream, int64_t at) {
    const int64_t count = stream.SampleCount();
    // A stretch's end lies one past its last sample, so for a stretch that reaches the end of the
    // channel the clamp gives the last sample. An empty stream is handled first, as it has no
    // sample to clamp to.
    return count == 0 ? 0.0f : stream.SampleData[std::clamp<int64_t>(at, 0, count - 1)];
}

}  // namespace

int64_t ChannelFindings::Samples() const {
    int64_t total = 0;
    for (const Stretch& s : stretches) total += s.Length();
    return total;
}

std::vector<ChannelFindings> Scan(const TVorimendFile& file, const Settings& settings,
                                  ProgressSink& progress) {
    const size_t channels = file.Streams.size();
    std::vector<ChannelFindings> findings(channels);
    // The levels of all channels must be complete before the search below, where several parts of
    // one channel read the same ones.
    ParallelFor(channels, [&](size_t c) {
        findings[c].clip = FindClipLevels(Samples(*file.Streams[c]), settings);
    });

    struct Part {
        size_t channel;
        int64_t from, to;
        std::vector<Stretch> found;
    };
    std::vector<Part> parts;
    // A channel of 600000 samples gives the parts 0 to 262144, 262144 to 524288 and 524288 to
    // 600000; an empty one gives none.
    for (size_t c = 0; c < channels; ++c)
        for (int64_t from = 0; from < file.Streams[c]->SampleCount(); from += PartLength)
            parts.push_back(
                {c, from, std::min(from + PartLength, file.Streams[c]->SampleCount()), {}});
    std::atomic<size_t> done = 0;
    std::mutex reporting;
    ParallelFor(parts.size(), [&](size_t i) {
        Part& part = parts[i];
        part.found = FindStretches(Samples(*file.Streams[part.channel]), part.from, part.to,
                                   findings[part.channel].clip, settings);
        // The lock covers the count and the report together, so that the sink is called by one
        // thread at a time and the percentages do not run backwards.
        const std::lock_guard lock(reporting);
        progress.Progress(int(++done * 100 / parts.size()));
    });
    // Parts were listed by channel and position, so appending them in that order keeps each
    // channel's stretches in order however the threads finished.
    for (Part& part : parts) {
        auto& list = findings[part.channel].stretches;
        list.insert(list.end(), part.found.begin(), part.found.end());
    }
    for (ChannelFindings& channel : findings)
        channel.stretches = Joined(std::move(channel.stretches));

    // Each click's tail, judged against the stretches as found.
    struct Click {
        size_t channel, index;
        // Kept apart from the findings until all clicks are done, since the other tasks are still
        // reading the channel's stretches.
        Stretch grown;
    };
    std::vector<Click> clicks;
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < findings[c].stretches.size(); ++i)
            if (findings[c].stretches[i].kind == StretchKind::Click) clicks.push_back({c, i, {}});
    ParallelFor(clicks.size(), [&](size_t i) {
        Click& click = clicks[i];
        const ChannelFindings& channel = findings[click.channel];
        click.grown =
            WithTail(Samples(*file.Streams[click.channel]), channel.stretches[click.index],
                     channel.stretches, channel.clip, settings);
    });
    for (const Click& click : clicks) findings[click.channel].stretches[click.index] = click.grown;
    // A click's moved end may now reach the stretch after it, so the lists are joined again.
    for (ChannelFindings& channel : findings)
        channel.stretches = Joined(std::move(channel.stretches));
    return findings;
}

std::string FoundText(const std::vector<ChannelFindings>& findings) {
    std::string text;
    for (size_t c = 0; c < findings.size(); ++c) {
        const auto& stretches = findings[c].stretches;
        const auto clipping =
            std::count_if(stretches.begin(), stretches.end(),
                          [](const Stretch& s) { return s.kind == StretchKind::Clip; });
        // Lines are separated, not ended, by the break: "5 distortions found on channel 1, 2 of
        // them clipping." may be followed by "0 distortions found on channel 2."
        if (c) text += "\r\n";
        text += std::to_string(stretches.size()) + " distortions found on channel " +
                std::to_string(c + 1);
        if (clipping) text += ", " + std::to_string(clipping) + " of them clipping";
        text += ".";
    }
    return text;
}

void ListFindings(TVorimendFile& file, const std::vector<ChannelFindings>& findings) {
    for (size_t c = 0; c < file.Streams.size(); ++c) {
        TVorimendStream& stream = *file.Streams[c];
        // Cleared before the check, so a channel without findings does not keep an earlier list.
        stream.Distortions->Clear();
        if (c >= findings.size()) continue;
        stream.Distortions->SetCapacity(findings[c].stretches.size());
        for (const Stretch& s : findings[c].stretches)
            stream.Distortions->Add(
                {s.start, ValueAt(stream, s.start), s.end, ValueAt(stream, s.end)});
    }
}

// `findings` must describe the samples as they now are in `file`, since positions and clip levels
// are taken from it unchecked. The result counts stretches, not groups.
int32_t Repair(TVorimendFile& file, const std::vector<ChannelFindings>& findings,
               const LongStretchRepair& longer, const Settings& asGiven) {
    const Settings settings = AtRate(asGiven, file.ChannelInfo.freq);
    struct Job {
        size_t channel;
        // Points into `findings`; the position in that list is worked out from it further down.
        std::span<const Stretch> group;
        std::optional<std::vector<float>> rebuilt;
    };
    std::vector<Job> jobs;
    for (size_t c = 0; c < std::min(file.Streams.size(), findings.size()); ++c)
        for (std::span<const Stretch> group : Groups(findings[c].stretches, settings))
            if (group.front().Length() <= settings.longestInterpolated)
                jobs.push_back({c, group, {}});

    // Every solve reads the samples as they were found, so they can run side
    // by side; they are written back when all are done.
    ParallelFor(jobs.size(), [&](size_t i) {
        Job& job = jobs[i];
        job.rebuilt =
            Interpolate(Samples(*file.Streams[job.channel]), job.group,
                        findings[job.channel].stretches, findings[job.channel].clip, settings);
    });
    // Clipping is rebuilt once more from models fitted with every first
    // rebuild in place, which reads from copies of its channels.
    std::vector<std::vector<float>> estimates(jobs.empty() ? 0 : file.Streams.size());
    for (const Job& job : jobs) {
        if (!job.rebuilt || !HoldsClipping(job.group)) continue;
        std::vector<float>& estimate = estimates[job.channel];
        if (estimate.empty()) {
            const std::span<const float> x = Samples(*file.Streams[job.channel]);
            estimate.assign(x.begin(), x.end());
        }
    }
    // A pass of its own, after all copies are made: clicks that come before a channel's first
    // clipping must get into the estimate too. Groups whose solve failed stay in it as found.
    for (const Job& job : jobs)
        if (job.rebuilt && !estimates[job.channel].empty())
            WriteGroup(job.group, *job.rebuilt, estimates[job.channel].data());
    ParallelFor(jobs.size(), [&](size_t i) {
        Job& job = jobs[i];
        if (!job.rebuilt || !HoldsClipping(job.group)) return;
        auto again =
            InterpolateAgain(Samples(*file.Streams[job.channel]), estimates[job.channel], job.group,
                             findings[job.channel].stretches, findings[job.channel].clip, settings);
        // Without a second result the first rebuild stands.
        if (again) job.rebuilt = std::move(again);
    });

    // Stretches whose solve gave nothing to trust join the longest ones.
    std::vector<std::vector<char>> specified(findings.size());
    for (size_t c = 0; c < findings.size(); ++c) {
        specified[c].resize(findings[c].stretches.size());
        // Marks, per stretch, what is left for FixDistortion: at first only those too long to
        // interpolate.
        for (size_t i = 0; i < findings[c].stretches.size(); ++i)
            specified[c][i] = findings[c].stretches[i].Length() > settings.longestInterpolated;
    }
    int32_t repaired = 0;
    for (const Job& job : jobs) {
        if (!job.rebuilt) {
            // The group's place in the channel's list, from the distance between the two pointers;
            // a failed solve marks every stretch of its group.
            const size_t first = size_t(job.group.data() - findings[job.channel].stretches.data());
            std::fill_n(specified[job.channel].begin() + first, job.group.size(), 1);
            continue;
        }
        // All interpolated groups are in the stream before the loop below starts, so the end
        // values read there next to a long stretch are already the rebuilt ones.
        WriteGroup(job.group, *job.rebuilt, file.Streams[job.channel]->SampleData);
        repaired += int32_t(job.group.size());
    }

    for (size_t c = 0; c < std::min(file.Streams.size(), findings.size()); ++c) {
        TVorimendStream& stream = *file.Streams[c];
        for (size_t i = 0; i < findings[c].stretches.size(); ++i) {
            const Stretch& s = findings[c].stretches[i];
            // Stretches above maxLength keep their samples and are not counted.
            if (!specified[c][i] || s.Length() > longer.maxLength) continue;
            FixDistortion(stream,
                          {s.start, ValueAt(stream, s.start), s.end, ValueAt(stream, s.end)},
                          longer.scanLength, longer.fftModulation);
            ++repaired;
        }
    }
    return repaired;
}

}  // namespace vm::predictive
