"""What a setup program does before it reads its package, met with real
programs: the same setup started several times at one moment, and libraries
planted beside it under the names of system libraries."""
import os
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


# Names of libraries that are no KnownDLLs: Windows looks for them beside the
# program first unless the program keeps it from doing so. comctl32 comes
# through the manifest's binding to version 6.
PLANTED = ['version', 'uxtheme', 'dwmapi', 'cryptbase', 'riched20', 'riched32', 'msimg32', 'userenv', 'propsys',
           'profapi', 'wininet', 'oleaut32', 'comctl32']
# What Wine's own libraries load from beside the program where Windows'
# load nothing: Wine's user32 imports version.dll (Windows' user32 is a
# KnownDLL and imports none that is not), and Wine resolves the delay-loaded
# imports of its uxtheme (msimg32) along the search path of the process's
# start, past SetDefaultDllDirectories. The program's own imports
# ("imported") and every other load by name ("run") count.
WINE_ONLY = {('version.dll', 'start'), ('msimg32.dll', 'run')}


class PlantedLibraries(harness.TestCase):
    """A library beside the setup (in a downloads folder anyone's download
    lands in) is never loaded in place of the system's."""

    def plant(self, folder):
        planted = kit.helper('planted.dll')
        for name in PLANTED:
            shutil.copy(planted, folder / f'{name}.dll')
        return {'WINEDLLOVERRIDES': os.environ.get('WINEDLLOVERRIDES', '') + ';' + ','.join(PLANTED) + '=n,b'}

    def loads(self, folder):
        """(library, how it was loaded) for every load of a planted library."""
        found = set()
        for marker in folder.glob('*.dll.loaded'):
            for line in marker.read_text().splitlines():
                found.add((marker.name[:-len('.loaded')], line.rsplit(' ', 1)[-1]))
        return found

    def test_a_silent_installation_with_version_checks(self):
        target = self.tmp / 'target'
        v = kit.pe_with_version
        kit.write_tree(target, {'newer.dll': v((2, 0, 0, 0)), 'older.dll': v((0, 9, 0, 0))})
        files = {'newer.dll': v((1, 0, 0, 0)), 'older.dll': v((1, 0, 0, 0))}
        extra = ''.join(f'[[file]]\npath = "{n}"\ncheck_version = true\n' for n in files)
        exe = kit.build(self.tmp, kit.manifest('setupkit e2e planted', target, extra), files)
        self.addCleanup(kit.forget_product, 'setupkit e2e planted')
        env = self.plant(self.tmp)
        with self.subTest('exit code'):  # a planted library may make it fail
            self.assertEqual(harness.run_setup(exe, env=env, timeout=60), 0)
        self.assertEqual(self.loads(self.tmp) - WINE_ONLY, set())
        # The versions were read, with the system's library.
        self.assertEqual((target / 'newer.dll').read_bytes(), v((2, 0, 0, 0)))
        self.assertEqual((target / 'older.dll').read_bytes(), files['older.dll'])

    def test_the_wizard_and_its_folder_browser(self):
        target = self.tmp / 'target'
        target.mkdir()
        text = (f'product = "setupkit e2e planted wizard"\nsource = "files"\n'
                f'screens = ["welcome", "directory", "installing", "finish"]\n'
                f'install_dir = {kit.toml_text(harness.winpath(target))}\n')
        exe = kit.build(self.tmp, text, {'a.txt': b'a\n'})
        self.addCleanup(kit.forget_product, 'setupkit e2e planted wizard')
        env = self.plant(self.tmp)
        env['SETUPKIT_WALK_SETUP'] = harness.winpath(exe)
        r = harness.wine([kit.helper('walk-wizard.exe')], env=env, timeout=180)
        self.assertIn('[  PASSED  ] 1 test', r.stdout, r.stdout + r.stderr)
        self.assertEqual(self.loads(self.tmp) - WINE_ONLY, set())
        folder = harness.hostpath(re.search(r'^folder: (.*?)\r?$', r.stdout, re.M).group(1))
        self.assertTrue(folder.is_relative_to(self.tmp), folder)
        self.assertTrue(folder.joinpath('a.txt').exists(), folder)


if __name__ == '__main__':
    harness.main()
