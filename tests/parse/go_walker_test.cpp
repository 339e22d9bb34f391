// The Go walker on a small HTTP server file.
#include <tuple>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "base/text.h"
#include "parse/call_rules.h"
#include "parse/go_platform.h"
#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;

TEST(GoWalker, ServerFileEntitiesAndCalls) {
  auto file = parse_testing::parse_ok("./cmd/server.go", R"(package main

import (
	"fmt"
	"net/http"
)

type Server struct {
	*Base
	sync.Mutex
	name string
}

type Reader interface {
	Read() error
}

type ID int

func (s *Server) Start() {
	http.HandleFunc("/users", s.list)
}

func main() {
	fmt.Println(NewServer())
}
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./cmd/server.go - 0", "STRUCT Server - 7", "TYPE Server::extends::*Base Server 8",
                          "TYPE Server::extends::sync.Mutex Server 9", "INTERFACE Reader - 13", "STRUCT ID - 17",
                          "METHOD Start - 19", "FUNCTION main - 23"));
  EXPECT_THAT(file.imports, ElementsAre("import (\n\t\"fmt\"\n\t\"net/http\"\n)"));
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("Start -> http.HandleFunc @21", "main -> fmt.Println @25", "main -> NewServer @25"));
  EXPECT_THAT(file.calls[0].arguments, ElementsAre("", "s"));

  // An import group's comments are no part of its text: a comment's last
  // word was read as the next path's alias, leaving `proto` unbound.
  auto commented = parse_testing::parse_ok("./prom/desc.go", R"(package prom

import (
	"fmt" // formatting

	//nolint:staticcheck // Ignore SA1019. Keep it for compatibility.
	"github.com/golang/protobuf/proto"
	/* the model */ dto "github.com/prometheus/client_model/go"
)
)");
  ASSERT_EQ(commented.imports.size(), 1u);
  EXPECT_EQ(base::collapse_white_space(commented.imports[0]),
            "import ( \"fmt\" \"github.com/golang/protobuf/proto\" dto \"github.com/prometheus/client_model/go\" )");
}

}  // namespace

