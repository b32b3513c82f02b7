"""The bundled example, made silent, installs every file of its source tree
exactly and leaves nothing temporary behind; a second run replaces them;
its uninstaller then leaves the prefix as it was before the first."""
import re
import shutil

import harness
import install_kit as kit

INSTALL_DIR = r'C:\setupkit-e2e\silent-example'
STORE_KEY = r'HKCU\Software\setupkit examples\Hello'
VENDOR_KEY = r'HKCU\Software\setupkit examples'
INI = 'hello.ini'  # the [[ini]] entry writes into it


class SilentExample(harness.TestCase):
    def test_installs_the_example_silently_and_uninstalls_it(self):
        source = self.tmp / 'hello'
        shutil.copytree(harness.example('hello'), source)
        manifest = source / 'setup.toml'
        text = manifest.read_text()
        text = re.sub(r'(?m)^silent = \w+', 'silent = true', text)
        if 'silent = true' not in text:
            text = text.replace('product = "Hello"\n', 'product = "Hello"\nsilent = true\n', 1)
        text = text.replace('product = "Hello"\n',
                            f'product = "Hello"\ninstall_dir = "{INSTALL_DIR.replace(chr(92), chr(92) * 2)}"\n', 1)
        manifest.write_text(text)
        exe = harness.build_setup(manifest, self.tmp / 'hello-silent.exe')
        target = harness.hostpath(INSTALL_DIR)
        target.parent.mkdir(exist_ok=True)  # there before, as Program Files is
        self.addCleanup(shutil.rmtree, target, True)
        self.addCleanup(harness.reg_delete, STORE_KEY)
        self.addCleanup(kit.forget_product, 'Hello')
        files = sorted(p.relative_to(source / 'files') for p in (source / 'files').rglob('*') if p.is_file())
        self.assertIn(INI, [str(f) for f in files])
        kit.drop_empty_user_uninstall_key()
        # A machine that never had the example: other tests of the session
        # install examples too and may leave their vendor key behind, which
        # the uninstaller then removes as the empty parent of its own.
        harness.reg_delete(VENDOR_KEY)
        before = kit.prefix_snapshot()
        for run in ('first', 'again'):
            with self.subTest(run=run):
                if run == 'again':
                    for f in files:
                        (target / f).write_bytes(b'old contents')
                self.assertEqual(harness.run_setup(exe), 0)
                for f in files:
                    want = (source / 'files' / f).read_bytes()
                    if str(f) == INI:
                        want += f'[Hello]\r\nInstalled={INSTALL_DIR}\r\n'.encode()
                    self.assertEqual((target / f).read_bytes(), want, str(f))
                left = [p.name for p in target.rglob('*') if '.$$' in p.name]
                self.assertEqual(left, [])
        self.assertEqual(harness.run_setup(target / 'uninst.exe', ['/S'], cwd=harness.TMP), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(target.exists())
        self.assertEqual(kit.snapshot_changes(before, kit.prefix_snapshot()), [])


if __name__ == '__main__':
    harness.main()
