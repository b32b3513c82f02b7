"""A whole product installed silently: every file lands byte for byte, and
the Uninstall entry and the uninstall log name exactly what was installed."""
import random
from pathlib import PureWindowsPath

import harness
import install_kit as kit


def product_tree(seed):
    """A few hundred files in nested folders: empty, tiny, text, random and
    zero-filled, a few of a megabyte or more, some identical to others."""
    rng = random.Random(seed)
    words = [bytes(rng.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    folders = ['']
    for depth in range(1, 5):
        folders += ['\\'.join(f'{name}{depth}' for name in rng.sample(['bin', 'data', 'doc', 'lib', 'res'], depth))
                    for _ in range(6)]
    files = {}
    for i in range(320):
        kind = rng.choice(['text', 'text', 'random', 'zeros', 'tiny'])
        size = rng.choice([0, 1, 7, 100, 1000, 4000, 30000, 70000]) if kind != 'tiny' else rng.randint(0, 5)
        if i % 80 == 0:
            size = rng.randint(1 << 20, 3 << 20)
        if kind == 'random':
            data = rng.randbytes(size)
        elif kind == 'zeros':
            data = bytes(size)
        else:
            data = b' '.join(rng.choice(words) for _ in range(size // 5 + 1))[:size]
        folder = rng.choice(folders)
        files[(folder + '\\' if folder else '') + f'file{i:03d}.{kind}'] = data
    for i, (name, data) in enumerate(list(files.items())[:12]):
        files[f'copies\\copy{i}.bin'] = data   # stored once, installed twice
    return files


def expected_records(files, folders=()):
    """File records of the log for files installed below the uninstaller's folder."""
    records = [('.\\' + folder.rstrip('\\'), '', 0) for folder in folders]
    for rel in files:
        p = PureWindowsPath(rel.replace('/', '\\'))
        parent = str(p.parent)
        records.append(('.' if parent == '.' else '.\\' + parent, p.name, 0))
    return sorted(records)


class Product(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.program = kit.helper('uninst.exe').read_bytes()

    def install(self, product, compression, extra=''):
        target = self.tmp / 'Program Files' / product
        self.addCleanup(kit.forget_product, product)
        text = kit.manifest(product, target, extra, uninstaller=kit.helper('uninst.exe'), compression=compression)
        return target, harness.run_setup(kit.build(self.tmp, text))

    def test_every_file_lands_and_the_log_lists_them(self):
        self.files = product_tree(1)
        kit.write_tree(self.tmp / 'files', self.files)
        (self.tmp / 'files' / 'empty' / 'deeper').mkdir(parents=True)
        for compression in ('zlib', 'bzip2', 'store'):
            with self.subTest(compression=compression):
                product = f'setupkit e2e product {compression}'
                target, code = self.install(product, compression)
                self.assertEqual(code, 0)
                for rel, data in self.files.items():
                    self.assertEqual((target / rel.replace('\\', '/')).read_bytes(), data, rel)
                installed = sorted(str(p.relative_to(target)).replace('/', '\\')
                                   for p in target.rglob('*') if p.is_file())
                self.assertEqual(installed, sorted(list(self.files) + ['uninst.exe']))
                self.assertTrue((target / 'empty' / 'deeper').is_dir())

                uninstaller = harness.winpath(target / 'uninst.exe')
                self.assertEqual(kit.uninstall_entry(product), (product, uninstaller))
                blocks = kit.read_log(target / 'uninst.exe', self.program)
                self.assertEqual([b[0] for b in blocks], [kit.LOG_FILES, kit.LOG_OPTIONS, kit.LOG_KEYS, kit.LOG_TEXTS])
                self.assertEqual(sorted(blocks[0][1]), expected_records(self.files, ['empty\\deeper\\']))
                self.assertEqual(blocks[1][1], (2, 0, 0))
                key = f'{kit.UNINSTALL_KEY}\\{product}'
                self.assertEqual(blocks[2][1], [('HKLM', key), ('HKCU', key)])

    def test_a_kept_uninstaller_gathers_one_log_per_installation(self):
        self.files = {'a.txt': b'first\n', 'sub/b.txt': b'second\n'}
        kit.write_tree(self.tmp / 'files', self.files)
        product = 'setupkit e2e kept uninstaller'
        extra = 'keep = true\nremove_keys = ["HKCU\\\\Software\\\\setupkit e2e kept"]\n'
        target, code = self.install(product, 'zlib', extra)
        self.assertEqual(code, 0)
        # The second setup installs one more file into the same folder.
        (self.tmp / 'files' / 'c.txt').write_bytes(b'third\n')
        self.assertEqual(self.install(product, 'zlib', extra)[1], 0)
        blocks = kit.read_log(target / 'uninst.exe', self.program)
        self.assertEqual([b[0] for b in blocks], [kit.LOG_FILES, kit.LOG_OPTIONS, kit.LOG_KEYS, kit.LOG_TEXTS] * 2)
        self.assertEqual(sorted(blocks[0][1]), expected_records(self.files))
        self.assertEqual(sorted(blocks[4][1]), expected_records(list(self.files) + ['c.txt']))
        self.assertEqual(blocks[6][1][-1], ('HKCU', 'Software\\setupkit e2e kept'))

    def test_entries_outside_the_install_folder(self):
        """External and source-media files, a folder entry, a folder with a
        path variable and a flat target: each lands where its entry says,
        and the log names the places outside the uninstaller's folder in
        full."""
        self.files = {'docs/guide.txt': b'guide\n', 'deep/flat.txt': b'flat\n', 'main.txt': b'main\n'}
        kit.write_tree(self.tmp / 'files', self.files)
        (self.tmp / 'big.cab').write_bytes(b'copied from beside the setup\n')
        (self.tmp / 'manual.pdf').write_bytes(b'stays on the medium\n')
        extra = ('[[file]]\npath = "big.cab"\nexternal = true\n'
                 '[[file]]\npath = "manual.pdf"\nsource_media = true\n'
                 '[[file]]\npath = "logs/"\n'
                 '[[file]]\npath = "docs/guide.txt"\ntarget_path = "#SourceDir#\\\\beside"\n'
                 '[[file]]\npath = "deep/flat.txt"\ntarget = "install_flat"\n')
        product = 'setupkit e2e outside'
        target, code = self.install(product, 'zlib', extra)
        self.assertEqual(code, 0)
        self.assertEqual((target / 'big.cab').read_bytes(), b'copied from beside the setup\n')
        self.assertFalse((target / 'manual.pdf').exists())
        self.assertTrue((target / 'logs').is_dir())
        self.assertEqual((self.tmp / 'beside' / 'guide.txt').read_bytes(), b'guide\n')
        self.assertEqual((target / 'flat.txt').read_bytes(), b'flat\n')
        self.assertFalse((target / 'deep').exists())
        blocks = kit.read_log(target / 'uninst.exe', self.program)
        self.assertEqual(sorted(blocks[0][1]), sorted([
            ('.', 'main.txt', 0), ('.', 'big.cab', 0), ('.\\logs', '', 0), ('.', 'flat.txt', 0),
            (harness.winpath(self.tmp / 'beside'), 'guide.txt', 0)]))


if __name__ == '__main__':
    harness.main()
