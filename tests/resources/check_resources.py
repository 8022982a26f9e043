"""Checks the committed icons, the page logo and the compiled Windows resources.

Each file is parsed here from its bytes, not through the tools that made it, so a
tool that silently writes something else (a bitmap instead of a PNG, another order,
an extra string) fails.

  check_resources.py icons --icons-dir DIR --logo FILE
  check_resources.py windows-res --res FILE --icons-dir DIR
"""

import argparse
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_RGB, PNG_RGBA = 2, 6

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033
# The id Windows asks for when it wants an application's icon.
APPLICATION_ICON_ID = 32512
# Window icon first; Windows picks the other sizes from the group by itself.
ICO_SIZES = [32, 16, 24, 48, 64, 256]

ARGS = None


def png_header(data):
    """(width, height, bit depth, colour type, interlace) from a PNG's IHDR chunk."""
    if data[:8] != PNG_SIGNATURE:
        raise AssertionError("not a PNG")
    length, kind = struct.unpack(">I4s", data[8:16])
    body = data[16:16 + length]
    if kind != b"IHDR" or length != 13:
        raise AssertionError("PNG does not start with IHDR")
    (crc,) = struct.unpack(">I", data[16 + length:20 + length])
    if zlib.crc32(kind + body) != crc:
        raise AssertionError("IHDR checksum is wrong")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
    return width, height, depth, colour, interlace


