#!/usr/bin/env python3
"""The Windows programs under Wine, against the native build of the same tree:

  tests/windows/test_windows.py WINDOWS_BUILD WINDOWS_X86_BUILD NATIVE_BUILD

WINDOWS_BUILD (64-bit) and WINDOWS_X86_BUILD (32-bit) hold quicksilver.exe,
render_frames.exe, bench_frame.exe and decode_music.exe
(scripts/build/windows_build.sh x86_64, i686); NATIVE_BUILD holds render_frames,
match_recording, read_overlay_time, av_offset and tests/send_close of the
native release build (scripts/measure/av_offset.py uses the one in build/release).

Everything runs in one virtual X server of this run (Xvfb, on a display it
picks itself) and one fresh Wine prefix made once in a temporary directory;
each check has a private PulseAudio server with a null sink of its own (as
the desktop's live-clock test). The checks:
  1. quicksilver.exe (64- and 32-bit) is one file of at most 10 MB that
     needs no DLL but Windows' own, and no code of the three programs moves
     32- or 64-byte vectors with instructions that fault on a stack slot
     aligned to 16 bytes only; it is a program of the windows subsystem
     without a link time stamp, and carries its icon (16 to 256 px), its
     version information and its manifest (per-monitor DPI awareness, the
     supported Windows versions), read back by pe_resources.py; the tools
     stay console programs;
  2. render_frames.exe writes one frame of every scene, raytraced and final,
     byte for byte as the native render_frames does, on the AVX-512 and the
     AVX2 path (where the processor has them) and with the SSE2 path forced;
  3. the song as the program decodes it is the Linux decode from the same
     first sample, to within the decoders' rounding;
  4. a dump run with the effect banks switched off (keys e, r) writes frame
     files byte for byte as native render_frames --stage render, then Escape
     ends it with status 0;
  5. a "win" run opens a 640x320 window whose screenshot is lit; 12 s of the
     null sink, recorded while nothing else of the test runs, are the song
     (block by block cross-correlation; at most one gap of 5 ms or more, of
     at most 40 ms, printed beside what was heard); then TimeMs read off
     10 s of window grabs advances smoothly; Escape ends it with status 0;
  6. the picture minus the sound, measured by scripts/measure/av_offset.py, lies
     within 50 ms either way;
  7. in edit mode Space pauses the show and resumes it, Page Up moves it 5 s
     on, and closing the window ends the program with status 0;
     when the sound server goes away, the show runs on to Escape;
  8. full screen covers the screen: the picture letterboxed in black, with
     hard pixel edges; a window resized to 900x300 letterboxes it too;
  9. failures: no audio device gives plain words, then its line, and
     status 1; music the system
     cannot decode gives its line, the show runs silently to Escape (status
     0) and says why in the bar below the picture; render_frames.exe
     refuses a bad argument with status 2;
 10. started without a console or a file for its lines (as a double-click
     does), a failure that ends the program is shown in a message box, the
     plain words first (no sound device: Wine's trace gives the text);
 11. desktop manners: the display is kept awake from the start and released
     at the end (the calls, as Wine's trace shows them); a minimised live
     run draws nothing (its processor time) while its clock goes on;
     Alt+Enter switches the window to full screen and back;
 12. a dump onto a full disk (a 1 MiB tmpfs) and into a read-only folder
     ends with its line and status 2, no abort, the earlier files complete
     and nothing of the failing one; a dump replaces an earlier run's file;
 13. the 32-bit build: sampled frames byte for byte as the native ones on
     every instruction set the processor has, and a live window whose
     sound is the song.
Every check runs once; the figures are printed; the status is 1 when any
failed. The checks use at most 4 of the processors the run may use (see
WINE_PROCESSORS below). QS_WINDOWS_CHECKS may name some of the checks (their function names
below), QS_WINDOWS_KEEP a directory that receives each check's files
(recordings, screenshots, outputs); QS_WINE_PREFIX_CACHE as in
harness/wine.py.
"""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, ROOT)
from support.checks import (Checks, end_program, expect, fail, output_of, project_version, require_files,  # noqa: E402
                            run, say, selection, tail, usage_error, wait_exit)
from harness.display import VirtualDisplay  # noqa: E402
from support.frames import FRAME_BYTES, compare_dump, frame_name  # noqa: E402
from harness.processes import Processes, end_on_signals  # noqa: E402
from support.recording import record_sink  # noqa: E402
from harness.sound import SoundServer  # noqa: E402
from harness.waiting import wait_until  # noqa: E402
from harness.wine import WinePrefix  # noqa: E402
from harness.x11 import Screen, crop_image, mean_brightness  # noqa: E402

FPS_TITLE = r"^[0-9]+ cores  FPS: "
FULL_SCREEN_BARS = ("1280x40+0+0", "1280x40+0+680", "1280x640+0+40")
NO_SOUND_WORDS = "No sound output was found. Connect or switch on a sound device, then start the show again."
# The sound of a live run under Wine: a gap is a run of 5 ms or more of
# digital silence, a jump the song going on elsewhere after a block that is
# not the song (a shorter silence, or samples lost). One short drop-out of
# Wine's stream in a recording, of either kind, is allowed whatever the
# machine's load; the figures are printed beside it.
MAX_GAPS = 1
MAX_GAP_MS = 40.0


class Run:
    """What every check shares: the builds, the processes, the display, the
    Wine prefix and the check's own sound server."""
    win = win32 = native = music = version = None
    processes = screen = prefix = sound = None


