// Build settings: the thirteen fields and their defaults in YAML key order, platform and
// renderers written by name, the renderer vector's resize and bound size, wrong-kind values
// keeping defaults, loading through Resources, and the MakeBuild button.

#include "EditorTestSupport.h"
#include "serialization/SerializationTestSupport.h"

#include "assets/Resources.h"
#include "editor/BuildSettings.h"
#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "serialization/EditorButtonAttribute.h"
#include "serialization/TextSerializer.h"

using namespace editor_tests;

namespace
{
// Compared with the reflected fields as a whole list, so adding, removing or moving a field of
// BuildSettings means changing this table too, and HasDefaults with it.
const char* const kFieldOrder[] = {"shipEditor",        "packGameExecutable",    "packEditorExecutable", "includeAllScenes",
                                   "scenes",            "name",                  "platform",             "targetRendererTypes",
                                   "maxCompressedImageSize", "archiveAssets",    "compressArchives",     "includeLuaSourceFiles",
                                   "bundlePerScene"};

// Covers all thirteen fields, so a test that calls it also notices a value landing in the wrong
// field. Three switches default to true: packGameExecutable, archiveAssets and compressArchives.
bool HasDefaults(const BuildSettings& s)
{
    return !s.shipEditor && s.packGameExecutable && !s.packEditorExecutable && !s.includeAllScenes && s.scenes.empty() &&
           s.name.empty() && s.platform == Platform::Windows && s.targetRendererTypes.empty() && s.maxCompressedImageSize == -1 &&
           s.archiveAssets && s.compressArchives && !s.includeLuaSourceFiles && !s.bundlePerScene;
}
} // namespace

TEST_CASE("New build settings round-trip through YAML with the defaults, keys in field order", "[editor]")
{
    const ReflectedTypeBase* type = BuildSettings::TypeOf();
    REQUIRE(std::string_view(type->GetName()) == "BuildSettings");
    std::vector<std::string> fields;
    for (const auto& field : type->fields)
        fields.emplace_back(field.name);
    CHECK(fields == std::vector<std::string>(std::begin(kFieldOrder), std::end(kFieldOrder)));

    const BuildSettings fresh;
    const std::string text = TextSerializer::SerializeToString(type, &fresh, nullptr);
    CAPTURE(text);
    // Each key's first position must not lie before that of the key ahead of it. The search is
    // case-sensitive, so "scenes:" does not match inside "includeAllScenes:", which comes earlier
    // in the text.
    size_t last = 0;
    for (const char* key : kFieldOrder)
    {
        CAPTURE(key);
        const size_t at = text.find(std::string(key) + ":");
        REQUIRE(at != std::string::npos);
        CHECK(at >= last);
        last = at;
    }
    CHECK(text.find("platform: Windows") != std::string::npos);

    // Starts from values that differ from the defaults, so the text must really carry them: 5 has
    // to become -1 again, Android Windows, and the scene list empty. A writer that left out
    // default values would fail here.
    BuildSettings back;
    back.maxCompressedImageSize = 5;
    back.platform = Platform::Android;
    back.scenes = {"x"};
    REQUIRE(TextSerializer::DeserializeFromString(type, &back, text));
    CHECK(HasDefaults(back));
}

