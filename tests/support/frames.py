"""Frame files of a dump held to the native renderer's."""
import filecmp
import glob
import os
import subprocess

from .checks import expect, fail, say

FRAME_BYTES = 153618  # a 320x160 TGA: 18 bytes of header and 24-bit pixels


def frame_name(n):
    return f"framedump_{n:06d}.tga"


def compare_dump(native, directory, need):
    """The dump's frames in DIRECTORY, from the first that equals native
    render_frames --stage render on, are all identical to the native ones,
    at least NEED of them."""
    count = len(glob.glob(os.path.join(directory, "framedump_*.tga")))
    expect(count > 0, "no frames were written")
    last = count - 1
    reference = os.path.join(directory, "native")
    result = subprocess.run([os.path.join(native, "render_frames"), "--to", str(last), "--stage", "render", "--out",
                             reference], capture_output=True, text=True)
    expect(result.returncode == 0, f"native render_frames failed: {result.stderr.strip()[-300:]}")
    first, same = -1, 0
    for n in range(count):
        name = frame_name(n)
        if filecmp.cmp(os.path.join(directory, name), os.path.join(reference, name), shallow=False):
            if first < 0:
                first = n
            same += 1
        elif first >= 0:
            fail(f"{name} differs from the native frame, after frame {first} was identical")
    say(f"{count} frames written; frames {first} to {last} ({same}) identical to the native ones")
    expect(same >= need, f"only {same} frames identical, not {need}")
