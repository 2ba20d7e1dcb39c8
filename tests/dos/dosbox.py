"""Runs DOS programs under DOSBox for the tests of the DOS drivers.

Each run gets a fresh temporary folder that DOSBox mounts as drive C:, a
config file of its own and, for runs with key events, an Xvfb display of its
own, so any number of runs can go on in parallel. Every run is bounded by
`timeout` seconds; DOSBox and Xvfb are killed when the run ends, fails or
times out, and also when the Python process itself dies.

    import dosbox
    out = dosbox.run({"TAVRIK.EXE": Path(exe)}, dosbox.step("TAVRIK.EXE /K", "A"))
    text, code = dosbox.result(out, "A")
    out = dosbox.run_with_keys({"TAVRIK.EXE": Path(exe), "KEYS.COM": keys_com},
                               ["TAVRIK.EXE", "ECHO x > READY.TXT", "KEYS > K.OUT"],
                               ["+Control_R", "-Control_R", "Shift_L+a", "Escape"])

Headless runs
-------------
    run(files, batch, *, timeout=60, machine="svga_s3", conf=None) -> dict

`files` maps DOS file names ("TAVRIK.EXE", "SUB/DATA.BIN") to their bytes or
to a host path (os.PathLike) to copy. `batch` (a str or a list of lines)
becomes C:\\RUN.BAT, written with CRLF line ends after an "@ECHO OFF" line.
The run adds a last line that writes a marker file and raises DosboxError
unless DOSBox got that far (an EXIT, a GOTO to a missing label or a crash
stops a batch early). `conf` adds or overrides config keys, e.g.
{"dosbox": {"machine": "ega"}, "dos": {"umb": False}}. The result maps the
name of every file in the folder afterwards (upper case, "/" between
folders) to its bytes.

Steps with exit codes
---------------------
    step(command, tag) -> list of batch lines
    result(files, tag, encoding="cp437") -> (text, code)

step("TAVRIK.EXE /K", "A") runs the command with standard output redirected
to A.OUT and writes its ERRORLEVEL (0-255) to A.RC. result(out, "A") reads
them back: the text with CRLF turned into "\\n", and the exit code. It raises
DosboxError when the step did not run or DOS did not find the program (the
ERRORLEVEL would then still be the previous command's).

DOSBox writes a redirected file out when it is closed. A program that stays
resident keeps its standard output open, so that file is complete only once
DOSBox has exited: a TYPE later in the same batch sees it empty.

Runs with key events
--------------------
    run_with_keys(files, batch, keys, *, wait_file="READY.TXT", timeout=60,
                  machine="svga_s3", conf=None, key_delay=KEY_DELAY) -> dict

The same run with DOSBox in a window on a private Xvfb display. Once the
batch has written `wait_file` (e.g. "ECHO x > READY.TXT" right before the
program that reads keys; None starts at once), the items of `keys` are
carried out in order:

  "a", "F6", "Return"    press and release one key
  "Shift_L+a"            press the keys joined by "+" in order, release them
                         in reverse order
  "+Control_R"           press a key and hold it
  "-Control_R"           release it
  0.5                    wait that many seconds
  WaitFile("NEXT.TXT")   wait until the batch has written that file
  Screenshot("S.PNG")    wait SCREENSHOT_DELAY seconds, then take a PNG of
                         the DOSBox window, returned in the result under
                         that name

Key names are X key names of the US layout's unshifted level ("a", not "A";
"KP_End", not "KP_1"; "Control_R", "Alt_R", "Caps_Lock", "Escape", "F6").
Each stands for one physical key and nothing is ever pressed with it, so
"Control_R" reaches DOS as E0 1D / E0 9D alone and Shift+a is "Shift_L+a".
Events go out one by one, `key_delay` seconds apart, so that DOSBox's small
keyboard buffer does not overflow. Then the run waits for the batch to end
and returns the files as run() does.

Keys sent before the program reads them wait in the BIOS buffer, but a
program that hooks INT 9 itself misses those that come before it has hooked
it: such a program should write the marker itself once it listens. DOSBox's
COPY CON copies a single line: Return ends it.

The window shows the emulated screen at 1:1 (640x400 in text mode), with the
DOS cursor blinking. To take a screenshot in the middle of a batch, have it
write a marker and wait, e.g. "ECHO x > SHOT.TXT" then "PAUSE > NUL", and
pass [WaitFile("SHOT.TXT"), Screenshot("SHOT.PNG"), "space"].

With VORLAN_DOSBOX_KEEP=1 in the environment the temporary folders are kept
(their paths go to standard error), with the logs of DOSBox and Xvfb and,
after a failed run with keys, a screenshot failed.png.

Needs the Debian packages dosbox and, for run_with_keys, xvfb, xdotool (and
the X and XTEST libraries it brings) and imagemagick.
"""
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

