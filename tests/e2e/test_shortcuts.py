"""Shortcuts from a manifest's [[shortcut]] tables, installed silently: the
links land in the user's and the all-users folders, carry their settings,
and the uninstall log lists the ones it must remove."""
import shutil
import struct
from pathlib import Path

import harness
import install_kit as kit

SHELL_FOLDERS = r'Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
NAME = 'setupkit e2e shortcut'  # every link and folder the test makes carries it


def shell_folder(root, value):
    """A special folder as Windows names it, from the registry."""
    path = harness.reg_query(rf'{root}\{SHELL_FOLDERS}', value)
    if not path:
        raise AssertionError(f'no shell folder {value} under {root}')
    return path


def read_link(path):
    """What a .lnk file holds, read from its bytes: the show command and
    icon index of its header, the target of its link info and the texts
    that follow (folder, arguments, icon)."""
    b = Path(path).read_bytes()
    flags, = struct.unpack_from('<I', b, 0x14)
    icon_index, show = struct.unpack_from('<iI', b, 0x38)
    link = {'show': show, 'icon_index': icon_index, 'target': None}
    at = 0x4C
    if flags & 0x1:  # item list
        at += 2 + struct.unpack_from('<H', b, at)[0]
    if flags & 0x2:  # link info
        size, _, info_flags, _, base = struct.unpack_from('<5I', b, at)
        if info_flags & 1:
            link['target'] = b[at + base:b.index(b'\0', at + base)].decode('cp1252')
        at += size
    for bit, key in ((0x4, 'name'), (0x8, 'relative'), (0x10, 'folder'), (0x20, 'arguments'), (0x40, 'icon')):
        if flags & bit:
            n, = struct.unpack_from('<H', b, at)
            wide = flags & 0x80
            text = b[at + 2:at + 2 + n * (2 if wide else 1)].decode('utf-16-le' if wide else 'cp1252')
            link[key] = text.rstrip('\0')  # Wine counts the terminator too
            at += 2 + n * (2 if wide else 1)
    return link


class Shortcuts(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.program = kit.helper('uninst.exe').read_bytes()
        self.programs = shell_folder('HKCU', 'Programs')
        self.desktop = shell_folder('HKCU', 'Desktop')
        self.common_quick_launch = shell_folder('HKLM', 'Common AppData') + r'\Microsoft\Internet Explorer\Quick Launch'
        for folder in (self.programs, self.desktop, self.common_quick_launch):
            self.addCleanup(self.remove_links, folder)

    def remove_links(self, folder):
        host = harness.hostpath(folder)
        for p in host.glob(NAME + '*') if host.is_dir() else ():
            shutil.rmtree(p) if p.is_dir() else p.unlink()

    def test_links_land_in_their_folders_and_the_log_lists_them(self):
        files = {'hello.exe': b'MZ hello', 'bin/tool.exe': b'MZ tool', 'old.exe': b'MZ old', 'kept.exe': b'MZ kept'}
        group = f'{NAME} group'
        extra = f'''
[[file]]
path = "old.exe"
os = ["win95"]
[[file]]
path = "kept.exe"
no_uninstall = true

[[shortcut]]
target = "hello.exe"
name = "{NAME} Hello"
folder = ["#Start Menu#\\\\Programs\\\\{group}", "{group}\\\\Sub", ""]
arguments = "/open \\"#InstallDir#\\\\readme.txt\\""
icon = "res/hello.ico"
icon_index = 1
show = "minimized"
[[shortcut]]
target = "hello.exe"
desktop = true
name = "{NAME} Hello"
show = "maximized"
[[shortcut]]
target = "bin/tool.exe"
name = "{NAME} Tool"
folder = "#QuickLaunch#"
all_users = true
[[shortcut]]
target = "old.exe"
name = "{NAME} Old"
[[shortcut]]
target = "kept.exe"
desktop = true
name = "{NAME} Kept"
'''
        product = 'setupkit e2e shortcuts'
        target = self.tmp / 'Program Files' / product
        self.addCleanup(kit.forget_product, product)
        kit.write_tree(self.tmp / 'files', files)
        text = kit.manifest(product, target, extra, uninstaller=kit.helper('uninst.exe'))
        self.assertEqual(harness.run_setup(kit.build(self.tmp, text)), 0)

        install = harness.winpath(target)
        hello = f'{NAME} Hello.lnk'
        # In the order of the file list, which is sorted.
        want = [
            (0, self.common_quick_launch, '', f'{NAME} Tool.lnk'),
            (1, rf'{self.programs}\{group}', '', hello),
            (1, rf'{self.programs}\{group}\Sub', '', hello),
            (0, self.programs, '', hello),
            (0, self.desktop, '', hello),
        ]
        blocks = kit.read_log(target / 'uninst.exe', self.program)
        self.assertEqual([b[0] for b in blocks], [kit.LOG_FILES, kit.LOG_SHORTCUTS, kit.LOG_OPTIONS, kit.LOG_KEYS, kit.LOG_TEXTS])
        self.assertEqual(blocks[1][1], want)

        for _, folder, _, name in want:
            self.assertTrue(harness.hostpath(rf'{folder}\{name}').is_file(), rf'{folder}\{name}')
        for _, folder, _, _ in want[1:4]:
            link = read_link(harness.hostpath(rf'{folder}\{hello}'))
            self.assertEqual(link['target'].lower(), rf'{install}\hello.exe'.lower())
            self.assertEqual(link['folder'].lower(), install.lower())
            self.assertEqual(link['arguments'], rf'/open "{install}\readme.txt"')
            self.assertEqual(link['icon'].lower(), rf'{install}\res\hello.ico'.lower())
            self.assertEqual((link['icon_index'], link['show']), (1, 7))  # SW_SHOWMINNOACTIVE
        link = read_link(harness.hostpath(rf'{self.desktop}\{hello}'))
        self.assertEqual(link['show'], 3)  # SW_SHOWMAXIMIZED
        self.assertNotIn('arguments', link)
        self.assertNotIn('icon', link)
        tool = read_link(harness.hostpath(rf'{self.common_quick_launch}\{NAME} Tool.lnk'))
        self.assertEqual(tool['target'].lower(), rf'{install}\bin\tool.exe'.lower())
        self.assertEqual(tool['folder'].lower(), rf'{install}\bin'.lower())
        self.assertEqual(tool['show'], 1)

        # Made, but left to the user by the uninstaller.
        self.assertTrue(harness.hostpath(rf'{self.desktop}\{NAME} Kept.lnk').is_file())
        # An entry for another system gets no shortcut.
        self.assertFalse(harness.hostpath(rf'{self.programs}\{NAME} Old.lnk').exists())

    def test_a_setup_without_uninstaller_makes_its_shortcuts_too(self):
        kit.write_tree(self.tmp / 'files', {'hello.exe': b'MZ hello'})
        extra = f'[[shortcut]]\ntarget = "hello.exe"\nname = "{NAME} Plain"\n'
        target = self.tmp / 'Program Files' / 'plain'
        self.assertEqual(harness.run_setup(kit.build(self.tmp, kit.manifest('setupkit e2e plain', target, extra))), 0)
        link = read_link(harness.hostpath(rf'{self.programs}\{NAME} Plain.lnk'))
        self.assertEqual(link['target'].lower(), harness.winpath(target / 'hello.exe').lower())


if __name__ == '__main__':
    harness.main()
