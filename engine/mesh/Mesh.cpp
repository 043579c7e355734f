// The mesh: its binary record, its GPU buffers, run-time meshes and the vertex layouts; the
// registration of the model importer and of the model types.

#include "mesh/Mesh.h"

#include "core/BinaryReader.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshAssetImporter.h"
#include "mesh/MeshWork.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "scene/GameObject.h"
#include "serialization/BinarySerializer.h"

#include <meshoptimizer.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

// Holds a mesh as raw vertex and index bytes plus a layout, and moves it between three forms: a
// stored binary record, those bytes in memory, and GPU buffers. Writing converts to the stored
// layout, compresses and appends the fields in a fixed order; reading checks that same order
// against the bytes left before it decodes anything. Init uploads the bytes, converting them when
// the device needs another layout, and Term releases the buffers. The layout system supplies the
// layouts and conversions and, while it runs, installs the access objects through which the render
// system reaches materials and instanced renderers. A replaceable physics interface reads and
// writes the collision shape at the record's end.
static SystemRegistrator<VertexLayoutSystem> vertexLayoutSystemRegistrator("VertexLayoutSystem");

// ---------------------------------------------------------------------------------------------
// Physics interface slot

namespace
{
// Not owned: whoever installs an interface has to set null again before destroying it. While it is
// null, records are written without a collision shape and stored shapes are skipped on reading.
IMeshPhysics* g_meshPhysics = nullptr;

/// GPU buffers are destroyed only while the render system exists; without it the device
/// (if any) has already released them with everything else.
bool RenderSystemRuns()
{
    return System<Render>::GetInternal() != nullptr;
}
} // namespace

void mesh_physics::SetInterface(IMeshPhysics* physics)
{
    g_meshPhysics = physics;
}

IMeshPhysics* mesh_physics::GetInterface()
{
    return g_meshPhysics;
}

// ---------------------------------------------------------------------------------------------
// Layouts

gfx::VertexLayout VertexLayoutSystem::rawBufferLayout;

namespace
{
// CreateFromRaw copies an array of RawVertexData straight into this layout, so the struct and this
// list must agree field by field: 16 floats and 4 index bytes, 68 bytes a vertex.
gfx::VertexLayout BuildRawLayout()
{
    gfx::VertexLayout layout;
    layout.begin(gfx::RendererType::OpenGL)
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Tangent, 4, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Weight, 4, gfx::AttribType::Float)
        .add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8, false, true)
        .end();
    return layout;
}
} // namespace

// Gives the stored layout when isCurrentPlatform is false and the device's layout when it is true.
// The stored one must not depend on the machine, because ReadRecord takes the vertex stride from
// it; changing it makes existing records unreadable.
gfx::VertexLayout CreateLayout(bool isCurrentPlatform, bool hasBones)
{
    gfx::AttribType::Enum h = gfx::AttribType::Half;
    gfx::VertexLayout layout;
    if (isCurrentPlatform)
    {
        const gfx::Caps* caps = gfx::getCaps();
        // A device without half-float attributes, or one whose capabilities are not available,
        // gets full floats. Its layout then differs from the stored one, and Mesh::Init converts
        // the vertices at upload.
        if (!caps || (caps->supported & gfx::GFX_CAPS_VERTEX_ATTRIB_HALF) == 0)
            h = gfx::AttribType::Float;
        layout.begin(gfx::getRendererType());
    }
    else
    {
        layout.begin(gfx::RendererType::OpenGL);
    }
    layout.add(gfx::Attrib::Position, 4, h)
        .add(gfx::Attrib::Normal, 4, gfx::AttribType::Uint8, true, true)
        .add(gfx::Attrib::Tangent, 4, gfx::AttribType::Uint8, true, true)
        .add(gfx::Attrib::TexCoord0, 2, h);
    // Bone data goes last, so the attributes before it sit at the same offsets with and without
    // bones. Indices stay whole numbers, while weight bytes are normalised, so 255 reads as 1.0.
    if (hasBones)
    {
        layout.add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8, false, true).add(gfx::Attrib::Weight, 4, gfx::AttribType::Uint8, true, false);
    }
    layout.end();
    return layout;
}

bool VertexLayoutSystem::Init()
{
    InitInternal();
    RenderInterfaces::SetMaterials(&material_render::Access());
    RenderInstancedMeshes::Set(&instanced_mesh_render::Access());
    return true;
}

void VertexLayoutSystem::Term()
{
    // Removes an access object only if it is still the one installed, so that a replacement set in
    // the meantime stays in place.
    if (RenderInterfaces::GetMaterials() == &material_render::Access())
        RenderInterfaces::SetMaterials(nullptr);
    if (RenderInstancedMeshes::Get() == &instanced_mesh_render::Access())
        RenderInstancedMeshes::Set(nullptr);
}

bool VertexLayoutSystem::InitInternal()
{
    rawBufferLayout = BuildRawLayout();
    return true;
}