TEST_CASE("Build settings write platform and renderers by name and read them back", "[editor]")
{
    BuildSettings settings;
    settings.platform = Platform::Linux;
    // Two renderers, so that the comparison after reading back also checks that their order is
    // kept.
    settings.targetRendererTypes = {gfx::RendererType::OpenGL, gfx::RendererType::Vulkan};
    settings.scenes = {"levels/a.asset"};
    settings.name = "linux";
    const std::string text = TextSerializer::SerializeToString(BuildSettings::TypeOf(), &settings, nullptr);
    CAPTURE(text);
    CHECK(text.find("platform: Linux") != std::string::npos);
    CHECK(text.find("OpenGL") != std::string::npos);
    CHECK(text.find("Vulkan") != std::string::npos);

    BuildSettings back;
    REQUIRE(TextSerializer::DeserializeFromString(BuildSettings::TypeOf(), &back, text));
    CHECK(back.platform == Platform::Linux);
    CHECK(back.targetRendererTypes == settings.targetRendererTypes);
    CHECK(back.scenes == settings.scenes);
    CHECK(back.name == "linux");

    // Read from hand-written text, so the accepted names are checked independently of what the
    // writer produces; a matching mistake in writer and reader would pass the round trip above.
    BuildSettings read;
    REQUIRE(TextSerializer::DeserializeFromString(BuildSettings::TypeOf(), &read,
                                                  "BuildSettings:\n  platform: Web\n  targetRendererTypes: [OpenGL]\n"));
    CHECK(read.platform == Platform::Web);
    CHECK(read.targetRendererTypes == std::vector<gfx::RendererType::Enum>{gfx::RendererType::OpenGL});
}

TEST_CASE("The renderer vector is vector<BgfxRendererType>: resized it keeps its element and fills Noop", "[editor]")
{
    const ReflectedTypeBase* type = GetReflectedType<std::vector<gfx::RendererType::Enum>>();
    REQUIRE(std::string_view(type->GetName()) == "vector<BgfxRendererType>");
    // Resize belongs to the vector types and not to the common base, hence the cast. It gives null
    // when the reflected type is not a vector, which the next line turns into a clean stop.
    const auto* vectorType = dynamic_cast<const ReflectedTypeStdVectorBase*>(type);
    REQUIRE(vectorType);

    BuildSettings settings;
    settings.targetRendererTypes = {gfx::RendererType::Vulkan};
    // Works on the vector through its address. Growing from one element to three must keep Vulkan
    // in front and add two Noop elements.
    vectorType->Resize(&settings.targetRendererTypes, 3);
    CHECK(settings.targetRendererTypes ==
          std::vector<gfx::RendererType::Enum>{gfx::RendererType::Vulkan, gfx::RendererType::Noop, gfx::RendererType::Noop});

    const std::vector<ReflectedMethod>& methods = type->GetMethods();
    const auto size = std::find_if(methods.begin(), methods.end(), [](const ReflectedMethod& m) { return std::string_view(m.name) == "size"; });
    REQUIRE(size != methods.end());
    // Starts at a value no size can have, so a call that writes no result is noticed. Invoke
    // stores the result through its second argument; the third, for the method's arguments, is
    // null because size takes none.
    int32_t count = -1;
    size->Invoke(&settings.targetRendererTypes, &count, nullptr);
    CHECK(count == 3);
}

TEST_CASE("A build settings value of the wrong kind keeps the default, with a warning", "[editor]")
{
    // A scalar that does not parse is reported by the YAML reader on standard error, an
    // unknown enumerator by the reflection's log warning.
    struct Row
    {
        const char* yaml;
        // The exact text expected on standard error; empty means that nothing may be written
        // there.
        const char* stderrText;
        // Part of the one expected log warning, or null when no warning may be logged.
        const char* warning;
    };
    // A list, a word and a map are each given where a plain number or switch belongs, and take the
    // standard error route. Only the unknown platform name takes the log route, so each row also
    // checks that the other route stays silent.
    const Row rows[] = {
        {"BuildSettings:\n  maxCompressedImageSize: [1, 2]\n", "ERROR: could not deserialize value\n", nullptr},
        {"BuildSettings:\n  maxCompressedImageSize: many\n", "ERROR: could not deserialize value\n", nullptr},
        {"BuildSettings:\n  packGameExecutable: {a: 1}\n", "ERROR: could not deserialize value\n", nullptr},
        {"BuildSettings:\n  platform: Mars\n", "", "unknown enum value"},
    };
    const fs::path file = fs::path(QX_TEST_SCRATCH_DIR) / "editor" / "build-settings-stderr.txt";
    fs::create_directories(file.parent_path());
    for (const Row& row : rows)
    {
        CAPTURE(row.yaml);
        // A new capture and new settings for each row keep one row's warning or value from
        // counting in the next.
        qxtest::LogCapture log;
        BuildSettings settings;
        serialization_tests::StderrCapture capture(file);
        // Reading still succeeds: a value that cannot be used is reported and skipped, and does
        // not make the whole object fail.
        CHECK(TextSerializer::DeserializeFromString(BuildSettings::TypeOf(), &settings, row.yaml));
        CHECK(capture.Finish() == row.stderrText);
        CHECK(HasDefaults(settings));
        CHECK(log.Count(LogLevel::Warning) == (row.warning ? 1 : 0));
        if (row.warning)
            CHECK(log.Count(LogLevel::Warning, row.warning) == 1);
    }
}

