#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/predictive/ar_model.h"
#include "app/predictive/detector.h"
#include "app/predictive/interpolation.h"
#include "app/predictive/predictive_repair.h"
#include "document_fixture.h"
#include "signals.h"

namespace vm::predictive {
namespace {

using vmtest::AddClick;

double SnrDb(const std::vector<float>& clean, const std::vector<float>& other, int64_t from,
             int64_t to) {
    double signal = 0.0, noise = 0.0;
    for (int64_t n = from; n < to; ++n) {
        signal += double(clean[size_t(n)]) * clean[size_t(n)];
        noise += std::pow(double(other[size_t(n)]) - clean[size_t(n)], 2);
    }
    return 10.0 * std::log10(signal / noise);
}

bool Overlaps(const Stretch& a, const Stretch& b) {
    return a.start < b.end && b.start < a.end;
}

// A resonant fourth-order process: two sharp spectral peaks, which a poor fit
// misses by far.
const ArModel KnownProcess = {1.0, -2.7607, 3.8106, -2.6535, 0.9238};

TEST(ArModel, BothFitsRecoverAKnownProcess) {
    const std::vector<float> x = vmtest::ArProcess(KnownProcess, 40000, 0.01, 3);
    struct Case {
        const char* name;
        ArModel model;
        double tolerance;
    };
    // The window of the autocorrelation method smears sharp peaks a little.
    const Case cases[] = {{"Burg", FitBurg(x, 4), 0.02},
                          {"autocorrelation", FitAutocorrelation(x, 4), 0.1}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.model.size(), KnownProcess.size()) << c.name;
        for (size_t k = 0; k < KnownProcess.size(); ++k)
            EXPECT_NEAR(c.model[k], KnownProcess[k], c.tolerance) << c.name << " a[" << k << "]";
    }
}

TEST(ArModel, ErrorsOfTheTrueModelAreTheNoise) {
    const std::vector<float> x = vmtest::ArProcess(KnownProcess, 8000, 0.01, 4);
    std::vector<float> forward(x.size()), backward(x.size());
    ForwardErrors(KnownProcess, x.data(), int64_t(x.size()), 0, int64_t(x.size()), forward.data());
    BackwardErrors(KnownProcess, x.data(), int64_t(x.size()), 0, int64_t(x.size()),
                   backward.data());
    // The reach leaves the signal at the ends: no error there.
    for (size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(forward[n], 0.0f);
        EXPECT_EQ(backward[x.size() - 1 - n], 0.0f);
    }
    double power = 0.0;
    for (size_t n = 4; n < x.size(); ++n) power += double(forward[n]) * forward[n];
    EXPECT_NEAR(std::sqrt(power / double(x.size() - 4)), 0.01, 0.001);
}

TEST(ArModel, SilenceAndShortStretchesGiveAModelThatPredictsNothing) {
    const std::vector<float> silence(5000, 0.0f), few(3, 0.5f);
    EXPECT_EQ(FitBurg(silence, 32), ArModel{1.0});
    EXPECT_EQ(FitAutocorrelation(silence, 32), ArModel{1.0});
    EXPECT_EQ(FitBurg(few, 32), ArModel{1.0});
}

std::vector<Stretch> Find(const std::vector<float>& x) {
    const Settings settings;
    const ClipLevels clip = FindClipLevels(x, settings);
    return FindStretches(x, 0, int64_t(x.size()), clip, settings);
}

TEST(Detector, FindsEveryClickOfOneToEightySamples) {
    // Each with a quiet click height: fifteen times its unpredictable part.
    struct Signal {
        const char* name;
        std::vector<float> x;
        double quiet;
    };
    Signal signals[] = {
        {"coloured noise", vmtest::ArProcess({1.0, -1.6, 0.8}, 200000, 0.02, 5), 0.3},
        {"music-like", vmtest::MusicLike(200000, 6), 0.075}};
    for (Signal& s : signals) {
        std::vector<Stretch> clicks;
        int64_t at = 3000;
        for (int64_t length : {1, 2, 3, 5, 8, 13, 20, 30, 50, 80}) {
            for (double height : {0.3, -s.quiet}) {
                clicks.push_back(AddClick(s.x, at, length, height));
                at += 9000;
            }
        }
        const std::vector<Stretch> found = Find(s.x);
        for (const Stretch& click : clicks)
            EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                    [&](const Stretch& f) { return Overlaps(f, click); }))
                << s.name << ": click at " << click.start << " of " << click.Length();
        for (const Stretch& f : found) {
            EXPECT_TRUE(std::any_of(clicks.begin(), clicks.end(),
                                    [&](const Stretch& c) { return Overlaps(f, c); }))
                << s.name << ": nothing at " << f.start << " .. " << f.end;
            // The extent: the click and a few samples more, not a long stretch.
            EXPECT_LE(f.Length(), 80 + 2 * Settings{}.margin + 40) << s.name << " at " << f.start;
        }
    }
}