__all__ = ["DosboxError", "KEY_DELAY", "SCREENSHOT_DELAY", "Screenshot", "WaitFile",
           "result", "run", "run_with_keys", "step"]

# Seconds between two key events. DOSBox turns each event into scancodes in a
# small buffer and hands them to the emulated keyboard controller one at a
# time: events sent with no gap get lost, while 5 ms gaps were still enough
# with 12 runs sharing 2 cores. A DOSBox that was kept off the CPU for a while
# takes in all the events that came meanwhile at once, hence the margin.
KEY_DELAY = 0.03

# Seconds from the marker to a screenshot, so that DOSBox has drawn a few
# frames of what the program put on the screen.
SCREENSHOT_DELAY = 0.3

SCREEN = "1024x768x24"
DONE_FILE = "ZZDONE.TXT"

_NAME = re.compile(r"[A-Z0-9_$~!#%&'(){}@^-]{1,8}(\.[A-Z0-9_$~!#%&'(){}@^-]{1,3})?")


class DosboxError(Exception):
    """A run that did not go through; `files` holds what its folder had."""

    def __init__(self, message, files=None):
        super().__init__(message)
        self.files = files if files is not None else {}


class WaitFile:
    """In a key list: wait until the batch has written the file `name`."""

    def __init__(self, name):
        self.name = _dos_name(name)

    def __repr__(self):
        return "WaitFile(%r)" % self.name


class Screenshot:
    """In a key list: a PNG of the DOSBox window, as result[`name`]."""

    def __init__(self, name, delay=None):
        self.name = name
        self.delay = SCREENSHOT_DELAY if delay is None else delay

    def __repr__(self):
        return "Screenshot(%r)" % self.name


def step(command, tag):
    """Batch lines running `command` into TAG.OUT, its ERRORLEVEL into TAG.RC."""
    tag = tag.upper()
    if not re.fullmatch(r"[A-Z0-9_]{1,8}", tag):
        raise ValueError("a step tag is 1 to 8 letters, digits or _: %r" % tag)
    # IF ERRORLEVEL n holds for every code >= n, so the last SET that runs
    # holds the code; SET and ECHO leave ERRORLEVEL alone. (A redirected IF
    # would create its file even when false.)
    return (["%s > %s.OUT" % (command, tag)]
            + ["IF ERRORLEVEL %d SET ZZRC=%d" % (n, n) for n in range(256)]
            + ["ECHO %%ZZRC%% > %s.RC" % tag, "SET ZZRC="])


def result(files, tag, encoding="cp437"):
    """(standard output text, exit code) of the step `tag` of a finished run."""
    tag = tag.upper()
    rc = files.get(tag + ".RC")
    if rc is None:
        raise DosboxError("step %s did not run: there is no %s.RC" % (tag, tag), files)
    text = files.get(tag + ".OUT", b"").decode(encoding).replace("\r\n", "\n")
    if text.startswith("Illegal command:"):
        raise DosboxError("step %s: %s" % (tag, text.strip()), files)
    try:
        return text, int(rc)
    except ValueError:
        raise DosboxError("step %s: %s.RC holds %r" % (tag, tag, rc), files) from None


def run(files, batch, *, timeout=60, machine="svga_s3", conf=None):
    """Runs `batch` headless in a fresh folder holding `files`; returns its files."""
    with _Run(files, batch, timeout, machine, conf) as r:
        r.start_dosbox({"SDL_VIDEODRIVER": "dummy"})
        return r.finish()


