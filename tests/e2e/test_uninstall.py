"""setupkit's uninstaller under Wine, without its window: a product
installed and uninstalled leaves the prefix's files and registry as they
were, from the temporary copy (/S, as Add or Remove Programs starts it) and
in its own process (/X /S, as a setup removing an earlier version starts
it); a file in use waits for the restart and a file of the user's stays
with its folder; a damaged or missing log removes nothing; the log may lie
beside the program; a kept uninstaller undoes every installation it
gathered; shared DLLs and fonts from a prepared log, and from the setup:
a DLL two products share stays with its count until the last one goes."""
import shutil
import struct

import harness
import install_kit as kit

PRODUCT = 'setupkit e2e uninstall'
SELFREG = r'HKCU\Software\setupkit-tests\selfreg'
VALUE_KEY = r'Software\setupkit e2e uninstall'
SHARED_KEY = r'HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
FONTS_KEY = r'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
SHELL_FOLDERS = r'Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
SHARED_DLL = 'setupkit-e2e-common.dll'
FONT = 'setupkit-e2e-product.ttf'
FONT_VALUE = 'setupkit e2e product (TrueType)'
# A font for the Fonts folder and a DLL for the system folder, counted
# as shared.
SHARED_FILES = f'''
[[file]]
path = "{FONT}"
target = "fonts"
[[file]]
path = "{SHARED_DLL}"
target = "system"
shared_dll = true
'''


def shell_folder(root, value):
    return harness.hostpath(harness.reg_query(rf'{root}\{SHELL_FOLDERS}', value))


def product_manifest(install_dir, more=''):
    """Files in sub-folders and an empty folder, a self-registering DLL,
    shortcuts in the user's and the all-users folders, registry values
    under HKCU and HKLM and an INI value in an installed file."""
    text = kit.toml_text
    folders = f"[{text(PRODUCT + chr(92) + 'Sub')}, {text('#Start Menu#' + chr(92) + PRODUCT)}]"
    keys = f"[{text('HKCU' + chr(92) + VALUE_KEY)}, {text('HKLM' + chr(92) + VALUE_KEY)}]"
    settings, docs = text(VALUE_KEY + chr(92) + 'Settings'), text('#InstallDir#' + chr(92) + 'docs')
    return kit.manifest(PRODUCT, install_dir, f'''
[[file]]
path = "logs/"
[[file]]
path = "bin/setupkit-selfreg.dll"
register = true
[[file]]
path = "readme.txt"
read_only = true

[[shortcut]]
target = "app.exe"
name = "{PRODUCT} App"
folder = {folders}
[[shortcut]]
target = "readme.txt"
name = "{PRODUCT} Read me"
folder = "{PRODUCT}"
all_users = true
[[shortcut]]
target = "app.exe"
desktop = true
name = "{PRODUCT} App"
all_users = true

[[registry]]
root = "HKCU"
key = {settings}
name = "Folder"
value = "#InstallDir#"
[[registry]]
root = "HKLM"
key = {text(VALUE_KEY)}
name = "Installed"
value = 1

[[ini]]
file = "settings.ini"
section = "Paths"
key = "Data"
value = {docs}
{more}
[uninstaller]
remove_keys = {keys}
''')


def product_files():
    return {'app.exe': b'MZ app', 'readme.txt': b'Read me.\r\n', 'settings.ini': b'; settings\r\n',
            'docs/guide.txt': b'A guide.', 'docs/deep/notes.txt': b'Notes.',
            'bin/setupkit-selfreg.dll': kit.helper('setupkit-selfreg.dll').read_bytes()}


def truetype(full_name):
    """A TrueType file whose naming table holds just the Macintosh full name."""
    text = full_name.encode()
    names = struct.pack('>6H', 0, 1, 18, 1, 0, 0) + struct.pack('>3H', 4, len(text), 0) + text
    return struct.pack('>I4H', 0x10000, 1, 0, 0, 0) + b'name' + struct.pack('>3I', 0, 28, len(names)) + names


def shared_files():
    return {FONT: truetype('setupkit e2e product'), SHARED_DLL: b'MZ common'}


SHARED_PATH = rf'C:\windows\system32\{SHARED_DLL}'


