#!/usr/bin/env python3
"""Makes the .deb and the .rpm with cpack and checks them as a distribution
would, without installing either.

    packages.py BUILD_DIR WORK_DIR VERSION [--line-editor]

cpack writes into WORK_DIR, and rpm keeps its database under WORK_DIR too
(HOME), so nothing on the machine changes. --line-editor: the build links
libedit, so the packages must require it.

1. employees_VERSION_ARCH.deb and employees-VERSION-1.MACHINE.rpm, each
   with a .sha256 file beside it that sha256sum -c accepts.
2. lintian finds no error and no warning (E: or W:) in the .deb.
3. The .deb's Section is utils, and its Depends names the package of every
   library the program needs (libedit2 with --line-editor).
4. The .deb holds exactly the program, README.md, the copyright file (the
   licence of LICENSE in Debian's machine-readable format), the changelog
   of this version and both manual pages, gzipped without a name or time
   inside; the pages are those this build made.
5. The program unpacked from the .deb passes the transcript table, and its
   --version names VERSION, the packages' version.
6. The .rpm lists the program, both pages and the licence, owns none of the
   system's folders, and requires every library the program needs; the
   pages in it are gzipped as in the .deb and are those this build made,
   and LICENSE is marked as the licence (rpm -qL lists it).
7. Both packages say the same of themselves: the .rpm's Packager is the
   .deb's Maintainer, its URL the .deb's Homepage, its Summary the .deb's
   synopsis, which starts with a capital and does not repeat the name.
8. rpmlint, with the project's configuration (packaging/rpmlint.toml),
   finds no error and no warning in the .rpm but no-signature (signing is
   the distributor's) and no-manual-page-for-binary (this rpmlint looks
   for a page named for the section, 1, not for the program; 6 checks the
   pages). Skipped, saying so, where rpmlint is not installed.

Exits 77 (skipped) where a tool is missing.
"""

import gzip
import hashlib
import io
import os
import platform
import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SECONDS = 300

# Each tool, and the Debian package it comes in.
TOOLS = {"cpack": "cmake", "dpkg-deb": "dpkg", "dpkg-shlibdeps": "dpkg-dev", "lintian": "lintian",
         "rpmbuild": "rpm", "rpm": "rpm", "rpm2archive": "rpm2cpio", "readelf": "binutils", "ldd": "libc-bin"}
PAGES = ["usr/share/man/man1/employees.1.gz", "usr/share/man/ko/man1/employees.1.gz"]
DEB_FILES = {"usr/bin/employees", "usr/share/doc/employees/README.md", "usr/share/doc/employees/copyright",
             "usr/share/doc/employees/changelog.gz", *PAGES}
RPM_LICENCE = "usr/share/doc/employees/LICENSE"
COPYRIGHT_FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
RPMLINT_CONFIG = HERE.parent / "packaging/rpmlint.toml"
# What rpmlint may say of the .rpm, and why each is no fault of the package.
RPMLINT_ACCEPTED = {"no-signature": "signing is the distributor's job",
                    "no-manual-page-for-binary": "rpmlint 2.4 looks for a page named 1, the section"}
# All the project's rpmlint configuration may set: what counts as a valid
# licence and how the pages are compressed, as Fedora's own configuration
# sets them. A filter, or a threshold, would silence a check.
RPMLINT_SETTINGS = {"ValidLicenses", "CompressExtension"}


def run(command, **options) -> subprocess.CompletedProcess:
    return subprocess.run(command, capture_output=True, text=True, timeout=SECONDS, **options)


def make_packages(build: Path, work: Path) -> None:
    shutil.rmtree(work, ignore_errors=True)
    (work / "home").mkdir(parents=True)
    made = run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-B", str(work), "-G", "DEB;RPM"])
    if made.returncode != 0:
        sys.exit(f"FAIL cpack:\n{made.stdout}{made.stderr}")


def needed_libraries(program: Path) -> list:
    """The sonames the program links, from its dynamic section."""
    dynamic = run(["readelf", "-d", str(program)], check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)


def owning_packages(program: Path) -> dict:
    """Each library the program needs, by soname, and the package that
    installed the file the loader finds for it."""
    owners = {}
    for line in run(["ldd", str(program)], check=True).stdout.splitlines():
        found = re.match(r"\s*(\S+) => (/\S+)", line)
        if found and found.group(1) in needed_libraries(program):
            owners[found.group(1)] = owner(found.group(2))
    return owners


