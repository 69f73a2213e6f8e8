#!/usr/bin/python3
"""How well `vorimend repair` finds and mends damage, with each of its methods,
beside ffmpeg's adeclick and adeclip, on real recordings.

    bench/repair_quality.py [--vorimend PATH] [--seconds S] [--seed N] [--speed]
                            [--only NAME] [--methods M,...]

Needs scripts/setup-bench (numpy and the recordings Debian ships); recordings
that are not installed are left out and named. For each recording an excerpt
of S seconds is taken and, from it:

- clean: scanned as it is; every detection there is a false one.
- clicks: examples/add-clicks adds clicks of 1 to 80 samples at known places.
  A click on a channel counts as found when a detection on that channel
  overlaps it; a detection is right when it overlaps a click.
- crackle: many small clicks of 1 to 3 samples (about 40 a second), as a worn
  record crackles.
- clipping: the excerpt raised so that its peaks pass full scale by 6 dB,
  then cut off there; the clipped samples are judged against the raised
  clean signal.

SNR over damaged stretches: the clean signal's energy over the energy of what
differs from it, on exactly the damaged samples; "elsewhere" is the same on
every other sample and shows what a repair changed that was not broken.
With --speed, a 10-minute stereo file is scanned and repaired and the times
given as multiples of real time. --methods measures only some of vorimend's
methods (comma-separated), which makes a quick look at one of them quicker.
"""
# Debian's own Python: python3-numpy from scripts/setup-bench belongs to it.
import argparse
import json
import math
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:
    sys.exit("repair_quality: numpy is missing: run scripts/setup-bench")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Click lengths grouped as a reconstruction sees them: a few samples, a short
# burst, a stretch longer than most waveform details.
LENGTH_GROUPS = [(1, 4), (5, 20), (21, 80)]
METHODS = ["specified", "predictive"]

# (name, kind, package and licence, file, start in seconds, ffmpeg filter).
# Where Debian has no recording of a kind, the nearest substitute is named.
RECORDINGS = [
    ("example", "the bundled example", "this repository",
     os.path.join(ROOT, "examples/clean-example.flac"), 0, None),
    ("machine-wars", "loud, dense game rock/electronic (22.05 kHz MP3)", "asc-music, GPL-2+",
     "/usr/share/games/asc/music/machine_wars.mp3", 60, None),
    ("frontiers", "orchestral game score (22.05 kHz MP3)", "asc-music, GPL-2+",
     "/usr/share/games/asc/music/frontiers.mp3", 60, None),
    ("drascula-2", "game soundtrack, 44.1 kHz Ogg", "drascula-music, free redistribution",
     "/usr/share/scummvm/drascula/audio/track2.ogg", 30, None),
    ("drascula-9", "game soundtrack, 44.1 kHz Ogg", "drascula-music, free redistribution",
     "/usr/share/scummvm/drascula/audio/track9.ogg", 30, None),
    ("speech", "read speech, 16 kHz mono (LibriVox)", "pocketsphinx-testdata, public domain",
     "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
     0, None),
    # No old mono recording is packaged: a soundtrack made mono, narrowed to
    # a 78's band and given hiss stands in.
    ("old-mono", "old-style mono (substitute: drascula track 5, mono, 150-5000 Hz, hiss)",
     "drascula-music, free redistribution", "/usr/share/scummvm/drascula/audio/track5.ogg", 20,
      "pan=mono|c0=0.5*c0+0.5*c1,highpass=f=150,lowpass=f=5000,lowpass=f=5000"),
]


def run(args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def ffmpeg(*args):
    run(["ffmpeg", "-v", "error", "-nostdin", "-y"] + list(args))


def decode(path):
    """Frames as a (frames, channels) float array."""
    channels = int(run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=channels", "-of", "csv=p=0", path],
                       capture_output=True, text=True).stdout)
    raw = run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "f32le", "-"],
              capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).reshape(-1, channels).astype(np.float64)


def encode(samples, rate, path):
    """16-bit FLAC, as a CD or a transfer would hold it."""
    run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "f32le", "-ar", str(rate), "-ac",
         str(samples.shape[1]), "-i", "-", "-c:a", "flac", "-sample_fmt", "s16", path],
        input=samples.astype(np.float32).tobytes())


