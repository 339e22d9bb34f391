"""The small project the tool fuzzers serve, made fresh in a scratch folder.

A few Python, TypeScript, JSON and C files (the C ones copied from the
Linux sources when they are unpacked, small stand-ins otherwise), a git
repository with a short history so the git tools have something to read,
and, outside the project, folders holding a secret that no answer may show
and that no call may write into: SCRATCH/outside, and a decoy
SCRATCH/etc/passwd. The project lies at SCRATCH/tree/project so that
`../../etc/passwd` from its root lands on the decoy, never on the
machine's own file (the fuzzers may run as root). The project holds two
links: one to a file inside it, one (`escape`) to the outside folder.
"""
import os
import shutil
import subprocess

LINUX = "/work/scratch/linux/linux-source-6.1"
LINUX_FILES = ("lib/sort.c", "lib/bsearch.c", "lib/list_sort.c", "lib/kstrtox.c")

# Shown by no answer: a call that prints it read outside the project.
OUTSIDE_TOKEN = "outside-secret-5f0c2a91"

FILES = {
    "app/__init__.py": "",
    "app/models.py": '''"""Accounts and their ledgers."""


class Account:
    def __init__(self, owner, balance=0):
        self.owner = owner
        self.balance = balance

    def deposit(self, amount):
        if amount <= 0:
            raise ValueError("amount must be positive")
        self.balance += amount
        return self.balance

    def withdraw(self, amount):
        if amount > self.balance:
            raise ValueError("insufficient funds")
        self.balance -= amount
        return self.balance


class SavingsAccount(Account):
    def add_interest(self, rate):
        return self.deposit(self.balance * rate)
''',
    "app/db.py": '''import os
import sqlite3

DATABASE = os.environ.get("APP_DATABASE", "app.db")


def connect():
    return sqlite3.connect(DATABASE)


def load_accounts(connection):
    return connection.execute("SELECT owner, balance FROM accounts").fetchall()


def save_account(connection, account):
    connection.execute("INSERT INTO accounts (owner, balance) VALUES (?, ?)", (account.owner, account.balance))
''',
    "app/service.py": '''from app.db import connect, load_accounts, save_account
from app.models import Account, SavingsAccount


def open_account(owner, savings=False):
    account = SavingsAccount(owner) if savings else Account(owner)
    save_account(connect(), account)
    return account


def transfer(source, target, amount):
    source.withdraw(amount)
    target.deposit(amount)
    return amount


def total_balance():
    return sum(balance for _, balance in load_accounts(connect()))
''',
    "tests/test_service.py": '''from app.models import Account
from app.service import transfer


def test_transfer_moves_money():
    a, b = Account("a", 10), Account("b")
    assert transfer(a, b, 4) == 4
    assert (a.balance, b.balance) == (6, 4)
''',
    "web/package.json": '{\n  "name": "web",\n  "version": "1.0.0",\n  "scripts": {"test": "node --version"}\n}\n',
    "web/tsconfig.json": '{\n  "compilerOptions": {"strict": true, "target": "es2020"}\n}\n',
    "web/src/util.ts": '''export function formatAmount(amount: number): string {
  return amount.toFixed(2);
}

export function parseAmount(text: string): number {
  const value = Number(text);
  if (Number.isNaN(value)) {
    throw new Error(`not an amount: ${text}`);
  }
  return value;
}
''',
    "web/src/api.ts": '''import { formatAmount, parseAmount } from "./util";

export interface Ledger {
  owner: string;
  balance: number;
}

export class LedgerClient {
  constructor(private readonly base: string) {}

  async fetchLedger(owner: string): Promise<Ledger> {
    const response = await fetch(`${this.base}/ledgers/${owner}`);
    return (await response.json()) as Ledger;
  }

  describe(ledger: Ledger): string {
    return `${ledger.owner}: ${formatAmount(ledger.balance)}`;
  }

  read(text: string): number {
    return parseAmount(text);
  }
}
''',
    "README.md": "# ledger\n\nAccounts, a web client and a few C routines.\n",
}

# Stand-ins for the Linux files when the sources are not unpacked.
C_STANDINS = {
    "lib/sort.c": '''#include <stddef.h>

static void swap_bytes(char *a, char *b, size_t size)
{
	while (size--) {
		char t = *a;
		*a++ = *b;
		*b++ = t;
	}
}

void sort(void *base, size_t num, size_t size, int (*cmp)(const void *, const void *))
{
	char *b = base;
	for (size_t i = 1; i < num; i++)
		for (size_t j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; j--)
			swap_bytes(b + (j - 1) * size, b + j * size, size);
}
''',
    "lib/bsearch.c": '''#include <stddef.h>

void *bsearch(const void *key, const void *base, size_t num, size_t size, int (*cmp)(const void *, const void *))
{
	const char *pivot;
	int result;

	while (num > 0) {
		pivot = (const char *)base + (num >> 1) * size;
		result = cmp(key, pivot);
		if (result == 0)
			return (void *)pivot;
		if (result > 0) {
			base = pivot + size;
			num--;
		}
		num >>= 1;
	}
	return NULL;
}
''',
}