def owner(library: str):
    """The package that installed the library, or None. dpkg knows a file by
    the path it was unpacked to, which may be /lib or /usr/lib, either one
    a link to the other (merged /usr), and by its real name."""
    for path in {library, os.path.realpath(library)}:
        for spelling in {path, re.sub(r"^/usr/", "/", path), re.sub(r"^/(?!usr/)", "/usr/", path)}:
            searched = run(["dpkg-query", "-S", spelling])
            if searched.returncode == 0:
                return searched.stdout.split(":")[0]
    return None


def check_names_and_checksums(work: Path, version: str) -> list:
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    expected = {f"employees_{version}_{arch}.deb", f"employees-{version}-1.{platform.machine()}.rpm"}
    made = {p.name for p in work.iterdir() if p.suffix in (".deb", ".rpm")}
    problems = [f"cpack made {sorted(made)}, not {sorted(expected)}"] if made != expected else []
    for name in sorted(made):
        checksum = work / f"{name}.sha256"
        digest = hashlib.sha256((work / name).read_bytes()).hexdigest()
        if not checksum.exists():
            problems.append(f"no {checksum.name} beside {name}")
        elif checksum.read_text().split() != [digest, name]:
            problems.append(f"{checksum.name} says {checksum.read_text()!r}, not '{digest}  {name}'")
        elif run(["sha256sum", "-c", checksum.name], cwd=work).returncode != 0:
            problems.append(f"sha256sum -c {checksum.name} fails")
    return problems


def check_lintian(deb: Path) -> list:
    linted = run(["lintian", "--pedantic", "-I", str(deb)])
    print(linted.stdout, end="")
    complaints = [line for line in linted.stdout.splitlines() if line.startswith(("E:", "W:"))]
    if complaints or linted.returncode not in (0, 1):   # 1: a tag at a level that fails
        return ["lintian:\n" + "\n".join(complaints or [linted.stderr])]
    return []


def check_control(deb: Path, owners: dict, line_editor: bool) -> list:
    problems = []
    section = run(["dpkg-deb", "-f", str(deb), "Section"]).stdout.strip()
    if section != "utils":
        problems.append(f"Section is {section!r}, not 'utils'")
    depends = run(["dpkg-deb", "-f", str(deb), "Depends"]).stdout.strip()
    named = {re.split(r"[\s(]", part.strip())[0] for part in re.split(r"[,|]", depends)}
    for soname, package in sorted(owners.items()):
        if package is None:
            problems.append(f"no Debian package installed {soname}, which the program needs")
        elif package not in named:
            problems.append(f"Depends ({depends}) does not name {package}, which has {soname}")
    if line_editor and "libedit2" not in named:
        problems.append(f"Depends ({depends}) does not name libedit2, though the build links libedit")
    return problems


def gunzipped(packed: bytes, name: str, problems: list) -> bytes:
    """The contents of the gzipped file `name`; a gzip header with a name or
    a time in it is a problem (gzip -n leaves both out, so the same build
    packs the same bytes)."""
    if packed[3] & 0x08 or packed[4:8] != b"\0\0\0\0":
        problems.append(f"{name} was gzipped with its name or time inside (gzip -n leaves them out)")
    return gzip.decompress(packed)


