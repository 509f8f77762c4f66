"""The 32-bit files as they ship, checked without running them (where 32-bit
code cannot run, this is all that can be asked of them): PE32 for i386, the
program a GUI program for Windows 7, everything linked statically, imports only
from system DLLs of Windows 7, the stand-ins' exports exactly the names the
program binds, and the COM stand-in's registration exports.

Usage: python3 ship_files_test.py BIN_DIR [unittest args]
"""
import os
import struct
import sys
import unittest

# System DLLs present on Windows 7 and later that these files may import.
WIN7_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "gdi32.dll", "gdiplus.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll",
    "msimg32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "secur32.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "winmm.dll",
    "ws2_32.dll",
}
# Functions of those DLLs that came after Windows 7 and that toolchain runtimes
# are known to pull in.
AFTER_WIN7 = {
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "GetCurrentThreadStackLimits",
    "SetThreadDescription", "GetThreadDescription", "WaitOnAddress", "WakeByAddressAll",
    "WakeByAddressSingle", "PrefetchVirtualMemory", "GetOverlappedResultEx",
}
# The names the program resolves with GetProcAddress, as the stand-ins export them.
SSO_EXPORTS = {
    "Init", "Exit", "SetServerUrl", "SetProxyServer", "CheckCache", "MorvekLogin",
    "MorvekLoginQb", "MorvekLogout", "MorvekTest", "MorvekPoolInfo", "MorvekToPool",
    "GetTradeLevel", "GetCurrentUser", "GetTradeId", "GetCurrentUserCD",
}
NOTICE_EXPORTS = {
    "BeginCheck", "EndCheck", "SetServerUrl", "SetProxyServer", "SetPromptFlag",
    "SetPlaySoundFlag",
}
COM_EXPORTS = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}

MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
SUBSYSTEM_GUI = 2
FILE_DLL = 0x2000


