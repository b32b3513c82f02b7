"""The command line of an unattended installation, used as an IT department
does: an interactive setup installed with /Q into the folder of /T, the log
of /L, and /K against the restart question a silent package asks."""
import re

import harness
import install_kit as kit
from harness import RawArg


def wizard_manifest(product, install_dir, extra=''):
    """A manifest with the default wizard, installing 'files'."""
    return (f'product = {kit.toml_text(product)}\nsource = "files"\n'
            f'install_dir = {kit.toml_text(harness.winpath(install_dir))}\n{extra}')


def quoted(letter, path):
    """/T or /L with a host path, in quotes."""
    return RawArg(f'/{letter}"{harness.winpath(path)}"')


class QuietInstallation(harness.TestCase):
    def test_an_interactive_setup_installs_into_the_folder_of_t(self):
        product = 'setupkit e2e quiet'
        self.addCleanup(kit.forget_product, product)
        proposed = self.tmp / 'proposed'
        files = {'a.txt': b'a\n', 'sub/b.txt': b'b\n'}
        exe = kit.build(self.tmp, wizard_manifest(product, proposed), files)
        cases = [('a folder with blanks in quotes', self.tmp / 'Program Files' / 'My App',
                  lambda t: quoted('T', t)),
                 ('after =', self.tmp / 'plain', lambda t: RawArg(f'/T={harness.winpath(t)}'))]
        for name, target, option in cases:
            with self.subTest(name):
                self.assertEqual(harness.run_setup(exe, [RawArg('/Q'), option(target)]), 0)
                for rel, data in files.items():
                    self.assertEqual((target / rel).read_bytes(), data, rel)
                self.assertFalse(proposed.exists())


class RunLog(harness.TestCase):
    def test_the_log_lists_what_the_installation_did_run_after_run(self):
        """Placed, skipped (only_if_absent, there already), deferred (held
        open); a second run into a folder that cannot be made adds its error
        behind the first run's lines."""
        product = 'setupkit e2e log'
        self.addCleanup(kit.forget_product, product)
        self.addCleanup(kit.drop_pending_renames, self.tmp)
        target = self.tmp / 'target'
        kit.write_tree(target, {'keep.txt': b'mine\n', 'held.dll': b'old\n'})
        extra = '[[file]]\npath = "keep.txt"\nonly_if_absent = true\n'
        exe = kit.build(self.tmp, wizard_manifest(product, target, extra),
                        {'a.txt': b'a\n', 'held.dll': b'new\n', 'keep.txt': b'theirs\n', 'sub/b.txt': b'b\n'})
        log = self.tmp / 'logs' / 'setup log.txt'
        log.parent.mkdir()
        with kit.held_open(target / 'held.dll'):
            self.assertEqual(harness.run_setup(exe, ['/Q', quoted('L', log)]), -2)
        self.assertEqual((target / 'keep.txt').read_bytes(), b'mine\n')
        w = harness.winpath(target)
        first = [f'setup: {harness.winpath(exe)}', f'folder: {w}', f'placed: {w}\\a.txt',
                 f'deferred to the restart: {w}\\held.dll', f'skipped: {w}\\keep.txt', f'placed: {w}\\sub\\b.txt',
                 'exit code: -2']
        lines = log.read_bytes().decode('cp1252').split('\r\n')
        self.assertEqual(lines[-1], '', 'every line ends with CR LF')
        self.assertRegex(lines[1], r'^ended: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$')
        self.assertEqual(lines[:1] + lines[2:-1], first)

        code = harness.run_setup(exe, ['/Q', RawArg('/T"J:\\no drive\\here"'), quoted('L', log)])
        self.assertEqual(code, 5)
        lines = log.read_bytes().decode('cp1252').split('\r\n')
        self.assertEqual(lines[:1] + lines[2:len(first) + 1], first, 'the first run stays')
        second = lines[len(first) + 1:-1]
        self.assertEqual(second[0], f'setup: {harness.winpath(exe)}')
        self.assertEqual(second[2], 'folder: J:\\no drive\\here')
        self.assertRegex(second[3], r'^error 5: \S')
        self.assertEqual(second[4:], ['exit code: 5'])


class NoRestart(harness.TestCase):
    def test_k_keeps_a_silent_packages_restart_question_away(self):
        """A file held open is replaced at the next restart: the silent
        package asks for the restart (answered No here), /K asks nothing,
        and neither does /Q of an interactive setup that has the same
        question; every run ends normally with -2."""
        product = 'setupkit e2e no restart'
        self.addCleanup(kit.forget_product, product)
        self.addCleanup(kit.drop_pending_renames, self.tmp)
        target = self.tmp / 'target'
        prompt = 'silent_restart_prompt = true\n'
        files = {'held.dll': b'new\n'}
        silent = kit.build(self.tmp / 'silent', kit.manifest(product, target, prompt), files)
        interactive = kit.build(self.tmp / 'interactive', wizard_manifest(product, target, prompt), files)
        cases = [('asked', silent, [], 1), ('/K', silent, ['/K'], 0), ('/Q', interactive, ['/Q'], 0)]
        for name, exe, args, questions in cases:
            with self.subTest(name):
                kit.write_tree(target, {'held.dll': b'old\n'})
                boxes = []
                with kit.held_open(target / 'held.dll'):
                    code = harness.run_setup(exe, args, answers=[harness.IDCANCEL] * questions, boxes=boxes)
                self.assertEqual(code, -2)
                self.assertEqual(len(boxes), questions, boxes)
                self.assertEqual(len(kit.pending_renames_below(self.tmp)), 1)
                kit.drop_pending_renames(self.tmp)
                for temp in kit.temp_files(target):
                    temp.unlink()


if __name__ == '__main__':
    harness.main()