const gfx::VertexLayout& VertexLayoutSystem::RawBufferLayout()
{
    // A stride of 0 means the layout has not been built yet, which lets meshes be made from raw
    // data before this system's Init has run.
    if (rawBufferLayout.getStride() == 0)
        InitInternal();
    return rawBufferLayout;
}

namespace
{
/// gfx::vertexConvert of num vertices; a large list is converted in slices side by side
/// (each vertex converts on its own, so the bytes are the same).
void ConvertVertices(const gfx::VertexLayout& dstLayout, uint8_t* dst, const gfx::VertexLayout& srcLayout, const uint8_t* src, uint32_t num)
{
    // A slice starts at the same vertex in both buffers, so each offset uses its own layout's
    // stride: the second slice starts at vertex 65536, which is byte 4456448 of a source with 68
    // bytes a vertex.
    mesh_work::ForSlices(num, size_t(1) << 16, [&](size_t first, size_t end) {
        gfx::vertexConvert(dstLayout, dst + first * dstLayout.getStride(), srcLayout, src + first * srcLayout.getStride(), uint32_t(end - first));
    });
}
} // namespace

const gfx::Memory* VertexLayoutSystem::CreateBgfxMemory(const gfx::VertexLayout& srcLayout, const void* srcVertexBuffer,
                                                        uint32_t srcVertexBufferSize, const gfx::VertexLayout& dstLayout)
{
    // Rounds down to whole vertices, so leftover bytes are ignored: 100 bytes at a stride of 24
    // convert 4 vertices. A source layout with no stride gives 0 vertices instead of a division by
    // zero.
    const uint32_t n = srcLayout.getStride() ? srcVertexBufferSize / srcLayout.getStride() : 0;
    const gfx::Memory* mem = gfx::alloc(n * dstLayout.getStride());
    if (mem && n)
        ConvertVertices(dstLayout, mem->data, srcLayout, static_cast<const uint8_t*>(srcVertexBuffer), n);
    return mem;
}

