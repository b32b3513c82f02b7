"""The stub starts and ends under Wine, and the harness reads what it did."""
import shutil

import harness


class Smoke(harness.TestCase):
    def test_stub_without_a_package_fails_to_start(self):
        exe = self.tmp / 'setup-stub.exe'
        shutil.copy(harness.STUB, exe)
        for args in ([], ['/S']):
            with self.subTest(args=args):
                self.assertEqual(harness.run_setup(exe, args), -1)
        # Run directly, wine hands the code on cut to 8 bits.
        r = harness.wine([exe])
        self.assertEqual(harness.signed_exit_code(r.returncode), -1)

    def test_registry_helpers_round_trip(self):
        key = r'HKCU\Software\setupkit-e2e\smoke'
        self.addCleanup(harness.reg_delete, key)
        self.assertIsNone(harness.reg_query(key, 'Name'))
        harness.reg_add(key, 'Name', 'C:\\Program Files\\Hello World')
        harness.reg_add(key, 'Count', 7, 'REG_DWORD')
        self.assertEqual(harness.reg_query(key, 'Name'), 'C:\\Program Files\\Hello World')
        self.assertEqual(harness.reg_query(key, 'Count'), '0x7')
        harness.reg_delete(key, 'Name')
        self.assertIsNone(harness.reg_query(key, 'Name'))


if __name__ == '__main__':
    harness.main()
