// The true target of every call in some Go packages, by go/types: the
// packages are type-checked from source (the standard library needs no
// module download), and each call of a named function or method is printed
// as one JSON line: the caller's file and the line of its enclosing
// function, the call's line and called name, and where it goes:
//   "in"   a function or concrete method declared in a file under the root
//          (its file, relative to the root, and the line of its `func`);
//   "out"  a builtin, a conversion, or a function outside the root;
//   "none" what runs is known only at run time: an interface's method, a
//          function held in a variable, field or parameter.
//
//	go run oracle_go.go [-prefix P] [-outside-interfaces] ROOT PKG...   (PKG as imported: net/http)
//
// -prefix P: the files' paths are given as P/ and their path below ROOT,
// for a folder that is indexed as the folder P of a project (net/http as
// ./http). -outside-interfaces: a method of an interface declared outside
// ROOT (`io.Reader`'s Read, `error`'s Error) is "out": whichever type runs,
// the call says nothing of the project's same-named methods, so a project
// indexed without the standard library must link it to none of them.
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"go/ast"
	"go/build"
	"go/importer"
	"go/parser"
	"go/token"
	"go/types"
	"os"
	"path/filepath"
	"strings"
)

type site struct {
	File       string `json:"file"`
	CallerLine int    `json:"caller_line"`
	Line       int    `json:"line"`
	Name       string `json:"name"`
	Kind       string `json:"kind"`
	Target     string `json:"target,omitempty"`
	TargetLine int    `json:"target_line,omitempty"`
}

func main() {
	prefix := flag.String("prefix", "", "the folder of the project that ROOT is indexed as")
	outsideInterfaces := flag.Bool("outside-interfaces", false, "an outside interface's method is \"out\"")
	flag.Parse()
	if flag.NArg() < 2 {
		fmt.Fprintln(os.Stderr, "usage: oracle_go [-prefix P] [-outside-interfaces] ROOT PKG...")
		os.Exit(2)
	}
	root, _ := filepath.Abs(flag.Arg(0))
	inside := func(file string) bool { return file != "" && strings.HasPrefix(file, root+"/") }
	relative := func(file string) string {
		rel, _ := filepath.Rel(root, file)
		if *prefix != "" {
			rel = filepath.Join(*prefix, rel)
		}
		return rel
	}
	fset := token.NewFileSet()
	imp := importer.ForCompiler(fset, "source", nil)
	out := json.NewEncoder(os.Stdout)
	for _, path := range flag.Args()[1:] {
		pkg, err := build.Default.Import(path, "", 0)
		if err != nil {
			fmt.Fprintln(os.Stderr, path, err)
			continue
		}
		var files []*ast.File
		for _, name := range pkg.GoFiles {
			f, err := parser.ParseFile(fset, filepath.Join(pkg.Dir, name), nil, 0)
			if err != nil {
				fmt.Fprintln(os.Stderr, err)
				continue
			}
			files = append(files, f)
		}
		info := &types.Info{Uses: map[*ast.Ident]types.Object{}, Types: map[ast.Expr]types.TypeAndValue{}}
		conf := types.Config{Importer: imp, Error: func(error) {}}
		conf.Check(path, fset, files, info)
		for _, f := range files {
			rel := relative(fset.Position(f.Pos()).Filename)
			for _, decl := range f.Decls {
				fn, ok := decl.(*ast.FuncDecl)
				if !ok || fn.Body == nil {
					continue
				}
				callerLine := fset.Position(fn.Pos()).Line
				ast.Inspect(fn.Body, func(n ast.Node) bool {
					call, ok := n.(*ast.CallExpr)
					if !ok {
						return true
					}
					var ident *ast.Ident
					switch fun := unparen(call.Fun).(type) {
					case *ast.Ident:
						ident = fun
					case *ast.SelectorExpr:
						ident = fun.Sel
					case *ast.IndexExpr: // a generic function's instance
						if id, ok := fun.X.(*ast.Ident); ok {
							ident = id
						} else if sel, ok := fun.X.(*ast.SelectorExpr); ok {
							ident = sel.Sel
						}
					}
					if ident == nil {
						return true
					}
					s := site{File: rel, CallerLine: callerLine, Line: fset.Position(ident.Pos()).Line, Name: ident.Name}
					switch obj := info.Uses[ident].(type) {
					case *types.Func:
						sig, _ := obj.Type().(*types.Signature)
						if sig != nil && sig.Recv() != nil && types.IsInterface(sig.Recv().Type()) {
							s.Kind = "none"
							if *outsideInterfaces && !inside(fset.Position(obj.Pos()).Filename) {
								s.Kind = "out"
							}
							break
						}
						obj = obj.Origin()
						pos := fset.Position(obj.Pos())
						if !inside(pos.Filename) {
							s.Kind = "out"
							break
						}
						s.Kind = "in"
						s.Target = relative(pos.Filename)
						s.TargetLine = pos.Line
					case *types.Builtin, *types.TypeName, nil:
						s.Kind = "out"
					default: // a variable, field or parameter holding a function
						s.Kind = "none"
					}
					out.Encode(s)
					return true
				})
			}
		}
	}
}

func unparen(e ast.Expr) ast.Expr {
	for {
		p, ok := e.(*ast.ParenExpr)
		if !ok {
			return e
		}
		e = p.X
	}
}
