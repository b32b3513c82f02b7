"""Setups whose files' data goes on in volume files beside them
(volume_size): the builder splits the data with entries across the
boundaries and `inspect` shows where each entry lies; the setup installs
across the volumes byte for byte. A volume missing or cut short on a fixed
disk fails the installation with error 18 and leaves no partial target; on
a CD-ROM (a Wine drive of type cdrom, in a prefix of the test's own) the
copy that runs from the temporary folder asks for the disk instead, goes on
once the medium holds it, and Cancel there ends with error 15 and cleans
up."""
import random
import re
import shutil
from pathlib import PureWindowsPath

import harness
import install_kit as kit

PRODUCT = 'setupkit e2e volumes'
KEPT = 'b-setupkit-volume-kept.dll'  # kept in the system folder until the end
SYSTEM = r'C:\windows\system32'


def noise(n, seed):
    r = random.Random(seed)
    return bytes(r.getrandbits(8) for _ in range(n))


class Volumes(harness.TestCase):

    def build(self, target):
        """The product split over three files: the setup file holds 100,000
        bytes of file data, each volume file the volume size less its
        length. b crosses the first boundary, c the second, d has a's
        contents (stored once, in the setup file, and read after c), e ends
        in the last volume, whatever the size of the program in front of
        the data (80 to 260 KB). Returns (folder, files, volume size)."""
        work = self.tmp / 'work'
        top, kept = kit.manifest(PRODUCT, target), f'[[file]]\npath = "{KEPT}"\ntarget = "system"\n'
        files = {'a-start.bin': noise(60000, 1), 'b-across-1.bin': noise(100000, 2), KEPT: b'kept until the end\r\n',
                 'c-across-2.bin': noise(300000, 3), 'd-copy-of-a.bin': noise(60000, 1), 'e-last.txt': b'the end\r\n' * 50}
        # The program and package in front of the data do not depend on the volume size.
        volume = kit.file_data_offset(kit.build(work, top + kept, files)) + 100000
        kit.build(work, top + f'volume_size = {volume}\n' + kept, files)
        return work, files, volume

    def assert_installed(self, target, files, missing=()):
        for rel, data in files.items():
            path = harness.hostpath(SYSTEM) / rel if rel == KEPT else target / rel
            if rel in missing:
                self.assertFalse(path.exists(), rel)
            else:
                self.assertEqual(path.read_bytes(), data, rel)
        self.assertEqual(kit.temp_files(target), [])
        self.assertEqual(kit.temp_files(harness.hostpath(SYSTEM)), [])

    def test_three_volumes_with_entries_across_both_boundaries_install_byte_for_byte(self):
        target = self.tmp / 'target'
        work, files, volume = self.build(target)
        self.addCleanup(lambda: (harness.hostpath(SYSTEM) / KEPT).unlink(missing_ok=True))
        names = sorted(p.name for p in work.iterdir() if p.is_file())
        self.assertEqual(names, ['setup.D01', 'setup.D02', 'setup.exe', 'setup.toml'])
        setup = work / 'setup.exe'
        sizes = [(work / n).stat().st_size for n in ('setup.exe', 'setup.D01')]
        self.assertEqual(sizes, [volume, volume])
        # Where the entries lie in the stream, against the volume boundaries.
        start = kit.file_data_offset(setup)
        lies = {e['path']: (e['data_at'] - start, e['data_at'] - start + e['stored']) for e in kit.read_entries(setup)[0]}
        first, second = 100000, 100000 + volume - 4
        self.assertLess(lies['b-across-1.bin'][0], first)
        self.assertGreater(lies['b-across-1.bin'][1], first)
        self.assertLess(lies['c-across-2.bin'][0], second)
        self.assertGreater(lies['c-across-2.bin'][1], second)
        self.assertEqual(lies['d-copy-of-a.bin'], lies['a-start.bin'])

        r = harness.setupkit(['inspect', setup, '--verify'])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn('All files unpack to their size and checksum.', r.stdout)
        listed = r.stdout[r.stdout.index('Volumes: 3'):]
        self.assertRegex(listed, r'setup\.exe: 100000 bytes.*\n    set 0: a-start\.bin, b-across-1\.bin '
                                 r'\(continues in setup\.D01\), d-copy-of-a\.bin\n')
        self.assertRegex(listed, r'setup\.D01: \d+ bytes.*\n    set 0: b-across-1\.bin \(continued\), '
                                 rf'{re.escape(KEPT)}, c-across-2\.bin \(continues in setup\.D02\)\n')
        self.assertRegex(listed, r'setup\.D02: \d+ bytes.*\n    set 0: c-across-2\.bin \(continued\), e-last\.txt\n')

        self.assertEqual(harness.run_setup(setup), 0)
        self.assert_installed(target, files)

    def test_a_missing_or_short_volume_on_a_fixed_disk_fails_and_leaves_no_partial_target(self):
        """No disk is asked for: the installation stops with error 18 at
        the entry that runs into the volume, which is not there, nor its
        temporary file; the kept system file goes again. A setup run with
        /DEL (as the copy from a medium is) asks instead."""
        target = self.tmp / 'target'
        work, files, _ = self.build(target)
        later = ['c-across-2.bin', 'd-copy-of-a.bin', 'e-last.txt', KEPT]
        cut = (work / 'setup.D02').read_bytes()
        cases = [  # what is done to the volumes, the entries not installed
            ('D01 missing', lambda: (work / 'setup.D01').unlink(), ['b-across-1.bin'] + later),
            ('D02 missing', lambda: (work / 'setup.D02').unlink(), later),
            ('D02 cut short', lambda: (work / 'setup.D02').write_bytes(cut[:-1]), later),
            ('D02 without its length', lambda: (work / 'setup.D02').write_bytes(cut[:3]), later),
        ]
        whole = {n: (work / n).read_bytes() for n in ('setup.D01', 'setup.D02')}
        for what, damage, missing in cases:
            with self.subTest(what):
                shutil.rmtree(target, ignore_errors=True)
                for name, data in whole.items():
                    (work / name).write_bytes(data)
                damage()
                self.assertEqual(harness.run_setup(work / 'setup.exe'), 18)
                self.assert_installed(target, files, missing)
        boxes = []
        (work / 'setup.D01').unlink()
        self.assertEqual(harness.run_setup(work / 'setup.exe', ['/DEL'], answers=[harness.IDCANCEL, harness.IDYES],
                                           boxes=boxes), 15)
        self.assertEqual(boxes[0], f'{PRODUCT} Setup | Please insert disk 2.')
        kit.drop_pending_renames(work)  # /DEL asked for its own file

    def test_from_a_cd_rom_the_copy_asks_for_each_missing_disk(self):
        """Each volume on a disk of its own: the copy asks for disk 2 and 3,
        for disk 1 again where d needs a's data, then for 2 and 3 on its way
        to e; the test changes the disk behind R: and answers OK. With the next
        volume put into the medium's folder instead, OK before it is there
        asks again. Cancel, then No asks again; Cancel, then Yes ends with
        error 15: no partial target, the kept file gone, and in the
        temporary folder only the copy, deleted at the next restart."""
        target = self.tmp / 'target'
        work, files, _ = self.build(target)
        disks = [self.tmp / f'disk{n}' for n in (1, 2, 3)]
        for disk, name in zip(disks, ('setup.exe', 'setup.D01', 'setup.D02')):
            disk.mkdir()
            shutil.copy(work / name, disk / name)
        medium = self.tmp / 'medium'
        box = f'{PRODUCT} Setup | Please insert disk %d.'
        cancel = f'{PRODUCT} Setup | The installation is not complete. If you cancel now, {PRODUCT} will not be installed correctly.\n'
        with kit.media_prefix(self.tmp, {'r': ('cdrom', medium)}) as temp:
            drive = harness.PREFIX / 'dosdevices' / 'r:'

            def insert(disk):
                drive.unlink()
                drive.symlink_to(disk)

            def put_in(name):
                return lambda: shutil.copy(work / name, medium / name)

            cases = [  # the medium's folder, then each box with what is done before the answer
                # d goes back to disk 1; on to e the walk opens disk 2 for its length.
                ('a disk each', None, [(box % n, lambda n=n: insert(disks[n - 1]), harness.IDOK) for n in (2, 3, 1, 2, 3)], 0),
                ('one folder', ['setup.exe', 'setup.D01'], [(box % 3, None, harness.IDOK),
                                                            (box % 3, put_in('setup.D02'), harness.IDOK)], 0),
                ('cancelled', ['setup.exe', 'setup.D01'], [(box % 3, None, harness.IDCANCEL),
                                                           (cancel, None, harness.IDNO),
                                                           (box % 3, None, harness.IDCANCEL),
                                                           (cancel, None, harness.IDYES)], 15),
            ]
            for what, folder, boxes, code in cases:
                with self.subTest(what):
                    shutil.rmtree(target, ignore_errors=True)
                    (harness.hostpath(SYSTEM) / KEPT).unlink(missing_ok=True)
                    for p in temp.iterdir():
                        p.unlink()
                    shutil.rmtree(medium, ignore_errors=True)
                    medium.mkdir()
                    for name in folder or []:
                        shutil.copy(work / name, medium / name)
                    insert(medium if folder else disks[0])
                    run = harness.AnsweredRun(self.tmp / 'boxes' / what, PureWindowsPath(r'R:\setup.exe'),
                                              follow_copy=True)
                    for text, change, button in boxes:
                        seen = run.box()
                        self.assertTrue(seen.startswith(text), seen)
                        if change:
                            change()
                        run.answer(button)
                    self.assertEqual(run.result(), code)
                    if code == 0:
                        self.assert_installed(target, files)
                    else:
                        self.assert_installed(target, files, ['c-across-2.bin', 'd-copy-of-a.bin', 'e-last.txt', KEPT])
                        self.assertEqual(sorted(p.name for p in temp.iterdir()), ['_inst1.exe'])
                        deleted = [s.lower() for s, t in kit.pending_renames() if t == '']
                        self.assertIn(rf'{kit.MEDIA_TEMP}\_inst1.exe'.lower(), deleted)


if __name__ == '__main__':
    harness.main()
