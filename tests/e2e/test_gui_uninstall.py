"""setupkit's uninstaller through its window, started as Add or Remove
Programs starts it (no arguments): the question in the installation's
texts, the summary, and a prefix as before; No removes nothing; a damaged
log says so; a file that must not be in use is asked for, and what stays
is named in the summary. Its boxes come from the temporary copy, so the
exit-code helper follows the programs the uninstaller starts."""
import harness
import install_kit as kit
from test_uninstall import PRODUCT, ProductCase, listing, uninstall

FOLLOW = {'SETUPKIT_FOLLOW_CHILDREN': '1'}
IDRETRY = 4


class UninstallWindow(ProductCase):
    def run_window(self, answers, boxes):
        code = uninstall(self.uninstaller, [], answers=answers, boxes=boxes, env=FOLLOW)
        kit.wait_for_uninstaller_copies()
        return code

    def test_asks_removes_and_sums_up(self):
        kit.drop_empty_user_uninstall_key()
        before = kit.prefix_snapshot()
        self.install('[messages.uninstall]\nconfirm = "Take setupkit e2e uninstall away for good?"\n')
        boxes = []
        self.assertEqual(self.run_window([harness.IDYES, harness.IDOK], boxes), 0)
        self.assertEqual(boxes, [f'{PRODUCT} Uninstall | Take {PRODUCT} away for good?',
                                 f'{PRODUCT} Uninstall | {PRODUCT} was removed from your computer.'])
        self.assertFalse(self.target.exists())
        self.assertEqual(kit.snapshot_changes(before, kit.prefix_snapshot()), [])

    def test_no_removes_nothing(self):
        self.install()
        before = listing(self.target)
        boxes = []
        self.assertEqual(self.run_window([harness.IDNO], boxes), 1)
        self.assertEqual(len(boxes), 1)
        self.assertEqual(listing(self.target), before)
        self.assertIsNotNone(kit.uninstall_entry(PRODUCT))

    def test_a_damaged_log_says_so(self):
        self.install()
        program = kit.uninstaller_program()
        self.uninstaller.write_bytes(self.uninstaller.read_bytes()[:len(program) + 30])
        before = listing(self.target)
        boxes = []
        self.assertEqual(self.run_window([harness.IDOK], boxes), 2)
        self.assertEqual(boxes, ['Uninstall | The uninstall information is damaged or missing. Nothing was removed.'])
        self.assertEqual(listing(self.target), before)

    def test_a_file_that_must_not_be_in_use_is_asked_for(self):
        self.install('[[file]]\npath = "app.exe"\nin_use = "forbidden"\n')
        app = self.target / 'app.exe'
        (self.target / 'docs' / 'mine.txt').write_bytes(b'my own notes')
        boxes = []
        with kit.held_open(app):
            # Retry while it is still held, then leave it to the restart.
            self.assertEqual(self.run_window([harness.IDYES, IDRETRY, harness.IDCANCEL, harness.IDOK], boxes), 3)
        self.assertEqual(len(boxes), 4, boxes)
        in_use = f'{PRODUCT} Uninstall | This file is in use:\\n{harness.winpath(app)}\\n\\nClose the program'
        self.assertTrue(boxes[1].startswith(in_use), boxes[1])
        self.assertEqual(boxes[2], boxes[1])
        self.assertEqual(boxes[3], f'{PRODUCT} Uninstall | {PRODUCT} was removed from your computer.\\n\\n'
                                   'Some files are in use. They will be removed when Windows restarts.\\n\\n'
                                   'These folders hold files that were not installed, and stay:\\n'
                                   f'{harness.winpath(self.target / "docs")}')
        self.assertEqual(listing(self.target), ['app.exe', 'docs', 'docs/mine.txt'])
        self.assertEqual(kit.pending_renames_below(self.tmp), [(harness.winpath(app), '')])


if __name__ == '__main__':
    harness.main()