def run_with_keys(files, batch, keys, *, wait_file="READY.TXT", timeout=60,
                  machine="svga_s3", conf=None, key_delay=KEY_DELAY):
    """Runs `batch` in a window on a private X display and sends it `keys`."""
    actions = ([WaitFile(wait_file)] if wait_file else []) + list(keys)
    for item in actions:
        if not isinstance(item, (str, int, float, WaitFile, Screenshot)):
            raise TypeError("not a key, a delay, WaitFile or Screenshot: %r" % (item,))
    with _Run(files, batch, timeout, machine, conf) as r:
        r.start_xvfb()
        for item in actions:  # a bad key name fails before DOSBox starts
            if isinstance(item, str):
                for _, name in _key_events(item):
                    r.x11.keycode(name)
        r.start_dosbox({"DISPLAY": r.display})
        shots = {}
        for item in actions:
            if isinstance(item, WaitFile):
                r.wait_for_file(item.name)
            elif isinstance(item, Screenshot):
                r.sleep(item.delay)
                shots[item.name] = r.screenshot()
            elif isinstance(item, str):
                for down, name in _key_events(item):
                    r.key(name, down)
                    r.sleep(key_delay)
            else:
                r.sleep(item)
        out = r.finish()
        for name, png in shots.items():
            if name in out:
                raise DosboxError("screenshot %s has the name of a file of the run" % name, out)
            out[name] = png
        return out


def _key_events(spec):
    """[(down, key name), ...] for one item of a key list."""
    if spec[:1] in ("+", "-") and len(spec) > 1:
        return [(spec[0] == "+", spec[1:])]
    names = spec.split("+")
    if "" in names:
        raise ValueError("not a key: %r" % spec)
    return [(True, n) for n in names] + [(False, n) for n in reversed(names)]


def _dos_name(name):
    parts = re.split(r"[\\/]", name.upper())
    if not all(_NAME.fullmatch(part) for part in parts):
        raise ValueError("not a DOS 8.3 file name: %r" % name)
    return "/".join(parts)


def _config(folder, machine, conf):
    # No sound devices, DOSBox's own keyboard layout off (the drivers bring
    # their own), X key codes read as physical keys, the mouse never grabbed,
    # the emulated screen at 1:1, nothing written outside the run's folder.
    sections = {
        "sdl": {"fullscreen": False, "output": "surface", "autolock": False,
                "waitonerror": False, "priority": "normal,normal", "usescancodes": True},
        "dosbox": {"machine": machine, "memsize": 16,
                   "captures": os.path.join(folder, "capture")},
        "render": {"frameskip": 0, "aspect": False, "scaler": "none"},
        "cpu": {"core": "auto", "cycles": "max"},
        "mixer": {"nosound": True},
        "midi": {"mpu401": "none", "mididevice": "none"},
        "sblaster": {"sbtype": "none"},
        "gus": {"gus": False},
        "speaker": {"pcspeaker": False, "tandy": "off", "disney": False},
        "joystick": {"joysticktype": "none"},
        "serial": {"serial1": "disabled", "serial2": "disabled"},
        "dos": {"xms": True, "ems": True, "umb": True, "keyboardlayout": "none"},
        "ipx": {"ipx": False},
    }
    for section, keys in (conf or {}).items():
        if section == "autoexec":
            raise ValueError("the run writes [autoexec] itself; put commands in the batch")
        sections.setdefault(section, {}).update(keys)
    lines = []
    for section, keys in sections.items():
        lines.append("[%s]" % section)
        for key, value in keys.items():
            if isinstance(value, bool):
                value = "true" if value else "false"
            lines.append("%s=%s" % (key, value))
        lines.append("")
    lines += ["[autoexec]", "@echo off", 'mount c "%s"' % os.path.join(folder, "c"),
              "c:", "call RUN.BAT", "exit", ""]
    return "\n".join(lines)


def _batch_bytes(batch):
    lines = batch.splitlines() if isinstance(batch, str) else list(batch)
    lines = ["@ECHO OFF"] + lines + ["ECHO done > C:\\" + DONE_FILE]
    return "\r\n".join(lines).encode("cp437") + b"\r\n"


try:
    _libc = ctypes.CDLL(None)
except OSError:
    _libc = None


