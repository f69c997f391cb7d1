#!/usr/bin/env python3
"""Writes LOG.INI, the legacy settings file used by test_legacy_settings.

The file is committed; run this again only to change it. Every byte not
belonging to a field is 0xCC, and text fields are padded with 0xCC after
their characters, so the import is shown to read only what it should.
"""
import pathlib
import struct

RECORD_SIZE = 4392
record = bytearray(b"\xCC" * RECORD_SIZE)


def text(offset, size, value):
    data = value.encode("cp1252")
    assert len(data) < size
    record[offset] = len(data)
    record[offset + 1 : offset + 1 + len(data)] = data


def scramble(data):
    seed = 73026
    out = bytearray()
    for b in data:
        seed = (seed * 134775813 + 1) & 0xFFFFFFFF
        out.append(b ^ (seed >> 24))
    return bytes(out)


def byte(offset, value):
    record[offset] = value


def int16(offset, value):
    record[offset : offset + 2] = struct.pack("<h", value)


def int32(offset, value):
    record[offset : offset + 4] = struct.pack("<i", value)


def double(offset, value):
    record[offset : offset + 8] = struct.pack("<d", value)


text(0, 256, "[mydocuments]\\Flying\\")
text(256, 256, "C:\\Documents and Settings\\pilot\\My Documents\\Flying")  # recomputed on import
text(512, 256, "[PROGDIR]\\Data\\pilot.udb")
text(768, 256, "C:\\Program Files\\Skylore\\Data\\pilot.udb")  # recomputed on import
byte(1024, 0)  # AutoOpen
byte(1025, 0)  # UseDecimalHours
byte(1026, 0)  # AutoCopy
byte(1027, 0)  # SwapToFrom
byte(1028, 1)  # SmartSectors
byte(1029, 2)  # SwapP1P2: any non-zero byte is true
int32(1032, 15)
int32(1036, 45)
text(1040, 101, "Zo\u00eb M\u00fcller")
text(1141, 101, "Self")
byte(1242, 0)  # CheckRemindersOnStartup
byte(1264, 0)  # AppQuitConfirmation
int32(1268, 2)  # StoreDecimalDigits
byte(1273, 1)  # SmartSectorsUseN
int32(1276, 3)  # SmartSectorMinN
byte(1280, 0)  # IFRToDurationByRatio
byte(1281, 1)  # IFRToDurationByFixedAmount
double(1288, 0.85)
int32(1296, 12)
double(1304, 0.2)
text(1312, 256, "ftp.example.org")
text(1568, 256, "pilot")
pw = scramble(b"Secret1")
record[1824] = len(pw)
record[1825 : 1825 + len(pw)] = pw
text(2080, 256, "/backups/skylore")
byte(2336, 0)  # BU_FTPPassiveMode
byte(2344, 1)  # BU_FTPSplit
int32(2348, 2048)
byte(2352, 0)  # BU_FTPCompress
text(2353, 256, "E:\\Backups\\")
byte(2609, 1)  # BU_LocalSplit
int32(2612, 512)
byte(2616, 1)  # BU_LocalCompress
text(2617, 256, "F:\\")
byte(2873, 0)  # BU_RemoveableMediaSplit
int32(2876, 700)
byte(2880, 0)  # BU_RemoveableMediaCompress
int32(2884, 2)  # BU_Jobcount
text(2888, 65, "EGLL")
text(2953, 65, "LFPG")
byte(4308, 1)  # AutoAdvanceToNextField
byte(4309, 1)  # AutoAdvanceOnlyWhenEnteringNewRecord
byte(4310, 0)  # SkipFieldWhenDefaultPresent
int16(4384, 4)  # AirportIDFieldCapacity

jobs = struct.pack("<BBBBd", 1, 0, 2, 1, 45000.5) + struct.pack("<BBBBd", 0, 2, 0, 2, 0.0)
assert len(jobs) == 24

out = pathlib.Path(__file__).with_name("LOG.INI")
out.write_bytes(bytes(record) + jobs)
print(out, len(record) + len(jobs), "bytes")
