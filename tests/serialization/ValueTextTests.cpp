#include <catch2/catch.hpp>

#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "reflection/GetReflectedType.h"
#include "reflection/Reflection.h"
#include "serialization/SMath.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace serialization_tests
{
enum class TsFlags : uint32_t
{
    None = 0,
    A = 1,
    B = 2,
    C = 4,
};
REFLECT_FLAGS_ENUM(TsFlags, "TsFlags", None, A, B, C)

enum class TsMode : int32_t
{
    Off = 0,
    On = 1,
};
REFLECT_ENUM(TsMode, "TsMode", Off, On)

namespace
{
/// A document holding one value under the key "v".
struct Doc
{
    qx::yaml::Tree tree;
    TextSerializerContext context;

    Doc() = default;
    explicit Doc(std::string_view yaml) { REQUIRE(qx::yaml::Parse(tree, yaml)); }
    TextSerializer Cursor() { return TextSerializer(&context, tree.Root()["v"]); }
    TextSerializer NewCursor() { return TextSerializer(&context, tree.Root().AppendChild("v")); }
    std::string Emit() { return qx::yaml::EmitToString(tree.Root()["v"]); }
};

/// Writes value at "v" of a fresh document and reads it back into a copy of start.
template <class T>
T RoundTrip(const T& value, const T& start, std::string* outText = nullptr)
{
    Doc doc;
    TextSerializer cursor = doc.NewCursor();
    GetReflectedType<T>()->Serialize(cursor, &value);
    if (outText)
        *outText = doc.Emit();
    T back = start;
    GetReflectedType<T>()->Deserialize(doc.Cursor(), &back);
    return back;
}

template <class T>
T ReadValue(std::string_view yaml, T start)
{
    Doc doc(yaml);
    GetReflectedType<T>()->Deserialize(doc.Cursor(), &start);
    return start;
}

bool Near(const qx::Matrix4& a, const qx::Matrix4& b, float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a(i) - b(i)) <= tolerance))
            return false;
    return true;
}
} // namespace

