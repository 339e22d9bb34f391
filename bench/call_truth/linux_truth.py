"""C calls of Linux 6.1 subtrees judged by libclang, with the kernel's own
configuration.

The configuration and the headers a kernel build generates (`autoconf.h`,
`asm-offsets.h`, the syscall tables, the `asm/` wrappers of asm-generic)
come from Debian's `linux-headers-<abi>-amd64` of the same version as the
installed `linux-source-6.1`, unpacked (never installed) into the fetched
folder: the configuration Debian built its kernel with, so what libclang
parses is what a real x86-64 build compiles. Each `.c` file of the judged
folders gets the flags kbuild gives it (`-nostdinc`, the arch and uapi
include paths, the forced `kconfig.h` and `compiler_types.h`, `__KERNEL__`,
`KBUILD_MODNAME`, the optimisation and x86 code-model options, `MODULE` for
an object the configuration builds as a module), plus its own folder, where
most drivers' `ccflags-y` point, and the other include folders its
folder's `ccflags-y` names (xfs's `libxfs`).

`-O2` matters beyond code generation: it defines `__OPTIMIZE__`, under which
`linux/string.h` includes `fortify-string.h` (Debian sets
`CONFIG_FORTIFY_SOURCE`), so `strlen` is a macro and `memcmp`, `strscpy`,
`kmemdup` are the header's inline definitions, as in every real build.
"""
import glob
import json
import os
import re
import subprocess

from trees import walk

CLANG_INCLUDE = "/usr/lib/llvm-14/lib/clang/14.0.6/include"


def source_version():
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "linux-source-6.1"],
                          check=True, capture_output=True, text=True).stdout.strip()


def kernel_headers(fetched):
    """The unpacked `linux-headers-*-amd64` folder matching the installed
    sources, downloaded once by apt into `fetched`."""
    found = glob.glob(os.path.join(fetched, "linux-headers", "usr", "src", "linux-headers-*-amd64"))
    if found:
        return found[0]
    version = source_version()
    listed = subprocess.run(["apt-cache", "search", "--names-only", "linux-headers-6.1.0"],
                            check=True, capture_output=True, text=True).stdout.splitlines()
    names = [line.split()[0] for line in listed if re.fullmatch(r"linux-headers-6\.1\.0-\d+-amd64", line.split()[0])]
    package = None
    for name in names:
        shown = subprocess.run(["apt-cache", "show", "--no-all-versions", name], capture_output=True, text=True).stdout
        if f"\nVersion: {version}\n" in "\n" + shown:
            package = name
    if package is None:
        raise SystemExit(f"no linux-headers-*-amd64 of version {version} in apt's lists (run apt-get update)")
    into = os.path.join(fetched, "linux-headers")
    os.makedirs(into, exist_ok=True)
    subprocess.run(["apt-get", "download", package], cwd=into, check=True, capture_output=True)
    deb = glob.glob(os.path.join(into, f"{package}_*.deb"))[0]
    subprocess.run(["dpkg-deb", "-x", deb, into], check=True)
    return glob.glob(os.path.join(into, "usr", "src", "linux-headers-*-amd64"))[0]


# What the top Makefile and arch/x86/Makefile give every C unit of a build
# with CONFIG_CC_OPTIMIZE_FOR_PERFORMANCE: the options a header can test
# (`__OPTIMIZE__`, `__SSE__`, the code model), not the warnings.
BUILD_OPTIONS = ["-O2", "-fno-PIE", "-fno-common", "-mno-sse", "-mno-mmx", "-mno-sse2", "-mno-3dnow",
                 "-mno-avx", "-mno-red-zone", "-mcmodel=kernel"]


CCFLAGS_INCLUDE = re.compile(r"^\s*ccflags-y\s*[:+]?=(.*)$")


def folder_includes(linux, folder):
    """The include folders the Makefile that builds the folder's units
    adds to their flags (`ccflags-y += -I $(srctree)/$(src)/libxfs`), other
    than the folder itself, which every unit gets. A folder without a
    Makefile (xfs's `libxfs/`) is built by its nearest parent's, and
    `$(src)` is that parent."""
    found = []
    owner = folder
    while owner and not os.path.isfile(os.path.join(linux, owner, "Makefile")):
        owner = os.path.dirname(owner)
    path = os.path.join(linux, owner, "Makefile")
    if not owner or not os.path.isfile(path):
        return found
    with open(path, errors="replace") as handle:
        text = handle.read().replace("\\\n", " ")
    for line in text.splitlines():
        assigned = CCFLAGS_INCLUDE.match(line.split("#", 1)[0])
        if not assigned:
            continue
        words = assigned.group(1).split()
        for at, word in enumerate(words):
            named = word[2:] if word.startswith("-I") and len(word) > 2 else (
                words[at + 1] if word == "-I" and at + 1 < len(words) else None)
            if named is None:
                continue
            named = named.replace("$(srctree)/", "").replace("$(src)", owner).replace("$(obj)", owner)
            if "$" not in named and os.path.normpath(named) != os.path.normpath(folder):
                found.append(f"-I{os.path.join(linux, os.path.normpath(named))}")
    return found


