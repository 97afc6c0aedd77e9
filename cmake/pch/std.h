// The standard and JSON headers nearly every source includes, precompiled once per kind of
// target and shared by all targets of that kind (cmake/QmHelpers.cmake). Each kind's header
// takes only the layers that kind links, so a library gets no header of a layer above it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>
