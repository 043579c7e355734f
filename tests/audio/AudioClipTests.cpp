// The "wav" importer: formats taken and refused, broken files, reloads in place and the
// buffers they leave behind, and clips of a run without audio.

#include "AudioTestSupport.h"

#include "audio/AudioListenerComponent.h"
#include "audio/AudioSourceComponent.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <set>

using namespace audio_test;

// The registrators are static objects that a linked-in audio unit brings along, so this case reads
// them directly and needs neither a device nor a database.
TEST_CASE("The audio unit registers its importer, types and systems", "[audio]")
{
    // A storage of the test's own is filled from the registrators, so the lookups below see what
    // registration alone provides.
    SerializationInfoStorage storage;
    for (ImporterRegistratorBase* registrator : GameLibraryStaticStorage::Get().importerRegistrators)
        registrator->Register(storage);
    const std::shared_ptr<AssetImporter> importer = storage.GetBinaryImporter("wav");
    REQUIRE(importer != nullptr);
    CHECK(dynamic_cast<AudioClipImporter*>(importer.get()) != nullptr);
    // The extension and the clip type are two keys to one importer. Comparing the pointers shows
    // that both lead to the same instance.
    CHECK(storage.GetBinaryImporter(AudioClip::TypeOf()) == importer);
    CHECK(importer->GetMetaType() == nullptr);
    CHECK(importer->GetListOfAcceptableFileExtentions() == std::vector<std::string>{"wav"});

    std::vector<AssetImporter::ObjectInfo> infos;
    importer->GetListOfObjectInfos(infos, AssetDatabase_BinaryImporterHandle(nullptr, "a.wav"));
    REQUIRE(infos.size() == 1);
    CHECK(infos[0].type == AudioClip::TypeOf());
    CHECK(infos[0].localId == "clip");

    // Names and orders are collected in list order, so the comparison also fails if a system is
    // listed twice or AudioSystemInternal comes before AudioSystem.
    std::vector<std::pair<std::string, int32_t>> systems;
    for (SystemRegistratorBase* registrator : GameLibraryStaticStorage::Get().systemRegistrators)
    {
        const std::string name = registrator->systemName;
        if (name == "AudioSystem" || name == "AudioSystemInternal")
            systems.emplace_back(name, registrator->GetUpdateOrder());
    }
    CHECK(systems == std::vector<std::pair<std::string, int32_t>>{{"AudioSystem", 0}, {"AudioSystemInternal", -1001}});

    const auto& types = GameLibraryStaticStorage::Get().registeredTypes;
    // A type that is not registered gets the position types.size(), because find then returns
    // end().
    auto position = [&](ReflectedTypeBase* type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    CHECK(position(AudioSystem::TypeOf()) < position(AudioClip::TypeOf()));
    CHECK(position(AudioClip::TypeOf()) < position(AudioListenerComponent::TypeOf()));
    CHECK(position(AudioListenerComponent::TypeOf()) < position(AudioSourceComponent::TypeOf()));
    // With the three strict comparisons above, this bound proves that all four types are present:
    // the last one is inside the list, and the others come before it.
    CHECK(position(AudioSourceComponent::TypeOf()) < static_cast<long>(types.size()));
}

TEST_CASE("WAV files become buffers of their own format and rate; other formats are refused", "[audio]")
{
    AudioDevice audio;
    REQUIRE(audioInited);
    ClipWorkspace w("clip_formats");

    struct Case
    {
        // The last two columns hold what OpenAL should report. The loop over refused formats
        // doesn't read them, so they are zero there.
        const char* name;
        uint16_t formatTag, channels;
        uint32_t rate;
        uint16_t bits;
        ALint alFormatBits, alChannels;
    };
    const Case accepted[] = {
        {"mono16", 1, 1, 22050, 16, 16, 1},
        {"stereo8", 1, 2, 11025, 8, 8, 2},
        {"mono8", 1, 1, 8000, 8, 8, 1},
        {"stereo16", 1, 2, 44100, 16, 16, 2},
    };
    for (const Case& c : accepted)
    {
        INFO(c.name);
        // The final argument is the number of frames, not of samples or bytes.
        const auto clip = w.WriteAndLoad(std::string(c.name) + ".wav", MakeWav(c.formatTag, c.channels, c.rate, c.bits, 100));
        REQUIRE(clip != nullptr);
        REQUIRE(clip->buffer != AudioSystemInternal::kNoBuffer);
        CHECK(alIsBuffer(clip->buffer));
        // The buffer keeps the file's own rate; nothing is resampled to a common one.
        CHECK(BufferInt(clip->buffer, AL_FREQUENCY) == static_cast<ALint>(c.rate));
        CHECK(BufferInt(clip->buffer, AL_BITS) == c.alFormatBits);
        CHECK(BufferInt(clip->buffer, AL_CHANNELS) == c.alChannels);
        // A frame holds one sample per channel, so stereo16 gives 100 * 2 * 16 / 8 = 400 bytes and
        // mono8 gives 100.
        CHECK(BufferInt(clip->buffer, AL_SIZE) == static_cast<ALint>(100 * c.channels * c.bits / 8));
        // An asset's address is its path, a dollar sign and the local id "clip" that the importer
        // lists for its one object.
        CHECK(w.database.GetAssetUID(clip) == std::string(c.name) + ".wav$clip");
    }
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    // SDL turns these into 32-bit samples, which the buffer formats do not take.
    const Case refused[] = {
        {"float32", 3, 1, 22050, 32, 0, 0},
        {"pcm24", 1, 1, 22050, 24, 0, 0},
        {"pcm32", 1, 2, 22050, 32, 0, 0},
    };
    for (const Case& c : refused)
    {
        INFO(c.name);
        // Cleared for each file, so that the count of exactly one error below belongs to this
        // file.
        w.log.Clear();
        const std::string path = std::string(c.name) + ".wav";
        w.Write(path, MakeWav(c.formatTag, c.channels, c.rate, c.bits, 100));
        const std::shared_ptr<AssetImporter> importer = w.database.GetAssetImporter("wav");
        AssetDatabase_BinaryImporterHandle handle(&w.database, path);
        // ImportAll is called directly because its result is under test. A refused format makes it
        // return false, yet the clip object stays in the database, where GetLoaded finds it
        // without a buffer.
        CHECK_FALSE(importer->ImportAll(handle));
        const auto clip = std::static_pointer_cast<AudioClip>(
            w.database.GetLoaded(AssetPathDescriptor(path, "clip"), AudioClip::TypeOf()));
        REQUIRE(clip != nullptr);
        CHECK(clip->buffer == AudioSystemInternal::kNoBuffer);
        const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
        REQUIRE(errors.size() == 1);
        // A find result of 0 means that the message starts with this text.
        CHECK(errors[0].find("Unsupported sound format: " + std::to_string(c.channels) + " channels") == 0);
        CHECK(errors[0].find("(while importing " + path + ")") != std::string::npos);
    }
}

TEST_CASE("Broken WAV files give SDL's reason, named with the file, and no clip", "[audio]")
{
    AudioDevice audio;
    ClipWorkspace w("clip_broken");
    // 50 mono frames of 16 bits are 100 bytes of samples after a 44-byte header. The first 20
    // bytes end right after the length of the format chunk, so the cut file lacks the format
    // itself.
    const std::string whole = MonoWav16(8000, 50);
    const std::pair<const char*, std::string> files[] = {
        {"cut.wav", whole.substr(0, 20)},
        {"text.wav", "this is not a sound file at all, only text"},
        {"empty.wav", ""},
    };
    for (const auto& [path, bytes] : files)
    {
        INFO(path);
        w.log.Clear();
        w.Write(path, bytes);
        CHECK(w.database.Load<AudioClip>(path) == nullptr);
        const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
        const std::string suffix = std::string(" (while importing ") + path + ")";
        REQUIRE(errors.size() >= 2);
        // The importer's own line is searched for, not expected at index 0, since the log may hold
        // more than the two errors looked at here.
        const auto first = std::find(errors.begin(), errors.end(), "SDL_LoadWAV_IO error" + suffix);
        REQUIRE(first != errors.end());
        // The next line is dereferenced below, so it has to exist.
        REQUIRE(first + 1 != errors.end());
        // SDL's own text follows, with the file named after it.
        const std::string& reason = *(first + 1);
        // Some text must stand before the suffix, or SDL gave no reason. The next check then
        // requires the message to end with the suffix.
        CHECK(reason.size() > suffix.size());
        CHECK(reason.rfind(suffix) == reason.size() - suffix.size());
    }
}

TEST_CASE("WAV chunk lengths are compared with the file before SDL reads it", "[audio]")
{
    const std::string whole = MonoWav16(8000, 50);
    // Returns a copy of the good file with the four length bytes at the given offset overwritten,
    // lowest byte first as RIFF stores them: 101 becomes 65 00 00 00 in hex. The file's real size
    // doesn't change.
    auto withLength = [&](size_t at, uint32_t length) {
        std::string bytes = whole;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(length >> (8 * i));
        return bytes;
    };
    // A chunk starts with a four-letter id and its length follows, hence the 4 added to the id's
    // offset.
    const size_t dataLength = whole.find("data") + 4;
    const size_t fmtLength = whole.find("fmt ") + 4;
    // If "data" were not found, npos + 4 would wrap round to 3, and this stops the test before a
    // wrong offset is patched.
    REQUIRE(dataLength > 4);
    struct Case
    {
        const char* what;
        std::string bytes;
        // True means that the check found no reason to refuse. Text that is no WAV at all passes
        // too, because judging it is left to SDL.
        bool sound;
        const char* why;
    };
    // The offsets in the messages count from the start of the bytes given. In the whole file
    // 'data' is at 36. The bare WAVE form drops the 12-byte RIFF header and puts 4 bytes in front,
    // so the chunk moves to 36 - 12 + 4 = 28. Its 36 bytes end with that chunk's length, so 0
    // bytes are left. The LIST string needs its explicit size of 11 because it contains zero
    // bytes.
    const Case cases[] = {
        {"the writer's file", whole, true, ""},
        {"a header-only file declaring a 4 GB data chunk", withLength(dataLength, 0xFFFFFFF0u).substr(0, 44), false, "chunk 'data' at 36 declares"},
        {"a data chunk one byte longer than the file", withLength(dataLength, 101), false, "declares 101 bytes, 100 are left"},
        {"a format chunk past the end", withLength(fmtLength, 1u << 30), false, "chunk 'fmt ' at 12 declares"},
        {"an odd chunk without its last pad byte", whole + std::string("LIST\x03\0\0\0abc", 11), true, ""},
        {"not RIFF at all, for SDL to refuse", "this is not a sound file", true, ""},
        {"a bare WAVE signature declaring a 3 GB data chunk", "WAVE" + withLength(dataLength, 0xB6000028u).substr(12, 32), false,
         "chunk 'data' at 28 declares 3053453352 bytes, 0 are left"},
        {"a bare WAVE signature, sound", "WAVE" + whole.substr(12), true, ""},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        std::string why;
        const bool sound = AudioClipImporter::CheckWavChunks(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), why);
        CHECK(sound == c.sound);
        CHECK(why.find(c.why) != std::string::npos);
    }

    // Through the importer: the two lines of a refused decode, and no clip.
    AudioDevice audio;
    ClipWorkspace w("clip_chunks");
    // Unlike the header-only case above, this file keeps its 100 bytes of samples, and just the
    // declared length is wrong.
    w.Write("huge.wav", withLength(dataLength, 0xFFFFFFF0u));
    CHECK(w.database.Load<AudioClip>("huge.wav") == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "SDL_LoadWAV_IO error") == 1);
    CHECK(w.log.Count(LogLevel::Error, "chunk 'data' at 36 declares 4294967280 bytes") == 1);
}