R = Run()


def env(**extra):
    """The environment of a program of a check: the display, the prefix, the
    check's sound server, then EXTRA."""
    base = R.screen.env
    if R.sound is not None:
        base = R.sound.environment(base)
    return R.prefix.environment(base, **extra)


def exe(build, name):
    return os.path.join(build, name)


def wine(*arguments):
    return [R.prefix.wine, *arguments]


def start(command, log, **extra):
    """Starts a program of the check (its output and errors into LOG)."""
    return R.processes.start(command, log=log, env=env(**extra))


def wine_within(seconds, arguments, log=None, cwd=None, **extra):
    """A Windows program that must end by itself: stopped after SECONDS so
    that a hang fails the check instead of the whole run. Returns its status."""
    out = open(log, "wb") if log else subprocess.DEVNULL
    try:
        process = subprocess.Popen(wine(*arguments), stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=env(**extra), cwd=cwd, start_new_session=True)
        R.processes.running.append(process)
        try:
            return process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            R.processes.stop(process)
            fail(f"{os.path.basename(arguments[0])} did not end within {seconds} s")
    finally:
        if log:
            out.close()


def ended_with(process, seconds, log, status=0, what="exit status"):
    got = wait_exit(R.processes, process, seconds, log)
    expect(got == status, f"{what} {got}, not {status}; output: {tail(log)}")


def press(*keys):
    expect(R.screen.press(*keys), f"cannot send keys {' '.join(keys)} to the window")


def pause(seconds):
    """A pause the check needs as a length of time (the program must go on
    for that long), not a wait for something to appear."""
    time.sleep(seconds)


# -- 1. self-contained builds -----------------------------------------------

WINDOWS_DLLS = re.compile(r"kernel32\.dll|user32\.dll|gdi32\.dll|ole32\.dll|msacm32\.dll|msvcrt\.dll|advapi32\.dll|"
                          r"api-ms-win-.*")
ALIGNED_WIDE_MOVE = re.compile(r"vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq)\s+.*%[yz]mm")


def self_contained_build(build, objdump):
    program = exe(build, "quicksilver.exe")
    size = os.stat(program).st_size
    say(f"{program}: {size} bytes")
    expect(size <= 10 * 1024 * 1024, "quicksilver.exe is larger than 10 MB")
    headers = output_of([objdump, "-p", program])
    dlls = sorted({name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)})
    say(f"imports: {' '.join(dlls)}")
    foreign = [dll for dll in dlls if not WINDOWS_DLLS.fullmatch(dll)]
    expect(not foreign, f"quicksilver.exe needs DLLs that Windows does not have: {' '.join(foreign)}")
    code = output_of([objdump, "-d", program, exe(build, "render_frames.exe"), exe(build, "bench_frame.exe")])
    aligned = sum(1 for line in code.splitlines() if ALIGNED_WIDE_MOVE.search(line))
    say(f"aligned 32- and 64-byte vector moves: {aligned}")
    expect(aligned == 0, f"the programs hold {aligned} aligned 32- or 64-byte vector moves")
    resources = run([sys.executable, os.path.join(HERE, "pe_resources.py"), program, R.version, "--icon-png",
                     f"icon-{os.path.basename(build)}.png"])
    print(resources.stdout + resources.stderr, end="", flush=True)
    expect(resources.returncode == 0, f"{program}: its headers or resources are not as they should be")
    for tool in ("render_frames", "bench_frame", "decode_music"):
        found = re.search(r"^Subsystem\s*0*([0-9]*)", output_of([objdump, "-p", exe(build, tool + ".exe")]), re.M)
        subsystem = found.group(1) if found else "(none)"
        expect(subsystem == "3", f"{tool}.exe is not a console program (subsystem {subsystem})")


def self_contained():
    self_contained_build(R.win, "x86_64-w64-mingw32-objdump")
    self_contained_build(R.win32, "i686-w64-mingw32-objdump")


# -- 2. and 13. frames of the Windows renderer ------------------------------

def frames_on(simd, build=None, step=1000, stages=("render", "final")):
    """One frame every STEP ms of 500..9500, each stage, from render_frames.exe
    on SIMD against native render_frames."""
    build = build or R.win
    expected = (9500 - 500) // step + 1
    for stage in stages:
        span = ["--from", "500", "--to", "9500", "--step", str(step), "--stage", stage]
        output_of([exe(R.native, "render_frames"), *span, "--out", f"native-{stage}"])
        status = wine_within(600, [exe(build, "render_frames.exe"), "--simd", simd, *span, "--out",
                                   f"{simd}-{stage}"], log=f"{simd}-{stage}.err")
        expect(status == 0, f"render_frames.exe --simd {simd} failed (status {status}): {tail(f'{simd}-{stage}.err')}")
        count = 0
        for native_frame in sorted(glob.glob(f"native-{stage}/framedump_*.tga")):
            name = os.path.basename(native_frame)
            ours = os.path.join(f"{simd}-{stage}", name)
            expect(os.path.isfile(ours) and filecmp.cmp(native_frame, ours, shallow=False),
                   f"{simd}, {stage}: {name} differs from the native frame")
            count += 1
        expect(count == expected, f"{count} native frames instead of {expected}")
        say(f"{simd}, {stage}: {count} frames identical")