TEST_CASE("Build settings load through Resources; a file without them loads as null; MakeBuild is a button", "[editor]")
{
    EditorRun e("build-settings");
    e.folder.WriteFile("game/resources/editor_only/buildSettings.asset",
                       "BuildSettings$1:\n  name: duskwarren\n  platform: Linux\n  targetRendererTypes: [OpenGL]\n");
    // A valid asset of another type. Loading it as BuildSettings must give null, the same result
    // as for the path below that has no file.
    e.folder.WriteFile("game/resources/editor_only/buildSettings/other.asset", "EditorSettings$1: {}\n");
    e.StartWithScene();
    Resources resources(&e.database());
    const auto settings = resources.Load<BuildSettings>("editor_only/buildSettings.asset");
    REQUIRE(settings);
    CHECK(settings->name == "duskwarren");
    CHECK(settings->platform == Platform::Linux);
    CHECK(settings->targetRendererTypes == std::vector<gfx::RendererType::Enum>{gfx::RendererType::OpenGL});
    // Not named in the file, so it must keep its default of true while the fields around it are
    // read.
    CHECK(settings->packGameExecutable);
    CHECK(resources.Load<BuildSettings>("editor_only/buildSettings/other.asset") == nullptr);
    CHECK(resources.Load<BuildSettings>("editor_only/buildSettings/missing.asset") == nullptr);

    const std::vector<ReflectedMethod>& methods = BuildSettings::TypeOf()->GetMethods();
    // Looked up by name through reflection, as the method is then called without naming it in C++.
    const auto make = std::find_if(methods.begin(), methods.end(), [](const ReflectedMethod& m) { return std::string_view(m.name) == "MakeBuild"; });
    REQUIRE(make != methods.end());
    // With no arguments to supply, Invoke can be given null for them further down.
    CHECK(make->argsCount == 0);
    // The attributes are held as pointers to their base class, so the cast picks out the button
    // attribute, wherever it stands in the list.
    CHECK(std::any_of(make->attributes.begin(), make->attributes.end(),
                      [](const FunctionAttribute* a) { return dynamic_cast<const EditorButtonAttribute*>(a) != nullptr; }));
    // The button builds from exactly the object it is pressed on, unsaved values included:
    // this one's name is refused before anything is made.
    settings->name = "not/one/folder";
    qxtest::LogCapture log;
    // Passes the loaded object itself, so the build sees the name just changed in memory and not
    // "duskwarren" from the file. The null second argument means that no result is collected; the
    // log tells how the call went.
    make->Invoke(settings.get(), nullptr, nullptr);
    CHECK(log.CountExact("Starting to make build") == 1);
    CHECK(log.Count(LogLevel::Error, "the build name 'not/one/folder' is not one folder name") == 1);
    // The start message is logged before the name is refused, but the refusal comes before any
    // folder is created: not even the parent of all builds may exist.
    CHECK_FALSE(fs::exists(e.folder.Path() / "GameBuilds"));
}
