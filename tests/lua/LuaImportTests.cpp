// The script importer: the library file "bytecode" with its header, conversion on and off,
// compile errors, damaged library files, and re-imports that keep the LuaScript object.

#include "LuaTestSupport.h"

#include <xxhash.h>

using namespace lua_test;
using assets_test::ReadFileBytes;

TEST_CASE("With conversion the library file is written; without it the library file is the module", "[lua]")
{
    LuaWorkspace w("lua_conversion");
    w.Write("scripts/Foo.lua", "return { version = 'first' }\n");
    REQUIRE(w.Start());
    CHECK(w.Eval("return require('Foo').version") == "first");
    const std::vector<uint8_t> file = ReadFileBytes(LuaWorkspace::LibraryFile("scripts/Foo.lua"));
    // A file no longer than the header holds no code, and the ranges built below would run past
    // its end.
    REQUIRE(file.size() > qx::lua::kBytecodeHeaderSize);
    CHECK(std::string(file.begin(), file.begin() + 4) == "QXLJ");
    // Escape, 'L', 'J' is the signature that opens a LuaJIT bytecode dump, so the code starts
    // directly after the header.
    CHECK(std::vector<uint8_t>(file.begin() + qx::lua::kBytecodeHeaderSize, file.begin() + qx::lua::kBytecodeHeaderSize + 3) ==
          std::vector<uint8_t>{0x1B, 'L', 'J'});
    // The map keeps the whole file, header included, not just the dump.
    CHECK(w.lua.compiledCode.at("Foo").code == file);
    w.lua.Term();

    // Without conversion the source is not read: its new text changes nothing.
    w.SetConversion(false);
    w.Write("scripts/Foo.lua", "return { version = 'second' }\n");
    // The database still holds the script from the first Start; it is unloaded so that the next
    // Start imports it again.
    w.database.Unload("scripts/Foo.lua");
    REQUIRE(w.Start());
    // The source now says 'second', so 'first' can only have come from the library file written
    // earlier.
    CHECK(w.Eval("return require('Foo').version") == "first");
    CHECK(w.log.Count(LogLevel::Error) == 0);

    // Without conversion and without a library file there is no module.
    w.lua.Term();
    // This file first appears with conversion off, so no import has written a library file for it.
    w.Write("scripts/NoLib.lua", "return {}\n");
    w.database.Unload("scripts/Foo.lua");
    REQUIRE(w.Start());
    CHECK(w.log.CountExact("Failed to read bytecode from library (while importing scripts/NoLib.lua)") == 1);
    CHECK(w.lua.compiledCode.count("NoLib") == 0);
    CHECK(w.Eval("local m = require 'NoLib' return m") == "error: T:1: Module 'NoLib' returned 'nil' as a result");
}

TEST_CASE("A syntax error is stored as a library file of byte 0 and the message, and logged at load", "[lua]")
{
    LuaWorkspace w("lua_syntax_error");
    // Lua has no += operator; the parser stops at the '+'. The chunk is named after the module,
    // which gives the 'M:1:' in the message.
    w.Write("scripts/M.lua", "x += 1\n");
    REQUIRE(w.Start());
    CHECK(w.log.Texts(LogLevel::Error) == std::vector<std::string>{"Failed to load module 'M' : M:1: '=' expected near '+'"});
    const std::vector<uint8_t> file = ReadFileBytes(LuaWorkspace::LibraryFile("scripts/M.lua"));
    REQUIRE_FALSE(file.empty());
    // A compiled file starts with the 'Q' of its magic, so a first byte of 0 is enough to tell a
    // stored error from code. The message fills the rest of the file, with no terminator.
    CHECK(file[0] == 0);
    CHECK(std::string(file.begin() + 1, file.end()) == "M:1: '=' expected near '+'");

    // The stored error is the module's failure again without conversion.
    w.lua.Term();
    w.database.Unload("scripts/M.lua");
    w.SetConversion(false);
    // Cleared so that the comparison below, which covers the whole list of errors, sees only those
    // of the second Start.
    w.log.Clear();
    REQUIRE(w.Start());
    CHECK(w.log.Texts(LogLevel::Error) == std::vector<std::string>{"Failed to load module 'M' : M:1: '=' expected near '+'"});
}