// Does the same conversion as CreateBgfxMemory but into memory the caller owns; WriteRecord uses
// it to bring run-time meshes into the stored layout.
std::vector<uint8_t> VertexLayoutSystem::ConvertVertexBuffer(const gfx::VertexLayout& srcLayout, const void* srcVertexBuffer,
                                                             uint32_t srcVertexBufferSize, const gfx::VertexLayout& dstLayout)
{
    const uint32_t n = srcLayout.getStride() ? srcVertexBufferSize / srcLayout.getStride() : 0;
    std::vector<uint8_t> out(size_t(n) * dstLayout.getStride());
    if (n)
        ConvertVertices(dstLayout, out.data(), srcLayout, static_cast<const uint8_t*>(srcVertexBuffer), n);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stream codecs

void MeshAssetImporter::CompressMesh(const Mesh& mesh, std::vector<uint8_t>& outVertices, std::vector<uint8_t>& outIndices)
{
    // The index count must be a multiple of three, which WriteRecord checks before calling. An
    // empty stream is left empty, and the reader relies on that by not looking for one when its
    // count is 0.
    QX_PROFILE_FUNCTION();
    const size_t stride = mesh.layout.getStride();
    const size_t vertexCount = stride ? mesh.rawVertices.size() / stride : 0;
    const size_t indexCount = mesh.rawIndices.size() / size_t(mesh.bytesPerIndex == 4 ? 4 : 2);

    outVertices.clear();
    if (vertexCount)
    {
        // The encoder needs room for its worst case, so the output is first sized to the bound and
        // then cut to the byte count the encoder returns.
        outVertices.resize(meshopt_encodeVertexBufferBound(vertexCount, stride));
        outVertices.resize(meshopt_encodeVertexBuffer(outVertices.data(), outVertices.size(), mesh.rawVertices.data(), vertexCount, stride));
    }

    outIndices.clear();
    if (indexCount)
    {
        outIndices.resize(meshopt_encodeIndexBufferBound(indexCount, vertexCount));
        if (mesh.bytesPerIndex == 4)
        {
            std::vector<uint32_t> indices(indexCount);
            std::memcpy(indices.data(), mesh.rawIndices.data(), indexCount * 4);
            outIndices.resize(meshopt_encodeIndexBuffer(outIndices.data(), outIndices.size(), indices.data(), indexCount));
        }
        else
        {
            // The encoder is given 32-bit indices for both sizes. The original size is kept in the
            // record, and DecompressMesh uses it to decode back to 16 bits.
            std::vector<uint32_t> widened(indexCount);
            for (size_t i = 0; i < indexCount; ++i)
            {
                uint16_t v;
                std::memcpy(&v, mesh.rawIndices.data() + i * 2, 2);
                widened[i] = v;
            }
            outIndices.resize(meshopt_encodeIndexBuffer(outIndices.data(), outIndices.size(), widened.data(), indexCount));
        }
    }
}

namespace
{
/// Streams decoding to at least this many bytes each are decoded side by side, into arrays
/// faulted in ahead; below it a thread costs more than it saves.
constexpr size_t kLargeDecodeBytes = size_t(1) << 20;

/// bytes.assign(size, 0), except that a large array needing new storage gets it untouched
/// and faults its whole pages in with one call first: a fresh array of megabytes costs more
/// in page faults, one per 4 KB, than in decoding it. The call is only advice; where the
/// kernel lacks it the pages fault in one by one as before.
void AssignPrefaulted(std::vector<uint8_t>& bytes, size_t size)
{
    if (bytes.capacity() < size && size >= kLargeDecodeBytes)
    {
        // Frees the old storage first, so that reserve does not copy bytes about to be overwritten
        // and both arrays are never held at once.
        std::vector<uint8_t>().swap(bytes);
        bytes.reserve(size);
        constexpr uintptr_t page = 4096;
        // The start is rounded up and the end down, so the advice covers only pages that lie
        // wholly inside the array. For 1 MiB at 0x1010 the range is 0x2000 to 0x101000, which is
        // 255 pages.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes.data()) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes.data()) + size) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
    // Still needed after the advice: it gives the vector its size and zeroes the bytes. The
    // capacity is already there, so it does not move the array.
    bytes.assign(size, 0);
}
} // namespace

// The mesh's layout and bytesPerIndex must be set beforehand, since the output sizes and the
// decoders' element sizes come from them. On failure both arrays are emptied, so no half-decoded
// mesh remains.
bool MeshAssetImporter::DecompressMesh(Mesh& mesh, uint32_t verticesCount, uint32_t indicesCount, const uint8_t* vertexStream,
                                       size_t vertexStreamSize, const uint8_t* indexStream, size_t indexStreamSize)
{
    QX_PROFILE_FUNCTION();
    const size_t stride = mesh.layout.getStride();
    const size_t indexSize = mesh.bytesPerIndex == 4 ? 4 : 2;
    const size_t vertexBytes = size_t(verticesCount) * stride;
    const size_t indexBytes = size_t(indicesCount) * indexSize;
    const auto decodeVertices = [&] {
        AssignPrefaulted(mesh.rawVertices, vertexBytes);
        return !verticesCount || meshopt_decodeVertexBuffer(mesh.rawVertices.data(), verticesCount, stride, vertexStream, vertexStreamSize) == 0;
    };
    const auto decodeIndices = [&] {
        AssignPrefaulted(mesh.rawIndices, indexBytes);
        return !indicesCount || meshopt_decodeIndexBuffer(mesh.rawIndices.data(), indicesCount, indexSize, indexStream, indexStreamSize) == 0;
    };

    bool verticesOk = true;
    bool indicesOk = true;
    // Both streams must be large: with one small stream the second thread would have little to do.
    // Each side writes only its own array and its own flag, and the flags are read after the join.
    if (vertexBytes >= kLargeDecodeBytes && indexBytes >= kLargeDecodeBytes)
    {
        // The streams are independent: the vertices decode on a second thread while this one
        // decodes the indices, whose codec is the longer one.
        std::thread vertexThread([&] { verticesOk = decodeVertices(); });
        indicesOk = decodeIndices();
        vertexThread.join();
    }
    else
    {
        verticesOk = decodeVertices();
        // In this branch the indices are not decoded once the vertices have failed.
        indicesOk = verticesOk && decodeIndices();
    }
    if (!verticesOk || !indicesOk)
    {
        mesh.rawVertices.clear();
        mesh.rawIndices.clear();
        return false;
    }
    return true;
}

// Estimates a sphere from two far-apart points, then grows it over whatever is left outside. It
// holds every vertex but is not always the smallest one possible.
Sphere MeshAssetImporter::CalcBoundingSphere(const std::vector<RawVertexData>& vertices)
{
    if (vertices.empty())
        return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    const auto farthestFrom = [&](const qx::Vector3& from) {
        qx::Vector3 best = vertices[0].pos;
        float bestDist = (best - from).LengthSquared();
        for (const RawVertexData& v : vertices)
        {
            const float d = (v.pos - from).LengthSquared();
            if (d > bestDist)
            {
                bestDist = d;
                best = v.pos;
            }
        }
        return best;
    };
    // For (0,0,0), (4,0,0) and (2,3,0) the farthest from the first point is (4,0,0), and the
    // farthest from that is (0,0,0). The starting sphere has centre (2,0,0) and radius 2; the
    // third point is 3 away, so the loop below expands the sphere to take it in.
    const qx::Vector3 y = farthestFrom(vertices[0].pos);
    const qx::Vector3 z = farthestFrom(y);
    Sphere sphere((y + z) * 0.5f, (y - z).Length() * 0.5f);
    for (const RawVertexData& v : vertices)
        if (!sphere.Contains(v.pos))
            sphere.Expand(v.pos);
    return sphere;
}

// ---------------------------------------------------------------------------------------------
// Mesh

bool Mesh::BoneInfo::operator==(const BoneInfo& other) const
{
    return name == other.name && idx == other.idx && parentBoneIdx == other.parentBoneIdx && offset == other.offset &&
           initialLocal == other.initialLocal;
}

Mesh::Mesh(const Mesh& other)
    : Object(other)
{
    *this = other;
}

Mesh& Mesh::operator=(const Mesh& other)
{
    // Term runs next and would throw away the GPU buffers of a mesh assigned to itself.
    if (this == &other)
        return *this;
    // The GPU buffers stay with their owner: a copy uploads its own at its Init.
    Term();
    Object::operator=(other);
    layout = other.layout;
    name = other.name;
    rawVertices = other.rawVertices;
    bytesPerIndex = other.bytesPerIndex;
    rawIndices = other.rawIndices;
    bones = other.bones;
    // Copies the pointer and not the shape, so both meshes share one collision shape, while the
    // vertices, indices and bones are duplicated.
    physicsData = other.physicsData;
    aabb = other.aabb;
    boundingSphere = other.boundingSphere;
    boundingSphereCoverage = other.boundingSphereCoverage;
    indexBufferLodsStart = other.indexBufferLodsStart;
    indexBufferLodsSize = other.indexBufferLodsSize;
    return *this;
}

Mesh::~Mesh()
{
    Term();
}

bool Mesh::Deserialize(const TextSerializer& /*serializer*/)
{
    // The text form carries no mesh data, yet both text calls report success; the contents travel
    // only through the binary record.
    return true;
}

bool Mesh::Serialize(TextSerializer& /*serializer*/) const
{
    return true;
}

uint32_t Mesh::GetVertexCount() const
{
    // Counts come from the byte arrays and the current layout, so they are right only while the
    // two are changed together. A mesh without a layout has 0 vertices.
    const uint16_t stride = layout.getStride();
    return stride ? uint32_t(rawVertices.size() / stride) : 0;
}

uint32_t Mesh::GetIndexCount() const
{
    return uint32_t(rawIndices.size() / size_t(bytesPerIndex == 4 ? 4 : 2));
}

namespace
{
template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    // The bytes are copied as they lie in memory, so the type's size and byte order become part of
    // the record.
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize(at + size);
    if (size)
        std::memcpy(out.data() + at, data, size);
}

void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    // The length goes first as 32 bits, with no terminator after the text, which is how ReadRecord
    // takes names apart.
    Append(out, uint32_t(text.size()));
    AppendBytes(out, text.data(), text.size());
}
} // namespace