def frames_where_present(simd, **options):
    """frames_on SIMD where the processor has it."""
    build = options.get("build") or R.win
    status = wine_within(120, [exe(build, "render_frames.exe"), "--simd", simd, "--from", "0", "--to", "0", "--out",
                               "probe"], log="probe.err")
    if status != 0:
        with open("probe.err", errors="replace") as f:
            said = f.read()
        expect(f"has no {simd}" in said, f"render_frames.exe --simd {simd} failed (status {status}): {said.strip()}")
        say(f"skipped: this processor has no {simd}")
        return
    frames_on(simd, **options)


def frames_avx512():
    frames_where_present("avx512")


def frames_avx2():
    frames_where_present("avx2")


def frames_sse2():
    frames_on("sse2")


def x86_frames():
    """The 32-bit build, sampled: every third scene's final frame on every
    level the processor has."""
    for simd in ("avx512", "avx2", "sse2"):
        os.makedirs(simd, exist_ok=True)
        os.chdir(simd)
        try:
            frames_where_present(simd, build=R.win32, step=3000, stages=("final",))
        finally:
            os.chdir("..")


# -- 3. the decoded song -----------------------------------------------------

def decoded_song():
    status = wine_within(300, [exe(R.win, "decode_music.exe"), "song.raw"], log="decode.txt")
    expect(status == 0, f"decode_music.exe failed (status {status}): {tail('decode.txt')}")
    result = run([exe(R.native, "match_recording"), "--compare-decode", R.music, "song.raw"], 300)
    print(result.stdout, end="", flush=True)
    expect(result.returncode == 0, f"the decodes differ: {(result.stdout + result.stderr).strip()[-300:]}")


# -- 4. a dump run -------------------------------------------------------------

def dump_frames():
    # A file of an earlier run is replaced whole (renamed over, as Windows
    # allows only when asked).
    with open(frame_name(0), "w") as f:
        f.write("an earlier run")
    process = start(wine(exe(R.win, "quicksilver.exe"), "dump"), "output.txt")
    expect(wait_until(lambda: os.path.exists(frame_name(1)), 60),
           f"no frame was written; output: {tail('output.txt')}")
    press("e", "r")
    expect(wait_until(lambda: os.path.exists(frame_name(240)), 60), "frame 240 was never written")
    press("Escape")
    ended_with(process, 30, "output.txt")
    expect(os.stat(frame_name(0)).st_size == FRAME_BYTES, f"the earlier {frame_name(0)} was not replaced")
    parts = glob.glob("*.part")
    expect(not parts, f"partial files are left: {' '.join(parts)}")
    # The frames before the keys took effect went through the effect banks;
    # from the first raytraced-only frame on, every frame must be the native one.
    compare_dump(R.native, ".", 120)


# -- pictures ------------------------------------------------------------------

def lit(path, label):
    brightness = mean_brightness(path)
    say(f"{label}: mean brightness {brightness:.4f}")
    expect(brightness > 0.02, f"the {label} is dark ({brightness:.4f})")


def letterboxed_within(seconds, path, bars, label, crop=None):
    """Grabs the screen (or CROP of it) into PATH until it is letterboxed
    (letterboxed() with the crops BARS), for up to SECONDS: the program
    redraws at a new size after a frame or two. The last grab's figures are
    printed; True once it is letterboxed."""
    def now():
        R.screen.grab(path, crop)
        return letterboxed(path, *bars, label, quiet=True)
    done = bool(wait_until(now, seconds, poll=0.2))
    letterboxed(path, *bars, label)
    return done


def letterboxed(image, bar1, bar2, picture, label, quiet=False):
    """The two bars (crop geometries) of the screenshot are black and the
    picture between them is lit; the crops are kept as bar1.png, bar2.png
    and picture.png."""
    for crop, name in ((bar1, "bar1.png"), (bar2, "bar2.png"), (picture, "picture.png")):
        crop_image(image, crop, name)
    a, b, p = (mean_brightness(name) for name in ("bar1.png", "bar2.png", "picture.png"))
    if not quiet:
        say(f"{label}: bars {a:g} and {b:g}, picture {p:g}")
    return a == 0 and b == 0 and p > 0.02


def grab_when_lit(path, region, seconds, crop=None, threshold=0.02):
    """Grabs the screen (or CROP of it) into PATH until REGION of the grab is
    brighter than THRESHOLD, for up to SECONDS; True once it is."""
    def lit_now():
        R.screen.grab(path, crop)
        return mean_brightness(path, region) > threshold
    return bool(wait_until(lit_now, seconds, poll=0.2))


