#!/usr/bin/python3
"""Checks of Lumora's install and Debian package against desktop/config.json.

    check_packaging.py --config C --build-dir B --executable E --stage S COMMAND

COMMAND is one of
  stage          install B with `cmake --install --prefix /usr` into DESTDIR=S
                 and check that the tree holds exactly the expected files;
  desktop-entry  validate the staged desktop entry and the icons it names;
  metainfo       validate the staged AppStream metainfo;
  deb            build the package with cpack into a temporary folder, check
                 its fields, its file list and modes, and run lintian on it;
  start          start the staged program in a network namespace that has
                 loopback alone and check its window's class.
"""

import argparse
import configparser
import contextlib
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

PREFIX = "usr"
ICON_SIZES = (32, 48, 128, 256)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, timeout, env=None, cwd=None):
    """Runs argv to its end within timeout seconds; output is text."""
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, env=env, cwd=cwd)
    except subprocess.TimeoutExpired:
        raise Failure(f"{argv[0]} did not finish within {timeout} s")


def identity(args):
    with open(args.config, encoding="utf-8") as f:
        config = json.load(f)
    return {
        "product": config["productName"],
        "version": config["version"],
        "identifier": config["identifier"],
        "package": config["package"]["name"],
        "description": config["package"]["description"],
        "executable": args.executable,
        "text_domain": args.text_domain,
        "languages": [language for language in args.languages.split(",") if language],
    }


def expected_files(ids):
    """The files (not directories) that the install puts under the prefix."""
    ident, exe = ids["identifier"], ids["executable"]
    files = {
        f"bin/{exe}",
        f"share/applications/{ident}.desktop",
        f"share/metainfo/{ident}.metainfo.xml",
        f"share/icons/hicolor/scalable/apps/{ident}.svg",
        f"share/man/man1/{exe}.1.gz",
        f"share/doc/{ids['package']}/copyright",
        f"share/doc/{ids['package']}/changelog.gz",
    }
    files |= {f"share/icons/hicolor/{n}x{n}/apps/{ident}.png" for n in ICON_SIZES}
    files |= {f"share/locale/{language}/LC_MESSAGES/{ids['text_domain']}.mo" for language in ids["languages"]}
    return {f"{PREFIX}/{p}" for p in files}


def tree_files(root):
    found = set()
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            found.add(os.path.relpath(os.path.join(dirpath, name), root))
    return found


def compare_files(found, expected, what):
    missing, extra = sorted(expected - found), sorted(found - expected)
    check(not missing and not extra, f"{what}: missing {missing}, unexpected {extra}")


@contextlib.contextmanager
def manifest_kept(build_dir):
    """Keeps the build folder's install_manifest.txt as it was.

    Every install of the build folder, cpack's and a staged one included,
    rewrites that file; a user who installed from source needs it to
    uninstall, so the tests must not leave their own paths in it."""
    manifest = os.path.join(build_dir, "install_manifest.txt")
    saved = None
    if os.path.exists(manifest):
        with open(manifest, "rb") as f:
            saved = f.read()
    try:
        yield
    finally:
        if saved is None:
            with contextlib.suppress(FileNotFoundError):
                os.remove(manifest)
        else:
            with open(manifest, "wb") as f:
                f.write(saved)


def png_size(path):
    check(os.path.isfile(path), f"{path} is missing")
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        entry.read_file(f)
    check(entry.sections() == ["Desktop Entry"], f"{path}: groups {entry.sections()}")
    return entry["Desktop Entry"]


def staged_entry_path(args, ids):
    return os.path.join(args.stage, PREFIX, "share/applications", ids["identifier"] + ".desktop")


# ---- commands -------------------------------------------------------------

def cmd_stage(args, ids):
    shutil.rmtree(args.stage, ignore_errors=True)
    env = dict(os.environ, DESTDIR=args.stage)
    with manifest_kept(args.build_dir):
        done = run(["cmake", "--install", args.build_dir, "--prefix", "/" + PREFIX], 120, env=env)
    check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
    compare_files(tree_files(args.stage), expected_files(ids), "staged install")
    exe = os.path.join(args.stage, PREFIX, "bin", ids["executable"])
    check(os.access(exe, os.X_OK), f"{exe} is not executable")