class PeFile:
    """Just enough of a PE reader for the checks: headers, imports, exports."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, nsections, _, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic not in (0x10B, 0x20B):
            raise ValueError("unknown optional header magic 0x%x" % self.magic)
        plus = self.magic == 0x20B
        self.os_version = struct.unpack_from("<HH", data, opt + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, opt + 48)
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (112 if plus else 96)
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, rsize), raw))
        self.ptr_size = 8 if plus else 4

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA 0x%x outside every section" % rva)

    def cstr(self, rva):
        o = self.offset(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def imports(self):
        """{dll name (lower case): [function names]} of the import table; the file
        offsets of the names go to name_offsets."""
        rva, size = self.dirs[1]
        result = {}
        self.name_offsets = {}
        if not rva:
            return result
        o = self.offset(rva)
        while True:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, o)
            if not name:
                return result
            names = []
            for entry in self.name_table(lookup or first):
                if entry is not None:
                    names.append(self.cstr(entry))
                    self.name_offsets[names[-1]] = self.offset(entry)
            result[self.cstr(name).lower()] = names
            self.name_offsets[self.cstr(name).lower()] = self.offset(name)
            o += 20

    def slot(self, rva, i):
        """Entry i of a table of pointer-sized entries."""
        fmt = "<Q" if self.ptr_size == 8 else "<I"
        return struct.unpack_from(fmt, self.data, self.offset(rva) + i * self.ptr_size)[0]

    def name_table(self, rva):
        """The RVAs of the names of an import name table, None for an ordinal."""
        flag = 1 << (self.ptr_size * 8 - 1)
        entries = []
        while True:
            entry = self.slot(rva, len(entries))
            if not entry:
                return entries
            entries.append(None if entry & flag else (entry & 0x7FFFFFFF) + 2)

    def delay_imports(self):
        """{dll name (lower case): [function names]} loaded at their first call.
        The MinGW linker leaves the delay-import directory empty, so the
        descriptors (attributes 1, then the RVAs of the name, handle, address
        and name tables) are looked for in the sections; offsets of the DLL
        names go to name_offsets."""
        result = {}
        self.stubless = []
        if not hasattr(self, "name_offsets"):
            self.name_offsets = {}
        for va, size, raw in self.sections:
            end = min(raw + size, len(self.data)) - 32
            o = raw - 4
            while True:
                o = self.data.find(b"\1\0\0\0", o + 4, end)
                if o < 0:
                    break
                if (o - raw) % 4:
                    o -= (o - raw) % 4
                    continue
                _, name, hmod, iat, table, _, _, stamp = struct.unpack_from("<8I", self.data, o)
                if stamp or not (name and hmod and iat and table):
                    continue
                try:
                    dll = self.cstr(name)
                    self.offset(table)
                except (ValueError, UnicodeDecodeError):
                    continue
                if not dll.lower().endswith(".dll") or not dll.replace(".", "").replace("_", "").isalnum():
                    continue
                names = []
                for i, entry in enumerate(self.name_table(table)):
                    names.append("#%d" % (self.slot(table, i) & 0xFFFF) if entry is None
                                 else self.cstr(entry))
                    # Each address starts at the stub that loads the DLL.
                    if not self.slot(iat, i):
                        self.stubless.append("%s!%s" % (dll.lower(), names[-1]))
                result[dll.lower()] = names
                self.name_offsets["delayed " + dll.lower()] = self.offset(name)
                self.name_offsets["delay slot " + dll.lower()] = self.offset(iat)
        return result

    def exports(self):
        rva, _ = self.dirs[0]
        if not rva:
            return set()
        o = self.offset(rva)
        count = struct.unpack_from("<I", self.data, o + 24)[0]
        base = self.offset(struct.unpack_from("<I", self.data, o + 32)[0])
        return {self.cstr(struct.unpack_from("<I", self.data, base + 4 * i)[0])
                for i in range(count)}


def problems(data, gui=False, dll=False):
    """What keeps the file from shipping as the 32-bit program's, one line each."""
    try:
        pe = PeFile(data)
    except (ValueError, struct.error) as e:
        return ["not a PE file: %s" % e]
    found = []
    if pe.machine != MACHINE_I386:
        found.append("machine 0x%x, not i386" % pe.machine)
    if pe.magic != PE32_MAGIC:
        found.append("not PE32 (optional header magic 0x%x)" % pe.magic)
    if gui and pe.subsystem != SUBSYSTEM_GUI:
        found.append("subsystem %d, not the Windows GUI" % pe.subsystem)
    if dll != bool(pe.characteristics & FILE_DLL):
        found.append("is a DLL" if not dll else "is not a DLL")
    if pe.subsystem_version > (6, 1) or pe.os_version > (6, 1):
        found.append("needs Windows %d.%d" % max(pe.subsystem_version, pe.os_version))
    if pe.dirs[13][0]:
        found.append("has a delay-import directory, which this check does not read")
    try:
        imports = pe.imports()
        for name, functions in pe.delay_imports().items():
            imports.setdefault(name, []).extend(functions)
    except (ValueError, struct.error) as e:
        return found + ["unreadable import table: %s" % e]
    for f in pe.stubless:
        found.append("delay import %s has no stub: its first call jumps to 0" % f)
    for name, functions in sorted(imports.items()):
        if name not in WIN7_DLLS:
            found.append("imports %s, which Windows 7 does not have" % name)
        for f in sorted(AFTER_WIN7.intersection(functions)):
            found.append("imports %s!%s, which came after Windows 7" % (name, f))
    return found


def bin_dir():
    return os.environ["VARA_SHIP_BIN"]


def read(name):
    with open(os.path.join(bin_dir(), name), "rb") as f:
        return f.read()