class Window:
    """quicksilver.exe win, started, with its FPS title shown."""

    def __init__(self, program=None, log="output.txt", **extra):
        self.log = log
        self.process = start(wine(program or exe(R.win, "quicksilver.exe"), "win"), log, **extra)
        self.id = R.screen.wait_window(FPS_TITLE, 60)
        if self.id is None:
            R.processes.stop(self.process)
            fail(f"the FPS title never appeared; output: {tail(log)}")
        self.measure()

    def measure(self):
        g = R.screen.geometry(self.id)
        self.x, self.y, self.width, self.height = g.get("X"), g.get("Y"), g.get("WIDTH"), g.get("HEIGHT")
        return f"{self.width}x{self.height}"

    def crop(self):
        return f"640x320+{self.x}+{self.y}"

    def shown_time(self):
        """TimeMs off one grab of the window (the info overlay on), or None."""
        result = subprocess.run([exe(R.native, "read_overlay_time"), "--size", "640x320"],
                                input=R.screen.grab_raw(self.crop()), capture_output=True)
        text = result.stdout.decode().strip()
        return int(text) if result.returncode == 0 and text.isdigit() else None

    def overlay_on(self):
        """Edit mode and the info overlay (keys e, i), waited for until its
        TimeMs can be read."""
        press("e", "i")
        expect(wait_until(lambda: self.shown_time() is not None, 10), "the info overlay could not be read")

    def time_when(self, condition, seconds):
        """The first time read that meets CONDITION within SECONDS, else the
        last one read."""
        last = [None]

        def met():
            last[0] = self.shown_time()
            return last[0] is not None and condition(last[0])
        wait_until(met, seconds)
        return last[0]

    def standing_time(self, seconds):
        """The time once two grabs 0.2 s apart show the same (within SECONDS),
        else the last one read."""
        last = [self.shown_time()]

        def standing():
            time.sleep(0.2)
            now = self.shown_time()
            same = now is not None and now == last[0]
            last[0] = now
            return same
        wait_until(standing, seconds, poll=0)
        return last[0]

    def alive(self):
        return self.process.poll() is None

    def escape(self, status=0):
        press("Escape")
        ended_with(self.process, 30, self.log, status)

    def stop(self):
        end_program(R.processes, self.process)


def times_read(*times):
    expect(all(t is not None for t in times), f"the overlay could not be read (read: {times})")


def sound_is_the_song(path, min_seconds):
    """The recording is the song: match_recording's figures and its gaps,
    held to the allowance, whatever the machine's load."""
    result = run([exe(R.native, "match_recording"), "--min-seconds", str(min_seconds), "--allow-gaps", R.music, path],
                 300)
    print(result.stdout, end="", flush=True)
    gaps = [float(ms) for ms in re.findall(r"^gap at [0-9.]+ s: ([0-9.]+) ms", result.stdout, re.M)]
    jumps = re.search(r"^jumps: ([0-9]+)$", result.stdout, re.M)
    jumps = int(jumps[1]) if jumps else 0
    moves = [abs(int(frames)) * 1000 / 44100 for frames in
             re.findall(r"^jump at [0-9.]+ s: the song goes on ([-+0-9]+) frames", result.stdout, re.M)]
    drops = gaps + moves + [float("inf")] * (jumps - len(moves))
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    say(f"gaps: {len(gaps)} ({sum(gaps):.1f} ms in all, the longest {max(gaps, default=0):.1f} ms), jumps: {jumps}; "
        f"allowed: at most {MAX_GAPS} of at most {MAX_GAP_MS:g} ms (load average {load} on "
        f"{len(os.sched_getaffinity(0))} processors of this run)")
    faults = [line[len("FAIL: "):] for line in result.stdout.splitlines() if line.startswith("FAIL: ")]
    expect(result.returncode == 0, "the recorded sound is not the song: "
           + ("; ".join(faults) or f"status {result.returncode}, {result.stderr.strip()}"))
    expect(len(drops) <= MAX_GAPS and max(drops, default=0) <= MAX_GAP_MS,
           f"the sound has {len(gaps)} gaps ({', '.join(f'{g:.1f}' for g in gaps)} ms) and {jumps} jumps "
           f"({', '.join(f'{m:.1f}' for m in moves)} ms)")


# -- 5. the live window ----------------------------------------------------------

def window_run():
    """The window, then 12 s of the null sink recorded while nothing but the
    program runs, then 10 s of window grabs with the info overlay on."""
    w = Window()
    say(f"window: {R.screen.title(w.id)}, {w.width}x{w.height} at {w.x},{w.y}")
    try:
        expect((w.width, w.height) == (640, 320), f"the window is {w.width}x{w.height}, not 640x320")
        R.screen.grab("window.png", w.crop())
        lit("window.png", "window screenshot")
        record_sink(R.sound, 12, "sink.raw")
        w.overlay_on()
        R.screen.grab("overlay.png", w.crop())
        figures, statuses = grab_times(w)
        print(figures, end="", flush=True)
        expect(w.alive(), f"the program ended during the recording; output: {tail(w.log)}")
        w.escape()
    finally:
        w.stop()
    sound_is_the_song("sink.raw", 11)
    expect(statuses[0] == 0, f"ffmpeg failed (status {statuses[0]}): {tail('grabs.log')}")
    expect(statuses[1] == 0, f"TimeMs did not advance smoothly: {tail('tool.txt')}")


def grab_times(w):
    """10 s of grabs of the window at 60 a second, read by read_overlay_time
    --check: its figures and the two programs' statuses."""
    with open("grabs.log", "wb") as log, open("figures.txt", "wb") as figures, open("tool.txt", "wb") as errors:
        grabber = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-f", "x11grab", "-draw_mouse", "0",
             "-framerate", "60", "-video_size", "640x320", "-i", f"{R.screen.env['DISPLAY']}+{w.x},{w.y}", "-t", "10",
             "-vf", "showinfo=checksum=0", "-fps_mode", "passthrough", "-enc_time_base", "-1", "-f", "rawvideo",
             "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
            env=R.screen.env, start_new_session=True)
        R.processes.running.append(grabber)
        reader = subprocess.Popen([exe(R.native, "read_overlay_time"), "--size", "640x320", "--check", "--grab-log",
                                   "grabs.log", "--max-large-step-percent", "1"], stdin=grabber.stdout, stdout=figures,
                                  stderr=errors, start_new_session=True)
        R.processes.running.append(reader)
        grabber.stdout.close()
        statuses = (wait_exit(R.processes, grabber, 60, "grabs.log"), wait_exit(R.processes, reader, 60, "tool.txt"))
    with open("figures.txt", errors="replace") as f:
        return f.read(), statuses