def rate_of(path):
    return int(run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=sample_rate", "-of", "csv=p=0", path],
                   capture_output=True, text=True).stdout)


def snr(clean, other, mask):
    signal = float(np.sum(clean[mask] ** 2))
    noise = float(np.sum((other[mask] - clean[mask]) ** 2))
    if noise == 0.0:
        return math.inf
    return 10.0 * math.log10(signal / noise) if signal > 0.0 else -math.inf


def mask_of(spans, shape):
    """spans: (channel from 0, start, end exclusive)."""
    mask = np.zeros(shape, dtype=bool)
    for c, start, end in spans:
        mask[start:end, c] = True
    return mask


def overlapping(spans, detections):
    """The spans that some detection on their channel overlaps."""
    by_channel = {}
    for c, s, e in detections:
        by_channel.setdefault(c, []).append((s, e))
    return [d for d in spans
            if any(s < d[2] and d[1] < e for s, e in by_channel.get(d[0], []))]


def repair(vorimend, method, damaged, work):
    """Repairs with vorimend; returns the output's samples and its detections."""
    out = os.path.join(work, "%s.wav" % method)
    report = os.path.join(work, "%s.json" % method)
    run([vorimend, "repair", damaged, "-o", out, "--no-tags", "--method", method,
         "--report", report], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        file = json.load(f)["files"][0]
    # The report's end is the first sample after the stretch.
    detections = [(ch["channel"] - 1, d["start"], d["end"])
                  for ch in file["channels"] for d in ch["distortions"]]
    return decode(out), detections


def scan_count(vorimend, method, path):
    found = json.loads(run([vorimend, "scan", path, "--json", "--method", method],
                           capture_output=True, text=True).stdout)
    return sum(len(ch["detections"]) for ch in found["channels"])


def ffmpeg_filter(name, damaged, work):
    out = os.path.join(work, name + ".wav")
    ffmpeg("-i", damaged, "-af", name, "-c:a", "pcm_f32le", out)
    return decode(out)


def add_crackle(samples, rate, generator):
    """About 40 ticks a second of 1 to 3 samples, a few percent of full scale."""
    frames, channels = samples.shape
    spans = []
    position = int(0.05 * rate)
    while True:
        position += int(generator.expovariate(40.0) * rate) + 8
        length = generator.randint(1, 3)
        if position + length >= frames - int(0.05 * rate):
            break
        height = generator.uniform(0.02, 0.08) * generator.choice([-1, 1])
        for c in range(channels):
            for k in range(length):
                samples[position + k, c] += height * (0.6 ** k)
            spans.append((c, position, position + length))
    np.clip(samples, -1.0, 1.0, out=samples)
    return spans


def snr_row(clean, signals, spans, groups):
    cells = []
    for name, signal in signals.items():
        row = [name]
        for _, group in groups:
            row.append(snr(clean, signal, mask_of(group, clean.shape)) if group else math.nan)
        everything = mask_of(spans, clean.shape)
        row.append(snr(clean, signal, ~everything))
        cells.append(row)
    return cells


def evaluate(options, name, source, start, audio_filter, work, totals):
    clean_path = os.path.join(work, "clean.flac")
    args = ["-ss", str(start), "-t", str(options.seconds), "-i", source]
    if audio_filter:
        args += ["-af", audio_filter]
    ffmpeg(*(args + ["-c:a", "flac", "-sample_fmt", "s16", clean_path]))
    if audio_filter:  # the hiss of an old transfer
        noisy = decode(clean_path)
        noisy += np.random.default_rng(options.seed).normal(0.0, 0.003, noisy.shape)
        encode(noisy, rate_of(clean_path), clean_path)
    clean = decode(clean_path)
    rate = rate_of(clean_path)
    minutes = clean.shape[0] / rate / 60.0
    print("\n== %s: %.0f s, %d Hz, %d channel(s), peak %.2f, RMS %.1f dBFS"
          % (name, clean.shape[0] / rate, rate, clean.shape[1], np.max(np.abs(clean)),
             10 * math.log10(float(np.mean(clean ** 2)) + 1e-20)))

    # Clean copy: every detection is a false one.
    line = "false detections per minute on the clean copy:"
    for method in METHODS:
        count = scan_count(options.vorimend, method, clean_path)
        totals.setdefault(("false", method), [0, 0.0])
        totals[("false", method)][0] += count
        totals[("false", method)][1] += minutes
        line += "  %s %.1f" % (method, count / minutes)
    print(line)

    # Clicks.
    damaged_path = os.path.join(work, "clicks.flac")
    clicks_path = os.path.join(work, "clicks.json")
    count = max(4, int(options.seconds * 1.3))
    run([os.path.join(ROOT, "examples/add-clicks"), clean_path, damaged_path, "--seed",
         str(options.seed), "--count", str(count), "--clicks", clicks_path])
    with open(clicks_path) as f:
        clicks = json.load(f)
    damage = [(c - 1, k["start"], k["end"]) for k in clicks for c in k["channels"]]
    signals = {"damaged": decode(damaged_path)}
    for method in METHODS:
        signals[method], detections = repair(options.vorimend, method, damaged_path, work)
        hit = overlapping(damage, detections)
        right = overlapping(detections, damage)
        t = totals.setdefault(("clicks", method), [0, 0, 0, 0])
        t[0] += len(hit); t[1] += len(damage); t[2] += len(right); t[3] += len(detections)
        print("clicks, %-10s recall %5.1f %% (%d of %d), precision %5.1f %% (%d of %d)"
              % (method, 100.0 * len(hit) / len(damage), len(hit), len(damage),
                 100.0 * len(right) / max(1, len(detections)), len(right), len(detections)))
    signals["adeclick"] = ffmpeg_filter("adeclick", damaged_path, work)
    groups = [("all", damage)] + [
        ("%d-%d" % g, [d for d in damage if g[0] <= d[2] - d[1] <= g[1]]) for g in LENGTH_GROUPS]
    print("SNR dB over the clicks " + "".join("%10s" % g for g, _ in groups) + "%11s" % "elsewhere")
    for row in snr_row(clean, signals, damage, groups):
        print("   %-20s" % row[0] + "".join("%10.1f" % v for v in row[1:]))
        for (group, spans), value in zip(groups, row[1:]):
            totals.setdefault(("snr", row[0], group), []).append((spans, clean, signals[row[0]]))

    # Crackle.
    crackled = clean.copy()
    crackle = add_crackle(crackled, rate, random.Random(options.seed))
    crackle_path = os.path.join(work, "crackle.flac")
    encode(crackled, rate, crackle_path)
    signals = {"damaged": decode(crackle_path)}
    line = "crackle (%d ticks):" % len(crackle)
    for method in METHODS:
        signals[method], detections = repair(options.vorimend, method, crackle_path, work)
        hit = overlapping(crackle, detections)
        t = totals.setdefault(("crackle", method), [0, 0])
        t[0] += len(hit); t[1] += len(crackle)
        line += "  %s recall %.1f %%" % (method, 100.0 * len(hit) / len(crackle))
    signals["adeclick"] = ffmpeg_filter("adeclick", crackle_path, work)
    print(line)
    mask = mask_of(crackle, clean.shape)
    print("SNR dB over the ticks: " + "  ".join(
        "%s %.1f" % (n, snr(clean, s, mask)) for n, s in signals.items()))
    for n, s in signals.items():
        totals.setdefault(("crackle-snr", n), []).append(snr(clean, s, mask))

    # Clipping: 6 dB above full scale, cut off at full scale.
    # Written at half scale, so that the file itself holds the clean peaks.
    raised = clean * (2.0 / max(1e-9, float(np.max(np.abs(clean)))))
    clipped = np.clip(raised, -1.0, 1.0)
    reference = raised / 2.0
    clipped_path = os.path.join(work, "clipped.flac")
    encode(clipped / 2.0, rate, clipped_path)
    mask = np.abs(raised) > 1.0
    signals = {"damaged": decode(clipped_path),
               "predictive": repair(options.vorimend, "predictive", clipped_path, work)[0],
               "adeclip": ffmpeg_filter("adeclip", clipped_path, work)}
    print("clipping (%.2f %% of samples): SNR dB over the clipped samples: " % (100 * mask.mean())
          + "  ".join("%s %.1f" % (n, snr(reference, s, mask)) for n, s in signals.items())
          + "; elsewhere: " + "  ".join("%s %.1f" % (n, snr(reference, s, ~mask))
                                        for n, s in signals.items()))
    for n, s in signals.items():
        totals.setdefault(("clip-snr", n), []).append(snr(reference, s, mask))


def pooled_snr(entries):
    signal = noise = 0.0
    for spans, clean, other in entries:
        mask = mask_of(spans, clean.shape)
        signal += float(np.sum(clean[mask] ** 2))
        noise += float(np.sum((other[mask] - clean[mask]) ** 2))
    return 10.0 * math.log10(signal / noise) if noise > 0 and signal > 0 else math.nan


def summary(totals):
    print("\n== pooled over every recording")
    for method in METHODS:
        hit, damage, right, detections = totals[("clicks", method)]
        count, minutes = totals[("false", method)]
        crackle_hit, crackle = totals[("crackle", method)]
        print("%-10s click recall %5.1f %%  precision %5.1f %%  false detections %.2f/min  "
              "crackle recall %5.1f %%"
              % (method, 100.0 * hit / damage, 100.0 * right / max(1, detections),
                 count / minutes, 100.0 * crackle_hit / crackle))
    groups = ["all"] + ["%d-%d" % g for g in LENGTH_GROUPS]
    print("SNR dB over the clicks (pooled)" + "".join("%10s" % g for g in groups))
    for name in ["damaged"] + METHODS + ["adeclick"]:
        print("   %-28s" % name + "".join(
            "%10.1f" % pooled_snr(totals[("snr", name, g)]) for g in groups))
    for kind, title in (("crackle-snr", "crackle"), ("clip-snr", "clipped samples")):
        print("%s SNR dB (mean over recordings): " % title + "  ".join(
            "%s %.1f" % (key[1], sum(v) / len(v))
            for key, v in totals.items() if key[0] == kind))


def timed(args):
    """Wall clock and CPU seconds (user + system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.monotonic()
    run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.monotonic() - began
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return took, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def speed(options, source, work):
    """A 10-minute stereo file at 44.1 kHz, scanned and repaired. On a busy
    machine the wall clock says little: the CPU time, spread over the cores a
    run uses, is what an idle machine would take at best."""
    long_path = os.path.join(work, "ten-minutes.flac")
    ffmpeg("-stream_loop", "-1", "-i", source, "-t", "600", "-ac", "2", "-ar", "44100",
           "-c:a", "flac", "-sample_fmt", "s16", long_path)
    print("\n== speed on a 10-minute stereo file (%d cores, load average %.1f)"
          % (os.cpu_count(), os.getloadavg()[0]))
    runs = []
    for method in METHODS:
        runs.append(("%s scan" % method, [options.vorimend, "scan", long_path, "--method", method]))
        runs.append(("%s repair" % method,
                     [options.vorimend, "repair", long_path, "--method", method, "--no-tags",
                      "-o", os.path.join(work, "long.wav")]))
    for name in ("adeclick", "adeclip"):
        runs.append((name, ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", long_path, "-af",
                            name, "-c:a", "pcm_f32le", os.path.join(work, "f.wav")]))
    for name, args in runs:
        took, cpu = timed(args)
        print("%-18s wall %6.2f s (%5.0fx real time)   CPU %6.2f s (%5.0fx real time per core)"
              % (name, took, 600 / took, cpu, 600 / cpu))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorimend", default=os.path.join(ROOT, "build/main/bin/vorimend"))
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--speed", action="store_true")
    parser.add_argument("--only", help="one recording by name")
    parser.add_argument("--methods", default=",".join(METHODS))
    options = parser.parse_args()
    METHODS[:] = [m for m in options.methods.split(",") if m]
    if not os.access(options.vorimend, os.X_OK):
        sys.exit("repair_quality: no program at %s (build first, or give --vorimend)"
                 % options.vorimend)
    totals = {}
    with tempfile.TemporaryDirectory() as work:
        for name, kind, package, path, start, audio_filter in RECORDINGS:
            if options.only and name != options.only:
                continue
            if not os.path.exists(path):
                print("(%s left out: %s is not installed; run scripts/setup-bench)"
                      % (name, package))
                continue
            print("\n%s: %s; %s" % (name, kind, package))
            evaluate(options, name, path, start, audio_filter, work, totals)
        if totals:
            summary(totals)
        if options.speed:
            speed(options, RECORDINGS[3][3] if os.path.exists(RECORDINGS[3][3])
                  else RECORDINGS[0][3], work)


if __name__ == "__main__":
    main()
