"""Wine for the checks of the Windows programs: one fresh prefix per run in
the check's own directory, quiet, and the programs started through it.
Debian's wine64 package puts its launcher in /usr/lib/wine; the wine package
adds /usr/bin/wine (which runs 32-bit programs too)."""
import os
import shutil
import subprocess
import time


def _program(names, fallback):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return fallback if os.access(fallback, os.X_OK) else None


def wine_program():
    return _program(["wine64", "wine"], "/usr/lib/wine/wine64")


def wineserver_program():
    return _program(["wineserver"], "/usr/lib/wine/wineserver")


def wine32_program():
    """The launcher that runs 32-bit programs, or None."""
    found = shutil.which("wine")
    if found:
        return found
    beside = os.path.join(os.path.dirname(wine_program() or "/usr/lib/wine/wine64"), "wine")
    return beside if os.access(beside, os.X_OK) else None


class WinePrefix:
    """A prefix in DIRECTORY, created by Wine's first start (12 to 15 s) and
    settled. With CACHE naming a directory (QS_WINE_PREFIX_CACHE), the first
    fresh prefix is also kept there and later ones are copies of it, made
    before any check has touched it."""

    def __init__(self, directory, cache=None):
        self.wine = wine_program()
        self.wineserver = wineserver_program()
        if not self.wine:
            raise SystemExit("FAIL: Wine is not installed (Debian: apt-get install wine64)")
        if not self.wineserver:
            raise SystemExit("FAIL: wineserver is missing")
        self.directory = directory
        self.env = dict(os.environ, WINEPREFIX=directory, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        t0 = time.monotonic()
        if cache and os.path.isfile(os.path.join(cache, "system.reg")):
            shutil.copytree(cache, directory, symlinks=True, dirs_exist_ok=True)
            print(f"Wine prefix copied from the first one in {time.monotonic() - t0:.0f} s", flush=True)
            return
        if subprocess.run([self.wine, "wineboot", "--init"], env=self.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL).returncode != 0:
            raise SystemExit(f"FAIL: Wine could not create its prefix in {directory}")
        subprocess.run([self.wineserver, "-w"], env=self.env)
        if cache:
            shutil.copytree(directory, cache, symlinks=True, dirs_exist_ok=True)
        print(f"Wine prefix created in {time.monotonic() - t0:.0f} s", flush=True)

    def environment(self, base=None, **extra):
        """BASE (the process's environment by default) with this prefix's
        variables and EXTRA on top."""
        env = dict(base if base is not None else os.environ)
        env.update({key: self.env[key] for key in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")})
        env.update(extra)
        return env

    def close(self):
        """Ends every process of the prefix (they would outlive the X server)."""
        subprocess.run([self.wineserver, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    # The launcher's path, for scripts that run a Windows program (run.sh).
    found = wine_program()
    if not found:
        raise SystemExit("Wine is not installed (Debian: apt-get install wine64)")
    print(found)
