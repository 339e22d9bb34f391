// The Go walker on a small HTTP server file.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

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
}

}  // namespace
