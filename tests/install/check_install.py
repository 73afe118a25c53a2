"""Checks what `cmake --install` and `cpack -G DEB` put down for the player.

  check_install.py layout   BUILD_DIR APP_ID VERSION
  check_install.py validate BUILD_DIR APP_ID VERSION
  check_install.py package  BUILD_DIR APP_ID VERSION

Each installs the built tree into a fresh temporary folder (prefix /usr, as
the package has it) and removes it afterwards. Debian's python3, standard
library only.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ICON_SIZES = (16, 32, 48, 64, 128)
PROGRAMS = ("kavro-radio", "kavro-stations")
# What playbin and the Korean texts load at run time, out of dpkg-shlibdeps' sight.
RUNTIME_PACKAGES = (
    "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-ugly",
    "gstreamer1.0-plugins-bad", "gstreamer1.0-libav", "fonts-nanum")


class CheckFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def run(argv, **kwargs):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)


def expected_files(app_id):
    """Paths below the install root that must be there, without the leading /."""
    files = {"usr/bin/" + p for p in PROGRAMS}
    files.add("usr/share/applications/%s.desktop" % app_id)
    files.add("usr/share/metainfo/%s.metainfo.xml" % app_id)
    for size in ICON_SIZES:
        files.add("usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id))
    files.add("usr/share/icons/hicolor/scalable/apps/%s.svg" % app_id)
    # The starter list: the installed program's built-in station list.
    files.add("usr/share/kavro-radio/stations.txt")
    # The read-me the tray opens, and the notes it links to.
    files.add("usr/share/doc/kavro-radio/README.md")
    files.add("usr/share/doc/kavro-radio/docs/architecture.md")
    return files


def install(build_dir, dest):
    env = dict(os.environ, DESTDIR=dest)
    result = run(["cmake", "--install", build_dir, "--prefix", "/usr"], env=env)
    check(result.returncode == 0, "cmake --install failed:\n" + result.stdout)


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + " is not a PNG")
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                entry[key] = value
    return entry


def check_layout(build_dir, app_id, version):
    # The desktop file id follows D-Bus well-known name rules (as the Desktop Entry
    # standard names its files), and MPRIS repeats it as DesktopEntry.
    check(re.fullmatch(r"[A-Za-z_][A-Za-z0-9_-]*(\.[A-Za-z_][A-Za-z0-9_-]*){2,}", app_id),
          "%r is not a reverse-DNS id" % app_id)
    with open(os.path.join(build_dir, "src", "kavro_config.h"), encoding="utf-8") as f:
        header = f.read()
    check('kAppId[] = "%s";' % app_id in header,
          "the program's kAppId differs from the installed desktop file id %s" % app_id)

    with tempfile.TemporaryDirectory(prefix="kavro-install-") as dest:
        install(build_dir, dest)
        found = files_below(dest)
        missing = expected_files(app_id) - found
        check(not missing, "not installed: %s" % sorted(missing))
        stray = sorted(p for p in found if not p.startswith("usr/"))
        check(not stray, "installed outside the prefix: %s" % stray)

        bindir = os.path.join(dest, "usr/bin")
        for program in PROGRAMS:
            path = os.path.join(bindir, program)
            check(os.access(path, os.X_OK), path + " is not executable")
            with open(path, "rb") as f:
                check(f.read(4) == b"\x7fELF", path + " is not a program")

        icons = os.path.join(dest, "usr/share/icons/hicolor")
        for size in ICON_SIZES:
            path = os.path.join(icons, "%dx%d/apps/%s.png" % (size, size, app_id))
            check(png_size(path) == (size, size),
                  "%s is %dx%d, not %dx%d" % ((path,) + png_size(path) + (size, size)))
        svg = ET.parse(os.path.join(icons, "scalable/apps/%s.svg" % app_id)).getroot()
        check(svg.tag in ("svg", "{http://www.w3.org/2000/svg}svg"), "the scalable icon is not SVG")

        entry = read_desktop_entry(
            os.path.join(dest, "usr/share/applications/%s.desktop" % app_id))
        check(entry.get("Type") == "Application", "desktop file: Type is not Application")
        check(entry.get("Icon") == app_id, "desktop file: Icon %r names no installed icon"
              % entry.get("Icon"))
        for key in ("Exec", "TryExec"):
            program = entry.get(key, "").split(" ")[0]
            check(program in PROGRAMS,
                  "desktop file: %s=%r is not an installed program" % (key, entry.get(key)))

        metainfo = ET.parse(
            os.path.join(dest, "usr/share/metainfo/%s.metainfo.xml" % app_id)).getroot()
        check(metainfo.findtext("id") == app_id, "metainfo id %r is not %s"
              % (metainfo.findtext("id"), app_id))
        check(metainfo.findtext("launchable[@type='desktop-id']") == app_id + ".desktop",
              "metainfo: the launchable is not the installed desktop file")
        for binary in metainfo.iterfind("provides/binary"):
            check(binary.text in PROGRAMS, "metainfo provides %r, which is not installed"
                  % binary.text)
        releases = metainfo.findall("releases/release")
        check(releases and releases[0].get("version") == version,
              "metainfo: the newest release is %r, the project is at %s; add the release"
              % (releases[0].get("version") if releases else None, version))
    print("install layout: %d files where they belong" % len(expected_files(app_id)))


def check_validate(build_dir, app_id, version):
    del version
    with tempfile.TemporaryDirectory(prefix="kavro-install-") as dest:
        install(build_dir, dest)
        desktop = os.path.join(dest, "usr/share/applications/%s.desktop" % app_id)
        metainfo = os.path.join(dest, "usr/share/metainfo/%s.metainfo.xml" % app_id)

        result = run(["desktop-file-validate", desktop])
        print(result.stdout, end="")
        # It answers 0 with warnings and hints; a launcher may still trip on those.
        check(result.returncode == 0 and not result.stdout.strip(),
              "desktop-file-validate does not accept the desktop file")

        # --strict fails on warnings and infos too; pedantic hints stay hints.
        result = run(["appstreamcli", "validate", "--no-net", "--strict", "--explain", metainfo])
        print(result.stdout, end="")
        check(result.returncode == 0, "appstreamcli does not accept the metainfo")


def parse_depends(field):
    """[[(name, op, version), ...alternatives], ...] from a Depends field."""
    relations = []
    for relation in field.split(","):
        alternatives = []
        for alternative in relation.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]+)(?::[a-z0-9-]+)?"
                             r"\s*(?:\(\s*(<<|<=|=|>=|>>)\s*([^)\s]+)\s*\))?\s*", alternative)
            check(m, "Depends: cannot read %r" % alternative)
            alternatives.append(m.groups())
        relations.append(alternatives)
    return relations


def debian_candidate(name):
    """The version apt would install of a package, from its cache: no network."""
    result = run(["apt-cache", "policy", name])
    m = re.search(r"^\s*Candidate:\s*(\S+)", result.stdout, re.M)
    if not m or m.group(1) == "(none)":
        return None
    return m.group(1)


def meets(name, op, version):
    candidate = debian_candidate(name)
    if candidate is None:
        return False
    return op is None or run(["dpkg", "--compare-versions", candidate, op,
                              version]).returncode == 0


def check_package(build_dir, app_id, version):
    with tempfile.TemporaryDirectory(prefix="kavro-package-") as tmp:
        out = os.path.join(tmp, "out")
        result = run(["cpack", "-G", "DEB", "-B", out], cwd=build_dir)
        check(result.returncode == 0, "cpack failed:\n" + result.stdout)
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        deb = os.path.join(out, "kavro-radio_%s_%s.deb" % (version, arch))
        check(os.path.isfile(deb), "cpack made no %s:\n%s" % (deb, result.stdout))

        control = run(["dpkg-deb", "--field", deb]).stdout
        fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", control, re.M))
        print(control, end="")
        for key, want in (("Package", "kavro-radio"), ("Version", version),
                          ("Architecture", arch), ("Section", "sound")):
            check(fields.get(key) == want, "control: %s is %r, not %r"
                  % (key, fields.get(key), want))
        check(re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>", fields.get("Maintainer", "")),
              "control: Maintainer %r is not 'Name <address>'" % fields.get("Maintainer"))
        check(re.search(r"^Description: .+\n \S", control, re.M),
              "control: the description has no long text")

        # Every relation must name packages Debian has, in a version it has.
        depends = parse_depends(fields.get("Depends", ""))
        named = {name for relation in depends for name, _, _ in relation}
        for relation in depends:
            check(any(meets(*alternative) for alternative in relation), "Depends: no Debian package meets %s" % " | ".join(
                "%s (%s %s)" % (n, o, v) if o else n for n, o, v in relation))
        lacking = [p for p in RUNTIME_PACKAGES if p not in named]
        check(not lacking, "Depends lacks what is loaded at run time: %s" % lacking)
        check({"libqt6widgets6", "libgstreamer1.0-0"} <= named,
              "Depends lacks the linked libraries: did dpkg-shlibdeps run?")
        result = run(["apt-get", "install", "--simulate", "--no-install-recommends", deb])
        check(result.returncode == 0,
              "apt cannot satisfy the package's dependencies together:\n" + result.stdout)

        packaged = set()
        for line in run(["dpkg-deb", "--contents", deb]).stdout.splitlines():
            parts = line.split(None, 5)
            mode, owner, path = parts[0], parts[1], parts[5]
            check(owner == "root/root", "%s is owned by %s" % (path, owner))
            if not mode.startswith("d"):
                packaged.add(os.path.normpath(path))
        dest = os.path.join(tmp, "install")
        install(build_dir, dest)
        installed = files_below(dest)
        check(packaged == installed,
              "package and install differ: only packaged %s, only installed %s"
              % (sorted(packaged - installed), sorted(installed - packaged)))
        check(expected_files(app_id) <= packaged, "the package lacks %s"
              % sorted(expected_files(app_id) - packaged))
    print("package: %d files, %d dependencies, all in Debian" % (len(packaged), len(depends)))


def main(argv):
    commands = {"layout": check_layout, "validate": check_validate, "package": check_package}
    if len(argv) != 5 or argv[1] not in commands:
        sys.exit(__doc__)
    try:
        commands[argv[1]](os.path.abspath(argv[2]), argv[3], argv[4])
    except CheckFailed as e:
        print("FAILED: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv)