# -- 6. picture against sound ------------------------------------------------------

def heard_in_step():
    """The picture keeps in step with what is heard: scripts/measure/av_offset.py records
    the window and the sound on one clock (in its own X server and sound
    server), calibrated against a reference that knows when each sample
    plays, and prints the picture minus the sound. Lip sync is lost to the
    eye at about 45 ms either way; 50 ms leaves room for one dropout of
    Wine's stream, which delays the sound while the device clock runs on."""
    with open("quicksilver-under-wine", "w") as f:
        f.write(f'#!/bin/sh\nexec "{R.prefix.wine}" "{exe(R.win, "quicksilver.exe")}" "$@"\n')
    os.chmod("quicksilver-under-wine", 0o755)
    with open("offset.txt", "wb") as out, open("offset.err", "wb") as errors:
        measure = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "measure", "av_offset.py"), "--seconds", "6",
                                    "./quicksilver-under-wine"], stdout=out, stderr=errors,
                                   env=R.prefix.environment(), start_new_session=True)
        R.processes.running.append(measure)
        status = wait_exit(R.processes, measure, 600, "offset.err")
    expect(status == 0, f"av_offset.py failed (status {status}): {tail('offset.err')}")
    with open("offset.txt") as f:
        text = f.read()
    for line in text.splitlines():
        if re.match(r"^  (sound|picture minus sound|offset)", line):
            say(line)
    found = re.findall(r"^  offset at picture changes: ([-+0-9.]+) ms", text, re.M)
    expect(found, f"av_offset.py printed no offset: {tail('offset.txt')}")
    offset = float(found[-1])
    say(f"picture minus sound: {offset:g} ms (at most 50 ms either way)")
    expect(-50 <= offset <= 50, f"the picture is {offset:g} ms off the sound")


# -- 7. keys, close, the sound server lost ---------------------------------------

def keys_and_close():
    """The keys of edit mode reach the music: Space pauses the show (its time
    stands still) and resumes it, Page Up moves it 5 s on, Page Down twice
    from there goes back to the start and no further; closing the window ends
    the program with status 0."""
    w = Window()
    try:
        w.overlay_on()
        playing = w.shown_time()
        press("space")
        # Paused: two grabs 0.2 s apart show one time; 1.5 s later it is still that.
        paused = w.standing_time(3)
        pause(1.5)
        later = w.shown_time()
        press("Prior", "space")
        resumed = w.time_when(lambda t: t >= (later or 0) + 4500, 3)
        say(f"TimeMs playing {playing}, paused {paused} and 1.5 s later {later}, after Page Up and resuming {resumed}")
        times_read(playing, paused, later, resumed)
        expect(paused == later, "the show went on while the music was paused")
        expect(later + 4500 <= resumed <= later + 6500, "Page Up did not move the show 5 s on")
        press("Next", "Next")
        back = w.time_when(lambda t: t <= 1500, 3)
        say(f"TimeMs after Page Down twice from {resumed}: {back}")
        times_read(back)
        expect(back <= 1500, "Page Down twice did not go back to the start")
        closed = run([exe(R.native, "tests/send_close"), "cores  FPS: "], 30, env=R.screen.env)
        expect(closed.returncode == 0, f"no window to close: {closed.stderr.strip()}")
        ended_with(w.process, 30, w.log, what="closing the window: exit status")
        say("closing the window: status 0")
    finally:
        w.stop()


def sound_lost():
    """The sound server goes away during the show (as when a device is
    unplugged): the stream's clock can no longer say where the music is, and
    the show runs on by the monotonic clock until Escape ends it with status
    0. The check's sound server is its own, so ending it touches no other."""
    w = Window()
    try:
        w.overlay_on()
        before = w.shown_time()
        R.sound.close()
        pause(1)
        after = w.shown_time()
        pause(1.5)
        later = w.shown_time()
        say(f"TimeMs {before} with the sound server, {after} 1 s after it went and {later} 1.5 s after that")
        times_read(before, after, later)
        expect(after + 1000 <= later <= after + 2000, "the show did not run on without its sound server")
        w.escape()
    finally:
        w.stop()


# -- 8. full screen and a resized window -----------------------------------------

def full_screen():
    process = start(wine(exe(R.win, "quicksilver.exe")), "output.txt")
    try:
        expect(R.screen.wait_window(r"^Demo$", 60), f"no window; output: {tail('output.txt')}")
        # 1280x720 holds the 2:1 picture at 1280x640, with 40 rows of black above and below.
        boxed = letterboxed_within(20, "screen.png", FULL_SCREEN_BARS, "full screen")
        press("Escape")
        ended_with(process, 30, "output.txt")
    finally:
        end_program(R.processes, process)
    expect(boxed, "the picture is not letterboxed on the whole screen")
    # Hard pixel edges: at 4x every block of 4x4 screen pixels is one colour,
    # so taking every fourth pixel and enlarging that again gives the same image.
    subprocess.run(["convert", "picture.png", "-sample", "25%", "-sample", "400%", "blocks.png"], check=True)
    smoothed = run(["compare", "-metric", "AE", "picture.png", "blocks.png", "null:"]).stderr.strip()
    say(f"screen pixels that differ from their 4x4 block: {smoothed}")
    expect(smoothed == "0", "the picture is not enlarged with hard pixel edges")


