"""Shared parts of the side-by-side scripts: test scenes made with ffmpeg, the encoder path, and
running a child process with its CPU time and peak resident memory.

Scenes are 720x480 at 30000/1001 Hz, made once and kept in the work directory. The natural
scenes pan and zoom over photographs of the Debian package plasma-workspace-wallpapers.
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import time

RATE_NUM, RATE_DEN = 30000, 1001
FPS = RATE_NUM / RATE_DEN
WIDTH, HEIGHT = 720, 480
WALLPAPERS = "/usr/share/wallpapers"
WALLPAPER_PACKAGE = "plasma-workspace-wallpapers"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_ENCODER = os.path.join(REPO, "build", "release", "tools", "quenmark-encode", "quenmark-encode")
DEFAULT_WORK = os.path.join(os.environ.get("TMPDIR", "/tmp"), "quenmark-bench")


def frame_count(seconds):
    return int(round(seconds * FPS))


def _photo(name):
    return os.path.join(WALLPAPERS, name, "contents", "images", "2560x1600.jpg")


# Each scene: ffmpeg input arguments and filter chain (S = length in seconds), and the bit rate
# it is compared at unless --rate is given. Photographs are full-range JPEG: format=yuv420p
# brings them to the video range before cropping.
def _forest_pan(s):
    return (["-loop", "1", "-framerate", f"{RATE_NUM}/{RATE_DEN}", "-i", _photo("Path")],
            f"scale=1600:1000,format=yuv420p,"
            f"crop=720:480:x='(in_w-out_w)*t/{s}':y='(in_h-out_h)*(0.5-0.5*cos(2*PI*t/{s}))'")


SCENES = {
    "testsrc2": (lambda s: (["-f", "lavfi", "-i", f"testsrc2=size=720x480:rate={RATE_NUM}/{RATE_DEN}"],
                            "format=yuv420p"), 4000000),
    "mandelbrot": (lambda s: (["-f", "lavfi", "-i",
                               f"mandelbrot=size=720x480:rate={RATE_NUM}/{RATE_DEN}:end_pts={frame_count(s)}"
                               ":start_scale=3:end_scale=0.002:maxiter=256:inner=convergence"],
                              "format=yuv420p"), 4000000),
    "life": (lambda s: (["-f", "lavfi", "-i",
                         f"life=size=240x160:rate={RATE_NUM}/{RATE_DEN}:seed=7:ratio=0.35:mold=20"
                         ":life_color=#f0d060:death_color=#1e2a38:mold_color=#208060"],
                        "scale=720:480:flags=neighbor,format=yuv420p"), 4000000),
    "cellauto": (lambda s: (["-f", "lavfi", "-i",
                             f"cellauto=size=360x240:rate={RATE_NUM}/{RATE_DEN}:rule=110:seed=3"],
                            "scale=720:480:flags=neighbor,format=yuv420p"), 4000000),
    "forest-pan": (_forest_pan, 4000000),
    "boats-zoom": (lambda s: (["-loop", "1", "-framerate", f"{RATE_NUM}/{RATE_DEN}", "-i",
                               _photo("EveningGlow")],
                              f"crop=2400:1600,scale=w='trunc(720*(1+1.5*t/{s})/2)*2'"
                              f":h='trunc(480*(1+1.5*t/{s})/2)*2':eval=frame,crop=720:480,format=yuv420p"),
                   4000000),
    # Temporal noise on the pan: the case where a coder must spend its bits on noise.
    "forest-noise": (lambda s: (_forest_pan(s)[0], _forest_pan(s)[1] + ",noise=alls=8:allf=t"), 6000000),
}


def log(message):
    print(message, file=sys.stderr, flush=True)


def make_scene(work, name, seconds):
    """The scene as a y4m file in work/sources, made on first use."""
    inputs, chain = SCENES[name][0](seconds)
    if any(a.startswith(WALLPAPERS) and not os.path.exists(a) for a in inputs):
        sys.exit(f"scene {name} needs the Debian package {WALLPAPER_PACKAGE} "
                 f"(apt-get install {WALLPAPER_PACKAGE})")
    key = hashlib.sha1(repr((inputs, chain, seconds)).encode()).hexdigest()[:10]
    path = os.path.join(work, "sources", f"{name}-{key}.y4m")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        log(f"making scene {name} ({seconds} s)")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", *inputs, "-vf", chain, "-frames:v",
                        str(frame_count(seconds)), "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", path + ".part"],
                       check=True)
        os.replace(path + ".part", path)
    return path


def make_audio(work, seconds):
    """Stereo 16-bit 48 kHz WAV: two moving chords with a little pink noise."""
    path = os.path.join(work, "sources", f"audio-{seconds}.wav")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        left = "0.25*sin(2*PI*220*t)*(1+0.5*sin(2*PI*0.5*t))+0.15*sin(2*PI*330*t+2*sin(2*PI*3*t))"
        right = "0.25*sin(2*PI*277*t)*(1+0.5*cos(2*PI*0.7*t))+0.1*sin(2*PI*440*t+sin(2*PI*5*t))"
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        f"aevalsrc={left}|{right}:s=48000:d={seconds}", "-f", "lavfi", "-i",
                        f"anoisesrc=c=pink:a=0.03:r=48000:d={seconds}", "-filter_complex",
                        "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0",
                        "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", path + ".part.wav"], check=True)
        os.replace(path + ".part.wav", path)
    return path


def check_encoder(path):
    if not os.access(path, os.X_OK):
        sys.exit(f"no encoder at {path}: build it (cmake --build build/release) or give --encoder")
    return path


def pin_prefix(cpu):
    return [] if cpu is None else ["taskset", "-c", str(cpu)]


def run_measured(cmd, stdout=subprocess.DEVNULL, env=None, stdin=None):
    """Runs cmd; returns wall seconds, CPU seconds (user+sys) and peak RSS in KiB of the child.

    A child forked from this interpreter starts with the interpreter's resident pages counted in
    its peak, so the command runs under /usr/bin/time, whose own child starts small; its %M is the
    peak. The CPU time is wait4's (the time process and its child, to the microsecond)."""
    fd, rss_file = tempfile.mkstemp(prefix="rss-")
    os.close(fd)
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file] + cmd, stdout=stdout,
                                stderr=subprocess.PIPE, stdin=stdin, env=env)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed ({proc.returncode}): "
                               f"{err.decode(errors='replace')[-2000:]}")
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    finally:
        os.unlink(rss_file)
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss": rss}


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def table(rows, header):
    """Plain text table; the first column left-aligned, the others right-aligned."""
    cells = [header] + [[str(c) for c in r] for r in rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(header))]
    out = []
    for k, r in enumerate(cells):
        out.append("  ".join(c.ljust(widths[i]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))
        if k == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)
