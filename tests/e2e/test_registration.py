"""Components registered by real setups: self-registering DLLs (the test
DLLs of tests/wine/selfreg_dll.c record what was done to them under
HKCU\\Software\\setupkit-tests\\selfreg), the type library widl built, and a
registry script; on Windows 7 (Wine's default) and on Windows XP, when a DLL
faults while it registers, with /F, and for a DLL in use whose registration
waits for the restart."""
import contextlib
import time

import harness
import install_kit as kit

SELFREG = r'HKCU\Software\setupkit-tests\selfreg'
SCRIPT = r'HKCU\Software\setupkit-tests\regscript'
TYPELIB = r'HKCR\TypeLib\{5E1F3A2C-7B4D-4C1E-9A0B-5E7C1D2F3A40}'
RUNONCE = r'HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
AEDEBUG = r'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
SCRIPT_TEXT = ('REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\setupkit-tests\\regscript]\r\n'
               '"Merged"="{}"\r\n')


def component(name):
    return kit.helper(name).read_bytes()


def record(dll):
    """(registration "EXE|FOLDER" or None, calls "RU..." ) of a test DLL."""
    path = harness.winpath(dll)
    return harness.reg_query(SELFREG, path), harness.reg_query(SELFREG, path + '*') or ''


def forget(dll):
    harness.reg_delete(SELFREG, harness.winpath(dll))
    harness.reg_delete(SELFREG, harness.winpath(dll) + '*')


def program(registration):
    return registration.split('|')[0].rsplit('\\', 1)[-1].lower()


def registered_table(path, more=''):
    return f'[[file]]\npath = {kit.toml_text(path)}\n{more}register = true\n'


@contextlib.contextmanager
def system_version(exe, version):
    """Makes Wine report `version` (e.g. "winxp") to programs named like exe."""
    key = rf'HKCU\Software\Wine\AppDefaults\{exe.name}'
    if version:
        harness.reg_add(key, 'Version', version)
    try:
        yield
    finally:
        if version:
            harness.reg_delete(key)


class Registration(harness.TestCase):
    product = 'setupkit e2e registration'

    def setUp(self):
        super().setUp()
        self.addCleanup(kit.forget_product, self.product)
        self.addCleanup(kit.drop_pending_renames, self.tmp)

    def setup_program(self, target, files, tables, name='setup.exe'):
        work = self.tmp / name.replace('.exe', '')
        work.mkdir(exist_ok=True)
        return kit.build(work, kit.manifest(self.product, target, tables), files, name)

    def test_components_on_windows_7_and_xp(self):
        # A regsvr32 that faults must end at once, asking nobody whether to
        # debug it (Auto 0 asks) and starting no debugger.
        harness.reg_add(AEDEBUG, 'Auto', '1')
        harness.reg_add(AEDEBUG, 'Debugger', '')
        files = {'bin/crash.dll': component('setupkit-selfreg-crash.dll'),
                 'bin/comp.dll': component('setupkit-selfreg.dll'),
                 'types/test.tlb': component('setupkit-test.tlb'),
                 'settings.reg': SCRIPT_TEXT.format('yes').encode(),
                 'last.txt': b'after the components'}
        tables = ''.join(registered_table(p) for p in ('bin/crash.dll', 'bin/comp.dll', 'types/test.tlb',
                                                       'settings.reg'))
        for version, exe, runs_in in ((None, 'registration-7.exe', 'regsvr32.exe'),
                                      ('winxp', 'registration-xp.exe', 'registration-xp.exe')):
            with self.subTest(version or 'win7'):
                target = self.tmp / f'target-{exe[:-4]}'
                for dll in ('crash.dll', 'comp.dll'):
                    self.addCleanup(forget, target / 'bin' / dll)
                harness.reg_delete(TYPELIB)
                harness.reg_delete(SCRIPT)
                setup = self.setup_program(target, files, tables, exe)
                with system_version(setup, version):
                    self.assertEqual(harness.run_setup(setup), 0)
                self.assertEqual((target / 'last.txt').read_bytes(), b'after the components')
                self.assertEqual(record(target / 'bin/crash.dll')[1], 'R', 'the faulting DLL was called')
                registration, calls = record(target / 'bin/comp.dll')
                self.assertEqual(calls, 'R')
                self.assertEqual(program(registration), runs_in)
                if version:
                    self.assertEqual(registration.split('|')[1].lower(), harness.winpath(target / 'bin').lower(),
                                     'registered in its own folder')
                self.assertEqual(harness.reg_query(TYPELIB + r'\1.0\0\win32').lower(),
                                 harness.winpath(target / 'types/test.tlb').lower())
                self.assertEqual(harness.reg_query(SCRIPT, 'Merged'), 'yes')
        harness.reg_delete(TYPELIB)
        harness.reg_delete(SCRIPT)

    def test_an_identical_dll_in_use_is_registered_again_with_f(self):
        target = self.tmp / 'target'
        dll = target / 'comp.dll'
        self.addCleanup(forget, dll)
        setup = self.setup_program(target, {'comp.dll': component('setupkit-selfreg.dll')},
                                   registered_table('comp.dll'))
        self.assertEqual(harness.run_setup(setup), 0)
        self.assertEqual(record(dll)[1], 'R')
        with kit.held_open(dll, 'r'):
            self.assertEqual(harness.run_setup(setup), 0)
            self.assertEqual(record(dll)[1], 'R', 'skipped, not registered')
            self.assertEqual(harness.run_setup(setup, ['/F']), 0)
            self.assertEqual(record(dll)[1], 'RR')
        self.assertEqual(kit.pending_renames_below(self.tmp), [])

    def test_a_dll_in_use_is_registered_after_the_restart(self):
        with kit.private_prefix(self.tmp):
            target = self.tmp / 'target'
            dll = target / 'comp.dll'
            new = component('setupkit-selfreg.dll')
            old = new + b'\x5a' * 512
            old_setup = self.setup_program(target, {'comp.dll': old}, registered_table('comp.dll'), 'old.exe')
            self.assertEqual(harness.run_setup(old_setup), 0)
            self.assertEqual(record(dll)[1], 'R')
            # Names in use by others are passed over.
            harness.reg_add(RUNONCE, 'ZRLaunch000', 'cmd /c rem')
            harness.reg_add(RUNONCE, 'ZRLaunch001', 'cmd /c rem')
            new_setup = self.setup_program(target, {'comp.dll': new}, registered_table('comp.dll'), 'new.exe')
            with kit.held_open(dll, 'r'):
                self.assertEqual(harness.run_setup(new_setup), -2)
            self.assertEqual(harness.reg_query(RUNONCE, 'ZRLaunch002'), f'regsvr32 /s "{harness.winpath(dll)}"')
            self.assertIsNone(harness.reg_query(RUNONCE, 'ZRLaunch003'))
            self.assertEqual(record(dll), (None, 'RU'), 'the old copy is unregistered at once')
            self.assertEqual(dll.read_bytes(), old)

            harness.reg_delete(RUNONCE, 'ZRLaunch000')
            harness.reg_delete(RUNONCE, 'ZRLaunch001')
            harness.wine(['wineboot', '-r'])
            deadline = time.time() + 60
            while record(dll)[1] != 'RUR' and time.time() < deadline:
                time.sleep(0.5)
            self.assertEqual(dll.read_bytes(), new)
            registration, calls = record(dll)
            self.assertEqual(calls, 'RUR')
            self.assertEqual(program(registration), 'regsvr32.exe')
            self.assertIsNone(harness.reg_query(RUNONCE, 'ZRLaunch002'))


if __name__ == '__main__':
    harness.main()
