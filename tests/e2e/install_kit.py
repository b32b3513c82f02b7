"""What the silent-installation tests share: setup files built from a
source tree, the uninstall log read back and written, small PE files with a
version resource, the records of programs that setups run, a file held open
by another Windows process, the system's list of pending renames, a Wine
prefix of a test's own, a small drive that fills up, and a snapshot of the
prefix's files and registry.

Run as a program (in a Wine session) it prints the uninstall log of an
installed uninstaller whose program (the image it was installed from) is
PROGRAM, saves a snapshot of the prefix, or prints how the prefix differs
from a saved one (exit code 1 when it does):
    python3 install_kit.py log UNINSTALLER PROGRAM
    python3 install_kit.py snapshot FILE
    python3 install_kit.py compare FILE
"""
import bz2
import contextlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

import harness

UNINSTALL_KEY = r'Software\Microsoft\Windows\CurrentVersion\Uninstall'
PENDING_KEY = r'HKLM\System\CurrentControlSet\Control\Session Manager'
LOG_FILES, LOG_SHORTCUTS, LOG_KEYS, LOG_OPTIONS, LOG_TEXTS, LOG_END = 0x1235, 0x1236, 0x1237, 0x123A, 0x1240, 0x7F7F
ROOTS = {0x80000000: 'HKCR', 0x80000001: 'HKCU', 0x80000002: 'HKLM', 0x80000003: 'HKU'}


def helper(name):
    """A test program built next to the exit-code helper."""
    path = harness.EXIT_CODE.parent / name if harness.EXIT_CODE else None
    if not path or not path.exists():
        raise AssertionError(f'test helper missing: {path} (build the win32 tree)')
    return path


def toml_text(s):
    """A TOML basic string."""
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def write_tree(root, files):
    """Writes {relative path ('/' or '\\'): bytes} below root."""
    for rel, data in files.items():
        p = Path(root) / rel.replace('\\', '/')
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)


def build(tmp, manifest, files=None, name='setup.exe'):
    """Writes setup.toml (and the source tree 'files') into tmp and builds
    the setup program from it."""
    if files is not None:
        write_tree(Path(tmp) / 'files', files)
    (Path(tmp) / 'setup.toml').write_text(manifest)
    return harness.build_setup(Path(tmp) / 'setup.toml', Path(tmp) / name)


def manifest(product, install_dir, extra='', source=True, uninstaller=None, compression='zlib'):
    """A silent manifest installing 'files' into install_dir (a host path)."""
    lines = [f'product = {toml_text(product)}', 'silent = true', f'compression = "{compression}"',
             f'install_dir = {toml_text(harness.winpath(install_dir))}']
    if source:
        lines.append('source = "files"')
    text = '\n'.join(lines) + '\n'
    if uninstaller:
        text += f'[uninstaller]\nprogram = {toml_text(str(uninstaller))}\n'
    return text + extra


def temp_files(folder):
    """Temporary files the installer leaves beside targets (.$$A, .$$B...)."""
    return sorted(p for p in Path(folder).rglob('*') if p.suffix.startswith('.$$'))


# ---- programs that setups run ------------------------------------------------

def read_records(path):
    """What copies of run-recorder wrote to the file path: dicts of run,
    line, folder (texts) and args, files (lists), in the order the programs
    started."""
    records, current = [], None
    text = path.read_bytes().decode('cp1252') if path.exists() else ''
    for line in text.split('\r\n'):
        if not line:
            if current:
                records.append(current)
            current = None
            continue
        current = current or {'run': '', 'line': '', 'folder': '', 'args': [], 'files': []}
        key, _, value = line.partition(' ')
        if key in ('arg', 'file'):
            current[key + 's'].append(value)
        else:
            current[key] = value
    return records


