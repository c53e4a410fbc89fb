#!/usr/bin/env python3
"""Every example command of the documents, run as written, must do what its text says.

The examples are found in the documents themselves, so that a new one is tried as soon as it
is written:
  README.md        every line of a ```sh block (a trailing "# ..." is its claim), and every
                   "$ " line of a ```console block (the lines after it are its output);
  data/quovel.1,   every line between .EX and .EE;
  data/quovel.en.1
  quovel --help    the lines under "Примеры:" (Russian) and "Examples:" (English).
Each runs in a scratch folder of its own, with the inputs it names made there (the shipped
examples/sine.txt, or a small file of the kind its text describes), under bash with pipefail,
the program first in PATH as `quovel`. It must exit 0 (or as "exits N" says), print no
warning its text does not show, write every WAV file it names in the format its options ask
(read back by soxi), and print its transcript's lines (numbers as sox rounds them, within 1%).
Commands with /close or without a quality option open the window: they run on this test's
Xvfb, and an interactive one must show its window and wait. aplay plays into this test's own
sound server (a null sink). Build and install commands are not run; they are listed below
with the reason. A command of any other kind fails the test until it is classified here.
Usage: examples_test.py PROGRAM SOURCE_DIR   (runs itself again inside xvfb-run)
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Commands the test does not run, by how they begin, and why.
NOT_RUN = [
    ("bash scripts/", "a script of the project's own: it builds, packages or runs every test "
     "(scripts/test.sh and CI run these)"),
    ("apt-get ", "installs or removes the package in the system: package_test.sh does that"),
]
# The programs an example may call.
RUNNABLE = {"quovel", "seq", "sox", "soxi", "head", "aplay", "cat", "printf"}

RATES = {"/8k": 8000, "/11k": 11025, "/22k": 22050, "/44k": 44100}
PRESETS = {"/tf": (8000, 1, 8), "/radio": (11025, 1, 16), "/cd": (44100, 2, 16)}
CHANNELS = {"/mono": 1, "/m": 1, "/stereo": 2, "/s": 2}
BITS = {"/8": 8, "/8bit": 8, "/16": 16, "/16bit": 16, "/24": 24, "/32": 32}
# Options that choose no part of the format.
NEUTRAL = {"/int16", "/int24", "/int32", "/close", "/silent", "/nowindow", "/each"}
NEUTRAL_PREFIXES = ("/in:", "/col:", "/dir:")

failures = []
passes = 0


def check(what, ok, detail=""):
    global passes
    if ok:
        passes += 1
        print(f"ok: {what}")
    else:
        failures.append(what)
        print(f"FAILED: {what}" + (f"\n  {detail}" if detail else ""))


class Example:
    def __init__(self, where, command, claim="", transcript=None, session=None):
        self.where, self.command, self.claim = where, command, claim
        self.transcript = transcript  # the lines printed, where the document shows them
        # Examples of one session (a console block) run one after the other in one folder.
        self.session = session


# ---- Finding the examples -----------------------------------------------------------------

def readme_examples(path):
    examples = []
    kind = None
    block = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if line.startswith("```"):
            if kind is None:
                kind = line[3:].strip() or "plain"
                block = number
            else:
                kind = None
            continue
        if kind == "sh" and line and not line.startswith("#"):
            parts = re.split(r"\s+#\s+", line, maxsplit=1)
            command, claim = parts[0], parts[1] if len(parts) > 1 else ""
            examples.append(Example(f"README.md:{number}", command.strip(), claim.strip()))
        elif kind == "console":
            if line.startswith("$ "):
                examples.append(Example(f"README.md:{number}", line[2:].strip(), "", [],
                                        session=f"README.md:{block}"))
            elif examples and examples[-1].transcript is not None and line:
                examples[-1].transcript.append(line)
    return examples


def man_examples(path):
    examples = []
    inside = False
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if line.startswith(".EX"):
            inside = True
        elif line.startswith(".EE"):
            inside = False
        elif inside and line.strip():
            command = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\e", "\\")
            examples.append(Example(f"{os.path.basename(path)}:{number}", command.strip()))
    return examples


def help_examples(program, environment, heading, name):
    out = subprocess.run([program, "--help"], env=environment, capture_output=True,
                         text=True, timeout=30).stdout.split("\n")
    examples = []
    if heading not in out:
        return examples
    for line in out[out.index(heading) + 1:]:
        if not line.strip():
            break
        examples.append(Example(name, line.strip()))
    return examples


# ---- Inputs ---------------------------------------------------------------------------------

def write_lines(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def make_adc(path):
    # 8000 readings of a 10-bit converter: a 440 Hz tone, and three glitches beyond the
    # converter's range, the first on line 101.
    values = [round(512 + 400 * math.sin(2 * math.pi * 440 * i / 8000)) for i in range(8000)]
    values[100], values[4000], values[6000] = 1100, -40, 1500
    write_lines(path, map(str, values))


def make_logger(path):
    # A logger's CSV file: a header, then time and two 12-bit readings (440 Hz and 660 Hz).
    rows = ["time,left,right"]
    for i in range(44100):
        t = i / 44100
        rows.append("%.6f,%d,%d" % (t, round(2048 + 2000 * math.sin(2 * math.pi * 440 * t)),
                                    round(2048 + 2000 * math.sin(2 * math.pi * 660 * t))))
    write_lines(path, rows)


def make_sim(path):
    # A simulation's output as numpy.savetxt writes it: a decaying 1 kHz tone of amplitude 0.5.
    write_lines(path, ["%.18e" % (0.5 * math.exp(-3 * i / 48000) *
                                  math.sin(2 * math.pi * 1000 * i / 48000))
                       for i in range(48000)])


def make_data(path):
    # Stereo 24-bit numbers, a tenth of a second at 48000 Hz.
    values = []
    for i in range(4800):
        v = round(4000000 * math.sin(2 * math.pi * 440 * i / 48000))
        values += [str(v), str(-v)]
    write_lines(path, values)


def shipped_sine(path):
    shutil.copy(os.path.join(source, "examples", "sine.txt"), path)


def make_stereo(path):
    # Stereo 16-bit numbers, left and right in turn: a tenth of a second at 44100 Hz.
    values = []
    for i in range(4410):
        t = i / 44100
        values += [str(round(12000 * math.sin(2 * math.pi * 440 * t))),
                   str(round(12000 * math.sin(2 * math.pi * 660 * t)))]
    write_lines(path, values)


INPUTS = {"sine.txt": shipped_sine, "stereo.txt": make_stereo, "adc.txt": make_adc, "logger.csv": make_logger,
          "sim.txt": make_sim, "data.txt": make_data}


# ---- What a command asks for ------------------------------------------------------------------

def words(command):
    """The pipeline's commands, each as its words, with VAR=value prefixes split off."""
    commands = []
    for part in command.split("|"):
        tokens = part.split()
        env = {}
        while tokens and re.match(r"^[A-Z_]+=", tokens[0]):
            name, _, value = tokens.pop(0).partition("=")
            env[name] = value
        commands.append((env, tokens))
    return commands