TEST(Detector, StaysQuietOnCleanSignals) {
    const std::vector<float> signals[] = {vmtest::ArProcess({1.0, -1.6, 0.8}, 300000, 0.02, 7),
                                          vmtest::ArProcess({1.0, 0.5}, 300000, 0.1, 8),
                                          vmtest::MusicLike(300000, 9),
                                          std::vector<float>(100000, 0.0f)};
    for (const auto& x : signals) EXPECT_EQ(Find(x), std::vector<Stretch>{});
}

TEST(Detector, StruckNotesAreMusicAndClicksBesideThemAreRebuilt) {
    // Each note reaches full strength within half a millisecond, as a drum
    // or a plucked string does, and the music is far louder than before.
    const std::vector<float> clean = vmtest::MusicLike(300000, 13, 0.0005);
    EXPECT_EQ(Find(clean), std::vector<Stretch>{});

    // Short clicks just before and just after the notes' starts: the notes
    // start every 5000 to 13000 samples, so some clicks land right at one.
    std::vector<float> x = clean;
    std::vector<Stretch> clicks;
    for (int64_t at = 3000; at + 100 < int64_t(x.size()); at += 4999)
        clicks.push_back(AddClick(x, at, 1 + at % 4, at % 2 ? 0.2 : -0.2));
    const std::vector<Stretch> found = Find(x);
    for (const Stretch& click : clicks) {
        const auto f = std::find_if(found.begin(), found.end(),
                                    [&](const Stretch& s) { return Overlaps(s, click); });
        ASSERT_NE(f, found.end()) << "click at " << click.start;
        ASSERT_LE(f->start, click.start);
        ASSERT_GE(f->end, click.end);
        std::vector<float> rebuilt = x;
        const auto values = Interpolate(x, {&*f, 1}, found, {}, {});
        ASSERT_TRUE(values) << "click at " << click.start;
        std::copy(values->begin(), values->end(), rebuilt.begin() + f->start);
        // At least 99 % of the click's energy gone.
        const double before = SnrDb(clean, x, click.start, click.end);
        const double after = SnrDb(clean, rebuilt, click.start, click.end);
        EXPECT_GT(after, before + 20.0) << "click at " << click.start << ": " << before
                                        << " dB damaged, " << after << " dB rebuilt";
    }
}

TEST(Detector, BurstsThatStartAtOnceAreMusicAndClicksInThemAreFound) {
    // Soft coloured noise, and now and then bright noise many times louder
    // that starts at full strength and dies away, as a cymbal or a snare
    // does: the start stands out from what came before, not from what
    // follows.
    std::vector<float> x = vmtest::ArProcess({1.0, -0.9}, 300000, 0.002, 14);
    const std::vector<float> bright = vmtest::ArProcess({1.0, 0.3}, x.size(), 0.1, 15);
    std::vector<int64_t> starts;
    for (int64_t start = 20000; start + 20000 <= int64_t(x.size()); start += 40000) {
        starts.push_back(start);
        for (int64_t n = start; n < start + 20000; ++n)
            x[size_t(n)] += float(bright[size_t(n)] * std::exp(-double(n - start) / 6000.0));
    }
    EXPECT_EQ(Find(x), std::vector<Stretch>{});

    std::vector<Stretch> clicks;
    for (int64_t start : starts)
        clicks.push_back(AddClick(x, start + 12000, 1 + start % 5, start % 3 ? 0.6 : -0.6));
    const std::vector<Stretch> found = Find(x);
    for (const Stretch& click : clicks)
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const Stretch& f) { return Overlaps(f, click); }))
            << "click at " << click.start;
    EXPECT_EQ(found.size(), clicks.size());
}