def run_table(name, stage, **keys):
    """A [[run]] table for file name at stage, with the keys given."""
    lines = ['[[run]]', f'file = {toml_text(name)}', f'stage = "{stage}"']
    for key, value in keys.items():
        lines.append(f'{key} = ' + (('true' if value else 'false') if isinstance(value, bool) else toml_text(value)))
    return '\n'.join(lines) + '\n'


# ---- the package ------------------------------------------------------------

def _package_blocks(data):
    """(id, flags, body, position of the body) of each block of a setup
    program's package, up to and including the file data block."""
    at = data.find(b'wwgT)H', 1020) + 6
    while True:
        ident, flags, size = struct.unpack_from('<HHI', data, at)
        yield ident, flags, data[at + 8:at + 8 + size], at + 8
        if ident == 0x7F7F:
            return
        at += 8 + size


def read_entries(setup_exe):
    """The file entries of every language set of a setup program, read
    straight from its bytes: dicts with path, kind, flags, offset (of the
    stored data in the file data, which names a downloaded entry's data
    file), data_at (the position of the stored data in the file) and stored
    (its size)."""
    data = Path(setup_exe).read_bytes()
    sets, data_start = [], None
    for ident, flags, body, at in _package_blocks(data):
        if ident == 0x7F7F:
            data_start = at + 4
        elif ident == 0x143A:
            if flags & 1:
                body = (zlib.decompress if body[4] == 1 else bz2.decompress)(body[5:])
            sets.append(body)
    lists = []
    for body in sets:
        count, = struct.unpack_from('<I', body)
        at, entries = 4, []
        for _ in range(count):
            size, kind, _icon, offset, stored = struct.unpack_from('<HHHII', body, at)
            flags, = struct.unpack_from('<I', body, at + 26)
            strings = at + 44 + (20 if flags & 0x6 else 0) + (24 if flags & 0x8 else 0)
            path = body[strings:body.index(b'\0', strings)].decode('cp1252')
            entries.append({'path': path, 'kind': kind, 'flags': flags, 'offset': offset,
                            'data_at': data_start + offset, 'stored': stored})
            at += size
        lists.append(entries)
    return lists


def file_data_offset(setup_exe):
    """Where the files' data starts in a setup program: behind the file
    data block's header and length."""
    *_, (_, _, _, at) = _package_blocks(Path(setup_exe).read_bytes())
    return at + 4

def _unpacked(flags, body):
    if not flags & 1:
        return body
    return (zlib.decompress if body[4] == 1 else bz2.decompress)(body[5:])


def block_body(setup_exe, ident):
    """The (decompressed) body of the first block `ident` of a setup
    program's package, or None."""
    for i, flags, body, _ in _package_blocks(Path(setup_exe).read_bytes()):
        if i == ident:
            return _unpacked(flags, body)
    return None


def replace_block(setup_exe, ident, body):
    """Rewrites a setup program with the first block `ident` of its package
    replaced by `body`, stored uncompressed."""
    data = Path(setup_exe).read_bytes()
    for i, _, old, at in _package_blocks(data):
        if i == ident:
            head = struct.pack('<HHI', ident, 0, len(body))
            Path(setup_exe).write_bytes(data[:at - 8] + head + body + data[at + len(old):])
            return
    raise AssertionError(f'{setup_exe} has no block {ident:#x}')


def post_restart_copy(setup_exe, copy):
    """Writes the copy of a setup program that waits for the run after a
    restart: its image and package blocks, without the files' data."""
    Path(copy).write_bytes(Path(setup_exe).read_bytes()[:file_data_offset(setup_exe)])
    return Path(copy)


# ---- the uninstall log ---------------------------------------------------

def _log_string(b, at):
    n, = struct.unpack_from('<H', b, at)
    return b[at + 2:at + 2 + n].decode('cp1252'), at + 2 + n