def expected_format(arguments):
    """(rate, channels, bits, float) the options ask for (None where not said), or an error."""
    rate = channels = bits = None
    floating = False
    columns = 0
    for a in arguments:
        if not a.startswith("/") or a in ("/dev/stdin", "/dev/stdout"):
            continue
        if a in PRESETS:
            rate, channels, bits = PRESETS[a]
        elif a in RATES:
            rate = RATES[a]
        elif a.startswith("/rate:"):
            rate = int(a[6:])
        elif a in CHANNELS:
            channels = CHANNELS[a]
        elif a in BITS:
            bits = BITS[a]
        elif a == "/float":
            bits, floating = 32, True
        elif a in NEUTRAL or a.startswith(NEUTRAL_PREFIXES):
            if a.startswith("/col:"):
                columns = len(a[5:].split(","))
        else:
            return None, f"an option this test does not know: {a} (add it to the format model)"
    if channels is None and columns:
        channels = columns
    return (rate, channels, bits, floating), ""


def is_quality(arguments):
    return any(a in PRESETS or a in RATES or a.startswith("/rate:") or a in CHANNELS or
               a in BITS or a == "/float" for a in arguments)


def outputs(arguments, folder):
    """The WAV files a quovel command writes by name (shell patterns expanded in `folder`)."""
    names = []
    for a in arguments:
        if a.startswith("/") and not a.startswith("/dev/"):
            continue
        if any(c in a for c in "*?"):
            names += sorted(os.path.relpath(n, folder) for n in glob.glob(os.path.join(folder, a)))
        else:
            names.append(a)
    folder = next((a[5:] for a in arguments if a.startswith("/dir:")), None)
    if "/each" in arguments:
        return [os.path.join(folder if folder else os.path.dirname(n),
                             os.path.splitext(os.path.basename(n))[0] + ".wav") for n in names]
    if len(names) >= 2 and names[-1] not in ("-", "/dev/stdout"):
        return [names[-1]]
    return []


# ---- Running ------------------------------------------------------------------------------

NUMBER = re.compile(r"[-−]?\d+(?:[.,]\d+)?(?:e[-+]?\d+)?")