TEST(Detector, PartsSearchedApartFindWhatTheWholeFinds) {
    std::vector<float> x = vmtest::MusicLike(150000, 10);
    for (int64_t at = 1000; at < 150000; at += 7919) AddClick(x, at, 1 + at % 40, 0.2);
    const Settings settings;
    const std::vector<Stretch> whole = Find(x);
    std::vector<Stretch> parts;
    for (int64_t from = 0; from < int64_t(x.size()); from += 20000) {
        const auto found =
            FindStretches(x, from, std::min<int64_t>(from + 20000, x.size()), {}, settings);
        parts.insert(parts.end(), found.begin(), found.end());
    }
    EXPECT_EQ(Joined(parts), whole);
}

std::vector<float> SineMix(size_t count) {
    std::vector<float> x(count);
    for (size_t n = 0; n < count; ++n)
        x[n] = float(0.3 * std::sin(0.031 * double(n)) + 0.2 * std::sin(0.117 * double(n) + 1.0) +
                     0.1 * std::sin(0.29 * double(n) + 2.0));
    return x;
}

TEST(Interpolation, RebuildsGapsInASineMix) {
    const std::vector<float> clean = SineMix(8000);
    for (int64_t length : {1, 10, 50, 200}) {
        std::vector<float> damaged = clean;
        const Stretch gap = AddClick(damaged, 4000, length, 0.5);
        const auto rebuilt = Interpolate(damaged, {&gap, 1}, {&gap, 1}, {}, {});
        ASSERT_TRUE(rebuilt) << length << " samples";
        std::copy(rebuilt->begin(), rebuilt->end(), damaged.begin() + gap.start);
        EXPECT_GT(SnrDb(clean, damaged, gap.start, gap.end), 40.0)
            << length << " samples: " << SnrDb(clean, damaged, gap.start, gap.end) << " dB";
    }
}

TEST(Repair, ChangesNothingOutsideTheStretches) {
    std::vector<float> left = vmtest::MusicLike(60000, 11), right = vmtest::MusicLike(60000, 12);
    for (int64_t at = 2000; at < 58000; at += 4000) {
        AddClick(left, at, 1 + at % 70, 0.4);
        AddClick(right, at + 1500, 1 + at % 30, -0.3);
    }
    // A stretch too long to interpolate is rebuilt the specified way.
    for (int64_t n = 30000; n < 30600; ++n) left[size_t(n)] = 0.5f;
    const auto document = vmtest::Document({left, right});
    TVorimendFile& file = *document->CurrentFile;
    NullProgress quiet;
    std::vector<ChannelFindings> findings = Scan(file, {}, quiet);
    findings[0].stretches = Joined([&] {
        auto s = findings[0].stretches;
        s.push_back({30000, 30600});
        return s;
    }());
    const int32_t repaired = Repair(file, findings, {1000, 20, 0.0f}, {});
    EXPECT_EQ(repaired, int32_t(findings[0].stretches.size() + findings[1].stretches.size()));

    const std::vector<float>* before[] = {&left, &right};
    for (size_t c = 0; c < 2; ++c) {
        const float* after = file.Streams[c]->SampleData;
        std::vector<char> inside(before[c]->size(), 0);
        for (const Stretch& s : findings[c].stretches)
            std::fill(inside.begin() + s.start, inside.begin() + s.end, 1);
        size_t changed = 0;
        for (size_t n = 0; n < inside.size(); ++n) {
            if (!inside[n]) {
                ASSERT_EQ(std::memcmp(&after[n], &(*before[c])[n], sizeof(float)), 0)
                    << "channel " << c << " sample " << n;
            }
            changed += after[n] != (*before[c])[n];
        }
        EXPECT_GT(changed, 0u);
    }
}

