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
//	go run oracle_go.go [-prefix P] [-outside-interfaces] [-decls] ROOT PKG...   (PKG as imported: net/http)
//
// -decls: each package-level function, method and type is printed too, as
// a line {"decl": name, "kind", "file", "line", "end"} (kind "func",
// "method", "struct", "interface" or "type"; the lines of its `func`
// keyword or its name's spec, to its end), for the structure tools.
//
// -prefix P: the files' paths are given as P/ and their path below ROOT,
// for a folder that is indexed as the folder P of a project (net/http as
// ./http). -outside-interfaces: a method of an interface declared outside
// ROOT (`io.Reader`'s Read, `error`'s Error) is "out": whichever type runs,
// the call says nothing of the project's same-named methods, so a project
// indexed without the standard library must link it to none of them.
// -cgo: a package's files that `import "C"` are checked with it (its C
// names left unknown, so a call of one is "out"), as a linux/amd64 build
// with cgo compiles them; without it their functions are missing, and a
// call of one from another file reads "out" though it is the tree's.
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
	decls := flag.Bool("decls", false, "print the package-level declarations too")
	cgo := flag.Bool("cgo", false, "check the files that import \"C\" too")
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
		names := pkg.GoFiles
		if *cgo {
			names = append(append([]string{}, pkg.GoFiles...), pkg.CgoFiles...)
		}
		for _, name := range names {
			f, err := parser.ParseFile(fset, filepath.Join(pkg.Dir, name), nil, 0)
			if err != nil {
				fmt.Fprintln(os.Stderr, err)
				continue
			}
			files = append(files, f)
		}
		info := &types.Info{Uses: map[*ast.Ident]types.Object{}, Types: map[ast.Expr]types.TypeAndValue{}}
		conf := types.Config{Importer: imp, Error: func(error) {}, FakeImportC: *cgo}
		conf.Check(path, fset, files, info)
		for _, f := range files {
			rel := relative(position(fset, f.Pos()).Filename)
			if *decls {
				printDecls(out, fset, f, rel)
			}
			for _, decl := range f.Decls {
				fn, ok := decl.(*ast.FuncDecl)
				if !ok || fn.Body == nil {
					continue
				}
				callerLine := position(fset, fn.Pos()).Line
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
						ident = instanceName(fun.X)
					case *ast.IndexListExpr: // one of several type arguments
						ident = instanceName(fun.X)
					}
					if ident == nil {
						return true
					}
					s := site{File: rel, CallerLine: callerLine, Line: position(fset, ident.Pos()).Line, Name: ident.Name}
					switch obj := info.Uses[ident].(type) {
					case *types.Func:
						sig, _ := obj.Type().(*types.Signature)
						if sig != nil && sig.Recv() != nil && types.IsInterface(sig.Recv().Type()) {
							s.Kind = "none"
							if *outsideInterfaces && !inside(position(fset, obj.Pos()).Filename) {
								s.Kind = "out"
							}
							break
						}
						obj = obj.Origin()
						pos := position(fset, obj.Pos())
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

type declaration struct {
	Decl string `json:"decl"`
	Kind string `json:"kind"`
	File string `json:"file"`
	Line int    `json:"line"`
	End  int    `json:"end"`
}

func printDecls(out *json.Encoder, fset *token.FileSet, f *ast.File, rel string) {
	lines := func(from, to token.Pos) (int, int) { return position(fset, from).Line, position(fset, to).Line }
	for _, decl := range f.Decls {
		switch d := decl.(type) {
		case *ast.FuncDecl:
			kind := "func"
			if d.Recv != nil {
				kind = "method"
			}
			line, end := lines(d.Pos(), d.End())
			out.Encode(declaration{d.Name.Name, kind, rel, line, end})
		case *ast.GenDecl:
			if d.Tok != token.TYPE {
				continue
			}
			for _, spec := range d.Specs {
				t := spec.(*ast.TypeSpec)
				kind := "type"
				switch t.Type.(type) {
				case *ast.StructType:
					kind = "struct"
				case *ast.InterfaceType:
					kind = "interface"
				}
				line, end := lines(t.Pos(), t.End())
				out.Encode(declaration{t.Name.Name, kind, rel, line, end})
			}
		}
	}
}

// Where a position lies in the file as it is on disk: a `//line` comment
// (Ragel's and goyacc's output names the grammar's file and line) moves
// what go/token reports, but cvn indexes the Go file itself.
func position(fset *token.FileSet, pos token.Pos) token.Position {
	return fset.PositionFor(pos, false)
}

// The name an instance of a generic function is called by: `F` of
// `F[int]` or of `pkg.F[int, string]`.
func instanceName(x ast.Expr) *ast.Ident {
	switch x := x.(type) {
	case *ast.Ident:
		return x
	case *ast.SelectorExpr:
		return x.Sel
	}
	return nil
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
