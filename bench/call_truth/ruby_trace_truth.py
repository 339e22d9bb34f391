#!/usr/bin/python3
"""How true cvn's Ruby call edges are, judged by the calls a running
program made (oracle_ruby_trace.rb: a TracePoint on every Ruby-level call).

    bench/call_truth/ruby_trace_truth.py [--tree rubygems|rake|minitest|rss|rack|kramdown ...] [--cvn PATH] [--details DIR]

Each tree is Ruby code of Debian's packages (RubyGems, rake, minitest and
rss as installed here; rack unpacked from `ruby-rack` under --work); a run
that exercises much of it is made under the trace (RubyGems: `gem`
subcommands on a gem the run builds; rake: its command line over a
Rakefile of tasks, files, rules and namespaces; minitest and rss: their
own test suites; rack: a script that sends mock requests through a stack
of its middleware and calls its helpers), and the tree is hard-linked
into a scratch folder and indexed alone by the built `cvn mcp`.

A traced pair is a call that ran: its call site (file, line) and the def
it ran, which is cvn's function or method node of that name whose lines
hold the def's line. A call ran from a C method (`sort` calling `<=>`,
`Hash#[]` calling `hash`, string interpolation calling `to_s`) is not a
call written at its line: a pair counts only when its site's line holds
the callee's name (for `initialize` a `new`; for a setter `x=` an
assignment to `x`; anywhere a `super`); operators are left out.

Recall: the traced pairs (caller, callee) whose callee is a cvn node, the
caller being cvn's innermost function or method node around the site (or
the site's file, for code outside any), found as a CALLS edge from the
caller to the callee or to a def of that name up the receiver's ancestors
(an override's base, as the call is written). cvn keeps one edge of a
caller to a callee, at its first call line, so the pairs are counted by
caller, not by line. `Foo.new` running `initialize` is found as well by an
edge to the class of that `initialize`, or, for one the class inherits, by
an edge from the call's line to a class (a construction is linked to the
class made, as in every language); the figures say how many.

Precision, over cvn's CALLS edges from a line that ran a call of the
target's name: right when the target is the def that ran or one up its
receiver's ancestors, wrong otherwise. An edge from a line that ran no
Ruby call of its name (a C method of the name, or the line never ran)
tells nothing and is not judged. Pairs are same-file or cross-file by the
site's and the callee's files.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from trace_join import trace_judge_arguments  # noqa: E402
from trees import fresh_scratch, judge_named_trees, link_tree  # noqa: E402

ORACLE = os.path.join(HERE, "oracle_ruby_trace.rb")
GEMS = "/usr/lib/ruby/gems/3.1.0/gems"
FUNCTION_NODES = {"FUNCTION", "METHOD"}
TYPE_NODES = {"CLASS", "INTERFACE", "TRAIT", "ENUM", "STRUCT", "MODEL", "SERVICE", "CONTROLLER", "REPOSITORY"}
NODES = ("?[id, file, start, end, name, type] := *code_node{id, file_path: file, start_line: start, "
         "end_line: end, name, node_type: type}, type != 'FILE', type != 'IMPORT'")

# A gem the RubyGems run builds, installs, reads and removes, so that
# `gem` walks the code that reads a gem's metadata, packs, installs and
# uninstalls it, without the network. (The metadata's class is taken from
# the installed rake's, which every run here has.)
GEMSPEC = """Gem::Dependency.new("rake").to_spec.class.new do |s|
  s.name = "tracedemo"
  s.version = "0.1.0"
  s.summary = "A gem a trace builds"
  s.authors = ["nobody"]
  s.files = ["lib/tracedemo.rb"]
  s.license = "MIT"
  s.add_runtime_dependency "rake", ">= 1"
