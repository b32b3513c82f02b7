"""Downloaded files against a real HTTP server that the test runs on
127.0.0.1, whose answers each test chooses: several entries and one data
file shared by two of them, error statuses and pages, bodies cut short or
changed, redirects, "file://" from a folder, and Cancel in the middle of a
large download through the wizard. After every run the setup's download
folder is gone and a failed download has left nothing in the target.

All download runs are in this one file, which holds the display for its
Cancel test: they run one after the other, so the download folders in
Wine's temporary folder are theirs alone."""
import http.server
import re
import shutil
import threading
import time
import zlib
from pathlib import Path

import harness
import install_kit as kit

PRODUCT = 'setupkit e2e downloads'
# WinINet takes a proxy from $http_proxy: never for the test's own server.
NO_PROXY = {'no_proxy': '127.0.0.1', 'NO_PROXY': '127.0.0.1'}
DOWNLOAD = 0x200000


class Server:
    """An HTTP/1.1 server in a thread of the test. GET /web/NAME is answered
    from `folder`, unless `answers` holds a function for the path or for
    NAME, which then answers with the request handler; `requests` lists the
    paths asked for."""

    def __init__(self, folder):
        self.folder, self.answers, self.requests = Path(folder), {}, []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append(self.path)
                answer = server.answers.get(self.path) or server.answers.get(self.path.rsplit('/', 1)[-1])
                try:
                    if answer:
                        answer(self)
                    else:
                        file = server.folder / self.path.rsplit('/', 1)[-1]
                        if self.path.startswith('/web/') and file.is_file():
                            send(self, 200, file.read_bytes())
                        else:
                            send(self, 404, b'<html><body>Not Found</body></html>', 'text/html')
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the setup went away

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=''):
        return f'http://127.0.0.1:{self.port}/{path}'

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def send(handler, status, body, kind='application/octet-stream', length=None, headers=()):
    """An answer with `length` in its Content-Length (the body's by default)."""
    handler.send_response(status)
    handler.send_header('Content-Type', kind)
    handler.send_header('Content-Length', str(len(body) if length is None else length))
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.write(body)
    if length is not None and length != len(body):
        handler.close_connection = True


def redirect(location, status=302):
    return lambda h: send(h, status, b'', 'text/html', headers=[('Location', location)])


def data_of(server, name):
    return (server.folder / name).read_bytes()


def rolling(data):
    """The format's 32-bit checksum of an installed file."""
    h = 0
    for b in data:
        h = ((((h << 1) | (h >> 31)) & 0xFFFFFFFF) + b) & 0xFFFFFFFF
    return h


def forged(stored, original):
    """A data file of the same length as `stored` (method byte and a zlib
    stream of stored blocks of `original`), whose stream is sound and unpacks
    to other bytes of the same size and checksum: all that the format itself
    can check. Two bytes 32 apart change by +1 and -1, which the checksum's
    rotation by one bit per byte mostly leaves as it was."""
    for i in range(len(original) - 40, 0, -97):
        f = bytearray(original)
        if f[i] == 255 or f[i + 32] == 0:
            continue
        f[i] += 1
        f[i + 32] -= 1
        window = original[i:i + 33]
        at = stored.find(window)
        if rolling(f) != rolling(original) or at < 0 or stored.find(window, at + 1) >= 0:
            continue
        out = bytearray(stored)
        out[at:at + 33] = f[i:i + 33]
        out[-4:] = zlib.adler32(bytes(f)).to_bytes(4, 'big')
        assert zlib.decompress(bytes(out[1:])) == bytes(f) and len(out) == len(stored)
        return bytes(out)
    raise AssertionError('no forgery found')


def incompressible(size, seed):
    x, out = seed | 1, bytearray()
    while len(out) < size:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out += x.to_bytes(4, 'little')
    return bytes(out[:size])


