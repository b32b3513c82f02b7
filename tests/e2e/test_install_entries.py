"""Registry, INI and file-edit entries of a manifest, applied by a silent
installation of the real setup program; a damaged entry block stops the
setup before it changes anything."""
import datetime

import harness
import install_kit as kit

KEY = r'Software\setupkit-e2e\entries'
KEY_TOML = KEY.replace('\\', '\\\\')  # inside a TOML text


def scrambled(body, base):
    """An entry block body as the package stores it."""
    return bytes(b ^ ((i + base) & 0xFF) for i, b in enumerate(body))


class Entries(harness.TestCase):
    def setUp(self):
        super().setUp()
        for root in ('HKCU', 'HKLM'):
            harness.reg_delete(rf'{root}\{KEY}')
            self.addCleanup(harness.reg_delete, rf'{root}\{KEY}')

    def test_every_kind_of_entry_is_applied(self):
        harness.reg_add(rf'HKCU\{KEY}', 'Kept', 'k' * 100)
        harness.reg_add(rf'HKCU\{KEY}', 'Old', 'remove me')
        harness.reg_add(rf'HKCU\{KEY}', 'Stays', 'keep me')
        harness.reg_add(rf'HKCU\{KEY}\Tree\Deeper', 'Value', 'x')
        target = self.tmp / 'Product'
        extra = rf'''
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Folder"
value = "#InstallDir#\\bin"
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Count"
value = 42
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Blob"
hex = "01,ff,2a"
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Installed"
dword = "#Date#"
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Kept"
value = "overwritten"
keep_existing = true
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Old"
delete = true
[[registry]]
root = "HKCU"
key = "{KEY_TOML}\\Tree"
delete_key = true
[[registry]]
root = "HKLM_OR_HKCU"
key = "{KEY_TOML}"
name = "Machine"
value = "yes"

[[ini]]
file = "conf/app.ini"
section = "Main"
key = "Folder"
value = "#InstallDir#"
[[ini]]
file = "conf/app.ini"
section = "Main"
key = "Kept"
value = "overwritten"
keep_existing = true

[[file_edit]]
file = "readme.txt"
text = "#InstallDir#"
after = "Folder="
[[file_edit]]
file = "#InstallDir#\\log.txt"
text = "installed"
append = true
new_line = true
'''
        files = {'readme.txt': b'Folder=' + b'.' * 200 + b'\r\nend\r\n',
                 'conf/app.ini': b'[Main]\r\nKept=from the source\r\n'}
        exe = kit.build(self.tmp, kit.manifest('Entries Test', target, extra), files)
        self.assertEqual(harness.run_setup(exe), 0)

        folder = harness.winpath(target)
        today = datetime.date.today()
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Folder'), folder + r'\bin')
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Count'), '0x2a')
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Blob'), '01FF2A')
        self.assertEqual(int(harness.reg_query(rf'HKCU\{KEY}', 'Installed'), 16),
                         today.year * 10000 + today.month * 100 + today.day)
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Kept'), 'k' * 100)
        self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}', 'Old'))
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Stays'), 'keep me')
        self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}\Tree', 'Value'))
        self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}\Tree\Deeper', 'Value'))
        # Wine's processes may write to the machine's hive.
        self.assertEqual(harness.reg_query(rf'HKLM\{KEY}', 'Machine'), 'yes')

        ini = (target / 'conf' / 'app.ini').read_text()
        self.assertIn(f'Folder={folder}', ini)
        self.assertIn('Kept=from the source', ini)
        # The text overwrites the bytes behind the pattern.
        self.assertEqual((target / 'readme.txt').read_bytes(),
                         b'Folder=' + folder.encode() + b'.' * (200 - len(folder)) + b'\r\nend\r\n')
        self.assertEqual((target / 'log.txt').read_bytes(), b'installed')

    def test_a_damaged_entry_block_stops_the_setup_before_any_change(self):
        target = self.tmp / 'Product'
        # One registry record whose data runs past the block.
        body = (1).to_bytes(2, 'little') + (1).to_bytes(4, 'little') + b'\0Key\0Name\0Data'
        extra = rf'''
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Folder"
value = "#InstallDir#"
[[raw_block]]
id = 0x1441
hex = "{scrambled(body, 0xC4).hex()}"
compression = "none"
'''
        exe = kit.build(self.tmp, kit.manifest('Entries Damaged', target, extra), {'readme.txt': b'x'})
        self.assertEqual(harness.run_setup(exe), -1)
        self.assertFalse(target.exists())
        self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}', 'Folder'))


if __name__ == '__main__':
    harness.main()
