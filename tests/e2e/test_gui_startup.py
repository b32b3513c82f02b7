"""What a setup program does before it reads its package, met with real
programs: the same setup started several times at one moment."""
import re
import shutil

import harness
import install_kit as kit

WAIT = 60  # seconds a start-together round may take


def start_together(programs, window_class='RozeRoClass'):
    """Starts the programs at one moment; for each, (showed a window of
    window_class, exit code or None when it still ran and was ended)."""
    r = harness.wine([kit.helper('start-together.exe'), str(WAIT), window_class, *map(harness.winpath, programs)],
                     timeout=WAIT + 60)
    lines = re.findall(r'^program (\d+): (window|no-window), (?:exit (-?\d+)|running)', r.stdout, re.M)
    if r.returncode != 0 or len(lines) != len(programs):
        raise AssertionError(f'start-together failed ({r.returncode}):\n{r.stdout}{r.stderr}')
    return [(shown == 'window', int(code) if code else None) for _, shown, code in lines]


class SingleInstance(harness.TestCase):
    """One setup file runs once at a time, however close together it is
    started; the others end at once with exit code 0."""

    def wizard_setup(self, name='setup.exe'):
        text = (f'product = "setupkit e2e once"\nsource = "files"\nscreens = ["welcome", "directory", "installing", "finish"]\n'
                f'install_dir = {kit.toml_text(harness.winpath(self.tmp / "target"))}\n')
        return kit.build(self.tmp, text, {'a.txt': b'a\n'}, name)

    def test_starts_at_one_moment_show_one_wizard(self):
        exe = self.wizard_setup()
        for round in range(20):
            with self.subTest(round=round):
                results = start_together([exe, exe])
                self.assertEqual(sorted(results), [(False, 0), (True, None)], results)

    def test_silent_starts_at_one_moment_install_once(self):
        """The file to install is held open, so an installation ends in the
        question to restart Windows and stays there: a twin that gave way
        while it ran has ended with 0, one that installed as well asks too."""
        product = 'setupkit e2e once silent'
        self.addCleanup(kit.forget_product, product)
        self.addCleanup(kit.drop_pending_renames, self.tmp)
        target = self.tmp / 'target'
        kit.write_tree(target, {'held.dll': b'old\n'})
        exe = kit.build(self.tmp, kit.manifest(product, target, 'silent_restart_prompt = true\n'),
                        {'held.dll': b'new\n'})
        with kit.held_open(target / 'held.dll'):
            for round in range(10):
                with self.subTest(round=round):
                    results = start_together([exe] * 3, '#32770')
                    self.assertEqual(sorted(results, key=str), [(False, 0), (False, 0), (True, None)], results)
                kit.drop_pending_renames(self.tmp)
                for temp in kit.temp_files(target):
                    temp.unlink()

    def test_a_copy_elsewhere_runs_alongside(self):
        exe = self.wizard_setup()
        (self.tmp / 'other').mkdir()
        twin = shutil.copy(exe, self.tmp / 'other' / exe.name)
        for round in range(3):
            with self.subTest(round=round):
                self.assertEqual(start_together([exe, twin]), [(True, None), (True, None)])


if __name__ == '__main__':
    harness.main()