def same_line(expected, actual):
    """The same words, and the same numbers: integers exactly, decimals within 1% (or 0.002);
    an estimate ("frequency") within 1% too."""
    if NUMBER.sub("#", expected).split() != NUMBER.sub("#", actual).split():
        return False
    estimate = "frequency" in expected.lower()
    for e, a in zip(NUMBER.findall(expected), NUMBER.findall(actual)):
        x, y = (float(v.replace("−", "-").replace(",", ".")) for v in (e, a))
        if re.fullmatch(r"[-−]?\d+", e) and not estimate:
            if x != y:
                return False
        elif abs(x - y) > max(0.002, 0.01 * abs(x)):
            return False
    return True


def follows(transcript, printed):
    """Every line of the transcript among the printed lines, in order."""
    at = 0
    for line in transcript:
        while at < len(printed) and not same_line(line, printed[at]):
            at += 1
        if at == len(printed):
            return line
        at += 1
    return None


def soxi(path, flag):
    r = subprocess.run(["soxi", flag, path], capture_output=True, text=True)
    return r.stdout.strip()


sessions = {}


def run_example(example, scratch_root, base_env, sound_env):
    where = f"{example.where}: {example.command}"
    for prefix, reason in NOT_RUN:
        if example.command.startswith(prefix):
            print(f"not run: {where} ({reason})")
            return
    pipeline = words(example.command)
    unknown = [t[0] for _, t in pipeline if not t or t[0] not in RUNNABLE]
    if unknown:
        check(f"{where}: classified", False,
              f"the test cannot classify {unknown}: add the program to RUNNABLE or the command "
              f"to NOT_RUN with a reason")
        return
    if example.session is None:
        folder = tempfile.mkdtemp(dir=scratch_root)
    else:
        folder = sessions.setdefault(example.session, tempfile.mkdtemp(dir=scratch_root))
    quovels = [(env, t[1:]) for env, t in pipeline if t[0] == "quovel"]
    # The inputs it names.
    for _, t in pipeline:
        for a in t[1:]:
            if a.startswith("/dir:"):
                # The folder /each writes into must exist, as the documents say.
                os.makedirs(os.path.join(folder, a[5:]), exist_ok=True)
                continue
            name = os.path.basename(a)
            if any(c in name for c in "*?") and re.search(r"\.(txt|csv)$", name):
                # A shell pattern: two small files for it to find.
                where_from = os.path.join(folder, os.path.dirname(a))
                os.makedirs(where_from, exist_ok=True)
                for base in ("one", "two"):
                    write_lines(os.path.join(where_from, base + name[-4:]), ["1 2 3 250"])
            elif name in INPUTS:
                if not os.path.exists(os.path.join(folder, a)):
                    os.makedirs(os.path.join(folder, os.path.dirname(a)), exist_ok=True)
                    INPUTS[name](os.path.join(folder, a))
            elif re.search(r"\.(txt|csv)$", a):
                check(f"{where}: its input {a} can be made", False,
                      f"no input of the name {name}: add one to INPUTS")
                return
    window = any("/close" in a or "/silent" in a or not is_quality(a) for _, a in quovels)
    interactive = any(not is_quality(a) for _, a in quovels)
    env = dict(base_env)
    if not window:
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
    if any(t[0] == "aplay" for _, t in pipeline):
        env.update(sound_env())
    command = ["bash", "-o", "pipefail", "-c", example.command]
    if interactive:
        # The window waits for a choice and Start: it must appear, with nothing written.
        process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = False
        for _ in range(100):
            found = subprocess.run(["timeout", "10", "xdotool", "search", "--onlyvisible",
                                    "--name", "Quovel"], env=env, capture_output=True, text=True)
            if found.stdout.strip():
                shown = True
                break
            if process.poll() is not None:
                break
            time.sleep(0.2)
        check(f"{where}: the window appears and waits", shown and process.poll() is None)
        for _, a in quovels:
            for out in outputs(a, folder):
                check(f"{where}: nothing written before Start",
                      not os.path.exists(os.path.join(folder, out)))
        process.kill()
        process.wait()
        return
    try:
        r = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        check(f"{where}: ends", False, "still running after 120 s")
        return
    printed_text = (r.stderr + r.stdout).decode("utf-8", "replace")
    printed = [line.strip() for line in printed_text.split("\n")]
    status = 0
    said = re.search(r"exits (\d+)", example.claim)
    if said:
        status = int(said.group(1))
    check(f"{where}: exit status {status}", r.returncode == status,
          f"status {r.returncode}; it printed:\n{printed_text}")
    shown = "\n".join(example.transcript or []) + example.claim
    for warning in ("Предупреждение", "Warning"):
        if warning in printed_text and warning not in shown:
            check(f"{where}: no warning", False, printed_text)
    for _, a in quovels:
        wanted, problem = expected_format(a)
        if problem:
            check(f"{where}: its options are known", False, problem)
            continue
        for out in outputs(a, folder):
            path = os.path.join(folder, out)
            if not os.path.exists(path):
                check(f"{where}: writes {out}", False, printed_text)
                continue
            rate, channels, bits, floating = wanted
            got = (soxi(path, "-r"), soxi(path, "-c"), soxi(path, "-b"), soxi(path, "-e"))
            want = (str(rate) if rate else got[0], str(channels) if channels else got[1],
                    str(bits) if bits else got[2],
                    "Floating Point PCM" if floating else got[3])
            check(f"{where}: {out} is a WAV file of {want[0]} Hz, {want[1]} channels, "
                  f"{want[2]} bits", got == want, f"soxi says {got}")
    if example.transcript:
        missing = follows(example.transcript, printed)
        check(f"{where}: prints what the document shows", missing is None,
              f"not printed: {missing!r}; it printed:\n{printed_text}")
    shortened = re.match(r"(.*?)\s*(\(\.\.\.\)|\.\.\.)$", example.claim)
    if shortened and shortened.group(1):
        check(f"{where}: prints {shortened.group(1)!r}", shortened.group(1) in printed_text,
              printed_text)


