#!/usr/bin/env python3
"""Make a git repository whose commits are successive published versions of an npm package.

    make_npm_history.py REPO PACKAGE VERSION... [--keep PATH]...

Each VERSION is fetched with `npm pack` (into REPO's sibling folder
REPO.tarballs, kept so a second run fetches nothing), its PATHs (what
`--keep` names inside the tarball's `package/`; by default `src`, `lib`,
`index.js`, `index.d.ts`, `package.json` and `tsconfig.json`, those that
exist) replace the whole tree, and the result is committed and tagged
`vVERSION`. The history of real releases nobody here wrote, for
`graph_equality.py --steps history --history vA..vB`: the built bundles
(`dist/`) are left out, as a developer's tree holds only what is written.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

DEFAULT_KEEP = ["src", "lib", "index.js", "index.d.ts", "package.json", "tsconfig.json"]


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, stdout=subprocess.DEVNULL)


def tarball(folder, package, version):
    """The version's tarball in folder, fetched by npm when not there yet."""
    name = f"{package.lstrip('@').replace('/', '-')}-{version}.tgz"
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        subprocess.run(["npm", "pack", f"{package}@{version}", "--silent"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
    if not os.path.exists(path):
        sys.exit(f"npm pack gave no {name} in {folder}")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("repo")
    parser.add_argument("package")
    parser.add_argument("versions", nargs="+")
    parser.add_argument("--keep", action="append", help="a path inside the package kept in each commit")
    args = parser.parse_args()
    repo = os.path.abspath(args.repo)
    if os.path.exists(repo):
        sys.exit(f"{repo} exists already: give a new folder")
    tarballs = repo.rstrip("/") + ".tarballs"
    os.makedirs(tarballs, exist_ok=True)
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    for version in args.versions:
        for entry in os.listdir(repo):
            if entry != ".git":
                target = os.path.join(repo, entry)
                shutil.rmtree(target) if os.path.isdir(target) and not os.path.islink(target) else os.remove(target)
        with tempfile.TemporaryDirectory(dir=tarballs) as unpacked:
            with tarfile.open(tarball(tarballs, args.package, version)) as archive:
                archive.extractall(unpacked, filter="data")
            package = os.path.join(unpacked, "package")
            for path in args.keep or DEFAULT_KEEP:
                source = os.path.join(package, path)
                if os.path.isdir(source):
                    shutil.copytree(source, os.path.join(repo, path), symlinks=True)
                elif os.path.isfile(source):
                    os.makedirs(os.path.dirname(os.path.join(repo, path)), exist_ok=True)
                    shutil.copy2(source, os.path.join(repo, path))
        git(repo, "add", "-A")
        git(repo, "-c", "user.name=history", "-c", "user.email=history@localhost", "commit", "-q",
            "--allow-empty", "-m", f"{args.package} {version}")
        git(repo, "tag", f"v{version}")
        print(f"{args.package} {version}", flush=True)


if __name__ == "__main__":
    main()
