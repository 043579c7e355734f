// The loading pass's progress reporter ("assets loading", one second's delay), on a
// hand-driven clock that the "qxt" importer moves on while it imports.

#include "CatalogTestSupport.h"

#include <catch2/catch.hpp>

#include "app/EngineTestSupport.h"

using namespace catalog_test;

TEST_CASE("A loading pass logs its progress only when it runs longer than a second", "[assets]")
{
    struct Case
    {
        uint64_t importMs;
        int lines;
    };
    const Case cases[] = {{900, 0}, {1000, 0}, {1500, 1}};
    for (const Case& c : cases)
    {
        CAPTURE(c.importMs);
        engine_tests::FakeClock clock;
        CatalogWorkspace w("loading_progress", "assetConvertionEnabled: true\n");
        assets_test::CopyFixture("importing", "game");
        // Half the work in the first 700 ms, then a status line from the importer.
        QxtImportHook() = [&](AssetDatabase_BinaryImporterHandle& importing) {
            clock.Advance(700);
            importing.SetLoadingProgress(1.0f, 2.0f);
            clock.Advance(c.importMs - 700);
            importing.SetLoadingStatus("halfway");
        };
        const auto mesh = w.database.Load<QxtMesh>("models/rock.qxt$mesh");
        QxtImportHook() = nullptr;
        REQUIRE(mesh != nullptr);
        CHECK(w.log.CountStartingWith("assets loading [") == c.lines);
        // The one file is stage 0 of 1, half done by its importer's account.
        if (c.lines > 0)
            CHECK(w.log.CountExact("assets loading [50.0%]. Time spent 1.5. Time left 1.5. Loading asset [1/1] "
                                   "models/rock.qxt:\nhalfway") == 1);
    }
}