class SoundServer:
    """A PulseAudio daemon of the test's own with a null sink, and ALSA's default device
    pointing at it; started when an example first plays."""

    def __init__(self, root):
        self.root, self.process, self.env = root, None, None

    def __call__(self):
        if self.env is not None:
            return self.env
        run = os.path.join(self.root, "run")
        os.makedirs(run, mode=0o700)
        self.env = {"HOME": self.root, "XDG_RUNTIME_DIR": run,
                    "PULSE_RUNTIME_PATH": os.path.join(run, "pulse"),
                    "PULSE_SERVER": "unix:" + os.path.join(run, "pulse", "native")}
        with open(os.path.join(self.root, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
        env = dict(os.environ, **self.env)
        self.log = open(os.path.join(self.root, "pulseaudio.log"), "w")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--log-target=stderr", "-L", "module-null-sink sink_name=quovel_null",
             "-L", "module-native-protocol-unix"], env=env, stdout=self.log, stderr=self.log)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                return self.env
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        print("FAILED: the sound server did not come up")
        sys.exit(1)

    def stop(self):
        if self.process:
            self.process.kill()
            self.process.wait()


def main():
    global source
    program, source = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    if os.environ.get("QUOVEL_IN_XVFB") != "1":
        for tool in ("xvfb-run", "xdotool", "soxi", "sox", "aplay", "pulseaudio", "pactl"):
            if not shutil.which(tool):
                print(f"FAILED: {tool} is not installed (bash scripts/deps.sh test)")
                sys.exit(1)
        os.environ["QUOVEL_IN_XVFB"] = "1"
        # No reset when the server's last client leaves: a program connecting during one is
        # refused.
        server = "-screen 0 1024x768x24 -noreset -nolisten tcp"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", server, sys.executable] + sys.argv)
    scratch = tempfile.mkdtemp()
    try:
        bin_dir = os.path.join(scratch, "bin")
        os.makedirs(bin_dir)
        os.symlink(program, os.path.join(bin_dir, "quovel"))
        # A user's session: a UTF-8 locale, no language chosen otherwise (the examples set
        # their own).
        base_env = {k: v for k, v in os.environ.items()
                    if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM")}
        base_env.update(PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                        LANG="C.UTF-8", HOME=scratch)
        sound = SoundServer(os.path.join(scratch, "sound"))
        os.makedirs(sound.root)
        english = dict(base_env, LANG="en_US.UTF-8")
        sources = [
            ("README.md", readme_examples(os.path.join(source, "README.md"))),
            ("data/quovel.1", man_examples(os.path.join(source, "data", "quovel.1"))),
            ("data/quovel.en.1", man_examples(os.path.join(source, "data", "quovel.en.1"))),
            ("quovel --help", help_examples(program, base_env, "Примеры:", "quovel --help")),
            ("quovel --help (English)",
             help_examples(program, english, "Examples:", "quovel --help (English)")),
        ]
        for name, examples in sources:
            check(f"{name} has examples", len(examples) > 0)
            for example in examples:
                run_example(example, scratch, base_env, sound)
        sound.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{passes} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
