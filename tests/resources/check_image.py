#!/usr/bin/python3
"""Checks what a Windows executable carries besides its code: the image
header, the resource directory, the program icon, the manifest and the
version block, and that the procedures the host looks up by name are not
imported. Also checks the committed icon files on their own.

  check_image.py EXE RESOURCES_DIR            zentavo.exe as shipped
  check_image.py EXE RESOURCES_DIR --no-icon  a build without the icon group
  check_image.py EXE RESOURCES_DIR --stripped the image that ships, which
                                              must also carry no symbols
  check_image.py --icon-files RESOURCES_DIR   zentavo.ico and the PNGs

For an executable, --version X.Y.Z first gives the project's version, which
the version block's fixed part must carry (0.0.0 when not given).

Needs Debian's python3-pefile. Prints every failed check; exits 1 if any.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZES = (256, 64, 48, 32, 16)
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
NEUTRAL, EN_US = 0, 1033

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def expect_equal(actual, expected, what):
    return check(actual == expected, "%s: got %r, want %r" % (what, actual, expected))


# --- PNG images -----------------------------------------------------------

def png_chunks(data, what):
    if not check(data.startswith(b"\x89PNG\r\n\x1a\n"), what + ": not a PNG image"):
        return []
    kinds, pos = [], 8
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "%s: bad CRC in %r" % (what, kind))
        kinds.append((kind.decode("latin-1"), body))
        pos += 12 + length
    expect_equal(pos, len(data), what + ": bytes after the last chunk")
    return kinds


def check_png(data, size, what):
    chunks = png_chunks(data, what)
    expect_equal([k for k, _ in chunks], ["IHDR", "IDAT", "IEND"], what + " chunks")
    if chunks and chunks[0][0] == "IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
        expect_equal((width, height), (size, size), what + " size")
        expect_equal((depth, colour, interlace), (8, 6, 0),
                     what + " (bit depth, colour type, interlace)")
        idat = b"".join(body for kind, body in chunks if kind == "IDAT")
        try:
            raw = zlib.decompress(idat)
            expect_equal(len(raw), size * (1 + 4 * size), what + " pixel bytes")
        except zlib.error as e:
            check(False, "%s: image data does not inflate: %s" % (what, e))


def committed_png(resources, size):
    with open(os.path.join(resources, "zentavo-%d.png" % size), "rb") as f:
        return f.read()


def check_icon_entries(entries, images, resources, what):
    """entries: (width, height, colours, reserved, planes, bpp, bytes, id or
    offset) in directory order; images: the bytes each entry points at."""
    expect_equal(len(entries), len(SIZES), what + " entry count")
    for index, (size, entry, image) in enumerate(zip(SIZES, entries, images), start=1):
        name = "%s entry %d (%d px)" % (what, index, size)
        side = 0 if size == 256 else size
        width, height, colours, reserved, planes, bpp, length = entry[:7]
        expect_equal((width, height), (side, side), name + " width and height bytes")
        expect_equal((colours, reserved, planes, bpp), (0, 0, 1, 32),
                     name + " (colours, reserved, planes, bits per pixel)")
        expect_equal(length, len(image), name + " byte count")
        check_png(image, size, name)
        check(image == committed_png(resources, size),
              name + ": differs from resources/zentavo-%d.png" % size)


def check_icon_files(resources):
    with open(os.path.join(resources, "zentavo.ico"), "rb") as f:
        ico = f.read()
    expect_equal(struct.unpack("<HHH", ico[:6]), (0, 1, len(SIZES)), "zentavo.ico header")
    entries, images = [], []
    for i in range(len(SIZES)):
        entry = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        entries.append(entry)
        images.append(ico[entry[7]:entry[7] + entry[6]])
    check_icon_entries(entries, images, resources, "zentavo.ico")
    for size in SIZES:
        check_png(committed_png(resources, size), size, "zentavo-%d.png" % size)


# --- The executable ------------------------------------------------------

def check_header(pe):
    import pefile
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    expect_equal(fh.Machine, 0x8664, "machine (x86-64)")
    expect_equal(oh.Magic, 0x20B, "optional header magic (PE32+)")
    expect_equal(oh.Subsystem, 3, "subsystem (Windows console)")
    expect_equal((oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion), (6, 0),
                 "operating-system version")
    expect_equal((oh.MajorSubsystemVersion, oh.MinorSubsystemVersion), (6, 0),
                 "subsystem version")
    flags = {
        "dynamic base": 0x0040,
        "high-entropy VA": 0x0020,
        "NX compatible": 0x0100,
        "terminal-server aware": 0x8000,
    }
    for name, bit in flags.items():
        check(oh.DllCharacteristics & bit, "DllCharacteristics lacks " + name)
    check(fh.Characteristics & 0x0020, "image is not large-address aware")
    # Address randomisation needs the relocations to be kept.
    check(not fh.Characteristics & 0x0001, "relocations stripped despite dynamic base")
    relocs = oh.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    check(relocs.Size > 0, "no base relocations despite dynamic base")


def resource_table(pe):
    """{(type, id, language): bytes}; names given as strings are kept as
    strings so that they show up as unexpected."""
    table = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return table
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_id = kind.id if kind.name is None else str(kind.name)
        for name in kind.directory.entries:
            res_id = name.id if name.name is None else str(name.name)
            for lang in name.directory.entries:
                data = lang.data.struct
                table[(type_id, res_id, lang.id)] = pe.get_data(data.OffsetToData, data.Size)
    return table


def check_group_icon(table, resources):
    group = table.get((RT_GROUP_ICON, 1, NEUTRAL))
    if not check(group is not None, "no icon group 1"):
        return
    expect_equal(struct.unpack("<HHH", group[:6]), (0, 1, len(SIZES)), "icon group header")
    entries, images = [], []
    for i in range(len(SIZES)):
        entry = struct.unpack("<BBBBHHIH", group[6 + 14 * i:20 + 14 * i])
        entries.append(entry)
        expect_equal(entry[7], i + 1, "icon group entry %d image id" % (i + 1))
        images.append(table.get((RT_ICON, entry[7], NEUTRAL), b""))
    expect_equal(len(group), 6 + 14 * len(SIZES), "icon group size")
    check_icon_entries(entries, images, resources, "icon group")


ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WS2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = [
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
]


def element_text(parent, path):
    found = parent.find(path)
    return None if found is None else (found.text or "").strip()


def check_manifest(data):
    check(data.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'),
          "manifest: XML declaration is not version 1.0, UTF-8, standalone")
    try:
        data.decode("utf-8")
        root = ET.fromstring(data)
    except (UnicodeDecodeError, ET.ParseError) as e:
        check(False, "manifest does not parse: %s" % e)
        return
    expect_equal(root.tag, ASM1 + "assembly", "manifest root")
    expect_equal(root.get("manifestVersion"), "1.0", "manifestVersion")
    expect_equal([child.tag for child in root],
                 [COMPAT + "compatibility", ASM3 + "application", ASM3 + "trustInfo",
                  ASM1 + "dependency"], "manifest parts in order")
    expect_equal([os.get("Id") for os in root.findall(COMPAT + "compatibility/" + COMPAT +
                                                      "application/" + COMPAT + "supportedOS")],
                 SUPPORTED_OS, "supportedOS entries")
    settings = ASM3 + "application/" + ASM3 + "windowsSettings/"
    expect_equal(element_text(root, settings + WS2005 + "dpiAware"), "true", "dpiAware")
    expect_equal(element_text(root, settings + WS2016 + "dpiAwareness"), "permonitorv2,system",
                 "dpiAwareness")
    level = root.find(ASM3 + "trustInfo/" + ASM3 + "security/" + ASM3 + "requestedPrivileges/" +
                      ASM3 + "requestedExecutionLevel")
    check(level is not None, "manifest: no requestedExecutionLevel")
    if level is not None:
        expect_equal(dict(level.attrib), {"level": "asInvoker", "uiAccess": "false"},
                     "requestedExecutionLevel")
    identity = root.find(ASM1 + "dependency/" + ASM1 + "dependentAssembly/" + ASM1 +
                         "assemblyIdentity")
    check(identity is not None, "manifest: no dependent assembly")
    if identity is not None:
        expect_equal(dict(identity.attrib), {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
        }, "common controls assembly")
    check(root.find(ASM1 + "assemblyIdentity") is None,
          "manifest names an assembly identity of the program")


def version_node(data, pos):
    """One node of a version block: (key, value bytes, value type, children,
    end). Nodes are 32-bit aligned; keys are UTF-16, zero-terminated."""
    length, value_length, value_type = struct.unpack("<HHH", data[pos:pos + 6])
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_pos = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_pos:value_pos + value_bytes]
    children, child = [], (value_pos + value_bytes + 3) & ~3
    while child < end:
        node = version_node(data, child)
        children.append(node)
        child = (node[4] + 3) & ~3
    return key, value, value_type, children, end


def fixed_version(version):
    """The (most, least) significant words of a version block's fixed
    version for a version text of one to four numbers."""
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    return (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


def check_version(data, version="0.0.0"):
    key, fixed, _, children, _ = version_node(data, 0)
    expect_equal(key, "VS_VERSION_INFO", "version block key")
    expect_equal(len(fixed), 52, "VS_FIXEDFILEINFO size")
    if len(fixed) == 52:
        fields = struct.unpack("<13I", fixed)
        ms, ls = fixed_version(version)
        expect_equal(fields, (0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 1, 0, 0, 0),
                     "VS_FIXEDFILEINFO (signature, structure version, file version, product "
                     "version, flags mask, flags, OS, type, subtype, date)")
    expect_equal([c[0] for c in children], ["StringFileInfo", "VarFileInfo"], "version parts")
    strings = next((c for c in children if c[0] == "StringFileInfo"), None)
    if strings is not None:
        expect_equal([t[0] for t in strings[3]], ["040904b0"], "string tables")
        if strings[3]:
            pairs = [(s[0], s[1].decode("utf-16-le").rstrip("\0")) for s in strings[3][0][3]]
            expect_equal(pairs, [
                ("FileDescription", "Zentavo by Zentavo Project"),
                ("LegalCopyright", "Zentavo Project, Zentavo contributors"),
                ("OriginalFilename", "zentavo.exe"),
                ("ProductName", "Zentavo"),
            ], "version strings")
    var = next((c for c in children if c[0] == "VarFileInfo"), None)
    if var is not None:
        expect_equal([(v[0], v[1]) for v in var[3]], [("Translation", struct.pack("<HH", 0x0409, 1200))],
                     "VarFileInfo")


# Every procedure that the host looks up by name at its first call. Any
# shell32 procedure in the table would also load shell32.dll at start.
LOOKED_UP = {"GetConsoleWindow", "FreeConsole", "GetModuleHandleW", "ShowWindow", "ShellExecuteW",
             "ExtractIconW", "LoadImageW", "SetClassLongPtrW", "SendMessageW"}
LOADED_ON_DEMAND = {"shell32.dll"}


def check_imports(pe):
    imported, libraries = set(), set()
    for dll in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        libraries.add(dll.dll.decode().lower())
    for attr in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for dll in getattr(pe, attr, []):
            imported |= {i.name.decode() for i in dll.imports if i.name}
    check(imported, "no imports found: the import table was not read")
    for name in sorted(LOOKED_UP & imported):
        check(False, "%s is in the import table" % name)
    for library in sorted(LOADED_ON_DEMAND & libraries):
        check(False, "%s is in the import table, so it is loaded at start" % library)


def check_executable(path, resources, with_icon, version):
    import pefile
    # Only the directories looked at: the relocations alone take seconds.
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY[name] for name in (
            "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT",
            "IMAGE_DIRECTORY_ENTRY_RESOURCE")])
    check_header(pe)
    table = resource_table(pe)
    want = {(RT_VERSION, 1, EN_US), (RT_MANIFEST, 1, EN_US)}
    if with_icon:
        want |= {(RT_ICON, i, NEUTRAL) for i in range(1, len(SIZES) + 1)}
        want.add((RT_GROUP_ICON, 1, NEUTRAL))
    expect_equal(sorted(table, key=str), sorted(want, key=str),
                 "resources (type, id, language)")
    if with_icon:
        check_group_icon(table, resources)
    if (RT_MANIFEST, 1, EN_US) in table:
        check_manifest(table[(RT_MANIFEST, 1, EN_US)])
    if (RT_VERSION, 1, EN_US) in table:
        check_version(table[(RT_VERSION, 1, EN_US)], version)
    check_imports(pe)


# What a stripped image may keep of what is not loaded: .reloc, which
# address randomisation needs, and the .gnu_debuglink that names the
# symbols' file (a file name and a checksum).
DISCARDABLE = 0x02000000
DEBUG_LINK_BYTES = 4096


def check_stripped(path):
    import pefile
    pe = pefile.PE(path, fast_load=True)
    # The table's offset may stay: the string table after it spells the
    # long section name ".gnu_debuglink".
    expect_equal(pe.FILE_HEADER.NumberOfSymbols, 0, "symbols")
    names = [s.Name.rstrip(b"\0").decode("latin-1") for s in pe.sections]
    check(".reloc" in names, "the relocations are gone, so ASLR cannot move the image")
    kept = sum(s.SizeOfRawData for s in pe.sections
               if s.Characteristics & DISCARDABLE and s.Name.rstrip(b"\0") != b".reloc")
    check(kept <= DEBUG_LINK_BYTES, "%d bytes of debugging sections are left" % kept)


def main(argv):
    version = "0.0.0"
    if len(argv) > 2 and argv[1] == "--version":
        version = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) == 3 and argv[1] == "--icon-files":
        check_icon_files(argv[2])
    elif len(argv) == 4 and argv[3] == "--stripped":
        check_executable(argv[1], argv[2], with_icon=True, version=version)
        check_stripped(argv[1])
    elif len(argv) in (3, 4) and (len(argv) == 3 or argv[3] == "--no-icon"):
        check_executable(argv[1], argv[2], with_icon=len(argv) == 3, version=version)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
