"""The arithmetic of a drop-out count: the silences of a raw recording of the
demo's sound, which of them are gaps and which the track's own, and the
sound server's log clock matched to the recording. Used by
scripts/long-checks/audio_gap_check.py and tested on made-up recordings."""
import array
import re

RATE = 44100
MIN_GAP_FRAMES = (RATE * 5 + 999) // 1000  # 5 ms, rounded up to whole frames
TRACK_TOLERANCE_FRAMES = RATE // 2  # the song position is known to a few gaps' length


def silence_runs(data):
    """Of raw s16le stereo: the first frame with a non-zero sample (None for
    all silence), every later run of at least MIN_GAP_FRAMES all-zero frames
    as (start, length), the all-zero run that reaches the end (or None) and
    the number of frames."""
    frames = array.array("I")
    frames.frombytes(data[:len(data) // 4 * 4])
    silent = bytes(map(bool, frames))  # one byte a frame: 0 where both samples are 0
    count = len(silent)
    first = silent.find(b"\x01")
    if first < 0:
        return None, [], None, count
    runs, tail = [], None
    for found in re.finditer(rb"\x00+", silent[first:]):
        start, end = found.start() + first, found.end() + first
        if end == count:
            tail = (start, end - start)
        elif end - start >= MIN_GAP_FRAMES:
            runs.append((start, end - start))
    return first, runs, tail, count


def classify_gaps(quiet, first, runs, tail):
    """The lines describing a recording's silences, and its gaps' count. The
    song position of a recording frame is its distance from the music's
    first sound less the gaps before it (the stream resumes where it stopped)."""
    lines = [f"  music starts at {first / RATE:.3f} s of the recording"]
    lost = gaps = 0
    for start, length in runs:
        song = start - first - lost
        if any(song < to + TRACK_TOLERANCE_FRAMES and song + length > since - TRACK_TOLERANCE_FRAMES
               for since, to in quiet):
            lines.append(f"  silence at {start / RATE:.3f} s ({length * 1000 / RATE:.1f} ms) is the track's own")
            continue
        lines.append(f"  gap at {start / RATE:.3f} s (song {song / RATE:.3f} s): {length * 1000 / RATE:.1f} ms")
        lost += length
        gaps += 1
    if tail:
        lines.append(f"  the demo's sound ends at {tail[0] / RATE:.3f} s")
    return lines, gaps


def log_times(path, pattern):
    """The times (seconds on the server's log clock) of its messages matching PATTERN."""
    times = []
    try:
        with open(path, errors="replace") as f:
            for line in f:
                if re.search(pattern, line):
                    found = re.match(r"\(\s*([0-9.]+)\|", line)
                    if found:
                        times.append(float(found.group(1)))
    except OSError:
        pass
    return times


def log_offset(log, tail):
    """What to add to a log time to get a recording time. The server's log is
    matched to the recording at the demo's end: the stream running dry at the
    frame where the recording's final silence starts. That moment is the
    server's last underrun message when one comes within 0.5 s before the
    stream is freed, else (a stream with more buffered sound may be freed
    before it runs dry) the moment the stream is freed."""
    underruns = log_times(log, "Implicit underrun")
    freed = log_times(log, "Freeing input")
    freed_at = freed[0] if freed else 0.0
    underrun = underruns[-1] if underruns else None
    end = underrun if underrun is not None and underrun <= freed_at and freed_at - underrun < 0.5 else freed_at
    return (tail[0] if tail else 0) / RATE - end
