#!/usr/bin/env python3
"""Checks that every text the program marks for translation has a translation in
each .ts file here: lupdate reads the sources into a copy of each file, and any
message it leaves unfinished, empty or new fails the check.
Usage: check_translations.py LUPDATE SOURCE_DIR [TS_FILE ...]"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def unfinished(ts_path):
    text = open(ts_path, encoding="utf-8").read()
    # lupdate writes a carriage return as an element of its own.
    text = text.replace('<byte value="xd"/>', "&#13;")
    root = ET.fromstring(text)
    for context in root.iter("context"):
        for message in context.iter("message"):
            translation = message.find("translation")
            if translation.get("type") in ("unfinished", "vanished", "obsolete") or \
                    not (translation.text or "").strip():
                yield context.findtext("name"), message.findtext("source")


def main():
    lupdate, sources = sys.argv[1], sys.argv[2]
    ts_files = sys.argv[3:] or [os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
                                for name in os.listdir(os.path.dirname(os.path.abspath(__file__)))
                                if name.endswith(".ts")]
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for ts in ts_files:
            copy = os.path.join(tmp, os.path.basename(ts))
            shutil.copy(ts, copy)
            subprocess.run([lupdate, "-silent", "-locations", "none", sources, "-ts", copy],
                           check=True)
            for context, source in unfinished(copy):
                print("%s: no translation for %s: %r" % (os.path.basename(ts), context, source))
                failed = True
    if failed:
        print("Run lupdate (cmake --build <dir> --target kavro_ui_lupdate) and translate them.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