end
"""

# (`gem` takes a command by its unique prefix: `spe` prints a gem's metadata.)
RUBYGEMS_RUNS = [
    ["help"], ["help", "commands"], ["help", "install"], ["help", "examples"], ["env"], ["list"], ["list", "-d", "rake"],
    ["search", "-l", "mini"], ["spe", "rake"], ["spe", "--ruby", "minitest"], ["contents", "rake"],
    ["which", "rake"], ["dependency", "-l", "rake"], ["check"], ["stale"], ["sources", "--list"], ["info", "minitest"],
    ["build", "tracedemo.gemspec"], ["install", "--local", "--no-document", "tracedemo-0.1.0.gem"],
    ["list", "tracedemo"], ["contents", "tracedemo"], ["unpack", "tracedemo-0.1.0.gem"], ["cleanup", "-n"],
    ["pristine", "--only-executables", "tracedemo"], ["uninstall", "-x", "tracedemo"], ["cert", "--help"],
]

# A Rakefile whose tasks make files in the run's folder: plain tasks with
# prerequisites and arguments, file and directory tasks, a rule, a
# namespace, a multitask and rake/clean's lists.
RAKEFILE = """require "rake/clean"
CLEAN.include("out/*.o")
CLOBBER.include("out")
directory "out"
SOURCES = FileList["src/*.c"]
OBJECTS = SOURCES.pathmap("out/%n.o")
rule ".o" => ->(t) { t.pathmap("src/%n.c") } do |t|
  File.write(t.name, File.read(t.source).upcase)
end
file "out/version.txt" => "out" do |t|
  File.write(t.name, "1")
end
file "out/app" => ["out", "out/version.txt", *OBJECTS] do |t|
  File.write(t.name, t.prerequisites.select { |p| File.file?(p) }.map { |p| File.read(p) }.join)
end
desc "Greet someone"
task :greet, [:who] do |_, args|
  puts "hello #{args.with_defaults(who: "world")[:who]}"
end
namespace :db do
  desc "Migrate"
  task migrate: :greet do
    puts "migrated"
  end
  task :seed, [:n] => :migrate do |t, args|
    puts "#{t.name} #{args[:n]}"
  end
end
multitask parallel: %w[db:migrate greet]
desc "Build all"
task all: ["out/app", "db:seed"]
task default: :all
"""

RAKE_RUNS = [["-T"], ["-P"], ["-W"], ["-D"], ["-n", "all"], ["all"], ["greet[bob]"], ["db:seed[3]"], ["-m", "all"],
             ["-j", "2", "parallel"], ["--trace", "all"], ["clean"], ["clobber"], ["-A", "-T"], ["--rules", "all"]]

# The rack run: a stack of middleware over a small app, asked through mock
# requests (sessions, static files, a directory listing, an error page,
# basic auth, conditional gets, compression), a multipart upload parsed,
# and the helpers of query strings, escaping, ranges, cookies and MIME
# types, URL maps, cascades and recursion called directly.
RACK_RUN = """require "rack"
require "stringio"

def say(*parts) = puts(parts.join(" "))

public_dir = File.join(Dir.pwd, "public")
Dir.mkdir(public_dir) unless Dir.exist?(public_dir)
File.write(File.join(public_dir, "hello.txt"), "hello static\\n" * 50)
File.write(File.join(Dir.pwd, "config.ru"), "run ->(env) { [200, {}, ['ru']] }\\n")
app = Rack::Builder.new do
  use Rack::Lint
  use Rack::CommonLogger, StringIO.new
  use Rack::Runtime
  use Rack::MethodOverride
  use Rack::Head
  use Rack::ConditionalGet
  use Rack::ETag
  use Rack::ContentLength
  use Rack::ContentType, "text/plain"
  use Rack::Deflater
  use Rack::Session::Cookie, secret: "s" * 64
  use Rack::Static, urls: ["/static"], root: Dir.pwd
  use Rack::TempfileReaper
  use Rack::ShowStatus
  use Rack::ShowExceptions
  map "/files" do
    run Rack::Files.new(public_dir)
  end
  map "/dir" do
    run Rack::Directory.new(public_dir)
  end
  map "/boom" do
    run ->(env) { raise ArgumentError, "boom" }
  end
  map "/missing" do
    run ->(env) { [404, {}, []] }
  end
  map "/auth" do
    use Rack::Auth::Basic, "realm" do |user, pass| user == "u" && pass == "p" end
    run ->(env) { [200, { "Content-Type" => "text/plain" }, ["in #{env['REMOTE_USER']}"]] }
  end
  run(lambda do |env|
    req = Rack::Request.new(env)
    req.session["n"] = (req.session["n"] || 0) + 1
    res = Rack::Response.new
    res.set_cookie("seen", value: "1", path: "/", httponly: true)
    res.write "path #{req.path} #{req.params.inspect} #{req.request_method} #{req.host} #{req.scheme} #{req.xhr?}"
    res.write " #{req.cookies.inspect} #{req.content_type} #{req.media_type} #{req.accept_encoding.inspect}"
    res.delete_cookie("old")
    res.finish
  end)
