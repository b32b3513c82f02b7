"""The extension DLL in silent installations of the real setup program:
the sample of examples/extension records every call it gets, rewrites a
target path, changes registry, INI and file-edit entries, refuses a folder
or stops the installation, as the package's extension data tells it. A DLL
with a damaged tag or without exports changes nothing, the run after a
restart never loads one, and its temporary file is gone at the end."""
import struct
import unittest

import harness
import install_kit as kit

KEY = r'Software\setupkit-e2e\extension'
KEY_TOML = KEY.replace('\\', '\\\\')
BLOCK_SETUP_INFO, BLOCK_EXTENSION_DLL = 0x1435, 0x1439
VETOED = 15  # the exit code of a stopped installation: "did not complete"

ENTRIES = rf'''
[messages.general]
40 = "The sample refuses this folder."

[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Edition"
value = "standard"
[[registry]]
root = "HKCU"
key = "{KEY_TOML}"
name = "Count"
value = "text that becomes a number"

[[ini]]
file = "app.ini"
section = "Main"
key = "Folder"
value = "#InstallDir#"

[[file_edit]]
file = "notes.txt"
text = "EDIT"
after = "Mark:"
'''


def extension_tag(length, identity):
    """The tag the builder puts before an extension image (format/checksum)."""
    h = 0x811C9DC5
    for b in identity + struct.pack('<I', length):
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h ^ 0x5E7A9B1D


def calls(log):
    """The sample's log as (hook, {field: value}) in order; [] without a log."""
    if not log.exists():
        return []
    out = []
    for line in log.read_text(encoding='cp1252').splitlines():
        hook, *fields = line.split('\t')
        out.append((hook, dict(f.split('=', 1) for f in fields)))
    return out


def hooks(log, collapse=True):
    """The hooks of the log in order, runs of one hook counted once."""
    names = [h for h, _ in calls(log)]
    return [n for i, n in enumerate(names) if not collapse or i == 0 or names[i - 1] != n]