// Which files the toolchain leaves out of a linux/amd64 build by their
// name, and the type a function's declaration returns first.
TEST(GoWalker, PlatformFileNamesAndResultTypes) {
  const std::pair<const char*, bool> names[] = {
      {"./os/file_plan9.go", true},         {"./os/exec/lp_js.go", true},
      {"./os/exec_windows_test.go", true},  {"./syscall/zsys_linux_arm64.go", true},
      {"./syscall/zsys_linux_amd64.go", false}, {"./os/file_linux.go", false},
      {"./os/file_posix.go", false},        {"./os/pipe_unix.go", false},
      {"./net/linux.go", false},            {"./a/b_amd64.go", false},
      {"./a/b_386.go", true},               {"./notes/c_plan9.txt", false}};
  for (const auto& [path, excluded] : names) EXPECT_EQ(parser::go_file_name_excludes_host(path), excluded) << path;
  const std::tuple<const char*, std::size_t, const char*> results[] = {
      {"func NewRequest(method, url string, body io.Reader) (*Request, error)", 0, "Request"},
      {"func NewReader(rd io.Reader) *bufio.Reader", 0, "bufio.Reader"},
      {"func NewReader(rd io.Reader) *bufio.Reader", 1, ""},
      {"func open(name string) (f *File, err error)", 0, "File"},
      {"func Map[K comparable](f func(K) error) *List[K]", 0, "List"},
      {"func (c *Client) do(req *Request) (retres *Response, reterr error)", 0, "Response"},
      {"func Pipe() (*PipeReader, *PipeWriter)", 1, "PipeWriter"},
      {"func Pipe() (r *File, w *File, err error)", 1, "File"},
      {"func pair() (r, w *File, err error)", 0, "File"},
      {"func lookup() (m map[string]int, h Header)", 1, "Header"},
      {"func each() (func(int) (a, b int), *Walker)", 1, "Walker"},
      {"func split() (chan int, *Conn)", 1, "Conn"},
      // Collections by what their parts give: a channel's element, a
      // map's key and value, nested ones in turn; a function type none.
      {"func split() (chan int, *Conn)", 0, "[<-]int"},
      {"func events() <-chan *Event", 0, "[<-]Event"},
      {"func names() []string", 0, "[]string"},
      {"func fields() []*ast.Field", 0, "[]ast.Field"},
      {"func grid() [][]int", 0, "[][]int"},
      {"func index() map[string]*T", 0, "[string]T"},
      {"func index() map[string][]T", 0, "[string][]T"},
      {"func conns() map[[2]int]*Conn", 0, "[]Conn"},
      {"func active() map[*Conn]struct{}", 0, "[Conn]"},
      {"func handlers() []func()", 0, ""},
      {"func run()", 0, ""}};
  const std::pair<const char*, const char*> build_lines[] = {
      {"//go:build aix || darwin\n\npackage os\n", "aix || darwin"},
      {"// Copyright 2022\n\n  //go:build linux  \r\n\npackage os\n", "linux"},
      {"/* a block\n//go:build plan9\n*/\n//go:build windows\npackage os\n", "windows"},
      {"package os\n\n//go:build linux\n", ""},
      {"// +build linux\n\npackage os\n", "linux"},
      {"// Copyright\n\n// +build linux,amd64 darwin\n// +build !cgo\n\npackage os\n",
       "((linux && amd64) || darwin) && (!cgo)"},
      {"//go:build linux\n// +build darwin\n\npackage os\n", "linux"},
      {"// +build linux\npackage os\n", ""}};
  for (const auto& [source, line] : build_lines) EXPECT_EQ(parser::go_build_line(source), line) << source;
  const std::pair<const char*, bool> builds[] = {
      {"aix || darwin", true},       {"linux && amd64", false},        {"unix && !linux", true},
      {"!windows", false},           {"go1.18 && cgo && gc", false},   {"(linux || darwin) && !386", false},
      {"ignore", true},              {"!(linux && amd64)", true},      {"linux &&", false},
      {"linux)", false},             {"", false}};
  // What `// +build` lines come to is read as a `//go:build` line would be.
  EXPECT_TRUE(parser::go_build_excludes_host(parser::go_build_line("// +build darwin,amd64 windows\n\npackage os\n")));
  EXPECT_FALSE(parser::go_build_excludes_host(parser::go_build_line("// +build linux\n// +build !cgo go1.5\n\npackage os\n")));
  for (const auto& [expression, excluded] : builds)
    EXPECT_EQ(parser::go_build_excludes_host(expression), excluded) << expression;
  // Release tags are set up to the toolchain's own release (Go 1.19 builds
  // ugorji's `!go1.20` twin of growslice), every one where none is known.
  const std::tuple<const char*, std::optional<int>, bool> releases[] = {
      {"go1.20", 19, true},           {"!go1.20", 19, false},          {"go1.19", 19, false},
      {"go1.5 && linux", 19, false},  {"go1.20", std::nullopt, false}, {"!go1.20", std::nullopt, true},
      {"go1.21 || windows", 20, true}, {"go1.x", 19, false}};
  for (const auto& [expression, release, excluded] : releases)
    EXPECT_EQ(parser::go_build_excludes(expression, release), excluded)
        << expression << " under " << release.value_or(-1);
  EXPECT_EQ(parser::go_result_type("func Pipe() *File //go:build aix"), "File");
  for (const auto& [signature, index, type] : results)
    EXPECT_EQ(parser::go_result_type(signature, index), type) << signature << " at " << index;
}

