"""Setups started from a CD-ROM or a floppy continue from a copy in the
temporary folder, which reads the files from the medium and is deleted at
the next restart; /H, /DEL and a fixed disk keep the setup where it is. A
setup that leaves programs for after a restart waits under RunOnce as such
a copy, which `wineboot -r` starts. Every test has a Wine prefix of its
own: drive types take effect only in a new session, and `wineboot -r` runs
everything a prefix has pending. The programs are copies of run-recorder,
which writes down how it was started."""
import shutil
import time
from pathlib import PureWindowsPath

import harness
import install_kit as kit

RUNONCE = r'HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'
TEMP = kit.MEDIA_TEMP


def copies(temp):
    return sorted(p.name for p in temp.glob('_inst*.exe'))


def wait_for_records(record, n):
    """The records of run-recorder once n are there (at most a minute)."""
    deadline = time.time() + 60
    while len(kit.read_records(record)) < n and time.time() < deadline:
        time.sleep(0.1)
    return [r['run'] for r in kit.read_records(record)]


def deletions_at_restart():
    return sorted(source.lower() for source, target in kit.pending_renames() if target == '')


class RemovableMedia(harness.TestCase):
    product = 'setupkit e2e removable media'

    def test_from_a_cd_rom_or_a_floppy_a_copy_installs_from_the_medium(self):
        """The copy holds the setup file up to its files' data, takes the
        next free name, installs every file (the stored ones and one copied
        from beside the setup) from the medium and is deleted at the next
        restart. /H, /DEL (which every copy carries) and a fixed disk start
        no copy."""
        cd, floppy = self.tmp / 'cd', self.tmp / 'floppy'
        target, record = self.tmp / 'target', self.tmp / 'record.txt'
        files = {'readme.txt': b'read me\r\n', 'bin/tool.dll': bytes(range(256)) * 700,
                 'data/big.bin': bytes((i * 7919) % 251 for i in range(300000)), 'big.cab': b'external ' * 5000,
                 'last.exe': kit.helper('run-recorder.exe').read_bytes()}
        # The recorder runs once every file is in place: then the run (the
        # copy's, when there is one) has done its work.
        text = kit.manifest(self.product, target) + '[[file]]\npath = "big.cab"\nexternal = true\n'
        text += kit.run_table('last.exe', 'after_wizard', wait=True)
        setup = kit.build(self.tmp / 'work', text, files)
        head = setup.read_bytes()[:kit.file_data_offset(setup)]
        for medium in (cd, floppy, self.tmp / 'fixed'):
            medium.mkdir()
            shutil.copy(setup, medium / 'setup.exe')
            shutil.copy(self.tmp / 'work/files/big.cab', medium / 'big.cab')
        others = b'somebody else\'s copy'
        cases = [  # started as, options, copies the temporary folder then holds
            (r'R:\setup.exe', [], ['_inst1.exe']),
            (r'A:\setup.exe', [], ['_inst1.exe', '_inst2.exe']),  # _inst1.exe is somebody else's
            (r'R:\setup.exe', ['/H'], []),
            (r'R:\setup.exe', ['/DEL'], []),
            (harness.winpath(self.tmp / 'fixed/setup.exe'), [], []),
        ]
        with kit.media_prefix(self.tmp, {'r': ('cdrom', cd), 'a': ('floppy', floppy)}) as temp:
            for started, options, want in cases:
                with self.subTest(started=started, options=options):
                    shutil.rmtree(target, ignore_errors=True)
                    for p in temp.iterdir():
                        p.unlink()
                    if len(want) > 1:
                        (temp / want[0]).write_bytes(others)
                    harness.reg_delete(kit.PENDING_KEY, 'PendingFileRenameOperations')
                    record.unlink(missing_ok=True)
                    env = {'SETUPKIT_RECORD': harness.winpath(record)}
                    self.assertEqual(harness.run_setup(PureWindowsPath(started), options, env=env), 0)
                    self.assertEqual(wait_for_records(record, 1), ['last.exe'])
                    self.assertEqual(copies(temp), want)
                    if want:
                        self.assertEqual((temp / want[-1]).read_bytes(), head, 'the copy ends at the files\' data')
                    if len(want) > 1:
                        self.assertEqual((temp / want[0]).read_bytes(), others)
                    # /DEL asks for its own file, which a medium does not let go.
                    deleted = [started] if options == ['/DEL'] else [f'{TEMP}\\{name}' for name in want[-1:]]
                    self.assertEqual(deletions_at_restart(), [d.lower() for d in deleted])
                    for rel, data in files.items():
                        self.assertEqual((target / rel).read_bytes(), data, rel)

    def test_programs_left_for_the_restart_run_from_a_copy_in_their_set(self):
        """A file in use needs a restart: the copy waits under RunOnce with
        its quoted path, /B and the German set's number, /DEL and the /N the
        setup was started with; `wineboot -r` starts it, and it runs the
        German set's held-back program, not the optional one (/N), not the
        English set's, and is then deleted at the next restart."""
        target = self.tmp / 'target'
        record = self.tmp / 'record.txt'
        recorder = kit.helper('run-recorder.exe').read_bytes()
        kit.write_tree(self.tmp / 'work', {'en/english.exe': recorder, 'de/jetzt.exe': recorder,
                                           'de/deutsch.exe': recorder, 'de/optional.exe': recorder,
                                           'de/in-use.dll': b'new contents'})
        text = kit.manifest(self.product, target, source=False)
        text += ('[[language]]\nname = "English"\nsource = "en"\n'
                 '[[language]]\nname = "Deutsch"\nlanguages = [0x0407]\nsource = "de"\n')
        text += kit.run_table('english.exe', 'after_install', wait=True, after_restart=True)
        text += kit.run_table('jetzt.exe', 'after_install', wait=True)
        text += kit.run_table('deutsch.exe', 'after_install', wait=True, after_restart=True)
        text += kit.run_table('optional.exe', 'optional', wait=True)
        setup = kit.build(self.tmp / 'work', text)
        kit.write_tree(target, {'in-use.dll': b'old contents'})
        env = {'SETUPKIT_RECORD': harness.winpath(record)}
        with kit.media_prefix(self.tmp, {}) as temp:
            with kit.held_open(target / 'in-use.dll', 'r'):
                self.assertEqual(harness.run_setup(setup, ['/N'], env={'LC_ALL': 'de_DE.UTF-8', **env}), -2)
            self.assertEqual([r['run'] for r in kit.read_records(record)], ['jetzt.exe'])
            self.assertEqual(copies(temp), ['_inst1.exe'])
            copy = f'{TEMP}\\_inst1.exe'
            self.assertEqual(harness.reg_query(RUNONCE, 'ZRLaunch000'), f'"{copy}" /B2 /DEL /N')
            self.assertEqual((temp / '_inst1.exe').read_bytes(),
                             setup.read_bytes()[:kit.file_data_offset(setup)])

            record.unlink()
            harness.wine(['wineboot', '-r'], env=env)
            self.assertEqual(wait_for_records(record, 1), ['deutsch.exe'])
            self.assertEqual((target / 'in-use.dll').read_bytes(), b'new contents')
            self.assertIsNone(harness.reg_query(RUNONCE, 'ZRLaunch000'))
            self.assertEqual(deletions_at_restart(), [copy.lower()])


if __name__ == '__main__':
    harness.main()