def resized_window():
    """A window made wider than 2:1 shows the picture at its full height,
    centred, with black bars left and right."""
    w = Window()
    try:
        R.screen.xdotool("windowsize", w.id, "900", "300")
        size = wait_until(lambda: w.measure() == "900x300", 5)
        boxed = letterboxed_within(5, "resized.png", ("150x300+0+0", "150x300+750+0", "600x300+150+0"),
                                   "900x300 window", crop=f"{w.width}x{w.height}+{w.x}+{w.y}")
        w.escape()
    finally:
        w.stop()
    expect(size, f"the window did not take 900x300 but {w.width}x{w.height}")
    expect(boxed, "the picture is not letterboxed in the resized window")


# -- 9. and 10. failures -------------------------------------------------------------

def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def lines_matching(pattern, path):
    return [line.rstrip("\r") for line in read(path).splitlines() if re.search(pattern, line)]


def failures():
    status = wine_within(120, [exe(R.win, "quicksilver.exe"), "win"], log="no_audio.txt",
                         PULSE_SERVER="unix:/nonexistent/socket")
    said = lines_matching(r"^Audio device", "no_audio.txt")
    say(f"no audio device: status {status}, \"{said[0] if said else ''}\"")
    expect(status == 1, f"no audio device: status {status}, not 1")
    expect(lines_matching(r"^Audio device could not be opened! WASAPI error: ", "no_audio.txt"),
           f"no audio device: no failure line; output: {tail('no_audio.txt')}")
    # The plain words come first, on standard error (here in the same file).
    lines = [line.rstrip("\r") for line in read("no_audio.txt").splitlines() if not line.startswith("ALSA lib")]
    expect(lines and lines[0] == NO_SOUND_WORDS, f"no audio device: the plain words do not come first: {lines[:3]}")

    # Full screen: the notice stands in the black bar below the picture.
    process = start(wine(exe(R.win, "quicksilver.exe")), "no_codec.txt", WINEDLLOVERRIDES="l3codeca.acm=d")
    try:
        expect(R.screen.wait_window(r"^Demo$", 60), f"no codec: the show did not run; {tail('no_codec.txt')}")
        grab_when_lit("no_codec.png", "1280x40+0+680", 20, threshold=0.002)
        expect(process.poll() is None, "no codec: the program ended early")
        top = mean_brightness("no_codec.png", "1280x40+0+0")
        bottom = mean_brightness("no_codec.png", "1280x40+0+680")
        say(f"no MP3 codec, full screen: bar above the picture {top:g}, below it (the notice) {bottom:g}")
        expect(top == 0 and bottom > 0.002, "no codec: the notice is not shown in the bar below the picture")
        press("Escape")
        status = wait_exit(R.processes, process, 30, "no_codec.txt")
    finally:
        end_program(R.processes, process)
    said = lines_matching(r"^Failed", "no_codec.txt")
    say(f"no MP3 codec: status {status}, \"{said[0] if said else ''}\"")
    expect(lines_matching(r"^Failed to load music from memory! ACM error: ", "no_codec.txt"),
           "no codec: no failure line")
    expect(status == 0, f"no codec: status {status}, not 0")

    status = wine_within(120, [exe(R.win, "render_frames.exe"), "--simd", "neon"], log="bad.txt")
    first = (read("bad.txt").splitlines() or [""])[0].rstrip("\r")
    say(f"render_frames.exe --simd neon: status {status}, \"{first}\"")
    expect(status == 2, f"a bad argument gave status {status}, not 2")
    expect("bad value 'neon' for --simd" in read("bad.txt"), "the bad argument is not named")


def no_console():
    """Started as a double-click starts it (wine start: no console, no
    handles for its lines), a failure that ends the program is shown in a
    message box with its line; Enter closes it and the program ends with its
    status (1), which start /wait passes on."""
    # Wine's trace of the box it makes gives the box's text.
    process = start(wine("start", "/wait", "/unix", exe(R.win, "quicksilver.exe"), "win"), "start.txt",
                    WINEDEBUG="+msgbox", PULSE_SERVER="unix:/nonexistent/socket")
    try:
        box = R.screen.wait_window(r"^Quicksilver Hour$", 60)
        expect(box, f"no message box appeared; output: {tail('start.txt')}")
        g = R.screen.geometry(box)
        R.screen.grab("message_box.png", f"{g['WIDTH']}x{g['HEIGHT']}+{g['X']}+{g['Y']}")
        say(f"message box: {g['WIDTH']}x{g['HEIGHT']}")
        expect(not lines_matching(r"^Audio device", "start.txt"), "the line went to the starter's output too")
        R.screen.xdotool("windowfocus", box)
        R.screen.xdotool("key", "Return")
        status = wait_exit(R.processes, process, 30, "start.txt")
    finally:
        end_program(R.processes, process)
    say(f"after Enter: status {status}")
    expect(status == 1, f"status {status} after the message box, not 1")
    found = re.search(r'trace:msgbox:MSGBOX_OnInit L(".*")', read("start.txt"))
    text = found.group(1) if found else ""
    say(f"the box's text: {text}")
    expect(f'"{NO_SOUND_WORDS}\\nAudio device could not be opened! WASAPI error: ' in text,
           f"the box does not give the plain words first, then the line: {text}")