def read_log(uninstaller, program):
    """The blocks appended to an installed uninstaller behind `program`
    (its bytes): a list of (id, parsed body). Files are (folder, name,
    flags), shortcuts (depth, folder, actual folder, name), keys (root
    name, key), options a tuple of three numbers, texts the uninstaller's
    texts. Fails when the file does not start with the program or the log
    is damaged. The log file beside an uninstaller (uninst.dat) is read with
    program b''."""
    data = Path(uninstaller).read_bytes()
    if data[:len(program)] != program:
        raise AssertionError(f'{uninstaller} does not start with the uninstaller program')
    b, at, blocks = data[len(program):], 0, []
    while True:
        if len(b) - at < 8:
            raise AssertionError(f'the uninstall log ends without its end block at {at}')
        ident, flags, size = struct.unpack_from('<HHI', b, at)
        body = b[at + 8:at + 8 + size]
        if len(body) != size:
            raise AssertionError(f'log block {ident:#x} claims {size} bytes, {len(body)} remain')
        at += 8 + size
        if ident == LOG_END:
            if (flags, size, at) != (2, 0, len(b)):
                raise AssertionError(f'the end block is not the last 8 bytes of the file (flags {flags}, size {size})')
            return blocks
        if flags != 0:
            raise AssertionError(f'log block {ident:#x} has flags {flags:#x}')
        blocks.append((ident, _parse_block(ident, body)))


def _parse_block(ident, body):
    if ident == LOG_OPTIONS:
        return struct.unpack('<III', body)
    count, = struct.unpack_from('<I', body)
    at, records = 4, []
    for _ in range(count):
        if ident == LOG_FILES:
            folder, at = _log_string(body, at)
            name, at = _log_string(body, at)
            records.append((folder, name, body[at]))
            at += 1
        elif ident == LOG_KEYS:
            root, n = struct.unpack_from('<IH', body, at)
            records.append((ROOTS.get(root, hex(root)), body[at + 6:at + 6 + n].decode('cp1252')))
            at += 6 + n
        elif ident == LOG_SHORTCUTS:
            depth = body[at]
            folder, at = _log_string(body, at + 1)
            actual, at = _log_string(body, at)
            name, at = _log_string(body, at)
            records.append((depth, folder, actual, name))
        elif ident == LOG_TEXTS:
            text, at = _log_string(body, at)
            records.append(text)
        else:
            return body
    if at != len(body):
        raise AssertionError(f'log block {ident:#x}: {len(body) - at} bytes after its {count} records')
    return records


def log_text(text):
    b = text.encode('cp1252')
    return struct.pack('<H', len(b)) + b


def log_block(ident, body, flags=0):
    return struct.pack('<HHI', ident, flags, len(body)) + body


def log_records(ident, records):
    """A block of files (folder, name, flags), shortcuts (depth, folder,
    actual folder, name) or registry keys (root name, key)."""
    body = struct.pack('<I', len(records))
    roots = {name: value for value, name in ROOTS.items()}
    for r in records:
        if ident == LOG_FILES:
            body += log_text(r[0]) + log_text(r[1]) + bytes([r[2]])
        elif ident == LOG_SHORTCUTS:
            body += bytes([r[0]]) + log_text(r[1]) + log_text(r[2]) + log_text(r[3])
        else:
            body += struct.pack('<IH', roots[r[0]], len(r[1])) + r[1].encode('cp1252')
    return log_block(ident, body)


LOG_END_BLOCK = log_block(LOG_END, b'', 2)


def installation_log(files=(), shortcuts=(), keys=()):
    """One installation's log blocks as the runtime writes them, without the
    end block."""
    out = log_records(LOG_FILES, list(files))
    if shortcuts:
        out += log_records(LOG_SHORTCUTS, list(shortcuts))
    out += log_block(LOG_OPTIONS, struct.pack('<III', 2, 0, 0))
    return out + log_records(LOG_KEYS, list(keys))


def uninstaller_program():
    """The builder's own uninstaller program (an installed one carries its
    log behind it)."""
    return helper('uninst.exe').read_bytes()


# ---- Windows state --------------------------------------------------------

