#!/bin/bash
# What becomes of the user's own files when cvn writes beside them: each
# scenario sets up a file of the user's (a hand-written BOOK.md, a settings
# file locked with chmod a-w, a backup under the name cvn's copy would take,
# a marker-like text inside a string, a branch of another book, a file with
# the export's default name), runs one command of the cvn given as $1, and
# prints "kept" or "LOST".
#   bench/user_files/scenarios.sh build/src/cvn
# Everything happens in a temporary folder with its own HOME and cache; a
# local fake chat endpoint stands in for the text provider `qv save` needs.
set -u
CVN=$(realpath "$1")
S=$(mktemp -d /tmp/cvn-user-files.XXXXXX)
export HOME=$S/home CVN_CACHE_ROOT=$S/cache CV_NO_DAEMON=1 GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=T GIT_AUTHOR_EMAIL=t@e GIT_COMMITTER_NAME=T GIT_COMMITTER_EMAIL=t@e
mkdir -p "$HOME" "$S/bin"
printf '#!/bin/sh\nexit 0\n' > "$S/bin/claude"; chmod +x "$S/bin/claude"; export PATH=$S/bin:$PATH
python3 - "$S/port" <<'PY' &
import http.server, json, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        body = json.dumps({"model": "fake", "choices": [{"message": {"role": "assistant", "content": "NAME: x\nSUMMARY: y"}}]}).encode()
        self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass
server = http.server.HTTPServer(('127.0.0.1', 0), H)
open(sys.argv[1], 'w').write(str(server.server_port))
server.serve_forever()
PY
LLM=$!
for _ in $(seq 50); do [ -s "$S/port" ] && break; sleep 0.1; done
QV="CV_CORVELLE=1 CV_LLM_BASE_URL=http://127.0.0.1:$(cat "$S/port")/v1 CV_LLM_API_KEY=x"
verdict() { if [ "$1" = "$2" ]; then echo "kept"; else echo "LOST"; fi; }

# narrate over a project's own BOOK.md with an edit not committed yet
mkdir "$S/p1" && cd "$S/p1" && git init -q && echo 'def a(): return 1' > a.py && printf '# Our book\n' > BOOK.md
git add -A && git commit -qm one && git tag v1 && echo 'def a(): return 2' > a.py && git commit -qam two
echo 'edit not committed' >> BOOK.md; before=$(cat BOOK.md)
"$CVN" narrate --offline >/dev/null 2>&1; echo "narrate, own BOOK.md:              $(verdict "$before" "$(cat BOOK.md)")"

# guard over a read-only project settings file
mkdir -p "$S/p2/.claude" && cd "$S/p2" && echo '{"hooks": {}}' > .claude/settings.json && chmod 444 .claude/settings.json
before=$(cat .claude/settings.json); "$CVN" guard >/dev/null 2>&1
echo "guard, read-only settings:         $(verdict "$before" "$(cat .claude/settings.json)")"

# register over a read-only Cursor file
mkdir -p "$HOME/.cursor" && echo '{"mcpServers": {"mine": {"command": "m"}}}' > "$HOME/.cursor/mcp.json"
chmod 444 "$HOME/.cursor/mcp.json"; before=$(cat "$HOME/.cursor/mcp.json"); cd "$S" && "$CVN" register >/dev/null 2>&1
echo "register, read-only Cursor file:   $(verdict "$before" "$(cat "$HOME/.cursor/mcp.json")")"

# register over a Codex file that needs a whole rewrite, beside the user's own .bak
mkdir -p "$HOME/.codex" && printf '# mine\nmcp_servers = { other = { command = "o" } }\n' > "$HOME/.codex/config.toml"
echo 'my backup' > "$HOME/.codex/config.toml.bak"; cd "$S" && "$CVN" register >/dev/null 2>&1
echo "register, user's config.toml.bak:  $(verdict "my backup" "$(cat "$HOME/.codex/config.toml.bak")")"

# init --force over a CLAUDE.md holding the project's own rules
mkdir "$S/p5" && cd "$S/p5" && git init -q && echo 'x=1' > a.py && printf '# Rules\nours\n' > CLAUDE.md
timeout 120 "$CVN" init --force >/dev/null 2>&1
echo "init --force, own CLAUDE.md:       $(verdict 1 "$(cat CLAUDE.md CLAUDE.md.* 2>/dev/null | grep -c '^ours$')")"

# strip-markers --apply over a string that holds "// #QV: ..."
mkdir "$S/p6" && cd "$S/p6" && git init -q && printf 'const url = "see // #QV: not a marker";\n' > c.js
git add -A && git commit -qm i; before=$(cat c.js); env CV_CORVELLE=1 "$CVN" qv strip-markers --apply >/dev/null 2>&1
echo "strip-markers, quoted marker text: $(verdict "$before" "$(cat c.js)")"

# qv save under a name whose branch holds another book's commits
mkdir "$S/p7" && cd "$S/p7" && git init -q -b main && echo 'x=1' > a.py && git add -A && git commit -qm base
git checkout -qb one && echo 'def a(): return 1' > b.py && git add -A && git commit -qm a
env $QV "$CVN" qv save --name featx >/dev/null 2>&1; first=$(git rev-parse -q --verify corvelle/featx)
git checkout -qb two main && echo 'def b(): return 2' > c.py && git add -A && git commit -qm b
env $QV "$CVN" qv save --name FeatX >/dev/null 2>&1
echo "qv save, another book's branch:    $(verdict "$first" "$(git rev-parse -q --verify corvelle/featx)")"

# export over a file of the user's that has the default export name
mkdir "$S/shop" && cd "$S/shop" && echo 'x=1' > a.py && echo '{"my": "notes"}' > shop_graph.json
"$CVN" export >/dev/null 2>&1; echo "export, own shop_graph.json:       $(verdict '{"my": "notes"}' "$(cat shop_graph.json)")"

kill "$LLM"; chmod -R u+w "$S"; rm -rf "$S"
