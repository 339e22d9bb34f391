// The library sources' precompiled headers plus GoogleTest and GoogleMock,
// which every test source parses: compiled once for all the test programs.
#include "library_headers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
