#!/usr/bin/env python3
"""Quality of the video coder next to ffmpeg's mpeg2video at the same constant bit rate.

Three 720x480 scenes at 29.97 Hz are cut from photographs that Debian packages ship (install
mate-backgrounds): "pan" (a meadow panned by 2 and 0.5 pixels a picture), "zoom" (a ladybird
zoomed in slowly) and "cuts" (three photographs panned in turn, two cuts). Each is encoded at
2, 3 and 4 Mbit/s, and with added temporal noise at 6 Mbit/s, by quenmark-encode (MPEG-2 video
only) and by ffmpeg (-b:v R -minrate R -maxrate R -bufsize 1835008 -g 15 -bf 2 -threads 1);
search method 0 runs against ffmpeg's -motion_est zero, method 2 against ffmpeg's default. The
decoded pictures are compared with the source (PSNR-Y and SSIM over the pictures that exist:
our trailing B frames are dropped). With --fixed, the scenes are also coded at fixed quantisers
so that the rate control can be judged against uniform quantisation at the same size. With --fdct,
each scene is also coded at 2 and 4 Mbit/s with the reduced DCT pair (--fdct 1) next to the full one.

    python3 bench/video/quality.py [build dir] [--fixed] [--fdct]      (default: build/release)
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PHOTOS = "/usr/share/backgrounds/mate"
RATE = "30000/1001"
FRAMES = 150


def run(*cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def make_scenes(tmp):
    n = os.path.join
    p = lambda name: n(PHOTOS, name)
    scenes = {}
    scenes["pan"] = n(tmp, "pan.y4m")
    run("ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", RATE, "-i", p("nature/GreenMeadow.jpg"),
        "-vf", "scale=1600:-2,crop=720:480:x='40+n*2':y='200+n*0.5',format=yuv420p", "-frames:v",
        str(FRAMES), scenes["pan"])
    scenes["zoom"] = n(tmp, "zoom.y4m")
    run("ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", RATE, "-i", p("nature/LadyBird.jpg"), "-vf",
        "scale=1920:-2,zoompan=z='1+0.004*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=720x480:fps="
        + RATE + ",format=yuv420p", "-frames:v", str(FRAMES), scenes["zoom"])
    scenes["cuts"] = n(tmp, "cuts.y4m")
    part = "scale=1280:-2,crop=720:480:x='{x}':y='{y}',trim=end_frame=50,setpts=N/(" + RATE + ")/TB"
    run("ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", RATE, "-i", p("nature/Garden.jpg"), "-loop",
        "1", "-framerate", RATE, "-i", p("abstract/Elephants.jpg"), "-loop", "1", "-framerate", RATE, "-i",
        p("nature/Wood.jpg"), "-filter_complex",
        "[0]" + part.format(x="100+n*3", y="50+n") + "[a];[1]" + part.format(x="300-n*2", y="100") + "[b];[2]"
        + part.format(x="200", y="20+n*2") + "[c];[a][b][c]concat=n=3,format=yuv420p", "-frames:v",
        str(FRAMES), scenes["cuts"])
    for name in ["pan", "zoom", "cuts"]:
        noisy = n(tmp, name + "-noise.y4m")
        run("ffmpeg", "-v", "error", "-y", "-i", scenes[name], "-vf", "noise=alls=6:allf=t", noisy)
        scenes[name + "-noise"] = noisy
    return scenes


def compare(decoded, source):
    """PSNR-Y and SSIM of a stream against its source, pictures aligned by index."""
    graph = ("[0:v]setpts=N/(" + RATE + "*TB),split[a][c];[1:v]setpts=N/(" + RATE + "*TB),split[b][d];"
             "[a][b]psnr=shortest=1;[c][d]ssim=shortest=1")
    err = subprocess.run(["ffmpeg", "-i", decoded, "-i", source, "-lavfi", graph, "-f", "null", "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stderr
    psnr = float(re.search(r"PSNR y:([0-9.]+)", err).group(1))
    ssim = float(re.search(r"SSIM Y:([0-9.]+)", err).group(1))
    return psnr, ssim


def case(encoder, tmp, scenes, scene, rate, method):
    src = scenes[scene]
    ours = os.path.join(tmp, "q-%s-%d-%d.m2v" % (scene, rate, method))
    theirs = os.path.join(tmp, "f-%s-%d-%d.m2v" % (scene, rate, method))
    run(encoder, "--type", "2", "--mpeg", "2", "--vbitrate", str(rate), "--search", str(method), "--video", src,
        "-o", ours, "--log", ours + ".log")
    r = str(rate)
    run("ffmpeg", "-v", "error", "-y", "-i", src, "-c:v", "mpeg2video", "-b:v", r, "-minrate", r, "-maxrate", r,
        "-bufsize", "1835008", "-g", "15", "-bf", "2", "-threads", "1",
        *(["-motion_est", "zero"] if method == 0 else []), theirs)
    return (scene, rate, method, compare(ours, src), compare(theirs, src), os.path.getsize(ours),
            os.path.getsize(theirs))


def fixed(encoder, tmp, scenes, scene, q):
    out = os.path.join(tmp, "x-%s-%d.m2v" % (scene, q))
    run(encoder, "--type", "2", "--mpeg", "2", "--quant", str(q), "--video", scenes[scene], "-o", out, "--log",
        out + ".log")
    return scene, q, os.path.getsize(out), compare(out, scenes[scene])


def reduced(encoder, tmp, scenes, scene, rate, fdct):
    out = os.path.join(tmp, "d-%s-%d-%d.m2v" % (scene, rate, fdct))
    run(encoder, "--type", "2", "--mpeg", "2", "--vbitrate", str(rate), "--fdct", str(fdct), "--video",
        scenes[scene], "-o", out, "--log", out + ".log")
    return compare(out, scenes[scene])


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = args[0] if args else "build/release"
    encoder = os.path.join(build, "tools", "quenmark-encode", "quenmark-encode")
    with tempfile.TemporaryDirectory() as tmp:
        scenes = make_scenes(tmp)
        jobs = [(s, r, m) for s in ["pan", "zoom", "cuts"] for r in [2000000, 3000000, 4000000] for m in [2, 0]]
        jobs += [(s + "-noise", 6000000, m) for s in ["pan", "zoom", "cuts"] for m in [2, 0]]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda j: case(encoder, tmp, scenes, *j), jobs))
        print("%-11s %5s %6s | %-16s | %-16s | %s" % ("scene", "Mbit", "search", "ours PSNR-Y SSIM",
                                                      "ffmpeg PSNR-Y SSIM", "bytes ours / ffmpeg"))
        for scene, rate, method, (p, s), (fp, fs), size, fsize in results:
            print("%-11s %5.1f %6d | %7.2f  %.4f  | %7.2f  %.4f  | %d / %d" %
                  (scene, rate / 1e6, method, p, s, fp, fs, size, fsize))
        if "--fixed" in sys.argv:
            with ThreadPoolExecutor(max_workers=4) as pool:
                rows = list(pool.map(lambda j: fixed(encoder, tmp, scenes, *j),
                                     [(s, q) for s in ["pan", "zoom", "cuts"] for q in [2, 3, 4, 6, 8, 12]]))
            print("\nfixed quantiser (search method 2): scene, quantiser_scale_code, bytes, PSNR-Y, SSIM")
            for scene, q, size, (p, s) in rows:
                print("%-5s q%-2d %9d %7.2f %.4f" % (scene, q, size, p, s))
        if "--fdct" in sys.argv:
            jobs = [(s, r) for s in ["pan", "zoom", "cuts"] for r in [2000000, 4000000]]
            with ThreadPoolExecutor(max_workers=4) as pool:
                rows = list(pool.map(lambda j: (reduced(encoder, tmp, scenes, *j, 0),
                                                reduced(encoder, tmp, scenes, *j, 1)), jobs))
            print("\nDCT pairs (search method 2): scene, Mbit, PSNR-Y and SSIM with --fdct 0 and --fdct 1")
            for (scene, rate), ((p0, s0), (p1, s1)) in zip(jobs, rows):
                print("%-5s %4.1f | %7.2f %.4f | %7.2f %.4f" % (scene, rate / 1e6, p0, s0, p1, s1))


if __name__ == "__main__":
    main()