def check_deb_tree(deb: Path, root: Path, build: Path, version: str) -> list:
    shutil.rmtree(root, ignore_errors=True)
    run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    files = {str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir()}
    problems = []
    if files != DEB_FILES:
        problems.append(f"the .deb holds {sorted(files)}\n  missing: {sorted(DEB_FILES - files)}"
                        f"\n  extra: {sorted(files - DEB_FILES)}")

    doc = root / "usr/share/doc/employees"
    if (doc / "copyright").exists():
        copyright_file = (doc / "copyright").read_text()
        licence = (HERE.parent / "LICENSE").read_text()
        permission = licence[licence.index("Permission"):].rstrip("\n")
        body = re.search(r"\nLicense: Expat\n((?: .*\n?)+)", copyright_file)
        body = body.group(1).rstrip("\n") if body else ""
        unindented = "\n".join("" if line == " ." else line[1:] for line in body.split("\n"))
        if not copyright_file.startswith(COPYRIGHT_FORMAT + "\n"):
            problems.append("the copyright file is not in Debian's machine-readable format")
        if unindented != permission:
            problems.append("the copyright file's licence text is not LICENSE's")
        if not re.search(r"^Copyright: 20\d\d The employees authors$", copyright_file, re.M):
            problems.append("the copyright file names no copyright holder as LICENSE does")
    if (doc / "changelog.gz").exists():
        changelog = gunzipped((doc / "changelog.gz").read_bytes(), "changelog.gz", problems).decode()
        if not changelog.startswith(f"employees ({version}) "):
            problems.append(f"the changelog's latest entry is {changelog.splitlines()[0]!r}, not {version}'s")
    for page in PAGES:
        if (root / page).exists():
            made = (build / "man" / Path(page).relative_to("usr/share/man")).with_suffix("")
            if gunzipped((root / page).read_bytes(), page, problems) != made.read_bytes():
                problems.append(f"{page} is not the page the build made ({made})")
    return problems


def check_unpacked_program(root: Path, version: str) -> list:
    program = root / "usr/bin/employees"
    ran = subprocess.run([sys.executable, str(HERE / "run_transcripts.py"), str(program)], timeout=SECONDS)
    problems = [] if ran.returncode == 0 else ["the program unpacked from the .deb fails the transcript table"]
    told = run([str(program), "--version"], stdin=subprocess.DEVNULL, errors="replace")
    if told.returncode != 0 or told.stdout.split("\n")[0] != f"employees {version}":
        problems.append(f"employees --version says {told.stdout!r} (status {told.returncode}),"
                        f" not employees {version}, the packages' version")
    return problems


def check_rpm(rpm: Path, program: Path, line_editor: bool) -> list:
    problems = []
    listed = run(["rpm", "-qp", "--list", str(rpm)]).stdout.split()
    for wanted in ["/usr/bin/employees", "/" + RPM_LICENCE, *("/" + page for page in PAGES)]:
        if wanted not in listed:
            problems.append(f"the .rpm does not list {wanted}")
    licences = run(["rpm", "-qp", "--licensefiles", str(rpm)]).stdout.split()
    if licences != ["/" + RPM_LICENCE]:
        problems.append(f"rpm -qL lists {licences} as the .rpm's licence, not /{RPM_LICENCE}")
    owned = [path for path in listed if path in ("/usr", "/usr/bin", "/usr/share", "/usr/share/man",
                                                 "/usr/share/man/man1", "/usr/share/man/ko",
                                                 "/usr/share/man/ko/man1", "/usr/share/doc")]
    if owned:
        problems.append(f"the .rpm owns the system's folders {owned}")
    requires = run(["rpm", "-qp", "--requires", str(rpm)]).stdout.split("\n")
    for soname in needed_libraries(program):
        if not any(line.startswith(soname + "(") for line in requires):
            problems.append(f"the .rpm does not require {soname}, which the program needs")
    if line_editor and not any(line.startswith("libedit.so") for line in requires):
        problems.append("the .rpm does not require libedit, though the build links it")
    return problems


def check_rpm_contents(rpm: Path, build: Path) -> list:
    """The pages and the licence as the .rpm holds them (rpm2archive makes
    its payload a tar)."""
    problems = []
    payload = subprocess.run(["rpm2archive", "-"], input=rpm.read_bytes(), capture_output=True,
                             timeout=SECONDS, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(payload)) as archive:
        def contents(path: str):
            member = next((m for m in archive.getmembers() if m.name.removeprefix("./") == path), None)
            return archive.extractfile(member).read() if member else None

        for page in PAGES:
            packed = contents(page)
            made = (build / "man" / Path(page).relative_to("usr/share/man")).with_suffix("")
            if packed is not None and gunzipped(packed, page, problems) != made.read_bytes():
                problems.append(f"{page} in the .rpm is not the page the build made ({made})")
        licence = contents(RPM_LICENCE)
        if licence is not None and licence != (HERE.parent / "LICENSE").read_bytes():
            problems.append(f"{RPM_LICENCE} in the .rpm is not LICENSE")
    return problems