def ico_images(data):
    """[(directory entry fields, image bytes)] of a .ico file."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if (reserved, kind) != (0, 1):
        raise AssertionError("not an icon file")
    images = []
    for i in range(count):
        width, height, colours, _, planes, bpp, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        images.append(((width, height, colours, planes, bpp, size), data[offset:offset + size]))
    return images


def read_resources(data):
    """[(type, name, language, data)] of a .res file: a run of resource headers,
    each followed by its data, both padded to four bytes."""

    def ident(pos):
        (first,) = struct.unpack_from("<H", data, pos)
        if first == 0xFFFF:
            return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
        end = pos
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[pos:end].decode("utf-16-le"), end + 2

    resources, pos = [], 0
    while pos < len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        kind, at = ident(pos + 8)
        name, at = ident(at)
        at = (at + 3) & ~3
        _, _, language = struct.unpack_from("<IHH", data, at)
        body = data[pos + header_size:pos + header_size + size]
        if len(body) != size:
            raise AssertionError("resource data runs past the end of the file")
        # The file opens with an empty entry that only marks it as 32-bit.
        if (size, kind, name) != (0, 0, 0):
            resources.append((kind, name, language, body))
        pos = (pos + header_size + size + 3) & ~3
    return resources


def version_node(data, pos=0):
    """One node of a version record: (key, value, children). Text values are
    decoded; binary ones stay bytes. Offsets align to four bytes from the start."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if is_text else value_length
    value = data[at:at + value_size]
    if is_text:
        value = value.decode("utf-16-le").split("\0")[0]
    at = (at + value_size + 3) & ~3
    children = []
    while at < end:
        child = version_node(data, at)
        children.append(child[:3])
        at = (child[3] + 3) & ~3
    return key, value, children, end


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class Icons(unittest.TestCase):
    def test_png_icons(self):
        cases = [  # file, side, colour type
            ("32x32.png", 32, PNG_RGBA),
            ("48x48.png", 48, PNG_RGBA),
            ("128x128.png", 128, PNG_RGBA),
            ("128x128@2x.png", 256, PNG_RGBA),
            ("256x256.png", 256, PNG_RGBA),
        ]
        for name, side, colour in cases:
            with self.subTest(name):
                self.assertEqual(png_header(read_file(f"{ARGS.icons_dir}/{name}")),
                                 (side, side, 8, colour, 0))

    def test_logo_is_opaque_rgb(self):
        self.assertEqual(png_header(read_file(ARGS.logo)), (256, 256, 8, PNG_RGB, 0))

    def test_ico_holds_png_rgba_images_in_order(self):
        images = ico_images(read_file(f"{ARGS.icons_dir}/icon.ico"))
        self.assertEqual([png_header(image)[0] for _, image in images], ICO_SIZES)
        for (width, height, colours, planes, bpp, _), image in images:
            side = width or 256  # the directory writes 256 as 0
            with self.subTest(side):
                self.assertEqual((width, height, colours, planes, bpp),
                                 (side % 256, side % 256, 0, 1, 32))
                self.assertEqual(png_header(image), (side, side, 8, PNG_RGBA, 0))

    def test_icns_elements_fill_the_file(self):
        data = read_file(f"{ARGS.icons_dir}/icon.icns")
        magic, total = struct.unpack(">4sI", data[:8])
        self.assertEqual((magic, total), (b"icns", len(data)))
        kinds, pos = [], 8
        while pos < len(data):
            kind, length = struct.unpack(">4sI", data[pos:pos + 8])
            self.assertGreater(length, 8)
            kinds.append(kind.decode("ascii"))
            pos += length
        self.assertEqual(pos, len(data))
        # 16, 32, 48 and 128 px with their masks, 256 and 512 px.
        self.assertEqual(set(kinds), {"is32", "s8mk", "il32", "l8mk", "ih32", "h8mk",
                                      "it32", "t8mk", "ic08", "ic09"})

    def test_master_is_a_square_scalable_image(self):
        root = ET.fromstring(read_file(f"{ARGS.icons_dir}/master.svg"))
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, width, height = root.get("viewBox").split()
        self.assertEqual(width, height)
        self.assertFalse([e for e in root.iter() if e.tag.endswith("}text")],
                         "the mark must not depend on installed fonts")


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = read_resources(read_file(ARGS.res))

    def only(self, kind, name):
        found = [r for r in self.resources if r[0] == kind and r[1] == name]
        self.assertEqual(len(found), 1, f"resource type {kind} id {name}")
        self.assertEqual(found[0][2], LANG_EN_US)
        return found[0][3]

    def test_icon_group_is_the_icon_file(self):
        group = self.only(RT_GROUP_ICON, APPLICATION_ICON_ID)
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, len(ICO_SIZES)))
        ico = ico_images(read_file(f"{ARGS.icons_dir}/icon.ico"))
        for i, (entry, image) in enumerate(ico):
            width, height, colours, _, planes, bpp, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            with self.subTest(ICO_SIZES[i]):
                self.assertEqual((width, height, colours, planes, bpp, size), entry)
                self.assertEqual(bpp, 32)
                self.assertEqual(self.only(RT_ICON, icon_id), image)

    def test_version_record(self):
        key, fixed, children, _ = version_node(self.only(RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        fields = struct.unpack("<13I", fixed)
        self.assertEqual(fields[0], 0xFEEF04BD)
        self.assertEqual(fields[2:11], (
            0x00000001, 0x00000000,  # file version 0.1.0.0
            0x00000001, 0x00000000,  # product version 0.1.0.0
            0x3F, 0,                 # flag mask, no flags
            0x40004,                 # Windows NT, 32-bit API
            1, 0,                    # application, no subtype
        ))
        self.assertEqual([c[0] for c in children], ["StringFileInfo", "VarFileInfo"])
        (tables, translations) = (children[0][2], children[1][2])
        self.assertEqual([t[0] for t in tables], ["000004b0"])
        self.assertEqual({k: v for k, v, _ in tables[0][2]}, {
            "CompanyName": "lumora",
            "FileDescription": "LUMORA",
            "FileVersion": "0.1.0",
            "ProductName": "LUMORA",
            "ProductVersion": "0.1.0",
        })
        self.assertEqual(len(tables[0][2]), 5)
        self.assertEqual([(k, v) for k, v, _ in translations],
                         [("Translation", struct.pack("<HH", 0x0000, 0x04B0))])

    def test_manifest_asks_for_common_controls_only(self):
        root = ET.fromstring(self.only(RT_MANIFEST, 1))
        local = lambda element: element.tag.rsplit("}", 1)[-1]
        identities = [e for e in root.iter() if local(e) == "assemblyIdentity"]
        self.assertEqual([i.attrib for i in identities], [{
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        }])
        self.assertEqual([local(e) for e in root.iter()],
                         ["assembly", "dependency", "dependentAssembly", "assemblyIdentity"],
                         "no execution level, DPI awareness or compatibility entries")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=["icons", "windows-res"])
    parser.add_argument("--icons-dir", required=True)
    parser.add_argument("--logo")
    parser.add_argument("--res")
    ARGS = parser.parse_args()
    suite = Icons if ARGS.suite == "icons" else WindowsResources
    tests = unittest.defaultTestLoader.loadTestsFromTestCase(suite)
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
