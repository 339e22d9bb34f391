// The named types of some packages that implement an interface, by
// go/types, for checking `code_hierarchy` of a Go interface:
//
//	GOPATH=... GO111MODULE=off go run oracle_go_heirs.go IMPORTPATH.Interface PACKAGE...
//
// A type counts when it or a pointer to it implements the interface;
// tests (`_test.go`) are not read.
package main

import (
	"fmt"
	"go/importer"
	"go/token"
	"go/types"
	"os"
	"sort"
	"strings"
)

func main() {
	fset := token.NewFileSet()
	imp := importer.ForCompiler(fset, "source", nil).(types.ImporterFrom)
	ifaceArg := os.Args[1]
	cut := strings.LastIndex(ifaceArg, ".")
	ip, err := imp.Import(ifaceArg[:cut])
	if err != nil {
		panic(err)
	}
	iface := ip.Scope().Lookup(ifaceArg[cut+1:]).Type().Underlying().(*types.Interface)
	var found []string
	for _, path := range os.Args[2:] {
		p, err := imp.Import(path)
		if err != nil {
			fmt.Fprintln(os.Stderr, "skip", path, err)
			continue
		}
		for _, name := range p.Scope().Names() {
			tn, ok := p.Scope().Lookup(name).(*types.TypeName)
			if !ok || types.IsInterface(tn.Type()) {
				continue
			}
			if types.Implements(tn.Type(), iface) || types.Implements(types.NewPointer(tn.Type()), iface) {
				found = append(found, path+"."+name)
			}
		}
	}
	sort.Strings(found)
	for _, f := range found {
		fmt.Println(f)
	}
}
