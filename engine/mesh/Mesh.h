#pragma once
// Mesh: one drawable triangle list. Packed vertex bytes in a vertex layout, 16 or 32-bit
// indices, up to five level-of-detail ranges inside one index buffer, an optional skeleton,
// culling bounds and an optional collision shape. A mesh writes and reads its own binary
// record (the importer's library files hold them inside model objects); after it has been
// read it uploads itself to the GPU. It has no YAML form.
//
// Stored meshes keep their vertices in the compact stored layout (CreateLayout(false, ...));
// the GPU copy is converted to what the running device accepts at upload. Meshes made at run
// time by CreateFromRaw keep the unpacked 68-byte RawVertexData layout in memory.
//
// The record (little-endian, no padding; strings are a u32 byte count and the bytes):
//   name | u8 compressed | i32 bytesPerIndex | i32 indexCount | i32 vertexCount
//   | [i32 size + index stream] when indexCount != 0 | 5 x u32 lod starts | 5 x u32 lod sizes
//   | [i32 size + vertex stream] when vertexCount != 0 | i32 boneCount | bones
//   | 6 floats aabb | 4 floats sphere | float coverage | physics tail (MeshPhysics.h)
// Streams are meshoptimizer's encodings when compressed is 1, raw bytes when it is 0.

#include "core/System.h"
#include "math/AABB.h"
#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "mesh/MeshPhysics.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The unpacked vertex of the importer and of meshes built at run time (68 bytes).
struct RawVertexData
{
    static constexpr int bonesPerVertex = 4;

    qx::Vector3 pos;
    qx::Vector3 normal;
    qx::Vector4 tangent;
    qx::Vector2 uv;
    float boneWeights[bonesPerVertex] = {};
    uint8_t boneIndices[bonesPerVertex] = {};
};
static_assert(sizeof(RawVertexData) == 68, "RawVertexData is the 68-byte layout of rawBufferLayout");

/// The mesh vertex layout: the stored one (isCurrentPlatform false: half floats, stride 20 or
/// 28) or the one uploaded to the running device (half floats only where it supports them).
gfx::VertexLayout CreateLayout(bool isCurrentPlatform, bool hasBones);

/// Holds the layout of RawVertexData; the render system builds it through InitInternal.
class VertexLayoutSystem : public System<VertexLayoutSystem>
{
public:
    static constexpr int32_t updateOrder = -499;

    /// Builds the raw layout and installs the materials' answers to the render system.
    bool Init() override;
    /// Removes the materials' answers.
    void Term() override;

    /// Builds rawBufferLayout; called by the render system before its default assets load.
    static bool InitInternal();
    /// num = size / src stride vertices converted into device memory of the destination layout.
    static const gfx::Memory* CreateBgfxMemory(const gfx::VertexLayout& srcLayout, const void* srcVertexBuffer, uint32_t srcVertexBufferSize,
                                               const gfx::VertexLayout& dstLayout);
    /// The same conversion into a byte array (empty for no vertices).
    static std::vector<uint8_t> ConvertVertexBuffer(const gfx::VertexLayout& srcLayout, const void* srcVertexBuffer,
                                                    uint32_t srcVertexBufferSize, const gfx::VertexLayout& dstLayout);
    /// The RawVertexData layout (built on first use when InitInternal has not run).
    static const gfx::VertexLayout& RawBufferLayout();

    static gfx::VertexLayout rawBufferLayout;
};

namespace qx
{
class BinaryReader;
}

class Mesh : public Object, public ISerializable, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(Mesh, Object)

public:
    static constexpr int NUM_LODS = 5;

    struct BoneInfo
    {
        std::string name;
        int32_t idx = 0;
        int32_t parentBoneIdx = -1;
        /// Inverse bind matrix: model space to bone space.
        qx::Matrix4 offset;
        /// The bone's local transform in the bind pose.
        qx::Matrix4 initialLocal;

        bool operator==(const BoneInfo& other) const;
    };

    Mesh() = default;
    ~Mesh() override;
    /// A copy holds the other's data but no GPU buffers until its own Init.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    ObjectId GetName() const override { return ObjectId{name, 0}; }
    std::string GetDbgName() const override { return "Mesh '" + name + "'"; }

    /// A mesh has no text form: nothing is read.
    bool Deserialize(const TextSerializer& serializer) override;
    /// A mesh has no text form: nothing is written.
    bool Serialize(TextSerializer& serializer) const override;
    /// Reads the record. On damaged input logs one line naming the mesh, leaves it empty
    /// (no vertices, no indices, no levels) and returns false; nothing is uploaded then.
    bool Deserialize(const BinarySerializer& serializer) override;
    /// Appends the record.
    bool Serialize(BinarySerializer& serializer) const override;
    /// Uploads the mesh read in place.
    void OnAfterDeserializeCallback() override;

    /// Appends the record to out (the form Serialize writes through a serializer).
    void WriteRecord(std::vector<uint8_t>& out) const;
    /// Reads a record at the reader's position; false (logged, mesh left empty) when damaged.
    bool ReadRecord(qx::BinaryReader& reader);

    /// (Re)creates the GPU buffers from the CPU copy.
    void Init();
    /// Releases the GPU buffers.
    void Term();
    /// True for 0 <= level < NUM_LODS with a non-empty range.
    bool HasLod(int level) const;
    /// Binds the level's index range and all vertices for the next submit (level unchecked).
    void SetToBgfx(int level) const;
    /// The idx of the first bone named boneName, or -1.
    int GetBoneIndex(const std::string& boneName) const;

    uint32_t GetVertexCount() const;
    uint32_t GetIndexCount() const;
    bool HasBones() const { return layout.has(gfx::Attrib::Weight); }

    /// An uploaded mesh of unpacked vertices: every level draws the whole list.
    static std::shared_ptr<Mesh> CreateFromRaw(const std::vector<RawVertexData>& vertices, const std::vector<uint32_t>& indices);

    gfx::VertexLayout layout;
    gfx::VertexBufferHandle vertexBuffer;
    std::string name;
    std::vector<uint8_t> rawVertices;
    int32_t bytesPerIndex = 2;
    std::vector<uint8_t> rawIndices;
    std::vector<BoneInfo> bones;
    std::shared_ptr<MeshPhysicsData> physicsData;
    AABB aabb;
    Sphere boundingSphere{qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f};
    /// The share of its bounding sphere's screen area that the mesh covers (a factor of the
    /// coverage a camera picks the level of detail by); set by the importer.
    float boundingSphereCoverage = 1.0f;
    std::array<uint32_t, NUM_LODS> indexBufferLodsStart{};
    std::array<uint32_t, NUM_LODS> indexBufferLodsSize{};
    gfx::IndexBufferHandle indexBuffer;

private:
    /// Drops the CPU data after a failed read.
    void ClearData();
};