def uninstall_entry(product, root='HKCU'):
    """(DisplayName, UninstallString without its quotes) or None."""
    key = rf'{root}\{UNINSTALL_KEY}\{product}'
    name = harness.reg_query(key, 'DisplayName')
    if name is None:
        return None
    command = harness.reg_query(key, 'UninstallString') or ''
    if len(command) > 1 and command[0] == command[-1] == '"':
        command = command[1:-1]
    return name, command


def drop_empty_user_uninstall_key():
    """A fresh prefix has no Uninstall key of the user's; products of
    earlier tests may have left an empty one, which the uninstaller of the
    next per-user product takes along. For snapshots that must not depend
    on what ran before."""
    key = rf'HKCU\{UNINSTALL_KEY}'
    r = harness.wine(['reg', 'query', key])
    lines = [line.strip() for line in r.stdout.splitlines() if line.strip()]
    if r.returncode == 0 and all(line.lower() == ('HKEY_CURRENT_USER\\' + UNINSTALL_KEY).lower() for line in lines):
        harness.reg_delete(key)


def forget_product(product):
    for root in ('HKCU', 'HKLM'):
        harness.reg_delete(rf'{root}\{UNINSTALL_KEY}\{product}')


def _pending_items():
    """PendingFileRenameOperations as stored: source, target, source,
    target..., each '\\??\\path', a target '!\\??\\path' or '' (delete)."""
    r = harness.wine(['reg', 'query', PENDING_KEY, '/v', 'PendingFileRenameOperations'])
    for line in r.stdout.splitlines() if r.returncode == 0 else []:
        if 'REG_MULTI_SZ' in line:
            raw = line.split('REG_MULTI_SZ', 1)[1].strip()
            items = raw.split('\\0') if raw else []
            return items + [''] * (len(items) % 2)
    return []


def _plain(item):
    item = item[1:] if item.startswith('!') else item
    return item[4:] if item.startswith('\\??\\') else item


def _below(item, folder):
    return _plain(item).lower().startswith(harness.winpath(folder).lower() + '\\')


def pending_renames():
    """The system's pending renames, as (source, target) Windows paths;
    target '' deletes the source."""
    items = _pending_items()
    return [(_plain(items[i]), _plain(items[i + 1])) for i in range(0, len(items), 2)]


def pending_renames_below(folder):
    """The pending renames of files below a host folder."""
    return [(s, t) for s, t in pending_renames() if _below(s, folder)]


def drop_pending_renames(folder):
    """Removes the pending renames of files below a host folder (a test's
    own) and keeps every other one."""
    items = _pending_items()
    keep = [x for i in range(0, len(items), 2) if not _below(items[i], folder) for x in items[i:i + 2]]
    if len(keep) == len(items):
        return
    if not keep:
        harness.reg_delete(PENDING_KEY, 'PendingFileRenameOperations')
        return
    # reg refuses the empty strings of deletions; regedit takes raw data.
    data = ('\0'.join(keep) + '\0\0').encode('utf-16-le')
    reg = Path(tempfile.mkdtemp(prefix='pending-', dir=harness.TMP)) / 'pending.reg'
    reg.write_text('Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\' + PENDING_KEY[5:] +
                   ']\r\n"PendingFileRenameOperations"=hex(7):' + ','.join(f'{b:02x}' for b in data) + '\r\n',
                   encoding='utf-16')
    harness.wine(['regedit', '/s', harness.winpath(reg)])
    shutil.rmtree(reg.parent, ignore_errors=True)