def uninstall(uninstaller, args, **options):
    """Runs an uninstaller from outside its folder, as Add or Remove
    Programs does: a folder that is some process's current folder cannot
    be removed."""
    return harness.run_setup(uninstaller, args, cwd=harness.TMP, **options)


def listing(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob('*')) if folder.exists() else None


class ProductCase(harness.TestCase):
    """A test with the product of product_manifest installed into its own folder."""

    def setUp(self):
        super().setUp()
        self.target = self.tmp / 'Product'
        self.uninstaller = self.target / 'uninst.exe'
        self.addCleanup(kit.drop_pending_renames, self.tmp)
        self.addCleanup(self.forget)
        # Windows has the key; a fresh prefix gets it here, and the setup
        # counts only in a key that is there.
        if harness.wine(['reg', 'query', SHARED_KEY]).returncode != 0:
            harness.wine(['reg', 'add', SHARED_KEY, '/f'])

    def forget(self):
        """What a failed test may leave outside its own folder."""
        kit.forget_product(PRODUCT)
        for key in (rf'HKCU\{VALUE_KEY}', rf'HKLM\{VALUE_KEY}'):
            harness.reg_delete(key)
        dll = harness.winpath(self.target / 'bin' / 'setupkit-selfreg.dll')
        for name in (dll, dll + '*'):
            harness.reg_delete(SELFREG, name)
        harness.reg_delete(SHARED_KEY, SHARED_PATH)
        harness.reg_delete(FONTS_KEY, FONT_VALUE)
        for p in (harness.hostpath(SHARED_PATH), harness.hostpath(r'C:\windows\Fonts') / FONT):
            p.unlink(missing_ok=True)
        for root, value in (('HKCU', 'Programs'), ('HKCU', 'Start Menu'), ('HKLM', 'Common Programs'),
                            ('HKLM', 'Common Desktop')):
            for p in shell_folder(root, value).glob(PRODUCT + '*'):
                shutil.rmtree(p) if p.is_dir() else p.unlink()

    def install(self, more='', files=None):
        exe = kit.build(self.tmp, product_manifest(self.target, more), {**product_files(), **(files or {})})
        self.assertEqual(harness.run_setup(exe), 0)
        self.assertTrue(self.uninstaller.exists())
        self.assertIsNotNone(kit.uninstall_entry(PRODUCT))
        return exe