class Extension(harness.TestCase):
    def setUp(self):
        super().setUp()
        harness.reg_delete(rf'HKCU\{KEY}')
        self.addCleanup(harness.reg_delete, rf'HKCU\{KEY}')
        self.dll = kit.helper('sample-extension.dll')
        self.target = self.tmp / 'Product'
        self.log = self.tmp / 'calls.log'

    def setup(self, settings='', dll=None):
        """A silent setup of three files carrying the sample (or `dll`) with
        its log in the test's folder and `settings` as extension data."""
        (self.tmp / 'extension.txt').write_bytes(
            f'log={harness.winpath(self.log)}\r\n{settings}'.encode('cp1252'))
        extra = (f'extension_dll = {kit.toml_text(str(dll or self.dll))}\n'
                 'extension_data = "extension.txt"\n' + ENTRIES)
        files = {'readme.txt': b'Read me.', 'app.ini': b'[Main]\r\n', 'notes.txt': b'Mark:....|'}
        return kit.build(self.tmp, kit.manifest('Extension Test', self.target, extra), files)

    def temp_folder(self):
        """The host path of the setups' temporary folder."""
        if not hasattr(self, '_temp'):
            r = harness.wine(['cmd', '/c', 'echo', '%TEMP%'])
            self._temp = harness.hostpath(r.stdout.strip())
        return self._temp

    def temp_dlls(self):
        """The tmp*.tmp files in the setups' temporary folder."""
        return {p.name for p in self.temp_folder().glob('tmp*.tmp')}

    def test_the_calls_arrive_in_order_with_their_arguments_and_change_the_entries(self):
        elsewhere = self.tmp / 'Elsewhere' / 'moved.txt'
        exe = self.setup(f'target=readme.txt|{harness.winpath(elsewhere)}\r\n'
                         'registry=Edition|extended\r\nregistry=Count|dword:7\r\n'
                         'ini=Folder|changed\r\nfile_edit=1\r\n')
        before = self.temp_dlls()
        self.assertEqual(harness.run_setup(exe), 0)

        self.assertEqual(hooks(self.log), [
            'EXT_LOADED', 'EXT_CHECK_FOLDER', 'EXT_TARGET_PATH', 'EXT_BEFORE_INSTALL', 'EXT_TARGET_PATH',
            'EXT_INSTALL_DONE', 'EXT_TARGET_PATH', 'EXT_INI_ENTRY', 'EXT_REGISTRY_ENTRY', 'EXT_TARGET_PATH',
            'EXT_FILE_EDIT', 'EXT_UNLOADING'])
        got = calls(self.log)
        first = {}
        for hook, fields in got:
            first.setdefault(hook, fields)
        folder = harness.winpath(self.target)
        loaded = first['EXT_LOADED']
        self.assertEqual(loaded['argument'], '0')
        self.assertEqual((loaded['mainWindow'], loaded['frameDialog'], loaded['silentMode']), ('no', 'no', '1'))
        self.assertEqual((loaded['languageCount'], loaded['currentLanguage'], loaded['previewMode']), ('1', '0', '0'))
        self.assertEqual(int(loaded['extensionDataSize']), (self.tmp / 'extension.txt').stat().st_size)
        self.assertEqual(loaded['sourcePath'].lower(), harness.winpath(exe).lower())
        self.assertEqual(first['EXT_CHECK_FOLDER'], {'argument': '0', 'installDir': folder})
        self.assertEqual(first['EXT_BEFORE_INSTALL'], {'argument': '0', 'installDir': folder + '\\'})
        self.assertEqual(first['EXT_INSTALL_DONE'], {'argument': '0'})
        self.assertEqual(first['EXT_UNLOADING'], {'argument': '0', 'errorState': '0'})
        targets = {f['name'] for h, f in got if h == 'EXT_TARGET_PATH'}
        self.assertEqual(targets, {'readme.txt', 'app.ini', 'notes.txt'})
        self.assertTrue(all(f['capacity'] == '260' for h, f in got if h == 'EXT_TARGET_PATH'))
        self.assertEqual(first['EXT_INI_ENTRY'], {'file': folder + r'\app.ini', 'section': 'Main', 'key': 'Folder',
                                                  'value': folder, 'changed': 'changed'})
        registry = [f for h, f in got if h == 'EXT_REGISTRY_ENTRY']
        self.assertEqual(registry, [
            {'root': 'HKCU', 'key': KEY, 'name': 'Edition', 'type': '1', 'size': '8', 'data': 'standard',
             'changed': 'extended'},
            {'root': 'HKCU', 'key': KEY, 'name': 'Count', 'type': '1', 'size': '26',
             'data': 'text that becomes a number', 'changed': '7'}])
        self.assertEqual(first['EXT_FILE_EDIT'], {'file': folder + r'\notes.txt', 'position': '5', 'length': '4',
                                                  'text': 'EDIT', 'changed': '1'})

        # What the DLL changed is what the setup did.
        self.assertEqual(elsewhere.read_bytes(), b'Read me.')
        self.assertFalse((self.target / 'readme.txt').exists())
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Edition'), 'extended')
        self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Count'), '0x7')
        self.assertIn('Folder=changed', (self.target / 'app.ini').read_text())
        self.assertEqual((self.target / 'notes.txt').read_bytes(), b'MEDIT....|')

        # The DLL ran from a file of its own in the temporary folder, gone now.
        module = loaded['module']
        self.assertRegex(module, r'(?i)\\tmp\d+\.tmp$')
        self.assertFalse(harness.hostpath(module).exists())
        self.assertEqual(self.temp_dlls() - before, set())

    def test_a_stopped_installation_writes_nothing_and_does_not_report_success(self):
        exe = self.setup('stop=Not today.\r\n')
        self.assertEqual(harness.run_setup(exe), VETOED)
        self.assertEqual(hooks(self.log), ['EXT_LOADED', 'EXT_CHECK_FOLDER', 'EXT_TARGET_PATH',
                                           'EXT_BEFORE_INSTALL', 'EXT_UNLOADING'])
        self.assertEqual(calls(self.log)[-1][1]['errorState'], '0')
        self.assertEqual(list(self.target.iterdir()), [], 'a file was written')
        self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}', 'Edition'))

    def test_a_refused_folder_ends_a_silent_setup_with_the_refusal(self):
        for answer in (40, -1):
            with self.subTest(answer=answer):
                self.log.unlink(missing_ok=True)
                exe = self.setup(f'refuse=Product|{answer}\r\n')
                self.assertEqual(harness.run_setup(exe), answer)
                self.assertEqual(hooks(self.log), ['EXT_LOADED', 'EXT_CHECK_FOLDER', 'EXT_UNLOADING'])
                self.assertFalse(self.target.exists(), 'the refused folder was created')
                self.assertIsNone(harness.reg_query(rf'HKCU\{KEY}', 'Edition'))

    def test_a_damaged_tag_or_a_dll_without_exports_changes_nothing(self):
        no_exports = kit.helper('extension-no-exports.dll').read_bytes()
        for what in ('damaged tag', 'no exports'):
            with self.subTest(what):
                exe = self.setup('target=readme.txt|C:\\nowhere\\readme.txt\r\nregistry=Edition|extended\r\n')
                info = kit.block_body(exe, BLOCK_SETUP_INFO)
                image = no_exports if what == 'no exports' else kit.block_body(exe, BLOCK_EXTENSION_DLL)[4:]
                tag = extension_tag(len(image), info[116:126]) ^ (1 if what == 'damaged tag' else 0)
                kit.replace_block(exe, BLOCK_EXTENSION_DLL, struct.pack('<I', tag) + image)
                before = self.temp_dlls()
                self.assertEqual(harness.run_setup(exe), 0)
                self.assertEqual(calls(self.log), [])
                self.assertEqual((self.target / 'readme.txt').read_bytes(), b'Read me.')
                self.assertEqual(harness.reg_query(rf'HKCU\{KEY}', 'Edition'), 'standard')
                self.assertEqual(self.temp_dlls() - before, set(), 'a temporary DLL was left behind')
                harness.reg_delete(rf'HKCU\{KEY}')

    def test_the_run_after_a_restart_never_loads_it(self):
        copy = kit.post_restart_copy(self.setup(), self.tmp / 'after-restart.exe')
        before = self.temp_dlls()
        self.assertEqual(harness.run_setup(copy, ['/B1']), 0)
        self.assertEqual(calls(self.log), [])
        self.assertEqual(self.temp_dlls() - before, set())

    def test_the_example_builds_and_does_what_its_readme_says(self):
        example = harness.example('extension/setup.toml')
        text = example.read_text().replace('"../../build/win32/sample-extension.dll"', kit.toml_text(str(self.dll)))
        text = text.replace('source = "files"', f'source = {kit.toml_text(str(example.parent / "files"))}')
        text = text.replace('extension_data = "extension.txt"',
                            f'extension_data = {kit.toml_text(str(example.parent / "extension.txt"))}')
        text = text.replace('product = "Hello Extension"',
                            f'product = "Hello Extension"\ninstall_dir = {kit.toml_text(harness.winpath(self.target))}')
        (self.tmp / 'setup.toml').write_text(text)
        exe = harness.build_setup(self.tmp / 'setup.toml', self.tmp / 'example.exe', ['--silent'])
        key = r'HKCU\Software\setupkit examples\Hello Extension'
        self.addCleanup(harness.reg_delete, key)
        log = self.temp_folder() / 'setupkit-sample-extension.log'
        log.unlink(missing_ok=True)
        self.assertEqual(harness.run_setup(exe), 0)
        self.assertTrue((self.target / 'docs' / 'read me first.txt').exists())
        self.assertFalse((self.target / 'readme.txt').exists())
        self.assertEqual(harness.reg_query(key, 'Edition'), 'extended')
        self.assertEqual(hooks(log)[-1], 'EXT_UNLOADING')


if __name__ == '__main__':
    harness.main()
