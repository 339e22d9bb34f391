"""The trees def_truth judges: Debian packages of projects nobody here wrote,
fetched once (`apt-get source` or `apt-get download`, no root needed for
either) and unpacked under the sources folder.

`tuned` says whether walker changes were made while looking at the corpus;
each language keeps one untuned corpus, whose details nobody read, for an
honest measure before and after."""
import glob
import os
import subprocess

from trees import link_tree


class Corpus:
    def __init__(self, name, language, package, below, extensions, *, binary=False, own_oracle=None,
                 ctags_language=None, suffix=None, tuned=False):
        self.name = name
        self.language = language
        self.package = package
        self.below = below              # the judged folder inside the unpacked package (a glob)
        self.extensions = extensions
        self.binary = binary            # a binary package's files (apt-get download) rather than its source
        self.own_oracle = own_oracle    # "ruby", "php" or "elixir": the language's own parser (oracles.py)
        self.ctags_language = ctags_language or language
        self.suffix = suffix            # extensionless scripts are linked with this extension added
        self.tuned = tuned

    def oracle_name(self):
        return self.own_oracle or "ctags"

    def oracle_scopes(self):
        """Whether the oracle says which definition holds a callable: ctags
        gives Lua's functions no scope, nested ones included."""
        return self.own_oracle is not None or self.ctags_language != "Lua"

    def fetch(self, sources):
        """The folder of the unpacked package holding `below`, fetched if missing."""
        into = os.path.join(sources, self.package + (".deb" if self.binary else ""))
        if not os.path.isdir(into):
            os.makedirs(into + ".part", exist_ok=True)
            if self.binary:
                subprocess.run(["apt-get", "download", self.package], cwd=into + ".part", check=True)
                for deb in glob.glob(os.path.join(into + ".part", "*.deb")):
                    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(into + ".part", "x")], check=True)
            else:
                subprocess.run(["apt-get", "source", "--download-only", self.package], cwd=into + ".part", check=True)
                unpacked = os.path.join(into + ".part", "x")
                os.makedirs(unpacked, exist_ok=True)
                for dsc in glob.glob(os.path.join(into + ".part", "*.dsc")):
                    # The upstream tarball alone serves when the archive lacks the Debian part.
                    if subprocess.run(["dpkg-source", "-x", "--skip-patches", dsc], cwd=unpacked).returncode:
                        for tarball in glob.glob(os.path.join(into + ".part", "*.orig.tar.*")):
                            subprocess.run(["tar", "-xf", tarball], cwd=unpacked, check=True)
            os.rename(into + ".part", into)
        found = sorted(glob.glob(os.path.join(into, "x", self.below)))
        if not found:
            raise SystemExit(f"{self.name}: no {self.below} in {into}/x")
        return found[0]

    def link(self, root, project):
        link_tree(root, project)
        if self.suffix:
            for folder, _, names in os.walk(project):
                for name in names:
                    if "." not in name:
                        path = os.path.join(folder, name)
                        os.rename(path, path + self.suffix)

    def judges(self, stored):
        return stored.endswith(self.extensions)


class LinuxCorpus(Corpus):
    """Folders of the Linux 6.1 sources (a local tree, nothing fetched),
    linked with `include/` and `arch/x86/include` as a developer indexes
    a subsystem; only the judged folders' files are judged. The tree's
    top `.gitignore` stays out: Debian's ends with `/*`."""

    LINUX = "/work/corpora/linux-source-6.1"

    def __init__(self, name, folders, tuned=False):
        super().__init__(name, "C", "linux-source-6.1", "", (".c", ".h"), tuned=tuned)
        self.folders = folders

    def fetch(self, sources):
        if not os.path.isdir(os.path.join(self.LINUX, "kernel")):
            raise SystemExit(f"{self.name}: no Linux sources at {self.LINUX}")
        return self.LINUX

    def link(self, root, project):
        for folder in sorted(set(self.folders) | {"include", "arch/x86/include"}):
            link_tree(root, project, folder)

    def judges(self, stored):
        return stored.endswith(self.extensions) and any(stored.startswith(f"./{f}/") for f in self.folders)


CORPORA = {c.name: c for c in [
    Corpus("rack", "Ruby", "ruby-rack", "usr/share/rubygems-integration/all/gems/rack-*/lib", (".rb",), binary=True,
           own_oracle="ruby", tuned=True),
    Corpus("rake", "Ruby", "rake", "usr/share/rubygems-integration/all/gems/rake-*/lib", (".rb",), binary=True,
           own_oracle="ruby"),
    Corpus("symfony-console", "PHP", "symfony", "symfony-*/src/Symfony/Component/Console", (".php",),
           own_oracle="php", tuned=True),
    Corpus("composer", "PHP", "composer", "composer-*/src", (".php",), own_oracle="php"),
    Corpus("luarocks", "Lua", "luarocks", "luarocks-*/src", (".lua",), tuned=True),
    Corpus("penlight", "Lua", "lua-penlight", "usr/share/lua/5.*/pl", (".lua",), binary=True),
    Corpus("elixir", "Elixir", "elixir-lang", "elixir-lang-*/lib/elixir/lib", (".ex", ".exs"), own_oracle="elixir",
           tuned=True),
    Corpus("mix", "Elixir", "elixir-lang", "elixir-lang-*/lib/mix/lib", (".ex", ".exs"), own_oracle="elixir"),
    Corpus("mono-core", "C#", "mono", "mono-*/mcs/class/System.Core", (".cs",), tuned=True),
    Corpus("mono-json", "C#", "mono", "mono-*/mcs/class/System.Json", (".cs",)),
    Corpus("mcs", "C#", "mono", "mono-*/mcs/mcs", (".cs",)),
    Corpus("hlint", "Haskell", "hlint", "hlint-*/src", (".hs",), tuned=True),
    Corpus("xmonad", "Haskell", "xmonad", "xmonad-*/src", (".hs",)),
    Corpus("devscripts", "Sh", "devscripts", "devscripts-*/scripts", (".sh", ".bash"), tuned=True),
    LinuxCorpus("linux-sched-ext4", ["kernel/sched", "fs/ext4"], tuned=True),
    LinuxCorpus("linux-mm-ipv4", ["mm", "net/ipv4"]),
    LinuxCorpus("linux-crypto-lib-i915", ["crypto", "lib", "drivers/gpu/drm/i915"]),
    LinuxCorpus("linux-kernel-drivers-base", ["kernel", "drivers/base", "fs/proc"]),
    LinuxCorpus("linux-net-scsi-sound", ["drivers/net/ethernet/intel", "drivers/scsi", "sound/core"]),
    LinuxCorpus("linux-x86-btrfs-netcore", ["arch/x86/kernel", "fs/btrfs", "net/core"], tuned=True),
    LinuxCorpus("linux-usb-xfs-netfilter", ["drivers/usb", "fs/xfs", "net/netfilter"]),
    LinuxCorpus("linux-wireless-staging-media", ["drivers/net/wireless", "drivers/staging", "drivers/media"],
                tuned=True),
    LinuxCorpus("linux-include", ["include", "arch/x86/include"]),
    LinuxCorpus("linux-kvm-soc-perf", ["arch/x86/kvm", "sound/soc", "tools/perf"]),
    Corpus("bash-completion", "Sh", "bash-completion", "bash-completion-*/completions", (".bash",), suffix=".bash"),
]}
