"""Installations that fail half-way: a damaged stream, a disk that fills
up, the installer killed in the middle of a file. Each stops with its
error, leaves no temporary file and every earlier target as it was; what
a killed one leaves, the next run clears."""
import os
import random
import signal
import subprocess
import time

import harness
import install_kit as kit

INVALID_DATA, WRITE_ERROR, DISK_FULL = 31, 19, 20


class Faults(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.target = self.tmp / 'target'
        self.target.mkdir()
        self.rng = random.Random(self._testMethodName)

    def test_a_damaged_stream_ends_with_invalid_data(self):
        files = {'a-first.txt': b'first file\n' * 100, 'b-damaged.bin': self.rng.randbytes(300000),
                 'c-never.txt': b'never reached\n'}
        for compression in ('zlib', 'bzip2'):
            with self.subTest(compression=compression):
                kit.write_tree(self.tmp / 'files', files)
                kit.write_tree(self.target, {'b-damaged.bin': b'the previous version\n'})
                exe = kit.build(self.tmp, kit.manifest('setupkit e2e damaged', self.target, compression=compression))
                [entry] = [e for e in kit.read_entries(exe)[0] if e['path'] == 'b-damaged.bin']
                data = bytearray(exe.read_bytes())
                middle = entry['data_at'] + entry['stored'] // 2
                data[middle:middle + 16] = bytes(b ^ 0x5A for b in data[middle:middle + 16])
                exe.write_bytes(data)

                self.assertEqual(harness.run_setup(exe), INVALID_DATA)
                self.assertEqual((self.target / 'a-first.txt').read_bytes(), files['a-first.txt'])
                self.assertEqual((self.target / 'b-damaged.bin').read_bytes(), b'the previous version\n')
                self.assertFalse((self.target / 'c-never.txt').exists())
                self.assertEqual(kit.temp_files(self.target), [])
                (self.target / 'a-first.txt').unlink()

    def test_a_full_disk_ends_with_a_write_error(self):
        with kit.small_drive(self, 't', '2m') as drive:
            data = drive / 'data'
            data.mkdir()
            (data / 'c-big.bin').write_bytes(b'previous' * 131072)  # 1 MiB of the 2
            files = {'a-small.txt': b'small\n', 'b-here.txt': b'in the install folder\n',
                     'c-big.bin': self.rng.randbytes(3 << 20)}
            kit.write_tree(self.tmp / 'files', files)
            # The install folder has room; the folder the large file goes to has not.
            extra = ''.join(f'[[file]]\npath = "{n}"\ntarget_path = "T:\\\\data"\n' for n in ('a-small.txt', 'c-big.bin'))
            exe = kit.build(self.tmp, kit.manifest('setupkit e2e full disk', self.target, extra))
            self.assertIn(harness.run_setup(exe), (WRITE_ERROR, DISK_FULL))
            self.assertEqual((data / 'a-small.txt').read_bytes(), files['a-small.txt'])
            self.assertEqual((self.target / 'b-here.txt').read_bytes(), files['b-here.txt'])
            self.assertEqual((data / 'c-big.bin').read_bytes(), b'previous' * 131072)
            self.assertEqual(kit.temp_files(drive), [])

    def test_killed_in_the_middle_of_a_large_file(self):
        words = [bytes(self.rng.choice(b'etaoinshrdlu') for _ in range(self.rng.randint(2, 8))) for _ in range(2000)]
        chunk = b' '.join(self.rng.choice(words) for _ in range(200000))[:1 << 20]
        big = chunk * 160
        kit.write_tree(self.tmp / 'files', {'a-first.txt': b'first\n', 'b-big.txt': big})
        previous = b'the previous version\n' * 1000
        kit.write_tree(self.target, {'b-big.txt': previous})
        exe = kit.build(self.tmp, kit.manifest('setupkit e2e killed', self.target))

        proc = subprocess.Popen(['wine', str(exe)], cwd=self.tmp, env=harness._wine_env(), start_new_session=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        temp, seen = self.target / 'b-big.$$A', 0
        try:
            deadline = time.time() + harness.WINE_TIMEOUT
            while proc.poll() is None and time.time() < deadline:
                seen = temp.stat().st_size if temp.exists() else 0
                if seen >= 4 << 20:
                    os.kill(proc.pid, signal.SIGKILL)  # the setup process itself
                    break
                time.sleep(0.002)
        finally:
            if proc.poll() is None:
                os.kill(proc.pid, signal.SIGKILL)
            proc.wait()
        self.assertGreaterEqual(seen, 4 << 20, 'the setup ended before it could be killed in the middle')
        self.assertLess(seen, len(big), 'the setup was killed only after writing the whole file')
        self.assertEqual((self.target / 'b-big.txt').read_bytes(), previous)
        self.assertEqual((self.target / 'a-first.txt').read_bytes(), b'first\n')
        # The killed process could not delete its temporary file; the next
        # run writes beside it and deletes it once the target is in place.
        self.assertEqual(kit.temp_files(self.target), [temp])
        self.assertEqual(harness.run_setup(exe), 0)
        self.assertEqual((self.target / 'b-big.txt').read_bytes(), big)
        self.assertEqual(kit.temp_files(self.target), [])


if __name__ == '__main__':
    harness.main()