def cmd_desktop_entry(args, ids):
    path = staged_entry_path(args, ids)
    done = run(["desktop-file-validate", path], 30)
    report = (done.stdout + done.stderr).strip()
    check(done.returncode == 0 and not report, f"desktop-file-validate is not clean:\n{report}")

    entry = read_entry(path)
    want = {
        "Type": "Application",
        "Name": ids["product"],
        "Comment": ids["description"],
        "Icon": ids["identifier"],
        "Exec": ids["executable"],
        "Terminal": "false",
        "StartupWMClass": ids["identifier"],
    }
    for key, value in want.items():
        check(entry.get(key) == value, f"{key}={entry.get(key)!r}, want {value!r}")
    check(entry.get("Categories", "").endswith(";") and entry["Categories"] != ";",
          f"Categories={entry.get('Categories')!r}")

    # The names the entry uses resolve in the staged tree.
    usr = os.path.join(args.stage, PREFIX)
    check(os.access(os.path.join(usr, "bin", entry["Exec"]), os.X_OK), f"Exec={entry['Exec']} is not in bin")
    for n in ICON_SIZES:
        png = os.path.join(usr, f"share/icons/hicolor/{n}x{n}/apps/{entry['Icon']}.png")
        check(png_size(png) == (n, n), f"{png} is {png_size(png)}, want {n}x{n}")
    svg = os.path.join(usr, f"share/icons/hicolor/scalable/apps/{entry['Icon']}.svg")
    root = ET.parse(svg).getroot()
    check(root.tag == "{http://www.w3.org/2000/svg}svg", f"{svg} is not an SVG image")
    view_box = root.get("viewBox", "").split()
    check(len(view_box) == 4 and view_box[2] == view_box[3], f"{svg} is not square: viewBox={view_box}")


def cmd_metainfo(args, ids):
    path = os.path.join(args.stage, PREFIX, "share/metainfo", ids["identifier"] + ".metainfo.xml")
    # Pedantic, so that even hints fail the test; the tree form also checks
    # that the launchable desktop entry is installed beside the metainfo.
    for argv in (["appstreamcli", "validate", "--no-net", "--pedantic", path],
                 ["appstreamcli", "validate-tree", "--no-net", "--pedantic", args.stage]):
        done = run(argv, 60)
        report = (done.stdout + done.stderr).strip()
        check(done.returncode == 0 and report == "✔ Validation was successful.",
              f"{' '.join(argv[:2])} is not clean:\n{report}")

    root = ET.parse(path).getroot()
    check(root.tag == "component" and root.get("type") == "desktop-application", f"root {root.tag} {root.attrib}")

    def text(tag):
        return (root.findtext(tag) or "").strip()

    check(text("id") == ids["identifier"], f"id {text('id')!r}")
    check(text("name") == ids["product"], f"name {text('name')!r}")
    check(text("summary") == ids["description"], f"summary {text('summary')!r}")
    check(text("metadata_license") == "CC0-1.0", f"metadata_license {text('metadata_license')!r}")
    check(text("project_license"), "no project_license")
    check(len(root.findall("description/p")) >= 1, "no description")
    check(root.find("content_rating[@type='oars-1.1']") is not None, "no OARS content rating")
    launchable = root.find("launchable[@type='desktop-id']")
    check(launchable is not None and launchable.text == ids["identifier"] + ".desktop", "launchable desktop-id")
    check(os.path.exists(staged_entry_path(args, ids)), "the launchable entry is not installed")
    check(root.findtext("provides/binary") == ids["executable"], "provides/binary")
    releases = root.findall("releases/release")
    check(releases and releases[0].get("version") == ids["version"] and releases[0].get("date"),
          f"newest release {[r.attrib for r in releases]}, want version {ids['version']} with a date")