# -- 11. desktop manners -------------------------------------------------------------

def display_awake():
    """The display is kept awake from the start to the end of the run: Wine's
    trace shows SetThreadExecutionState with ES_CONTINUOUS |
    ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED (0x80000003) first and
    ES_CONTINUOUS alone last."""
    w = Window(WINEDEBUG="warn+ntdll")
    try:
        pause(1)
        w.escape()
    finally:
        w.stop()
    calls = re.findall(r"NtSetThreadExecutionState \((0x[0-9a-f]*),", read(w.log))
    say(f"SetThreadExecutionState calls: {' '.join(calls)}")
    expect(calls == ["0x80000003", "0x80000000"], "the display is not held for the run and released at its end")


def window_manager_running():
    """A window manager has announced itself on the root window."""
    found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=R.screen.env, capture_output=True,
                           text=True).stdout
    return "window id" in found


def cpu_ticks(pid):
    """Processor time of a process, in clock ticks (user and system)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def program_pid(program):
    """The process that runs the program of `quicksilver.exe win` (Wine's
    launcher, whose status the check waits for, is another)."""
    found = subprocess.run(["pgrep", "-f", "-x", f"{program} win"], capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def minimised_and_alt_enter():
    """Minimised (by a window manager, run for this check alone), the live run
    draws no frames: it takes almost no processor time, while its clock goes
    on, as the show's time read after restoring it says. Alt+Enter switches
    the window to full screen and back."""
    w = Window()
    try:
        program = program_pid(exe(R.win, "quicksilver.exe"))
        expect(program, "the program's process is not found")
        w.overlay_on()
        per_second = os.sysconf("SC_CLK_TCK")
        ticks = cpu_ticks(program)
        pause(2)
        drawing = cpu_ticks(program) - ticks
        before = w.shown_time()
        wm = R.processes.start(["openbox"], log="openbox.log", env=R.screen.env)
        try:
            expect(wait_until(window_manager_running, 10), f"openbox did not start: {tail('openbox.log')}")
            pause(2)  # openbox takes the window over (an X client sees no sign of that)
            expect(R.screen.xdotool("windowminimize", "--sync", w.id), "cannot minimise the window")
            pause(1)
            ticks = cpu_ticks(program)
            pause(3)
            hidden = cpu_ticks(program) - ticks
            if not R.screen.xdotool("windowactivate", "--sync", w.id):
                R.screen.xdotool("windowmap", "--sync", w.id)
        finally:
            R.processes.stop(wm)
        # Restored, and back on the root window: the first grabs may still show
        # the frame drawn before minimising, so the time is read until it is
        # the one expected, or for 5 s (the last one read is judged).
        w.measure()
        after = w.time_when(lambda t: before is not None and t >= before + 4000, 5)
        say(f"processor time: {drawing} ticks in 2 s drawing, {hidden} ticks in 3 s minimised "
            f"({per_second} ticks a second)")
        say(f"TimeMs {before} before minimising, {after} after about 5 s minimised")
        expect(drawing >= per_second, f"the drawing run took only {drawing} ticks in 2 s: not the program's process")
        expect(hidden <= per_second * 3 // 10, f"the minimised run took {hidden} ticks in 3 s: it still draws")
        times_read(before, after)
        expect(after >= before + 4000, "the show's clock did not go on while minimised")

        press("alt+Return")
        full = wait_until(lambda: w.measure() == "1280x720", 5)
        boxed = letterboxed_within(5, "alt_enter.png", FULL_SCREEN_BARS, "after Alt+Enter")
        say(f"after Alt+Enter: {w.measure()}, title \"{R.screen.title(w.id)}\"")
        expect(full, "Alt+Enter did not switch to full screen")
        expect(boxed, "the full screen after Alt+Enter is not letterboxed")
        press("alt+Return")
        back = wait_until(lambda: w.measure() == "640x320", 5)
        say(f"after Alt+Enter again: {w.width}x{w.height}")
        expect(back, "Alt+Enter did not switch back to the window")
        w.escape()
    finally:
        w.stop()


# -- 12. dumps that cannot write ------------------------------------------------------

def dump_fails_in(directory, line, name):
    """A dump run in DIRECTORY ends by itself with a line that matches LINE
    (its group: the failing frame's number) and status 2, without an abort;
    every frame file before the failing one is complete."""
    log = os.path.abspath(name + ".txt")
    status = wine_within(120, [exe(R.win, "quicksilver.exe"), "dump"], log=log, cwd=directory)
    said = (lines_matching(r"^Could not write", log) or [""])[0]
    say(f"{name}: status {status}, \"{said}\"")
    expect(status == 2, f"{name}: status {status}, not 2; {tail(log)}")
    expect("terminate called" not in read(log), f"{name}: the program aborted")
    found = re.search(line, said)
    expect(found, f"{name}: not the expected line")
    n = int(found.group(1))
    for k in range(n):
        path = os.path.join(directory, frame_name(k))
        expect(os.path.isfile(path) and os.stat(path).st_size == FRAME_BYTES, f"{name}: {path} is not complete")
    path = os.path.join(directory, frame_name(n))
    expect(not os.path.exists(path), f"{name}: part of {path} is left under its name")
    parts = glob.glob(os.path.join(directory, "*.part"))
    expect(not parts, f"{name}: partial files are left: {' '.join(parts)}")
    say(f"{name}: frames 0 to {n - 1} complete, nothing of frame {n}")


def dump_cannot_write():
    """A full disk (a 1 MiB tmpfs: six frames fit) and a read-only folder (a
    tmpfs mounted read-only). Mounting needs root; elsewhere the check says
    so. The system's text is Wine's: "Invalid argument" for the full disk
    (its C library's mapping), "Permission denied" for the read-only folder."""
    os.makedirs("disk")
    os.makedirs("readonly")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1024k", "tmpfs", "disk"], capture_output=True).returncode:
        say("skipped: mounting a small tmpfs needs root")
        return
    try:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", "readonly"],
                                 capture_output=True, text=True)
        expect(mounted.returncode == 0, f"cannot mount a read-only tmpfs: {mounted.stderr.strip()}")
        try:
            problems = []
            for directory, line, name in (("disk", r"^Could not write frame file framedump_(0000[0-9][1-9])\.tga: .",
                                           "full_disk"),
                                          ("readonly", r"^Could not write frame file framedump_(000000)\.tga: .",
                                           "read_only")):
                try:
                    dump_fails_in(directory, line, name)
                except Exception as failure:  # both cases run; each failure is reported
                    say(f"FAIL: {failure}")
                    problems.append(name)
            expect(not problems, f"failed: {' '.join(problems)}")
        finally:
            subprocess.run(["umount", "readonly"])
    finally:
        subprocess.run(["umount", "disk"])


# -- 13. the 32-bit window ------------------------------------------------------------

def x86_window_run():
    """The 32-bit program's live window: lit, its sound the song, Escape ends it."""
    w = Window(exe(R.win32, "quicksilver.exe"))
    try:
        say(f"32-bit window: {R.screen.title(w.id)}, {w.width}x{w.height}")
        expect((w.width, w.height) == (640, 320), f"the window is {w.width}x{w.height}, not 640x320")
        R.screen.grab("window.png", w.crop())
        lit("window.png", "32-bit window screenshot")
        record_sink(R.sound, 10, "sink.raw")
        pause(2)
        say(R.screen.title(w.id))
        w.escape()
    finally:
        w.stop()
    sound_is_the_song("sink.raw", 9)


# The checks and the programs they start use at most this many of the
# processors this run may use. Under Wine every wait of every thread is a
# request to one server process, which the sound's feeding thread waits on
# too. With a render worker for each of 15 processors the window's sound
# dropped out in about half of the live checks (at a load of about 1.5),
# with 8 in 1 of 8, with 4 in none of 8; the frame rate was the same (the
# frame's serial part bounds it). Windows has no such server.
WINE_PROCESSORS = 4


def use_at_most_processors(count):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) > count:
        os.sched_setaffinity(0, allowed[:count])
        say(f"the checks run on {count} of the {len(allowed)} processors this run may use")


