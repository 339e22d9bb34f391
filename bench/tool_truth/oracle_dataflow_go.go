// The def-use pairs of each function of a Go tree by the rule
// code_dataflow states, from go/ast (the standard library's own parser,
// nothing of cvn's): a use reads the latest definition of its name met
// before it in evaluation order (no control flow), a value before the
// target it is stored to. Definitions are the parameters and results,
// `:=`, `var`, `const`, assignments (`x += 1` reads x first) and a range
// loop's variables; uses are the identifiers an expression reads (a
// selector's object, not its field; a composite literal's keys are
// fields). Function literals are left to themselves.
//
//	go run oracle_dataflow_go.go ROOT > functions.jsonl
//
// One JSON line per function with a body: {"file": "./rel.go", "name",
// "line", "pairs": [[variable, definition line, use line]]}.
package main

import (
	"encoding/json"
	"fmt"
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"path/filepath"
	"strings"
)

type walker struct {
	fset   *token.FileSet
	latest map[string]int
	pairs  map[string][]interface{}
	order  []string
}

func (w *walker) line(n ast.Node) int { return w.fset.Position(n.Pos()).Line }

func (w *walker) define(id *ast.Ident) {
	if id.Name != "_" {
		w.latest[id.Name] = w.line(id)
	}
}

func (w *walker) use(id *ast.Ident) {
	def, ok := w.latest[id.Name]
	if !ok {
		return
	}
	key := fmt.Sprintf("%s,%d,%d", id.Name, def, w.line(id))
	if _, seen := w.pairs[key]; !seen {
		w.pairs[key] = []interface{}{id.Name, def, w.line(id)}
		w.order = append(w.order, key)
	}
}

// An assignment's target: a name is defined, a member or an index read.
func (w *walker) target(e ast.Expr) {
	if id, ok := e.(*ast.Ident); ok {
		w.define(id)
		return
	}
	w.visit(e)
}

func (w *walker) visit(n ast.Node) {
	switch n := n.(type) {
	case nil:
		return
	case *ast.FuncLit:
		return
	case *ast.Ident:
		w.use(n)
	case *ast.SelectorExpr:
		w.visit(n.X)
	case *ast.KeyValueExpr:
		if _, field := n.Key.(*ast.Ident); !field {
			w.visit(n.Key)
		}
		w.visit(n.Value)
	case *ast.AssignStmt:
		compound := n.Tok != token.ASSIGN && n.Tok != token.DEFINE
		if compound {
			for _, l := range n.Lhs {
				if id, ok := l.(*ast.Ident); ok {
					w.use(id)
				}
			}
		}
		for _, r := range n.Rhs {
			w.visit(r)
		}
		for _, l := range n.Lhs {
			w.target(l)
		}
	case *ast.ValueSpec:
		for _, v := range n.Values {
			w.visit(v)
		}
		for _, name := range n.Names {
			w.define(name)
		}
	case *ast.RangeStmt:
		w.visit(n.X)
		if n.Key != nil {
			w.target(n.Key)
		}
		if n.Value != nil {
			w.target(n.Value)
		}
		w.visit(n.Body)
	case *ast.BranchStmt, *ast.ArrayType, *ast.MapType, *ast.ChanType, *ast.FuncType, *ast.StructType,
		*ast.InterfaceType:
		return
	case *ast.LabeledStmt:
		w.visit(n.Stmt)
	case *ast.CompositeLit:
		for _, e := range n.Elts {
			w.visit(e)
		}
	default:
		ast.Inspect(n, func(child ast.Node) bool {
			if child == n {
				return true
			}
			w.visit(child)
			return false
		})
	}
}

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
		file, err := parser.ParseFile(fset, path, nil, 0)
		if err != nil {
			return nil
		}
		rel, _ := filepath.Rel(root, path)
		for _, decl := range file.Decls {
			f, ok := decl.(*ast.FuncDecl)
			if !ok || f.Body == nil {
				continue
			}
			w := &walker{fset: fset, latest: map[string]int{}, pairs: map[string][]interface{}{}}
			for _, list := range []*ast.FieldList{f.Recv, f.Type.Params, f.Type.Results} {
				if list == nil {
					continue
				}
				for _, field := range list.List {
					for _, name := range field.Names {
						w.define(name)
					}
				}
			}
			for _, statement := range f.Body.List {
				w.visit(statement)
			}
			pairs := [][]interface{}{}
			for _, key := range w.order {
				pairs = append(pairs, w.pairs[key])
			}
			out.Encode(map[string]interface{}{
				"file": "./" + filepath.ToSlash(rel), "name": f.Name.Name, "line": fset.Position(f.Pos()).Line,
				"pairs": pairs,
			})
		}
		return nil
	})
}
