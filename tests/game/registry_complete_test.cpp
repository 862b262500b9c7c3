// Every type the sources describe with the reflection macros is in the registry of the assembled
// game. The list is generated from the sources at build time (declared_types.py), so a declaration
// in a file that nothing else refers to, and that the link would drop, shows up here.
#include "engine/reflect/registry.hpp"
#include "src/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace registry_complete_test {

struct Declared {
    std::string_view type_path;
    std::string_view file;
};

constexpr Declared DECLARED[] = {
#include "declared_types.inc"
};

TEST(TypeRegistry, HoldsEveryTypeDeclaredInTheSources) {
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    auto app = duskmere::build_app(std::move(defaults));
    const auto& registry = app.world().resource<engine::reflect::TypeRegistry>();

    // The scan itself must have found the game's declarations, or the check below proves nothing.
    ASSERT_GT(std::size(DECLARED), 100u);
    std::vector<std::string> missing;
    for (const Declared& d : DECLARED)
        if (registry.get_with_type_path(d.type_path) == nullptr)
            missing.push_back(std::string(d.type_path) + " (" + std::string(d.file) + ")");
    EXPECT_TRUE(missing.empty()) << missing.size() << " declared types are not registered:\n"
                                 << [&] {
                                        std::string all;
                                        for (const auto& m : missing)
                                            all += "  " + m + "\n";
                                        return all;
                                    }();
}

} // namespace registry_complete_test
