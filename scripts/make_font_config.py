#!/usr/bin/env python3
"""Build the default code-set and font-index files of the font engine.

Usage: make_font_config.py GLYPH_NAMES_CPP OUT_DIR

OUT_DIR/codeset maps the Latin-1 characters (0x20-0x7E, 0xA0-0xFF) to
member 1, the identifier of the character's standard glyph name in the
glyph-name table of the Type 1 reader (0 when the table has no such name)
and, for TrueType fonts, its Unicode value; code 32 has glyph 32.

OUT_DIR/fontindex names the DejaVu fonts of fonts-dejavu-core and the URW
base35 Type 1 fonts of fonts-urw-base35 at the paths the packages install,
numbered from 101, each with its NAME and PS-NAME. The names are read from
the installed files; fonts that are not installed are left out.
"""
import glob
import os
import re
import struct
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu"
DEJAVU_CORE = ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
               "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"]
URW = "/usr/share/fonts/type1/urw-base35"

ASCII_NAMES = ("space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright "
               "asterisk plus comma hyphen period slash zero one two three four five six seven eight nine colon "
               "semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
               "bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j k l m n o p q "
               "r s t u v w x y z braceleft bar braceright asciitilde").split()
LATIN1_NAMES = ("space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine "
                "guillemotleft logicalnot sfthyphen registered macron degree plusminus twosuperior threesuperior "
                "acute mu paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter "
                "onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
                "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute "
                "Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
                "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex "
                "edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde "
                "odieresis divide oslash ugrave uacute ucircumflex udieresis yacute thorn ydieresis").split()


def glyph_ids(source):
    """The lowest identifier of each glyph name of the reader's table."""
    text = open(source, encoding="utf-8").read()
    ids = {}
    for m in re.finditer(r'\{(\d+),\s*((?:"[^"]*"\s*)+),\s*(\d+)\}', text):
        first = int(m.group(1))
        names = "".join(re.findall(r'"([^"]*)"', m.group(2))).split()
        for k, name in enumerate(names):
            ids.setdefault(name, first + k)
    return ids


def codeset_lines(ids):
    lines = ["/* Latin-1: code, member, glyph identifier, TrueType glyph (the Unicode value) */"]
    chars = list(zip(range(0x20, 0x7F), ASCII_NAMES)) + list(zip(range(0xA0, 0x100), LATIN1_NAMES))
    for code, name in chars:
        glyph = 32 if code == 32 else ids.get(name, 0)
        lines.append("%02X 1 %d %d /* %s */" % (code, glyph, code, name))
    return lines


def sfnt_names(path):
    """Family-and-style (name 4) and PostScript (name 6) names of a TrueType file."""
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag != b"name":
            continue
        _, n, strings = struct.unpack(">HHH", data[offset:offset + 6])
        found = {}
        for k in range(n):
            pid, eid, _, nid, length, at = struct.unpack(">HHHHHH", data[offset + 6 + 12 * k:offset + 18 + 12 * k])
            raw = data[offset + strings + at:offset + strings + at + length]
            if nid in (4, 6) and (pid, eid) == (3, 1):
                found[nid] = raw.decode("utf-16-be")
            elif nid in (4, 6) and pid == 1 and nid not in found:
                found[nid] = raw.decode("latin-1")
        return found.get(4, ""), found.get(6, "")
    return "", ""


def type1_names(path):
    """FullName and FontName of a Type 1 file's clear-text header."""
    head = open(path, "rb").read(4096).decode("latin-1")
    full = re.search(r"/FullName\s*\(([^)]*)\)", head)
    ps = re.search(r"/FontName\s*/(\S+)", head)
    return (full.group(1) if full else ""), (ps.group(1) if ps else "")


def fontindex_lines():
    lines = ["/* The DejaVu TrueType fonts and the URW base35 Type 1 fonts, numbered from 101 */"]
    fonts = [("TRUETYPE", os.path.join(DEJAVU, f)) for f in DEJAVU_CORE]
    fonts += [("POSTSCRIPT", p) for p in sorted(glob.glob(os.path.join(URW, "*.t1")))]
    number = 101
    for kind, path in fonts:
        if not os.path.exists(path):
            continue
        name, psname = sfnt_names(path) if kind == "TRUETYPE" else type1_names(path)
        lines.append("%s %d %s" % (kind, number, path))
        lines.append("NAME = %s" % name)
        lines.append("PS-NAME = %s" % psname)
        number += 1
    return lines


def main(source, out_dir):
    ids = glyph_ids(source)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "codeset"), "w", encoding="ascii") as f:
        f.write("\n".join(codeset_lines(ids)) + "\n")
    with open(os.path.join(out_dir, "fontindex"), "w", encoding="ascii") as f:
        f.write("\n".join(fontindex_lines()) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