class Downloads(harness.TestCase):

    def setUp(self):
        super().setUp()
        self.target, self.web = self.tmp / 'target', self.tmp / 'web'
        self.server = Server(self.web)
        self.addCleanup(self.server.stop)
        temp = harness.wine(['cmd', '/c', 'echo', '%TEMP%']).stdout.strip()
        self.temp = harness.hostpath(temp)
        self.folders_before = self.download_folders()

    def download_folders(self):
        return sorted(p.name for p in self.temp.glob('zrtmp*'))

    def build(self, files, downloaded, base=None, wizard=None, stored=()):
        """The silent setup of `files` ({path: bytes}), or with `wizard` the
        setup with these screens; those in `downloaded` fetched from `base`
        (the test's server by default), those in `stored` with compression
        "store". Also, for each downloaded path, its data file's name."""
        base = base or self.server.url('web/')
        text = kit.manifest(PRODUCT, self.target, f'download_base = {kit.toml_text(base)}\n')
        if wizard:
            text = text.replace('silent = true\n', f'screens = {wizard!r}\n'.replace("'", '"'))
        for path in downloaded:
            text += f'[[file]]\npath = {kit.toml_text(path)}\ndownload = true\n'
            if path in stored:
                text += 'compression = "store"\n'
        kit.write_tree(self.tmp / 'files', files)
        (self.tmp / 'setup.toml').write_text(text)
        exe = harness.build_setup(self.tmp / 'setup.toml', self.tmp / 'setup.exe', ['--downloads', self.web])
        entries = kit.read_entries(exe)[0]
        names = {e['path'].replace('\\', '/'): f"{e['offset']}.bin" for e in entries if e['flags'] & DOWNLOAD}
        self.assertEqual(sorted(names), sorted(downloaded))
        return exe, names

    def run_setup(self, exe, **kw):
        return harness.run_setup(exe, env=NO_PROXY, **kw)

    def assert_clean(self):
        """The download folder is gone, and no temporary file is left."""
        self.assertEqual(self.download_folders(), self.folders_before)
        self.assertEqual(kit.temp_files(self.target) if self.target.exists() else [], [])

    def test_several_entries_and_one_shared_data_file(self):
        same = incompressible(300000, 1)
        files = {'readme.txt': b'in the package\n', 'data/a.dat': same, 'data/copy.dat': same,
                 'bin/tool.exe': b'tool ' * 20000, 'empty.dat': b''}
        exe, names = self.build(files, ['data/a.dat', 'data/copy.dat', 'bin/tool.exe', 'empty.dat'])
        self.assertEqual(names['data/a.dat'], names['data/copy.dat'])
        self.assertEqual(len(list(self.web.iterdir())), 3)
        self.assertEqual(self.run_setup(exe), 0)
        for path, data in files.items():
            self.assertEqual((self.target / path).read_bytes(), data, path)
        # One request per data file: the shared one is fetched once.
        self.assertEqual(sorted(self.server.requests), sorted(f'/web/{n}' for n in set(names.values())))
        self.assert_clean()

    def test_failed_downloads_are_never_data(self):
        """Each answer fails the installation with error 16 naming the
        address, before any file is written."""
        files = {'first.txt': b'first\n', 'big.dat': incompressible(200000, 2), 'last.txt': b'last\n'}
        exe, names = self.build(files, ['big.dat'], stored=['big.dat'])
        name = names['big.dat']
        genuine = data_of(self.server, name)
        half = len(genuine) // 2
        changed = genuine[:half] + bytes([genuine[half] ^ 1]) + genuine[half + 1:]
        forgery = forged(genuine, files['big.dat'])
        page = b'<html><body>' + b'Sorry, something went wrong. ' * 20000 + b'</body></html>'
        cases = {
            '404': lambda h: send(h, 404, b'<html><body>Not Found</body></html>', 'text/html'),
            '500 with a page': lambda h: send(h, 500, page[:len(genuine)], 'text/html'),
            '200 with an error page': lambda h: send(h, 200, page, 'text/html'),
            'error page of the right length': lambda h: send(h, 200, page[:len(genuine)], 'text/html'),
            'cut short': lambda h: send(h, 200, genuine[:-1000], length=len(genuine)),
            'longer': lambda h: send(h, 200, genuine + b'more'),
            'changed, right length': lambda h: send(h, 200, changed),
            'changed, right length and checksum': lambda h: send(h, 200, forgery),
            'redirect to a local file': redirect('file:///' + harness.winpath(self.web / name).replace('\\', '/')),
            'redirect to https': redirect(f'https://127.0.0.1:{self.server.port}/web/{name}'),
            'redirect to ftp': redirect(f'ftp://127.0.0.1:{self.server.port}/web/{name}'),
            'redirects without end': redirect(f'/web/{name}'),
        }
        for what, answer in cases.items():
            with self.subTest(what):
                shutil.rmtree(self.target, ignore_errors=True)
                self.server.answers = {name: answer}
                self.server.requests.clear()
                boxes = []
                self.assertEqual(self.run_setup(exe, boxes=boxes), 16)
                self.assertFalse(self.target.exists() and any(self.target.iterdir()),
                                 list(self.target.rglob('*')) if self.target.exists() else [])
                self.assert_clean()
                if what == 'redirects without end':
                    self.assertEqual(len(self.server.requests), 6, self.server.requests)
        # The same setup and server with the data file as published.
        self.server.answers = {}
        self.assertEqual(self.run_setup(exe), 0)
        for path, data in files.items():
            self.assertEqual((self.target / path).read_bytes(), data, path)
        self.assert_clean()

    def test_redirects_within_the_scheme_are_followed(self):
        files = {'a.dat': incompressible(50000, 3), 'b.dat': incompressible(60000, 4), 'c.dat': b'c' * 70000}
        exe, names = self.build(files, list(files))
        url = self.server.url
        self.server.answers = {
            names['a.dat']: redirect(url(f'moved/{names["a.dat"]}'), 301),
            f'/moved/{names["a.dat"]}': lambda h: send(h, 200, data_of(self.server, names['a.dat'])),
            names['b.dat']: redirect(f'/web/again/{names["b.dat"]}', 307),
            f'/web/again/{names["b.dat"]}': redirect('HTTP' + url(f'web/x/{names["b.dat"]}')[4:]),
            f'/web/x/{names["b.dat"]}': lambda h: send(h, 200, data_of(self.server, names['b.dat'])),
        }
        self.assertEqual(self.run_setup(exe), 0)
        for path, data in files.items():
            self.assertEqual((self.target / path).read_bytes(), data, path)
        self.assertIn(f'/web/x/{names["b.dat"]}', self.server.requests)
        self.assert_clean()

    def test_file_address_from_a_folder(self):
        files = {'local.txt': b'local\n', 'sub/from-folder.dat': incompressible(100000, 5), 'same.dat': b's' * 5000,
                 'same-too.dat': b's' * 5000}
        base = 'file://' + harness.winpath(self.web).replace('\\', '/') + '/'
        exe, names = self.build(files, ['sub/from-folder.dat', 'same.dat', 'same-too.dat'], base=base)
        self.assertEqual(self.run_setup(exe), 0)
        for path, data in files.items():
            self.assertEqual((self.target / path).read_bytes(), data, path)
        self.assert_clean()
        # A missing data file is the same failure as over HTTP.
        for path in files:
            (self.target / path).unlink()
        (self.web / names['same.dat']).unlink()
        self.assertEqual(self.run_setup(exe), 16)
        self.assertEqual([p for p in self.target.rglob('*') if p.is_file()], [])
        self.assert_clean()

    def test_wininet_only_for_downloads_and_only_the_systems(self):
        """A setup without downloads never loads WinINet; one with them
        loads the system's, never a wininet.dll beside the setup."""
        files = {'a.dat': b'a' * 1000, 'b.txt': b'b\n'}
        shutil.copy(kit.helper('planted.dll'), self.tmp / 'wininet.dll')
        env = dict(NO_PROXY, WINEDEBUG='+loaddll', WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d;wininet=n,b')
        for downloaded in ([], ['a.dat']):
            with self.subTest(downloaded=downloaded):
                shutil.rmtree(self.target, ignore_errors=True)
                exe, _ = self.build(files, downloaded)
                r = harness.wine([exe], env=env)
                self.assertEqual(r.returncode, 0, r.stderr[-2000:])
                self.assertEqual((self.target / 'a.dat').read_bytes(), files['a.dat'])
                # Wine's trace doubles each backslash.
                loads = re.findall(r'Loaded L"([^"]*\\\\wininet\.dll)"', r.stderr, re.I)
                wanted = [r'c:\\windows\\system32\\wininet.dll'] if downloaded else []
                self.assertEqual([p.lower() for p in loads], wanted)
                self.assertEqual(list(self.tmp.glob('*.loaded')), [])
                self.assert_clean()

    def test_cancel_in_the_middle_of_a_large_download(self):
        """The wizard shows the download's own texts and progress; Cancel
        and Yes stop it, the partial copy goes with the download folder and
        nothing is installed."""
        big = incompressible(8 << 20, 6)
        files = {'before.txt': b'before\n', 'large.dat': big}
        exe, names = self.build(files, ['large.dat'], wizard=['installing', 'finish'])
        sent = []

        def slowly(h):
            data = data_of(self.server, names['large.dat'])
            h.send_response(200)
            h.send_header('Content-Length', str(len(data)))
            h.end_headers()
            for at in range(0, len(data), 16384):  # about 20 s for all of it
                h.wfile.write(data[at:at + 16384])
                h.wfile.flush()
                sent.append(at)
                time.sleep(0.04)

        self.server.answers = {names['large.dat']: slowly}
        self.target.mkdir()  # no question about creating it
        env = dict(NO_PROXY, SETUPKIT_CANCEL_SETUP=harness.winpath(exe))
        r = harness.wine([kit.helper('cancel-download.exe')], env=env, timeout=180)
        self.assertIn('[  PASSED  ] 1 test', r.stdout, r.stdout + r.stderr)
        seen = dict(re.findall(r'^(\w+(?: \w+)?): (.*?)\r?$', r.stdout, re.M))
        self.assertEqual(seen['subtitle'], f'Please wait while Setup downloads the files of {PRODUCT}.')
        self.assertEqual(seen['text'], 'Setup is downloading the files.')
        self.assertIn('Are you sure you want to cancel?', seen['question'])
        self.assertGreater(int(seen['partial']), 0)
        self.assertLess(int(seen['partial']), len(big))
        self.assertEqual(seen['told'], f'The installation of {PRODUCT} was not completed.')
        self.assertEqual(re.search(r'^exit code (-?\d+)', r.stdout, re.M).group(1), '0')
        self.assertLess(len(sent) * 16384, len(big), 'the download stopped')
        self.assertFalse(self.target.exists() and any(self.target.iterdir()))
        self.assert_clean()


if __name__ == '__main__':
    harness.main()