def _die_with_parent():
    # Runs in the child: SIGKILL it when the test process dies, however that
    # happens.
    if _libc is not None:
        _libc.prctl(1, int(signal.SIGKILL))  # PR_SET_PDEATHSIG


def _exit_on_sigterm(signum, frame):
    raise SystemExit(128 + signum)


class _X11:
    """A connection to the run's X server that presses keys through XTEST.

    Each event is one physical key going down or up, by the key code that the
    server's key map gives the name, and nothing else is pressed with it.
    (xdotool's key commands add a modifier of their own to Control_R and the
    like, and read "9" as the digit key rather than key code 9.)
    """

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeycodeToKeysym.restype = ctypes.c_ulong
        x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        # Xlib's own handler ends the process on any error, e.g. focusing a
        # window that DOSBox has just closed.
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        x.XSetErrorHandler(self.on_error)
        self.x, self.xtst = x, xtst
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise DosboxError("cannot open the X display " + display)

    def keycode(self, name):
        sym = self.x.XStringToKeysym(name.encode())
        code = self.x.XKeysymToKeycode(self.dpy, sym) if sym else 0
        if not code:
            raise ValueError("no key has the X name %r" % name)
        if self.x.XKeycodeToKeysym(self.dpy, code, 0) != sym:
            raise ValueError("%r is not what a key gives unshifted "
                             "(press the modifier as well, e.g. Shift_L+a)" % name)
        return code

    def key(self, window, code, down):
        # With no window manager the focus would follow the pointer.
        self.x.XSetInputFocus(self.dpy, window, 2, 0)  # RevertToParent, CurrentTime
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None