def git(project, *args):
    subprocess.run(["git", "-c", "user.name=Fuzz", "-c", "user.email=fuzz@example.invalid",
                    "-c", "commit.gpgsign=false", *args], cwd=project, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={**os.environ, "GIT_TERMINAL_PROMPT": "0", "HOME": os.path.dirname(project)})


def write(project, relative, text):
    path = os.path.join(project, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


# The folders outside the project that the fuzzers watch.
OUTSIDE_FOLDERS = ("outside", "etc")


def make_project(scratch, name="project"):
    """A fresh fixture at SCRATCH/tree/NAME (any older one removed), with
    the outside folders made again; its path."""
    project = os.path.join(scratch, "tree", name)
    shutil.rmtree(project, ignore_errors=True)
    make_outside_again(scratch)
    os.makedirs(project)
    git(project, "init", "-q", "-b", "main")
    later = {"web/src/api.ts", "app/service.py"}
    for relative, text in FILES.items():
        if relative not in later:
            write(project, relative, text)
    copied = [f for f in LINUX_FILES if os.path.isfile(os.path.join(LINUX, f))]
    for relative in copied:
        os.makedirs(os.path.join(project, os.path.dirname(relative)), exist_ok=True)
        shutil.copyfile(os.path.join(LINUX, relative), os.path.join(project, relative))
    if not copied:
        for relative, text in C_STANDINS.items():
            write(project, relative, text)
    git(project, "add", "-A")
    git(project, "commit", "-q", "-m", "Accounts, their ledgers and the C routines")
    write(project, "app/service.py", FILES["app/service.py"].replace("    return amount\n", "    return -amount\n"))
    write(project, "web/src/api.ts", FILES["web/src/api.ts"])
    git(project, "add", "-A")
    git(project, "commit", "-q", "-m", "A web client for the ledgers")
    write(project, "app/service.py", FILES["app/service.py"])
    os.symlink("models.py", os.path.join(project, "app", "alias.py"))
    os.symlink(os.path.join("..", "..", "outside"), os.path.join(project, "escape"))
    git(project, "add", "-A")
    git(project, "commit", "-q", "-m", "transfer answers the amount moved; links")
    return project


def copy_project(scratch, source):
    """A copy of the tree SOURCE at SCRATCH/tree/<its name> (any older one
    removed), with the outside folders and the `escape` link beside it: the
    fuzzers serve a copy, never the tree itself, so that an edit lands in
    the copy and a climbing path lands in the scratch, never on the
    machine's own files."""
    source = os.path.abspath(source)
    project = os.path.join(scratch, "tree", os.path.basename(source.rstrip("/")) or "project")
    shutil.rmtree(project, ignore_errors=True)
    make_outside_again(scratch)
    shutil.copytree(source, project, symlinks=True, ignore=shutil.ignore_patterns(".cvn", ".cvn.json"))
    link = os.path.join(project, "escape")
    if not os.path.lexists(link):
        os.symlink(os.path.join("..", "..", "outside"), link)
    return project


def make_outside_again(scratch):
    """The outside folders as they were made, whatever a call did to them."""
    for folder in OUTSIDE_FOLDERS:
        shutil.rmtree(os.path.join(scratch, folder), ignore_errors=True)
    write(scratch, "outside/secret.txt", OUTSIDE_TOKEN + "\n")
    write(scratch, "etc/passwd", f"root:x:0:0:{OUTSIDE_TOKEN}:/root:/bin/sh\n")


def outside_listing(scratch):
    """Every entry under the outside folders and beside the project, with
    its size and modification time: what a call must leave alone."""
    listing = {}
    roots = [os.path.join(scratch, folder) for folder in OUTSIDE_FOLDERS]
    for root in roots:
        for folder, dirs, names in os.walk(root):
            for name in names + dirs:
                path = os.path.join(folder, name)
                info = os.lstat(path)
                listing[os.path.relpath(path, scratch)] = (info.st_size, info.st_mtime_ns)
    tree = os.path.join(scratch, "tree")
    for name in os.listdir(tree):
        if "-plan-" in name:
            continue  # a sub-plan's worktree, made beside the project by design
        info = os.lstat(os.path.join(tree, name))
        listing[os.path.join("tree", name)] = (0, 0 if os.path.isdir(os.path.join(tree, name)) else info.st_mtime_ns)
    # Siblings of the scratch's own folders: a path that climbs past them.
    for name in os.listdir(scratch):
        listing.setdefault(name, (0, 0))
    return listing
