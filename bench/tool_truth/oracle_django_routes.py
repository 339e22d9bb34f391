#!/usr/bin/python3
"""Every URL a Django project serves, by Django's own resolver.

    oracle_django_routes.py ROOT URLCONF OUT.json [--app APP ...]

Configures Django (Debian's python3-django) with ROOT first on the path,
URLCONF as the root URL module and the APPs installed, and walks
`get_resolver().url_patterns`: every include's prefix joined to the
entries below it. A regular expression entry's own `^` and `$` are dropped
where it is joined, as Django joins them. Each URL is written with the
view it calls: a class-based view's class name, else the function's name.
Each URL written with converters (`<uidb64>`, `<path:url>`) is also made
into a request path, a sample value in each converter, and that request is
resolved by `django.urls.resolve`: the view it reaches is the answer for
it (a regular expression entry gets no request).

    {"routes": [["/accounts/login/", "LoginView"], ...],
     "requests": [["/accounts/reset/x1/x1/", "/accounts/reset/<uidb64>/<token>/", "PasswordResetConfirmView"], ...]}
"""
import argparse
import json
import re
import sys


def pattern_text(pattern):
    text = str(pattern)
    if type(pattern).__name__ == "RegexPattern":
        text = text.removeprefix("^").removesuffix("$").removesuffix(r"\Z")
    return text


def view_name(callback):
    view_class = getattr(callback, "view_class", None)
    if view_class is not None:
        return view_class.__name__
    return getattr(callback, "__name__", type(callback).__name__)


def walk(patterns, prefix, found):
    for entry in patterns:
        if hasattr(entry, "url_patterns"):
            walk(entry.url_patterns, prefix + pattern_text(entry.pattern), found)
        else:
            found.append(["/" + prefix + pattern_text(entry.pattern), view_name(entry.callback)])


SAMPLES = {"int": "7", "path": "a/b", "uuid": "12345678-1234-5678-1234-567812345678"}


def request_of(route):
    if "(?" in route or "\\" in route:
        return None
    return re.sub(r"<(?:(\w+):)?\w+>", lambda m: SAMPLES.get(m[1] or "str", "x1"), route)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("urlconf")
    parser.add_argument("out")
    parser.add_argument("--app", action="append", default=[])
    args = parser.parse_args()
    sys.path.insert(0, args.root)
    import django
    from django.conf import settings
    settings.configure(ROOT_URLCONF=args.urlconf, INSTALLED_APPS=args.app, SECRET_KEY="oracle", SITE_ID=1,
                       DATABASES={})
    django.setup()
    from django.urls import Resolver404, get_resolver, resolve
    found = []
    walk(get_resolver().url_patterns, "", found)
    requests = []
    for route, _ in found:
        request = request_of(route)
        if request is None:
            continue
        try:
            match = resolve(request)
        except Resolver404:
            continue
        requests.append([request, "/" + match.route, view_name(match.func)])
    with open(args.out, "w") as handle:
        json.dump({"routes": found, "requests": requests}, handle)


if __name__ == "__main__":
    main()