class ShippedFiles(unittest.TestCase):
    FILES = [("VARA.exe", True, False), ("RuvoSso.dll", False, True),
             ("ParlinoNotice.dll", False, True), ("VaraRichOle.dll", False, True)]

    def test_each_file_ships_as_32_bit_code_for_windows_7(self):
        for name, gui, dll in self.FILES:
            with self.subTest(file=name):
                self.assertEqual(problems(read(name), gui=gui, dll=dll), [])

    def test_the_stand_ins_export_exactly_what_the_program_binds(self):
        program = read("VARA.exe")
        for dll, names in (("RuvoSso.dll", SSO_EXPORTS), ("ParlinoNotice.dll", NOTICE_EXPORTS)):
            with self.subTest(dll=dll):
                self.assertEqual(PeFile(read(dll)).exports(), names)
                # GetProcAddress takes the names as C strings in the program.
                for n in names:
                    self.assertTrue(b"\0" + n.encode() + b"\0" in program, n)
                self.assertTrue(dll.encode("utf-16-le") in program, dll)

    def test_the_com_stand_in_registers_itself(self):
        self.assertEqual(PeFile(read("VaraRichOle.dll")).exports(), COM_EXPORTS)

    def test_the_program_loads_what_the_login_window_needs_no_sooner_than_its_first_call(self):
        pe = PeFile(read("VARA.exe"))
        delayed = pe.delay_imports()
        self.assertEqual(set(delayed), {"ws2_32.dll", "crypt32.dll", "bcrypt.dll", "comctl32.dll",
                                        "comdlg32.dll", "shell32.dll"})
        self.assertIn("InitCommonControlsEx", delayed["comctl32.dll"])
        self.assertIn("getaddrinfo", delayed["ws2_32.dll"])
        self.assertIn("CryptProtectData", delayed["crypt32.dll"])
        self.assertFalse(set(delayed) & set(pe.imports()))

    def test_the_libraries_load_the_network_no_sooner_than_their_first_call(self):
        # Loaded before the program starts, they must not hold up its login window.
        for dll, wanted in (("RuvoSso.dll", {"ws2_32.dll", "crypt32.dll", "bcrypt.dll", "shell32.dll"}),
                            ("ParlinoNotice.dll", {"ws2_32.dll", "crypt32.dll", "bcrypt.dll"})):
            with self.subTest(dll=dll):
                pe = PeFile(read(dll))
                self.assertEqual(set(pe.delay_imports()), wanted)
                self.assertFalse(wanted & set(pe.imports()))

    def test_the_skin_is_beside_the_program(self):
        self.assertTrue(os.path.isfile(os.path.join(bin_dir(), "ClientSkin", "mainFrame.xml")))


class TheCheckItself(unittest.TestCase):
    """The check must see what it is there for: each change below spoils the real program."""

    def patched(self, offset_of, new):
        data = bytearray(read("VARA.exe"))
        pe = PeFile(bytes(data))
        pe.imports()
        pe.delay_imports()
        o = offset_of(pe, data)
        data[o:o + len(new)] = new
        return bytes(data)

    def test_it_finds_each_kind_of_fault(self):
        def pe_at(pe, data):
            return struct.unpack_from("<I", data, 0x3C)[0]

        def imported(name):
            def at(pe, data):
                if name not in pe.name_offsets:
                    raise ValueError(name)
                return pe.name_offsets[name]
            return at

        cases = [
            ("machine", lambda pe, d: pe_at(pe, d) + 4, struct.pack("<H", 0x8664), "not i386"),
            ("console", lambda pe, d: pe_at(pe, d) + 24 + 68, struct.pack("<H", 3), "not the Windows GUI"),
            ("windows 8", lambda pe, d: pe_at(pe, d) + 24 + 48, struct.pack("<HH", 6, 2), "needs Windows 6.2"),
            ("toolchain dll", imported("msvcrt.dll"), b"zlib1.dll\0", "imports zlib1.dll"),
            ("delayed dll", imported("delayed bcrypt.dll"), b"zlib1.dll\0", "imports zlib1.dll"),
            ("dropped stub", imported("delay slot bcrypt.dll"), bytes(4), "has no stub"),
            ("newer api", imported("GetSystemTimeAsFileTime"), b"GetSystemTimePreciseAsFileTime\0",
             "GetSystemTimePreciseAsFileTime"),
        ]
        for what, where, new, expected in cases:
            with self.subTest(what):
                try:
                    data = self.patched(where, new)
                except ValueError:
                    self.skipTest("the program has no %r to change" % what)
                self.assertTrue(any(expected in p for p in problems(data, gui=True)),
                                problems(data, gui=True))

    def test_it_refuses_a_64_bit_build(self):
        twin = os.environ.get("VARA_TWIN_BIN")
        if not twin:
            self.skipTest("no 64-bit build beside this one")
        with open(os.path.join(twin, "VARA.exe"), "rb") as f:
            found = problems(f.read(), gui=True)
        self.assertIn("not PE32 (optional header magic 0x20b)", found)


if __name__ == "__main__":
    os.environ["VARA_SHIP_BIN"] = sys.argv.pop(1)
    unittest.main()