TEST_CASE("A reload fills the same clip with a new buffer; old buffers do not pile up", "[audio]")
{
    // The device is declared before the workspace and so destroyed after it, which keeps OpenAL
    // open while the workspace lets go of its clips. Catch runs this set-up anew for each section.
    AudioDevice audio;
    ClipWorkspace w("clip_reload");
    std::shared_ptr<AudioClip> clip = w.WriteAndLoad("shot.wav", MonoWav16(8000, 100));
    REQUIRE(clip != nullptr);
    const uint32_t first = clip->buffer;
    REQUIRE(alIsBuffer(first));

    SECTION("a changed file read again through the database")
    {
        w.Write("shot.wav", MakeWav(1, 2, 16000, 8, 40));
        w.database.ReDeserialize("shot.wav");
        // The same object comes back, so a component holding the clip gets the new sound without
        // being told.
        CHECK(w.database.Load<AudioClip>("shot.wav") == clip);
        REQUIRE(clip->buffer != AudioSystemInternal::kNoBuffer);
        CHECK(BufferInt(clip->buffer, AL_FREQUENCY) == 16000);
        CHECK(BufferInt(clip->buffer, AL_CHANNELS) == 2);
        CHECK(BufferInt(clip->buffer, AL_BITS) == 8);
        CHECK(clip->buffer != first);
        CHECK_FALSE(alIsBuffer(first));
    }
    SECTION("100 reloads leave one live buffer")
    {
        // A set, because OpenAL may hand out the name of a deleted buffer again. Each name is then
        // counted once among the live ones.
        std::set<uint32_t> seen{first};
        const std::shared_ptr<AssetImporter> importer = w.database.GetAssetImporter("wav");
        for (int i = 0; i < 100; ++i)
        {
            AssetDatabase_BinaryImporterHandle handle(&w.database, "shot.wav");
            REQUIRE(importer->ImportAll(handle));
            seen.insert(clip->buffer);
        }
        int live = 0;
        for (uint32_t buffer : seen)
            live += alIsBuffer(buffer) ? 1 : 0;
        CHECK(live == 1);
        CHECK(alIsBuffer(clip->buffer));
        // No source used the replaced buffers, so none had to wait in the retired list.
        CHECK(audio.internal->GetRetiredBuffers().empty());
    }
    SECTION("a buffer a source still holds waits until the source is gone")
    {
        // This component belongs to no object or scene, so the test calls its OnDisable by hand
        // further down.
        AudioSourceComponent source;
        source.PlayOneShot(clip, 1.0f, 1.0f, true);
        REQUIRE(source.extraSources.size() == 1);
        AssetDatabase_BinaryImporterHandle handle(&w.database, "shot.wav");
        REQUIRE(w.database.GetAssetImporter("wav")->ImportAll(handle));
        CHECK(clip->buffer != first);
        // The looping sound plays the old samples on.
        CHECK(alIsBuffer(first));
        CHECK(SourceState(source.extraSources[0].sourceId) == AL_PLAYING);
        // OpenAL refuses to delete a buffer that is attached to a source, so the old one is kept
        // in a list until it can go.
        CHECK(audio.internal->GetRetiredBuffers() == std::vector<uint32_t>{first});
        // An update while the source still exists must leave the waiting buffer alone.
        audio.system->Update();
        CHECK(alIsBuffer(first));

        source.OnDisable();
        audio.system->Update();
        CHECK_FALSE(alIsBuffer(first));
        CHECK(audio.internal->GetRetiredBuffers().empty());
        CHECK(alIsBuffer(clip->buffer));
    }
    SECTION("a clip that goes away takes its buffer along")
    {
        std::weak_ptr<AudioClip> weak = clip;
        w.database.Unload("shot.wav");
        // The test's own reference is the last one.
        std::shared_ptr<AudioClip> last = weak.lock();
        REQUIRE(last != nullptr);
        // The id is copied out, since the clip can't be asked once it is gone.
        const uint32_t buffer = last->buffer;
        CHECK(alIsBuffer(buffer));
        clip.reset();
        last.reset();
        // Expired means that the database kept no hidden reference after Unload. The buffer check
        // below then tests the clip's destructor.
        CHECK(weak.expired());
        CHECK_FALSE(alIsBuffer(buffer));
    }
}