end.to_app
mock = Rack::MockRequest.new(app)
say mock.get("/?a=1&b[]=2&b[]=3&c[d]=4", "HTTP_ACCEPT_ENCODING" => "gzip").status
say mock.post("/form", input: "x=1&y[z]=2", "CONTENT_TYPE" => "application/x-www-form-urlencoded").body.size
say mock.post("/over", params: { "_method" => "PUT", "v" => "1" }).status
say mock.head("/").status
say mock.get("/static/hello.txt").status
say mock.get("/files/hello.txt", "HTTP_RANGE" => "bytes=0-4").status
say mock.get("/files/nothing.txt").status
say mock.get("/dir/").status
say mock.get("/boom", "HTTP_ACCEPT" => "text/html").status
say mock.get("/missing").status
say mock.get("/auth").status
say mock.get("/auth", "HTTP_AUTHORIZATION" => "Basic " + ["u:p"].pack("m0")).body
first = mock.get("/")
say mock.get("/", "HTTP_IF_NONE_MATCH" => first["ETag"].to_s, "HTTP_COOKIE" => first["Set-Cookie"].to_s).status

upload = Rack::Multipart::UploadedFile.new(File.join(public_dir, "hello.txt"), "text/plain")
env = Rack::MockRequest.env_for("/up", method: "POST", params: { "file" => upload, "name" => "n" })
req = Rack::Request.new(env)
say req.POST["file"][:filename], req.form_data?, req.content_length

say Rack::Utils.build_nested_query("a" => { "b" => [1, 2] }, "c" => "d e")
say Rack::Utils.parse_nested_query("a[b][]=1&a[b][]=2&c=d+e").inspect
say Rack::Utils.parse_query("a=1&a=2&b").inspect
say Rack::Utils.escape_html("<a href='x'>&</a>"), Rack::Utils.escape("a b&c"), Rack::Utils.unescape("a%20b")
say Rack::Utils.byte_ranges({ "HTTP_RANGE" => "bytes=0-1,5-" }, 10).inspect
say Rack::Utils.status_code(:not_found), Rack::Utils.select_best_encoding(%w[gzip identity], [["gzip", 1.0]])
headers = Rack::Utils::HeaderHash.new("Content-Type" => "a")
headers["content-type"] = "b"
say headers.inspect, headers.key?("CONTENT-TYPE")
say Rack::Mime.mime_type(".json"), Rack::Mime.match?("text/html", "text/*")
say Rack::Utils.q_values("text/html;q=0.5, */*").inspect
say Rack::Utils.clean_path_info("/a/../b/./c")

hello = ->(env) { [200, { "Content-Type" => "text/plain" }, ["hello #{env['PATH_INFO']}"]] }
missing = ->(env) { [404, {}, []] }
map = Rack::URLMap.new("/a" => hello, "http://example.org/b" => hello)
say Rack::MockRequest.new(map).get("/a/x").body, Rack::MockRequest.new(map).get("http://example.org/b").body
say Rack::MockRequest.new(Rack::Lint.new(Rack::Cascade.new([missing, hello]))).get("/c").body
say Rack::MockRequest.new(Rack::Lock.new(hello)).get("/l").body
say Rack::MockRequest.new(Rack::Chunked.new(hello)).get("/ch", "SERVER_PROTOCOL" => "HTTP/1.1").status
say Rack::MockRequest.new(Rack::Sendfile.new(hello)).get("/s").status
say Rack::MockRequest.new(Rack::Session::Pool.new(->(env) {
  env["rack.session"]["k"] = 1
  [200, {}, [env["rack.session"].to_hash.inspect]]
})).get("/p").body
recursive = Rack::Recursive.new(->(env) {
  env["PATH_INFO"] == "/inner" ? hello.call(env) : env["rack.recursive.include"].call(env, "/inner")
})
say Rack::MockRequest.new(recursive).get("/outer").status
say Rack::Builder.parse_file(File.join(Dir.pwd, "config.ru")).first.class
response = Rack::MockResponse.new(302, { "Location" => "/x" }, ["moved"])
say response.redirect?, response.location, response.body, response.cookies.inspect
"""

# The kramdown run: one document of most of its syntax (headers, lists,
# definition lists, tables, quotes, code, math, footnotes, abbreviations,
# attribute lists, extensions, raw HTML, links and typography) parsed by
# its kramdown parser and written by each converter that needs no other
# gem, an HTML page parsed back into kramdown, the plain Markdown parser,
# and its options' and entities' helpers.
KRAMDOWN_RUN = """require "kramdown"

