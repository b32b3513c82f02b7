"""Upgrades: an earlier version removed first when the setup asks for it,
the Uninstall entry's values, the log beside a signed uninstaller, and a
second version installed over the first with the builder's defaults.

The earlier uninstaller of the removal tests is uninstall-recorder, which
writes down how it was started and what lay beside it. The tests that
uninstall need setupkit's own uninstaller (build/win32/uninst.exe) and skip
while that file is the stand-in that removes nothing."""
import shutil
import subprocess
import time
from pathlib import Path

import harness
import install_kit as kit

STAND_IN_MARKER = b'is a stand-in and removes nothing'


def own_uninstaller():
    return harness.STUB.parent / 'uninst.exe'


def skip_unless_real_uninstaller(test):
    if STAND_IN_MARKER in own_uninstaller().read_bytes():
        test.skipTest('build/win32/uninst.exe is the stand-in that removes nothing')


def silent_manifest(product, target, top='', tables=''):
    """A silent manifest of 'files' into target: top-level keys, then tables."""
    return (f'product = {kit.toml_text(product)}\nsilent = true\n'
            f'install_dir = {kit.toml_text(harness.winpath(target))}\nsource = "files"\n{top}\n{tables}')


def records(path):
    """The starts of uninstall-recorder written to path: dicts of lists."""
    runs, run = [], {}
    text = Path(path).read_bytes().decode('cp1252') if Path(path).exists() else ''
    for line in text.split('\r\n'):
        if not line:
            if run:
                runs.append(run)
            run = {}
            continue
        key, _, value = line.partition(' ')
        run.setdefault(key, []).append(value)
    return runs


def logged_files(blocks):
    """(folder, name) of every file record of a log, in order."""
    return [(folder, name) for ident, body in blocks if ident == kit.LOG_FILES for folder, name, _ in body]


def snapshot(folder, product):
    """The files below folder and the registry the product may touch."""
    files = sorted(str(p.relative_to(folder)) for p in Path(folder).rglob('*')) if Path(folder).exists() else []
    keys = {}
    for key in (rf'HKCU\{kit.UNINSTALL_KEY}\{product}', rf'HKLM\{kit.UNINSTALL_KEY}\{product}',
                rf'HKCU\Software\{product}'):
        r = harness.wine(['reg', 'query', key, '/s'])
        keys[key] = r.stdout if r.returncode == 0 else None
    return files, keys


