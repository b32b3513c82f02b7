"""What the end-to-end tests need: the builder, the stub, Wine.

The tests run inside tests/wine/session.sh (make test does that), which
provides WINEPREFIX, HOME and DISPLAY; CTest adds the paths below. Every Wine
call has a timeout: a program that hangs is killed and fails its test.

    import harness

    class Hello(harness.TestCase):
        def test_silent_install(self):
            exe = harness.build_setup(harness.example('hello/setup.toml'),
                                      self.tmp / 'setup.exe')
            self.assertEqual(harness.run_setup(exe, ['/S']), 0)

    if __name__ == '__main__':
        harness.main()
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path, PureWindowsPath

WINE_TIMEOUT = 120  # seconds, unless a call says otherwise


def _env_path(name):
    value = os.environ.get(name)
    return Path(value) if value else None


SETUPKIT = _env_path('SETUPKIT')            # native builder
STUB = _env_path('SETUPKIT_STUB')           # build/win32/setup-stub.exe
EXIT_CODE = _env_path('SETUPKIT_EXIT_CODE')  # build/win32/exit-code.exe
SOURCE = _env_path('SETUPKIT_SOURCE') or Path(__file__).resolve().parents[2]
TMP = _env_path('SETUPKIT_TMP') or Path(tempfile.gettempdir()) / 'setupkit-e2e'
PREFIX = _env_path('WINEPREFIX')


def _wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault('WINEDEBUG', '-all')
    env.setdefault('WINEDLLOVERRIDES', 'mscoree,mshtml=;winemenubuilder.exe=d')
    env.update(extra or {})
    return env


def _run(cmd, timeout, env=None, cwd=None, what=None):
    """Runs cmd with its output in files (programs it starts may outlive it
    and would hold a pipe open) and kills its whole process group when it
    takes longer than timeout seconds; what names it in that failure."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([str(c) for c in cmd], stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, env=env, cwd=cwd,
                                start_new_session=True)
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            shot = screenshot()
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            what = what or ' '.join(map(str, cmd))
            seen = f'; the screen then: {shot}' if shot else ''
            raise AssertionError(f'{what} did not end within {timeout} s (killed){seen}') from None
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(
            cmd, proc.returncode,
            out.read().decode('utf-8', 'replace'), err.read().decode('utf-8', 'replace'))