TEST_CASE("Math text forms: vectors are flow sequences, quaternions maps", "[serialization]")
{
    std::string text;
    CHECK(RoundTrip(qx::Vector3(1.5f, -2.0f, 0.1f), qx::Vector3(), &text) == qx::Vector3(1.5f, -2.0f, 0.1f));
    CHECK(text == "[1.5, -2, 0.1]\n");
    CHECK(RoundTrip(qx::Vector2(3.0f, 4.0f), qx::Vector2()) == qx::Vector2(3.0f, 4.0f));
    const qx::Vector4 v4 = RoundTrip(qx::Vector4(1, 2, 3, 4), qx::Vector4());
    CHECK((v4.x == 1 && v4.y == 2 && v4.z == 3 && v4.w == 4));
    CHECK(RoundTrip(qx::Vector2Int(-7, 8), qx::Vector2Int()) == qx::Vector2Int(-7, 8));
    CHECK(RoundTrip(qx::Vector3Int(1, 2, 3), qx::Vector3Int()) == qx::Vector3Int(1, 2, 3));

    const qx::Quaternion q = qx::Quaternion::FromEulerAngles(qx::Vector3(0.3f, -1.1f, 2.0f));
    const qx::Quaternion qBack = RoundTrip(q, qx::Quaternion(), &text);
    CHECK((qBack.x == q.x && qBack.y == q.y && qBack.z == q.z && qBack.w == q.w));
    Doc quatDoc;
    TextSerializer quatCursor = quatDoc.NewCursor();
    GetReflectedType<qx::Quaternion>()->Serialize(quatCursor, &q);
    std::vector<std::string> keys;
    for (qx::yaml::ConstNodeRef child : static_cast<const qx::yaml::Tree&>(quatDoc.tree).Root()["v"])
        keys.emplace_back(child.Key());
    CHECK(keys == std::vector<std::string>{"x", "y", "z", "w"});

    SECTION("readers leave values unchanged for nodes of the wrong shape")
    {
        const qx::Vector3 start(9, 9, 9);
        CHECK(ReadValue("v: [1, 2]", start) == start);
        CHECK(ReadValue("v: {x: 1, y: 2, z: 3}", start) == start);
        CHECK(ReadValue("v: [1, 2, 3, 4]", start) == qx::Vector3(1, 2, 3));
        CHECK(ReadValue("v: {x: 1}", qx::Vector2Int(4, 4)) == qx::Vector2Int(4, 4));
        CHECK(ReadValue("v: {x: 5, y: 6}", qx::Vector2Int(4, 4)) == qx::Vector2Int(5, 6));
        CHECK(ReadValue("v: {y: 6, q: 1}", qx::Vector2Int(4, 4)) == qx::Vector2Int(4, 6));
        const qx::Quaternion unchanged = ReadValue("v: [0, 0, 0, 1]", qx::Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
        CHECK(unchanged.x == 0.5f);
        const qx::Quaternion partial = ReadValue("v: {w: 0.25, x: 1, a: 0, b: 0}", qx::Quaternion(0, 0, 0, 1));
        CHECK((partial.x == 1.0f && partial.y == 0.0f && partial.w == 0.25f));
    }
}

TEST_CASE("Matrix4 text form: the pos/euler/scale map for a pure TRS, 16 floats otherwise", "[serialization]")
{
    using qx::Matrix4;
    using qx::Quaternion;
    using qx::Vector3;
    const auto trs = [](Vector3 pos, Vector3 eulerDegrees, Vector3 scale) {
        return Matrix4::Transform(pos, Quaternion::FromEulerAngles(eulerDegrees * 0.017453292f).ToMatrix(), scale);
    };

    struct Row
    {
        const char* what;
        Matrix4 matrix;
        bool mapForm;
    };
    Matrix4 projection = Matrix4::Zero();
    projection(0, 0) = 1.2f;
    projection(1, 1) = 2.1f;
    projection(2, 2) = 1.0f;
    projection(3, 2) = 1.0f;
    projection(2, 3) = -0.1f;
    Matrix4 shear;
    shear(0, 1) = 0.5f;
    const Row rows[] = {
        {"identity rotation", trs({1, 2, 3}, {0, 0, 0}, {2, 2, 2}), true},
        {"rotation about Y", trs({0, 0, 0}, {0, 90, 0}, {1, 1, 1}), true},
        {"general TRS", trs({-4, 0.5f, 7}, {10, -20, 30}, {1, 3, 0.5f}), true},
        {"projection", projection, false},
        {"shear", shear, false},
        {"negative scale", trs({0, 0, 0}, {0, 0, 0}, {-1, 1, 1}), false},
        {"zero scale", trs({1, 1, 1}, {0, 0, 0}, {0, 1, 1}), false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        Doc doc;
        TextSerializer cursor = doc.NewCursor();
        GetReflectedType<Matrix4>()->Serialize(cursor, &row.matrix);
        const qx::yaml::ConstNodeRef node = static_cast<const qx::yaml::Tree&>(doc.tree).Root()["v"];
        if (row.mapForm)
        {
            REQUIRE(node.IsMap());
            CHECK(node.NumChildren() == 3);
            CHECK(node["pos"].NumChildren() == 3);
            CHECK(node["euler"].NumChildren() == 3);
            CHECK(node["scale"].NumChildren() == 3);
        }
        else
        {
            REQUIRE(node.IsSeq());
            CHECK(node.NumChildren() == 16);
        }
        Matrix4 back = Matrix4::Zero();
        GetReflectedType<Matrix4>()->Deserialize(doc.Cursor(), &back);
        CHECK(Near(back, row.matrix));
    }

    SECTION("angles in the map form are degrees")
    {
        const Matrix4 m = trs({1, 2, 3}, {0, 90, 0}, {1, 1, 1});
        Doc doc;
        TextSerializer cursor = doc.NewCursor();
        GetReflectedType<Matrix4>()->Serialize(cursor, &m);
        qx::Vector3 euler;
        qx::DeserializeText(doc.Cursor().Child(std::string_view("euler")), euler);
        CHECK(euler.y == Approx(90.0f).margin(1e-3));
        CHECK(euler.x == Approx(0.0f).margin(1e-3));
        qx::Vector3 pos;
        qx::DeserializeText(doc.Cursor().Child(std::string_view("pos")), pos);
        CHECK(pos == qx::Vector3(1, 2, 3));
    }
    SECTION("reading")
    {
        const Matrix4 ten = ReadValue("v: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", Matrix4());
        for (int i = 0; i < 16; ++i)
            CHECK(ten(i) == (i < 10 ? float(i + 1) : 0.0f));
        CHECK(ReadValue("v: {}", Matrix4::Zero()) == Matrix4::Identity());
        CHECK(Near(ReadValue("v: {pos: [1, 2, 3]}", Matrix4::Zero()), trs({1, 2, 3}, {0, 0, 0}, {1, 1, 1})));
        CHECK(Near(ReadValue("v: {euler: [0, 0, 90], scale: [2, 2, 2]}", Matrix4()), trs({0, 0, 0}, {0, 0, 90}, {2, 2, 2})));
    }
}

TEST_CASE("Color text form", "[serialization]")
{
    std::string text;
    const Color c(0.1f, 0.5f, 1.0f, 0.25f);
    CHECK(RoundTrip(c, Color(), &text) == c);
    CHECK(text == "r: 0.1\ng: 0.5\nb: 1\na: 0.25\n");

    const Color start(0.5f, 0.5f, 0.5f, 0.5f);
    CHECK(ReadValue("v: {g: 1, a: 0}", start) == Color(0.5f, 1.0f, 0.5f, 0.0f));
    CHECK(ReadValue("v: [1, 0]", start) == Color(1.0f, 0.0f, 0.5f, 0.5f));
    CHECK(ReadValue("v: []", start) == start);
    CHECK(ReadValue("v: [0, 0, 0, 0, 9]", start) == Color(0, 0, 0, 0));
    CHECK(ReadValue("v: 4278190335", start) == Color(1.0f, 0.0f, 0.0f, 1.0f));
    CHECK(ReadValue("v: 0xFF0000FF", start) == Color(1.0f, 0.0f, 0.0f, 1.0f));
    qx::yaml::SetErrorCallback([](const qx::yaml::ParseError&, void*) {}, nullptr);
    CHECK(ReadValue("v: red", start) == start);
    qx::yaml::ResetErrorCallback();
}

TEST_CASE("Flag-enum text table", "[serialization]")
{
    qxtest::LogCapture log;
    struct WriteRow
    {
        uint32_t value;
        const char* text;
    };
    const WriteRow writes[] = {{0, "None"}, {3, "A|B"}, {7, "A|B|C"}, {9, "9"}, {4, "C"}};
    for (const WriteRow& row : writes)
    {
        std::string text;
        const TsFlags back = RoundTrip(static_cast<TsFlags>(row.value), TsFlags::None, &text);
        CHECK(text == std::string(row.text) + "\n");
        CHECK(static_cast<uint32_t>(back) == row.value);
    }

    struct ReadRow
    {
        const char* yaml;
        uint32_t expected;
        int unknownWarnings;
        int emptyWarnings;
    };
    const ReadRow reads[] = {
        {"v: A|B", 3, 0, 0},         {"v: A|X", 1, 1, 0}, {"v: '|A'", 1, 0, 1}, {"v: A|", 1, 0, 0},
        {"v: A | B", 0, 2, 0},       {"v: ''", 0, 0, 0},  {"v: 12", 12, 0, 0},  {"v: C|A", 5, 0, 0},
        {"v: None|B", 2, 0, 0},
    };
    for (const ReadRow& row : reads)
    {
        INFO(row.yaml);
        log.Clear();
        CHECK(static_cast<uint32_t>(ReadValue(row.yaml, TsFlags::C)) == row.expected);
        CHECK(log.Count(LogLevel::Warning, "unknown enum value") == row.unknownWarnings);
        CHECK(log.Count(LogLevel::Warning, "empty enum value") == row.emptyWarnings);
    }

    SECTION("a plain enum keeps its value for a name it does not have")
    {
        log.Clear();
        CHECK(ReadValue("v: On", TsMode::Off) == TsMode::On);
        CHECK(ReadValue("v: Maybe", TsMode::On) == TsMode::On);
        CHECK(ReadValue("v: 5", TsMode::Off) == static_cast<TsMode>(5));
        CHECK(log.Count(LogLevel::Warning, "unknown enum value") == 1);
    }
}

TEST_CASE("Array text form", "[serialization]")
{
    std::string text;
    const std::vector<int32_t> values{3, -1, 4};
    CHECK(RoundTrip(values, std::vector<int32_t>{}, &text) == values);
    CHECK(text == "- 3\n- -1\n- 4\n");
    CHECK(RoundTrip(std::vector<std::string>{}, std::vector<std::string>{"x"}) == std::vector<std::string>{});
    CHECK(ReadValue("v: [1, 2, 3]", std::vector<int32_t>{9, 9, 9, 9, 9}) == std::vector<int32_t>{1, 2, 3});
    CHECK(ReadValue("v: not a list", std::vector<int32_t>{9}) == std::vector<int32_t>{9});
    const std::vector<std::vector<qx::Vector2>> nested{{{1, 2}}, {}, {{3, 4}, {5, 6}}};
    CHECK(RoundTrip(nested, {}) == nested);
}
} // namespace serialization_tests