TEST_CASE("A damaged library file is no usable library file and never reaches the loader", "[lua]")
{
    struct Damage
    {
        const char* name;
        // Changes the bytes of a good library file in place.
        std::function<void(std::vector<uint8_t>&)> apply;
        // A part of the expected log message; it shows which check refused the file.
        const char* reason;
    };
    // The header is 24 bytes, as the '23 bytes' case shows. The cases touch the magic at 0, the
    // format version at 4, the LuaJIT mark at 8 and the last byte of the hash at 23.
    const size_t header = qx::lua::kBytecodeHeaderSize;
    // The expected reasons also fix the order of the checks. Dropping the last byte breaks both
    // length and hash, yet the length is reported, so it is compared first. Flipping bit 0x02
    // turns 'Q' into 'S', not into 0, so that file is not mistaken for a stored error message.
    const Damage damages[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }, "the file is empty"},
        {"cut inside the header", [&](std::vector<uint8_t>& f) { f.resize(header - 1); },
         "23 bytes are shorter than the header"},
        {"cut by one byte", [](std::vector<uint8_t>& f) { f.pop_back(); }, "the header names"},
        {"cut to the header", [&](std::vector<uint8_t>& f) { f.resize(header); }, "the header names"},
        {"one byte more", [](std::vector<uint8_t>& f) { f.push_back(0); }, "the header names"},
        {"a bit flipped in the code", [&](std::vector<uint8_t>& f) { f[header + 5] ^= 0x10; },
         "the code does not match its hash"},
        {"a bit flipped in the hash", [&](std::vector<uint8_t>& f) { f[header - 1] ^= 0x01; },
         "the code does not match its hash"},
        {"a bit flipped in the magic", [](std::vector<uint8_t>& f) { f[0] ^= 0x02; }, "no QXLJ header"},
        {"another format version", [](std::vector<uint8_t>& f) { f[4] = 9; }, "format version 9, expected 1"},
        {"another LuaJIT", [](std::vector<uint8_t>& f) { f[8] ^= 0x01; }, "compiled by LuaJIT"},
    };
    for (const Damage& damage : damages)
    {
        INFO(damage.name);
        LuaWorkspace w("lua_damaged");
        w.Write("scripts/Foo.lua", "local t = {}\nfor i = 1, 10 do t[i] = i end\nreturn t\n");
        REQUIRE(w.Start());
        // Proves that the undamaged file works, so the failure further down is due to the damage
        // alone.
        REQUIRE(w.Eval("return #require('Foo')") == "10");
        w.lua.Term();
        w.database.Unload("scripts/Foo.lua");

        std::vector<uint8_t> file = ReadFileBytes(LuaWorkspace::LibraryFile("scripts/Foo.lua"));
        damage.apply(file);
        assets_test::WriteFile(LuaWorkspace::LibraryFile("scripts/Foo.lua"),
                               std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        // With conversion on, an import would compile the intact source and replace the damaged
        // file.
        w.SetConversion(false);
        w.log.Clear();
        REQUIRE(w.Start());
        const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
        // Exactly one error, and it is the importer's: a file that got as far as the loader would
        // add a 'Failed to load module' line.
        REQUIRE(errors.size() == 1);
        CHECK(errors[0].rfind("Failed to read bytecode from library", 0) == 0);
        CHECK(errors[0].find(damage.reason) != std::string::npos);
        CHECK(errors[0].find("(while importing scripts/Foo.lua)") != std::string::npos);
        CHECK(w.lua.compiledCode.count("Foo") == 0);
        CHECK(w.Eval("local m = require 'Foo' return m") == "error: T:1: Module 'Foo' returned 'nil' as a result");
    }
}