// The field order here is the format: ReadRecord has to consume the same fields in the same order,
// so a change on one side needs the other. There is no version field in the record to tell two
// forms apart.
void Mesh::WriteRecord(std::vector<uint8_t>& out) const
{
    QX_PROFILE_FUNCTION();
    // Stored meshes keep the stored layout; a mesh in any other layout (made at run time) is
    // converted to it first, so what is written always reads back.
    const gfx::VertexLayout stored = CreateLayout(false, !bones.empty());
    const Mesh* source = this;
    // Only lends its streams and counts. The name, bones, level ranges and bounds below are still
    // written from this mesh, so they need not be copied into it.
    Mesh converted;
    if (layout.getHash() != stored.getHash() && layout.getStride() != 0)
    {
        converted.layout = stored;
        converted.bytesPerIndex = bytesPerIndex;
        converted.rawIndices = rawIndices;
        converted.rawVertices = VertexLayoutSystem::ConvertVertexBuffer(layout, rawVertices.data(), uint32_t(rawVertices.size()), stored);
        source = &converted;
    }
    const uint32_t vertexCount = source->GetVertexCount();
    const uint32_t indexCount = source->GetIndexCount();
    const int32_t indexBytes = bytesPerIndex == 4 ? 4 : 2;

    // meshoptimizer's index codec takes whole triangles only: a list of any other length is
    // stored raw (compressed 0), which every reader accepts.
    const bool compressed = indexCount % 3 == 0;
    std::vector<uint8_t> vertexStream, indexStream;
    if (compressed)
    {
        MeshAssetImporter::CompressMesh(*source, vertexStream, indexStream);
    }
    else
    {
        vertexStream = source->rawVertices;
        indexStream.assign(source->rawIndices.begin(), source->rawIndices.begin() + ptrdiff_t(size_t(indexCount) * size_t(indexBytes)));
    }

    AppendString(out, name);
    // These four fields take 1 + 4 + 4 + 4 = 13 bytes, the number the reader asks for before it
    // reads them.
    Append(out, uint8_t(compressed ? 1 : 0));
    Append(out, indexBytes);
    Append(out, int32_t(indexCount));
    Append(out, int32_t(vertexCount));
    // With a count of 0 even the size field is left out; the reader sees the count and skips the
    // field as well. The vertex stream below follows the same rule.
    if (indexCount)
    {
        Append(out, int32_t(indexStream.size()));
        AppendBytes(out, indexStream.data(), indexStream.size());
    }
    for (uint32_t v : indexBufferLodsStart)
        Append(out, v);
    for (uint32_t v : indexBufferLodsSize)
        Append(out, v);
    if (vertexCount)
    {
        Append(out, int32_t(vertexStream.size()));
        AppendBytes(out, vertexStream.data(), vertexStream.size());
    }
    // Comes after the vertex stream although the vertex stride depends on it, which is why the
    // reader has to look ahead for it.
    Append(out, int32_t(bones.size()));
    for (const BoneInfo& bone : bones)
    {
        AppendString(out, bone.name);
        Append(out, bone.idx);
        Append(out, bone.parentBoneIdx);
        Append(out, bone.offset);
        Append(out, bone.initialLocal);
    }
    Append(out, aabb.min);
    Append(out, aabb.max);
    Append(out, boundingSphere.pos);
    Append(out, boundingSphere.radius);
    Append(out, boundingSphereCoverage);

    std::vector<uint8_t> tail;
    IMeshPhysics* physics = mesh_physics::GetInterface();
    // Without an interface, or when the interface reports failure, the marker is 0 and the record
    // is still complete, just without a shape.
    if (physicsData && physics && physics->SerializeMeshPhysicsDataToBuffer(*physicsData, tail))
    {
        Append(out, uint8_t(1));
        Append(out, uint32_t(tail.size()));
        AppendBytes(out, tail.data(), tail.size());
    }
    else
    {
        Append(out, uint8_t(0));
    }
}

