"""Programs and documents that setups run, from [[run]] tables of real
manifests: the stages of a silent installation, waiting and deleting, the
.NET conditions, a Windows Installer package through msiexec, a document
opened with the program registered for it, entries held back for the run
after a restart, and nothing at all after a failed installation. The
programs are copies of run-recorder, which writes down how it was started."""
import shutil
import subprocess
import time

import harness
import install_kit as kit

NDP = r'HKLM\Software\Microsoft\NET Framework Setup\NDP'
DOC_EXT, DOC_TYPE = r'HKLM\Software\Classes\.skdoc', r'HKLM\Software\Classes\setupkit.e2edoc'
INVALID_DATA = 31


class Programs(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.target = self.tmp / 'Program Files' / 'Runs'
        self.record = self.tmp / 'record.txt'
        self.recorder = kit.helper('run-recorder.exe').read_bytes()

    def setup(self, programs, runs, product='setupkit e2e programs', others=None, extra=''):
        """A silent setup installing `programs` (copies of the recorder) and
        `others` ({name: bytes}) into self.target, with the [[run]] tables."""
        files = {name: self.recorder for name in programs}
        files.update(others or {})
        shutil.rmtree(self.tmp / 'files', ignore_errors=True)
        return kit.build(self.tmp, kit.manifest(product, self.target, extra + ''.join(runs)), files)

    def run_setup(self, exe, args=()):
        self.record.unlink(missing_ok=True)
        return harness.run_setup(exe, args, env={'SETUPKIT_RECORD': harness.winpath(self.record)})

    def ran(self):
        return [r['run'] for r in kit.read_records(self.record)]

    def wait_for_records(self, n, seconds=20):
        deadline = time.time() + seconds
        while len(kit.read_records(self.record)) < n and time.time() < deadline:
            time.sleep(0.05)
        return kit.read_records(self.record)

    def test_stages_of_a_silent_installation(self):
        exe = self.setup(['first.exe', 'bin/later.exe', 'last.exe', 'never.exe'], [
            kit.run_table('last.exe', 'optional', wait=True),
            kit.run_table('bin/later.exe', 'after_wizard', wait=True, arguments='"#InstallDir#" two'),
            kit.run_table('first.exe', 'after_install', wait=True),
            kit.run_table('never.exe', 'finish_screen', wait=True),  # a silent run has no finish screen
        ])
        self.assertEqual(self.run_setup(exe), 0)
        records = kit.read_records(self.record)
        self.assertEqual([r['run'] for r in records], ['first.exe', 'later.exe', 'last.exe'])
        later = records[1]
        install_dir = harness.winpath(self.target)
        self.assertEqual(later['args'], [install_dir, 'two'])
        self.assertEqual(later['line'], f'"{install_dir}\\bin\\later.exe" "{install_dir}" two')
        self.assertEqual(later['folder'].lower(), (install_dir + '\\bin').lower())

        # /N: the optional program stays out.
        self.assertEqual(self.run_setup(exe, ['/N']), 0)
        self.assertEqual(self.ran(), ['first.exe', 'later.exe'])

    def test_a_waited_program_can_be_deleted_afterwards(self):
        exe = self.setup(['setup-helper.exe', 'stays.exe'], [
            kit.run_table('setup-helper.exe', 'after_install', wait=True, delete_after=True),
            kit.run_table('stays.exe', 'after_install', wait=True),
        ])
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(self.ran(), ['setup-helper.exe', 'stays.exe'])
        self.assertFalse((self.target / 'setup-helper.exe').exists())
        self.assertTrue((self.target / 'stays.exe').exists())

    def test_dotnet_conditions_read_the_registry(self):
        self.addCleanup(harness.reg_delete, NDP)
        exe = self.setup(['dotnet20-setup.exe', 'dotnet30-setup.exe'], [
            kit.run_table('dotnet20-setup.exe', 'after_install', wait=True, unless_dotnet='2.0'),
            kit.run_table('dotnet30-setup.exe', 'after_install', wait=True, unless_dotnet='3.0'),
        ])
        harness.reg_delete(NDP)
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(self.ran(), ['dotnet20-setup.exe', 'dotnet30-setup.exe'])

        harness.reg_add(NDP + r'\v2.0.50727', 'Install', 1, 'REG_DWORD')
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(self.ran(), ['dotnet30-setup.exe'], '2.0 is present, 3.0 is not')

        harness.reg_add(NDP + r'\v3.0\Setup', 'InstallSuccess', 1, 'REG_DWORD')
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(self.ran(), [])

    def test_a_windows_installer_package_goes_through_msiexec(self):
        if not shutil.which('wixl'):
            self.skipTest('wixl (msitools) is not installed: run scripts/setup.sh')
        msi = self.tmp / 'package'
        msi.mkdir()
        (msi / 'msi-payload.txt').write_text('installed by msiexec\n')
        (msi / 'product.wxs').write_text(WXS)
        r = subprocess.run(['wixl', '-o', 'product.msi', 'product.wxs'], cwd=msi, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        payload = harness.hostpath(r'C:\Program Files\setupkit msi test\msi-payload.txt')
        self.addCleanup(self.remove_msi_product)
        exe = self.setup([], [kit.run_table('Setup Files/product.msi', 'after_install', wait=True,
                                        arguments='/qn REBOOT=ReallySuppress')],
                         others={'Setup Files/product.msi': (msi / 'product.msi').read_bytes()})
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(payload.read_text(), 'installed by msiexec\n',
                         'msiexec found the package behind its quoted path and took the arguments')

    def remove_msi_product(self):
        package = self.target / 'Setup Files' / 'product.msi'
        if package.exists():
            harness.wine(['msiexec', '/x', harness.winpath(package), '/qn'])

    def test_a_document_opens_with_its_registered_program(self):
        opener = self.tmp / 'opener.exe'
        opener.write_bytes(self.recorder)
        self.addCleanup(harness.reg_delete, DOC_EXT)
        self.addCleanup(harness.reg_delete, DOC_TYPE)
        harness.reg_add(DOC_EXT, None, 'setupkit.e2edoc')
        harness.reg_add(DOC_TYPE + r'\shell\open\command', None, f'"{harness.winpath(opener)}" "%1"')
        exe = self.setup([], [kit.run_table('Read Me.skdoc', 'after_install', document=True)],
                         others={'Read Me.skdoc': b'read me\n'})
        self.assertEqual(self.run_setup(exe), 0)
        records = self.wait_for_records(1)
        self.assertEqual([r['run'] for r in records], ['opener.exe'])
        self.assertEqual([f.lower() for f in records[0]['files']], [harness.winpath(self.target / 'Read Me.skdoc').lower()])

    def test_entries_held_back_for_the_run_after_a_restart(self):
        """A file in use needs a restart: the held-back entry and the later
        stages wait for the run after it (/B), which runs those and no
        other; entries of the finish screen without the flag never run there."""
        programs = ['a-now.exe', 'b-held.exe', 'c-finish.exe', 'd-finish-held.exe', 'e-wizard.exe', 'f-optional.exe']
        exe = self.setup(programs, [
            kit.run_table('a-now.exe', 'after_install', wait=True),
            kit.run_table('b-held.exe', 'after_install', wait=True, after_restart=True),
            kit.run_table('c-finish.exe', 'finish_screen', wait=True),
            kit.run_table('d-finish-held.exe', 'finish_screen', wait=True, after_restart=True),
            kit.run_table('e-wizard.exe', 'after_wizard', wait=True),
            kit.run_table('f-optional.exe', 'optional', wait=True),
        ], others={'in-use.dll': b'new contents'})
        kit.write_tree(self.target, {'in-use.dll': b'old contents'})
        self.addCleanup(kit.drop_pending_renames, self.tmp)
        with kit.held_open(self.target / 'in-use.dll', 'r'):
            self.assertEqual(self.run_setup(exe), -2)
        self.assertEqual(self.ran(), ['a-now.exe'])

        # What the RunOnce entry starts: the copy without the files' data.
        copy = kit.post_restart_copy(exe, self.tmp / 'after-restart.exe')
        for args, want in ((['/B1', '/DEL'], ['b-held.exe', 'd-finish-held.exe', 'e-wizard.exe', 'f-optional.exe']),
                           (['/B1', '/DEL', '/N'], ['b-held.exe', 'd-finish-held.exe', 'e-wizard.exe'])):
            with self.subTest(args=args):
                self.assertEqual(self.run_setup(copy, args), 0)
                self.assertEqual(self.ran(), want)

        # Without a pending restart the held-back entry runs at once.
        self.assertEqual(self.run_setup(exe), 0)
        self.assertEqual(self.ran(), ['a-now.exe', 'b-held.exe', 'e-wizard.exe', 'f-optional.exe'])

    def test_the_run_after_a_restart_takes_its_language_set(self):
        kit.write_tree(self.tmp, {'set0/english.exe': self.recorder, 'set1/deutsch.exe': self.recorder})
        text = kit.manifest('setupkit e2e programs sets', self.target, source=False)
        text += '[[language]]\nname = "English"\nsource = "set0"\n[[language]]\nname = "Deutsch"\nsource = "set1"\n'
        text += kit.run_table('english.exe', 'after_install', wait=True, after_restart=True)
        text += kit.run_table('deutsch.exe', 'after_install', wait=True, after_restart=True)
        copy = kit.post_restart_copy(kit.build(self.tmp, text), self.tmp / 'after-restart.exe')
        # As the installation of either set left them.
        kit.write_tree(self.target, {'english.exe': self.recorder, 'deutsch.exe': self.recorder})
        for args, want in ((['/B2'], ['deutsch.exe']), (['/B1'], ['english.exe'])):
            with self.subTest(args=args):
                self.assertEqual(self.run_setup(copy, args), 0)
                self.assertEqual(self.ran(), want)

    def test_nothing_runs_after_a_failed_installation(self):
        """The programs are in place (the first file was placed, the others
        are there from before); a damaged later file fails the run."""
        runs = [kit.run_table('a-first.exe', 'after_install', wait=True), kit.run_table('c-later.exe', 'after_wizard', wait=True),
                kit.run_table('d-last.exe', 'optional', wait=True)]
        exe = self.setup(['a-first.exe', 'c-later.exe', 'd-last.exe'], runs,
                         others={'b-damaged.bin': bytes(range(256)) * 2000})
        [entry] = [e for e in kit.read_entries(exe)[0] if e['path'] == 'b-damaged.bin']
        data = bytearray(exe.read_bytes())
        middle = entry['data_at'] + entry['stored'] // 2
        data[middle:middle + 16] = bytes(b ^ 0x5A for b in data[middle:middle + 16])
        exe.write_bytes(data)
        kit.write_tree(self.target, {'c-later.exe': self.recorder, 'd-last.exe': self.recorder})
        self.assertEqual(self.run_setup(exe), INVALID_DATA)
        self.assertTrue((self.target / 'a-first.exe').exists())
        self.assertEqual(self.ran(), [])


# A Windows Installer package with one file, built by wixl at test time.
WXS = '''<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="setupkit msi test" Language="1033" Version="1.0.0" Manufacturer="setupkit tests"
           UpgradeCode="6B0E3B53-8F5E-4C27-9E84-1F0C2D6A7E11">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="setupkit msi test">
          <Component Id="Payload" Guid="0D7C5E2A-3B41-4F6E-A8B9-5C2D1E0F3A47">
            <File Id="PayloadFile" Name="msi-payload.txt" Source="msi-payload.txt" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1">
      <ComponentRef Id="Payload"/>
    </Feature>
  </Product>
</Wix>
'''

if __name__ == '__main__':
    harness.main()
