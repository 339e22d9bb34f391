"""Counts of Linux 6.1 call edges that cannot be true (filled in below)."""


def measure(args):
    return ""