bool Mesh::Serialize(BinarySerializer& serializer) const
{
    std::vector<uint8_t> record;
    WriteRecord(record);
    return serializer.Write(record.data(), record.size());
}

// Drops what a failed read may have left half filled. Name, layout, bounds and GPU buffers are not
// touched.
void Mesh::ClearData()
{
    rawVertices.clear();
    rawIndices.clear();
    bones.clear();
    physicsData.reset();
    indexBufferLodsStart.fill(0);
    indexBufferLodsSize.fill(0);
}

namespace
{
/// The largest of count indices stored at bytes, read in fixed-size blocks the compiler
/// turns into vector code (inlined into the record read, it no longer does).
template <class Index>
[[gnu::noinline]] uint32_t LargestIndex(const uint8_t* bytes, size_t count)
{
    constexpr size_t block = 256;
    Index largest[16] = {};
    Index values[block];
    size_t i = 0;
    // Sixteen running maxima are kept, one per lane, and merged afterwards. With 600 indices two
    // blocks cover 512, and the last loop handles the other 88 one at a time. The values are
    // copied out because the bytes need not be aligned for Index.
    for (; i + block <= count; i += block, bytes += sizeof(values))
    {
        std::memcpy(values, bytes, sizeof(values));
        for (size_t k = 0; k < block; k += 16)
            for (size_t lane = 0; lane < 16; ++lane)
                largest[lane] = std::max(largest[lane], values[k + lane]);
    }
    uint32_t result = 0;
    for (Index value : largest)
        result = std::max<uint32_t>(result, value);
    for (; i < count; ++i, bytes += sizeof(Index))
    {
        Index value;
        std::memcpy(&value, bytes, sizeof(Index));
        result = std::max<uint32_t>(result, value);
    }
    return result;
}
} // namespace

