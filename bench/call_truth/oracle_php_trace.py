#!/usr/bin/python3
"""Which PHP calls really happened: a package's own test suite run under
Xdebug's function trace.

    oracle_php_trace.py TREE OUT.json [--tests test] [--work DIR] [--bootstrap FILE] [--no-configuration]

Needs Debian's `php-cli`, `php-xdebug` and `phpunit`. TREE is a Composer
package (its `composer.json` names its PSR-4 folders, `autoload` and
`autoload-dev`). The package's dependencies are Debian's (`/usr/share/php`),
its own classes are loaded from TREE by an autoloader written into the work
folder; a package whose test bootstrap requires `vendor/autoload.php` gets
that file in TREE (one line requiring the work folder's, as Debian's own
build makes one).

Each `*Test.php` under TREE/--tests runs as its own `phpunit` process with
`xdebug.mode=trace` in the machine-readable format (`trace_format=1`); the
trace is read and deleted before the next one starts (one test file's trace
can be hundreds of megabytes). An entry record names the function entered
and the file and line it was called from; the caller is the function
entered one level up. So a pair is a call that ran: the caller, the callee,
the call site.

Every function named in a pair is then located by reflection (a second PHP
process with the same autoloader): `Class->m` and `Class::m` by
`ReflectionMethod` (the class that declares it, a trait's method in the
trait's file), `ns\\f` by `ReflectionFunction`, `{closure:FILE:S-E}` from
its name.

OUT.json: {"functions": {trace name: [file, start, end, kind, overrides]} (file
relative to TREE; kind "method", "function", "closure" or "method of
anonymous class", whose lines are the class's; overrides: [file, line] of
each method of its name its bases, interfaces and traits declare; functions outside
TREE are left out), "pairs": [[caller, callee, file, line, times], ...]
(both in TREE), "sites": [[caller, file, line, callee short name, callee],
...] (every call made from a function of TREE, whatever it called:
PHPUnit's, PHP's own functions, the tree's)}.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

AUTOLOAD = r"""<?php
// The package's own classes by its composer.json's PSR-4 folders, asked
// before PHPUnit's loader, which would load Debian's installed copy of a
// package PHPUnit itself depends on.
spl_autoload_register(function ($class) {
    foreach (%s as [$prefix, $dir]) {
        if (strncmp($class, $prefix, strlen($prefix)) !== 0) continue;
        $file = $dir . '/' . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
        if (is_file($file)) { require $file; return; }
    }
}, true, true);
// Its dependencies as Debian installs them.
// (PSR-7's interfaces sit a level deeper, `Psr/Http/Message/autoload.php`,
// beside their factories' `factory-autoload.php`.)
foreach (array_merge(glob('/usr/share/php/*/*/autoload.php') ?: [], glob('/usr/share/php/*/*/*/autoload.php') ?: [],
                     glob('/usr/share/php/*/*/*/factory-autoload.php') ?: []) as $dependency) {
    if (strpos($dependency, '/PHPUnit/') === false) require_once $dependency;
}
"""

# Reads trace names on stdin, one a line, and prints each one's
# [name, file, start, end, kind] as a JSON line (nothing for one that is
# not found), each after a line naming it: a class that cannot be loaded
# ends the process, and the caller goes on after it.
LOCATE = r"""<?php
require '/usr/share/php/PHPUnit/Autoload.php';
require %s;
while (($name = fgets(STDIN)) !== false) {
    $name = rtrim($name, "\n");
    echo json_encode($name), "\n";
    try {
        if (preg_match('/\{closure:(.*):(\d+)-(\d+)\}$/', $name, $m)) {
            echo json_encode([$name, $m[1], (int)$m[2], (int)$m[3], 'closure', []], JSON_UNESCAPED_SLASHES), "\n";
            continue;
        }
        // A method of an anonymous class: the class's lines.
        if (preg_match('/^\{anonymous-class:(.*):(\d+)-(\d+)\}(?:->|::)([^:>]+)$/', $name, $m)) {
            echo json_encode([$name, $m[1], (int)$m[2], (int)$m[3], 'method of anonymous class', []],
                             JSON_UNESCAPED_SLASHES), "\n";
            continue;
        }
        if (preg_match('/^(.*?)(->|::)([^:>]+)$/', $name, $m)) {
            $r = new ReflectionMethod($m[1], $m[3]);
            $kind = 'method';
        } else {
            $r = new ReflectionFunction($name);
            $kind = 'function';
        }
        // The methods it overrides or implements: a call written
        // against a base's or an interface's method runs this one.
        $overrides = [];
        if ($kind === 'method') {
            $class = $r->getDeclaringClass();
            $bases = $class->getInterfaces();
            for ($parent = $class->getParentClass(); $parent; $parent = $parent->getParentClass()) $bases[] = $parent;
            // A class's own method replaces a trait's of the name, as an
            // override does a base's: the traits it and its bases use
            // (and the traits those use) count as bases.
            $users = array_merge([$class], $bases);
            while ($users) {
                $user = array_shift($users);
                foreach ($user->getTraits() as $trait) {
                    $bases[] = $trait;
                    $users[] = $trait;
                }
            }
            foreach ($bases as $base) {
                if ($base->hasMethod($m[3])) {
                    $declared = $base->getMethod($m[3]);
                    if ($declared->getDeclaringClass()->getName() === $base->getName() && $declared->getFileName())
                        $overrides[] = [$declared->getFileName(), $declared->getStartLine()];
                }
            }
        }
        if ($r->getFileName()) {
            echo json_encode([$name, $r->getFileName(), $r->getStartLine(), $r->getEndLine(), $kind, $overrides],
                             JSON_UNESCAPED_SLASHES), "\n";
        }
    } catch (Throwable $e) {
    }
}
"""

# Entered "functions" that are no functions: the script's body and the
# files it includes.
NOT_FUNCTIONS = {"{main}", "require", "require_once", "include", "include_once"}
SHORT = re.compile(r"(?:->|::)([^:>]+)$")


def autoloader(tree, work):
    composer = json.load(open(os.path.join(tree, "composer.json")))
    folders = []
    for section in ("autoload", "autoload-dev"):
        for prefix, dirs in composer.get(section, {}).get("psr-4", {}).items():
            for folder in dirs if isinstance(dirs, list) else [dirs]:
                folders.append((prefix, os.path.normpath(os.path.join(tree, folder))))
    php_list = "[" + ", ".join(f"[{json.dumps(p)}, {json.dumps(d)}]" for p, d in folders) + "]"
    path = os.path.join(work, "autoload.php")
    with open(path, "w") as handle:
        handle.write(AUTOLOAD % php_list)
    vendor = os.path.join(tree, "vendor", "autoload.php")
    mark = "// written by oracle_php_trace.py\n"
    if not os.path.exists(vendor) or mark in open(vendor).read():
        os.makedirs(os.path.dirname(vendor), exist_ok=True)
        with open(vendor, "w") as handle:
            handle.write(f"<?php\n{mark}require_once {json.dumps(path)};\n")
    return path


def read_trace(path, tree, pairs, sites):
    """Adds the trace's calls made from inside `tree`."""
    stack = {}
    inside = tree.rstrip("/") + "/"
    with open(path, errors="replace") as handle:
        for raw in handle:
            fields = raw.rstrip("\n").split("\t")
            if len(fields) < 10 or fields[2] != "0":
                continue
            level, name, user, file, line = int(fields[0]), fields[5], fields[6] == "1", fields[8], fields[9]
            stack[level] = name
            caller = stack.get(level - 1)
            if caller is None or caller in NOT_FUNCTIONS or not file.startswith(inside):
                continue
            site = (caller, file[len(inside):], int(line))
            short = SHORT.search(name)
            short = short.group(1) if short else name.rsplit("\\", 1)[-1]
            if user and name not in NOT_FUNCTIONS:
                pairs[(caller, name) + site[1:]] += 1
            sites.add(site + (short, name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tree")
    parser.add_argument("out")
    parser.add_argument("--tests", default="test")
    parser.add_argument("--work")
    parser.add_argument("--bootstrap", help="the suite's bootstrap, relative to TREE (default: phpunit.xml.dist's)")
    # A suite whose configuration names a listener of a package Debian
    # leaves out (Twig's Symfony PHPUnit bridge) cannot start with it.
    parser.add_argument("--no-configuration", action="store_true", help="run phpunit without the tree's phpunit.xml")
    args = parser.parse_args()
    tree = os.path.realpath(args.tree)
    work = os.path.realpath(args.work or tempfile.mkdtemp(prefix="php_trace-"))
    os.makedirs(work, exist_ok=True)
    loader = autoloader(tree, work)
    bootstrap = args.bootstrap
    if bootstrap is None:
        for config in ("phpunit.xml.dist", "phpunit.xml"):
            if os.path.exists(os.path.join(tree, config)):
                found = re.search(r'bootstrap="([^"]+)"', open(os.path.join(tree, config)).read())
                bootstrap = found.group(1) if found else None
                break
    bootstrap = os.path.join(tree, bootstrap) if bootstrap else loader
    pairs, sites = collections.Counter(), set()
    traced = os.path.join(work, "traced.json")
    tests = sorted(os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(tree, args.tests))
                   for name in names if name.endswith("Test.php"))
    failed, count = 0, len(tests)
    if os.path.exists(traced):
        saved = json.load(open(traced))
        pairs.update({tuple(p[:-1]): p[-1] for p in saved["pairs"]})
        sites = {tuple(s) for s in saved["sites"]}
        failed, count = saved["failed"], saved["tests"]
        tests = []
    for test in tests:
        for old in os.listdir(work):
            if old.startswith("trace."):
                os.remove(os.path.join(work, old))
        run = subprocess.run(["php", "-d", "memory_limit=2G", "-d", "xdebug.mode=trace",
                              "-d", "xdebug.start_with_request=yes", "-d", "xdebug.trace_format=1",
                              "-d", f"xdebug.output_dir={work}", "-d", "xdebug.trace_output_name=trace",
                              "/usr/bin/phpunit", *(["--no-configuration"] if args.no_configuration else []),
                              "--bootstrap", bootstrap, test],
                             cwd=tree, capture_output=True, text=True)
        failed += run.returncode != 0
        trace = os.path.join(work, "trace.xt")
        if os.path.exists(trace):
            read_trace(trace, tree, pairs, sites)
            os.remove(trace)
        print(f"{os.path.relpath(test, tree)}: rc {run.returncode}, {len(pairs)} pairs so far", file=sys.stderr)
    if tests:
        with open(traced, "w") as handle:
            json.dump({"pairs": [[*p, n] for p, n in pairs.items()], "sites": sorted(sites), "failed": failed,
                       "tests": len(tests)}, handle)
    names = sorted({p[0] for p in pairs} | {p[1] for p in pairs} | {s[0] for s in sites})
    script = os.path.join(work, "locate.php")
    with open(script, "w") as handle:
        handle.write(LOCATE % json.dumps(bootstrap))
    functions = {}
    todo = names
    while todo:
        located = subprocess.run(["php", script], input="\n".join(todo) + "\n", capture_output=True, text=True,
                                 cwd=tree).stdout
        asked = 0
        for line in located.splitlines():
            record = json.loads(line)
            if isinstance(record, str):
                asked += 1
                continue
            name, file, start, end, kind, overrides = record
            file = os.path.realpath(file)
            if file.startswith(tree + "/"):
                overrides = [[os.path.realpath(f)[len(tree) + 1:], line] for f, line in overrides
                             if os.path.realpath(f).startswith(tree + "/")]
                functions[name] = [file[len(tree) + 1:], start, end, kind, overrides]
        todo = todo[max(asked, 1):]
    with open(args.out, "w") as handle:
        json.dump({"functions": functions,
                   "pairs": [[*p, n] for p, n in sorted(pairs.items()) if p[0] in functions and p[1] in functions],
                   "sites": sorted([*s] for s in sites if s[0] in functions),
                   "test_files": count, "failed_test_files": failed}, handle)
    print(f"{count} test files ({failed} not passing), {len(functions)} functions, "
          f"{len(pairs)} traced pairs", file=sys.stderr)


if __name__ == "__main__":
    main()
