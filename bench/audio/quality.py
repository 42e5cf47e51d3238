#!/usr/bin/env python3
"""Quality of the Layer II encoder next to twolame at the same settings.

For a tone, a sweep, white noise and speech (espeak-ng), 10 s of 48 kHz stereo each, at 128,
192, 224 and 384 kbit/s: encode with the audio chain (mp2enc) and with twolame (stereo mode),
decode both with ffmpeg, align each with the source and print the signal-to-noise ratio. Each
encoder's delay is measured once on the noise (a periodic tone would fit many lags) and used
for every signal.

    python3 bench/audio/quality.py [build dir]      (default: build)
"""
import os
import subprocess
import sys
import tempfile

RATE = 48000
BITRATES = [128, 192, 224, 384]
SPEECH = ("The quick brown fox jumps over the lazy dog. Television pictures and sound are "
          "recorded to disk while the programme is watched, and played back later.")


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw).stdout


def make_signals(tmp):
    raw = lambda name: os.path.join(tmp, name + ".raw")
    fmt = ["-r", str(RATE), "-c", "2", "-b", "16", "-e", "signed", "-t", "raw"]
    signals = {
        "tone": ["synth", "10", "sine", "1000", "vol", "0.5"],
        "sweep": ["synth", "10", "sine", "20:20000", "vol", "0.5"],
        "noise": ["synth", "10", "whitenoise", "vol", "0.5"],
    }
    for name, effect in signals.items():
        run("sox", "-D", "-n", *fmt, raw(name), *effect)
    wav = os.path.join(tmp, "speech.wav")
    run("espeak-ng", "-w", wav, SPEECH)
    # Speech at 48 kHz stereo, repeated to 10 s so that every signal has the same length.
    run("sox", "-D", wav, *fmt, raw("speech"), "rate", "-v", str(RATE), "repeat", "3", "trim", "0", "10")
    return {name: raw(name) for name in list(signals) + ["speech"]}


def snr(tools, source, stream, tmp, lag=None):
    """(SNR in dB, lag in sample pairs); the lag is searched when none is given."""
    decoded = os.path.join(tmp, "decoded.raw")
    run("ffmpeg", "-v", "error", "-y", "-i", stream, "-f", "s16le", "-ac", "2", "-ar", str(RATE), decoded)
    args = [] if lag is None else ["lag=%d" % lag]
    out = run(os.path.join(tools, "snr"), source, decoded, *args).split()
    return float(out[1]), int(out[3])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    tools = os.path.join(build, "bench", "audio")
    with tempfile.TemporaryDirectory() as tmp:
        signals = make_signals(tmp)
        ours_mp2 = os.path.join(tmp, "ours.mp2")
        theirs_mp2 = os.path.join(tmp, "twolame.mp2")
        encode_ours = lambda source, kbps: run(os.path.join(tools, "mp2enc"), source, ours_mp2, str(kbps),
                                               str(RATE))
        encode_theirs = lambda source, kbps: run("twolame", "--quiet", "-r", "-s", str(RATE), "-N", "2", "-m", "s",
                                                 "-b", str(kbps), source, theirs_mp2)
        encode_ours(signals["noise"], 224)
        encode_theirs(signals["noise"], 224)
        lag_ours = snr(tools, signals["noise"], ours_mp2, tmp)[1]
        lag_theirs = snr(tools, signals["noise"], theirs_mp2, tmp)[1]
        print("delay: ours %d, twolame %d sample pairs" % (lag_ours, lag_theirs))
        print("%-7s %6s %10s %10s %8s" % ("signal", "kbit/s", "ours dB", "twolame dB", "diff"))
        worst = None
        for name, source in signals.items():
            for kbps in BITRATES:
                encode_ours(source, kbps)
                encode_theirs(source, kbps)
                a = snr(tools, source, ours_mp2, tmp, lag_ours)[0]
                b = snr(tools, source, theirs_mp2, tmp, lag_theirs)[0]
                worst = a - b if worst is None else min(worst, a - b)
                print("%-7s %6d %10.2f %10.2f %+8.2f" % (name, kbps, a, b, a - b))
        print("worst difference (ours - twolame): %+.2f dB" % worst)


if __name__ == "__main__":
    main()