// Works in two phases: it walks the whole record and checks sizes into local variables, then
// decodes into the mesh. An error in the first phase clears the mesh's data but leaves its name
// and layout; one found while decoding comes after those were replaced. GPU buffers are not made
// here but in Init.
bool Mesh::ReadRecord(qx::BinaryReader& reader)
{
    QX_PROFILE_FUNCTION();
    std::string readName;
    char reason[256];
    // Each error path returns through here, so the reader is marked failed and the mesh is emptied
    // every time. Before the name has been read the message shows it empty.
    const auto fail = [&](const char* what) {
        std::snprintf(reason, sizeof(reason), "mesh '%s': %s", readName.c_str(), what);
        reader.Fail(reason);
        ClearData();
        return false;
    };
    // Every read below is checked against the bytes left first, so the one failure line is
    // the one naming the mesh.
    const auto has = [&](size_t bytes) { return !reader.Failed() && reader.Left() >= bytes; };

    uint32_t nameLength = 0;
    if (!has(4) || !reader.Read(nameLength) || !has(nameLength))
        return fail("name longer than the data left");
    readName.resize(nameLength);
    reader.Read(readName.data(), nameLength);

    uint8_t compressed = 0;
    int32_t indexBytes = 0, indexCount = 0, vertexCount = 0;
    if (!has(13))
        return fail("header shorter than its fields");
    reader.Read(compressed);
    reader.Read(indexBytes);
    reader.Read(indexCount);
    reader.Read(vertexCount);
    if (compressed > 1)
        return fail("unknown stream encoding");
    if (indexBytes != 2 && indexBytes != 4)
        return fail("bytes per index is neither 2 nor 4");
    // Must come before the counts are cast to size_t, where a negative one would turn into a huge
    // size.
    if (indexCount < 0 || vertexCount < 0)
        return fail("negative element count");

    // Reads and checks a stream's size field and leaves the reader on the stream's first byte; the
    // caller notes that position and skips. It returns the error text, or null when all is well.
    const auto readStream = [&](int32_t count, size_t elementSize, size_t& outSize) -> const char* {
        outSize = 0;
        if (count == 0)
            return nullptr;
        int32_t size = 0;
        if (!has(4))
            return "stream size past the end";
        reader.Read(size);
        if (size < 0 || !has(size_t(size)))
            return "stream larger than the data left";
        const size_t decoded = size_t(count) * elementSize;
        if (!compressed && size_t(size) != decoded)
            return "raw stream size does not match its count";
        // The codecs spend at least one byte per 64 vertex bytes and per triangle: a count
        // beyond that cannot come from this stream (and is not allocated).
        if (compressed && decoded / 64 > size_t(size) + 64)
            return "element count larger than its stream";
        outSize = size_t(size);
        return nullptr;
    };

    size_t indexSize = 0;
    if (const char* error = readStream(indexCount, size_t(indexBytes), indexSize))
        return fail(error);
    // The index codec works on whole triangles, and WriteRecord stores any other count raw, so
    // this pairing does not come from the writer.
    if (compressed && indexCount % 3 != 0)
        return fail("compressed index count is not a whole number of triangles");
    // The streams are decoded straight from the buffer once every field is known to be in it.
    const size_t indexStreamAt = reader.Position();
    reader.Skip(indexSize);

    std::array<uint32_t, NUM_LODS> lodStart{}, lodSize{};
    if (!has(sizeof(lodStart) + sizeof(lodSize)))
        return fail("level ranges past the end");
    reader.Read(lodStart);
    reader.Read(lodSize);
    // Added in 64 bits so that the sum cannot wrap: a start of 4294967295 with a size of 2 would
    // become 1 in 32 bits and pass. SetToBgfx later uses these ranges unchecked.
    for (int i = 0; i < NUM_LODS; ++i)
        if (uint64_t(lodStart[size_t(i)]) + lodSize[size_t(i)] > uint64_t(indexCount))
            return fail("level range outside the indices");

    int32_t boneCountPeek = 0;
    size_t vertexSize = 0;
    // The vertex stride depends on the bone count, which follows the vertex stream: read the
    // stream's size first, then find the bone count behind it.
    const size_t vertexStreamAt = reader.Position();
    {
        int32_t size = 0;
        if (vertexCount)
        {
            if (!has(4))
                return fail("stream size past the end");
            reader.Read(size);
            if (size < 0 || !has(size_t(size)))
                return fail("stream larger than the data left");
            reader.Skip(size_t(size));
        }
        if (!has(4))
            return fail("bone count past the end");
        reader.Read(boneCountPeek);
        // Goes back to the vertex stream's size field, since readStream reads it again once the
        // stride is known.
        reader.Seek(vertexStreamAt);
    }
    if (boneCountPeek < 0)
        return fail("negative bone count");
    // A record is decoded with the layout WriteRecord stores: bone attributes are present exactly
    // when there are bones.
    const gfx::VertexLayout storedLayout = CreateLayout(false, boneCountPeek > 0);
    if (const char* error = readStream(vertexCount, storedLayout.getStride(), vertexSize))
        return fail(error);
    const size_t vertexStreamDataAt = reader.Position();
    reader.Skip(vertexSize);

    int32_t boneCount = 0;
    // Reads the same four bytes the look-ahead read, so the value is already known to be in the
    // data and not negative.
    reader.Read(boneCount);
    // A bone is at least a name length, two indices and two matrices.
    constexpr size_t minBoneSize = 4 + 4 + 4 + 2 * sizeof(qx::Matrix4);
    // Bounds the count by the bytes left before the vector is allocated, so a damaged count cannot
    // ask for a huge array.
    if (!has(size_t(boneCount) * minBoneSize))
        return fail("bone count larger than the data left");
    std::vector<BoneInfo> readBones(static_cast<size_t>(boneCount));
    for (BoneInfo& bone : readBones)
    {
        uint32_t length = 0;
        // The fixed part is checked together with the name, less the 4 length bytes already read,
        // so the reads below need no checks of their own.
        if (!has(4) || !reader.Read(length) || !has(size_t(length) + minBoneSize - 4))
            return fail("bone past the end");
        bone.name.resize(length);
        reader.Read(bone.name.data(), length);
        reader.Read(bone.idx);
        reader.Read(bone.parentBoneIdx);
        reader.Read(bone.offset);
        reader.Read(bone.initialLocal);
    }

    AABB readAabb;
    Sphere readSphere;
    float coverage = 1.0f;
    // Six floats of box, four of sphere, one of coverage and the shape marker byte: 24 + 16 + 4 +
    // 1 = 45 bytes.
    if (!has(6 * 4 + 4 * 4 + 4 + 1))
        return fail("bounds past the end");
    reader.Read(readAabb.min);
    reader.Read(readAabb.max);
    reader.Read(readSphere.pos);
    reader.Read(readSphere.radius);
    reader.Read(coverage);

    uint8_t hasPhysics = 0;
    reader.Read(hasPhysics);
    std::shared_ptr<MeshPhysicsData> readPhysics;
    if (hasPhysics > 1)
        return fail("bad collision shape marker");
    if (hasPhysics)
    {
        uint32_t tailSize = 0;
        if (!has(4) || !reader.Read(tailSize) || !has(tailSize))
            return fail("collision shape larger than the data left");
        // The bytes are read even when no interface is installed, so the reader ends up just
        // behind this record. A shape that cannot be restored costs a warning and not the mesh.
        std::vector<uint8_t> tail(tailSize);
        reader.Read(tail.data(), tailSize);
        if (IMeshPhysics* physics = mesh_physics::GetInterface())
        {
            readPhysics = physics->DeserializeMeshPhysicsDataFromBuffer(tail.data(), tail.size());
            if (!readPhysics)
                LOG_WARNING("Mesh '%s': its collision shape could not be restored", readName.c_str());
        }
    }

    // Everything is in bounds: decode.
    name = readName;
    // Layout and index size have to be set before DecompressMesh, which takes its element sizes
    // from the mesh.
    layout = storedLayout;
    bytesPerIndex = indexBytes;
    const uint8_t* indexStream = reader.Data() + indexStreamAt;
    const uint8_t* vertexStream = reader.Data() + vertexStreamDataAt;
    if (compressed)
    {
        if (!MeshAssetImporter::DecompressMesh(*this, uint32_t(vertexCount), uint32_t(indexCount), vertexStream, vertexSize, indexStream,
                                               indexSize))
            return fail("stream does not decode");
    }
    else
    {
        rawVertices.assign(vertexStream, vertexStream + vertexSize);
        rawIndices.assign(indexStream, indexStream + indexSize);
    }
    // Millions of indices are scanned in slices side by side.
    std::atomic<uint32_t> largestIndex{0};
    // Slices are counted in indices, so the start is multiplied by the index size to get a byte
    // offset. StoreMax merges the slices' results into the shared maximum.
    mesh_work::ForSlices(size_t(indexCount), size_t(1) << 20, [&](size_t begin, size_t end) {
        const uint8_t* at = rawIndices.data() + begin * size_t(indexBytes);
        mesh_work::StoreMax(largestIndex, indexBytes == 4 ? LargestIndex<uint32_t>(at, end - begin) : LargestIndex<uint16_t>(at, end - begin));
    });
    // With 100 vertices the largest allowed index is 99. The check needs decoded data, so it comes
    // this late; it keeps later users of the indices from reaching past the vertex array. Indices
    // without any vertices fail here too.
    if (indexCount > 0 && largestIndex.load() >= uint32_t(vertexCount))
        return fail("index past the vertices");
    indexBufferLodsStart = lodStart;
    indexBufferLodsSize = lodSize;
    bones = std::move(readBones);
    aabb = readAabb;
    boundingSphere = readSphere;
    boundingSphereCoverage = coverage;
    physicsData = std::move(readPhysics);
    return true;
}

