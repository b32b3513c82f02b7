"""The runtime finds, checks and loads the package behind its image, or ends
with -1 when it cannot; /A and /S take effect before anything is shown."""
import shutil

import harness

CHECK_KEY = r'Software\setupkit-e2e\installed-check'


def find_block(data, block_id):
    """Offset of the header of the first block with this id."""
    at = data.find(bytes([0x77, 0x77, 0x67, 0x54, 0x29, 0x48])) + 6
    while at + 8 <= len(data):
        bid = int.from_bytes(data[at:at + 2], 'little')
        if bid == block_id:
            return at
        at += 8 + int.from_bytes(data[at + 4:at + 8], 'little')
    raise AssertionError(f'no block {block_id:#x}')


class PackageLoading(harness.TestCase):
    def setUp(self):
        super().setUp()
        (self.tmp / 'files').mkdir()
        (self.tmp / 'files' / 'readme.txt').write_text('Loaded.\r\n' * 200)

    def build(self, name, extra=''):
        manifest = self.tmp / f'{name}.toml'
        manifest.write_text(
            'product = "Loading Test"\n'
            'source = "files"\n'
            f'install_dir = "C:\\\\setupkit-e2e\\\\{name}"\n'
            f'{extra}\n')
        return harness.build_setup(manifest, self.tmp / f'{name}.exe')

    def variant(self, exe, name, change):
        data = bytearray(exe.read_bytes())
        change(data)
        out = self.tmp / name
        out.write_bytes(bytes(data))
        return out

    def test_intact_package_runs(self):
        self.assertEqual(harness.run_setup(self.build('intact', 'silent = true')), 0)

    def test_truncated_and_damaged_packages_end_with_minus_one(self):
        # Silent packages, and one whose invalid-data text is empty: no
        # message box is shown, so nothing waits for an answer.
        silent = self.build('silent', 'silent = true')
        quiet = self.build('quiet', '[messages.general]\n31 = ""')
        for exe in (silent, quiet):
            whole = exe.read_bytes()
            lang = find_block(whole, 0x143E)
            cases = {
                'cut in the file data': lambda d: d.__delitem__(slice(len(d) - 10, None)),
                'cut inside a block': lambda d: d.__delitem__(slice(lang + 20, None)),
                'damaged language block': lambda d: d.__setitem__(slice(lang + 20, lang + 40), bytes(20)),
                'no signature': lambda d: d.__setitem__(slice(d.find(b'wwgT)H'), d.find(b'wwgT)H') + 6), b'xxxxxx'),
                'zero-size language body': lambda d: d.__setitem__(slice(lang + 4, lang + 8), bytes(4)),
            }
            for what, change in cases.items():
                with self.subTest(exe=exe.name, case=what):
                    bad = self.variant(exe, f'{exe.stem}-bad.exe', change)
                    self.assertEqual(harness.run_setup(bad), -1)

    def test_incomplete_package_says_so_unless_silent(self):
        exe = self.build('incomplete')
        cut = self.variant(exe, 'cut.exe', lambda d: d.__delitem__(slice(len(d) - 10, None)))
        boxes = []
        self.assertEqual(harness.run_setup(cut, answers=[harness.IDOK], boxes=boxes), -1)
        self.assertEqual(boxes, ['Loading Test Setup | The setup data is damaged or incomplete.'])
        # A damaged block ends the load without any message.
        lang = find_block(exe.read_bytes(), 0x143E)
        bad = self.variant(exe, 'bad.exe', lambda d: d.__setitem__(slice(lang + 20, lang + 40), bytes(20)))
        self.assertEqual(harness.run_setup(bad), -1)

    def test_installed_check_ends_quietly_before_any_window(self):
        key = 'HKCU\\' + CHECK_KEY
        self.addCleanup(harness.reg_delete, key)
        exe = self.build('check', 'silent = true\n[installed_check]\nroot = "HKCU"\n'
                         f'key = "{CHECK_KEY.replace(chr(92), chr(92) * 2)}"\n')
        harness.reg_add(key, 'Version', '1')
        self.assertEqual(harness.run_setup(exe, ['/A']), 0)
        self.assertFalse(harness.hostpath(r'C:\setupkit-e2e\check').exists())
        # /A loads the package before the check: a damaged one fails (silent,
        # so without the invalid-data message).
        bad = self.variant(exe, 'check-cut.exe', lambda d: d.__delitem__(slice(len(d) - 10, None)))
        self.assertEqual(harness.run_setup(bad, ['/A']), -1)

    def test_source_option_names_the_package_file(self):
        good = self.build('other', 'silent = true')
        bare = self.tmp / 'bare' / 'setup.exe'
        bare.parent.mkdir()
        shutil.copy(harness.STUB, bare)
        self.assertEqual(harness.run_setup(bare), -1)
        self.assertEqual(harness.run_setup(bare, [harness.RawArg(f'/S"{harness.winpath(good)}"')]), 0)
        self.assertEqual(harness.run_setup(bare, ['/S' + harness.winpath(self.tmp / 'missing.exe')]), -1)
        # A setup file of its own still reads the one it is pointed at.
        cut = self.variant(good, 'cut.exe', lambda d: d.__delitem__(slice(len(d) - 10, None)))
        self.assertEqual(harness.run_setup(good, ['/S' + harness.winpath(cut)]), -1)


if __name__ == '__main__':
    harness.main()