@contextlib.contextmanager
def private_prefix(tmp):
    """A Wine prefix of the test's own, copied from the session's prepared
    one: `wineboot -r` runs every pending rename and RunOnce command of its
    prefix, and those of the tests running beside this one are not ours;
    drive settings take effect only in a new server session. The prefix's
    server is stopped afterwards."""
    prefix = tmp / 'prefix'
    r = subprocess.run([str(harness.SOURCE / 'tests/wine/session.sh'), '--copy-to', str(prefix)],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise AssertionError(f'cannot copy the prepared prefix: {r.stderr}')
    saved = os.environ['WINEPREFIX'], harness.PREFIX
    os.environ['WINEPREFIX'], harness.PREFIX = str(prefix), prefix
    try:
        yield prefix
    finally:
        stop_server()
        os.environ['WINEPREFIX'], harness.PREFIX = saved
        shutil.rmtree(prefix, ignore_errors=True)


MEDIA_TEMP = r'C:\setupkit temp'


@contextlib.contextmanager
def media_prefix(tmp, drives):
    """A prefix of the test's own (private_prefix) where each letter of
    drives ({'r': ('cdrom', host folder)}) is a drive of that type and the
    temporary folder is MEDIA_TEMP, which has a blank in it as "Local
    Settings\\Temp" has. Yields the host path of the temporary folder."""
    with private_prefix(tmp) as prefix:
        for letter, (kind, folder) in drives.items():
            folder.mkdir(parents=True, exist_ok=True)
            (prefix / 'dosdevices' / f'{letter}:').symlink_to(folder)
            harness.reg_add(r'HKLM\Software\Wine\Drives', f'{letter}:', kind)
        for name in ('TEMP', 'TMP'):
            harness.reg_add(r'HKCU\Environment', name, MEDIA_TEMP)
        temp = harness.hostpath(MEDIA_TEMP)
        temp.mkdir()
        stop_server()
        keep_server()
        yield temp


def stop_server():
    """Ends the current prefix's server and every program still running in
    it; the next Wine call starts a new session."""
    _server('-k')
    _server('-w')


def keep_server():
    """Starts a server for the current prefix that stays up until
    stop_server: every new session runs the renames pending for the restart
    first, so a test that reads them back keeps its session."""
    _server('-p')


def _server(flag):
    subprocess.run(['wineserver', flag], env=harness._wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


@contextlib.contextmanager
def _holding(program, file_arg, share, timeout):
    markers = Path(tempfile.mkdtemp(prefix='hold-', dir=harness.TMP))
    ready, stop = markers / 'held', markers / 'release'
    args = [harness.winpath(ready), harness.winpath(stop), str(timeout)] + ([share] if share else [])
    proc = subprocess.Popen(['wine', str(program), file_arg, *args], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=harness._wine_env(),
                            start_new_session=True)
    try:
        deadline = time.time() + 30
        while not ready.exists():
            if proc.poll() is not None or time.time() > deadline:
                raise AssertionError(f'hold-open could not hold {file_arg} (exit {proc.poll()})')
            time.sleep(0.05)
        yield
    finally:
        stop.touch()
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(markers, ignore_errors=True)


def held_open(path, share='', timeout=60):
    """Keeps `path` open for reading in another Windows process while the
    block runs, sharing what `share` names: 'r' read, 'w' write, 'd'
    delete (nothing by default)."""
    return _holding(helper('hold-open.exe'), harness.winpath(path), share, timeout)


def running_program(path, timeout=60):
    """Puts a small program at `path` and runs it while the block runs: the
    target is then an exe in use, which Windows lets rename but not delete
    or open for writing."""
    shutil.copy(helper('hold-open.exe'), path)
    return _holding(path, '-', '', timeout)


# Keys the test components write their diary under (tests/wine/selfreg_dll.c),
# and Wine's own copy of the system parameters, which it makes for the first
# window of a session.
TEST_DIARY_KEY = 'HKEY_CURRENT_USER\\Software\\setupkit-tests'
WINE_SESSION_KEY = 'HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters'


def _registry(root):
    """{key: sorted value lines} of a hive as `reg export` writes it."""
    harness.TMP.mkdir(parents=True, exist_ok=True)
    out = Path(tempfile.mkdtemp(prefix='reg-', dir=harness.TMP)) / 'export.reg'
    try:
        r = harness.wine(['reg', 'export', root, harness.winpath(out), '/y'])
        if r.returncode != 0:
            raise AssertionError(f'reg export {root} failed:\n{r.stdout}{r.stderr}')
        text = out.read_bytes().decode('utf-16')
    finally:
        shutil.rmtree(out.parent, ignore_errors=True)
    keys, key = {}, None
    for line in text.replace('\\\r\n', '').splitlines():
        if line.startswith('[') and line.endswith(']'):
            key = line[1:-1]
            keys[key] = []
        elif key is not None and line:
            keys[key].append(line)
    return {k: sorted(v) for k, v in keys.items()}


def prefix_snapshot():
    """What the prefix holds: every folder and file of drive C: (with size
    and modification time) and the keys and values of HKCU and HKLM. The
    tests that take one run alone (CMakeLists.txt), since the other tests
    change the same prefix."""
    files = {}
    root = harness.PREFIX / 'drive_c'
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        files[rel] = 'folder'
        for name in names:
            p = os.path.join(folder, name)
            st = os.lstat(p)
            files[os.path.join(rel, name)] = (st.st_size, st.st_mtime_ns)
    return {'files': files, 'registry': {**_registry('HKCU'), **_registry('HKLM')}}


def snapshot_changes(before, after, skip_keys=(TEST_DIARY_KEY, WINE_SESSION_KEY)):
    """What differs between two snapshots, one line each; keys below
    skip_keys are passed over."""
    changes = []
    for kind in ('files', 'registry'):
        a, b = before[kind], after[kind]
        for name in sorted(set(a) | set(b)):
            if kind == 'registry' and any(name.lower().startswith(k.lower()) for k in skip_keys):
                continue
            if name not in b:
                changes.append(f'{kind}: gone: {name}')
            elif name not in a:
                changes.append(f'{kind}: new: {name} {b[name]}')
            elif a[name] != b[name]:
                changes.append(f'{kind}: changed: {name}: {a[name]} -> {b[name]}')
    return changes


def wait_for_uninstaller_copies(timeout=60):
    """Waits until no temporary copy of an uninstaller is left in the
    prefix's temporary folders (a copy deletes itself as it ends); fails
    when one is still there after timeout seconds."""
    deadline = time.time() + timeout
    while True:
        left = sorted(harness.PREFIX.glob('drive_c/users/*/Temp/~uninst*.exe')) + \
            sorted(harness.PREFIX.glob('drive_c/users/*/AppData/Local/Temp/~uninst*.exe'))
        if not left:
            return
        if time.time() > deadline:
            raise AssertionError(f'the uninstaller\'s copy did not go: {left}')
        time.sleep(0.2)


@contextlib.contextmanager
def small_drive(test, letter, size='2m'):
    """A Wine drive letter on a tmpfs of `size`; skips the test unless the
    tests run as root (mounting needs it). Yields the host folder."""
    if os.geteuid() != 0:
        test.skipTest('mounting a small tmpfs for a full disk needs root')
    mount = Path(test.tmp) / f'drive-{letter}'
    mount.mkdir()
    r = subprocess.run(['mount', '-t', 'tmpfs', '-o', f'size={size}', 'tmpfs', str(mount)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        test.skipTest(f'cannot mount a tmpfs here: {r.stderr.strip()}')
    link = harness.PREFIX / 'dosdevices' / f'{letter}:'
    try:
        if link.is_symlink() or link.exists():
            raise AssertionError(f'drive {letter}: already exists in the prefix')
        link.symlink_to(mount)
        try:
            yield mount
        finally:
            link.unlink()
    finally:
        subprocess.run(['umount', str(mount)], check=True)


# ---- files ----------------------------------------------------------------

def pe_with_version(version=(1, 0, 0, 0), language=0x0409, padding=b''):
    """A small 32-bit DLL whose only content is a version resource: file
    and product version `version`, one Translation entry `language` (none
    when None). `padding` is appended to the file to vary its contents."""
    def node(key, value=b'', kind=1, value_length=0, children=()):
        n = bytearray(6) + (key + '\0').encode('utf-16-le')
        n += bytes(-len(n) % 4) + value
        for c in children:
            n += bytes(-len(n) % 4) + c
        struct.pack_into('<HHH', n, 0, len(n), value_length, kind)
        return bytes(n)

    ms = version[0] << 16 | version[1]
    ls = version[2] << 16 | version[3]
    fixed = struct.pack('<13I', 0xFEEF04BD, 0x10000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 2, 0, 0, 0)
    text = '.'.join(map(str, version)) + '\0'
    strings = node('StringFileInfo', children=[node('040904B0', children=[
        node('FileVersion', text.encode('utf-16-le'), 1, len(text))])])
    children = [strings]
    if language is not None:
        children.append(node('VarFileInfo', children=[
            node('Translation', struct.pack('<HH', language, 1200), 0, 4)]))
    info = node('VS_VERSION_INFO', fixed, 0, len(fixed), children)

    rva, align = 0x1000, 0x200
    rsrc = bytearray(88)
    for at, ident, to in ((0, 16, 0x80000018), (24, 1, 0x80000030), (48, 0x0409, 72)):
        struct.pack_into('<HII', rsrc, at + 14, 1, ident, to)
    struct.pack_into('<II', rsrc, 72, rva + 88, len(info))
    rsrc += info
    raw = (len(rsrc) + align - 1) & ~(align - 1)
    pe = bytearray(align)
    pe[0:2] = b'MZ'
    struct.pack_into('<I', pe, 0x3C, 0x40)
    struct.pack_into('<4sHHIIIHH', pe, 0x40, b'PE\0\0', 0x14C, 1, 0, 0, 0, 0xE0, 0x2102)
    opt = 0x58
    struct.pack_into('<H', pe, opt, 0x10B)
    struct.pack_into('<III', pe, opt + 28, 0x10000000, 0x1000, align)
    struct.pack_into('<HH', pe, opt + 40, 4, 0)
    struct.pack_into('<HH', pe, opt + 48, 4, 0)
    struct.pack_into('<II', pe, opt + 56, rva + ((len(rsrc) + 0xFFF) & ~0xFFF), align)
    struct.pack_into('<H', pe, opt + 68, 2)
    struct.pack_into('<IIIII', pe, opt + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0)
    struct.pack_into('<I', pe, opt + 92, 16)
    struct.pack_into('<II', pe, opt + 96 + 16, rva, len(rsrc))
    struct.pack_into('<8sIIII12xI', pe, opt + 0xE0, b'.rsrc', len(rsrc), rva, raw, align, 0x40000040)
    return bytes(pe + rsrc + bytes(raw - len(rsrc))) + padding


def _main(args):
    if args[:1] == ['snapshot'] and len(args) == 2:
        Path(args[1]).write_text(json.dumps(prefix_snapshot()))
        return 0
    if args[:1] == ['compare'] and len(args) == 2:
        saved = json.loads(Path(args[1]).read_text())
        saved['files'] = {k: tuple(v) if isinstance(v, list) else v for k, v in saved['files'].items()}
        changes = snapshot_changes(saved, prefix_snapshot())
        print('\n'.join(changes) if changes else 'the prefix is as before: no file, folder, key or value differs')
        return 1 if changes else 0
    if args[:1] != ['log'] or len(args) != 3:
        sys.exit(__doc__)
    for ident, body in read_log(args[1], Path(args[2]).read_bytes()):
        name = {LOG_FILES: 'files', LOG_SHORTCUTS: 'shortcuts', LOG_KEYS: 'registry keys',
                LOG_OPTIONS: 'options', LOG_TEXTS: 'the uninstaller\'s texts'}.get(ident, hex(ident))
        print(f'{name}:')
        for record in (body if isinstance(body, list) else [body]):
            print('   ', repr(record) if isinstance(record, str) else record)
    return 0


if __name__ == '__main__':
    sys.exit(_main(sys.argv[1:]))