class _Run:
    """One run's folder, processes and deadline."""

    def __init__(self, files, batch, timeout, machine, conf):
        self.deadline = time.monotonic() + timeout
        self.timeout = timeout
        self.keep = bool(os.environ.get("VORLAN_DOSBOX_KEEP"))
        self.dosbox = self.xvfb = self.x11 = self.display = self.window = None
        self.logs = []
        self.dir = tempfile.mkdtemp(prefix="dosbox-")
        self.c = os.path.join(self.dir, "c")
        try:
            os.mkdir(self.c)
            os.mkdir(os.path.join(self.dir, "home"))
            for name, content in files.items():
                path = os.path.join(self.c, *_dos_name(name).split("/"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                if isinstance(content, os.PathLike):
                    shutil.copyfile(content, path)
                elif isinstance(content, (bytes, bytearray)):
                    with open(path, "wb") as f:
                        f.write(content)
                else:
                    raise TypeError("%s: give bytes or a path, not %s"
                                    % (name, type(content).__name__))
            with open(os.path.join(self.c, "RUN.BAT"), "wb") as f:
                f.write(_batch_bytes(batch))
            self.conf = os.path.join(self.dir, "dosbox.conf")
            with open(self.conf, "w") as f:
                f.write(_config(self.dir, machine, conf))
        except BaseException:
            self.cleanup()
            raise

    def __enter__(self):
        # A SIGTERM (ctest's or CI's) ends the run through __exit__ as well.
        self.old_sigterm = None
        if (threading.current_thread() is threading.main_thread()
                and signal.getsignal(signal.SIGTERM) == signal.SIG_DFL):
            self.old_sigterm = signal.signal(signal.SIGTERM, _exit_on_sigterm)
        return self

    def __exit__(self, kind, value, tb):
        if self.old_sigterm is not None:
            signal.signal(signal.SIGTERM, self.old_sigterm)
        if value is not None and self.keep and self.window is not None:
            png = self.tool(["import", "-window", str(self.window), "png:-"], check=False)
            if png:
                with open(os.path.join(self.dir, "failed.png"), "wb") as f:
                    f.write(png)
        self.cleanup()

    # -- time and failures

    def remaining(self):
        left = self.deadline - time.monotonic()
        if left <= 0:
            self.fail("timed out after %g s" % self.timeout)
        return left

    def sleep(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = min(end - time.monotonic(), self.remaining())
            if left <= 0:
                return
            time.sleep(min(left, 0.05))

    def fail(self, message):
        files = self.files()
        message += "\nfiles: " + " ".join(sorted(files))
        for log in self.logs:
            try:
                with open(log, errors="replace") as f:
                    tail = f.read().splitlines()[-12:]
            except OSError:
                continue
            if tail:
                message += "\n%s:\n  %s" % (os.path.basename(log), "\n  ".join(tail))
        if self.keep:
            message += "\nkept in " + self.dir
        raise DosboxError(message, files)

    # -- the folder

    def files(self):
        out = {}
        for root, _, names in os.walk(self.c):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    out[os.path.relpath(path, self.c).replace(os.sep, "/").upper()] = f.read()
        return out

    def has_file(self, name):
        return name in (n.upper() for n in os.listdir(self.c))

    def wait_for_file(self, name):
        while not self.has_file(name):
            if self.dosbox.poll() is not None:
                self.fail("DOSBox ended before the batch wrote %s" % name)
            self.remaining()
            time.sleep(0.02)

    # -- processes

    def spawn(self, name, args, env, **kw):
        log = os.path.join(self.dir, name + ".log")
        self.logs.append(log)
        with open(log, "wb") as f:
            return subprocess.Popen(args, env=env, cwd=self.dir, stdin=subprocess.DEVNULL,
                                    stdout=f, stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=_die_with_parent, **kw)

    def start_xvfb(self):
        # -displayfd: Xvfb takes the first free display and writes its number.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end),
                                            "-screen", "0", SCREEN, "-nolisten", "tcp",
                                            "-noreset"],
                                   dict(os.environ), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                if select.select([read_end], [], [], min(self.remaining(), 0.2))[0]:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        self.fail("Xvfb ended without opening a display")
                    number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self.x11 = _X11(self.display)

    def start_dosbox(self, env):
        env = dict({k: v for k, v in os.environ.items()
                    if not k.startswith("SDL_") and k not in ("DISPLAY", "XAUTHORITY")},
                   HOME=os.path.join(self.dir, "home"), SDL_AUDIODRIVER="dummy", **env)
        # Line-buffered, so that the log shows how far the batch got even when
        # DOSBox has to be killed.
        self.dosbox = self.spawn("dosbox", ["stdbuf", "-oL", "dosbox", "-conf", self.conf,
                                            "-noconsole", "-exit"], env)

    def tool(self, args, check=True):
        """Standard output of an X client run on the run's display."""
        env = dict(os.environ, DISPLAY=self.display)
        env.pop("XAUTHORITY", None)
        try:
            done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=max(self.deadline - time.monotonic(), 2),
                                  preexec_fn=_die_with_parent)
        except subprocess.TimeoutExpired:
            if check:
                self.fail("%s did not finish" % args[0])
            return b""
        if done.returncode != 0:
            if check:
                self.fail("%s failed: %s" % (" ".join(args),
                                             done.stderr.decode(errors="replace").strip()))
            return b""
        return done.stdout

    def find_window(self):
        while self.window is None:
            found = self.tool(["xdotool", "search", "--name", "^DOSBox"], check=False).split()
            if found:
                self.window = int(found[0])
            elif self.dosbox.poll() is not None:
                self.fail("DOSBox ended without opening a window")
            else:
                self.sleep(0.05)
        return self.window

    def key(self, name, down):
        self.x11.key(self.find_window(), self.x11.keycode(name), down)

    def screenshot(self):
        return self.tool(["import", "-window", str(self.find_window()), "png:-"])

    def finish(self):
        while self.dosbox.poll() is None:
            self.sleep(0.02)
        if self.dosbox.returncode != 0:
            self.fail("DOSBox ended with status %d" % self.dosbox.returncode)
        if not self.has_file(DONE_FILE):
            self.fail("DOSBox ended before the end of RUN.BAT")
        out = self.files()
        del out[DONE_FILE]
        return out

    def cleanup(self):
        if self.x11 is not None:
            self.x11.close()
        for proc, sig in ((self.dosbox, signal.SIGKILL), (self.xvfb, signal.SIGTERM)):
            if proc is None or proc.poll() is not None:
                continue
            try:
                os.killpg(proc.pid, sig)
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            except ProcessLookupError:
                proc.wait()
        if self.keep:
            print("dosbox run kept in " + self.dir, file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)
