"""The rules for targets that exist already, met with real files: newer
versions, install-only-if-absent, write-protected targets, and targets held
open by another Windows process."""
import os
import stat

import harness
import install_kit as kit


def read_only(path):
    return not os.stat(path).st_mode & stat.S_IWUSR


class Overwrite(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.target = self.tmp / 'target'
        self.target.mkdir()
        self.addCleanup(kit.drop_pending_renames, self.tmp)

    def install(self, files, existing, extra='', uninstaller=None):
        """Puts `existing` into the install folder, builds a setup of
        `files` and runs it; returns its exit code."""
        kit.write_tree(self.target, existing)
        kit.write_tree(self.tmp / 'files', files)
        text = kit.manifest(self.product, self.target, extra, uninstaller=uninstaller)
        return harness.run_setup(kit.build(self.tmp, text))

    def file_table(self, path, **settings):
        lines = [f'[[file]]', f'path = {kit.toml_text(path)}']
        lines += [f'{k} = {"true" if v is True else kit.toml_text(v)}' for k, v in settings.items()]
        return '\n'.join(lines) + '\n'

    def test_versions_decide_in_a_silent_installation(self):
        self.product = 'setupkit e2e versions'
        self.addCleanup(kit.forget_product, self.product)
        v = kit.pe_with_version
        new = {'newer.dll': v((1, 0, 0, 0)), 'older.dll': v((1, 0, 0, 0)), 'equal.dll': v((1, 2, 0, 0)),
               'noversion.dll': v((1, 0, 0, 0)), 'language.dll': v((1, 0, 0, 0), 0x0409)}
        old = {'newer.dll': v((2, 0, 0, 0)), 'older.dll': v((0, 9, 0, 0)), 'equal.dll': v((1, 2, 0, 0), padding=b'old'),
               'noversion.dll': b'no version resource', 'language.dll': v((1, 0, 0, 0), 0x0407, b'old')}
        extra = ''.join(self.file_table(n, check_version=True) for n in new if n != 'language.dll')
        extra += self.file_table('language.dll', check_language=True)
        program = kit.helper('uninst.exe')
        self.assertEqual(self.install(new, old, extra, uninstaller=program), 0)
        # Only the newer existing file stays; another language is no question
        # without a window.
        for name in new:
            with self.subTest(name=name):
                expected = old[name] if name == 'newer.dll' else new[name]
                self.assertEqual((self.target / name).read_bytes(), expected)
        # The kept file is still the product's: the log names it.
        names = sorted(r[1] for r in kit.read_log(self.target / 'uninst.exe', program.read_bytes())[0][1])
        self.assertEqual(names, sorted(new))

    def test_only_if_absent_keeps_what_is_there(self):
        self.product = 'setupkit e2e absent'
        files = {'settings.ini': b'[new]\n', 'fresh.ini': b'[fresh]\n'}
        extra = self.file_table('settings.ini', only_if_absent=True) + self.file_table('fresh.ini', only_if_absent=True)
        self.assertEqual(self.install(files, {'settings.ini': b'[mine]\n'}, extra), 0)
        self.assertEqual((self.target / 'settings.ini').read_bytes(), b'[mine]\n')
        self.assertEqual((self.target / 'fresh.ini').read_bytes(), b'[fresh]\n')

    def test_write_protected_targets(self):
        self.product = 'setupkit e2e read-only'
        files = {'was-protected.txt': b'new 1\n', 'asks.txt': b'new 2\n', 'fresh.txt': b'new 3\n'}
        kit.write_tree(self.target, {'was-protected.txt': b'old 1\n', 'asks.txt': b'old 2\n'})
        os.chmod(self.target / 'was-protected.txt', 0o444)
        extra = self.file_table('asks.txt', read_only=True) + self.file_table('fresh.txt', read_only=True)
        self.assertEqual(self.install(files, {}, extra), 0)
        for name, data in files.items():
            with self.subTest(name=name):
                self.assertEqual((self.target / name).read_bytes(), data)
                self.assertTrue(read_only(self.target / name))
        self.assertEqual(kit.temp_files(self.target), [])

    def test_targets_held_open(self):
        """Held sharing read, a target is in use; held sharing read and
        write too, the in-use test passes but the target still cannot be
        deleted. Either way an identical file is left alone and a different
        one replaces it at the next restart. Held without any sharing, the
        target cannot even be read, so it cannot be known identical."""
        self.product = 'setupkit e2e in use'
        cases = [('r', True, False), ('r', False, True), ('rw', True, False), ('rw', False, True),
                 ('', True, True), ('', False, True)]
        for share, same, deferred in cases:
            with self.subTest(share=share, identical=same):
                name = f'lib-{share or "none"}-{"same" if same else "other"}.dll'
                old, new = b'old contents', b'old contents' if same else b'new contents'
                kit.write_tree(self.target, {name: old})
                try:
                    with kit.held_open(self.target / name, share):
                        code = self.install({name: new}, {})
                    self.assertEqual((self.target / name).read_bytes(), old)
                    moves, temps = kit.pending_renames_below(self.tmp), kit.temp_files(self.target)
                    if deferred:
                        self.assertEqual(code, -2)
                        self.assertEqual([t.read_bytes() for t in temps], [new])
                        self.assertEqual(moves, [(harness.winpath(temps[0]), harness.winpath(self.target / name))])
                    else:
                        self.assertEqual(code, 0)
                        self.assertEqual((moves, temps), ([], []))
                finally:
                    kit.drop_pending_renames(self.tmp)
                    for t in kit.temp_files(self.target):
                        t.unlink()
                    (self.tmp / 'files' / name).unlink()

    def test_a_running_program_is_renamed_aside_or_replaced_at_restart(self):
        self.product = 'setupkit e2e running'
        new = kit.pe_with_version((3, 0, 0, 0))
        for policy in ('rename', 'restart'):
            with self.subTest(in_use=policy):
                name = f'tool-{policy}.exe'
                program = self.target / name
                with kit.running_program(program):
                    old = program.read_bytes()
                    code = self.install({name: new}, {}, self.file_table(name, in_use=policy))
                self.addCleanup(kit.drop_pending_renames, self.tmp)
                moves = kit.pending_renames_below(self.tmp)
                if policy == 'rename':
                    # The new program is in place at once; the old one moved
                    # aside and goes at the next restart.
                    aside = self.target / f'tool-{policy}_000.exe'
                    self.assertEqual(code, 0)
                    self.assertEqual(program.read_bytes(), new)
                    self.assertEqual(aside.read_bytes(), old)
                    self.assertEqual(moves, [(harness.winpath(aside), '')])
                else:
                    self.assertEqual(code, -2)
                    self.assertEqual(program.read_bytes(), old)
                    [temp] = kit.temp_files(self.target)
                    self.assertEqual(moves, [(harness.winpath(temp), harness.winpath(program))])
                kit.drop_pending_renames(self.tmp)
                (self.tmp / 'files' / name).unlink()


if __name__ == '__main__':
    harness.main()
