// Precompiled for the tests of the game: the game's common headers and the test framework.
#pragma once
#include "cmake/pch/engine.hpp"
#include "cmake/pch/test.hpp"
