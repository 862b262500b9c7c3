// Precompiled for every test executable: the test framework and the standard headers.
#pragma once
#include "cmake/pch/std.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