bool Mesh::Deserialize(const BinarySerializer& serializer)
{
    // No reader means the serializer has nothing to read from, and the mesh is left as it was.
    qx::BinaryReader* reader = serializer.GetReader();
    if (!reader)
        return false;
    return ReadRecord(*reader);
}

void Mesh::OnAfterDeserializeCallback()
{
    Init();
}

void Mesh::Term()
{
    // The handles are cleared even when nothing is destroyed, so no handle outlives the render
    // system that owned it.
    const bool destroy = RenderSystemRuns();
    if (gfx::isValid(vertexBuffer) && destroy)
        gfx::destroy(vertexBuffer);
    if (gfx::isValid(indexBuffer) && destroy)
        gfx::destroy(indexBuffer);
    vertexBuffer = {};
    indexBuffer = {};
}

void Mesh::Init()
{
    QX_PROFILE_FUNCTION();
    // Makes Init repeatable: changed vertices or indices reach the GPU by calling it again.
    Term();
    if (!gfx::isInitialized() || layout.getStride() == 0)
        return;
    // The device consumes a buffer's bytes in the call that creates it, so the mesh's own
    // streams are handed over by reference whenever the device takes them as they are.
    const gfx::VertexLayout deviceLayout = CreateLayout(true, layout.has(gfx::Attrib::Weight));
    if (!rawVertices.empty())
    {
        // When the layouts agree, the raw bytes are uploaded without a conversion or an extra
        // copy. The raw layout stores positions as three floats, so meshes from CreateFromRaw take
        // the converting path.
        const bool sameLayout = deviceLayout.getHash() == layout.getHash() && deviceLayout.getStride() == layout.getStride();
        const uint32_t size = uint32_t(rawVertices.size());
        vertexBuffer = gfx::createVertexBuffer(sameLayout ? gfx::makeRef(rawVertices.data(), size)
                                                          : VertexLayoutSystem::CreateBgfxMemory(layout, rawVertices.data(), size, deviceLayout),
                                               deviceLayout, 0);
        if (gfx::isValid(vertexBuffer))
            gfx::setName(vertexBuffer, name.c_str(), INT32_MAX);
    }
    if (!rawIndices.empty())
    {
        indexBuffer = gfx::createIndexBuffer(gfx::makeRef(rawIndices.data(), uint32_t(rawIndices.size())),
                                             bytesPerIndex == 4 ? gfx::GFX_BUFFER_INDEX32 : gfx::GFX_BUFFER_NONE);
        if (gfx::isValid(indexBuffer))
            gfx::setName(indexBuffer, name.c_str(), INT32_MAX);
    }
}