TEST(Repair, TheModelsContextSpansTheSameTimeAtEveryRate) {
    // A voiced sound of 120 Hz that turns into a hiss 15 ms after a click,
    // at 16 kHz: context counted in samples at 44.1 kHz would fit the
    // click's model mostly to the hiss.
    constexpr double Rate = 16000.0;
    std::vector<float> clean = vmtest::ArProcess({1.0, 0.5}, 16000, 0.15, 5);
    for (size_t n = 0; n < 8000; ++n) {
        double voiced = 0.0;
        for (int h = 1; h <= 12; ++h)
            voiced += std::sin(2.0 * vmtest::Pi * 120.0 * h * double(n) / Rate + h) / h;
        clean[n] = float(0.2 * voiced + 0.001 * clean[n]);
    }
    std::vector<float> damaged = clean;
    const Stretch click = AddClick(damaged, 7760, 12, 0.5);

    const auto rebuiltDb = [&](uint32_t rate) {
        const auto document = vmtest::Document({damaged});
        TVorimendFile& file = *document->CurrentFile;
        file.ChannelInfo.freq = rate;
        const std::vector<ChannelFindings> findings = {{{}, {{click.start - 2, click.end + 2}}}};
        EXPECT_EQ(Repair(file, findings, {1000, 20, 0.0f}, {}), 1);
        return SnrDb(clean, vmtest::Samples(*file.Streams[0]), click.start, click.end);
    };
    // An unknown rate is taken as 44.1 kHz. Here 15 dB against 10.7.
    const double atRate = rebuiltDb(16000), asIf44k = rebuiltDb(0);
    EXPECT_GT(atRate, asIf44k + 3.0) << atRate << " dB against " << asIf44k;
}

TEST(Declipping, RebuiltPeaksStayBeyondTheClipLevel) {
    std::vector<float> clean(20000);
    for (size_t n = 0; n < clean.size(); ++n)
        clean[n] = float(0.6 * std::sin(0.05 * double(n)) + 0.3 * std::sin(0.13 * double(n) + 1.0));
    constexpr float Level = 0.75f;
    std::vector<float> clipped = clean;
    for (float& v : clipped) v = std::clamp(v, -Level, Level);

    const Settings settings;
    const ClipLevels clip = FindClipLevels(clipped, settings);
    EXPECT_FLOAT_EQ(clip.high, Level * 0.99f);
    EXPECT_FLOAT_EQ(clip.low, -Level * 0.99f);
    const std::vector<Stretch> found =
        FindStretches(clipped, 0, int64_t(clipped.size()), clip, settings);
    ASSERT_FALSE(found.empty());
    std::vector<float> rebuilt = clipped;
    for (const Stretch& s : found) {
        EXPECT_EQ(s.kind, StretchKind::Clip);
        const auto values = Interpolate(clipped, {&s, 1}, found, clip, settings);
        ASSERT_TRUE(values) << s.start;
        std::copy(values->begin(), values->end(), rebuilt.begin() + s.start);
    }
    for (const Stretch& s : found) {
        // The samples held at the level; the stretch may hold a few more
        // around them.
        for (int64_t n = s.start; n < s.end; ++n)
            if (std::fabs(clipped[size_t(n)]) == Level) {
                EXPECT_GE(std::fabs(rebuilt[size_t(n)]), Level) << n;
            }
        EXPECT_GT(SnrDb(clean, rebuilt, s.start, s.end),
                  SnrDb(clean, clipped, s.start, s.end) + 10.0)
            << s.start << " .. " << s.end << ": " << SnrDb(clean, rebuilt, s.start, s.end) << " dB";
    }
}

TEST(Declipping, EverySampleHeldAtTheLevelIsInAClipRun) {
    // Peaks of slowly changing height: most are cut off over many samples,
    // some barely pass the level and are held there for one or two.
    std::vector<float> clipped(40000);
    for (size_t n = 0; n < clipped.size(); ++n)
        clipped[n] = float((0.6 + 0.3 * std::sin(0.0007 * double(n))) * std::sin(0.05 * double(n)));
    constexpr float Level = 0.7f;
    for (float& v : clipped) v = std::clamp(v, -Level, Level);

    const Settings settings;
    const ClipLevels clip = FindClipLevels(clipped, settings);
    const std::vector<Stretch> found =
        FindStretches(clipped, 0, int64_t(clipped.size()), clip, settings);
    std::vector<char> inRun(clipped.size(), 0);
    for (const Stretch& s : found)
        if (s.kind == StretchKind::Clip)
            std::fill(inRun.begin() + s.start, inRun.begin() + s.end, 1);
    size_t held = 0, shortRuns = 0;
    for (size_t n = 0; n < clipped.size(); ++n) {
        if (std::fabs(clipped[n]) != Level) continue;
        ++held;
        EXPECT_TRUE(inRun[n]) << n;
        size_t end = n + 1;
        while (end < clipped.size() && clipped[end] == clipped[n]) ++end;
        const bool starts = n == 0 || clipped[n - 1] != clipped[n];
        shortRuns += starts && end - n < size_t(settings.shortestClipRun);
    }
    // The signal does hold runs shorter than the ones that show clipping.
    EXPECT_GT(shortRuns, 0u);
    EXPECT_GT(held, 100u);
}

