#!/usr/bin/env python3
"""Speed of the audio chain next to twolame: frames per CPU-second of the whole process, both
encoding the same 60 s of 48 kHz stereo (tone + noise) at the same rate, stereo mode.

    python3 bench/audio/speed.py [build dir] [kbit/s ...]     (default: build 224)
"""
import os
import resource
import subprocess
import sys
import tempfile

RATE = 48000
SECONDS = 60


def cpu_of(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def frames_in(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "a:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "csv=p=0", path], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    return int(out.strip())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rates = [int(r) for r in sys.argv[2:]] or [224]
    mp2enc = os.path.join(build, "bench", "audio", "mp2enc")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.raw")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", "-e", "signed", "-t", "raw", src,
                        "synth", str(SECONDS), "sine", "440", "whitenoise", "vol", "0.4"], check=True)
        out = os.path.join(tmp, "out.mp2")
        print("%6s %14s %14s %8s" % ("kbit/s", "ours fr/cpu-s", "twolame fr/cpu-s", "ratio"))
        for kbps in rates:
            ours = min(cpu_of([mp2enc, src, out, str(kbps), str(RATE)]) for _ in range(3))
            n_ours = frames_in(out)
            theirs = min(cpu_of(["twolame", "--quiet", "-r", "-s", str(RATE), "-N", "2", "-m", "s", "-b", str(kbps),
                                 src, out]) for _ in range(3))
            n_theirs = frames_in(out)
            a, b = n_ours / ours, n_theirs / theirs
            print("%6d %14.0f %16.0f %8.2f" % (kbps, a, b, a / b))


if __name__ == "__main__":
    main()