// The chains of names, calls and elements a Go receiver or value is
// routed by, and an interface's embedded interfaces as its bases.
TEST(GoWalker, CallChainsAndEmbeddedInterfaces) {
  const std::pair<const char*, const char*> chains[] = {
      {"r.URL.Query()", "r.URL.Query()"},
      {"NewReader(strings.NewReader(\"x)\"))", "NewReader()"},
      {"pools[i]", "pools.[]"},
      {"s.byName[key(\"]\")].conns[0]", "s.byName.[].conns.[]"},
      {"(*ln)", "ln"},
      {"( * s.conn ).peer", "s.conn.peer"},
      {"xs[1:]", ""},          // a slice of the slice, no element
      {"fns[0]()", ""},        // an element called
      {"handlers[kind](x)", ""},  // an element of a lower-case index called
      // A generic function's instance called is a call of the function.
      {"Map[int](xs)", "Map()"},
      {"set.New[pkg.Item, *T]().Add", "set.New().Add"},
      // An asserted type is what the chain holds from there, as a
      // conversion to it; a type switch's or a literal type's is none.
      {"x.(io.Closer)", "io.Closer()"},
      {"v.FirstChild().(*Text).Segment", "Text().Segment"},
      {"rr.(*RFC3597).fromRFC3597(rr)", "RFC3597().fromRFC3597()"},
      {"v.(type)", ""},
      {"x.(interface{ Close() error })", ""},
      {"(*T)(p)", ""},         // a conversion
      {"[]int{1}[0]", ""},
      // A chain written a call a line.
      {"list.Show(false).\n\t\tSetColor(c.\n\tx).\n\t\tSetTitle(t)", "list.Show().SetColor().SetTitle()"},
      // A composite literal is of the type it names, as a conversion.
      {"serverHandler{c.server}", "serverHandler()"},
      {"net.IP{\n\t1, byte(d.Index(2).Uint()),\n}", "net.IP()"},
      {"(&Options{Name: \"}\"}).Apply", "Options().Apply"},
      {"a.b.c{}", ""},
      // So is one of a generic type's instance.
      {"lib.List[int]{}.Len", "lib.List().Len"},
      {"(&set.Set[pkg.Item]{rules: r}).Add", "set.Set().Add"},
      {"a.b.List[int]{}.Len", ""}};
  for (const auto& [text, chain] : chains) EXPECT_EQ(parser::go_call_chain(text), chain) << text;

  // Each call of such a chain is named joined, on the line of its own name.
  auto chained = parse_testing::parse_ok("./ui/drop.go", R"(package ui

func NewDropDown() {
	NewList().ShowSecondaryText(false).
		SetMainTextColor(1).
		SetBackgroundColor(2)
}
)");
  EXPECT_THAT(parse_testing::call_rows(chained),
              ElementsAre("NewDropDown -> NewList().ShowSecondaryText(false).SetMainTextColor(1).SetBackgroundColor @6",
                          "NewDropDown -> NewList().ShowSecondaryText(false).SetMainTextColor @5",
                          "NewDropDown -> NewList().ShowSecondaryText @4", "NewDropDown -> NewList @4"));

  // An imported package's generic function's instance, which the grammar
  // reads as a conversion, is its call, with the operand as its argument;
  // an element of a field's map called by a capitalised key reads the same
  // way and is none.
  auto instances = parse_testing::parse_ok("./vm/run.go", R"(package vm

import (
	"lib"
	sets "github.com/x/set"
)

func (m *machine) run(x int) {
	lib.First[lib.Item](x)
	sets.Of[int](x)
	m.handlers[Push](x)
}
)");
  EXPECT_THAT(parse_testing::call_rows(instances), ElementsAre("run -> lib.First @9", "run -> sets.Of @10"));
  EXPECT_THAT(instances.calls[0].arguments, ElementsAre("x"));

  auto file = parse_testing::parse_ok("./pool/iface.go", R"(package pool

import "io"

type ReadCloser interface {
	io.Reader
	Closer
	Close() error
	~int | ~string
}
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./pool/iface.go - 0", "INTERFACE ReadCloser - 4",
                          "TYPE ReadCloser::extends::io.Reader ReadCloser 5",
                          "TYPE ReadCloser::extends::Closer ReadCloser 6"));
}

// `type Command = Node` is the same type under a second name: a type of
// its own that extends the one it names, so that calls on a value declared
// with either name reach the named type's methods.
TEST(GoWalker, TypeAliasesExtendTheTypeTheyName) {
  auto file = parse_testing::parse_ok("./model.go", R"(package kong

type Command = Node

type (
	Status = status.Status
	Ptr    = *Value
	Table  = map[string]int
)
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./model.go - 0", "TYPE Command - 2", "TYPE Command::extends::Node Command 2",
                          "TYPE Status - 5", "TYPE Status::extends::status.Status Status 5", "TYPE Ptr - 6",
                          "TYPE Ptr::extends::*Value Ptr 6", "TYPE Table - 7"));
}

// A name `:=` declares holds from the statement's end: its right side
// still reads the package the name hides after it (`peer, ok :=
// peer.FromContext(ctx)`), so the name is bound from the next line; one
// its right side does not read is bound on its own line.
TEST(GoWalker, ShortDeclarationBindsAfterItsRightSide) {
  auto file = parse_testing::parse_ok("./server.go", R"(package g

func handle(ctx string) {
	if peer, ok := peer.FromContext(ctx); ok {
		use(peer)
	}
	url, err := url.Parse(
		ctx)
	u := url.String()
}
)");
  std::vector<std::string> rows;
  for (const parser::ParsedLocal& local : file.locals)
    if (local.scope == "handle") rows.push_back(local.name + " " + std::to_string(local.line));
  EXPECT_THAT(rows, ::testing::IsSupersetOf({"peer 5", "ok 4", "url 9", "err 7", "u 9"}));
}
