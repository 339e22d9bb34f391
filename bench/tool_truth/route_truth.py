#!/usr/bin/python3
"""The routes `code_route` lists, against the framework's own resolver.

    route_truth.py [--cvn build/src/cvn] [--scratch /tmp/route_truth] [--details]

django: Debian's python3-django contrib apps that ship URL lists (auth,
admindocs, flatpages), copied into a project whose one URL module
includes each under a prefix, as a site mounts them. `code_route` with no
route lists every (path, handler) it finds; oracle_django_routes.py asks
Django's resolver (run here, offline) for every URL the project serves and
the view each calls. A row is right when its path and its handler's last
name (`views.LoginView` is `LoginView`) are one of the resolver's. Then
each URL is asked as a request path (`/accounts/reset/x1/x1/`, a sample
value in each converter) and judged on naming the URL and view that
`django.urls.resolve` takes the request to, and no other (a row holding
the request as a part of its path is listed by the tool's rule and left
out).
"""
import ast
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "call_truth"))
from cvn_graph import CvnSession  # noqa: E402
import trees  # noqa: E402
from relation_truth import Score  # noqa: E402
from tool_truth import bench_arguments, report, timed  # noqa: E402

DJANGO = "/usr/lib/python3/dist-packages/django"
DJANGO_APPS = ("auth", "admindocs", "flatpages")
# The prefix each app is mounted under.
DJANGO_URLS = '''from django.urls import include, path

urlpatterns = [
    path('accounts/', include('django.contrib.auth.urls')),
    path('admindocs/', include('django.contrib.admindocs.urls')),
    path('pages/', include('django.contrib.flatpages.urls')),
]
'''
INSTALLED = ("django.contrib.contenttypes", "django.contrib.auth", "django.contrib.sites", "django.contrib.flatpages",
             "django.contrib.admindocs")
# The same project with the admin site mounted too: its own URLs come from
# django.contrib.admin, which the tree does not hold, but the ones a
# registered ModelAdmin of the tree adds (UserAdmin's password page) are
# the tree's.
DJANGO_ADMIN_URLS = DJANGO_URLS.replace("from django.urls", "from django.contrib import admin\nfrom django.urls").replace(
    "urlpatterns = [\n", "urlpatterns = [\n    path('admin/', admin.site.urls),\n")
INSTALLED_ADMIN = INSTALLED + ("django.contrib.admin",)

ROW = re.compile(r"^\| (\S+) \| (\S+) \| (\S+) \| (\S+):(\d+) \|$")


def django_tree(scratch, urls=DJANGO_URLS, installed=INSTALLED):
    root = os.path.join(scratch, "tree")
    for app in DJANGO_APPS:
        trees.link_tree(os.path.join(DJANGO, "contrib", app), os.path.join(root, "django", "contrib", app))
    os.makedirs(os.path.join(root, "portal"))
    open(os.path.join(root, "portal", "__init__.py"), "w").close()
    with open(os.path.join(root, "portal", "urls.py"), "w") as handle:
        handle.write(urls)
    out = os.path.join(scratch, "routes.json")
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "oracle_django_routes.py"), root, "portal.urls", out,
                    *[word for app in installed for word in ("--app", app)]], check=True)
    answers = json.load(open(out))
    return root, {tuple(r) for r in answers["routes"]}, answers["requests"]


def rows(text):
    return [(m[1], m[2], m[3].rsplit(".", 1)[-1]) for m in map(ROW.match, text.splitlines()) if m]


def admin_views(root):
    """The names the `get_urls` methods of the tree's admin.py files use:
    the views an admin URL of the tree's own can call (a view the tree
    overrides, such as `add_view`, is still routed by Django's own list)."""
    names = set()
    for file in trees.walk(root, (".py",)):
        if os.path.basename(file) != "admin.py":
            continue
        for d in ast.walk(ast.parse(open(os.path.join(root, file), encoding="utf-8").read())):
            if isinstance(d, ast.FunctionDef) and d.name == "get_urls":
                names |= {n.attr for n in ast.walk(d) if isinstance(n, ast.Attribute)}
                names |= {n.id for n in ast.walk(d) if isinstance(n, ast.Name)}
    return names


def check_admin(args, score):
    """The listing of the project with the admin site mounted, judged on
    the resolver's URLs the tree can hold: those outside /admin/, and those
    below it whose view the tree's admin.py files define."""
    scratch = os.path.join(args.scratch, "django-admin")
    trees.fresh_scratch(scratch)
    root, want, _ = django_tree(scratch, DJANGO_ADMIN_URLS, INSTALLED_ADMIN)
    own = admin_views(root)
    want = {(path, handler) for path, handler in want if not path.startswith("/admin/") or handler in own}
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        text, seconds = timed(session, "code_route", {})
        score.judge("all routes", {(path, handler) for _, path, handler in rows(text)}, want, seconds)
    finally:
        session.close()


def main():
    parser = bench_arguments("route_truth")
    args = parser.parse_args()
    scratch = os.path.join(args.scratch, "django")
    trees.fresh_scratch(scratch)
    root, want, requests = django_tree(scratch)
    listed, asked = Score("route listing django"), Score("route asked django")
    session = CvnSession(os.path.abspath(args.cvn), root, scratch)
    try:
        text, seconds = timed(session, "code_route", {})
        listed.judge("all routes", {(path, handler) for _, path, handler in rows(text)}, want, seconds)
        for request, path, handler in requests:
            text, seconds = timed(session, "code_route", {"route": request})
            # A row whose path holds the request as a part of it is listed by
            # the tool's rule (`/admindocs/` lists all below it): not judged.
            got = {(p, h) for _, p, h in rows(text) if p == path or request not in p}
            asked.judge(request, got, {(path, handler)}, seconds)
    finally:
        session.close()
    print(f"django: {len(want)} URLs by Django's resolver")
    admin = Score("route listing django+admin")
    check_admin(args, admin)
    report([listed, asked, admin], args)


if __name__ == "__main__":
    main()