DOC = <<~'MD'
  ---
  Title {#top}
  =====

  * toc
  {:toc}

  Second level
  ------------

  ### Third *level* with `code` ###

  A paragraph with *emphasis*, **strong**, `code`, a [link](http://example.org "title"),
  a [reference][ref], an ![image](pic.png){: width="10"}, <http://auto.example.org>,
  "smart quotes" -- dashes --- and ellipses... and an HTML abbreviation, and a footnote[^1].
  A line break\\
  and an escaped \\* star, <span markdown="1">*inline* html</span> and $$x^2$$ math.

  [ref]: http://example.org/ref
  [^1]: The footnote's text.
  *[HTML]: Hyper Text Markup Language

  > A quote
  > > nested, with a list:
  > > 1. one
  > > 2. two

  * item one
  * item two
    - nested item
    - another

      with a second paragraph
  * item three

  3. third
  4. fourth

  term
  : definition one
  : definition two

  | head a | head b |
  |:-------|-------:|
  | cell   | *cell* |
  |--------|--------|
  | foot   | foot   |

      indented code

  ~~~ ruby
  fenced = "code"
  ~~~

  $$
  \\sum_{i=0}^n i
  $$

  ***

  <div markdown="1">
  Block *HTML* with markdown
  </div>

  <table><tr><td>raw</td></tr></table>

  {::comment}
  a comment
  {:/comment}

  {::nomarkdown}
  <b>raw</b>
  {:/nomarkdown}

  {::options auto_ids="true" /}

  {:.cls #ident key="value"}
  A paragraph with attributes.

  {:ald: .shared}
  {:ald}
  Another one, by reference.
MD

doc = Kramdown::Document.new(DOC, auto_ids: true, parse_block_html: false)
puts doc.to_html.size, doc.warnings.inspect
puts doc.to_latex.size
puts doc.to_kramdown.size
puts doc.to_man.size
puts doc.to_remove_html_tags.class
puts Kramdown::Document.new(DOC).to_toc.class
puts Kramdown::Document.new(DOC).to_hash_ast.size
puts Kramdown::Document.new(DOC, input: "markdown").to_html.size
puts Kramdown::Document.new(DOC, header_offset: 1, entity_output: :symbolic,
                            smart_quotes: "apos,apos,quot,quot", footnote_nr: 3,
                            coderay_line_numbers: nil, syntax_highlighter: nil).to_html.size

HTML = <<~'HTML'
  <html><body>
  <h1 id="a">Head</h1>
  <p>Text with <em>em</em>, <strong>strong</strong>, <code>code</code>, <a href="x">a link</a> &amp; &copy;.</p>
  <ul><li>one</li><li>two <b>bold</b></li></ul>
  <ol start="2"><li>ordered</li></ol>
  <dl><dt>term</dt><dd>def</dd></dl>
  <blockquote><p>quoted</p></blockquote>
  <pre><code class="language-ruby">x = 1</code></pre>
  <table><thead><tr><th>h</th></tr></thead><tbody><tr><td>c</td></tr></tbody></table>
  <hr/><br/><img src="p.png" alt="p"/>
  <div>div <span>span</span></div>
  <math><mi>x</mi></math>
  </body></html>
HTML
html = Kramdown::Document.new(HTML, input: "html")
puts html.to_kramdown.size, html.to_html.size, html.to_latex.size

puts Kramdown::Options.defaults.size, Kramdown::Options.definitions.size
puts Kramdown::Options.parse("header_offset", "2"), Kramdown::Options.merge(auto_ids: false)[:auto_ids]
puts Kramdown::Utils::Entities.entity("copy").char, Kramdown::Utils.camelize("a_b")
"""

SCRIPT_RUNS = {"rack": RACK_RUN, "kramdown": KRAMDOWN_RUN}

# Debian's packages of a gem, unpacked under --work when this machine has
# them not installed (each package holds the library alone, no tests):
# name: (package, version, where it installs the gem).
DEBIAN_GEMS = {
    "rack": ("ruby-rack", "2.2.22-0+deb12u3", "/usr/share/rubygems-integration/all/gems/rack-2.2.22"),
    "kramdown": ("ruby-kramdown", "2.4.0-2", "/usr/share/rubygems-integration/all/gems/kramdown-2.4.0"),
}


def debian_gem_root(name, work):
    package, version, installed = DEBIAN_GEMS[name]
    if os.path.isdir(installed):
        return installed
    into = os.path.join(work, package)
    root = os.path.join(into, installed.lstrip("/"))
    if not os.path.isdir(root):
        os.makedirs(into, exist_ok=True)
        subprocess.run(["apt-get", "download", f"{package}={version}"], cwd=into, check=True, capture_output=True)
        deb = [n for n in os.listdir(into) if n.startswith(package + "_") and n.endswith(".deb")][0]
        subprocess.run(["dpkg-deb", "-x", deb, "."], cwd=into, check=True, capture_output=True)
    return root


# name: (installed root, the folders and files cvn indexes); the roots of
# Debian's gems are found by debian_gem_root.
TREES = {
    "rubygems": ("/usr/lib/ruby/vendor_ruby", ["rubygems", "rubygems.rb"]),
    "rake": (os.path.join(GEMS, "rake-13.0.6"), ["lib"]),
    "minitest": (os.path.join(GEMS, "minitest-5.15.0"), ["lib", "test"]),
    "rss": (os.path.join(GEMS, "rss-0.2.9"), ["lib", "test"]),
    "rack": (None, ["lib"]),
    "kramdown": (None, ["lib"]),
}


def tree_root(name, args):
    return debian_gem_root(name, args.work) if name in DEBIAN_GEMS else TREES[name][0]


def run_traced(argv, cwd, env, out):
    env = dict(env, TRACE_OUT=out, RUBYOPT=f"-r{ORACLE}")
    done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return done.returncode == 0


def trace(name, root, work):
    """Runs the tree's program under the trace; returns (runs, failed runs)."""
    out = os.path.join(work, "trace.tsv")
    if os.path.exists(out):
        return out, None, None
    home = tempfile.mkdtemp(dir=work)
    env = {"PATH": os.environ["PATH"], "HOME": home, "LANG": "C.UTF-8"}
    runs = failed = 0
    partial = out + ".partial"
    if name == "rubygems":
        env.update(GEM_HOME=os.path.join(home, "gems"), GEM_SPEC_CACHE=os.path.join(home, "specs"))
        os.makedirs(os.path.join(home, "lib"))
        open(os.path.join(home, "lib", "tracedemo.rb"), "w").write("module Tracedemo; end\n")
        open(os.path.join(home, "tracedemo.gemspec"), "w").write(GEMSPEC)
        for argv in RUBYGEMS_RUNS:
            runs += 1
            failed += not run_traced(["gem", *argv], home, env, partial)
    elif name == "rake":
        os.makedirs(os.path.join(home, "src"))
        for c in ("main", "util", "io"):
            open(os.path.join(home, "src", c + ".c"), "w").write(f"int {c};\n")
        open(os.path.join(home, "Rakefile"), "w").write(RAKEFILE)
        for argv in RAKE_RUNS:
            runs += 1
            failed += not run_traced(["rake", *argv], home, env, partial)
    elif name == "rss":
        # test-unit's runner over the whole suite, as the gem runs it.
        runs += 1
        failed += not run_traced(["ruby", os.path.join(root, "test", "run-test.rb")], home, env, partial)
    elif name in SCRIPT_RUNS:
        open(os.path.join(home, "run.rb"), "w").write(SCRIPT_RUNS[name])
        runs += 1
        failed += not run_traced(["ruby", "-I", os.path.join(root, "lib"), "run.rb"], home, env, partial)
    else:
        for test in sorted(os.listdir(os.path.join(root, "test", "minitest"))):
            if test.startswith("test_"):
                runs += 1
                failed += not run_traced(["ruby", "-Ilib", "-Itest", os.path.join("test", "minitest", test)], root, env,
                                         partial)
    os.rename(partial, out)
    shutil.rmtree(home, ignore_errors=True)
    return out, runs, failed


SETTER = re.compile(r"^(\w+)=$")


def written_at(name, text):
    """Whether a call of `name` is written in a line's text."""
    if re.search(r"\bsuper\b", text):
        return True
    if name == "initialize":
        return re.search(r"\bnew\b", text) is not None
    setter = SETTER.match(name)
    if setter:
        return re.search(rf"\b{setter.group(1)}\s*(?:[-+*/|&]|\|\||&&)?=(?!=)", text) is not None
    if not re.match(r"^\w+[?!]?$", name):
        return False  # an operator
    return re.search(rf"(?<![\w@$]){re.escape(name)}(?![\w?!])", text) is not None


def judge(name, args):
    root, folders = tree_root(name, args), TREES[name][1]
    work = os.path.join(args.work, name)
    os.makedirs(work, exist_ok=True)
    trace_file, runs, failed = trace(name, root, work)
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    os.makedirs(tree)
    for folder in folders:
        if os.path.isfile(os.path.join(root, folder)):
            shutil.copy2(os.path.join(root, folder), os.path.join(tree, folder))
        else:
            link_tree(root, tree, folder)
    (edges, nodes), index_seconds = cvn_graph.indexed_queries(args.cvn, tree, scratch, cvn_graph.EDGES, NODES)
    shutil.rmtree(scratch, ignore_errors=True)
    # cvn's paths are written from the tree's root (`./lib/..`), lines from 0.
    nodes = [[n[0], n[1].removeprefix("./"), n[2] + 1, n[3] + 1, n[4], n[5]] for n in nodes]
    by_file = collections.defaultdict(list)
    by_id = {}
    for n in nodes:
        by_file[n[1]].append(n)
        by_id[n[0]] = n

    def rel(path):
        return path[len(root) + 1:] if path.startswith(root + "/") else None

    def node_of(file, line, callee):
        held = [n for n in by_file.get(file, ()) if n[5] in FUNCTION_NODES and n[4] == callee and n[2] <= line <= n[3]]
        return min(held, key=lambda n: n[3] - n[2])[0] if held else None

    lines = {}

    def line_text(file, line):
        if file not in lines:
            with open(os.path.join(root, file), errors="replace") as handle:
                lines[file] = handle.read().split("\n")
        return lines[file][line - 1] if 0 < line <= len(lines[file]) else ""

    traced = set()                              # (caller, callee node, name)
    accepted_by_caller = collections.defaultdict(set)  # (caller, name): nodes a static answer may name
    made_at = collections.defaultdict(set)      # (caller, initialize node): the sites of its `new`

    def caller_of(file, line):
        around = [n for n in by_file.get(file, ()) if n[5] in FUNCTION_NODES and n[2] <= line <= n[3]]
        return min(around, key=lambda n: n[3] - n[2])[0] if around else "file:" + file
    accepted = collections.defaultdict(set)     # (site file, site line, name): nodes a static answer may name
    ran_names = collections.defaultdict(set)    # (site file, site line): names of the Ruby calls it ran
    unwritten = outside = 0
    for row in open(trace_file):
        site_path, site_line, callee_path, def_line, callee, ups = (row.rstrip("\n").split("\t") + [""])[:6]
        site_file, callee_file, site_line, def_line = rel(site_path), rel(callee_path), int(site_line), int(def_line)
        if site_file is None or callee_file is None:
            continue
        if not written_at(callee, line_text(site_file, site_line)):
            unwritten += 1
            continue
        site = (site_file, site_line)
        ran_names[site].add(callee)
        target = node_of(callee_file, def_line, callee)
        ok = accepted[(*site, callee)]
        if target:
            ok.add(target)
        for up in filter(None, ups.split("|")):
            path, _, up_line = up.rpartition(":")
            if rel(path) and (up_node := node_of(rel(path), int(up_line), callee)):
                ok.add(up_node)
        if target:
            traced.add((caller_of(*site), target, callee))
            if callee == "initialize":
                made_at[(caller_of(*site), target)].add(site)
            accepted_by_caller[(caller_of(*site), callee)] |= ok
        else:
            outside += 1

    edges_of = collections.defaultdict(set)
    classes_made_at = collections.defaultdict(set)  # (site file, line): classes an edge from there makes
    verdicts = collections.Counter()
    details = []
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex) in edges:
        sf, tf = sf.removeprefix("./"), tf.removeprefix("./")
        site = (sf, line)
        edges_of[s if st in FUNCTION_NODES else "file:" + sf].add(t)
        if tt in TYPE_NODES:
            classes_made_at[site].add(t)
        if tt not in FUNCTION_NODES or tn not in ran_names.get(site, ()):
            continue
        where = "same" if sf == tf else "cross"
        right = t in accepted[(*site, tn)]
        verdicts[(where, "right" if right else "wrong")] += 1
        if not right:
            details.append(f"wrong\t{sf}:{line}\t{written}\t-> {tf}:{tl + 1} {tn}")
    found = collections.Counter()
    made_found = collections.Counter()
    total = collections.Counter()

    def class_of(node_id):
        _, file, start, end, _, _ = by_id[node_id]
        around = [n for n in by_file[file] if n[5] in TYPE_NODES and n[2] <= start and end <= n[3]]
        return max(around, key=lambda n: n[2])[0] if around else None
    missed = collections.Counter()
    for caller, target, callee in traced:
        caller_file = caller.removeprefix("file:") if caller.startswith("file:") else by_id[caller][1]
        where = "same" if caller_file == by_id[target][1] else "cross"
        total[where] += 1
        if edges_of.get(caller, set()) & accepted_by_caller[(caller, callee)]:
            found[where] += 1
        elif callee == "initialize" and (class_of(target) in edges_of.get(caller, set()) or
                                         any(classes_made_at.get(site) for site in made_at[(caller, target)])):
            # `Foo.new` linked to the class it makes, as a construction is
            # in every language (the class's own `initialize`, or an edge
            # from the line to a class for one it inherits).
            found[where] += 1
            made_found[where] += 1
        else:
            missed[callee] += 1
            caller_name = by_id[caller][4] if caller in by_id else ""
            details.append(f"missed\t{caller_file} {caller_name}\t-> {by_id[target][1]}:{by_id[target][2]} {callee}")
    ran = f"{runs} runs, {failed} failing" if runs is not None else "trace kept from an earlier run"
    print(f"{name}: cvn indexed in {index_seconds:.1f} s; {len(edges)} CALLS edges; {len(traced)} traced pairs "
          f"({ran}; {unwritten} calls not written at their line, {outside} callees cvn has no node for)")
    for where in ("cross", "same"):
        right, wrong = verdicts[(where, "right")], verdicts[(where, "wrong")]
        print(f"  {where}: P {100 * right / max(right + wrong, 1):.1f}  R {100 * found[where] / max(total[where], 1):.1f}"
              f"  (right {right}, wrong {wrong}; pairs {found[where]} of {total[where]}, "
              f"{made_found[where]} of them `new` linked to the class made)")
    print("  most missed:", ", ".join(f"{n} {c}" for n, c in missed.most_common(args.patterns)))
    if args.details:
        os.makedirs(args.details, exist_ok=True)
        with open(os.path.join(args.details, name + ".tsv"), "w") as handle:
            handle.write("\n".join(sorted(details)) + "\n")


def main():
    parser = trace_judge_arguments(TREES, "ruby_trace_truth")
    judge_named_trees(parser, TREES, judge)


if __name__ == "__main__":
    main()
