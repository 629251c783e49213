#pragma once

// Tests of what lies in ../shared beside the checkout (the format samples, the inventory), which
// a checkout may lack. Without the folder such a test skips, saying why; under CI (CI=true) the
// folder is part of the run and its absence fails the test.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_env.h"

// Declares `var`, the folder ../shared/<which> (or the one the environment variable names),
// and returns from the test when it is absent.
#define QUORVI_SHARED_DIR(var, which, variable)                                                 \
    const std::filesystem::path var = ::quorvi::test::shared_dir(which, variable);              \
    if (!std::filesystem::is_directory(var)) {                                                  \
        if (::quorvi::test::under_ci()) GTEST_FAIL() << var.string() << " is absent (CI=true)"; \
        GTEST_SKIP() << var.string() << " is absent: skipped here, a failure under CI=true";    \
    }
