// Test executables, over their kind's header.
#pragma once

#include <gtest/gtest.h>