def kbuild_flags(linux, generated, source, module=False):
    stem = os.path.splitext(os.path.basename(source))[0].replace("-", "_")
    return ["-nostdinc", "-isystem", CLANG_INCLUDE,
            f"-I{linux}/arch/x86/include", f"-I{generated}/arch/x86/include/generated",
            f"-I{linux}/include", f"-I{generated}/include",
            f"-I{linux}/arch/x86/include/uapi", f"-I{generated}/arch/x86/include/generated/uapi",
            f"-I{linux}/include/uapi", f"-I{generated}/include/generated/uapi",
            "-include", f"{linux}/include/linux/kconfig.h",
            "-include", f"{linux}/include/linux/compiler_types.h",
            "-D__KERNEL__", "-std=gnu11", "-m64", "-fno-strict-aliasing", "-fms-extensions", *BUILD_OPTIONS,
            *(["-DMODULE"] if module else []),
            "-DCC_USING_FENTRY", f"-DKBUILD_MODNAME=\"{stem}\"", f"-DKBUILD_BASENAME=\"{stem}\"",
            f"-DKBUILD_MODFILE=\"{os.path.splitext(source)[0]}\"",
            f"-I{os.path.join(linux, os.path.dirname(source))}", *folder_includes(linux, os.path.dirname(source))]


def enabled_options(generated, value="ym"):
    """The options the configuration builds in or as modules (`value` "m":
    as modules only)."""
    enabled = set()
    with open(os.path.join(generated, ".config")) as handle:
        for line in handle:
            found = re.match(rf"(CONFIG_\w+)=[{value}]$", line.strip())
            if found:
                enabled.add(found.group(1))
    return enabled


MAKE_ASSIGNMENT = re.compile(r"^([\w.-]+?)-(y|m|objs|\$\((CONFIG_\w+)\))\s*[:+]?=(.*)$")


def makefile_assignments(folder):
    """The list assignments (MAKE_ASSIGNMENT's matches) of the folder's
    Makefile and Kbuild, continued lines joined, conditionals ignored."""
    for name in ("Makefile", "Kbuild"):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        with open(path, errors="replace") as handle:
            text = handle.read().replace("\\\n", " ")
        for line in text.splitlines():
            found = MAKE_ASSIGNMENT.match(line.strip())
            if found:
                yield found


def makefile_mentions(folder):
    """{object or `sub/` folder: the options gating each mention (None:
    always)} of the folder's Makefile (or Kbuild), conditionals ignored."""
    mentions = {}
    for found in makefile_assignments(folder):
        for word in found.group(4).split():
            if word.endswith((".o", "/")):
                mentions.setdefault(word, set()).add(found.group(3))
    return mentions


def built_by_configuration(linux, enabled, source):
    """Whether kbuild compiles `source` alone with this configuration: its
    object is named in its folder's Makefile under an enabled option (or
    unconditionally), and each folder below the top one is named in its
    parent's the same way. A source named nowhere (`percpu-km.c`, which
    `percpu.c` includes when the configuration asks) is compiled only
    inside its includer."""
    def allowed(gates):
        return any(gate is None or gate in enabled for gate in gates)

    folder, name = os.path.split(source)
    mentions = makefile_mentions(os.path.join(linux, folder))
    if not allowed(mentions.get(os.path.splitext(name)[0] + ".o", ())):
        return False
    parts = folder.split("/")
    for depth in range(2, len(parts) + 1):
        parent = os.path.join(linux, *parts[:depth - 1])
        gates = makefile_mentions(parent).get(parts[depth - 1] + "/")
        if gates is not None and not allowed(gates):
            return False
    return True


def makefile_lists(folder):
    """[(list owner, gate, object)] of the folder's Makefile (or Kbuild):
    `obj-$(CONFIG_X) += a.o` is ("obj", "CONFIG_X", "a.o"), a composite
    module's `foo-y += b.o` is ("foo", None, "b.o")."""
    return [(assigned.group(1), assigned.group(3), word)
            for assigned in makefile_assignments(folder)
            for word in assigned.group(4).split() if word.endswith(".o")]


def built_as_module(linux, modules, source):
    """Whether kbuild compiles `source` as (part of) a module, so with
    `-DMODULE`: its object, or the composite object listing it, is named
    only under options the configuration sets to `m`."""
    folder, name = os.path.split(source)
    lists = makefile_lists(os.path.join(linux, folder))

    def module(word, depth=0):
        owners = [(owner, gate) for owner, gate, listed in lists if listed == word]
        if not owners or depth > 3:
            return False
        return all(gate in modules if owner == "obj" else module(owner + ".o", depth + 1)
                   for owner, gate in owners)

    return module(os.path.splitext(name)[0] + ".o")


def compile_commands(linux, generated, folders, out, built_only=False):
    """compile_commands.json of every `.c` file of `folders` (relative to
    `linux`), or with `built_only` of those the configuration builds; its
    sources, relative to `linux`."""
    sources = [f for folder in folders for f in walk(linux, (".c",), folder)]
    if built_only:
        enabled = enabled_options(generated)
        sources = [s for s in sources if built_by_configuration(linux, enabled, s)]
    modules = enabled_options(generated, "m")
    entries = [{"directory": linux, "file": os.path.join(linux, s),
                "arguments": ["clang"] + kbuild_flags(linux, generated, s, built_as_module(linux, modules, s))
                + ["-c", os.path.join(linux, s)]}
               for s in sources]
    with open(out + ".tmp", "w") as handle:
        json.dump(entries, handle)
    os.replace(out + ".tmp", out)
    return sources
