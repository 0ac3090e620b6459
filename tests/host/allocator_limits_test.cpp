// The host's bound on the allocator's arenas: set unless the environment already chose.
#include "allocator_limits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or unsets, with nullopt) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct EnvCase {
    std::optional<std::string> arenaMax;
    std::optional<std::string> tunables;
    bool bounded;
};

TEST(AllocatorLimits, TheEnvironmentKeepsTheLastWord) {
    const EnvCase cases[] = {
        {std::nullopt, std::nullopt, true},
        {"4", std::nullopt, false},
        {"", std::nullopt, false},
        {std::nullopt, "glibc.malloc.arena_max=8", false},
        {std::nullopt, "glibc.malloc.check=0:glibc.malloc.arena_max=2", false},
        {std::nullopt, "glibc.malloc.tcache_count=0", true},
    };
    for (const EnvCase& c : cases) {
        ScopedEnv arenas("MALLOC_ARENA_MAX", c.arenaMax);
        ScopedEnv tunables("GLIBC_TUNABLES", c.tunables);
        EXPECT_EQ(!environmentSets("MALLOC_ARENA_MAX", "glibc.malloc.arena_max"), c.bounded)
            << c.arenaMax.value_or("-") << " " << c.tunables.value_or("-");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers bring allocators of their own, whose mallopt sets nothing.
        EXPECT_EQ(applyAllocatorLimits(), c.bounded) << c.arenaMax.value_or("-") << " " << c.tunables.value_or("-");
#endif
    }
}

}  // namespace
