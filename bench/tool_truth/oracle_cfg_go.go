// The control-flow graph of each function of a Go tree by the rules
// code_cfg states, built from go/ast (the standard library's own parser,
// nothing of cvn's): a block per statement at its first line, an if's and
// a loop's own statements descended into, a nested { } read as the
// statements it holds, a label read as the statement it names; a false
// path with no else falls through from the if; a loop is left through its
// header or a break, a continue goes back to it; a goto goes to the
// statement its label names; a return and a labelled break or continue end
// their path. A switch or select is one
// statement (the tool does not descend into its cases).
//
//	go run oracle_cfg_go.go ROOT > functions.jsonl
//
// One JSON line per function with a body: {"file": "./rel.go", "name",
// "line", "blocks": [lines], "edges": [[from, to, relation]]}.
package main

import (
	"encoding/json"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"path/filepath"
	"sort"
	"strings"
)

type edge struct {
	From, To int
	Relation string
}

type builder struct {
	fset   *token.FileSet
	blocks map[int]bool
	edges  map[edge]bool
	loops  []*loop
	labels map[string]int // each label's statement
	gotos  []jump
}

type jump struct {
	at    int
	label string
}

type loop struct {
	header int
	breaks []int
}

func (b *builder) line(n ast.Node) int { return b.fset.Position(n.Pos()).Line }

func (b *builder) add(from, to int, relation string) { b.edges[edge{from, to, relation}] = true }

// sequence gives the entry (0 when nothing was built) and the exits.
func (b *builder) sequence(statements []ast.Stmt) (int, []int) {
	entry, pending := 0, []int(nil)
	for _, s := range statements {
		first, exits, built := b.build(s)
		if !built {
			continue
		}
		if entry == 0 {
			entry = first
		}
		for _, p := range pending {
			b.add(p, first, "FLOWS_TO")
		}
		pending = exits
	}
	return entry, pending
}

func (b *builder) buildIf(s *ast.IfStmt) (int, []int) {
	at := b.line(s)
	b.blocks[at] = true
	entry, exits := b.sequence(s.Body.List)
	if entry != 0 {
		b.add(at, entry, "TRUE_BRANCH")
	}
	switch other := s.Else.(type) {
	case nil:
		return at, append(exits, at)
	case *ast.IfStmt:
		first, more := b.buildIf(other)
		b.add(at, first, "FALSE_BRANCH")
		return at, append(exits, more...)
	case *ast.BlockStmt:
		first, more := b.sequence(other.List)
		if first != 0 {
			b.add(at, first, "FALSE_BRANCH")
		}
		return at, append(exits, more...)
	}
	return at, exits
}

func (b *builder) buildLoop(at int, body *ast.BlockStmt) (int, []int) {
	b.blocks[at] = true
	b.loops = append(b.loops, &loop{header: at})
	entry, exits := b.sequence(body.List)
	if entry != 0 {
		b.add(at, entry, "FLOWS_TO")
	}
	for _, e := range exits {
		b.add(e, at, "FLOWS_TO")
	}
	l := b.loops[len(b.loops)-1]
	b.loops = b.loops[:len(b.loops)-1]
	return at, append([]int{at}, l.breaks...)
}

func (b *builder) build(s ast.Stmt) (int, []int, bool) {
	switch n := s.(type) {
	case *ast.EmptyStmt:
		if n.Implicit {
			return 0, nil, false
		}
	case *ast.BlockStmt:
		entry, exits := b.sequence(n.List)
		return entry, exits, entry != 0
	case *ast.LabeledStmt:
		entry, exits, built := b.build(n.Stmt)
		if built {
			b.labels[n.Label.Name] = entry
		}
		return entry, exits, built
	case *ast.IfStmt:
		first, exits := b.buildIf(n)
		return first, exits, true
	case *ast.ForStmt:
		first, exits := b.buildLoop(b.line(n), n.Body)
		return first, exits, true
	case *ast.RangeStmt:
		first, exits := b.buildLoop(b.line(n), n.Body)
		return first, exits, true
	case *ast.ReturnStmt:
		b.blocks[b.line(n)] = true
		return b.line(n), nil, true
	case *ast.BranchStmt:
		at := b.line(n)
		b.blocks[at] = true
		switch {
		case n.Tok == token.FALLTHROUGH:
			return at, []int{at}, true
		case n.Tok == token.GOTO:
			b.gotos = append(b.gotos, jump{at, n.Label.Name})
			return at, nil, true
		case n.Label != nil || len(b.loops) == 0:
			return at, nil, true
		case n.Tok == token.CONTINUE:
			b.add(at, b.loops[len(b.loops)-1].header, "FLOWS_TO")
		default:
			l := b.loops[len(b.loops)-1]
			l.breaks = append(l.breaks, at)
		}
		return at, nil, true
	}
	at := b.line(s)
	b.blocks[at] = true
	return at, []int{at}, true
}

// A break inside a switch or select leaves that statement, not a loop:
// the statement is one block and its cases are never read, so nothing
// more is needed here.

func main() {
	root := os.Args[1]
	out := json.NewEncoder(os.Stdout)
	filepath.Walk(root, func(path string, info os.FileInfo, err error) error {
		if err != nil || info.IsDir() && (info.Name() == "testdata" || strings.HasPrefix(info.Name(), ".")) && path != root {
			if info != nil && info.IsDir() {
				return filepath.SkipDir
			}
			return nil
		}
		if info.IsDir() || !strings.HasSuffix(path, ".go") {
			return nil
		}
		fset := token.NewFileSet()
		file, err := parser.ParseFile(fset, path, nil, parser.ParseComments)
		if err != nil {
			return nil
		}
		rel, _ := filepath.Rel(root, path)
		for _, decl := range file.Decls {
			f, ok := decl.(*ast.FuncDecl)
			if !ok || f.Body == nil {
				continue
			}
			b := &builder{fset: fset, blocks: map[int]bool{}, edges: map[edge]bool{}, labels: map[string]int{}}
			b.sequence(f.Body.List)
			for _, j := range b.gotos {
				if target, ok := b.labels[j.label]; ok {
					b.add(j.at, target, "FLOWS_TO")
				}
			}
			blocks := []int{}
			for at := range b.blocks {
				blocks = append(blocks, at)
			}
			sort.Ints(blocks)
			edges := [][]interface{}{}
			for e := range b.edges {
				edges = append(edges, []interface{}{e.From, e.To, e.Relation})
			}
			line := fset.Position(f.Pos()).Line
			if err := out.Encode(map[string]interface{}{"file": "./" + filepath.ToSlash(rel), "name": f.Name.Name,
				"line": line, "blocks": blocks, "edges": edges}); err != nil {
				fmt.Fprintln(os.Stderr, err)
				os.Exit(1)
			}
		}
		return nil
	})
}