bool Mesh::HasLod(int level) const
{
    // The range is tested before the array is indexed, so any level may be asked for, negative
    // ones included.
    return level >= 0 && level < NUM_LODS && indexBufferLodsSize[size_t(level)] != 0;
}

void Mesh::SetToBgfx(int level) const
{
    // The level is not checked and must lie between 0 and NUM_LODS - 1. The levels share one index
    // buffer and one vertex buffer and differ only in the index range bound here.
    gfx::setIndexBuffer(indexBuffer, indexBufferLodsStart[size_t(level)], indexBufferLodsSize[size_t(level)]);
    gfx::setVertexBuffer(0, vertexBuffer);
}

// Returns the idx stored in the bone, which need not be its place in the list. The first bone of
// that name wins, and -1 means there is none.
int Mesh::GetBoneIndex(const std::string& boneName) const
{
    for (const BoneInfo& bone : bones)
        if (bone.name == boneName)
            return bone.idx;
    return -1;
}

// The indices must stay below the vertex count; this path takes them as given, without the check
// ReadRecord makes.
std::shared_ptr<Mesh> Mesh::CreateFromRaw(const std::vector<RawVertexData>& vertices, const std::vector<uint32_t>& indices)
{
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    mesh->layout = VertexLayoutSystem::RawBufferLayout();
    mesh->rawIndices.resize(indices.size() * 4);
    if (!indices.empty())
        std::memcpy(mesh->rawIndices.data(), indices.data(), indices.size() * 4);
    mesh->indexBufferLodsStart.fill(0);
    // Each level gets the full index list, so the mesh draws the same whichever level is chosen.
    mesh->indexBufferLodsSize.fill(uint32_t(indices.size()));
    mesh->rawVertices.resize(vertices.size() * sizeof(RawVertexData));
    if (!vertices.empty())
        std::memcpy(mesh->rawVertices.data(), vertices.data(), mesh->rawVertices.size());
    if (vertices.empty())
        mesh->aabb = AABB(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 0.0f));
    else
    {
        // Starts at the first vertex, so that the box does not take in the origin or a default
        // value.
        mesh->aabb = AABB(vertices[0].pos, vertices[0].pos);
        for (const RawVertexData& v : vertices)
            mesh->aabb.Expand(v.pos);
    }
    mesh->boundingSphere = MeshAssetImporter::CalcBoundingSphere(vertices);
    // Has to be set before Init, which picks the 32-bit index flag from it.
    mesh->bytesPerIndex = 4;
    mesh->Init();
    return mesh;
}

// The model importer and the model types, registered in this order.
static BinaryAssetImporterRegistrator<MeshAssetImporter> BinaryAssetImporterRegistrator_FullMeshAsset(FullMeshAsset::TypeOf());

REFLECT_BEGIN(FullMeshAsset)
REFLECT_METHOD(FindMesh, "");
REFLECT_FIELD(meshes, OwnedObjectFieldAttribute());
REFLECT_FIELD(rootGameObject, OwnedObjectFieldAttribute());
REFLECT_FIELD(animations, OwnedObjectFieldAttribute());
REFLECT_FIELD(textures);
REFLECT_FIELD(textureNames);
REFLECT_FIELD(textureMetas);
REFLECT_FIELD(materials, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN(Mesh)
REFLECT_METHOD(GetBoneIndex, "");
// No field is listed for Mesh, since its contents go through WriteRecord and ReadRecord and not
// field by field.
REFLECT_END()

REFLECT_BEGIN(ModelAnimationsMeta)
REFLECT_FIELD(deformBonesOnly);
REFLECT_END()

REFLECT_BEGIN(ModelMetaMaterialMapping)
REFLECT_FIELD(from);
REFLECT_FIELD(to);
REFLECT_END()

REFLECT_BEGIN(ModelMeta)
REFLECT_FIELD(animations);
REFLECT_FIELD(importTextures);
REFLECT_FIELD(importMaterials);
REFLECT_FIELD(ignoreMaterialPbrParams);
REFLECT_FIELD(precalculatePhysics);
REFLECT_FIELD(materialMappings);
REFLECT_FIELD(generateLods);
REFLECT_FIELD(importedTexturesMeta);
REFLECT_END()

REFLECT_BEGIN(LibraryMeshMeta)
REFLECT_FIELD(lastAssetChangeTime);
REFLECT_FIELD(lastMetaChangeTime);
REFLECT_FIELD(importerVersion);
REFLECT_FIELD(listOfMeshes);
REFLECT_FIELD(listOfAnimations);
REFLECT_FIELD(listOfTextures);
REFLECT_FIELD(listOfMaterials);
REFLECT_END()