class Uninstall(ProductCase):
    def test_install_then_uninstall_leaves_the_prefix_as_before(self):
        dll = harness.winpath(self.target / 'bin' / 'setupkit-selfreg.dll')
        for args in (['/S'], ['/X', '/S']):
            with self.subTest(args=args):
                kit.drop_empty_user_uninstall_key()
                before = kit.prefix_snapshot()
                self.install(SHARED_FILES, shared_files())
                self.assertEqual(harness.reg_query(FONTS_KEY, FONT_VALUE), FONT)
                self.assertEqual(harness.reg_query(SHARED_KEY, SHARED_PATH), '0x1')
                self.assertTrue((self.target / 'logs').is_dir())
                self.assertTrue((shell_folder('HKLM', 'Common Desktop') / f'{PRODUCT} App.lnk').exists())
                self.assertTrue((shell_folder('HKCU', 'Programs') / PRODUCT / 'Sub' / f'{PRODUCT} App.lnk').exists())
                self.assertIn('Data=', (self.target / 'settings.ini').read_text())
                self.assertIsNotNone(harness.reg_query(SELFREG, dll))

                self.assertEqual(uninstall(self.uninstaller, args), 0)
                if '/X' in args:
                    # Done when it returns, its own file left for the caller.
                    self.assertEqual(listing(self.target), ['uninst.exe'])
                    self.uninstaller.unlink()
                    self.target.rmdir()
                kit.wait_for_uninstaller_copies()
                self.assertFalse(self.target.exists())
                self.assertIsNone(harness.reg_query(SELFREG, dll), 'unregistered')
                self.assertEqual(harness.reg_query(SELFREG, dll + '*'), 'RU')
                harness.reg_delete(SELFREG, dll + '*')
                self.assertEqual(kit.snapshot_changes(before, kit.prefix_snapshot()), [])
                self.assertEqual(kit.pending_renames_below(self.tmp), [])

    def test_a_second_product_sharing_the_dll_keeps_it_until_the_last_goes(self):
        other, product = self.tmp / 'Other', PRODUCT + ' two'
        self.addCleanup(kit.forget_product, product)
        self.install(SHARED_FILES, shared_files())
        exe = kit.build(self.tmp / 'two', kit.manifest(product, other, SHARED_FILES + '[uninstaller]\n'),
                        shared_files())
        self.assertEqual(harness.run_setup(exe), 0)
        dll = harness.hostpath(SHARED_PATH)
        self.assertEqual(harness.reg_query(SHARED_KEY, SHARED_PATH), '0x2')
        self.assertEqual(uninstall(self.uninstaller, ['/S']), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(self.target.exists())
        self.assertTrue(dll.exists(), 'the other product still uses it')
        self.assertEqual(harness.reg_query(SHARED_KEY, SHARED_PATH), '0x1')
        self.assertEqual(uninstall(other / 'uninst.exe', ['/S']), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(dll.exists())
        self.assertIsNone(harness.reg_query(SHARED_KEY, SHARED_PATH))

    def test_a_file_in_use_goes_at_the_restart_and_the_users_files_stay(self):
        self.install()
        mine = self.target / 'docs' / 'mine.txt'
        mine.write_bytes(b'my own notes')
        with kit.held_open(self.target / 'app.exe'):
            self.assertEqual(uninstall(self.uninstaller, ['/S']), 3)
            kit.wait_for_uninstaller_copies()
        self.assertEqual(listing(self.target), ['app.exe', 'docs', 'docs/mine.txt'])
        self.assertEqual(mine.read_bytes(), b'my own notes')
        self.assertEqual(kit.pending_renames_below(self.tmp), [(harness.winpath(self.target / 'app.exe'), '')])
        self.assertIsNone(kit.uninstall_entry(PRODUCT))

    def test_a_damaged_or_missing_log_removes_nothing(self):
        self.install()
        installed = self.uninstaller.read_bytes()
        program = kit.uninstaller_program()
        self.assertEqual(installed[:len(program)], program)
        log = installed[len(program):]
        files_size, = struct.unpack_from('<I', log, 4)
        longer = bytearray(log)
        struct.pack_into('<I', longer, 4, files_size + 1)
        garbage = bytes((i * 37 + 11) & 0xFF for i in range(300))
        cases = {
            'cut': installed[:-20],
            'a wrong length': program + bytes(longer),
            'garbage': program + garbage,
            'missing': program,
            'only the end block': program + kit.LOG_END_BLOCK,
        }
        before = listing(self.target)
        for what, damaged in cases.items():
            for args in (['/S'], ['/X', '/S']):
                with self.subTest(what=what, args=args):
                    self.uninstaller.write_bytes(damaged)
                    self.assertEqual(uninstall(self.uninstaller, args), 2)
                    kit.wait_for_uninstaller_copies()
                    self.assertEqual(listing(self.target), before)
                    self.assertIsNotNone(kit.uninstall_entry(PRODUCT))
                    self.assertIsNotNone(harness.reg_query(rf'HKCU\{VALUE_KEY}\Settings', 'Folder'))
        self.uninstaller.write_bytes(installed)
        self.assertEqual(uninstall(self.uninstaller, ['/S']), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(self.target.exists())

    def test_the_log_beside_the_program(self):
        self.install()
        installed = self.uninstaller.read_bytes()
        program = kit.uninstaller_program()
        self.assertEqual(installed[:len(program)], program)
        self.uninstaller.write_bytes(program)
        (self.target / 'uninst.dat').write_bytes(installed[len(program):])
        self.assertEqual(uninstall(self.uninstaller, ['/S']), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(self.target.exists(), listing(self.target))
        self.assertIsNone(kit.uninstall_entry(PRODUCT))

    def test_a_kept_uninstaller_undoes_every_installation(self):
        # Two installations into one folder: the second's files, shortcut
        # and key, then the first's, each in its block.
        other = self.tmp / 'Elsewhere'
        kit.write_tree(self.target, {'one.txt': b'1', 'sub/one.dat': b'1', 'two.txt': b'2'})
        kit.write_tree(other, {'two.bin': b'2'})
        harness.reg_add(rf'HKCU\{VALUE_KEY}\One', 'v', '1')
        harness.reg_add(rf'HKCU\{VALUE_KEY}\Two', 'v', '2')
        entry = rf'{kit.UNINSTALL_KEY}\{PRODUCT}'
        harness.reg_add(rf'HKLM\{entry}', 'DisplayName', PRODUCT)
        first = kit.installation_log(files=[('.', 'uninst.exe', 0), ('.', 'one.txt', 0), ('.\\sub', 'one.dat', 0)],
                                     keys=[('HKLM', entry), ('HKCU', VALUE_KEY + '\\One')])
        second = kit.installation_log(files=[('.', 'uninst.exe', 0), ('.', 'two.txt', 0),
                                             (harness.winpath(other), 'two.bin', 0)],
                                      keys=[('HKCU', VALUE_KEY + '\\Two')])
        self.uninstaller.write_bytes(kit.uninstaller_program() + first + second + kit.LOG_END_BLOCK)
        self.assertEqual(uninstall(self.uninstaller, ['/S']), 0)
        kit.wait_for_uninstaller_copies()
        self.assertFalse(self.target.exists(), listing(self.target))
        self.assertEqual(listing(other), [], 'a folder the log does not name stays')
        self.assertIsNone(harness.reg_query(rf'HKCU\{VALUE_KEY}\One', 'v'))
        self.assertIsNone(harness.reg_query(rf'HKCU\{VALUE_KEY}\Two', 'v'))
        self.assertIsNone(harness.reg_query(rf'HKLM\{entry}', 'DisplayName'))
        # The machine's Uninstall key is the system's, also when left empty.
        self.assertEqual(harness.wine(['reg', 'query', rf'HKLM\{kit.UNINSTALL_KEY}']).returncode, 0)

    def test_shared_dlls_count_down_and_fonts_go(self):
        system = harness.hostpath(r'C:\windows\system32')
        fonts = harness.hostpath(r'C:\windows\Fonts')
        shared = {'setupkit-e2e-shared1.dll': '1', 'setupkit-e2e-shared2.dll': '2', 'setupkit-e2e-uncounted.dll': None}
        font = 'setupkit-e2e-font.ttf'
        paths = [system / name for name in shared] + [fonts / font]
        for p in paths:
            p.write_bytes(b'MZ shared')
            self.addCleanup(p.unlink, missing_ok=True)
        for name, count in shared.items():
            self.addCleanup(harness.reg_delete, SHARED_KEY, rf'C:\windows\system32\{name}')
            if count:
                harness.reg_add(SHARED_KEY, rf'C:\windows\system32\{name}', count, 'REG_DWORD')
        for value, data in (('setupkit e2e font (TrueType)', font), ('setupkit e2e other (TrueType)', 'other.ttf')):
            harness.reg_add(FONTS_KEY, value, data)
            self.addCleanup(harness.reg_delete, FONTS_KEY, value)
        records = [(r'C:\windows\system32', name, 0x1) for name in shared] + [(r'C:\windows\Fonts', font, 0x2)]

        # Two products share the DLLs: the first one lowers the counts, the
        # second removes what reaches 0.
        for product, expected in (('first', {'setupkit-e2e-shared1.dll': None, 'setupkit-e2e-shared2.dll': '0x1'}),
                                  ('second', {'setupkit-e2e-shared2.dll': None})):
            with self.subTest(product=product):
                folder = self.tmp / product
                folder.mkdir()
                log = kit.installation_log(files=[('.', 'uninst.exe', 0)] + records)
                (folder / 'uninst.exe').write_bytes(kit.uninstaller_program() + log + kit.LOG_END_BLOCK)
                self.assertEqual(uninstall(folder / 'uninst.exe', ['/S']), 0)
                kit.wait_for_uninstaller_copies()
                for name, count in expected.items():
                    self.assertEqual(harness.reg_query(SHARED_KEY, rf'C:\windows\system32\{name}'), count, name)
                    self.assertEqual((system / name).exists(), count is not None, name)
                self.assertTrue((system / 'setupkit-e2e-uncounted.dll').exists(), 'a DLL nobody counted stays')
                self.assertFalse((fonts / font).exists())
                self.assertIsNone(harness.reg_query(FONTS_KEY, 'setupkit e2e font (TrueType)'))
                self.assertEqual(harness.reg_query(FONTS_KEY, 'setupkit e2e other (TrueType)'), 'other.ttf')
                self.assertFalse(folder.exists())
                (fonts / font).write_bytes(b'font again')


if __name__ == '__main__':
    harness.main()