TEST_CASE("LuaJIT itself checks only the framing of a dump, which is why the header carries a hash", "[lua]")
{
    lua_State* L = luaL_newstate();
    std::vector<uint8_t> code;
    // The output already carries the header, so the offsets below count from the start of the
    // header.
    REQUIRE(qx::lua::CompileSource(L, "local t = {1, 2, 3}\nreturn #t\n", "Cut", code));
    // Cut the dump and give it a header that matches the cut bytes: only LuaJIT looks.
    code.resize(code.size() - 3);
    const size_t header = qx::lua::kBytecodeHeaderSize;
    // The length in the header counts the code without the header. It is stored at bytes 12 to 15,
    // low byte first: 300 would become 2C 01 00 00.
    const uint32_t length = static_cast<uint32_t>(code.size() - header);
    for (int i = 0; i < 4; ++i)
        code[12 + i] = static_cast<uint8_t>(length >> (8 * i));
    // The hash covers only the code, so it must be taken after the cut. It goes to bytes 16 to 23,
    // low byte first.
    const uint64_t hash = XXH3_64bits(code.data() + header, length);
    for (int i = 0; i < 8; ++i)
        code[16 + i] = static_cast<uint8_t>(hash >> (8 * i));
    std::string reason;
    // Must pass, or the refusal below would prove nothing about LuaJIT itself.
    REQUIRE(qx::lua::CheckCompiled(code, reason));
    // A nonzero status leaves the error message on top of the stack, where the next line reads it.
    CHECK(qx::lua::LoadCompiled(L, code, "Cut", qx::lua::LuaCompileOptions{2, 0, "vector"}) != 0);
    CHECK(std::string(lua_tostring(L, -1)).find("cannot load malformed bytecode") != std::string::npos);
    lua_close(L);
}

TEST_CASE("A re-import resets the loaded LuaScript in place", "[lua]")
{
    LuaWorkspace w("lua_reimport");
    w.Write("scripts/Foo.lua", "return { n = 1 }\n");
    REQUIRE(w.Start());
    const std::shared_ptr<Object> loaded = w.database.GetLoaded(AssetPathDescriptor("scripts/Foo.lua$script"), LuaScript::TypeOf());
    REQUIRE(loaded);
    const auto script = std::static_pointer_cast<LuaScript>(loaded);
    CHECK(script->name == "Foo");
    // Set once Start has run the module; without this check the null test after the re-import
    // would be empty.
    REQUIRE(script->luaEditorType);
    CHECK(w.lua.compiledCode.at("Foo").scriptObj == script);

    w.Write("scripts/Foo.lua", "return { n = 2 }\n");
    LuaScriptImporter importer;
    // The importer is driven directly, without another Start, so the module is not run again in
    // between.
    AssetDatabase_BinaryImporterHandle handle(&w.database, "scripts/Foo.lua");
    w.log.Clear();
    REQUIRE(importer.ImportAll(handle));
    // The same object, reset and named again; the new code replaces the old.
    CHECK(w.database.GetLoaded(AssetPathDescriptor("scripts/Foo.lua$script"), LuaScript::TypeOf()) == loaded);
    CHECK(script->name == "Foo");
    // The reset clears the editor type, and the import alone does not bring it back.
    CHECK_FALSE(script->luaEditorType);
    CHECK(w.lua.compiledCode.at("Foo").scriptObj == script);
    // The module is the file's own: no collision is reported (another file of its name is, see LuaModuleTests).
    CHECK(w.log.Count(LogLevel::Error, "already registered") == 0);
    // The registered code is the new library file byte for byte, so the old module text is gone
    // from both places.
    CHECK(w.lua.compiledCode.at("Foo").code == ReadFileBytes(LuaWorkspace::LibraryFile("scripts/Foo.lua")));
}