class Upgrade(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.product = 'setupkit upgrade ' + self.id().rsplit('.', 1)[-1][-20:]
        self.addCleanup(kit.forget_product, self.product)
        self.target = self.tmp / 'Program Files' / 'Upgraded'

    def build(self, name, files, top='', tables=''):
        folder = self.tmp / name
        shutil.rmtree(folder / 'files', ignore_errors=True)
        folder.mkdir(exist_ok=True)
        return kit.build(folder, silent_manifest(self.product, self.target, top, tables), files)

    def entry_key(self, root='HKCU'):
        return rf'{root}\{kit.UNINSTALL_KEY}\{self.product}'

    # ---- removing the earlier version first ---------------------------------

    def test_previous_version_is_removed_silently_before_the_new_files(self):
        recorder = kit.helper('uninstall-recorder.exe')
        record = self.tmp / 'record.txt'
        uninstaller = f'[uninstaller]\nprogram = {kit.toml_text(str(recorder))}\nname = "uninst.exe"\n'
        v1 = self.build('v1', {'a.txt': b'one', 'old.txt': b'old'}, tables=uninstaller)
        self.assertEqual(harness.run_setup(v1), 0)
        v2 = self.build('v2', {'a.txt': b'two', 'new.txt': b'new'}, 'remove_previous = true', uninstaller)
        self.assertEqual(harness.run_setup(v2, env={'SETUPKIT_RECORD': harness.winpath(record)}), 0)

        runs = records(record)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]['arg'], ['/X', '/S'])
        self.assertEqual(runs[0]['folder'], [harness.winpath(self.target)])
        # When it ran, the new version had written nothing yet.
        self.assertEqual(sorted(runs[0]['beside']), ['a.txt', 'old.txt', 'uninst.exe'])
        # The installation went on: the new files, the package's uninstaller.
        self.assertEqual((self.target / 'a.txt').read_bytes(), b'two')
        self.assertEqual((self.target / 'new.txt').read_bytes(), b'new')
        log = logged_files(kit.read_log(self.target / 'uninst.exe', recorder.read_bytes()))
        self.assertEqual(sorted(log), [('.', 'a.txt'), ('.', 'new.txt')])

    def test_an_uninstall_string_with_arguments_runs_nothing(self):
        recorder = kit.helper('uninstall-recorder.exe')
        record = self.tmp / 'record.txt'
        earlier = self.tmp / 'earlier' / 'uninst.exe'
        earlier.parent.mkdir()
        shutil.copy(recorder, earlier)
        for command, ran in ((f'"{harness.winpath(earlier)}" /S', False), (harness.winpath(earlier), True)):
            with self.subTest(command=command):
                record.unlink(missing_ok=True)
                harness.reg_add(self.entry_key('HKLM'), 'UninstallString', command)
                setup = self.build('setup', {'a.txt': b'a'}, 'remove_previous = true',
                                   f'[uninstaller]\nprogram = {kit.toml_text(str(recorder))}\n')
                self.assertEqual(harness.run_setup(setup, env={'SETUPKIT_RECORD': harness.winpath(record)}), 0)
                self.assertEqual(len(records(record)), 1 if ran else 0)
                self.assertEqual(earlier.exists(), not ran)
                self.assertTrue((self.target / 'a.txt').exists())

    # ---- the Uninstall entry --------------------------------------------------

    def test_uninstall_entry_values(self):
        top = 'version = "2.5.1"\npublisher = "Example Ltd"\nurl = "https://example.org/hello"'
        for all_users, root in ((False, 'HKCU'), (True, 'HKLM')):
            with self.subTest(root=root):
                kit.forget_product(self.product)
                tables = (f'[uninstaller]\nprogram = {kit.toml_text(str(kit.helper("uninst.exe")))}\n'
                          f'all_users = {str(all_users).lower()}\n'
                          '[uninstall_entry]\nhelp_link = "https://example.org/help"\nicon = "bin/hello.exe,0"\n')
                files = {'bin/hello.exe': b'x' * 3000, 'readme.txt': b'y' * 2000}
                self.assertEqual(harness.run_setup(self.build('entry', files, top, tables)), 0)
                folder = harness.winpath(self.target)
                size = (len(kit.helper('uninst.exe').read_bytes()) + 8 + 5000 + 1023) // 1024
                key = self.entry_key(root)
                expected = {
                    'DisplayName': self.product,
                    'UninstallString': f'"{folder}\\uninst.exe"',
                    'QuietUninstallString': f'"{folder}\\uninst.exe" /S',
                    'DisplayVersion': '2.5.1',
                    'Publisher': 'Example Ltd',
                    'DisplayIcon': f'{folder}\\bin\\hello.exe,0',
                    'InstallLocation': folder,
                    'EstimatedSize': hex(size),
                    'URLInfoAbout': 'https://example.org/hello',
                    'HelpLink': 'https://example.org/help',
                    'NoModify': '0x1',
                    'NoRepair': '0x1',
                }
                self.assertEqual({name: harness.reg_query(key, name) for name in expected}, expected)
                other = self.entry_key('HKLM' if root == 'HKCU' else 'HKCU')
                self.assertIsNone(harness.reg_query(other, 'DisplayVersion'))

    # ---- a signed uninstaller with its log beside it ------------------------

    def sign(self, program):
        """program signed with a throwaway key; returns it and the certificate."""
        key, cert, signed = self.tmp / 'key.pem', self.tmp / 'cert.pem', self.tmp / 'signed' / 'uninst.exe'
        signed.parent.mkdir()
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
                        '-subj', '/CN=setupkit test', '-days', '2'], check=True, capture_output=True, timeout=60)
        subprocess.run(['osslsigncode', 'sign', '-certs', cert, '-key', key, '-n', 'setupkit test',
                        '-in', program, '-out', signed], check=True, capture_output=True, timeout=60)
        return signed, cert

    def verifies(self, program, cert):
        r = subprocess.run(['osslsigncode', 'verify', '-CAfile', cert, '-in', program], capture_output=True,
                           text=True, timeout=60)
        return r.returncode == 0

    def test_signed_uninstaller_keeps_its_signature_with_the_log_beside(self):
        signed, cert = self.sign(own_uninstaller())
        self.assertTrue(self.verifies(signed, cert))
        tables = f'[uninstaller]\nprogram = {kit.toml_text(str(signed))}\nlog = "beside"\n'
        installed, beside = self.target / 'uninst.exe', self.target / 'uninst.dat'
        self.assertEqual(harness.run_setup(self.build('v1', {'a.txt': b'1', 'sub/b.txt': b'2'}, tables=tables)), 0)
        self.assertEqual(installed.read_bytes(), signed.read_bytes())
        self.assertTrue(self.verifies(installed, cert))
        self.assertEqual(logged_files(kit.read_log(beside, b'')), [('.', 'a.txt'), ('.\\sub', 'b.txt')])

        # A second installation extends the log beside the program.
        self.assertEqual(harness.run_setup(self.build('v2', {'c.txt': b'3'}, tables=tables)), 0)
        self.assertTrue(self.verifies(installed, cert))
        self.assertEqual(logged_files(kit.read_log(beside, b'')),
                         [('.', 'a.txt'), ('.\\sub', 'b.txt'), ('.', 'c.txt')])

        # The appended log would have broken the signature.
        appended = self.tmp / 'appended'
        self.target = appended
        tables = f'[uninstaller]\nprogram = {kit.toml_text(str(signed))}\n'
        self.assertEqual(harness.run_setup(self.build('v3', {'a.txt': b'1'}, tables=tables)), 0)
        self.assertFalse(self.verifies(appended / 'uninst.exe', cert))

    def test_signed_uninstaller_with_the_log_beside_uninstalls_completely(self):
        skip_unless_real_uninstaller(self)
        signed, cert = self.sign(own_uninstaller())
        before = snapshot(self.target.parent, self.product)
        tables = f'[uninstaller]\nprogram = {kit.toml_text(str(signed))}\nlog = "beside"\n'
        self.assertEqual(harness.run_setup(self.build('v1', {'a.txt': b'1', 'sub/b.txt': b'2'}, tables=tables)), 0)
        self.uninstall()
        self.assertEqual(self.settled(before), before)

    # ---- version 2 over version 1 with the builder's defaults ----------------

    def uninstall(self):
        """Runs the Uninstall entry's quiet command as Add or Remove Programs would."""
        command = harness.reg_query(self.entry_key(), 'QuietUninstallString')
        self.assertIsNotNone(command)
        program, _, args = command[1:].partition('" ')
        harness.wine([program, args])

    def settled(self, expected, timeout=60):
        """The snapshot once it equals expected (the uninstaller may go on in
        a copy of itself after the program that was started has ended)."""
        deadline = time.time() + timeout
        while True:
            now = snapshot(self.target.parent, self.product)
            if now == expected or time.time() > deadline:
                return now
            time.sleep(0.5)

    def test_version_2_over_version_1_orphans_nothing(self):
        skip_unless_real_uninstaller(self)
        before = snapshot(self.target.parent, self.product)
        settings = (f'[[registry]]\nroot = "HKCU"\nkey = "Software\\\\{self.product}"\nname = "Colour"\n'
                    'value = "blue"\nkeep_existing = true\n[uninstaller]\n'
                    f'remove_keys = ["HKCU\\\\Software\\\\{self.product}"]\n')
        v1 = self.build('v1', {'changed.txt': b'1', 'dropped.txt': b'1', 'sub/kept.txt': b'1'}, 'version = "1.0"',
                        settings)
        v2 = self.build('v2', {'changed.txt': b'2', 'sub/kept.txt': b'1', 'added.txt': b'2'}, 'version = "2.0"',
                        settings)
        self.assertEqual(harness.run_setup(v1), 0)
        harness.reg_add(rf'HKCU\Software\{self.product}', 'Colour', 'green')  # the user's own setting
        self.assertEqual(harness.run_setup(v2), 0)

        # Everything either version installed is in the one log; the
        # newer uninstaller is in place; the user's setting stays.
        program = own_uninstaller().read_bytes()
        installed = self.target / 'uninst.exe'
        self.assertEqual(installed.read_bytes()[:len(program)], program)
        log = set(logged_files(kit.read_log(installed, program)))
        on_disk = {('.' if p.parent == self.target else '.\\' + str(p.parent.relative_to(self.target)), p.name)
                   for p in self.target.rglob('*') if p.is_file() and p != installed}
        self.assertLessEqual(on_disk, log)
        self.assertEqual((self.target / 'changed.txt').read_bytes(), b'2')
        self.assertEqual(harness.reg_query(self.entry_key(), 'DisplayVersion'), '2.0')
        self.assertIsNone(harness.reg_query(self.entry_key('HKLM'), 'DisplayName'))
        self.assertEqual(harness.reg_query(rf'HKCU\Software\{self.product}', 'Colour'), 'green')

        self.uninstall()
        self.assertEqual(self.settled(before), before)


if __name__ == '__main__':
    harness.main()