def cmd_deb(args, ids):
    arch = run(["dpkg", "--print-architecture"], 10).stdout.strip()
    with tempfile.TemporaryDirectory(prefix="lumora-deb.") as out:
        with manifest_kept(args.build_dir):
            done = run(["cpack", "--config", os.path.join(args.build_dir, "CPackConfig.cmake"), "-B", out], 240)
        check(done.returncode == 0, f"cpack failed:\n{done.stdout}{done.stderr}")
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        want_name = f"{ids['package']}_{ids['version']}_{arch}.deb"
        check(debs == [want_name], f"cpack made {debs}, want [{want_name}]")
        deb = os.path.join(out, want_name)

        fields = {}
        for field in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority",
                      "Depends", "Description"):
            fields[field] = run(["dpkg-deb", "-f", deb, field], 10).stdout.strip()
        check(fields["Package"] == ids["package"], f"Package {fields['Package']!r}")
        check(fields["Version"] == ids["version"], f"Version {fields['Version']!r}")
        check(fields["Architecture"] == arch, f"Architecture {fields['Architecture']!r}")
        check(fields["Maintainer"] and fields["Section"] and fields["Priority"], f"fields {fields}")
        check("\n" in fields["Description"], "the description has no long part")
        # dpkg-shlibdeps worked the libraries out from the binary.
        depends = {d.split()[0] for d in fields["Depends"].split(",") if d.strip()}
        for lib in ("libc6", "libgtk-4-1", "libwebkitgtk-6.0-4", "libsoup-3.0-0", "libcurl4", "libssl3",
                    "glib-networking"):
            check(lib in depends, f"Depends lacks {lib}: {fields['Depends']}")

        listing = run(["dpkg-deb", "-c", deb], 30).stdout.splitlines()
        files = set()
        for line in listing:
            mode, owner, _, _, _, name = line.split(None, 5)
            name = name[2:] if name.startswith("./") else name
            check(owner == "root/root", f"{name} is owned by {owner}")
            if mode.startswith("d"):
                check(mode == "drwxr-xr-x", f"{name} has mode {mode}")
                continue
            files.add(name)
            want_mode = "-rwxr-xr-x" if name.startswith(f"{PREFIX}/bin/") else "-rw-r--r--"
            check(mode == want_mode, f"{name} has mode {mode}, want {want_mode}")
        compare_files(files, expected_files(ids), "package")

        unpacked = os.path.join(out, "root")
        check(run(["dpkg-deb", "-x", deb, unpacked], 30).returncode == 0, "dpkg-deb -x failed")
        kind = run(["file", "-b", os.path.join(unpacked, PREFIX, "bin", ids["executable"])], 10).stdout
        check("ELF" in kind and ", stripped" in kind, f"the binary is not stripped: {kind}")

        done = run(["lintian", "--display-info", deb], 120)
        report = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:")]
        print("lintian:", *report, sep="\n  ")
        bad = [line for line in report if line[:2] in ("E:", "W:")]
        check(done.returncode == 0 and not bad, f"lintian reports errors or warnings:\n{done.stdout}{done.stderr}")


def window_of(pid, deadline):
    """The first visible window of process pid, or None at the deadline."""
    while time.monotonic() < deadline:
        done = run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], 10)
        if done.stdout.split():
            return done.stdout.split()[0]
        time.sleep(0.2)
    return None


def cmd_start(args, ids):
    check(os.environ.get("DISPLAY"), "DISPLAY is not set: run under scripts/with-display.sh")
    entry = read_entry(staged_entry_path(args, ids))
    exe = os.path.join(args.stage, PREFIX, "bin", entry["Exec"])

    with tempfile.TemporaryDirectory(prefix="lumora-home.") as home:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        log = open(os.path.join(home, "log"), "w+")
        # A new network namespace with loopback alone; its own process group so
        # that the web view's helper processes are ended with it.
        proc = subprocess.Popen(["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0"', exe],
                                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            window = window_of(proc.pid, time.monotonic() + 30)
            if window is None:
                log.seek(0)
                raise Failure(f"no visible window within 30 s (exit code {proc.poll()}):\n{log.read()}")
            check(os.readlink(f"/proc/{proc.pid}/exe") == os.path.realpath(exe), "not the staged binary")
            check(os.readlink(f"/proc/{proc.pid}/ns/net") != os.readlink("/proc/self/ns/net"),
                  "the program runs in the network namespace of the test")
            done = run(["xprop", "-id", window, "-notype", "WM_CLASS"], 10)
            # WM_CLASS = "instance", "class"
            classes = [part.strip().strip('"') for part in done.stdout.partition("=")[2].split(",")]
            want = entry["StartupWMClass"]
            check(classes == [want, want], f"WM_CLASS {done.stdout.strip()!r}, want {want!r} (the entry's)")
            print(f"window {window}: {done.stdout.strip()}")
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
            with contextlib.suppress(ProcessLookupError):
                os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=10)
            log.close()


COMMANDS = {
    "stage": cmd_stage,
    "desktop-entry": cmd_desktop_entry,
    "metainfo": cmd_metainfo,
    "deb": cmd_deb,
    "start": cmd_start,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--stage", required=True)
    parser.add_argument("--text-domain", required=True, help="the window shell's text domain")
    parser.add_argument("--languages", required=True, help="the shell's translations, separated by commas")
    parser.add_argument("command", choices=COMMANDS)
    args = parser.parse_args()
    try:
        COMMANDS[args.command](args, identity(args))
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"{args.command}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
