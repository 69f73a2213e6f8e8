#!/usr/bin/env python3
"""How well `vorimend repair` finds and mends clicks, beside ffmpeg's adeclick.

    bench/repair_quality.py [--vorimend PATH] [--clean FILE] [--seed N] [--count N]

Adds COUNT clicks of 1 to 80 samples to the clean excerpt with examples/add-clicks
(so their places are known), repairs the damaged file with `vorimend repair`
and default parameters, and filters it with ffmpeg's adeclick at its defaults.

- Detection: a click on a channel counts as found when a detection on that
  channel overlaps its span; a detection is right when it overlaps a click.
- SNR over the damaged stretches: the clean signal's energy over the energy of
  what differs from it, on exactly the samples the clicks touched, before and
  after each repair; "elsewhere" is the same on every other sample, which shows
  what a repair changed that was not broken.
"""
import argparse
import array
import json
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Click lengths grouped as a reconstruction sees them: a few samples, a short
# burst, a stretch longer than most waveform details.
LENGTH_GROUPS = [(1, 4), (5, 20), (21, 80)]


def decode(path):
    channels = int(subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channels",
         "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "f32le", "-"],
                         check=True, capture_output=True).stdout
    return channels, array.array("f", raw)


def snr(clean, other, channels, spans):
    """spans: (channel from 0, start, end exclusive)."""
    signal = noise = 0.0
    for c, start, end in spans:
        for i in range(start * channels + c, end * channels + c, channels):
            signal += clean[i] * clean[i]
            noise += (other[i] - clean[i]) ** 2
    if noise == 0.0:
        return math.inf
    return 10.0 * math.log10(signal / noise) if signal > 0.0 else -math.inf


def elsewhere(clean, other, channels, damaged):
    """The SNR on every sample no click touched."""
    touched = set()
    for c, start, end in damaged:
        touched.update(range(start * channels + c, end * channels + c, channels))
    signal = noise = 0.0
    for i in range(min(len(clean), len(other))):
        if i not in touched:
            signal += clean[i] * clean[i]
            noise += (other[i] - clean[i]) ** 2
    return math.inf if noise == 0.0 else 10.0 * math.log10(signal / noise)


def overlaps(a_start, a_end, b_start, b_end):
    """Half-open spans."""
    return a_start < b_end and b_start < a_end


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vorimend", default=os.path.join(ROOT, "build/main/bin/vorimend"))
    parser.add_argument("--clean", default=os.path.join(ROOT, "examples/clean-example.flac"))
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--count", type=int, default=60)
    options = parser.parse_args()
    if not os.access(options.vorimend, os.X_OK):
        sys.exit("repair_quality: no program at %s (build first, or give --vorimend)"
                 % options.vorimend)

    with tempfile.TemporaryDirectory() as work:
        damaged_path = os.path.join(work, "damaged.flac")
        ours_path = os.path.join(work, "ours.wav")
        theirs_path = os.path.join(work, "adeclick.wav")
        report_path = os.path.join(work, "report.json")
        clicks_path = os.path.join(work, "clicks.json")
        subprocess.run([os.path.join(ROOT, "examples/add-clicks"), options.clean, damaged_path,
                        "--seed", str(options.seed), "--count", str(options.count),
                        "--clicks", clicks_path], check=True)
        subprocess.run([options.vorimend, "repair", damaged_path, "-o", ours_path, "--no-tags",
                        "--report", report_path], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", damaged_path, "-af",
                        "adeclick", "-c:a", "pcm_f32le", theirs_path], check=True)
        with open(clicks_path) as f:
            clicks = json.load(f)
        with open(report_path) as f:
            report = json.load(f)["files"][0]
        channels, clean = decode(options.clean)
        signals = {"damaged": decode(damaged_path)[1], "vorimend": decode(ours_path)[1],
                   "adeclick": decode(theirs_path)[1]}

    # One entry per click and channel it hit.
    damage = [(c - 1, k["start"], k["end"]) for k in clicks for c in k["channels"]]
    detections = [(ch["channel"] - 1, d["start"], d["end"] + 1)
                  for ch in report["channels"] for d in ch["distortions"]]
    hit = [d for d in damage
           if any(dc == d[0] and overlaps(d[1], d[2], ds, de) for dc, ds, de in detections)]
    right = sum(any(dc == c and overlaps(s, e, ds, de) for c, s, e in damage)
                for dc, ds, de in detections)

    print("%d clicks on %d channel spans (seed %d), %d detections"
          % (len(clicks), len(damage), options.seed, len(detections)))
    print("detection recall    %5.1f %%  (%d of %d found)"
          % (100.0 * len(hit) / len(damage), len(hit), len(damage)))
    print("detection precision %5.1f %%  (%d of %d right)"
          % (100.0 * right / max(1, len(detections)), right, len(detections)))
    # Every click, then only those vorimend found: the first measures the
    # whole job, the second its reconstruction alone.
    for title, spans in (("every click", damage), ("the clicks vorimend found", hit)):
        print("\nSNR in dB over the damaged samples of %s" % title)
        table(clean, signals, channels, spans, damage)


def table(clean, signals, channels, spans, damage):
    groups = [("all", spans)] + [
        ("%d-%d samples" % g, [d for d in spans if g[0] <= d[2] - d[1] <= g[1]])
        for g in LENGTH_GROUPS]
    print("%-12s" % "" + "".join("%15s" % name for name, _ in groups) + "%11s" % "elsewhere")
    print("%-12s" % "clicks" + "".join("%15d" % len(group) for _, group in groups))
    for name, signal in signals.items():
        row = "%-12s" % name
        row += "".join("%15.1f" % snr(clean, signal, channels, group) for _, group in groups)
        row += "%11.1f" % elsewhere(clean, signal, channels, damage)
        print(row)

if __name__ == "__main__":
    main()