def check_same_description(deb: Path, rpm: Path) -> list:
    """Who made the packages, where their home is and what the program is,
    the same in both; the summary capitalised, without the name."""
    def deb_field(name: str) -> str:
        return run(["dpkg-deb", "-f", str(deb), name]).stdout.strip()

    def rpm_tag(name: str) -> str:
        return run(["rpm", "-qp", "--queryformat", f"%{{{name}}}", str(rpm)]).stdout

    problems = []
    for deb_name, rpm_name, value in [("Maintainer", "PACKAGER", deb_field("Maintainer")),
                                      ("Homepage", "URL", deb_field("Homepage")),
                                      ("Description", "SUMMARY", deb_field("Description").split("\n")[0])]:
        if not value:
            problems.append(f"the .deb has no {deb_name}")
        elif rpm_tag(rpm_name) != value:
            problems.append(f"the .rpm's {rpm_name} is {rpm_tag(rpm_name)!r}, not the .deb's {deb_name} {value!r}")
    summary = rpm_tag("SUMMARY")
    if not summary[:1].isupper() or re.search(r"\bemployees\b", summary, re.I):
        problems.append(f"the summary {summary!r} does not start with a capital, or repeats the name")
    return problems


def check_rpmlint(rpm: Path) -> list:
    # The project's configuration may only say what is valid: a filter in it
    # would hide what this check must see.
    settings = set(re.findall(r"^(\w+)\s*=", RPMLINT_CONFIG.read_text(), re.M))
    problems = [f"{RPMLINT_CONFIG.name} sets {sorted(settings - RPMLINT_SETTINGS)}; it may set only"
                f" {sorted(RPMLINT_SETTINGS)}"] if settings - RPMLINT_SETTINGS else []
    linted = run(["rpmlint", "--config", str(RPMLINT_CONFIG), str(rpm)])
    print(linted.stdout, end="")
    tags = re.findall(r"^\S+: ([EW]): (\S+)", linted.stdout, re.M)
    complaints = [f"{level}: {tag}" for level, tag in tags if tag not in RPMLINT_ACCEPTED]
    if complaints or not re.search(r"^\s*1 packages and 0 specfiles checked", linted.stdout, re.M):
        problems.append("rpmlint:\n" + "\n".join(complaints or [linted.stderr]))
    return problems


def main() -> int:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, work, version = Path(args[0]).resolve(), Path(args[1]).resolve(), args[2]
    line_editor = "--line-editor" in sys.argv
    missing = sorted({tool for tool in TOOLS if not shutil.which(tool)})
    if missing:
        install = " ".join(sorted({TOOLS[tool] for tool in missing}))
        print(f"skipped: the packages test needs {', '.join(missing)} (apt-get install {install})")
        return 77

    os.environ["HOME"] = str(work / "home")   # where rpm keeps its database
    make_packages(build, work)
    deb = next(work.glob("*.deb"), None)
    rpm = next(work.glob("*.rpm"), None)
    root = work / "deb-root"
    program = root / "usr/bin/employees"
    if deb is None or rpm is None:
        print(f"FAIL cpack made {sorted(p.name for p in work.iterdir())}: no .deb or no .rpm")
        return 1
    checks = [("names_and_checksums", lambda: check_names_and_checksums(work, version)),
              ("lintian", lambda: check_lintian(deb)),
              ("files_of_the_deb", lambda: check_deb_tree(deb, root, build, version)),
              ("control_of_the_deb", lambda: check_control(deb, owning_packages(program), line_editor)),
              ("program_from_the_deb", lambda: check_unpacked_program(root, version)),
              ("files_and_requirements_of_the_rpm", lambda: check_rpm(rpm, program, line_editor)),
              ("pages_and_licence_in_the_rpm", lambda: check_rpm_contents(rpm, build)),
              ("same_description_in_both", lambda: check_same_description(deb, rpm)),
              ("rpmlint", lambda: check_rpmlint(rpm))]
    needs_program = {"control_of_the_deb", "program_from_the_deb", "files_and_requirements_of_the_rpm"}
    failed = 0
    for name, check in checks:
        if name == "rpmlint" and not shutil.which("rpmlint"):
            print("skipped: the rpmlint check of the .rpm needs rpmlint (apt-get install rpmlint)")
            continue
        if name in needs_program and not program.exists():
            problems = ["no program unpacked from the .deb"]
        else:
            problems = check()
        failed += bool(problems)
        print(f"FAIL {name}\n  " + "\n  ".join(problems) if problems else f"ok   {name}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