TEST(Declipping, ASecondRebuildWithTheFirstInPlaceComesCloser) {
    // Notes cut off at a third of their peak: long runs, of which the first
    // rebuild's model sees only the flanks.
    const std::vector<float> clean = vmtest::MusicLike(60000, 11);
    const float level =
        std::fabs(*std::max_element(clean.begin(), clean.end(),
                                    [](float a, float b) { return std::fabs(a) < std::fabs(b); })) /
        3.0f;
    std::vector<float> clipped = clean;
    for (float& v : clipped) v = std::clamp(v, -level, level);

    const Settings settings;
    const ClipLevels clip = FindClipLevels(clipped, settings);
    const std::vector<Stretch> found =
        FindStretches(clipped, 0, int64_t(clipped.size()), clip, settings);
    std::vector<float> first = clipped;
    for (const Stretch& s : found) {
        const auto values = Interpolate(clipped, {&s, 1}, found, clip, settings);
        if (values) std::copy(values->begin(), values->end(), first.begin() + s.start);
    }
    std::vector<float> second = first;
    double firstError = 0.0, secondError = 0.0;
    for (const Stretch& s : found) {
        if (s.kind != StretchKind::Clip) continue;
        const auto values = InterpolateAgain(clipped, first, {&s, 1}, found, clip, settings);
        if (values) std::copy(values->begin(), values->end(), second.begin() + s.start);
        for (int64_t n = s.start; n < s.end; ++n) {
            firstError += std::pow(double(first[size_t(n)]) - clean[size_t(n)], 2);
            secondError += std::pow(double(second[size_t(n)]) - clean[size_t(n)], 2);
            if (std::fabs(clipped[size_t(n)]) == level) {
                EXPECT_GE(std::fabs(second[size_t(n)]), level) << n;
            }
        }
    }
    // Half the error here; at least 1.5 dB less is asked.
    EXPECT_LT(secondError, 0.7 * firstError) << firstError << " then " << secondError;
}

TEST(Declipping, ARunawaySolveIsRebuiltTheSpecifiedWay) {
    // Two tones without noise cut off at a third of their peak: the runs are
    // long against the tones' periods, and some solves run away by orders
    // of magnitude.
    std::vector<float> clean(40000);
    for (size_t n = 0; n < clean.size(); ++n)
        clean[n] =
            float(0.6 * std::sin(0.02 * double(n)) + 0.3 * std::sin(0.046 * double(n) + 1.0));
    constexpr float Level = 0.3f;
    std::vector<float> clipped = clean;
    for (float& v : clipped) v = std::clamp(v, -Level, Level);

    const auto document = vmtest::Document({clipped});
    TVorimendFile& file = *document->CurrentFile;
    NullProgress quiet;
    const std::vector<ChannelFindings> findings = Scan(file, {}, quiet);
    const auto& found = findings[0].stretches;
    const size_t runaway = size_t(std::count_if(found.begin(), found.end(), [&](const Stretch& s) {
        return !Interpolate(clipped, {&s, 1}, found, findings[0].clip, {});
    }));
    ASSERT_GT(runaway, 0u);
    ASSERT_LT(runaway, found.size());

    EXPECT_EQ(Repair(file, findings, {1000, 20, 0.0f}, {}), int32_t(found.size()));
    const float* repaired = file.Streams[0]->SampleData;
    // Nothing beyond the true peak by far, and the clipped stretches as a
    // whole nearer the tones than they were.
    const float peak = *std::max_element(repaired, repaired + clean.size(), [](float a, float b) {
        return std::fabs(a) < std::fabs(b);
    });
    EXPECT_LT(std::fabs(peak), 1.5f);
    const std::vector<float> after(repaired, repaired + clean.size());
    EXPECT_GT(SnrDb(clean, after, 0, int64_t(clean.size())),
              SnrDb(clean, clipped, 0, int64_t(clean.size())));
}

}  // namespace
}  // namespace vm::predictive