def screenshot():
    """Saves the session's screen under SETUPKIT_TMP/screens and returns the
    file, or None when there is no display or the capture fails."""
    if not os.environ.get('DISPLAY') or not shutil.which('import'):
        return None
    (TMP / 'screens').mkdir(parents=True, exist_ok=True)
    fd, path = tempfile.mkstemp(suffix='.png', dir=TMP / 'screens')
    os.close(fd)
    try:
        subprocess.run(['import', '-window', 'root', path], timeout=20, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Path(path)
    except (subprocess.SubprocessError, OSError):
        return None


def wine(args, timeout=WINE_TIMEOUT, env=None, cwd=None, what=None):
    """Runs `wine args...` and returns the CompletedProcess. Its returncode
    is the program's exit code cut to 8 bits."""
    if not PREFIX:
        raise AssertionError('no Wine session: run the tests with make test '
                             'or inside tests/wine/session.sh')
    return _run(['wine', *args], timeout, _wine_env(env), cwd, what)


def winpath(host_path):
    """The Windows name of a host path: /a/b -> Z:\\a\\b."""
    return 'Z:' + str(Path(host_path).resolve()).replace('/', '\\')


def hostpath(windows_path):
    """The host path of a Windows path on one of the prefix's drives, e.g.
    C:\\Program Files\\Hello -> $WINEPREFIX/drive_c/Program Files/Hello."""
    p = PureWindowsPath(windows_path)
    drive = p.drive.lower()
    if not re.fullmatch(r'[a-z]:', drive):
        raise ValueError(f'not a drive path: {windows_path}')
    base = Path(os.path.realpath(PREFIX / 'dosdevices' / drive))
    return base.joinpath(*p.parts[1:])


class RawArg(str):
    """An argument passed to the program exactly as written, for command
    lines such as /S"C:\\a b"; any other argument is quoted where needed."""


def command_line(exe, args):
    """The Windows command line of exe (by its Z: name; a PureWindowsPath
    as it is, e.g. on a drive the test made) and args."""
    parts = [str(exe) if isinstance(exe, PureWindowsPath) else winpath(exe)] + list(args)
    return ' '.join(a if isinstance(a, RawArg) else subprocess.list2cmdline([a]) for a in parts)


# Button ids for the answers of run_setup.
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7


def run_setup(exe, args=(), timeout=WINE_TIMEOUT, env=None, answers=(), boxes=None, cwd=None, box_folder=None,
              follow_copy=False):
    """Runs a setup program under Wine and returns its exit code as the
    signed 32-bit number the program gave (-1, -2, 1000...). exe is a host
    path, or a PureWindowsPath started as it is. It starts in cwd, by
    default the program's own folder.

    Message boxes the program shows are answered with the button ids in
    answers, in order; their texts ("CAPTION | TEXT", line breaks as \\n) are
    appended to the list boxes when one is given. A box with no answer left
    fails the test (the program is ended instead of waiting). With a
    box_folder the test answers each box while it is shown instead (see
    tests/wine/exit_code.c and AnsweredRun). With follow_copy the program
    must start a copy of itself and end (a setup on removable media): the
    copy's boxes are answered too, and its exit code is returned."""
    if not EXIT_CODE or not EXIT_CODE.exists():
        raise AssertionError(f'exit-code helper missing: {EXIT_CODE} (build build/win32)')
    line = command_line(exe, args)
    extra = {'SETUPKIT_COMMAND_LINE': line, 'SETUPKIT_ANSWERS': ','.join(map(str, answers)), **(env or {})}
    if box_folder:
        extra['SETUPKIT_BOX_FOLDER'] = winpath(box_folder)
    if follow_copy:
        extra['SETUPKIT_FOLLOW_COPY'] = '_inst'  # the copy's name, see app/relaunch.cpp
    folder = cwd or (None if isinstance(exe, PureWindowsPath) else Path(exe).parent)
    r = wine([EXIT_CODE], timeout, extra, cwd=folder, what=line)
    codes = re.findall(r'^exit code (-?\d+)', r.stdout, re.M)
    if r.returncode != 0 or not codes:
        raise AssertionError(f'cannot run {exe}: wine returned {r.returncode}\n{r.stdout}{r.stderr}')
    unexpected = re.search(r'^unexpected message box: (.*)$', r.stdout, re.M)
    if unexpected:
        raise AssertionError(f'{line} showed a message box nobody answers: {unexpected.group(1)}')
    if follow_copy and not re.search(r'^copy: ', r.stdout, re.M):
        raise AssertionError(f'{line} ended without a copy of it running on (exit code {codes[0]})')
    if boxes is not None:
        boxes.extend(b.rstrip('\r') for b in re.findall(r'^message box: (.*)$', r.stdout, re.M))
    return int(codes[-1])


class AnsweredRun:
    """A setup started in the background (run_setup's arguments) whose
    message boxes the test sees one at a time: box() waits for the next and
    returns its "CAPTION | TEXT", answer(id) clicks its button; the program
    is in between as the box left it. result() is run_setup's."""

    def __init__(self, folder, exe, args=(), **options):
        import concurrent.futures
        self.folder, self.count = Path(folder), 0
        self.folder.mkdir(parents=True, exist_ok=True)
        self._pool = concurrent.futures.ThreadPoolExecutor(1)
        self._run = self._pool.submit(run_setup, exe, args, box_folder=self.folder, **options)

    def box(self, timeout=90):
        self.count += 1
        path = self.folder / f'box-{self.count}.txt'
        deadline = time.time() + timeout
        while not path.exists():
            if self._run.done():
                self._run.result()  # its failure, if it failed
                raise AssertionError(f'the setup ended without showing box {self.count}')
            if time.time() > deadline:
                raise AssertionError(f'no box {self.count} within {timeout} s')
            time.sleep(0.05)
        return path.read_text(encoding='cp1252').replace('\r', '')

    def answer(self, button):
        path = self.folder / f'answer-{self.count}.txt'
        path.with_suffix('.tmp').write_text(str(button))
        path.with_suffix('.tmp').rename(path)

    def result(self):
        try:
            return self._run.result()
        finally:
            self._pool.shutdown()


def signed_exit_code(status):
    """A Unix exit status from wine back to the signed Windows code it was cut
    from: 255 -> -1, 254 -> -2. For programs run with wine() directly."""
    if status < 0:
        raise AssertionError(f'wine was killed by signal {-status}')
    return status - 256 if status >= 128 else status


def setupkit(args, timeout=300):
    """Runs the native builder; returns the CompletedProcess."""
    if not SETUPKIT or not SETUPKIT.exists():
        raise AssertionError(f'builder missing: {SETUPKIT} (build build/host)')
    return _run([SETUPKIT, *args], timeout)


def build_setup(manifest_path, out, extra_args=()):
    """Builds a setup program from a manifest with the stub under test and
    returns its path. A failed build fails the test with the builder's text."""
    r = setupkit(['build', manifest_path, '-o', out, '--stub', STUB, *extra_args])
    if r.returncode != 0:
        raise AssertionError(f'setupkit build {manifest_path} failed ({r.returncode}):\n{r.stdout}{r.stderr}')
    return Path(out)


def example(name):
    """Path of a file under examples/."""
    return SOURCE / 'examples' / name


# ---- registry, through wine reg ------------------------------------------

def reg_query(key, value=None):
    """Data of a value as reg prints it (REG_DWORD as 0x..), or None when
    the key or value does not exist. value None: the default value."""
    name = ['/v', value] if value is not None else ['/ve']
    r = wine(['reg', 'query', key, *name])
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        m = re.match(r'\s+(.*?)\s{4}(REG_\w+)(?:\s{4}(.*))?$', line)
        if m:
            return m.group(3) or ''
    return None


def reg_add(key, value, data, kind='REG_SZ'):
    """Sets a value (None: the default value) to data."""
    name = ['/v', value] if value is not None else ['/ve']
    r = wine(['reg', 'add', key, *name, '/t', kind, '/d', str(data), '/f'])
    if r.returncode != 0:
        raise AssertionError(f'reg add {key} {value} failed:\n{r.stdout}{r.stderr}')


def reg_delete(key, value=None):
    """Deletes a value, or the whole key when value is None. Missing is fine."""
    name = ['/v', value] if value is not None else []
    wine(['reg', 'delete', key, *name, '/f'])


# ---- tests ---------------------------------------------------------------

class TestCase(unittest.TestCase):
    """A test with its own empty folder, self.tmp, removed afterwards unless
    SETUPKIT_KEEP_TMP=1."""

    def setUp(self):
        module = Path(sys.modules[type(self).__module__].__file__).stem
        self.tmp = TMP / module / f'{type(self).__name__}.{self._testMethodName}'
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp.mkdir(parents=True)
        if os.environ.get('SETUPKIT_KEEP_TMP') != '1':
            self.addCleanup(shutil.rmtree, self.tmp, True)


def main():
    unittest.main(verbosity=2)
