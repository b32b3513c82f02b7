"""Temporary files that an installation stopped in the middle of a file
left beside its targets (name.$$A, name.$$B...): the next installation
that places a target deletes the ones of that target, except one that
another Windows process holds open."""
import harness
import install_kit as kit


class Leftovers(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.target = self.tmp / 'target'
        self.target.mkdir()
        self.addCleanup(kit.drop_pending_renames, self.tmp)

    def test_leftovers_go_with_their_target_placed_and_a_held_one_stays(self):
        files = {'new.dll': b'new 1\n', 'replaced.dll': b'new 2\n', 'held.dll': b'new 3\n', 'other.txt': b'new 4\n'}
        stale = b'half of an earlier file'
        kit.write_tree(self.target, {'replaced.dll': b'old 2\n', 'new.$$A': stale, 'new.$$B': stale,
                                     'replaced.$$A': stale, 'held.$$A': stale, 'held.$$B': stale})
        exe = kit.build(self.tmp, kit.manifest('setupkit e2e leftovers', self.target), files)
        with kit.held_open(self.target / 'held.$$A'):
            self.assertEqual(harness.run_setup(exe), 0)
        for name, data in files.items():
            with self.subTest(name=name):
                self.assertEqual((self.target / name).read_bytes(), data)
        self.assertEqual(kit.temp_files(self.target), [self.target / 'held.$$A'])
        self.assertEqual((self.target / 'held.$$A').read_bytes(), stale)
        self.assertEqual(kit.pending_renames_below(self.tmp), [])


if __name__ == '__main__':
    harness.main()
