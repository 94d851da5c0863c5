#!/usr/bin/env python3
"""Writes src/cp949_hangul.h: which Hangul syllables KS X 1001 has.

CP949 codes every syllable U+AC00..U+D7A3. The 2,350 that KS X 1001 has take
its codes B0A1..C8FE (both bytes from 0xA1); the other 8,822 take the
extension's. Which are which is a fact of the standard, not a rule, so it
is asked of the C library's converter once (the iconv command, UTF-8 to
CP949) and stored as one bit per syllable. Before writing anything this
checks that the rule src/cp949.h derives every code from (rank among the
syllables KS X 1001 has or lacks) gives what iconv gives for all 11,172.

    python3 tools/make_cp949_hangul.py > src/cp949_hangul.h
"""

import subprocess
import sys

FIRST, COUNT = 0xAC00, 11172


def iconv_codes():
    text = "".join(chr(FIRST + i) for i in range(COUNT)).encode("utf-8")
    cp949 = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP949"], input=text,
                           capture_output=True, check=True).stdout
    assert len(cp949) == 2 * COUNT, "iconv left syllables out"
    return [cp949[2 * i:2 * i + 2] for i in range(COUNT)]


def extension_trail(t):
    # 0x41-0x5A, 0x61-0x7A, then 0x81 on (to 0xFE for 178 a lead, 0xA0 for 84)
    if t < 26:
        return 0x41 + t
    if t < 52:
        return 0x61 + t - 26
    return 0x81 + t - 52


def code_by_rank(in_ks, rank):
    if in_ks:
        return bytes([0xB0 + rank // 94, 0xA1 + rank % 94])
    if rank < 32 * 178:
        return bytes([0x81 + rank // 178, extension_trail(rank % 178)])
    rank -= 32 * 178
    return bytes([0xA1 + rank // 84, extension_trail(rank % 84)])


def main():
    codes = iconv_codes()
    members = [code[0] >= 0xA1 and code[1] >= 0xA1 for code in codes]
    assert sum(members) == 2350, sum(members)
    ranks = [0, 0]
    for syllable, (code, member) in enumerate(zip(codes, members)):
        expected = code_by_rank(member, ranks[member])
        assert code == expected, (hex(FIRST + syllable), code.hex(), expected.hex())
        ranks[member] += 1

    table = bytearray((COUNT + 7) // 8)
    for syllable, member in enumerate(members):
        if member:
            table[syllable // 8] |= 1 << (syllable % 8)

    write = sys.stdout.write
    write("// Which Hangul syllables KS X 1001 has: bit i %% 8 of byte i / 8 is set for\n"
          "// syllable U+AC00 + i (2,350 of the 11,172). Made by\n"
          "// tools/make_cp949_hangul.py from what iconv converts each syllable to in\n"
          "// CP949: KS X 1001's codes have both bytes from 0xA1 on. Do not edit.\n"
          "\n"
          "#pragma once\n"
          "\n"
          "namespace cp949 {\n"
          "\n"
          "inline constexpr unsigned char kHangulInKsX1001[%d] = {\n" % len(table))
    for at in range(0, len(table), 16):
        write("    " + " ".join("0x%02x," % byte for byte in table[at:at + 16]) + "\n")
    write("};\n"
          "\n"
          "}  // namespace cp949\n")


main()