# window_run is the first of the checks that play: each check has a sound
# server of its own, so what another check played cannot spoil its recording.
CHECKS = [self_contained, frames_avx512, frames_avx2, frames_sse2, decoded_song, window_run, dump_frames,
          heard_in_step, keys_and_close, sound_lost, full_screen, resized_window, failures, no_console, display_awake,
          minimised_and_alt_enter, dump_cannot_write, x86_frames, x86_window_run]


def main():
    if len(sys.argv) != 4:
        usage_error("usage: tests/windows/test_windows.py WINDOWS_BUILD WINDOWS_X86_BUILD NATIVE_BUILD")
    R.win, R.win32, R.native = (os.path.abspath(path) for path in sys.argv[1:])
    by_name = {check.__name__: check for check in CHECKS}
    chosen = selection("QS_WINDOWS_CHECKS", list(by_name))
    for tool in ("Xvfb", "pulseaudio", "pactl", "parec", "xdotool", "import", "convert", "ffmpeg"):
        if not shutil.which(tool):
            sys.exit(f"FAIL: {tool} is not installed (scripts/build/deps.sh lists the packages)")
    require_files([exe(R.win, "quicksilver.exe"), exe(R.win, "render_frames.exe"), exe(R.win, "decode_music.exe"),
                   exe(R.win32, "quicksilver.exe"), exe(R.win32, "render_frames.exe"),
                   exe(R.native, "render_frames"), exe(R.native, "match_recording"),
                   exe(R.native, "read_overlay_time"), exe(R.native, "tests/send_close"), exe(R.native, "av_offset")])
    R.music = os.path.join(R.native, "assets", "generated", "music.mp3")
    require_files([R.music])
    R.version = project_version(ROOT)
    use_at_most_processors(WINE_PROCESSORS)
    end_on_signals()
    work = tempfile.mkdtemp(prefix="qs-windows-")
    checks = Checks(work, os.environ.get("QS_WINDOWS_KEEP") or None)
    R.processes = Processes()
    try:
        display = VirtualDisplay(R.processes)
        R.screen = Screen(display.environment())
        R.prefix = WinePrefix(os.path.join(work, "prefix"), os.environ.get("QS_WINE_PREFIX_CACHE") or None)
        try:
            for name in chosen:
                with SoundServer(sink="qs_null") as sound:
                    R.sound = sound
                    checks.run(name, by_name[name])
                    R.sound = None
        finally:
            R.prefix.close()
    finally:
        R.processes.close()
        shutil.rmtree(work, ignore_errors=True)
    say(f"Windows tests: {checks.seconds():.0f} s")
    status = checks.status()
    if status == 0:
        say("ok: every Windows check passed")
    return status


if __name__ == "__main__":
    sys.exit(main())