TEST_CASE("Without audio a clip loads with no buffer and one-shots list nothing", "[audio]")
{
    // The workspace comes first here, unlike in the other cases, so that its headless setting is
    // in place when the audio starts.
    ClipWorkspace w("clip_headless", "headless: true\n");
    AudioDevice audio;
    // Running without audio counts as a successful start, not as a failure.
    CHECK(audio.initResult);
    CHECK_FALSE(audioInited);
    CHECK(audio.internal->device == nullptr);
    CHECK(audio.internal->context == nullptr);
    CHECK(alcGetCurrentContext() == nullptr);

    const auto clip = w.WriteAndLoad("shot.wav", MonoWav16(8000, 100));
    REQUIRE(clip != nullptr);
    // Zero would not do as the mark for "no buffer", since OpenAL gives buffer 0 a meaning of its
    // own.
    CHECK(clip->buffer == 0xFFFFFFFFu);
    audio.system->PlayOneShot(clip, qx::Vector3(1.0f, 2.0f, 3.0f), 1.0f, 1.0f);
    CHECK(audio.system->oneShotSources.empty());
    AudioSourceComponent source;
    source.PlayOneShot(clip, 1.0f, 1.0f, true);
    CHECK(source.extraSources.empty());
    // Silence is a normal way to run, so neither loading nor playing may fill the log with
    // warnings.
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A component stored with a clip's address gets the loaded clip, and is written back by it", "[audio]")
{
    AudioDevice audio;
    ClipWorkspace w("clip_reference");
    const auto clip = w.WriteAndLoad("sounds/shot.wav", MonoWav16(8000, 100));
    REQUIRE(clip != nullptr);
    // The $1 after the type name is the object's local id, and the Load below asks for it by the
    // same number.
    w.Write("holder.asset", "AudioSourceComponent$1:\n  clip: sounds/shot.wav$clip\n  gain: 0.5\n  looping: true\n");
    const auto holder = w.database.Load<AudioSourceComponent>("holder.asset$1");
    REQUIRE(holder != nullptr);
    // This compares pointers: the reference resolves to the clip already loaded, not to a second
    // copy.
    CHECK(holder->clip == clip);
    CHECK(holder->gain == 0.5f);
    CHECK(holder->looping);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    const std::string text = Object::SerializeToString(holder);
    CHECK(text.find("clip: sounds/shot.wav$clip") != std::string::npos);
}
