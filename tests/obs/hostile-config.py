"""Writes one hostile config.json for the obs layer (run with the system /usr/bin/python3).

  hostile-config.py CASE FILE LOADOUT FOLDER EXECUTABLE

Every case that still parses names a loadout LOADOUT (or, for nul-escaped, one that only starts like it) whose
programs run FOLDER/EXECUTABLE; the others cannot be read as a JSON object at all.
"""
import json
import random
import sys


def document(loadouts):
    return {"askToLaunch": True, "autoclose": True, "currentLoadout": "", "enabled": False, "loadouts": loadouts}


def loadout(name, folder, executable, count=1):
    program = {"executable": executable, "minimized": False, "path": folder}
    return {"name": name, "programs": [program] * count}


def encoded(value):
    return json.dumps(value, ensure_ascii=False, indent=4).encode("utf-8")


def garbage(name, folder, executable):
    return random.Random(7).randbytes(64 * 1024)


def huge(name, folder, executable):
    padded = document([loadout(name, folder, executable)])
    padded["padding"] = "x" * (50 * 1024 * 1024)
    return encoded(padded)


def deep(name, folder, executable):
    return b'{"loadouts": ' + b"[" * 100000 + b"]" * 100000 + b"}"


def many(name, folder, executable):
    return encoded(document([loadout(name, folder, executable, 10000)]))


def invalid_utf8(name, folder, executable):
    # A lone continuation byte, an overlong form and a UTF-16 surrogate, in an otherwise fine file.
    text = encoded(document([loadout(name, folder, executable)]))
    return text.replace(b'"name": "', b'"name": "\x80\xc0\xaf\xed\xa0\x80', 1)


def nul_raw(name, folder, executable):
    # JSON forbids a raw NUL in a string, but Qt reads it as the character U+0000.
    return nul_escaped(name, folder, executable).replace(b"\\u0000", b"\x00")


def nul_outside(name, folder, executable):
    text = encoded(document([loadout(name, folder, executable)]))
    return text.replace(b"{", b"{\x00", 1)


def nul_escaped(name, folder, executable):
    return encoded(document([loadout(name + "\0Evil", folder, executable)]))


def named(name, folder, executable):
    return encoded(document([loadout(name, folder, executable)]))


CASES = {
    "garbage": garbage,
    "huge": huge,
    "deep": deep,
    "many": many,
    "invalid-utf8": invalid_utf8,
    "nul-raw": nul_raw,
    "nul-outside": nul_outside,
    "nul-escaped": nul_escaped,
    "quotes": named,
    "control": named,
}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in CASES:
        sys.exit(__doc__)
    case, path, name, folder, executable = sys.argv[1:]
    with open(path, "wb") as out:
        out.write(CASES[case](name, folder, executable))


if __name__ == "__main__":
    main()
